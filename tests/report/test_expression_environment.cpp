// Data fields over the report's datasets, variables and the environments.
#include "expression_test_util.h"
#include "platform/mem_dataset.h"
#include "platform/dialogs.h"

#include <atomic>
#include <iterator>
#include <thread>

namespace {

// Tests an expression evaluator that reads fields from in-memory datasets, uses variables defined
// in an environment, and reads application-wide global names. The fixture builds two open
// datasets, People with two rows and Runs with one row, and gives the evaluator a list with People
// first. Tests show that bare field names resolve against the earliest dataset that has them, and
// that a dataset prefix or square brackets pick a field explicitly. Environment tests follow the
// order define, PrepareAll, evaluate, ReleaseAll. Later tests cover constants changed in place,
// removed variables, streaming variable definitions, global names evaluated from several threads,
// and datasets whose fields are fetched again by index.
class BRExprFields : public ::testing::Test {
protected:
    BRExprFields()
    {
        people.AddField("NAME", qv::FieldKind::String);
        people.AddField("AGE", qv::FieldKind::Integer);
        people.AddField("HEIGHT", qv::FieldKind::Float);
        people.AddField("ACTIVE", qv::FieldKind::Boolean);
        people.AddField("BORN", qv::FieldKind::Date);
        people.AddField("NOTE", qv::FieldKind::String);
        people.AddField("PIC", qv::FieldKind::Blob);
        people.AddField("BIG", qv::FieldKind::Integer);
        // Anna is the current row after Open. BIG is 5000000000, too large for 32 bits, which is
        // why the case table expects it back as FLOAT.
        people.AppendRow({QString("Anna"), 31, 1.72, true, QDate(1995, 3, 4), QString("fast"), QByteArray("x"),
                          qlonglong(5000000000LL)});
        // Ben's row has an empty NOTE and a null PIC, so the prepared-expression test expects an
        // empty tail for this row.
        people.AppendRow({QString("Ben"), 27, 1.8, false, QDate(1999, 12, 31), QString(), QVariant(), 7});
        people.Open();
        // Runs also has an AGE column. Bare AGE still gives 31 because People comes first in the
        // list, and only RUNS.AGE reaches 99.
        runs.AddField("AGE", qv::FieldKind::Integer);
        runs.AddField("TIME", qv::FieldKind::Float);
        runs.AppendRow({99, 12.5});
        runs.Open();
        lists = {&people, &runs};
        ev.SetDataSets(&lists);
    }
    qv::MemDataSet people{"People"};
    qv::MemDataSet runs{"Runs"};
    TBRDataSetList lists;
    TBREvaluator ev;
};

} // namespace

// BORN comes back as a dd.mm.yyyy string. Dataset prefixes match case-insensitively, and an
// unknown prefix, or a field missing from the named dataset, is reported as an unknown function.
TEST_F(BRExprFields, FieldsByKindAndByDataSet)
{
    const ExprCase cases[] = {
        {"NAME", "STRING Anna"},
        {"AGE+1", "INTEGER 32"},
        {"[HEIGHT]*2", "FLOAT 3.44"},
        {"ACTIVE", "BOOLEAN True"},
        {"BORN", "STRING 04.03.1995"},
        {"People.NAME", "STRING Anna"},
        {"people.name", "STRING Anna"},
        {"[PEOPLE.AGE]", "INTEGER 31"},
        {"RUNS.AGE", "INTEGER 99"},   // the named dataset
        {"[TIME]", "FLOAT 12.5"},     // only in the second dataset; bare TIME is the function
        {"Other.NAME", "ERROR Unknown function : Other.NAME"},
        {"PEOPLE.TIME", "ERROR Unknown function : PEOPLE.TIME"},
        {"PIC", "ERROR Field PIC is of unknown type"},
        {"NOTE", "ERROR Invalid use of NOT"}, // read as NOT E
        {"[NOTE]", "STRING fast"},
        {"BIG", "FLOAT 5000000000"},
        {"UPPER(NAME) + ' ' + STR(AGE)", "STRING ANNA 31"},
    };
    CheckTable(cases, std::size(cases), &ev);
}

TEST_F(BRExprFields, PreparedOnceFollowsTheCurrentRow)
{
    // The expression is parsed once, and each Evaluate reads whichever row is current, so moving
    // People with Next changes the result without calling Prepare again.
    ev.Prepare("NAME + ':' + STR(AGE) + ':' + [NOTE]");
    EXPECT_EQ(Show(ev.Evaluate()), "STRING Anna:31:fast");
    people.Next();
    EXPECT_EQ(Show(ev.Evaluate()), "STRING Ben:27:");
}

TEST_F(BRExprFields, WithoutADataSetListNamesAreVariables)
{
    // A fresh evaluator has no dataset list, so names that would be fields fall through to the
    // function lookup.
    TBREvaluator plain;
    EXPECT_FALSE(plain.HasDataSets());
    EXPECT_EQ(EvalText("NAME", &plain), "ERROR Unknown function : NAME");
    // Pushing onto the evaluator's own list makes Runs the only source, giving AGE 99. Swapping to
    // the fixture list puts People first, giving 31.
    plain.DataSets()->push_back(&runs);
    EXPECT_EQ(EvalText("AGE", &plain), "INTEGER 99");
    plain.SetDataSets(&lists);
    EXPECT_EQ(EvalText("AGE", &plain), "INTEGER 31");
}

TEST(BRExprEnvironment, VariablesUseFieldsAndEachOther)
{
    qv::MemDataSet ds("D");
    ds.AddField("X", qv::FieldKind::Integer);
    ds.AppendRow({20});
    ds.Open();
    TBREvEnvironment env;
    env.DataSets()->push_back(&ds);
    env.DefineVariable("Double", "X*2");
    env.DefineVariable("Total", "DOUBLE+[Half]");
    env.DefineVariable("half", "X/2");
    // Names are stored in upper case and matched case-insensitively, so this second definition of
    // DOUBLE is ignored and Count stays at 3.
    env.DefineVariable("double", "0"); // a defined name keeps its definition
    EXPECT_EQ(env.Count(), 3);
    EXPECT_EQ(env.Names(0), "DOUBLE");
    env.PrepareAll();
    TBREvaluator ev;
    ev.SetEnvironment(&env);
    // TOTAL is DOUBLE + HALF, which is 40 + 10 = 50, and adding 1 gives 51. The result is FLOAT
    // because X/2 produces a float.
    EXPECT_EQ(EvalText("total+1", &ev), "FLOAT 51");
    TBREvValue v;
    env.VariableValue("double", v);
    EXPECT_EQ(Show(v), "INTEGER 40");
    env.VariableValue("nothing", v);
    EXPECT_EQ(Show(v), "ERROR Unknown function : nothing");
    // defined while prepared: ready at once
    env.DefineVariable("late", "'now'");
    // A variable defined after PrepareAll can be used at once, without preparing again.
    EXPECT_EQ(EvalText("LATE", &ev), "STRING now");
    env.ReleaseAll();
    EXPECT_FALSE(env.IsPrepared());
}

TEST(BRExprEnvironment, RecursionIsRefused)
{
    TBREvEnvironment env;
    env.DefineVariable("SELF", "SELF+1");
    env.DefineVariable("A", "B");
    env.DefineVariable("B", "A");
    env.PrepareAll();
    TBREvaluator ev;
    ev.SetEnvironment(&env);
    // SELF refers to itself, and A and B refer to each other. Both kinds of cycle are reported as
    // an error instead of recursing forever.
    EXPECT_EQ(EvalText("SELF", &ev), "ERROR Recursive calls not allowed");
    EXPECT_EQ(EvalText("A", &ev), "ERROR Recursive calls not allowed");
    // the busy flag is cleared again afterwards
    EXPECT_EQ(EvalText("[B]", &ev), "ERROR Recursive calls not allowed");
    env.ReleaseAll();
}

TEST(BRExprEnvironment, ConstantsChangeWithoutPreparingAgain)
{
    TBREvEnvironment env;
    env.DefineVariable("PAGE", "0");
    env.DefineVariable("TITLE", "'draft'");
    // Constant elements exist only after PrepareAll. Lookup ignores case, as the later call with
    // "page" shows.
    EXPECT_EQ(env.ConstantElement("PAGE"), nullptr); // not prepared yet
    env.PrepareAll();
    TBREvaluator ev;
    ev.SetEnvironment(&env);
    ev.Prepare("TITLE + ' ' + STR(PAGE+1)");
    EXPECT_EQ(Show(ev.Evaluate()), "STRING draft 1");
    TBREvEnvironment::SetIntegerConstant(env.ConstantElement("page"), 4);
    TBREvEnvironment::SetStringConstant(env.ConstantElement("TITLE"), "final");
    // PAGE becomes 4 and TITLE becomes final. The already prepared expression picks them up: 4+1
    // gives 5.
    EXPECT_EQ(Show(ev.Evaluate()), "STRING final 5");
    TBREvEnvironment::SetConstantValue(env.ConstantElement("PAGE"), TBREvValue::Integer(9));
    TBREvEnvironment::SetConstantValue(env.ConstantElement("TITLE"), TBREvValue::Integer(1)); // not a text: kept
    // PAGE is 9, so the number shown is 10. The integer offered to TITLE was rejected, so it still
    // reads final.
    EXPECT_EQ(Show(ev.Evaluate()), "STRING final 10");
    TBREvEnvironment::SetStringConstant(env.ConstantElement("PAGE"), "x"); // wrong element kind: ignored
    TBREvEnvironment::SetIntegerConstant(nullptr, 1);
    EXPECT_EQ(env.ConstantElement("NONE"), nullptr);
    // The wrong-kind and null-element calls above changed nothing, so the result is unchanged.
    EXPECT_EQ(Show(ev.Evaluate()), "STRING final 10");
    ev.Release();
    env.ReleaseAll();
}

TEST(BRExprEnvironment, RemovedOrDestroyedVariablesDoNotDangle)
{
    TBREvaluator ev;
    {
        TBREvEnvironment env;
        env.DefineVariable("V", "1+1");
        env.PrepareAll();
        ev.SetEnvironment(&env);
        ev.Prepare("V*3");
        EXPECT_EQ(Show(ev.Evaluate()), "INTEGER 6");
        env.RemoveVariable("v");
        EXPECT_EQ(env.Count(), 0);
        // Once V is removed, the prepared V*3 reports an unknown name instead of reusing the old
        // value of 6.
        EXPECT_EQ(Show(ev.Evaluate()), "ERROR Unknown function : V");
        env.DefineVariable("W", "2");
        ev.Prepare("W");
        ev.SetEnvironment(nullptr);
    }
    // The environment is destroyed at the end of the scope, but the evaluator was detached first.
    // Evaluating W afterwards yields an error rather than reading the freed environment.
    EXPECT_EQ(Show(ev.Evaluate()).left(5), "ERROR");
}

TEST(BRExprEnvironment, StreamedDataRoundTrips)
{
    TBREvEnvironment env;
    env.DefineVariable("A", "1+2");
    env.DefineVariable("B", "'x'");
    const QStringList data = env.Data();
    // Data lists the definitions in the order the variables were defined. SetLinesAndData pairs
    // each name with the definition at the same position.
    EXPECT_EQ(data, QStringList({"1+2", "'x'"}));
    TBREvEnvironment copy;
    copy.SetLinesAndData({"A", "B"}, data);
    copy.PrepareAll();
    TBREvValue v;
    copy.VariableValue("A", v);
    EXPECT_EQ(Show(v), "INTEGER 3");
    copy.ReleaseAll();
}

TEST(BRExprEnvironment, GlobalVariablesAndLocalOverrides)
{
    EXPECT_EQ(EvalText("AppName"), "STRING " + qv::ApplicationTitle());
    const QString date = EvalText("AppStartDate");
    // "STRING " plus ten characters, with dots at positions 9 and 12, matches a dd.mm.yyyy date
    // such as "STRING 04.03.1995".
    EXPECT_TRUE(date.startsWith("STRING ") && date.size() == 17 && date[9] == '.' && date[12] == '.')
        << date.toStdString();
    const QString time = EvalText("[AppStartTime]");
    // A length of 15 with a colon at position 9 matches hh:mm:ss after the "STRING " prefix.
    EXPECT_TRUE(time.startsWith("STRING ") && time.size() == 15 && time[9] == ':') << time.toStdString();
    TBREvEnvironment env;
    env.DefineVariable("APPNAME", "'local'");
    env.PrepareAll();
    TBREvaluator ev;
    ev.SetEnvironment(&env);
    // The environment's APPNAME takes precedence over the global name, while AppStartDate still
    // comes from the globals.
    EXPECT_EQ(EvalText("AppName + '/' + AppStartDate", &ev).left(13), "STRING local/");
    env.ReleaseAll();
}

TEST(BRExprEnvironment, GlobalVariablesFromTwoThreadsNeverLookRecursive)
{
    std::atomic<int> bad{0};
    // Each thread builds 300 evaluators and evaluates each one 5 times. Any error, including a
    // false recursion report, is counted.
    auto work = [&bad]() {
        for (int i = 0; i < 300; ++i) {
            TBREvaluator ev;
            ev.Prepare("AppName + AppStartTime + [AppStartDate]");
            for (int k = 0; k < 5; ++k)
                if (ev.Evaluate().IsError())
                    ++bad;
            ev.Release();
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(bad.load(), 0);
}

namespace {
// A dataset that makes new field objects whenever it opens.
class FreshFieldsDataSet : public qv::MemDataSet {
public:
    using qv::MemDataSet::MemDataSet;
    // A dataset without persistent fields tells the evaluator not to keep field objects across
    // evaluations.
    bool HasPersistentFields() const override { return false; }
    qv::FieldRead* FieldByIndex(int index) const override
    {
        // The counter is mutable so that this const override can record each lookup.
        ++fetches;
        return qv::MemDataSet::FieldByIndex(index);
    }
    mutable int fetches = 0;
};
} // namespace

TEST(BRExprFieldsFresh, FieldsAreFetchedAgainByIndex)
{
    FreshFieldsDataSet ds("F");
    ds.AddField("A", qv::FieldKind::String);
    ds.AddField("B", qv::FieldKind::Integer);
    ds.AppendRow({QString("x"), 5});
    ds.Open();
    TBRDataSetList lists{&ds};
    TBREvaluator ev;
    ev.SetDataSets(&lists);
    ev.Prepare("B*2");
    EXPECT_EQ(Show(ev.Evaluate()), "INTEGER 10");
    EXPECT_EQ(Show(ev.Evaluate()), "INTEGER 10");
    // After one Prepare and two evaluations there are exactly two fetches in total, so the field
    // is looked up again by index rather than kept from an earlier call.
    EXPECT_EQ(ds.fetches, 2);
}
