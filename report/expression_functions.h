/*
 * Declares the built-in functions of the expression language as subclasses of
 * TBREvElementFunction. Plain functions only override CurrentResult, which hands back the
 * function's value. Aggregates set IsAggregate, gather values in Accumulate (COUNT in Evaluate
 * instead), report through CurrentResult and are cleared by ResetAggregate. AVERAGE builds on SUM,
 * and MIN reuses MAX's state, changing only the ordering test and the name.
 */
#pragma once
// The built-in functions of the expression language.
#include "platform/format.h"
#include "report/expression.h"

// A message text with %s/%d places filled in (the engine's messages are ASCII).
inline QString Fmt(const char* f, std::initializer_list<qv::FormatArg> args)
{
    // Latin-1 decoding maps each byte to one character, so an ASCII text comes through unchanged.
    return qv::Format(QString::fromLatin1(f), args);
}

// Declares a class whose only member is the CurrentResult override; the macro is undefined right
// after its uses so the name goes no further.
#define BR_SIMPLE_FUNCTION(Name)                          \
    class Name : public TBREvElementFunction {            \
    public:                                               \
        void CurrentResult(TBREvValue& result) override;  \
    };

BR_SIMPLE_FUNCTION(TBREvTrue)
BR_SIMPLE_FUNCTION(TBREvFalse)
BR_SIMPLE_FUNCTION(TBREvIfFunction)
BR_SIMPLE_FUNCTION(TBREvTypeOfFunction)
BR_SIMPLE_FUNCTION(TBREvIntFunction)
BR_SIMPLE_FUNCTION(TBREvFracFunction)
BR_SIMPLE_FUNCTION(TBREvSQRTFunction)
BR_SIMPLE_FUNCTION(TBREvDivFunction)
BR_SIMPLE_FUNCTION(TBREvStrFunction)
BR_SIMPLE_FUNCTION(TBREvUpperFunction)
BR_SIMPLE_FUNCTION(TBREvLowerFunction)
BR_SIMPLE_FUNCTION(TBREvPrettyFunction)
BR_SIMPLE_FUNCTION(TBREvTimeFunction)
BR_SIMPLE_FUNCTION(TBREvDateFunction)
BR_SIMPLE_FUNCTION(TBREvCopyFunction)
BR_SIMPLE_FUNCTION(TBREvFormatNumericFunction)

#undef BR_SIMPLE_FUNCTION

class TBREvSumFunction : public TBREvElementFunction {
public:
    // The flag is the only thing the constructor sets; SUM's state lives in Started and Total.
    TBREvSumFunction() { IsAggregate = true; }
    void Accumulate() override;
    void CurrentResult(TBREvValue& result) override;
    // Only Started is cleared; Total is left as it stands.
    void ResetAggregate() override { Started = false; }

    bool Started = false;
    TBREvValue Total;
};

class TBREvAverageFunction : public TBREvSumFunction {
public:
    void Accumulate() override;
    void CurrentResult(TBREvValue& result) override { result = Average; }
    void ResetAggregate() override;

    // Added to SUM's state; its reset is out of line, unlike SUM's.
    int Count = 0;
    TBREvValue Average; // INTEGER 0 until the first reset or value
};

// MAX and MIN: the kept value is replaced when the new one compares better.
class TBREvMaxFunction : public TBREvElementFunction {
public:
    TBREvMaxFunction() { IsAggregate = true; }
    void Accumulate() override;
    void CurrentResult(TBREvValue& result) override;
    void ResetAggregate() override { Started = false; }

    bool Started = false;
    TBREvValue Kept;

protected:
    // -1, 0, 1 for value against Kept; false when the kinds do not compare.
    bool Compare(const TBREvValue& value, int& order) const;
    // Order is value against Kept, so MAX replaces Kept on 1, e.g. a value of 7 against a Kept of
    // 5.
    virtual bool Better(int order) const { return order > 0; }
    virtual const char* Name() const { return "MAX"; }
};

class TBREvMinFunction : public TBREvMaxFunction {
protected:
    // MIN replaces on -1 instead, e.g. a value of 3 against a Kept of 5; all else is MAX's.
    bool Better(int order) const override { return order < 0; }
    const char* Name() const override { return "MIN"; }
};

class TBREvCountFunction : public TBREvElementFunction {
public:
    TBREvCountFunction() { IsAggregate = true; }
    // COUNT overrides Evaluate rather than Accumulate, so it sees the queue directly.
    void Evaluate(TBRFiFo& queue, TBREvValue& result) override;
    void CurrentResult(TBREvValue& result) override { result.SetInteger(Counter); }
    void ResetAggregate() override { Counter = 0; }

    // Set back to 0 by ResetAggregate and reported as an INTEGER.
    int32_t Counter = 0;
};
