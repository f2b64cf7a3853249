/*
 * Converts text to a 32-bit int: TryStrToInt skips leading blanks, takes one sign, picks base 16
 * on a "$" or "0x" prefix, then folds in digits while checking a range limit; StrToInt raises
 * EConvertError when that yields nothing, and StrToIntDef returns the default instead.
 */
#include "platform/qvconvert.h"

#include "platform/qvexceptions.h"

#include <cstdint>

namespace qv {
namespace {
int DigitValue(char16_t c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<int> TryStrToInt(const QString& s)
{
    int i = 0;
    const int n = s.size();
    while (i < n && s[i] == QChar(' '))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == QChar('-') || s[i] == QChar('+')))
        negative = s[i++] == QChar('-');
    int base = 10;
    if (i < n && s[i] == QChar('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == QChar('0') && (s[i + 1] == QChar('x') || s[i + 1] == QChar('X'))) {
        base = 16;
        i += 2;
    }
    // A text holding only blanks, a sign or a prefix, such as "-" or "$", has no digits and is
    // refused.
    if (i >= n)
        return std::nullopt;
    // Decimal must fit a signed 32-bit value; hex may use all 32 bits.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t v = 0;
    for (; i < n; ++i) {
        const int d = DigitValue(s[i].unicode(), base);
        if (d < 0)
            return std::nullopt;
        v = v * base + static_cast<uint64_t>(d);
        // Checked after each digit, so v stays far inside 64 bits: at most 0xFFFFFFFF times 16
        // plus 15.
        if (v > limit)
            return std::nullopt;
    }
    // Negation wraps in unsigned arithmetic: "-2147483648" gives 0x80000000, which becomes
    // INT_MIN, and "$FFFFFFFF" becomes -1.
    const auto u = static_cast<uint32_t>(negative ? (0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v));
    return static_cast<int>(static_cast<int32_t>(u));
}

int StrToInt(const QString& s)
{
    if (auto v = TryStrToInt(s))
        return *v;
    throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(s));
}

int StrToIntDef(const QString& s, int def) { return TryStrToInt(s).value_or(def); }

} // namespace qv
