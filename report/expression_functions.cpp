/*
 * Implements the built-in report functions as evaluator classes that compute CurrentResult from
 * already evaluated Arguments and report misuse as an error value instead of throwing. Aggregates
 * keep state across rows: Accumulate folds each argument into Total or Kept, CurrentResult reads
 * it, and AVERAGE builds on SUM. BRRegisterBuiltInFunctions adds each class to the library with
 * its name, an ArgSpec and a "syntax|explanation" description. The first character of ArgSpec is
 * the category the builder filters by, and the remaining letters are the argument kinds it asks
 * for.
 */
#include "report/expression_functions.h"

#include "platform/convert.h"
#include "platform/format.h"
#include "platform/round.h"
#include "report/resource_strings.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace {

void WrongArguments(TBREvValue& result, const char* name) { result.SetError(Fmt(SBRExprWrongArguments, {name})); }

// A float as a 32-bit integer; false when it does not fit.
bool FitsInt32(double v, int32_t& out)
{
    // The test is negated so that NaN, which fails both comparisons, is refused. The bounds are
    // the exact 32-bit limits, so 2147483647.0 fits and 2147483648.0 does not.
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// UPPER, LOWER and PRETTY: one text argument, an error passes through.
template <class F>
void TextFunction(const std::vector<TBREvValue>& args, const char* name, TBREvValue& result, F convert)
{
    // Zero or several arguments report a missing argument rather than wrong arguments. A string is
    // converted, an error argument is copied to the result unchanged, and any other kind is an
    // error.
    if (args.size() != 1) {
        result.SetError(Fmt(SBRExprMissingArgument, {name}));
        return;
    }
    const TBREvValue& a = args[0];
    if (a.Kind == TBREvKind::String)
        result.SetString(convert(a.Text));
    else if (a.IsError())
        result = a;
    else
        WrongArguments(result, name);
}

} // namespace


// TRUE and FALSE take no arguments; any argument gives a too-many-arguments error.
void TBREvTrue::CurrentResult(TBREvValue& result)
{
    if (Arguments.empty())
        result.SetBoolean(true);
    else
        result.SetError(QString::fromLatin1(SBRExprTooManyArguments));
}

void TBREvFalse::CurrentResult(TBREvValue& result)
{
    if (Arguments.empty())
        result.SetBoolean(false);
    else
        result.SetError(QString::fromLatin1(SBRExprTooManyArguments));
}

// Both branches are already evaluated. The condition must be a Boolean, not a number, and the
// chosen value is copied with its kind.
void TBREvIfFunction::CurrentResult(TBREvValue& result)
{
    if (ArgumentCount() != 3 || Argument(0).Kind != TBREvKind::Boolean) {
        WrongArguments(result, "IF");
        return;
    }
    result = Argument(0).BoolValue ? Argument(1) : Argument(2);
}

// An empty name from BRKindName reports an unknown type.
void TBREvTypeOfFunction::CurrentResult(TBREvValue& result)
{
    if (ArgumentCount() != 1) {
        WrongArguments(result, "TypeOf");
        return;
    }
    const QString name = BRKindName(Argument(0).Kind);
    if (name.isEmpty())
        result.SetError(QString::fromLatin1(SBRExprUnknownType));
    else
        result.SetString(name);
}

// An integer passes through, and a float is truncated toward zero before the range check, so
// INT(-2.9) is -2 and INT(3e10) is an error.
void TBREvIntFunction::CurrentResult(TBREvValue& result)
{
    int32_t v;
    if (ArgumentCount() == 1 && Argument(0).Kind == TBREvKind::Integer)
        result.SetInteger(Argument(0).IntValue);
    else if (ArgumentCount() == 1 && Argument(0).Kind == TBREvKind::Float &&
             FitsInt32(std::trunc(Argument(0).FloatValue), v))
        result.SetInteger(v);
    else
        WrongArguments(result, "INT");
}

// An integer argument yields the float 0.0, not an integer.
void TBREvFracFunction::CurrentResult(TBREvValue& result)
{
    if (ArgumentCount() == 1 && Argument(0).Kind == TBREvKind::Integer)
        result.SetFloat(0.0);
    else if (ArgumentCount() == 1 && Argument(0).Kind == TBREvKind::Float)
        result.SetFloat(qv::Frac(Argument(0).FloatValue));
    else
        WrongArguments(result, "FRAC");
}

// Negative numbers, non-numbers and a wrong argument count all give the same square-root error. An
// integer argument yields a float, e.g. SQRT(9) is 3.0.
void TBREvSQRTFunction::CurrentResult(TBREvValue& result)
{
    if (ArgumentCount() == 1 && Argument(0).IsNumeric()) {
        double v = Argument(0).AsDouble();
        if (v >= 0.0) {
            result.SetFloat(std::sqrt(v));
            return;
        }
    }
    result.SetError(QString::fromLatin1(SBRExprInvalidSqrt));
}

// Integer operands are used as they are; float operands must be finite and fit 32 bits after
// qv::Round. The quotient truncates toward zero as in C++, e.g. DIV(-7, 2) is -3. INT32_MIN
// divided by -1 would be 2147483648.
void TBREvDivFunction::CurrentResult(TBREvValue& result)
{
    if (ArgumentCount() != 2 || !Argument(0).IsNumeric() || !Argument(1).IsNumeric()) {
        WrongArguments(result, "DIV");
        return;
    }
    int32_t op[2];
    for (int i = 0; i < 2; ++i) {
        const TBREvValue& a = Argument(i);
        if (a.Kind == TBREvKind::Integer) {
            op[i] = a.IntValue;
        } else if (!std::isfinite(a.FloatValue) || !FitsInt32(static_cast<double>(qv::Round(a.FloatValue)), op[i])) {
            WrongArguments(result, "DIV");
            return;
        }
    }
    if (op[1] == 0)
        result.SetError(QString::fromLatin1(SBRExprDivisionByZero));
    else if (op[0] == std::numeric_limits<int32_t>::min() && op[1] == -1)
        WrongArguments(result, "DIV"); // the quotient does not fit 32 bits
    else
        result.SetInteger(op[0] / op[1]);
}

// Strings and errors are not passed through; like a wrong argument count, they give a conversion
// error.
void TBREvStrFunction::CurrentResult(TBREvValue& result)
{
    if (ArgumentCount() == 1) {
        const TBREvValue& a = Argument(0);
        switch (a.Kind) {
        case TBREvKind::Integer: result.SetString(qv::IntToStr(a.IntValue)); return;
        case TBREvKind::Float: result.SetString(qv::FloatToStr(a.FloatValue)); return;
        case TBREvKind::Boolean: result.SetString(a.BoolValue ? QStringLiteral("true") : QStringLiteral("false")); return;
        default: break;
        }
    }
    result.SetError(QString::fromLatin1(SBRExprConversionError));
}

void TBREvUpperFunction::CurrentResult(TBREvValue& result)
{
    TextFunction(Arguments, "UPPER", result, [](const QString& s) { return s.toUpper(); });
}

void TBREvLowerFunction::CurrentResult(TBREvValue& result)
{
    TextFunction(Arguments, "LOWER", result, [](const QString& s) { return s.toLower(); });
}

void TBREvPrettyFunction::CurrentResult(TBREvValue& result)
{
    TextFunction(Arguments, "PRETTY", result, [](const QString& s) {
        // Example: "hELLO wORLD" becomes "Hello world"; only the first character is raised.
        if (s.isEmpty())
            return s;
        // a character outside the basic plane is two code units: keep them together
        const int first = s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate() ? 2 : 1;
        return s.left(first).toUpper() + s.mid(first).toLower();
    });
}

void TBREvTimeFunction::CurrentResult(TBREvValue& result)
{
    if (Arguments.empty())
        result.SetString(qv::TimeToStr(QTime::currentTime()));
    else
        result.SetError(QString::fromLatin1(SBRExprTooManyArguments));
}

void TBREvDateFunction::CurrentResult(TBREvValue& result)
{
    if (Arguments.empty())
        result.SetString(qv::DateToStr(QDate::currentDate()));
    else
        result.SetError(QString::fromLatin1(SBRExprTooManyArguments));
}

// St is one-based, starts below 1 become 1 and negative lengths become 0. For example,
// COPY("abcdef", 2, 3) gives "bcd" and COPY("abc", 2, 10) is clipped to "bc". A start past the end
// gives an empty string.
void TBREvCopyFunction::CurrentResult(TBREvValue& result)
{
    if (ArgumentCount() != 3 || Argument(0).Kind != TBREvKind::String || Argument(1).Kind != TBREvKind::Integer ||
        Argument(2).Kind != TBREvKind::Integer) {
        WrongArguments(result, "COPY");
        return;
    }
    const QString& s = Argument(0).Text;
    const int64_t size = s.size();
    int64_t st = std::max<int64_t>(1, Argument(1).IntValue);
    int64_t len = std::max<int64_t>(0, Argument(2).IntValue);
    // never start or end in the middle of a surrogate pair
    if (len > 0 && st <= size && s[static_cast<int>(st - 1)].isLowSurrogate()) {
        ++st;
        --len;
    }
    // When the last unit kept would be a high surrogate, the length shrinks by one so that pair is
    // dropped rather than split.
    const int64_t last = st + len - 1;
    if (len >= 1 && last >= 1 && last <= size && s[static_cast<int>(last - 1)].isHighSurrogate())
        --len;
    if (st > size || len <= 0) {
        result.SetString(QString());
        return;
    }
    result.SetString(s.mid(static_cast<int>(st - 1), static_cast<int>(std::min(len, size - st + 1))));
}

// The mask comes first and the number second. A qv::Exception from qv::FormatFloat becomes an
// invalid-format error.
void TBREvFormatNumericFunction::CurrentResult(TBREvValue& result)
{
    if (ArgumentCount() != 2 || Argument(0).Kind != TBREvKind::String || !Argument(1).IsNumeric()) {
        WrongArguments(result, "FORMATNUMERIC");
        return;
    }
    try {
        result.SetString(qv::FormatFloat(Argument(0).Text, Argument(1).AsDouble()));
    } catch (const qv::Exception&) {
        result.SetError(QString::fromLatin1(SBRExprInvalidFormat));
    }
}

// ---------------------------------------------------------------------------
// Aggregates

void TBREvSumFunction::Accumulate()
{
    // A wrong count marks the aggregate as started so CurrentResult returns the error instead of
    // 0. The first value seeds Total, and once Total is an error it stays fixed. Integers add with
    // overflow checking, and a float turns the total into a float, e.g. 2, then 3, then 0.5 gives
    // 5.5.
    if (ArgumentCount() != 1) {
        WrongArguments(Total, "SUM");
        Started = true;
        return;
    }
    const TBREvValue& a = Argument(0);
    if (!Started) {
        if (a.IsNumeric())
            Total = a;
        else if (a.IsError())
            Total = a;
        else
            WrongArguments(Total, "SUM");
        Started = true;
        return;
    }
    if (Total.IsError())
        return;
    switch (a.Kind) {
    case TBREvKind::Integer:
        if (Total.Kind == TBREvKind::Integer)
            Total.SetInteger(qv::CheckedAdd(Total.IntValue, a.IntValue));
        else
            Total.SetFloat(Total.FloatValue + a.IntValue);
        break;
    case TBREvKind::Float:
        // a float after integers turns the total into a float
        Total.SetFloat(Total.AsDouble() + a.FloatValue);
        break;
    case TBREvKind::String:
        WrongArguments(Total, "SUM");
        break;
    default:
        break; // booleans and errors are left out
    }
}

// Before any row, SUM is the integer 0.
void TBREvSumFunction::CurrentResult(TBREvValue& result)
{
    if (Started)
        result = Total;
    else
        result.SetInteger(0);
}

// After every row the average is recomputed as the sum divided by Count, e.g. 3 then 4 gives 3.5.
// An error total is copied over as it stands.
void TBREvAverageFunction::Accumulate()
{
    TBREvSumFunction::Accumulate();
    ++Count;
    TBREvValue sum;
    TBREvSumFunction::CurrentResult(sum);
    if (sum.IsNumeric())
        Average.SetFloat(sum.AsDouble() / Count);
    else if (sum.IsError())
        Average = sum;
    else
        WrongArguments(Average, "AVERAGE");
}

// The base reset runs first; then the average returns to 0.0 and the row count to 0.
void TBREvAverageFunction::ResetAggregate()
{
    TBREvSumFunction::ResetAggregate();
    Average.SetFloat(0.0);
    Count = 0;
}

// Returns false when the value cannot be compared with Kept's kind, and Accumulate then ignores
// the value. Otherwise order is -1, 0 or 1 for a value below, equal to or above Kept. Integers
// mixed with floats compare as doubles, and strings compare case-sensitively, so "B" is below "a".
bool TBREvMaxFunction::Compare(const TBREvValue& value, int& order) const
{
    auto cmp = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    switch (Kept.Kind) {
    case TBREvKind::Integer:
    case TBREvKind::Float:
        // integers and floats compare by value
        if (!value.IsNumeric())
            return false;
        if (Kept.Kind == TBREvKind::Integer && value.Kind == TBREvKind::Integer)
            order = cmp(value.IntValue, Kept.IntValue);
        else
            order = cmp(value.AsDouble(), Kept.AsDouble());
        return true;
    case TBREvKind::Boolean:
        if (value.Kind != TBREvKind::Boolean)
            return false;
        order = cmp(int(value.BoolValue), int(Kept.BoolValue));
        return true;
    case TBREvKind::String:
        if (value.Kind != TBREvKind::String)
            return false;
        order = cmp(QString::compare(value.Text, Kept.Text, Qt::CaseSensitive), 0);
        return true;
    case TBREvKind::Error:
        return false;
    }
    return false;
}

// The first value is kept whatever its kind, even an error, which then never changes because
// Compare refuses every value against it. Later values replace Kept only when they are comparable
// and Better(order) accepts them.
void TBREvMaxFunction::Accumulate()
{
    if (ArgumentCount() != 1) {
        WrongArguments(Kept, Name());
        Started = true;
        return;
    }
    const TBREvValue& a = Argument(0);
    int order;
    if (!Started)
        Kept = a;
    else if (Compare(a, order) && Better(order))
        Kept = a;
    Started = true;
}

void TBREvMaxFunction::CurrentResult(TBREvValue& result)
{
    if (Started)
        result = Kept;
    else
        result.SetInteger(0);
}

// Any argument is an error and is discarded. The counter grows only when queue.Aggregate is set;
// otherwise the current count is returned unchanged.
void TBREvCountFunction::Evaluate(TBRFiFo& queue, TBREvValue& result)
{
    FetchArguments(queue);
    if (!Arguments.empty()) {
        Arguments.clear();
        result.SetError(QStringLiteral("COUNT - ") + QString::fromLatin1(SBRExprTooManyArguments));
        return;
    }
    if (queue.Aggregate)
        Counter = qv::CheckedAdd(Counter, 1);
    result.SetInteger(Counter);
}


// Every entry gets the same vendor text. For example, FORMATNUMERIC's "7SN" places it in category
// 7 and makes the builder ask for a text and then a numeric argument.
void BRRegisterBuiltInFunctions(TBRLibrary& lib)
{
    const QString vendor = QString::fromLatin1(SBRExprVendor);
    auto add = [&](TBRFunctionFactory f, const char* name, const char* spec, const char* syntax,
                   const char* explanation) {
        lib.Add(f, QString::fromLatin1(name), QString::fromLatin1(spec), vendor,
                QString::fromLatin1(syntax) + QChar('|') + QString::fromLatin1(explanation));
    };
    add(&BRCreateFunction<TBREvIfFunction>, "IF", "5BVV", "IF(<Exp>, <X>, <Y>)",
        "Returns <X> or <Y> depending on the boolean expression <Exp>");
    add(&BRCreateFunction<TBREvStrFunction>, "STR", "7N", "STR(<X>)", "Convert a numeric <X> to a string");
    add(&BRCreateFunction<TBREvUpperFunction>, "UPPER", "7S", "UPPER(<X>)", "Converts a string to upper case letters");
    add(&BRCreateFunction<TBREvLowerFunction>, "LOWER", "7S", "LOWER(<X>)", "Converts a string to lower case letters");
    add(&BRCreateFunction<TBREvPrettyFunction>, "PRETTY", "7S", "PRETTY(<X>)",
        "Makes the first character upper case and the rest lower case");
    add(&BRCreateFunction<TBREvTimeFunction>, "TIME", "1", "TIME", "Return current time as a string");
    add(&BRCreateFunction<TBREvDateFunction>, "DATE", "1", "DATE", "Return current date as a string");
    add(&BRCreateFunction<TBREvCopyFunction>, "COPY", "7SNN", "COPY(<X>, <St>,<Len>)", "Returns a substring of string X");
    add(&BRCreateFunction<TBREvSumFunction>, "SUM", "3N", "SUM(<X>)", "Sums the numeric <X>");
    add(&BRCreateFunction<TBREvCountFunction>, "COUNT", "3", "COUNT", "Increments for each iteration");
    add(&BRCreateFunction<TBREvMaxFunction>, "MAX", "3V", "MAX(<X>)", "Returns the highest <X>");
    add(&BRCreateFunction<TBREvMinFunction>, "MIN", "3V", "MIN(<X>)", "Returns the lowest <X>");
    add(&BRCreateFunction<TBREvAverageFunction>, "AVERAGE", "3N", "AVERAGE(<X>)", "Returns the average of numeric <X>");
    add(&BRCreateFunction<TBREvTrue>, "TRUE", "5", "TRUE", "boolean value");
    add(&BRCreateFunction<TBREvFalse>, "FALSE", "5", "FALSE", "boolean value");
    add(&BRCreateFunction<TBREvIntFunction>, "INT", "2N", "INT(<X>)", "Returns the integer part of <X>");
    add(&BRCreateFunction<TBREvFracFunction>, "FRAC", "2N", "FRAC(<X>)", "Returns the fractional part of <X>");
    add(&BRCreateFunction<TBREvSQRTFunction>, "SQRT", "2N", "SQRT(<X>)", "Returns square root of <X>");
    add(&BRCreateFunction<TBREvDivFunction>, "DIV", "2NN", "DIV(<X>, <Y>) ", " Integer division of <X> by <Y>");
    add(&BRCreateFunction<TBREvTypeOfFunction>, "TYPEOF", "6N", "TYPEOF(<Exp>)", "Returns the data type of <Exp>");
    add(&BRCreateFunction<TBREvFormatNumericFunction>, "FORMATNUMERIC", "7SN", "FORMATNUMERIC(<F>,<N>)",
        "Formats numeric <N> using the mask in <F>");
}
