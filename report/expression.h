#pragma once
// The report expression language: values, the prepared element queue, the
// evaluator with its text parser, the function registry and the variable
// environments.
//
// Errors in an expression never raise: they are values of kind Error that
// pass through operators. Exceptions leave Prepare/Evaluate only for a number
// literal beyond 32 bits (qv::EConvertError), 32-bit overflow in + - * and SUM
// (qv::EIntOverflow) and Evaluate before Prepare (EBRError); all derive from
// qv::Exception.
#include "platform/dataset_read.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

enum class TBREvKind : uint8_t { Integer = 0, Float = 1, String = 2, Boolean = 3, Error = 4 };

// "INTEGER", "FLOAT", "STRING", "BOOLEAN", "ERROR".
QString BRKindName(TBREvKind k);

struct TBREvValue {
    static constexpr int MaxText = 255;

    TBREvKind Kind = TBREvKind::Integer;
    int32_t IntValue = 0;
    double FloatValue = 0.0;
    QString Text; // a String's text or an Error's message, at most 255 characters
    bool BoolValue = false;

    static TBREvValue Integer(int32_t v);
    static TBREvValue Float(double v);
    static TBREvValue String(const QString& s);
    static TBREvValue Boolean(bool b);
    static TBREvValue Error(const QString& message);

    void SetInteger(int32_t v) { Kind = TBREvKind::Integer; IntValue = v; }
    void SetFloat(double v) { Kind = TBREvKind::Float; FloatValue = v; }
    void SetBoolean(bool b) { Kind = TBREvKind::Boolean; BoolValue = b; }
    void SetString(const QString& s);
    void SetError(const QString& message);

    bool IsError() const { return Kind == TBREvKind::Error; }
    bool IsNumeric() const { return Kind == TBREvKind::Integer || Kind == TBREvKind::Float; }
    double AsDouble() const { return Kind == TBREvKind::Integer ? IntValue : FloatValue; }
    // The value as text the way the operators convert it ("True"/"False").
    QString ToText() const;
};

class TBRFiFo;
class TBREvaluator;
class TBREvEnvironment;

using TBRDataSetList = std::vector<qv::DataSetRead*>;

class TBREvElement {
public:
    enum class Role : uint8_t { Plain, ArgumentEnd, Function };

    virtual ~TBREvElement() = default;
    virtual void Evaluate(TBRFiFo& queue, TBREvValue& result);
    virtual void ResetAggregate() {}

    bool IsAggregate = false;
    Role ElementRole() const { return role_; }

protected:
    Role role_ = Role::Plain;
};

// The prepared expression in prefix order.
class TBRFiFo {
public:
    void Add(std::unique_ptr<TBREvElement> e) { items_.push_back(std::move(e)); }
    // The element at the read position, advancing it; nullptr at the end.
    TBREvElement* Next() { return pos_ < items_.size() ? items_[pos_++].get() : nullptr; }
    void Rewind() { pos_ = 0; }
    int Count() const { return static_cast<int>(items_.size()); }
    TBREvElement* At(int i) const { return items_[static_cast<size_t>(i)].get(); }

    // Set only during the evaluator's Accumulate pass.
    bool Aggregate = false;

    // Evaluates the next element into result; Error at the end of the queue.
    void EvaluateNext(TBREvValue& result);

private:
    std::vector<std::unique_ptr<TBREvElement>> items_;
    size_t pos_ = 0;
};

enum TBROperator : uint8_t {
    opLess = 0, opLessEqual = 1, opGreater = 2, opGreaterEqual = 3, opEqual = 4, opNotEqual = 5,
    opPlus = 6, opMinus = 7, opOr = 8, opMultiply = 9, opDivide = 10, opAnd = 11
};

class TBREvElementOperator : public TBREvElement {
public:
    explicit TBREvElementOperator(TBROperator op) : Operator(op) {}
    void Evaluate(TBRFiFo& queue, TBREvValue& result) override;
    // Combines two operand values by the operator table.
    static void Combine(TBROperator op, TBREvValue left, TBREvValue right, TBREvValue& result);

    TBROperator Operator;
};

// NOT: the negated Boolean of its single operand.
class TBREvElementNot : public TBREvElement {
public:
    void Evaluate(TBRFiFo& queue, TBREvValue& result) override;
};

class TBREvElementConstant : public TBREvElement {
public:
    explicit TBREvElementConstant(TBREvValue v) : Value(std::move(v)) {}
    void Evaluate(TBRFiFo&, TBREvValue& result) override { result = Value; }
    TBREvValue Value;
};

class TBREvElementString : public TBREvElement {
public:
    explicit TBREvElementString(const QString& text) { SetText(text); }
    void Evaluate(TBRFiFo&, TBREvValue& result) override { result = value_; }
    void SetText(const QString& text) { value_.SetString(text); }
    QString Text() const { return value_.Text; }

private:
    TBREvValue value_;
};

class TBREvElementDataField : public TBREvElement {
public:
    TBREvElementDataField(qv::DataSetRead* ds, qv::FieldRead* field);
    void Evaluate(TBRFiFo&, TBREvValue& result) override;

    qv::DataSetRead* DataSet;
    int FieldIndex;
    qv::FieldRead* Field;

private:
    QString name_;
};

class TBREvElementError : public TBREvElement {
public:
    explicit TBREvElementError(const QString& message) : Message(message) {}
    void Evaluate(TBRFiFo&, TBREvValue& result) override { result.SetError(Message); }
    QString Message;
};

class TBREvElementArgumentEnd : public TBREvElement {
public:
    TBREvElementArgumentEnd() { role_ = Role::ArgumentEnd; }
};

// Base of every function: fetches its arguments, accumulates during the
// Accumulate pass, and computes its result from the fetched arguments.
class TBREvElementFunction : public TBREvElement {
public:
    TBREvElementFunction() { role_ = Role::Function; }
    void Evaluate(TBRFiFo& queue, TBREvValue& result) override;
    virtual void Accumulate() {}
    virtual void CurrentResult(TBREvValue& result) = 0;

protected:
    void FetchArguments(TBRFiFo& queue);
    int ArgumentCount() const { return static_cast<int>(Arguments.size()); }
    const TBREvValue& Argument(int i) const { return Arguments[static_cast<size_t>(i)]; }

    std::vector<TBREvValue> Arguments;
};

class TBREvEmbeddedFunction;

// A variable used in an expression: evaluates the variable's element.
class TBREvElementWrapper : public TBREvElement {
public:
    TBREvElementWrapper(std::weak_ptr<TBREvEmbeddedFunction> target, const QString& name)
        : target_(std::move(target)), name_(name) {}
    void Evaluate(TBRFiFo& queue, TBREvValue& result) override;

private:
    std::weak_ptr<TBREvEmbeddedFunction> target_;
    QString name_;
};

// The evaluator: prepare a text once, evaluate it many times.
class TBREvaluator {
public:
    TBREvaluator();
    virtual ~TBREvaluator();
    TBREvaluator(const TBREvaluator&) = delete;
    TBREvaluator& operator=(const TBREvaluator&) = delete;

    void Prepare(const QString& expression);
    void Evaluate(TBREvValue& result);
    TBREvValue Evaluate();
    void Release();
    void EvaluateOnce(const QString& expression, TBREvValue& result);
    void Accumulate();
    void ResetAggregates();
    bool HasAggregates() const;
    bool Prepared() const { return prepared_; }

    // The datasets searched for field names. The getter creates an owned empty
    // list on first use; setting a list the caller owns drops an owned one.
    TBRDataSetList* DataSets();
    void SetDataSets(TBRDataSetList* list);
    bool HasDataSets() const { return dataSets_ != nullptr; }
    TBREvEnvironment* Environment() const { return environment_; }
    void SetEnvironment(TBREvEnvironment* env) { environment_ = env; }

    // The prepared queue (nullptr when not prepared).
    TBRFiFo* Queue() const { return queue_.get(); }

    // Deepest nesting the parser accepts before it gives an error element.
    static constexpr int MaxNesting = 500;

protected:
    // The two name resolvers of the parser.
    virtual void EvalFunction(const QString& name, const QString& arguments);
    virtual void EvalVariable(const QString& name);
    void Append(std::unique_ptr<TBREvElement> e);
    void ParseComparison(const QString& text);
    void ParseAdditive(const QString& text);
    void ParseMultiplicative(const QString& text);
    void ParseFactor(const QString& text);
    void ParseNumber(const QString& text);
    void ParseCall(const QString& text);

private:
    bool Enter();

    std::unique_ptr<TBRFiFo> queue_;
    bool prepared_ = false;
    TBRDataSetList* dataSets_ = nullptr;
    std::unique_ptr<TBRDataSetList> ownedDataSets_;
    TBREvEnvironment* environment_ = nullptr;
    int depth_ = 0;
};

// A variable's expression with its own evaluator.
class TBREvEmbeddedFunction : public TBREvElement {
public:
    TBREvEmbeddedFunction(TBREvEnvironment* owner, const QString& expression)
        : Expression(expression), owner_(owner) {}
    void Evaluate(TBRFiFo& queue, TBREvValue& result) override;
    void ResetAggregate() override;

    QString Expression;
    TBREvaluator Evaluator;

private:
    friend class TBREvEnvironment;
    TBREvEnvironment* owner_;
    bool busy_ = false;
};

// Variables by upper-case name, each with its expression.
class TBREvEnvironment {
public:
    TBREvEnvironment();
    ~TBREvEnvironment();
    TBREvEnvironment(const TBREvEnvironment&) = delete;
    TBREvEnvironment& operator=(const TBREvEnvironment&) = delete;

    int Count() const;
    QString Names(int i) const;
    int IndexOf(const QString& name) const;
    void Clear();

    void DefineVariable(const QString& name, const QString& expression);
    void RemoveVariable(const QString& name);
    // Renames line i to the upper-cased name, keeping its place; false for an
    // empty name or one another line has.
    bool RenameVariable(int i, const QString& name);
    // Gives line i a new expression; false (nothing changed) while prepared.
    bool SetVariableExpression(int i, const QString& expression);
    std::unique_ptr<TBREvElement> VariableElement(const QString& name);
    void VariableValue(const QString& name, TBREvValue& result);
    TBREvElement* ConstantElement(const QString& name);
    static void SetStringConstant(TBREvElement* e, const QString& text);
    static void SetIntegerConstant(TBREvElement* e, int32_t v);
    static void SetConstantValue(TBREvElement* e, const TBREvValue& v);

    void PrepareAll();
    void ReleaseAll();
    bool IsPrepared() const;

    TBRDataSetList* DataSets();
    void SetDataSets(TBRDataSetList* list);

    // The streamed "DATA" property: the variables' expressions in line order.
    QStringList Data() const;
    // Lines are the variable names; Data attaches the i-th text to line i.
    void SetLinesAndData(const QStringList& names, const QStringList& data);

    std::recursive_mutex& Mutex() { return mutex_; }

private:
    struct Line {
        QString name;
        std::shared_ptr<TBREvEmbeddedFunction> fn;
    };
    void PrepareVariable(TBREvEmbeddedFunction& fn);
    void Detach(Line& l);

    mutable std::recursive_mutex mutex_;
    std::vector<Line> lines_;
    int prepareCount_ = 0;
    TBRDataSetList* dataSets_ = nullptr;
    std::unique_ptr<TBRDataSetList> ownedDataSets_;
};

// The function registry.
using TBRFunctionFactory = std::unique_ptr<TBREvElementFunction> (*)();

template <class T>
std::unique_ptr<TBREvElementFunction> BRCreateFunction()
{
    return std::make_unique<T>();
}

struct TBRLibraryEntry {
    QString Name;
    QString Description; // syntax "|" explanation
    QString ArgSpec;     // category digit, then N S B V per argument
    QString Vendor;
    TBRFunctionFactory ElementClass = nullptr;
};

class TBRLibrary {
public:
    void Add(TBRFunctionFactory elementClass, const QString& name, const QString& argSpec,
             const QString& vendor, const QString& description);
    int Count() const;
    // The entry, or nullptr outside 0..Count()-1. Entries stay put for the
    // life of the library.
    const TBRLibraryEntry* EntryAt(int index) const;
    // A new element of the named function (any case), or an error element
    // "Unknown function : name".
    std::unique_ptr<TBREvElement> CreateFunctionElement(const QString& name) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<TBRLibraryEntry>> entries_;
};
using TBRFunctionLibrary = TBRLibrary;

// Process-wide state, created on first use.
TBRLibrary& BRFunctionLibrary();
TBREvEnvironment& BRGlobalEnvironment();
inline constexpr QChar ArgumentSeparator = QChar(',');

template <class T>
void RegisterBRFunction(const QString& name, const QString& description, const QString& argSpec,
                        const QString& vendor)
{
    BRFunctionLibrary().Add(&BRCreateFunction<T>, name, argSpec, vendor, description);
}
void RegisterBRFunction(TBRFunctionFactory elementClass, const QString& name, const QString& description,
                        const QString& argSpec, const QString& vendor);

// Registers the built-in functions (expression_functions.cpp).
void BRRegisterBuiltInFunctions(TBRLibrary& lib);
