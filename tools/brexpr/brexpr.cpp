// brexpr: evaluates a report expression and prints the result's kind and value.
//
//   brexpr [options] EXPRESSION
//     --csv FILE        evaluate once per row of a typed CSV file
//     --name NAME       dataset name for "NAME.FIELD" (default: the file's base name)
//     --accumulate      run the aggregate pass on every row before evaluating
//     --define NAME=EXPR  a variable of the expression's environment (repeatable)
//
// The CSV's first line names the fields as name:type, type one of string,
// integer, float, boolean, date (yyyy-mm-dd), time (hh:mm:ss), datetime
// (yyyy-mm-dd hh:mm:ss); without a type a field is a string. Fields are
// separated by ","; a field may be quoted with '"' ("" inside for a quote).
// An empty field is null. Exit code: 0, 1 when a result is ERROR, 2 on bad input.
#include "platform/mem_dataset.h"
#include "platform/convert.h"
#include "platform/format.h"
#include "report/expression.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <stdexcept>

namespace {

[[noreturn]] void Fail(const QString& msg)
{
    std::fprintf(stderr, "brexpr: %s\n", msg.toUtf8().constData());
    std::exit(2);
}

QStringList SplitCsvLine(const QString& line, int lineNo)
{
    QStringList out;
    QString cur;
    bool quoted = false, wasQuoted = false;
    for (int i = 0; i < line.size(); ++i) {
        QChar c = line[i];
        if (quoted) {
            if (c == QChar('"')) {
                if (i + 1 < line.size() && line[i + 1] == QChar('"')) {
                    cur += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == QChar('"') && cur.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == QChar(',')) {
            out << cur;
            cur.clear();
            wasQuoted = false;
        } else {
            cur += c;
        }
    }
    if (quoted)
        Fail(QStringLiteral("line %1: unterminated quoted field").arg(lineNo));
    out << cur;
    return out;
}

struct Column {
    QString name;
    qv::FieldKind kind;
};

qv::FieldKind KindFromName(const QString& t, int col)
{
    const QString k = t.trimmed().toLower();
    if (k.isEmpty() || k == QLatin1String("string")) return qv::FieldKind::String;
    if (k == QLatin1String("integer")) return qv::FieldKind::Integer;
    if (k == QLatin1String("float")) return qv::FieldKind::Float;
    if (k == QLatin1String("boolean")) return qv::FieldKind::Boolean;
    if (k == QLatin1String("date")) return qv::FieldKind::Date;
    if (k == QLatin1String("time")) return qv::FieldKind::Time;
    if (k == QLatin1String("datetime")) return qv::FieldKind::DateTime;
    Fail(QStringLiteral("column %1: unknown type \"%2\"").arg(col).arg(t));
}

QVariant Cell(const QString& text, const Column& c, int lineNo)
{
    if (text.isEmpty())
        return QVariant();
    auto bad = [&]() -> QVariant {
        Fail(QStringLiteral("line %1, field %2: \"%3\" is not a valid value").arg(lineNo).arg(c.name, text));
    };
    switch (c.kind) {
    case qv::FieldKind::Integer: {
        int32_t v;
        return qv::TryStrToInt(text, v) ? QVariant(v) : bad();
    }
    case qv::FieldKind::Float: {
        double v;
        qv::DecimalSeparatorScope dot(QChar('.'));
        return qv::TryStrToFloat(text, v) ? QVariant(v) : bad();
    }
    case qv::FieldKind::Boolean: {
        const QString t = text.trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1")) return QVariant(true);
        if (t == QLatin1String("false") || t == QLatin1String("0")) return QVariant(false);
        return bad();
    }
    case qv::FieldKind::Date: {
        QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
        return d.isValid() ? QVariant(d) : bad();
    }
    case qv::FieldKind::Time: {
        QTime t = QTime::fromString(text.trimmed(), QStringLiteral("hh:mm:ss"));
        return t.isValid() ? QVariant(t) : bad();
    }
    case qv::FieldKind::DateTime: {
        QString t = text.trimmed();
        t.replace(QChar(' '), QChar('T'));
        QDateTime d = QDateTime::fromString(t, Qt::ISODate);
        return d.isValid() ? QVariant(d) : bad();
    }
    default:
        return QVariant(text);
    }
}

void LoadCsv(const QString& path, qv::MemDataSet& ds)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        Fail(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()));
    QTextStream in(&f);
    int lineNo = 0;
    std::vector<Column> cols;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        if (cols.empty()) {
            const QStringList head = SplitCsvLine(line, lineNo);
            for (int i = 0; i < head.size(); ++i) {
                const int colon = head[i].indexOf(QChar(':'));
                Column c{(colon < 0 ? head[i] : head[i].left(colon)).trimmed(),
                         KindFromName(colon < 0 ? QString() : head[i].mid(colon + 1), i + 1)};
                if (c.name.isEmpty())
                    Fail(QStringLiteral("column %1 has no name").arg(i + 1));
                ds.AddField(c.name, c.kind);
                cols.push_back(c);
            }
            continue;
        }
        if (line.isEmpty())
            continue;
        const QStringList cells = SplitCsvLine(line, lineNo);
        if (cells.size() != static_cast<int>(cols.size()))
            Fail(QStringLiteral("line %1: %2 fields, expected %3").arg(lineNo).arg(cells.size()).arg(cols.size()));
        std::vector<QVariant> row;
        for (size_t i = 0; i < cols.size(); ++i)
            row.push_back(Cell(cells[static_cast<int>(i)], cols[i], lineNo));
        ds.AppendRow(row);
    }
    if (cols.empty())
        Fail(QStringLiteral("%1 has no header line").arg(path));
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
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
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
    if (!csv.isEmpty()) {
        LoadCsv(csv, ds);
        ds.Open();
    }
    try {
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
