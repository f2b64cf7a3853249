#pragma once
// Text to integer the way the class library converts: leading blanks, an
// optional sign, decimal digits or a "$" / "0x" hex prefix, nothing after.
#include <QString>
#include <optional>

namespace qv {

// The value, or nothing when the text is not a 32-bit integer.
std::optional<int> TryStrToInt(const QString& s);
// Raises EConvertError "'<text>' ist kein gültiger Integerwert".
int StrToInt(const QString& s);
int StrToIntDef(const QString& s, int def);

} // namespace qv
