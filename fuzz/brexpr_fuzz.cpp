// Fuzz target: any text as an expression (prepared, evaluated, accumulated,
// reset) over a small dataset and an environment, and as a number mask and
// number text. Exceptions of the program's own classes are expected results;
// anything else, a crash, a hang or a bad memory access is a finding.
#include "platform/mem_dataset.h"
#include "platform/convert.h"
#include "report/expression.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Fixture {
    qv::MemDataSet ds{"DATA"};
    TBRDataSetList lists;
    TBREvEnvironment env;

    Fixture()
    {
        ds.AddField("A", qv::FieldKind::Integer);
        ds.AddField("B", qv::FieldKind::Float);
        ds.AddField("S", qv::FieldKind::String);
        ds.AddField("D", qv::FieldKind::Date);
        ds.AddField("F", qv::FieldKind::Boolean);
        ds.AddField("M", qv::FieldKind::Memo);
        ds.AppendRow({7, 2.5, QStringLiteral("abc"), QDate(2020, 2, 29), true, QStringLiteral("memo")});
        ds.AppendRow({-2147483647 - 1, -0.0, QString(), QVariant(), false, QVariant()});
        ds.Open();
        lists.push_back(&ds);
        env.SetDataSets(&lists);
        env.DefineVariable("V", "A*2");
        env.DefineVariable("R", "R+1");
        env.DefineVariable("T", "SUM(A)+V");
        env.PrepareAll();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* fx = new Fixture;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TBREvaluator ev;
    ev.SetDataSets(&fx->lists);
    ev.SetEnvironment(&fx->env);
    try {
        ev.Prepare(text);
        for (fx->ds.First(); !fx->ds.Eof(); fx->ds.Next()) {
            TBREvValue v = ev.Evaluate();
            if (v.Text.size() > TBREvValue::MaxText)
                __builtin_trap();
            ev.Accumulate();
        }
        ev.HasAggregates();
        ev.ResetAggregates();
        ev.Evaluate();
    } catch (const qv::Exception&) {
        // literal beyond 32 bits or integer overflow: reported by the caller
    }
    ev.Release();

    for (double v : {0.0, -1234.5678, 1e-7, 9.999e17, 1e300})
        qv::FormatFloat(text, v);
    int32_t i;
    double d;
    qv::TryStrToInt(text, i);
    qv::TryStrToFloat(text, d);
    return 0;
}
