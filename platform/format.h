#pragma once
// Format with the class library's semantics: "%[index:][-][width][.prec]type"
// with d u x e f g n m s and "%%". Floats use the program's decimal separator,
// never the process locale.
#include <QChar>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

namespace qv {

// The program's decimal separator: "." while the program runs; the CSV export
// switches it to "," for the time it writes.
QChar DecimalSeparator();
void SetDecimalSeparator(QChar c);
QChar ThousandSeparator();

// Restores the previous decimal separator when it goes out of scope.
class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(QChar c) : old_(DecimalSeparator()) { SetDecimalSeparator(c); }
    ~DecimalSeparatorScope() { SetDecimalSeparator(old_); }
    DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
    DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;

private:
    QChar old_;
};

class FormatArg {
public:
    FormatArg(int v) : v_(static_cast<int64_t>(v)) {}
    FormatArg(long v) : v_(static_cast<int64_t>(v)) {}
    FormatArg(long long v) : v_(static_cast<int64_t>(v)) {}
    FormatArg(unsigned v) : v_(static_cast<int64_t>(v)) {}
    FormatArg(unsigned long v) : v_(static_cast<int64_t>(v)) {}
    FormatArg(unsigned long long v) : v_(static_cast<int64_t>(v)) {}
    FormatArg(double v) : v_(v) {}
    FormatArg(long double v) : v_(static_cast<double>(v)) {}
    FormatArg(const QString& s) : v_(s) {}
    FormatArg(const char* s) : v_(QString::fromUtf8(s)) {}
    FormatArg(QChar c) : v_(QString(c)) {}

    const std::variant<int64_t, double, QString>& value() const { return v_; }

private:
    std::variant<int64_t, double, QString> v_;
};

// Raises qv::EConvertError for a bad format or an argument of the wrong kind.
QString Format(const QString& fmt, std::initializer_list<FormatArg> args);

// Decimal digits of a double as the class library's float conversion sees
// them: at most `precision` significant digits, rounded half away from zero on
// the 18-digit decimal image. value = 0.d1d2d3... x 10^exponent.
struct FloatDecimal {
    bool negative = false;
    int exponent = 0;      // position of the decimal point
    std::string digits;    // without trailing zeros; empty for zero
    bool special = false;  // NaN or infinity
    QString specialText;
};
FloatDecimal FloatToDecimal(double value, int precision);
// Same, but rounded to `decimals` places after the point (fixed notation).
FloatDecimal FloatToDecimalFixed(double value, int decimals);

// Fixed notation with `decimals` places, the program's separator, optional thousands.
QString FormatFixed(double value, int decimals, bool thousands = false);
// Scientific: d.ddd...E+ddd with `precision` significant digits and at least `expDigits` exponent digits.
QString FormatExponent(double value, int precision, int expDigits);
// General: the shorter of fixed and scientific with `precision` significant digits.
QString FormatGeneral(double value, int precision, int expDigits);

} // namespace qv
