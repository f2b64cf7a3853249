#pragma once
// Number and date texts shared by the whole program. None of them looks at the
// process locale: decimals follow qv::DecimalSeparator, dates and times use the
// program's fixed short date and long time formats.
#include "platform/dataset_read.h"
#include "platform/exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <cstdint>

namespace qv {

// 32-bit integer arithmetic that overflowed.
class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception(QStringLiteral("Integer-Überlauf")) {}
};

// Checked 32-bit arithmetic: raises EIntOverflow instead of wrapping.
int32_t CheckedAdd(int32_t a, int32_t b);
int32_t CheckedSub(int32_t a, int32_t b);
int32_t CheckedMul(int32_t a, int32_t b);

QString IntToStr(int64_t v);

// Shortest general form with 15 significant digits ("0.1", "1E20", "-2.5").
QString FloatToStr(double v);

// Optional blanks, an optional sign, decimal digits or "$" and hex digits.
// StrToInt raises EConvertError for anything else and for values beyond the
// signed 32-bit range.
bool TryStrToInt(const QString& s, int32_t& out);
int32_t StrToInt(const QString& s);
int32_t StrToIntDef(const QString& s, int32_t def);

// Optional blanks, sign, digits with the program's decimal separator and an
// optional exponent ("E", "e", optional sign, digits). Values beyond the
// double range fail. StrToFloat raises EConvertError.
bool TryStrToFloat(const QString& s, double& out);
double StrToFloat(const QString& s);

// Formats with a mask of up to three ";"-separated sections (positive;
// negative; zero). In a section: "0" digit, "#" optional digit, the first "."
// the decimal point, "," thousands grouping, "E+" "E-" "e+" "e-" scientific
// notation, text in single or double quotes copied as it is; every other
// character is copied. An empty mask gives FloatToStr. NaN and infinities give
// "NAN", "INF" and "-INF".
QString FormatFloat(const QString& mask, double v);

// The program's date and time formats.
QString ShortDateFormat();   // "dd.MM.yyyy"
QString LongTimeFormat();    // "hh:mm:ss"
QString DateToStr(const QDate& d);
QString TimeToStr(const QTime& t);
// The time is left out when it is midnight.
QString DateTimeToStr(const QDateTime& dt);
// The reverse: the program's formats (day and month may have one digit, the
// seconds may be left out, a date-time may be a date alone); surrounding
// blanks are ignored. False for any other text.
bool TryStrToDate(const QString& s, QDate& out);
bool TryStrToTime(const QString& s, QTime& out);
bool TryStrToDateTime(const QString& s, QDateTime& out);

// Formats a date-time with a mask, case-insensitive: d dd ddd dddd (day,
// short and long day name), m mm mmm mmmm (month, or minutes right after an
// hour), yy yyyy, h hh, n nn, s ss, z zzz, am/pm and a/p (12-hour clock),
// c (DateTimeToStr), "/" and ":" (the program's separators "." and ":"),
// text in single or double quotes as it is; other characters are copied.
// Names are German, as the program's dates are.
QString FormatDateTime(const QString& mask, TDateTime v);

// QDateTime <-> TDateTime (days since 1899-12-30).
TDateTime ToTDateTime(const QDateTime& dt);
QDateTime FromTDateTime(TDateTime v);

// A field's display text: floats in the general form, "True"/"False", dates
// and times in the program's formats (date-times always with the time).
QString FieldText(FieldKind kind, const QVariant& v);

} // namespace qv
