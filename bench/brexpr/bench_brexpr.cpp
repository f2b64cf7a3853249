// Evaluates a prepared expression with three fields and two functions over
// 1,000,000 rows and compares it with the same arithmetic in plain C++: once
// reading the rows through the same field interface as the evaluator, once
// over plain arrays of the same values.
//
//   bench_brexpr [rows]
#include "platform/mem_dataset.h"
#include "platform/round.h"
#include "report/expression.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Returns the elapsed time from a to b in seconds, as a double.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
} // namespace

int main(int argc, char** argv)
{
    // atoi yields 0 for a non-numeric argument, so that case, like any negative count, ends at the
    // usage message.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: bench_brexpr [rows]\n");
        return 2;
    }
    qv::MemDataSet ds("RUNS");
    ds.AddField("A", qv::FieldKind::Integer);
    ds.AddField("B", qv::FieldKind::Float);
    ds.AddField("C", qv::FieldKind::Integer);
    std::vector<int32_t> arrayA, arrayC;
    std::vector<double> arrayB;
    for (int i = 0; i < rows; ++i) {
        // A cycles through 0..999, B through seven values from 0.5 to 2.0 in steps of 0.25, and C
        // through 0..9972. The arrays get the same values, so all three loops sum identical
        // inputs.
        ds.AppendRow({i % 1000, 0.5 + (i % 7) * 0.25, i % 9973});
        arrayA.push_back(i % 1000);
        arrayB.push_back(0.5 + (i % 7) * 0.25);
        arrayC.push_back(i % 9973);
    }
    ds.Open();

    const QString expr = QStringLiteral("INT([A]*[B]) + DIV([C], 3)");
    TBRDataSetList lists{&ds};
    TBREvaluator ev;
    ev.SetDataSets(&lists);
    // Preparing happens once, outside the timed loop, so only evaluation is measured.
    ev.Prepare(expr);

    // The evaluator.
    long long evalSum = 0;
    TBREvValue v;
    auto t0 = Clock::now();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ev.Evaluate(v);
        evalSum += v.IntValue;
    }
    auto t1 = Clock::now();

    // The same in plain C++, through the field interface.
    qv::FieldRead* a = ds.FindField("A");
    qv::FieldRead* b = ds.FindField("B");
    qv::FieldRead* c = ds.FindField("C");
    long long plainSum = 0;
    auto t2 = Clock::now();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const double prod = static_cast<double>(a->AsInteger()) * b->AsFloat();
        // This loop treats INT as truncation and DIV as integer division. For row 5: 5 × 1.75 =
        // 8.75 gives 8, and 5 / 3 gives 1, so the row adds 9. The final check shows whether the
        // evaluator agrees.
        plainSum += static_cast<int32_t>(std::trunc(prod)) + static_cast<int32_t>(c->AsInteger()) / 3;
    }
    auto t3 = Clock::now();

    // The same over plain arrays.
    long long arraySum = 0;
    auto t4 = Clock::now();
    for (size_t i = 0; i < arrayA.size(); ++i) {
        const double prod = static_cast<double>(arrayA[i]) * arrayB[i];
        arraySum += static_cast<int32_t>(std::trunc(prod)) + arrayC[i] / 3;
    }
    auto t5 = Clock::now();

    const double es = Seconds(t0, t1), ps = Seconds(t2, t3), as = Seconds(t4, t5);
    std::printf("rows:            %d\n", rows);
    std::printf("expression:      %s\n", expr.toUtf8().constData());
    std::printf("evaluator:       %12.0f evaluations/s  (%.3f s)\n", rows / es, es);
    std::printf("C++, fields:     %12.0f rows/s         (%.3f s)  the same field reads as the evaluator\n", rows / ps, ps);
    std::printf("C++, arrays:     %12.0f rows/s         (%.3f s)  plain arrays of the same values\n", rows / as, as);
    // A ratio above 1 means the evaluator is slower.
    std::printf("ratio:           the evaluator takes %.1f times as long as C++ through the fields, %.1f times as long "
                "as C++ over arrays\n",
                es / ps, es / as);
    // The exit code is 1 on a mismatch, 0 when all three sums agree, and 2 for a bad argument.
    if (evalSum != plainSum || evalSum != arraySum) {
        std::printf("MISMATCH: evaluator sum %lld, fields sum %lld, arrays sum %lld\n", evalSum, plainSum, arraySum);
        return 1;
    }
    std::printf("check:           all three sums %lld\n", evalSum);
    return 0;
}
