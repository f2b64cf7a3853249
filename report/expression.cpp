/*
 * Implements report expressions: values of five kinds, a parser that turns text into a queue of
 * elements in prefix order, evaluation that pulls elements off that queue, environments of named
 * variables that each own an evaluator, and the function library. Prepare splits the text
 * recursively at the first top-level comparison, then additive, then multiplicative operator,
 * appending each operator before its two operands. Evaluate rewinds the queue, and each element
 * pulls its own operands through EvaluateNext. Each prepared evaluator holds one count on the
 * global environment, whose variables prepare on the first count and release on the last.
 * Expressions reach variables through wrappers holding weak pointers, so a removed variable
 * becomes an unknown-function error.
 */
#include "report/expression.h"
#include "report/expression_functions.h"

#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/format.h"
#include "report/resource_strings.h"
#include "report/error.h"

#include <QDateTime>
#include <limits>

namespace {

// The moment the program started, for AppStartTime and AppStartDate; taken
// when the program loads, or earlier if another unit's start-up asks first.
const QDateTime& StartTime()
{
    // A function-local static is initialized once, on the first call, whichever thread or unit
    // makes it.
    static const QDateTime t = QDateTime::currentDateTime();
    return t;
}
// This initializer makes the clock read during this unit's static initialization instead of on the
// first use of the start variables.
const bool g_startTaken = (StartTime(), true);

// Set while this thread releases an environment: the evaluators of its
// variables then leave the global environment alone.
thread_local bool t_releasingEnvironment = false;

// Set when BRGlobalEnvironment first builds the environment; ReleaseAll compares against it to
// recognize the global environment.
TBREvEnvironment* g_globalEnvironment = nullptr;

} // namespace

// ---------------------------------------------------------------------------
// Values

QString BRKindName(TBREvKind k)
{
    switch (k) {
    case TBREvKind::Integer: return QStringLiteral("INTEGER");
    case TBREvKind::Float: return QStringLiteral("FLOAT");
    case TBREvKind::String: return QStringLiteral("STRING");
    case TBREvKind::Boolean: return QStringLiteral("BOOLEAN");
    case TBREvKind::Error: return QStringLiteral("ERROR");
    }
    // Only reached for a value outside the enumeration; it gives an empty name.
    return QString();
}

TBREvValue TBREvValue::Integer(int32_t v)
{
    TBREvValue r;
    r.SetInteger(v);
    return r;
}

TBREvValue TBREvValue::Float(double v)
{
    TBREvValue r;
    r.SetFloat(v);
    return r;
}

TBREvValue TBREvValue::String(const QString& s)
{
    TBREvValue r;
    r.SetString(s);
    return r;
}

TBREvValue TBREvValue::Boolean(bool b)
{
    TBREvValue r;
    r.SetBoolean(b);
    return r;
}

TBREvValue TBREvValue::Error(const QString& message)
{
    TBREvValue r;
    r.SetError(message);
    return r;
}

void TBREvValue::SetString(const QString& s)
{
    Kind = TBREvKind::String;
    // Texts longer than MaxText keep only their first MaxText characters. Values built through
    // String() and Error() are cut the same way.
    Text = s.size() > MaxText ? s.left(MaxText) : s;
}

void TBREvValue::SetError(const QString& message)
{
    Kind = TBREvKind::Error;
    Text = message.size() > MaxText ? message.left(MaxText) : message;
}

QString TBREvValue::ToText() const
{
    switch (Kind) {
    case TBREvKind::Integer: return qv::IntToStr(IntValue);
    case TBREvKind::Float: return qv::FloatToStr(FloatValue);
    case TBREvKind::Boolean: return BoolValue ? QStringLiteral("True") : QStringLiteral("False");
    // String and Error both return Text, so an error converts to its message wherever values are
    // joined as text.
    default: return Text;
    }
}

// ---------------------------------------------------------------------------
// Queue and elements

void TBRFiFo::EvaluateNext(TBREvValue& result)
{
    TBREvElement* e = Next();
    // Running off the end of the queue gives an error value rather than a failure. This is how a
    // missing operand, as in "1+", surfaces at evaluation.
    if (!e) {
        result.SetError(QString::fromLatin1(SBRExprEmpty));
        return;
    }
    e->Evaluate(*this, result);
}

void TBREvElement::Evaluate(TBRFiFo&, TBREvValue& result)
{
    // Only a malformed queue evaluates the base or an argument end.
    result.SetError(QString::fromLatin1(SBRExprEmpty));
}

namespace {

const char* OperatorWord(TBROperator op)
{
    // opEqual and opNotEqual are absent and give an empty word; no combiner reports them as
    // incompatible.
    switch (op) {
    case opLess: return "<";
    case opLessEqual: return "<=";
    case opGreater: return ">";
    case opGreaterEqual: return ">=";
    case opOr: return "OR";
    case opAnd: return "AND";
    case opPlus: return "add";
    case opMinus: return "subtract";
    case opMultiply: return "multiply";
    case opDivide: return "divide";
    default: return "";
    }
}

// Operators the kind does not support give one of the two error texts.
void Incompatible(TBROperator op, const char* kindWord, TBREvValue& result)
{
    // The four arithmetic operators use the "cannot" message; comparisons and OR/AND use the
    // "operator incompatible" message.
    if (op == opPlus || op == opMinus || op == opMultiply || op == opDivide)
        result.SetError(Fmt(SBRExprCannot, {OperatorWord(op), kindWord}));
    else
        result.SetError(Fmt(SBRExprOperatorIncompatible, {OperatorWord(op), kindWord}));
}

template <class T>
bool CompareBy(TBROperator op, const T& a, const T& b, bool& out)
{
    // Returns false for every operator that is not a comparison, so the caller goes on to
    // arithmetic or logic.
    switch (op) {
    case opLess: out = a < b; return true;
    case opLessEqual: out = a <= b; return true;
    case opGreater: out = a > b; return true;
    case opGreaterEqual: out = a >= b; return true;
    case opEqual: out = a == b; return true;
    case opNotEqual: out = a != b; return true;
    default: return false;
    }
}

void CombineInteger(TBROperator op, int32_t a, int32_t b, TBREvValue& result)
{
    bool cmp;
    if (CompareBy(op, a, b, cmp)) {
        result.SetBoolean(cmp);
        return;
    }
    // Addition, subtraction and multiplication go through qv's checked helpers. OR and AND are
    // bitwise on integers, e.g. 6 OR 3 gives 7 and 6 AND 3 gives 2.
    switch (op) {
    case opPlus: result.SetInteger(qv::CheckedAdd(a, b)); break;
    case opMinus: result.SetInteger(qv::CheckedSub(a, b)); break;
    case opMultiply: result.SetInteger(qv::CheckedMul(a, b)); break;
    case opOr: result.SetInteger(a | b); break;
    case opAnd: result.SetInteger(a & b); break;
    case opDivide:
        // Integer division always yields a FLOAT, e.g. 7/2 gives 3.5 and 4/2 gives 2.0; a zero
        // divisor gives the divide-by-zero error instead.
        if (b == 0)
            result.SetError(QString::fromLatin1(SBRExprDivideByZero));
        else
            result.SetFloat(static_cast<double>(a) / static_cast<double>(b));
        break;
    default: break;
    }
}

void CombineFloat(TBROperator op, double a, double b, TBREvValue& result)
{
    bool cmp;
    if (CompareBy(op, a, b, cmp)) {
        result.SetBoolean(cmp);
        return;
    }
    switch (op) {
    case opPlus: result.SetFloat(a + b); break;
    case opMinus: result.SetFloat(a - b); break;
    case opMultiply: result.SetFloat(a * b); break;
    case opDivide:
        if (b == 0.0)
            result.SetError(QString::fromLatin1(SBRExprDivideByZero));
        else
            result.SetFloat(a / b);
        break;
    // Floats have no OR or AND, so those operators end here with an error.
    default: Incompatible(op, "numeric", result); break;
    }
}

void CombineString(TBROperator op, const QString& a, const QString& b, TBREvValue& result)
{
    if (op == opPlus) {
        result.SetString(a + b);
        return;
    }
    if (op == opEqual || op == opNotEqual) {
        // Equality is exact and case-sensitive, e.g. 'A' = 'a' is false.
        result.SetBoolean((a == b) == (op == opEqual));
        return;
    }
    // Code-unit order: a text sorts before every longer text it begins.
    int c = QString::compare(a, b, Qt::CaseSensitive);
    bool r;
    // The comparison is made on compare's sign against 0, e.g. 'ab' < 'abc' and 'B' < 'a' are both
    // true.
    if (CompareBy(op, c, 0, r))
        result.SetBoolean(r);
    else
        Incompatible(op, "string", result);
}

void CombineBoolean(TBROperator op, bool a, bool b, TBREvValue& result)
{
    switch (op) {
    case opEqual: result.SetBoolean(a == b); break;
    case opNotEqual: result.SetBoolean(a != b); break;
    case opOr: result.SetBoolean(a || b); break;
    case opAnd: result.SetBoolean(a && b); break;
    // Ordering comparisons and arithmetic on booleans give an error.
    default: Incompatible(op, "boolean", result); break;
    }
}

} // namespace

void TBREvElementOperator::Combine(TBROperator op, TBREvValue left, TBREvValue right, TBREvValue& result)
{
    // Mixed kinds are first unified. Two numeric values both become floats, e.g. 1 + 2.5 gives
    // 3.5. Any other pair becomes two strings, e.g. 1 + 'a' gives '1a' and TRUE + 'x' gives
    // 'Truex'. An error on either side skips this step.
    if (!left.IsError() && !right.IsError() && left.Kind != right.Kind) {
        if (left.IsNumeric() && right.IsNumeric()) {
            left.SetFloat(left.AsDouble());
            right.SetFloat(right.AsDouble());
        } else {
            left.SetString(left.ToText());
            right.SetString(right.ToText());
        }
    }
    // When both sides are errors, the left one is the one returned.
    if (left.IsError()) {
        result = std::move(left);
        return;
    }
    if (right.IsError()) {
        result = std::move(right);
        return;
    }
    switch (left.Kind) {
    case TBREvKind::Integer: CombineInteger(op, left.IntValue, right.IntValue, result); break;
    case TBREvKind::Float: CombineFloat(op, left.FloatValue, right.FloatValue, result); break;
    case TBREvKind::String: CombineString(op, left.Text, right.Text, result); break;
    case TBREvKind::Boolean: CombineBoolean(op, left.BoolValue, right.BoolValue, result); break;
    case TBREvKind::Error: break;
    }
}

// The left operand is pulled before the right because the parser appended the left operand first;
// reversing these two calls would swap the operands of every operator.
void TBREvElementOperator::Evaluate(TBRFiFo& queue, TBREvValue& result)
{
    TBREvValue left, right;
    queue.EvaluateNext(left);
    queue.EvaluateNext(right);
    Combine(Operator, std::move(left), std::move(right), result);
}

void TBREvElementNot::Evaluate(TBRFiFo& queue, TBREvValue& result)
{
    TBREvValue v;
    queue.EvaluateNext(v);
    // Unlike the operators, NOT does not pass an error through: whatever is
    // not BOOLEAN, an error included, is an invalid use of NOT.
    if (v.Kind == TBREvKind::Boolean)
        result.SetBoolean(!v.BoolValue);
    else
        result.SetError(QString::fromLatin1(SBRExprInvalidNot));
}

// The field's index and name are kept as well as the field. The index lets Evaluate look the field
// up again, and the name serves the error text if the field is gone.
TBREvElementDataField::TBREvElementDataField(qv::DataSetRead* ds, qv::FieldRead* field)
    : DataSet(ds), FieldIndex(field->Index()), Field(field), name_(field->FieldName())
{
}

void TBREvElementDataField::Evaluate(TBRFiFo&, TBREvValue& result)
{
    // A dataset without persistent fields makes new field objects when it opens.
    if (!DataSet->HasPersistentFields())
        Field = DataSet->FieldByIndex(FieldIndex);
    if (!Field) {
        result.SetError(Fmt(SBRExprFieldUnknownType, {name_}));
        return;
    }
    // Date and time fields are returned as strings, so comparing them compares their text.
    switch (Field->Kind()) {
    case qv::FieldKind::String:
    case qv::FieldKind::Date:
    case qv::FieldKind::Time:
    case qv::FieldKind::DateTime:
        result.SetString(Field->AsString());
        break;
    case qv::FieldKind::Integer:
    case qv::FieldKind::SmallInt:
    case qv::FieldKind::Word:
    case qv::FieldKind::AutoInc: {
        int64_t v = Field->AsInteger();
        // a 64-bit column value that does not fit keeps its value as a float
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            result.SetFloat(static_cast<double>(v));
        else
            result.SetInteger(static_cast<int32_t>(v));
        break;
    }
    case qv::FieldKind::Float:
    case qv::FieldKind::Currency:
        result.SetFloat(Field->AsFloat());
        break;
    case qv::FieldKind::Boolean:
        result.SetBoolean(Field->AsBoolean());
        break;
    default:
        result.SetError(Fmt(SBRExprFieldUnknownType, {Field->FieldName()}));
        break;
    }
}

// Each argument element's Evaluate consumes its own nested elements, so a nested call's
// ArgumentEnd is taken by that call and only this call's own marker stops the loop. A queue that
// ends without a marker also stops it.
void TBREvElementFunction::FetchArguments(TBRFiFo& queue)
{
    Arguments.clear();
    for (;;) {
        TBREvElement* e = queue.Next();
        if (!e || e->ElementRole() == Role::ArgumentEnd)
            break;
        TBREvValue v;
        e->Evaluate(queue, v);
        Arguments.push_back(std::move(v));
    }
}

void TBREvElementFunction::Evaluate(TBRFiFo& queue, TBREvValue& result)
{
    FetchArguments(queue);
    // In aggregate mode the function first folds the current arguments into its running state,
    // then reports its result as in normal mode.
    if (queue.Aggregate)
        Accumulate();
    CurrentResult(result);
    // Clearing afterwards keeps argument values from one evaluation out of the next.
    Arguments.clear();
}

void TBREvElementWrapper::Evaluate(TBRFiFo& queue, TBREvValue& result)
{
    std::shared_ptr<TBREvEmbeddedFunction> fn = target_.lock();
    if (!fn) {
        // the variable was removed after this expression was prepared
        result.SetError(Fmt(SBRExprUnknownFunction, {name_}));
        return;
    }
    fn->Evaluate(queue, result);
}

// ---------------------------------------------------------------------------
// Evaluator

TBREvaluator::TBREvaluator() = default;

TBREvaluator::~TBREvaluator()
{
    // Destruction releases like an explicit Release, so a prepared evaluator never leaves a count
    // on the global environment.
    if (prepared_)
        Release();
}

TBRDataSetList* TBREvaluator::DataSets()
{
    // Without an assigned list, a list owned by the evaluator is created on first use.
    if (!dataSets_) {
        ownedDataSets_ = std::make_unique<TBRDataSetList>();
        dataSets_ = ownedDataSets_.get();
    }
    return dataSets_;
}

void TBREvaluator::SetDataSets(TBRDataSetList* list)
{
    if (list == dataSets_)
        return;
    // The owned list is dropped unless it is the one being set again; the evaluator keeps no
    // pointer to it after the switch.
    if (list != ownedDataSets_.get())
        ownedDataSets_.reset();
    dataSets_ = list;
}

void TBREvaluator::Append(std::unique_ptr<TBREvElement> e) { queue_->Add(std::move(e)); }

void TBREvaluator::Prepare(const QString& expression)
{
    // Re-preparing releases first, so an evaluator holds at most one count on the global
    // environment.
    if (prepared_)
        Release();
    // The count is taken before parsing. When this evaluator belongs to a global variable, this
    // call raises the count past 1, so PrepareAll does not prepare the variables a second time.
    BRGlobalEnvironment().PrepareAll();
    queue_ = std::make_unique<TBRFiFo>();
    depth_ = 0;
    try {
        // An empty expression is parsed as a quoted blank, so it yields a one-character string
        // instead of an empty queue.
        ParseComparison(expression.isEmpty() ? QStringLiteral("' '") : expression);
    } catch (...) {
        // a literal beyond 32 bits: leave nothing half prepared behind
        queue_.reset();
        BRGlobalEnvironment().ReleaseAll();
        throw;
    }
    prepared_ = true;
}

void TBREvaluator::Evaluate(TBREvValue& result)
{
    if (!prepared_)
        throw EBRError(QString::fromLatin1(SBRExprNotPrepared));
    // Rewinding lets the same prepared queue be evaluated any number of times, e.g. once per
    // printed record.
    queue_->Rewind();
    queue_->EvaluateNext(result);
}

TBREvValue TBREvaluator::Evaluate()
{
    TBREvValue v;
    Evaluate(v);
    return v;
}

void TBREvaluator::Release()
{
    // The early return makes Release idempotent; the destructor and EvaluateOnce may both reach
    // it.
    if (!prepared_)
        return; // a second release must not unbalance the global count
    queue_.reset();
    prepared_ = false;
    BRGlobalEnvironment().ReleaseAll();
}

void TBREvaluator::EvaluateOnce(const QString& expression, TBREvValue& result)
{
    Prepare(expression);
    try {
        // The release on both paths keeps the global count balanced even when evaluation throws.
        Evaluate(result);
    } catch (...) {
        Release();
        throw;
    }
    Release();
}

void TBREvaluator::Accumulate()
{
    if (!prepared_)
        throw EBRError(QString::fromLatin1(SBRExprNotPrepared));
    // The flag is set for exactly one evaluation and restored by the destructor even when Evaluate
    // throws. Function elements read it to accumulate before they report a result.
    struct Flag {
        bool& f;
        explicit Flag(bool& b) : f(b) { f = true; }
        ~Flag() { f = false; }
    } flag(queue_->Aggregate);
    TBREvValue discard;
    Evaluate(discard);
}

void TBREvaluator::ResetAggregates()
{
    // Each element of the queue is reset, not only the top one, because aggregates can sit at any
    // depth of the expression.
    if (!queue_)
        return;
    for (int i = 0; i < queue_->Count(); ++i)
        queue_->At(i)->ResetAggregate();
}

bool TBREvaluator::HasAggregates() const
{
    if (!queue_)
        return false;
    for (int i = 0; i < queue_->Count(); ++i)
        if (queue_->At(i)->IsAggregate)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Parser

namespace {

// Quote, bracket and parenthesis state while scanning left to right.
struct ScanState {
    bool bracket = false;
    bool quote = false;
    int depth = 0;

    // Square brackets hide quotes and parentheses, as in "[a'b]"; quotes hide brackets and
    // parentheses. Step runs before the caller's check, so at an opening '(' the depth is already
    // 1 and the position is not free.
    void Step(QChar c)
    {
        if (c == QChar('[') && !quote && !bracket)
            bracket = true;
        else if (c == QChar(']') && bracket)
            bracket = false;
        else if (c == QChar('\'') && !bracket)
            quote = !quote;
        else if (!quote && !bracket) {
            if (c == QChar('('))
                ++depth;
            else if (c == QChar(')'))
                --depth;
        }
    }
    // Free means outside every bracket, quote and parenthesis; operators are only split at such
    // positions.
    bool Free() const { return !bracket && !quote && depth == 0; }
};

enum class Level { Comparison, Additive, Multiplicative };

struct Split {
    int leftLen = -1; // -1: no operator
    int rightStart = 0;
    TBROperator op = opPlus;
};

bool IsSign(QChar c) { return c == QChar('+') || c == QChar('-'); }

// Is the word (lower case, with its trailing blank) at position i?
bool WordAt(const QString& t, int i, QLatin1StringView word)
{
    // The comparison ignores case, so "OR " and "or " both match. The trailing blank in the word
    // keeps "order" from matching "or ".
    if (i + word.size() > t.size())
        return false;
    return QStringView(t).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// The first top-level operator of the level, scanning to the next-to-last
// character and never at the first.
Split FindOperator(const QString& t, Level level)
{
    // Skipping position 0 leaves leading signs to ParseFactor, and stopping one character early
    // keeps next in range. The first match wins: "1<2<3" splits at the first '<'.
    Split s;
    ScanState st;
    const int n = t.size();
    for (int i = 0; i < n - 1; ++i) {
        const QChar c = t[i];
        st.Step(c);
        if (i == 0 || !st.Free())
            continue;
        const QChar next = t[i + 1];
        switch (level) {
        case Level::Comparison:
            if (c == QChar('<')) {
                if (next == QChar('>'))
                    s = {i, i + 2, opNotEqual};
                else if (next == QChar('='))
                    s = {i, i + 2, opLessEqual};
                else
                    s = {i, i + 1, opLess};
            } else if (c == QChar('=')) {
                s = {i, i + 1, opEqual};
            } else if (c == QChar('>')) {
                if (next == QChar('='))
                    s = {i, i + 2, opGreaterEqual};
                else
                    s = {i, i + 1, opGreater};
            }
            break;
        case Level::Additive:
            // a sign right after another sign belongs to the operand
            if (IsSign(c) && !IsSign(t[i - 1]))
                s = {i, i + 1, c == QChar('+') ? opPlus : opMinus};
            else if (c == QChar(' ') && WordAt(t, i + 1, QLatin1StringView("or ")))
                s = {i + 1, i + 3, opOr};
            break;
        case Level::Multiplicative:
            if (c == QChar('*'))
                s = {i, i + 1, opMultiply};
            else if (c == QChar('/'))
                s = {i, i + 1, opDivide};
            else if (c == QChar(' ') && WordAt(t, i + 1, QLatin1StringView("and ")))
                s = {i + 1, i + 4, opAnd};
            break;
        }
        if (s.leftLen >= 0)
            return s;
    }
    return s;
}

// Exchanges a and b where they stand as binary operators of their level, so
// that the first operator of a chain can take the rest as one operand.
QString SwapOperators(const QString& t, QChar a, QChar b, bool additive)
{
    // The right operand of a split is parsed as one unit, so "10-2+3" would read as 10-(2+3).
    // Swapping gives 10-(2-3), which is 11, the left-to-right result. In the same way "8/2*4"
    // becomes 8/(2/4), which is 16.
    QString out = t;
    ScanState st;
    const int n = t.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = t[i];
        st.Step(c);
        if (i == 0 || !st.Free())
            continue;
        // A sign right after another sign is unary and is not swapped; position 0 is skipped for
        // the same reason.
        if (additive && IsSign(t[i - 1]))
            continue;
        if (c == a)
            out[i] = b;
        else if (c == b)
            out[i] = a;
    }
    return out;
}

// The first argument separator at depth 0 outside quotes, before the last character.
int FindArgumentEnd(const QString& t)
{
    // Only quotes and parentheses are tracked here, and a separator in the last position is not
    // reported. -1 means the rest is a single argument.
    bool quote = false;
    int depth = 0;
    const int n = t.size();
    for (int i = 0; i < n - 1; ++i) {
        const QChar c = t[i];
        if (c == QChar('\''))
            quote = !quote;
        else if (!quote && c == QChar('('))
            ++depth;
        else if (!quote && c == QChar(')'))
            --depth;
        else if (!quote && depth == 0 && c == ArgumentSeparator)
            return i;
    }
    return -1;
}

QString TrimBlanks(const QString& t)
{
    int b = 0, e = t.size();
    // Every code unit up to the blank counts as a blank, so control characters are trimmed too.
    while (b < e && t[b].unicode() <= ' ')
        ++b;
    while (e > b && t[e - 1].unicode() <= ' ')
        --e;
    return t.mid(b, e - b);
}

// Only ASCII digits and letters start numbers and names; any other first character ends in the
// error branch of ParseFactor.
bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
bool IsLetter(QChar c)
{
    char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

struct DepthGuard {
    int& d;
    // The guard is built before Enter and Enter always increments, so the count drops on every
    // exit, including when Enter refuses.
    ~DepthGuard() { --d; }
};

} // namespace

bool TBREvaluator::Enter()
{
    // Too deep a nesting appends an error element instead of throwing, so Prepare succeeds and
    // evaluation yields that error.
    if (++depth_ > MaxNesting) {
        Append(std::make_unique<TBREvElementError>(QString::fromLatin1(SBRExprTooComplex)));
        return false;
    }
    return true;
}

void TBREvaluator::ParseComparison(const QString& text)
{
    DepthGuard g{depth_};
    if (!Enter())
        return;
    Split s = FindOperator(text, Level::Comparison);
    if (s.leftLen < 0) {
        ParseAdditive(text);
        return;
    }
    // The operator is appended before its operands, giving prefix order, e.g. "1<2" becomes
    // operator, 1, 2.
    Append(std::make_unique<TBREvElementOperator>(s.op));
    // Neither side is searched for another comparison, so in "1<2<3" the right side "2<3" goes
    // straight to the additive level.
    ParseAdditive(text.left(s.leftLen));
    ParseAdditive(text.mid(s.rightStart));
}

void TBREvaluator::ParseAdditive(const QString& text)
{
    DepthGuard g{depth_};
    if (!Enter())
        return;
    Split s = FindOperator(text, Level::Additive);
    if (s.leftLen < 0) {
        ParseMultiplicative(text);
        return;
    }
    Append(std::make_unique<TBREvElementOperator>(s.op));
    // The left side holds no top-level additive operator, because the first one was the split, so
    // it goes to the multiplicative level.
    ParseMultiplicative(text.left(s.leftLen));
    QString right = text.mid(s.rightStart);
    // Only a minus needs the swap; after a plus the rest keeps its signs, since a+(b-c) equals
    // a+b-c.
    if (s.op == opMinus)
        right = SwapOperators(right, QChar('+'), QChar('-'), true);
    ParseAdditive(right);
}

void TBREvaluator::ParseMultiplicative(const QString& text)
{
    DepthGuard g{depth_};
    if (!Enter())
        return;
    Split s = FindOperator(text, Level::Multiplicative);
    if (s.leftLen < 0) {
        ParseFactor(text);
        return;
    }
    Append(std::make_unique<TBREvElementOperator>(s.op));
    ParseFactor(text.left(s.leftLen));
    QString right = text.mid(s.rightStart);
    if (s.op == opDivide)
        right = SwapOperators(right, QChar('*'), QChar('/'), false);
    ParseMultiplicative(right);
}

void TBREvaluator::ParseFactor(const QString& text)
{
    DepthGuard g{depth_};
    if (!Enter())
        return;
    QString t = TrimBlanks(text);
    // Text that is all blanks becomes a single blank, which reaches the final error branch. Empty
    // text stays empty and gets the same error through the null character.
    if (t.isEmpty() && !text.isEmpty())
        t = QStringLiteral(" ");
    const int n = t.size();
    auto missing = [&](const char* what) {
        Append(std::make_unique<TBREvElementError>(Fmt(SBRExprMissing, {what})));
    };
    // Any text whose first three letters are "not", in any case, starts a NOT element. Its operand
    // is the rest of the text, parsed at the additive level.
    if (n >= 3 && QStringView(t).left(3).compare(QLatin1StringView("not"), Qt::CaseInsensitive) == 0) {
        Append(std::make_unique<TBREvElementNot>());
        ParseAdditive(t.mid(3));
        return;
    }
    const QChar c = n > 0 ? t[0] : QChar();
    if (IsDigit(c)) {
        ParseNumber(t);
    } else if (IsLetter(c)) {
        ParseCall(t);
    } else if (c == QChar('[')) {
        if (n >= 2 && t[n - 1] == QChar(']'))
            EvalVariable(t.mid(1, n - 2));
        else
            missing("]");
    } else if (c == QChar('\'')) {
        if (n >= 2 && t[n - 1] == QChar('\''))
            Append(std::make_unique<TBREvElementString>(t.mid(1, n - 2)));
        else
            missing("'");
    } else if (c == QChar('(')) {
        if (n >= 2 && t[n - 1] == QChar(')'))
            ParseComparison(t.mid(1, n - 2));
        else
            missing(")");
    } else if (c == QChar('+')) {
        // A leading '+' is dropped. A leading '-' becomes a subtraction from 0, e.g. "-2+3"
        // becomes "0-2+3", which is 0-(2-3) = 1 after the swap.
        ParseFactor(t.mid(1));
    } else if (c == QChar('-')) {
        ParseAdditive(QStringLiteral("0-") + t.mid(1));
    } else {
        Append(std::make_unique<TBREvElementError>(Fmt(SBRExprErrorInExpression, {t})));
    }
}

void TBREvaluator::ParseNumber(const QString& text)
{
    // Only the first MaxText characters are considered, and the error message quotes this cut
    // text.
    const QString t = text.left(TBREvValue::MaxText);
    const int n = t.size();
    int i = 0;
    while (i < n && IsDigit(t[i]))
        ++i;
    auto illegal = [&]() {
        Append(std::make_unique<TBREvElementError>(QString::fromLatin1(SBRExprIllegalNumChar) + QChar('"') + t +
                                                   QChar('"')));
    };
    // All digits make an INTEGER, e.g. "42". Anything else may hold only digits, signs, '.' and E,
    // e.g. "3.5" or "1e3" become a FLOAT and "12ab" is an illegal-number error.
    if (i == n) {
        // beyond 32 bits the conversion error leaves Prepare
        Append(std::make_unique<TBREvElementConstant>(TBREvValue::Integer(qv::StrToInt(t))));
        return;
    }
    for (int k = i; k < n; ++k) {
        const QChar c = t[k];
        if (!IsDigit(c) && c != QChar('+') && c != QChar('-') && c != QChar('.') && c != QChar('E') &&
            c != QChar('e')) {
            illegal();
            return;
        }
    }
    QString f = t;
    // The expression always writes '.', so it is turned into the locale's separator before the
    // locale-aware conversion.
    f.replace(QChar('.'), qv::DecimalSeparator());
    double v;
    if (qv::TryStrToFloat(f, v))
        Append(std::make_unique<TBREvElementConstant>(TBREvValue::Float(v)));
    else
        illegal();
}

void TBREvaluator::ParseCall(const QString& text)
{
    // A bare name goes on with no arguments, and "f(a,b)" gives the name "f" with the arguments
    // "a,b". A '(' without a final ')' passes an empty name and no arguments.
    const int p = text.indexOf(QChar('('));
    if (p < 0)
        EvalFunction(text, QString());
    else if (text.endsWith(QChar(')')))
        EvalFunction(text.left(p), text.mid(p + 1, text.size() - p - 2));
    else
        EvalFunction(QString(), QString());
}

void TBREvaluator::EvalFunction(const QString& name, const QString& arguments)
{
    std::unique_ptr<TBREvElement> e = BRFunctionLibrary().CreateFunctionElement(name);
    // A name that is not a function is looked up as a variable when it has no arguments. With
    // arguments, the unknown-function error element itself is appended.
    if (e->ElementRole() != TBREvElement::Role::Function) {
        if (arguments.isEmpty())
            EvalVariable(name);
        else
            Append(std::move(e));
        return;
    }
    Append(std::move(e));
    QString rest = arguments;
    // Each argument is a full comparison expression, split at top-level separators. An empty
    // argument list leaves the function directly followed by its ArgumentEnd.
    while (!rest.isEmpty()) {
        int p = FindArgumentEnd(rest);
        if (p < 0) {
            ParseComparison(rest);
            break;
        }
        ParseComparison(rest.left(p));
        rest = rest.mid(p + 1);
    }
    Append(std::make_unique<TBREvElementArgumentEnd>());
}

void TBREvaluator::EvalVariable(const QString& name)
{
    // "DS.FIELD" asks only the dataset named DS, in any case. A name without a dot is asked of
    // each dataset in list order, and the first one that has the field wins.
    if (dataSets_) {
        const int dot = name.indexOf(QChar('.'));
        const QString dsPart = dot < 0 ? QString() : name.left(dot);
        const QString fieldPart = dot < 0 ? name : name.mid(dot + 1);
        for (qv::DataSetRead* ds : *dataSets_) {
            if (!ds)
                continue;
            if (!dsPart.isEmpty() && ds->Name().compare(dsPart, Qt::CaseInsensitive) != 0)
                continue;
            if (qv::FieldRead* f = ds->FindField(fieldPart)) {
                Append(std::make_unique<TBREvElementDataField>(ds, f));
                return;
            }
            if (!dsPart.isEmpty())
                break; // only the named dataset is asked
        }
    }
    // A variable of the evaluator's own environment hides a global one of the same name. The
    // global environment answers every other name, with an unknown-function error element when it
    // has none.
    if (environment_ && environment_->IndexOf(name) >= 0)
        Append(environment_->VariableElement(name));
    else
        Append(BRGlobalEnvironment().VariableElement(name));
}

// ---------------------------------------------------------------------------
// Variables

void TBREvEmbeddedFunction::Evaluate(TBRFiFo&, TBREvValue& result)
{
    TBREvEnvironment* env = owner_;
    // owner_ is null once the environment has detached this variable.
    if (!env) {
        result.SetError(QString::fromLatin1(SBRExprEmpty));
        return;
    }
    // The global environment is shared by the report thread and the UI thread.
    std::lock_guard<std::recursive_mutex> lock(env->Mutex());
    // busy_ catches a variable that reaches itself, e.g. A defined as "[A]+1", which gives the
    // recursion error instead of looping.
    if (busy_) {
        result.SetError(QString::fromLatin1(SBRExprRecursive));
        return;
    }
    busy_ = true;
    // The guard clears busy_ on every exit, including when evaluation throws.
    struct Clear {
        bool& b;
        ~Clear() { b = false; }
    } clear{busy_};
    Evaluator.Evaluate(result);
}

void TBREvEmbeddedFunction::ResetAggregate()
{
    if (TBREvEnvironment* env = owner_) {
        std::lock_guard<std::recursive_mutex> lock(env->Mutex());
        Evaluator.ResetAggregates();
    }
}

TBREvEnvironment::TBREvEnvironment() = default;

// Clearing detaches every variable first, so a function still held elsewhere reports an error
// instead of using a destroyed environment.
TBREvEnvironment::~TBREvEnvironment() { Clear(); }

int TBREvEnvironment::Count() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<int>(lines_.size());
}

QString TBREvEnvironment::Names(int i) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return i >= 0 && i < static_cast<int>(lines_.size()) ? lines_[static_cast<size_t>(i)].name : QString();
}

// The match ignores case; names are stored upper-cased, but callers may ask in any case.
int TBREvEnvironment::IndexOf(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void TBREvEnvironment::Detach(Line& l)
{
    // Nulling the owner makes later evaluation of a still-held function return an error. Releasing
    // the evaluator gives back its count on the global environment.
    l.fn->owner_ = nullptr;
    l.fn->Evaluator.Release();
}

void TBREvEnvironment::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (Line& l : lines_)
        Detach(l);
    lines_.clear();
}

void TBREvEnvironment::PrepareVariable(TBREvEmbeddedFunction& fn)
{
    fn.Evaluator.SetDataSets(DataSets());
    fn.Evaluator.SetEnvironment(this);
    fn.Evaluator.Prepare(fn.Expression);
}

void TBREvEnvironment::DefineVariable(const QString& name, const QString& expression)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Names are stored upper-cased. A name already present in any case is ignored, so the first
    // definition stays.
    const QString up = name.toUpper();
    if (IndexOf(up) >= 0)
        return;
    lines_.push_back({up, std::make_shared<TBREvEmbeddedFunction>(this, expression)});
    // A variable added while the environment is prepared is prepared at once, matching the
    // variables that PrepareAll prepared.
    if (IsPrepared())
        PrepareVariable(*lines_.back().fn);
}

void TBREvEnvironment::RemoveVariable(const QString& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int i = IndexOf(name);
    if (i < 0)
        return;
    // Erasing the line drops its shared pointer, so the wrappers' weak pointers expire and later
    // uses give the unknown-function error.
    Detach(lines_[static_cast<size_t>(i)]);
    lines_.erase(lines_.begin() + i);
}

bool TBREvEnvironment::RenameVariable(int i, const QString& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The new name is trimmed and upper-cased. Renaming a line to its own name succeeds; an empty
    // name or one used by another line returns false.
    const QString up = name.trimmed().toUpper();
    if (i < 0 || i >= Count() || up.isEmpty())
        return false;
    const int other = IndexOf(up);
    if (other >= 0 && other != i)
        return false;
    lines_[static_cast<size_t>(i)].name = up;
    return true;
}

bool TBREvEnvironment::SetVariableExpression(int i, const QString& expression)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The expression text is parsed only when the variable is prepared, so while the environment
    // is prepared a change is refused.
    if (i < 0 || i >= Count() || IsPrepared())
        return false;
    lines_[static_cast<size_t>(i)].fn->Expression = expression;
    return true;
}

std::unique_ptr<TBREvElement> TBREvEnvironment::VariableElement(const QString& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int i = IndexOf(name);
    if (i < 0)
        return std::make_unique<TBREvElementError>(Fmt(SBRExprUnknownFunction, {name}));
    // The wrapper holds only a weak pointer, so the element never keeps a removed variable alive.
    return std::make_unique<TBREvElementWrapper>(lines_[static_cast<size_t>(i)].fn, name);
}

void TBREvEnvironment::VariableValue(const QString& name, TBREvValue& result)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int i = IndexOf(name);
    if (i < 0) {
        result.SetError(Fmt(SBRExprUnknownFunction, {name}));
        return;
    }
    // An empty queue is enough because the variable evaluates its own prepared queue, not the
    // caller's.
    TBRFiFo none;
    lines_[static_cast<size_t>(i)].fn->Evaluate(none, result);
}

TBREvElement* TBREvEnvironment::ConstantElement(const QString& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int i = IndexOf(name);
    if (i < 0)
        return nullptr;
    // The returned element belongs to the variable's queue and stays valid only while that
    // evaluator remains prepared. For a variable whose expression is a literal, it is the
    // literal's element.
    TBREvaluator& ev = lines_[static_cast<size_t>(i)].fn->Evaluator;
    if (!ev.Prepared() || !ev.Queue() || ev.Queue()->Count() == 0)
        return nullptr;
    return ev.Queue()->At(0);
}

void TBREvEnvironment::SetStringConstant(TBREvElement* e, const QString& text)
{
    // Nothing happens when the element is not a string literal.
    if (auto* s = dynamic_cast<TBREvElementString*>(e))
        s->SetText(text);
}

void TBREvEnvironment::SetIntegerConstant(TBREvElement* e, int32_t v)
{
    if (auto* c = dynamic_cast<TBREvElementConstant*>(e))
        c->Value = TBREvValue::Integer(v);
}

void TBREvEnvironment::SetConstantValue(TBREvElement* e, const TBREvValue& v)
{
    // A constant element takes a value of any kind, while a string literal element takes only a
    // STRING value; other combinations change nothing.
    if (auto* c = dynamic_cast<TBREvElementConstant*>(e))
        c->Value = v;
    else if (auto* s = dynamic_cast<TBREvElementString*>(e); s && v.Kind == TBREvKind::String)
        s->SetText(v.Text);
}

void TBREvEnvironment::PrepareAll()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Preparations are counted, and only the first one prepares the variables; nested calls, such
    // as those made by the variables' own Prepare, just raise the count.
    if (++prepareCount_ != 1)
        return;
    for (Line& l : lines_)
        PrepareVariable(*l.fn);
}

void TBREvEnvironment::ReleaseAll()
{
    // While any environment's ReleaseAll runs on this thread, calls on the global environment
    // return at once. This stops the global environment's own variable releases from re-entering
    // its release.
    if (this == g_globalEnvironment && t_releasingEnvironment)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    struct Flag {
        bool old;
        Flag() : old(t_releasingEnvironment) { t_releasingEnvironment = true; }
        ~Flag() { t_releasingEnvironment = old; }
    } flag;
    // A release with no outstanding prepare is ignored, so the count never goes negative.
    if (prepareCount_ <= 0)
        return;
    // The variables are released only when the last count goes, mirroring PrepareAll.
    if (--prepareCount_ == 0)
        for (Line& l : lines_)
            l.fn->Evaluator.Release();
}

bool TBREvEnvironment::IsPrepared() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return prepareCount_ > 0;
}

TBRDataSetList* TBREvEnvironment::DataSets()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // As in the evaluator, the list is created and owned here when none has been assigned.
    if (!dataSets_) {
        ownedDataSets_ = std::make_unique<TBRDataSetList>();
        dataSets_ = ownedDataSets_.get();
    }
    return dataSets_;
}

void TBREvEnvironment::SetDataSets(TBRDataSetList* list)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (list == dataSets_)
        return;
    // the variables must not keep a list that is about to go
    for (Line& l : lines_)
        if (l.fn->Evaluator.HasDataSets())
            l.fn->Evaluator.SetDataSets(list);
    if (list != ownedDataSets_.get())
        ownedDataSets_.reset();
    dataSets_ = list;
}

QStringList TBREvEnvironment::Data() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    QStringList out;
    // The expressions follow line order, so entry i belongs to Names(i).
    for (const Line& l : lines_)
        out << l.fn->Expression;
    return out;
}

void TBREvEnvironment::SetLinesAndData(const QStringList& names, const QStringList& data)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Clear detaches the old variables before the new lines go in. Unlike DefineVariable,
    // duplicate names are not checked here.
    Clear();
    for (int i = 0; i < names.size(); ++i) {
        lines_.push_back({names[i].toUpper(), std::make_shared<TBREvEmbeddedFunction>(
                                                  this, i < data.size() ? data[i] : QString())});
        if (IsPrepared())
            PrepareVariable(*lines_.back().fn);
    }
}

// ---------------------------------------------------------------------------
// Function library

void TBRLibrary::Add(TBRFunctionFactory elementClass, const QString& name, const QString& argSpec,
                     const QString& vendor, const QString& description)
{
    auto e = std::make_unique<TBRLibraryEntry>();
    // Names are upper-cased and duplicates are appended, so CreateFunctionElement finds the first
    // registration of a name.
    e->Name = name.toUpper();
    e->Description = description;
    e->ArgSpec = argSpec;
    e->Vendor = vendor;
    e->ElementClass = elementClass;
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(e));
}

int TBRLibrary::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(entries_.size());
}

const TBRLibraryEntry* TBRLibrary::EntryAt(int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return nullptr;
    return entries_[static_cast<size_t>(index)].get();
}

std::unique_ptr<TBREvElement> TBRLibrary::CreateFunctionElement(const QString& name) const
{
    TBRFunctionFactory factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& e : entries_)
            if (e->Name.compare(name, Qt::CaseInsensitive) == 0) {
                factory = e->ElementClass;
                break;
            }
    }
    // A missing factory, or one that returns null, gives the unknown-function error element.
    if (factory)
        if (std::unique_ptr<TBREvElementFunction> f = factory())
            return f;
    return std::make_unique<TBREvElementError>(Fmt(SBRExprUnknownFunction, {name}));
}

TBRLibrary& BRFunctionLibrary()
{
    // Never destroyed: evaluators in other static objects may outlive this unit.
    static TBRLibrary* lib = [] {
        auto* l = new TBRLibrary;
        BRRegisterBuiltInFunctions(*l);
        return l;
    }();
    return *lib;
}

TBREvEnvironment& BRGlobalEnvironment()
{
    static TBREvEnvironment* env = [] {
        // Like the library, the global environment is built on first use and never destroyed.
        // g_globalEnvironment is set before the variables are defined.
        auto* e = new TBREvEnvironment;
        g_globalEnvironment = e;
        // The start values are stored as quoted literals, so they evaluate as strings.
        auto quoted = [](const QString& s) { return QChar('\'') + s + QChar('\''); };
        e->DefineVariable(QStringLiteral("AppStartTime"), quoted(qv::TimeToStr(StartTime().time())));
        e->DefineVariable(QStringLiteral("AppStartDate"), quoted(qv::DateToStr(StartTime().date())));
        e->DefineVariable(QStringLiteral("AppName"), quoted(qv::ApplicationTitle()));
        return e;
    }();
    return *env;
}

void RegisterBRFunction(TBRFunctionFactory elementClass, const QString& name, const QString& description,
                        const QString& argSpec, const QString& vendor)
{
    // Description and argSpec arrive here in the opposite order to Add's parameters and are passed
    // on in Add's order.
    BRFunctionLibrary().Add(elementClass, name, argSpec, vendor, description);
}
