/*
 * Turns doubles into a sign, a digit string and a decimal exponent, with the value read as
 * 0.digits × 10^exponent, and rounds that either to significant digits or to decimals. The result
 * is laid out as fixed, exponent or general text. Format walks a printf-like format string, taking
 * arguments in turn or from an explicit index, and dispatches on the type letter to the integer,
 * float or string layout before padding to the width. The decimal separator is a process-wide
 * atomic and the thousands separator is derived from it. A specifier that does not fit its
 * argument raises EConvertError.
 */
#include "platform/format.h"

#include "platform/exceptions.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qv {
namespace {
// Read by every formatter; atomic so another thread may change it while numbers are being printed.
std::atomic<char16_t> g_decimal{u'.'};

[[noreturn]] void BadFormat(const QString& fmt)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
}

// Round a digit string at `keep` digits, half away from zero. Returns true on a
// carry out of the first digit (the caller bumps the exponent).
bool RoundDigits(std::string& d, int keep)
{
    // keep < 0 means the whole number rounds away to nothing.
    if (keep < 0) {
        d.clear();
        return false;
    }
    if (static_cast<int>(d.size()) <= keep)
        return false;
    // Only the first dropped digit decides: "12345" at 3 keeps "123", "12350" at 3 gives "124".
    bool up = d[keep] >= '5';
    d.resize(keep);
    if (!up)
        return false;
    int i = keep - 1;
    while (i >= 0 && d[i] == '9') {
        d[i] = '0';
        --i;
    }
    // Every kept digit was 9: "996" at 2 becomes "00", then "10" after the inserted 1 and the
    // dropped last digit. The length stays keep, and the caller raises the exponent.
    if (i < 0) {
        d.insert(d.begin(), '1');
        d.pop_back();
        return true;
    }
    ++d[i];
    return false;
}

void StripZeros(std::string& d)
{
    while (!d.empty() && d.back() == '0')
        d.pop_back();
}

FloatDecimal RawDecimal(double v)
{
    FloatDecimal r;
    if (std::isnan(v)) {
        r.special = true;
        r.specialText = QStringLiteral("NAN");
        return r;
    }
    if (std::isinf(v)) {
        r.special = true;
        r.negative = v < 0;
        r.specialText = v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
        return r;
    }
    // -0.0 is not negative; a zero returns with no digits and exponent 0.
    r.negative = std::signbit(v) && v != 0.0;
    if (v == 0.0)
        return r;
    char buf[64];
    // 18 significant digits, the precision of the conversion the texts follow:
    // "d.ddddddddddddddddde±x", read in place (it is done for every number printed)
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
    // The mantissa is the digit before the point followed by those after it, up to the 'e'.
    const char* e = std::find(buf, res.ptr, 'e');
    r.digits.reserve(static_cast<size_t>(e - buf));
    r.digits.push_back(buf[0]);
    if (e - buf > 2)
        r.digits.append(buf + 2, static_cast<size_t>(e - buf - 2)); // after the point
    int exp10 = 0;
    const char* x = e + 1;
    const bool minus = x < res.ptr && *x == '-';
    if (x < res.ptr && (*x == '-' || *x == '+'))
        ++x;
    std::from_chars(x, res.ptr, exp10);
    // One more than the scientific exponent: 1.5e+02 gives digits "15000…" and exponent 3, i.e.
    // 0.15×10^3.
    r.exponent = (minus ? -exp10 : exp10) + 1;
    return r;
}
} // namespace

QChar DecimalSeparator() { return QChar(g_decimal.load()); }
void SetDecimalSeparator(QChar c) { g_decimal.store(c.unicode()); }
// A ',' decimal separator gives '.', any other gives ','.
QChar ThousandSeparator() { return DecimalSeparator() == QChar(',') ? QChar('.') : QChar(','); }

FloatDecimal FloatToDecimal(double value, int precision)
{
    FloatDecimal r = RawDecimal(value);
    if (r.special || r.digits.empty())
        return r;
    // Clamped to 1..18, the digits RawDecimal produces.
    if (precision < 1)
        precision = 1;
    if (precision > 18)
        precision = 18;
    if (RoundDigits(r.digits, precision))
        ++r.exponent;
    StripZeros(r.digits);
    if (r.digits.empty())
        r.negative = false;
    return r;
}

FloatDecimal FloatToDecimalFixed(double value, int decimals)
{
    FloatDecimal r = RawDecimal(value);
    if (r.special || r.digits.empty())
        return r;
    // keep is the number of digits left before the cut: those before the point plus the decimals.
    // E.g. 0.0456 (exponent -1) to 2 decimals gives keep 1, and the dropped '5' rounds "4" up to
    // "5", i.e. 0.05.
    int keep = r.exponent + decimals;
    if (keep > 18)
        keep = 18;
    // The first digit lies beyond the rounding position, e.g. 0.001 to 1 decimal (exponent -2,
    // keep -1), so the value rounds to zero.
    if (keep < 0) {
        r.digits.clear();
    } else if (keep == 0) {
        // only the rounding digit decides: 0.5 -> 1 at this position
        if (r.digits[0] >= '5') {
            r.digits = "1";
            ++r.exponent;
        } else {
            r.digits.clear();
        }
    } else if (RoundDigits(r.digits, keep)) {
        ++r.exponent;
    }
    StripZeros(r.digits);
    // A zero drops its sign and exponent, so -0.001 at two decimals prints "0.00".
    if (r.digits.empty()) {
        r.negative = false;
        r.exponent = 0;
    }
    return r;
}

QString FormatFixed(double value, int decimals, bool thousands)
{
    FloatDecimal d = FloatToDecimalFixed(value, decimals);
    if (d.special)
        return d.specialText;
    std::string intPart, fracPart;
    int e = d.exponent;
    // The integer part takes the first exponent digits and pads with zeros past the string: digits
    // "12" at exponent 4 give "1200".
    if (e <= 0) {
        intPart = "0";
    } else {
        for (int i = 0; i < e; ++i)
            intPart += i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
    }
    // Decimal i is digit exponent+i; negative indices (zeros right after the point) and those past
    // the string give '0'.
    for (int i = 0; i < decimals; ++i) {
        int idx = e + i;
        fracPart += (idx >= 0 && idx < static_cast<int>(d.digits.size())) ? d.digits[idx] : '0';
    }
    QString out;
    if (d.negative)
        out += QChar('-');
    if (thousands) {
        QString ip = QString::fromStdString(intPart);
        QString grouped;
        int n = ip.size();
        // A separator follows each digit that leaves a multiple of three digits after it:
        // "1234567" becomes 1,234,567.
        for (int i = 0; i < n; ++i) {
            grouped += ip[i];
            int rest = n - 1 - i;
            if (rest > 0 && rest % 3 == 0)
                grouped += ThousandSeparator();
        }
        out += grouped;
    } else {
        out += QString::fromStdString(intPart);
    }
    // With zero decimals no separator is written.
    if (decimals > 0) {
        out += DecimalSeparator();
        out += QString::fromStdString(fracPart);
    }
    return out;
}

QString FormatExponent(double value, int precision, int expDigits)
{
    if (precision < 1)
        precision = 1;
    FloatDecimal d = FloatToDecimal(value, precision);
    if (d.special)
        return d.specialText;
    QString out;
    if (d.negative)
        out += QChar('-');
    std::string digits = d.digits;
    // FloatToDecimal stripped trailing zeros, so the digits are padded back to exactly
    // `precision`; a zero becomes all zeros.
    digits.resize(precision, '0');
    out += QChar(digits[0]);
    if (precision > 1) {
        out += DecimalSeparator();
        out += QString::fromStdString(digits.substr(1));
    }
    // A zero prints exponent 0. E.g. 1234.5 at precision 3 has digits "123" and exponent 4, so
    // with expDigits 3 it prints "1.23E+003".
    int exp = d.digits.empty() ? 0 : d.exponent - 1;
    out += QChar('E');
    out += exp < 0 ? QChar('-') : QChar('+');
    QString e = QString::number(std::abs(exp));
    while (e.size() < expDigits)
        e.prepend(QChar('0'));
    out += e;
    return out;
}

QString FormatGeneral(double value, int precision, int expDigits)
{
    // An out-of-range precision falls back to 15 instead of being clamped.
    if (precision < 1 || precision > 18)
        precision = 15;
    FloatDecimal d = FloatToDecimal(value, precision);
    if (d.special)
        return d.specialText;
    if (d.digits.empty())
        return QStringLiteral("0");
    QString out;
    if (d.negative)
        out += QChar('-');
    int e = d.exponent;
    // Scientific when the integer part needs more than precision digits or the value is below
    // 0.0001: 0.0001 has exponent -3 and stays plain, 0.00001 has -4.
    if (e > precision || e < -3) {
        out += QChar(d.digits[0]);
        if (d.digits.size() > 1) {
            out += DecimalSeparator();
            out += QString::fromStdString(d.digits.substr(1));
        }
        int exp = e - 1;
        out += QChar('E');
        // Unlike FormatExponent, digits are not padded and '+' appears only when expDigits > 0.
        // Format's %g passes 0, so 1.5e20 prints "1.5E20".
        if (exp < 0)
            out += QChar('-');
        else if (expDigits > 0)
            out += QChar('+');
        QString es = QString::number(std::abs(exp));
        while (es.size() < expDigits)
            es.prepend(QChar('0'));
        out += es;
        return out;
    }
    std::string s;
    // '0.', then -e zeros, then the digits: 0.0012 (exponent -2) gives "0.0012".
    if (e <= 0) {
        s = "0";
        s += '.';
        s.append(static_cast<size_t>(-e), '0');
        s += d.digits;
    } else {
        for (int i = 0; i < e; ++i)
            s += i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
        if (static_cast<int>(d.digits.size()) > e) {
            s += '.';
            s += d.digits.substr(e);
        }
    }
    QString q = QString::fromStdString(s);
    // The point is built as '.' and swapped for the current separator at the end.
    q.replace(QChar('.'), DecimalSeparator());
    out += q;
    return out;
}

QString Format(const QString& fmt, std::initializer_list<FormatArg> args)
{
    const FormatArg* argv = args.begin();
    const int argc = static_cast<int>(args.size());
    int next = 0;
    QString out;
    const int n = fmt.size();
    int i = 0;
    // Each specifier has the form %[index:][-][width][.prec]type.
    while (i < n) {
        QChar c = fmt[i];
        if (c != QChar('%')) {
            out += c;
            ++i;
            continue;
        }
        ++i;
        // A lone '%' at the end raises; "%%" writes one '%'.
        if (i >= n)
            BadFormat(fmt);
        if (fmt[i] == QChar('%')) {
            out += QChar('%');
            ++i;
            continue;
        }
        // '*' takes the next argument, which must be an integer; written digits above 100000
        // raise.
        auto readNumber = [&](int& value) -> bool {
            if (i < n && fmt[i] == QChar('*')) {
                ++i;
                if (next >= argc)
                    BadFormat(fmt);
                const auto& v = argv[next++].value();
                if (!std::holds_alternative<int64_t>(v))
                    BadFormat(fmt);
                value = static_cast<int>(std::get<int64_t>(v));
                return true;
            }
            bool any = false;
            value = 0;
            while (i < n && fmt[i].isDigit()) {
                value = value * 10 + fmt[i].digitValue();
                if (value > 100000)
                    BadFormat(fmt);
                ++i;
                any = true;
            }
            return any;
        };
        int width = -1, prec = -1;
        bool left = false;
        int num = 0;
        // optional argument index
        int save = i;
        bool digitsOnly = i < n && fmt[i].isDigit();
        // "%1:s" moves the argument position, and later specifiers without an index continue from
        // there. Digits without ':' are rewound and read again as the width.
        if (digitsOnly && readNumber(num) && i < n && fmt[i] == QChar(':')) {
            next = num;
            ++i;
        } else {
            i = save;
        }
        if (i < n && fmt[i] == QChar('-')) {
            left = true;
            ++i;
        }
        if (readNumber(num))
            width = num;
        if (i < n && fmt[i] == QChar('.')) {
            ++i;
            if (readNumber(num))
                prec = num;
            else
                prec = 0;
        }
        if (i >= n)
            BadFormat(fmt);
        // The type letter is case-insensitive.
        QChar type = fmt[i].toLower();
        ++i;
        if (next >= argc)
            BadFormat(fmt);
        const auto& v = argv[next++].value();
        QString piece;
        switch (type.unicode()) {
        case 'd':
        case 'u':
        case 'x': {
            if (!std::holds_alternative<int64_t>(v))
                BadFormat(fmt);
            int64_t iv = std::get<int64_t>(v);
            bool neg = false;
            QString digits;
            if (type == QChar('x')) {
                // Negative values print their low 32 bits: -1 gives "FFFFFFFF"; %u likewise gives
                // 4294967295.
                digits = QString::number(static_cast<qulonglong>(type == QChar('x') && iv < 0 ? static_cast<uint32_t>(iv) : iv), 16).toUpper();
            } else if (type == QChar('u')) {
                digits = QString::number(static_cast<qulonglong>(static_cast<uint32_t>(iv)));
            } else {
                neg = iv < 0;
                // Negating after the cast to unsigned keeps the lowest int64 value printable.
                digits = QString::number(neg ? -static_cast<qulonglong>(iv) : static_cast<qulonglong>(iv));
            }
            // For integers precision is a minimum digit count, with zeros after the sign: %.4d of
            // -7 gives "-0007".
            while (prec > 0 && digits.size() < prec)
                digits.prepend(QChar('0'));
            piece = neg ? QChar('-') + digits : digits;
            break;
        }
        case 'f':
        case 'n':
        case 'm':
        case 'e':
        case 'g': {
            double dv;
            if (std::holds_alternative<double>(v))
                dv = std::get<double>(v);
            else
                BadFormat(fmt);
            // %f defaults to 2 decimals, and %n and %m also group thousands; %e defaults to 15
            // digits with three exponent digits, %g to 15 significant digits.
            if (type == QChar('f'))
                piece = FormatFixed(dv, prec < 0 ? 2 : std::min(prec, 18));
            else if (type == QChar('n') || type == QChar('m'))
                piece = FormatFixed(dv, prec < 0 ? 2 : std::min(prec, 18), true);
            else if (type == QChar('e'))
                piece = FormatExponent(dv, prec < 0 ? 15 : prec, 3);
            else
                piece = FormatGeneral(dv, prec < 0 ? 15 : prec, 0);
            break;
        }
        case 's': {
            if (!std::holds_alternative<QString>(v))
                BadFormat(fmt);
            piece = std::get<QString>(v);
            // For %s, precision is the maximum length.
            if (prec >= 0 && piece.size() > prec)
                piece.truncate(prec);
            break;
        }
        default:
            BadFormat(fmt);
        }
        // Width pads with spaces, on the right with '-', and never truncates.
        if (width > piece.size()) {
            QString pad(width - piece.size(), QChar(' '));
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

} // namespace qv
