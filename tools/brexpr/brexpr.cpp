// brexpr: evaluates a report expression and prints the result's kind and value.
//
//   brexpr [options] EXPRESSION
//     --csv FILE        evaluate once per row of a typed CSV file
//     --name NAME       dataset name for "NAME.FIELD" (default: the file's base name)
//     --accumulate      run the aggregate pass on every row before evaluating
//     --define NAME=EXPR  a variable of the expression's environment (repeatable)
//
// The CSV is a typed CSV file (qv::LoadTypedCsv): the first line names the
// fields as name:type. Exit code: 0, 1 when a result is ERROR, 2 on bad input.
#include "platform/mem_dataset.h"
#include "report/expression.h"
#include "tools/tool_args.h"

#include <QFileInfo>
#include <cstdio>
#include <stdexcept>

namespace {

[[noreturn]] void Fail(const QString& msg)
{
    std::fprintf(stderr, "brexpr: %s\n", msg.toUtf8().constData());
    std::exit(2);
}

bool Print(const TBREvValue& v)
{
    std::printf("%s %s\n", BRKindName(v.Kind).toUtf8().constData(), v.ToText().toUtf8().constData());
    return !v.IsError();
}

} // namespace

int main(int argc, char** argv)
{
    QString expr, csv, name;
    bool accumulate = false, haveExpr = false;
    TBREvEnvironment env;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        auto value = [&]() {
            if (i + 1 >= argc)
                Fail(a + QStringLiteral(" needs a value"));
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (a == QLatin1String("--csv")) {
            csv = value();
            if (!qvtool::IsPathWord(csv))
                Fail(QStringLiteral("--csv needs a file name, not %1").arg(csv));
        } else if (a == QLatin1String("--name")) {
            name = value();
        } else if (a == QLatin1String("--accumulate")) {
            accumulate = true;
        } else if (a == QLatin1String("--define")) {
            const QString d = value();
            const int eq = d.indexOf(QChar('='));
            if (eq <= 0)
                Fail(QStringLiteral("--define wants NAME=EXPR"));
            env.DefineVariable(d.left(eq), d.mid(eq + 1));
        } else if (qvtool::IsHelpWord(a)) {
            std::printf("usage: brexpr [--csv FILE [--name NAME] [--accumulate]] [--define NAME=EXPR]... EXPRESSION\n");
            return 0;
        } else if (!haveExpr) {
            expr = a;
            haveExpr = true;
        } else {
            Fail(QStringLiteral("more than one expression given"));
        }
    }
    if (!haveExpr)
        Fail(QStringLiteral("no expression given (see --help)"));

    qv::MemDataSet ds(name.isEmpty() && !csv.isEmpty() ? QFileInfo(csv).completeBaseName() : name);
    TBRDataSetList lists{&ds};
    try {
        if (!csv.isEmpty()) {
            qv::LoadTypedCsv(csv, ds);
            ds.Open();
        }
        TBREvaluator ev;
        ev.SetEnvironment(&env);
        if (!csv.isEmpty()) {
            ev.SetDataSets(&lists);
            env.SetDataSets(&lists);
        }
        env.PrepareAll();
        ev.Prepare(expr);
        bool ok = true;
        if (csv.isEmpty()) {
            ok = Print(ev.Evaluate());
        } else {
            for (ds.First(); !ds.Eof(); ds.Next()) {
                if (accumulate)
                    ev.Accumulate();
                ok = Print(ev.Evaluate()) && ok;
            }
        }
        ev.Release();
        env.ReleaseAll();
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
    }
}
