/*
 * Converts between text and integers, floating-point numbers, dates and times, using German
 * conventions. Integer and float texts are parsed by hand, so the accepted forms are fixed and do
 * not depend on the locale. FormatFloat splits a mask into up to three sections (positive,
 * negative, zero) and analyses each into a MaskSection. It then turns the value into digit strings
 * with MakeDigits and lays them out with Emit. TDateTime values count days from kEpoch, with the
 * time as the fraction; FormatDateTime interprets its mask over such a value. FieldText chooses a
 * text form by field kind.
 */
#include "platform/convert.h"

#include "platform/format.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qv {

int32_t CheckedAdd(int32_t a, int32_t b)
{
    int32_t r;
    // The builtin computes the wrapped result and reports overflow, which is thrown as
    // EIntOverflow; 2147483647 + 1 throws.
    if (__builtin_add_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

int32_t CheckedSub(int32_t a, int32_t b)
{
    int32_t r;
    if (__builtin_sub_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

int32_t CheckedMul(int32_t a, int32_t b)
{
    int32_t r;
    if (__builtin_mul_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

QString IntToStr(int64_t v) { return QString::number(static_cast<qlonglong>(v)); }

QString FloatToStr(double v) { return FormatGeneral(v, 15, 0); }

namespace {

// Every code unit up to the space counts as blank, control characters included.
bool IsBlank(QChar c) { return c.unicode() <= ' '; }

int HexValue(QChar c)
{
    char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

// Accepts leading blanks, an optional sign, an optional "$" or "0x"/"0X" for hex, then digits up
// to the end. A decimal text may reach 2147483647, or 2147483648 with a minus. An empty digit run,
// an overflow or any trailing character returns false and leaves out untouched.
bool TryStrToInt(const QString& s, int32_t& out)
{
    const int n = s.size();
    int i = 0;
    while (i < n && IsBlank(s[i]))
        ++i;
    bool neg = false;
    if (i < n && (s[i] == QChar('+') || s[i] == QChar('-'))) {
        neg = s[i] == QChar('-');
        ++i;
    }
    int base = 10;
    if (i < n && s[i] == QChar('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == QChar('0') && (s[i + 1] == QChar('x') || s[i + 1] == QChar('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    // Hex texts may name the full 32-bit pattern ($FFFFFFFF is -1).
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (neg ? 2147483648ull : 2147483647ull);
    uint64_t v = 0;
    for (; i < n; ++i) {
        int d = base == 16 ? HexValue(s[i]) : (s[i].unicode() >= '0' && s[i].unicode() <= '9' ? s[i].unicode() - '0' : -1);
        if (d < 0)
            break;
        v = v * base + d;
        // The check runs after every digit, so v never exceeds limit*16+15 and cannot wrap in 64
        // bits.
        if (v > limit)
            return false;
    }
    // blanks may lead, never trail
    if (i != n)
        return false;
    // Hex values are read as a 32-bit two's-complement pattern before the sign is applied:
    // "$FFFFFFFF" gives -1, and "-$FFFFFFFF" gives 1.
    int64_t sv = base == 16 ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v))) : static_cast<int64_t>(v);
    out = static_cast<int32_t>(neg ? -sv : sv);
    return true;
}

int32_t StrToInt(const QString& s)
{
    int32_t v;
    if (!TryStrToInt(s, v))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(s));
    return v;
}

// Invalid text yields def instead of throwing.
int32_t StrToIntDef(const QString& s, int32_t def)
{
    int32_t v = 0;
    return TryStrToInt(s, v) ? v : def;
}

namespace {
// Roughly log10 of a well-formed number text ("-12.5e3" gives 4).
long DecimalMagnitude(const std::string& b)
{
    size_t e = b.find('e');
    std::string mant = b.substr(0, e);
    // The exponent is clamped so that adding it to the digit position cannot overflow a long.
    long exp = e == std::string::npos ? 0 : std::strtol(b.c_str() + e + 1, nullptr, 10);
    exp = std::max(-1000000L, std::min(1000000L, exp));
    size_t point = mant.find('.');
    if (point == std::string::npos)
        point = mant.size();
    size_t first = mant.find_first_of("123456789");
    // When every digit is zero, the smallest long makes any test for a large magnitude fail.
    if (first == std::string::npos)
        return std::numeric_limits<long>::min();
    // Gives the first nonzero digit's place relative to the point. In "-12.5e3" the point is at 3
    // and the 1 at 1, giving 1, plus 3 for the exponent, so 4. In "0.005" the point is at 1 and
    // the 5 at 4, giving -3.
    long pos = first < point ? static_cast<long>(point - first) - 1 : -static_cast<long>(first - point);
    return pos + exp;
}
} // namespace

// Blanks may surround the number. The separator is DecimalSeparator(), not ".", and it may appear
// only once; a second one, or any group separator, leaves trailing text and fails. The number is
// rebuilt as a plain "-12.5e3" string for from_chars.
bool TryStrToFloat(const QString& s, double& out)
{
    const QChar sep = DecimalSeparator();
    const int n = s.size();
    int i = 0;
    while (i < n && IsBlank(s[i]))
        ++i;
    int end = n;
    while (end > i && IsBlank(s[end - 1]))
        --end;
    std::string buf;
    if (i < end && (s[i] == QChar('+') || s[i] == QChar('-'))) {
        if (s[i] == QChar('-'))
            buf += '-';
        ++i;
    }
    bool digits = false, point = false;
    for (; i < end; ++i) {
        QChar c = s[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            buf += static_cast<char>(c.unicode());
            digits = true;
        } else if (c == sep && !point) {
            buf += '.';
            point = true;
        } else {
            break;
        }
    }
    // At least one mantissa digit is needed, so a lone separator or "e5" fails.
    if (!digits)
        return false;
    if (i < end && (s[i] == QChar('E') || s[i] == QChar('e'))) {
        buf += 'e';
        ++i;
        if (i < end && (s[i] == QChar('+') || s[i] == QChar('-'))) {
            buf += static_cast<char>(s[i].unicode());
            ++i;
        }
        bool expDigits = false;
        for (; i < end && s[i].unicode() >= '0' && s[i].unicode() <= '9'; ++i) {
            buf += static_cast<char>(s[i].unicode());
            expDigits = true;
        }
        // An "e" without exponent digits makes the whole text invalid rather than being ignored.
        if (!expDigits)
            return false;
    }
    if (i != end)
        return false;
    double v = 0;
    auto res = std::from_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general);
    // from_chars reports underflow and overflow alike as out of range, so the magnitude decides
    // between them: "1e-400" becomes 0 and "1e400" fails.
    if (res.ec == std::errc::result_out_of_range) {
        // tiny values become zero; huge ones do not fit
        if (DecimalMagnitude(buf) > 0)
            return false;
        v = 0.0;
    } else if (res.ec != std::errc() || res.ptr != buf.data() + buf.size()) {
        return false;
    }
    if (!std::isfinite(v))
        return false;
    out = v;
    return true;
}

double StrToFloat(const QString& s)
{
    double v;
    if (!TryStrToFloat(s, v))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(s));
    return v;
}

// ---------------------------------------------------------------------------
// FormatFloat

namespace {

// What Analyse learns from one mask section; text keeps the section for Emit. For "#,##0.00" the
// values are intPlaces 4, minInt 1, fracPlaces 2 and minFrac 2, with thousands set.
struct MaskSection {
    QString text;
    int intPlaces = 0;     // "0" and "#" before the point
    int minInt = 0;        // placeholders from the first "0" to the point
    int fracPlaces = 0;    // placeholders after the point
    int minFrac = 0;       // up to the last "0" after the point
    bool thousands = false;
    bool scientific = false;
    int expDigits = 0;
};

bool IsQuote(QChar c) { return c == QChar('\'') || c == QChar('"'); }

// Splits at semicolons outside quotes, and the quotes stay in the section text. A mask with no ";"
// gives one section, so sections[0] always exists; "0;;" gives three sections, the last two empty.
std::vector<QString> SplitSections(const QString& mask)
{
    std::vector<QString> out;
    QString cur;
    QChar quote;
    for (QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (IsQuote(c)) {
            quote = c;
        } else if (c == QChar(';')) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    out.push_back(cur);
    return out;
}

// Is position i the "E+"/"E-" of scientific notation?
bool IsExponentAt(const QString& t, int i)
{
    return (t[i] == QChar('E') || t[i] == QChar('e')) && i + 1 < t.size() &&
           (t[i + 1] == QChar('+') || t[i + 1] == QChar('-'));
}

// Counts placeholders in one pass, skipping quoted text. Only commas before the point turn on
// grouping. After "E+" or "E-", the run of zeros sets the exponent width and the scan stops.
MaskSection Analyse(const QString& text)
{
    MaskSection s;
    s.text = text;
    QChar quote;
    bool point = false;
    int firstZero = -1;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (IsQuote(c)) {
            quote = c;
        } else if (c == QChar('0') || c == QChar('#')) {
            if (!point) {
                if (c == QChar('0') && firstZero < 0)
                    firstZero = s.intPlaces;
                ++s.intPlaces;
            } else {
                ++s.fracPlaces;
                if (c == QChar('0'))
                    s.minFrac = s.fracPlaces;
            }
        } else if (c == QChar('.')) {
            point = true;
        } else if (c == QChar(',')) {
            if (!point)
                s.thousands = true;
        } else if (IsExponentAt(text, i)) {
            s.scientific = true;
            i += 2;
            while (i < n && text[i] == QChar('0')) {
                ++s.expDigits;
                ++i;
            }
            break; // the rest of the section is copied as it stands
        }
    }
    // In "#,##0.00" the first zero is integer place 3 of 4, so minInt is 4 - 3 = 1.
    if (firstZero >= 0)
        s.minInt = s.intPlaces - firstZero;
    return s;
}

// The value's digits, prepared by MakeDigits for Emit. zero tells whether the rounded value had no
// digits at all.
struct Digits {
    std::string ip;   // integer digits, no sign
    std::string fp;   // fraction digits
    int exponent = 0; // scientific only
    bool zero = true;
};

// Drops fraction zeros that "#" marks as optional, but keeps the first minFrac places.
void TrimFraction(std::string& fp, int minFrac)
{
    while (static_cast<int>(fp.size()) > minFrac && fp.back() == '0')
        fp.pop_back();
}

Digits MakeDigits(const MaskSection& s, double av)
{
    Digits d;
    if (s.scientific) {
        // The total number of placeholders gives the significant digits, limited to 1 to 18. The
        // first intPlaces digits go before the point, and the exponent is reduced by intPlaces to
        // match.
        int prec = std::max(1, std::min(18, s.intPlaces + s.fracPlaces));
        FloatDecimal fd = FloatToDecimal(av, prec);
        std::string all = fd.digits;
        d.zero = all.empty();
        all.resize(prec, '0');
        int ipn = std::min(s.intPlaces, prec);
        d.ip = all.substr(0, ipn);
        d.fp = all.substr(ipn);
        d.exponent = d.zero ? 0 : fd.exponent - s.intPlaces;
        size_t nz = d.ip.find_first_not_of('0');
        // Leading zeros are dropped here; the padding below restores as many as minInt asks for.
        d.ip = nz == std::string::npos ? std::string() : d.ip.substr(nz);
    } else {
        FloatDecimal fd = FloatToDecimalFixed(av, s.fracPlaces);
        d.zero = fd.digits.empty();
        const int e = fd.exponent;
        const int nd = static_cast<int>(fd.digits.size());
        // The first e digits form the integer part, padded with zeros when the digits run out.
        // Digits "12345" with exponent 3 and two fraction places give ip "123" and fp "45". Digits
        // "1" with exponent -1 give ip "" and fp "01".
        for (int i = 0; i < e; ++i)
            d.ip += i < nd ? fd.digits[i] : '0';
        for (int j = 0; j < s.fracPlaces; ++j) {
            int idx = e + j;
            d.fp += (idx >= 0 && idx < nd) ? fd.digits[idx] : '0';
        }
    }
    TrimFraction(d.fp, s.minFrac);
    // Pads with zeros up to minInt: a value below 1 gets ip "0" under "0.00" but stays empty under
    // "#.##".
    if (static_cast<int>(d.ip.size()) < s.minInt)
        d.ip.insert(0, static_cast<size_t>(s.minInt - d.ip.size()), '0');
    return d;
}

// Walks the section text once, copying literals and filling placeholders from the right. The last
// intPlaces integer digits go into the integer placeholders, and any extra digits come out in
// front of the first one.
QString Emit(const MaskSection& s, const Digits& d, bool minus)
{
    QString out;
    out.reserve(s.text.size() + static_cast<qsizetype>(d.ip.size() * 4 / 3) + 2);
    if (minus)
        out += QChar('-');
    const int ipn = static_cast<int>(d.ip.size());
    int intSeen = 0, fracSeen = 0;
    bool point = false, intDone = false;
    auto digit = [&](int idx) {
        out += QChar(d.ip[idx]);
        // A separator follows each digit that has a multiple of three digits after it: "1234567"
        // gets one after the 1 and one after the 4.
        int rest = ipn - 1 - idx;
        if (s.thousands && rest > 0 && rest % 3 == 0)
            out += ThousandSeparator();
    };
    auto excess = [&]() {
        // digits the placeholders have no room for come out at the first one
        for (int idx = 0; idx < ipn - s.intPlaces; ++idx)
            digit(idx);
        intDone = true;
    };
    QChar quote;
    const QString& t = s.text;
    const int n = t.size();
    for (int i = 0; i < n; ++i) {
        QChar c = t[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (IsQuote(c)) {
            quote = c;
        } else if (c == QChar('0') || c == QChar('#')) {
            if (!point) {
                if (!intDone)
                    excess();
                // idx counts from the left end of ip. With ip "5" under "###0", the first three
                // placeholders get idx -3 to -1 and print nothing, and the last one prints the 5.
                int idx = ipn - s.intPlaces + intSeen;
                ++intSeen;
                if (idx >= 0)
                    digit(idx);
            } else {
                if (fracSeen < static_cast<int>(d.fp.size()))
                    out += QChar(d.fp[fracSeen]);
                ++fracSeen;
            }
        } else if (c == QChar('.') && !point) {
            if (!intDone)
                excess();
            point = true;
            // No separator is written when every fraction digit was trimmed, so 3 under "0.##"
            // prints "3".
            if (!d.fp.empty())
                out += DecimalSeparator();
        } else if (c == QChar(',')) {
            // grouping flag only
        } else if (s.scientific && IsExponentAt(t, i)) {
            out += c;
            // A negative exponent always shows its "-"; a "+" is written only when the mask says
            // "E+".
            if (d.exponent < 0)
                out += QChar('-');
            else if (t[i + 1] == QChar('+'))
                out += QChar('+');
            QString e = QString::number(std::abs(d.exponent));
            while (e.size() < s.expDigits)
                e.prepend(QChar('0'));
            out += e;
            i += 2;
            while (i < n && t[i] == QChar('0'))
                ++i;
            // copy the tail as literal text, quotes honoured
            for (; i < n; ++i) {
                QChar r = t[i];
                if (!quote.isNull()) {
                    if (r == quote)
                        quote = QChar();
                    else
                        out += r;
                } else if (IsQuote(r)) {
                    quote = r;
                } else {
                    out += r;
                }
            }
            break;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString FormatFloat(const QString& mask, double v)
{
    // NaN and the infinities bypass the mask.
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (mask.isEmpty())
        return FloatToStr(v);
    // Reports format column after column with one mask: it is read once.
    struct Parsed {
        QString mask;
        std::vector<QString> sections;
        MaskSection pos;
    };
    // The cache is thread_local, so each thread keeps its own last mask without locking.
    thread_local Parsed last;
    if (last.sections.empty() || last.mask != mask) {
        last.sections = SplitSections(mask);
        last.pos = Analyse(last.sections[0]);
        last.mask = mask;
    }
    const std::vector<QString>& sections = last.sections;
    const MaskSection& pos = last.pos;
    const double av = std::fabs(v);
    // Fixed notation cannot show more than 18 digits.
    if (!pos.scientific && av >= 1e18)
        return FloatToStr(v);
    Digits pd = MakeDigits(pos, av);
    // Only the first section decides whether the value counts as zero. If its digits come out
    // empty there, a non-empty third section is used instead.
    if (pd.zero && sections.size() >= 3 && !sections[2].isEmpty()) {
        MaskSection z = Analyse(sections[2]);
        return Emit(z, MakeDigits(z, 0.0), false);
    }
    // A non-empty negative section gets the absolute value and no sign of its own, so "0;(0)"
    // prints -5 as "(5)".
    if (v < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
        MaskSection neg = Analyse(sections[1]);
        // The 18-digit limit of fixed notation applies to the negative section as well.
        if (!neg.scientific && av >= 1e18)
            return FloatToStr(v);
        return Emit(neg, MakeDigits(neg, av), false);
    }
    // An empty first section, as in ";-0", has no layout for the value, so the general format is
    // used.
    if (sections[0].isEmpty())
        return FloatToStr(v);
    // A negative value that rounds to zero loses its minus sign.
    return Emit(pos, pd, v < 0 && !pd.zero);
}

QString ShortDateFormat() { return QStringLiteral("dd.MM.yyyy"); }
QString LongTimeFormat() { return QStringLiteral("hh:mm:ss"); }

QString DateToStr(const QDate& d) { return d.toString(ShortDateFormat()); }
QString TimeToStr(const QTime& t) { return t.toString(LongTimeFormat()); }

QString DateTimeToStr(const QDateTime& dt)
{
    // At exactly midnight only the date is shown.
    if (dt.time() == QTime(0, 0))
        return DateToStr(dt.date());
    return DateToStr(dt.date()) + QChar(' ') + TimeToStr(dt.time());
}

bool TryStrToDate(const QString& s, QDate& out)
{
    // "d.M.yyyy" accepts a day and month of one or two digits and a four-digit year.
    const QDate d = QDate::fromString(s.trimmed(), QStringLiteral("d.M.yyyy"));
    if (!d.isValid())
        return false;
    out = d;
    return true;
}

bool TryStrToTime(const QString& s, QTime& out)
{
    const QString t = s.trimmed();
    // Seconds are optional: "h:m:s" is tried first, then "h:m".
    QTime time = QTime::fromString(t, QStringLiteral("h:m:s"));
    if (!time.isValid())
        time = QTime::fromString(t, QStringLiteral("h:m"));
    if (!time.isValid())
        return false;
    out = time;
    return true;
}

bool TryStrToDateTime(const QString& s, QDateTime& out)
{
    // simplified() reduces runs of whitespace to one blank, so the first blank separates the date
    // from the time; with no blank the time is midnight.
    const QString t = s.simplified();
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    QDate date;
    QTime time(0, 0);
    if (!TryStrToDate(blank < 0 ? t : t.left(blank), date) || (blank >= 0 && !TryStrToTime(t.mid(blank + 1), time)))
        return false;
    out = QDateTime(date, time);
    return true;
}

namespace {
// Day 0 of the day-count format: whole days count from here, and the time of day is the fraction.
const QDate kEpoch(1899, 12, 30);
}

TDateTime ToTDateTime(const QDateTime& dt)
{
    // Noon one day after the epoch gives 1.5. Noon one day before gives -1.5, whose fraction still
    // reads as half a day.
    double days = kEpoch.daysTo(dt.date());
    double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // the class library stores times before the epoch with a positive fraction
    return days >= 0 ? days + frac : days - frac;
}

QDateTime FromTDateTime(TDateTime v)
{
    // trunc takes the day part toward zero and fabs recovers the positive fraction, undoing
    // ToTDateTime: -1.5 gives day -1 at noon.
    double days = std::trunc(v);
    double frac = std::fabs(v - days);
    qint64 ms = static_cast<qint64>(std::llround(frac * 86400000.0));
    // Rounding a fraction just under 1 can reach a full day; it is held at the last millisecond so
    // it does not roll over to 00:00 of the same date.
    if (ms >= 86400000)
        ms = 86399999;
    return QDateTime(kEpoch.addDays(static_cast<qint64>(days)), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

namespace {

const char* const LongMonthNames[] = {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
                                      "August", "September", "Oktober", "November", "Dezember"};
const char* const ShortMonthNames[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const char* const LongDayNames[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
const char* const ShortDayNames[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

// How many times `c` repeats from `i` on (any case).
int RunLength(const QString& mask, int i, QChar c)
{
    int n = 0;
    while (i + n < mask.size() && mask[i + n].toLower() == c)
        ++n;
    return n;
}

bool StartsWithAt(const QString& mask, int i, const char* word)
{
    return mask.mid(i, static_cast<int>(std::strlen(word))).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

} // namespace

// Reads the mask left to right without regard to case. Quoted text is copied, "am/pm" and "a/p"
// switch the hours to 12-hour form, and each run of one letter is consumed as a field.
QString FormatDateTime(const QString& mask, TDateTime v)
{
    const QDateTime dt = FromTDateTime(v);
    const QDate date = dt.date();
    const QTime time = dt.time();
    const bool twelve = mask.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
                        || mask.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QString out;
    bool afterHour = false;
    for (int i = 0; i < mask.size();) {
        const QChar c = mask[i].toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = mask.indexOf(mask[i], i + 1);
            out += mask.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? static_cast<int>(mask.size()) : end + 1;
            continue;
        }
        if (StartsWithAt(mask, i, "am/pm")) {
            out += time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (StartsWithAt(mask, i, "a/p")) {
            out += time.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            i += 3;
            continue;
        }
        const int n = RunLength(mask, i, c);
        int used = n;
        bool hour = false;
        switch (c.unicode()) {
        case 'd':
        case 'm': {
            used = std::min(n, 4);
            const bool day = c == QLatin1Char('d');
            // One or two m directly after an hour field mean minutes, so "hh:mm" prints minutes
            // and "dd.mm" prints the month. Three or four give the short or long German names.
            // Anything beyond four starts a new field.
            const int v = day ? date.day() : afterHour && used <= 2 ? time.minute() : date.month();
            if (used <= 2)
                out += used == 1 ? QString::number(v) : two(v);
            else if (day)
                out += QString::fromUtf8((used == 3 ? ShortDayNames : LongDayNames)[date.dayOfWeek() - 1]);
            else
                out += QString::fromUtf8((used == 3 ? ShortMonthNames : LongMonthNames)[date.month() - 1]);
            break;
        }
        case 'y':
            // Up to two y print the year modulo 100 with two digits; more print the full year, and
            // the whole run is consumed.
            out += n <= 2 ? two(date.year() % 100) : QString::number(date.year());
            break;
        case 'h':
        case 'n':
        case 's': {
            used = std::min(n, 2);
            int v = c == QLatin1Char('n') ? time.minute() : time.second();
            if (c == QLatin1Char('h')) {
                // In 12-hour form, hours 0 and 12 both show as 12.
                v = twelve ? (time.hour() % 12 == 0 ? 12 : time.hour() % 12) : time.hour();
                hour = true;
            }
            out += used == 1 ? QString::number(v) : two(v);
            break;
        }
        case 'z':
            // One or two z consume a single z and print milliseconds unpadded, so "zz" prints them
            // twice. Three or more consume three and pad to three digits.
            used = n >= 3 ? 3 : 1;
            out += used == 1 ? QString::number(time.msec()) : QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
            break;
        case 'c':
            used = 1;
            out += DateTimeToStr(dt);
            break;
        // The date separator always comes out as the German point.
        case '/':
            used = 1;
            out += QLatin1Char('.');
            break;
        default:
            used = 1;
            out += mask[i];
            if (c == QLatin1Char(':') || c == QLatin1Char(' '))
                hour = afterHour; // "hh:mm" and "hh mm" still mean minutes
            break;
        }
        // Only an hour field, or a ":" or blank directly after one, lets the next m mean minutes.
        afterHour = hour;
        i += used;
    }
    return out;
}

// Null values give an empty string. Booleans come out as "True" or "False", and DateTime always
// shows the time, unlike DateTimeToStr.
QString FieldText(FieldKind kind, const QVariant& v)
{
    if (v.isNull())
        return QString();
    switch (kind) {
    case FieldKind::Float:
    case FieldKind::Currency:
        return FloatToStr(v.toDouble());
    case FieldKind::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Date:
        return DateToStr(v.toDate());
    case FieldKind::Time:
        return TimeToStr(v.toTime());
    case FieldKind::DateTime: {
        const QDateTime dt = v.toDateTime();
        return DateToStr(dt.date()) + QChar(' ') + TimeToStr(dt.time());
    }
    default:
        // Byte arrays are read as UTF-8.
        if (v.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(v.toByteArray());
        if (v.typeId() == QMetaType::Double)
            return FloatToStr(v.toDouble());
        return v.toString();
    }
}

} // namespace qv
