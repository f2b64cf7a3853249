#pragma once
// Helpers for the expression tests: a value as "KIND text", and one-shot evaluation.
#include "platform/convert.h"
#include "report/expression.h"

#include <QString>
#include <gtest/gtest.h>
#include <ostream>

inline QString Show(const TBREvValue& v) { return BRKindName(v.Kind) + QChar(' ') + v.ToText(); }

inline QString EvalText(const QString& expr, TBREvaluator* ev = nullptr)
{
    TBREvaluator own;
    TBREvaluator& e = ev ? *ev : own;
    TBREvValue v;
    e.EvaluateOnce(expr, v);
    return Show(v);
}

// One row of a table: the expression and its result as "KIND text".
struct ExprCase {
    const char* expr;
    const char* expected;
};

inline void CheckTable(const ExprCase* cases, size_t n, TBREvaluator* ev = nullptr)
{
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(EvalText(QString::fromUtf8(cases[i].expr), ev), QString::fromUtf8(cases[i].expected))
            << "expression: " << cases[i].expr;
}

