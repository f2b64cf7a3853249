// The built-in functions, their registration, and the aggregate state machines.
#include "expression_test_util.h"
#include "platform/mem_dataset.h"
#include "report/expression_functions.h"

#include <QRegularExpression>
#include <iterator>

// TRUE, FALSE and TYPEOF take a fixed number of arguments; TYPEOF of a failing expression names
// ERROR instead of passing the error on.
TEST(BRExprFunctions, ConditionalsConstantsAndTypes)
{
    // IF wants a BOOLEAN condition and exactly three arguments: an integer or an error as
    // condition gives the same argument error, while an error in the branch not taken, as in
    // IF(TRUE, 1, 1/0), does not reach the result. TRUE and FALSE are calls with no arguments,
    // written with or without parentheses and in any case; 7/2 is FLOAT because / yields a float
    // even for two integers.
    const ExprCase cases[] = {
        {"IF(TRUE,1,'x')", "INTEGER 1"},
        {"IF(FALSE,1,'x')", "STRING x"},
        {"IF((1>0), 'a', 'b')", "STRING a"},
        {"IF(TRUE, 1, 1/0)", "INTEGER 1"},
        {"IF(1,2,3)", "ERROR Wrong arguments for IF"},
        {"IF(TRUE,1)", "ERROR Wrong arguments for IF"},
        {"IF(1/0,1,2)", "ERROR Wrong arguments for IF"},
        {"TRUE", "BOOLEAN True"},
        {"true()", "BOOLEAN True"},
        {"FALSE", "BOOLEAN False"},
        {"TRUE(1)", "ERROR Too many arguments"},
        {"FALSE(1,2)", "ERROR Too many arguments"},
        {"TYPEOF(1)", "STRING INTEGER"},
        {"TYPEOF(1.5)", "STRING FLOAT"},
        {"TYPEOF('a')", "STRING STRING"},
        {"TYPEOF(TRUE)", "STRING BOOLEAN"},
        {"TYPEOF(1/0)", "STRING ERROR"},
        {"TYPEOF(7/2)", "STRING FLOAT"},
        {"TYPEOF()", "ERROR Wrong arguments for TypeOf"},
        {"TYPEOF(1,2)", "ERROR Wrong arguments for TypeOf"},
    };
    CheckTable(cases, std::size(cases));
}

// The arithmetic built-ins here report bad input as error values with fixed messages, not as
// exceptions, including values past the integer range.
TEST(BRExprFunctions, Arithmetic)
{
    // INT cuts toward zero (-2.7 gives -2) and refuses values outside the integer range such as
    // 1E10; FRAC keeps the sign (-2.5 gives -0.5). DIV rounds a float argument to an integer
    // first, halves going to the even neighbour: 7.5 becomes 8 so DIV(7.5,2) is 4, 6.5 becomes 6
    // so the result is 3, and 0.4 becomes 0, hence division by zero. The quotient cuts toward zero
    // (-7 by 2 gives -3), and -2147483648 divided by -1, which has no integer result, is refused
    // as wrong arguments.
    const ExprCase cases[] = {
        {"INT(5)", "INTEGER 5"},        {"INT(-2.7)", "INTEGER -2"},   {"INT(2.7)", "INTEGER 2"},
        {"INT('x')", "ERROR Wrong arguments for INT"},                 {"INT(1E10)", "ERROR Wrong arguments for INT"},
        {"INT()", "ERROR Wrong arguments for INT"},
        {"FRAC(3)", "FLOAT 0"},         {"FRAC(-2.5)", "FLOAT -0.5"},  {"FRAC(2.25)", "FLOAT 0.25"},
        {"TYPEOF(FRAC('a'))", "STRING ERROR"},
        {"SQRT(16)", "FLOAT 4"},        {"SQRT(2.25)", "FLOAT 1.5"},   {"SQRT(0)", "FLOAT 0"},
        {"SQRT(-1)", "ERROR Invalid argument to SQRT function"},
        {"SQRT('a')", "ERROR Invalid argument to SQRT function"},
        {"SQRT()", "ERROR Invalid argument to SQRT function"},
        {"DIV(7, 2)", "INTEGER 3"},     {"DIV(-7, 2)", "INTEGER -3"},  {"DIV(7.5, 2)", "INTEGER 4"},
        {"DIV(6.5, 2)", "INTEGER 3"},   {"DIV(7,-2)", "INTEGER -3"},
        // a blank before a sign splits there, as in 1 + -2
        {"IF(TRUE, -2,-3)", "ERROR Error in expression :  "},
        {"IF(TRUE,-2,-3)", "INTEGER -2"},
        {"DIV(7, 0)", "ERROR Division by Zero"},
        {"DIV(7, 0.4)", "ERROR Division by Zero"},
        {"DIV('a', 1)", "ERROR Wrong arguments for DIV"},
        {"DIV(1)", "ERROR Wrong arguments for DIV"},
        {"DIV(-2147483647-1,-1)", "ERROR Wrong arguments for DIV"},
        {"DIV(1E12, 2)", "ERROR Wrong arguments for DIV"},
        {"DIV(1E123, 2)", "ERROR Wrong arguments for DIV"}, {"DIV(2,-1E300)", "ERROR Wrong arguments for DIV"},
    };
    CheckTable(cases, std::size(cases));
}

// STR converts numbers and booleans, but a string or error argument, or a second argument, is a
// conversion error; 0.1+0.2 prints as 0.3. UPPER passes an error argument's own message through
// yet turns a non-string into an error, and reports a wrong argument count as a missing argument.
// PRETTY raises the first character and lowers the rest, non-ASCII letters included.
TEST(BRExprFunctions, TextsAndConversions)
{
    // COPY counts from 1 in UTF-16 code units with start and length clamped: a start below 1
    // begins at the first character, a length past the end stops there, and a start past the end
    // or a negative length gives an empty string. A surrogate pair cut in half is dropped: in
    // 'a😀b' the emoji takes units 2 and 3, so COPY from 3 for 2 keeps only 'b' and from 1 for 2
    // only 'a'. The start must be an integer and all three arguments are needed.
    const ExprCase cases[] = {
        {"STR(5)", "STRING 5"},
        {"STR(2.5)", "STRING 2.5"},
        {"STR(0.1+0.2)", "STRING 0.3"},
        {"STR(TRUE)", "STRING true"},
        {"STR('x')", "ERROR Conversion error"},
        {"STR(1/0)", "ERROR Conversion error"},
        {"STR(1,2)", "ERROR Conversion error"},
        {"UPPER('abc')", "STRING ABC"},
        {"upper('äbc')", "STRING ÄBC"},
        {"UPPER(1/0)", "ERROR Cannot divide by 0"},
        {"TYPEOF(UPPER(1))", "STRING ERROR"},
        {"UPPER('a','b')", "ERROR Missing argument for UPPER"},
        {"UPPER()", "ERROR Missing argument for UPPER"},
        {"LOWER('AbC')", "STRING abc"},
        {"LOWER()", "ERROR Missing argument for LOWER"},
        {"PRETTY('hELLO wORLD')", "STRING Hello world"},
        {"PRETTY('ärger')", "STRING Ärger"},
        {"PRETTY('')", "STRING "},
        {"PRETTY()", "ERROR Missing argument for PRETTY"},
        {"COPY('abcdef', 0, 3)", "STRING abc"},
        {"COPY('abcdef', 2, 3)", "STRING bcd"},
        {"COPY('abcdef', 5, 10)", "STRING ef"},
        {"COPY('abcdef', 7, 1)", "STRING "},
        {"COPY('abcdef', 2,-1)", "STRING "},
        {"COPY('abcdef',-5, 2)", "STRING ab"},
        {"COPY('abc', 2147483647, 2147483647)", "STRING "},
        {"COPY('abc', 1, 2147483647)", "STRING abc"},
        {"COPY('a😀b', 3, 2)", "STRING b"},
        {"COPY('a😀b', 1, 2)", "STRING a"},
        {"COPY('a😀b', 2, 2)", "STRING 😀"},
        {"TYPEOF(COPY('abc', 1.0, 2))", "STRING ERROR"},
        {"TYPEOF(COPY('abc', 1))", "STRING ERROR"},
        {"FORMATNUMERIC('0.00', 3.14159)", "STRING 3.14"},
        {"FORMATNUMERIC('#,##0', 1234567)", "STRING 1,234,567"},
        {"FORMATNUMERIC('0.0', 2)", "STRING 2.0"},
        {"TYPEOF(FORMATNUMERIC('0.00', 'x'))", "STRING ERROR"},
        {"TYPEOF(FORMATNUMERIC(1, 2))", "STRING ERROR"},
        {"TYPEOF(TIME(1))", "STRING ERROR"},
        {"TYPEOF(DATE(1))", "STRING ERROR"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(BRExprFunctions, DateAndTimeAreToday)
{
    TBREvaluator ev;
    TBREvValue v;
    // DATE without parentheses is a call, as TRUE is; its text is day, month and four-digit year
    // joined by points, compared with today's date from Qt.
    ev.EvaluateOnce("DATE", v);
    EXPECT_EQ(v.Kind, TBREvKind::String);
    EXPECT_EQ(v.Text, QDate::currentDate().toString("dd.MM.yyyy"));
    ev.EvaluateOnce("TIME()", v);
    // The clock moves between calls, so TIME is checked only for its shape of two-digit hours,
    // minutes and seconds.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(v.Text).hasMatch()) << v.Text.toStdString();
}

TEST(BRExprFunctions, BuiltInsAreRegisteredInOrderWithTheirTexts)
{
    // The library's index order is the order of registration, so each built-in's position is
    // fixed: IF is entry 0, DIV 18, FORMATNUMERIC 20.
    const char* names[] = {"IF",  "STR", "UPPER", "LOWER",   "PRETTY", "TIME", "DATE", "COPY", "SUM",  "COUNT",  "MAX",
                           "MIN", "AVERAGE", "TRUE", "FALSE", "INT", "FRAC", "SQRT", "DIV",  "TYPEOF", "FORMATNUMERIC"};
    TBRLibrary& lib = BRFunctionLibrary();
    // The library is shared by the whole test process and other tests add entries at its end, so
    // only the first 21 are compared and the count may be larger.
    ASSERT_GE(lib.Count(), 21);
    for (int i = 0; i < 21; ++i) {
        ASSERT_NE(lib.EntryAt(i), nullptr);
        EXPECT_EQ(lib.EntryAt(i)->Name, QString::fromLatin1(names[i]));
        EXPECT_EQ(lib.EntryAt(i)->Vendor, lib.EntryAt(0)->Vendor);
        // Each description holds the call form and its text split by '|', and all built-ins carry
        // the first entry's vendor.
        EXPECT_TRUE(lib.EntryAt(i)->Description.contains('|'));
    }
    EXPECT_EQ(lib.EntryAt(0)->ArgSpec, QStringLiteral("5BVV"));
    EXPECT_EQ(lib.EntryAt(0)->Description,
              QStringLiteral("IF(<Exp>, <X>, <Y>)|Returns <X> or <Y> depending on the boolean expression <Exp>"));
    // Descriptions are compared exactly as registered, the blanks around DIV's '|' included.
    EXPECT_EQ(lib.EntryAt(18)->Description, QStringLiteral("DIV(<X>, <Y>) | Integer division of <X> by <Y>"));
    EXPECT_EQ(lib.EntryAt(20)->ArgSpec, QStringLiteral("7SN"));
    // EntryAt gives null for an index outside 0 to Count()-1, on either side.
    EXPECT_EQ(lib.EntryAt(-1), nullptr);
    EXPECT_EQ(lib.EntryAt(lib.Count()), nullptr);
}

namespace {
// A function registered by the test itself: CurrentResult reads the evaluated arguments and writes
// either twice the single integer or an error value, which then flows through the expression like
// a built-in's result.
class TBREvTwiceFunction : public TBREvElementFunction {
public:
    void CurrentResult(TBREvValue& result) override
    {
        if (ArgumentCount() == 1 && Argument(0).Kind == TBREvKind::Integer)
            result.SetInteger(Argument(0).IntValue * 2);
        else
            result.SetError("TWICE wants one integer");
    }
};
} // namespace

TEST(BRExprFunctions, OtherUnitsRegisterFurtherFunctions)
{
    // The library outlives a single test, so TWICE is registered only while its name does not yet
    // make a Function element, and running the test again in one process registers it once. It is
    // registered as 'twice' yet stored and called as TWICE, and Twice(1) finds it too, so names
    // match without regard to case.
    if (BRFunctionLibrary().CreateFunctionElement("TWICE")->ElementRole() != TBREvElement::Role::Function)
        RegisterBRFunction<TBREvTwiceFunction>("twice", "TWICE(<X>)|Doubles <X>", "2N", "tests");
    const ExprCase cases[] = {
        {"TWICE(21)", "INTEGER 42"}, {"Twice(1)+1", "INTEGER 3"}, {"TWICE('a')", "ERROR TWICE wants one integer"}};
    CheckTable(cases, std::size(cases));
    TBRLibrary& lib = BRFunctionLibrary();
    // A newly registered function goes to the end of the library, behind the built-ins.
    const TBRLibraryEntry* last = lib.EntryAt(lib.Count() - 1);
    EXPECT_EQ(last->Name, QStringLiteral("TWICE"));
    EXPECT_EQ(last->ArgSpec, QStringLiteral("2N"));
}

// Aggregates over a dataset whose field X runs through the given values.
class BRExprAggregates : public ::testing::Test {
protected:
    // Adds the one field X, appends a row per value, opens the dataset and puts it on the list the
    // evaluators read fields from; each test calls it once.
    void Fill(qv::FieldKind kind, const std::vector<QVariant>& values)
    {
        ds.AddField("X", kind);
        for (const QVariant& v : values)
            ds.AppendRow({v});
        ds.Open();
        lists.push_back(&ds);
    }
    // Prepares every expression, accumulates each row, and returns the results.
    QStringList Run(const QStringList& exprs, bool reset = false)
    {
        // One evaluator per expression, so each keeps its own aggregate state while all read the
        // same dataset cursor.
        std::vector<std::unique_ptr<TBREvaluator>> evs;
        for (const QString& e : exprs) {
            evs.push_back(std::make_unique<TBREvaluator>());
            evs.back()->SetDataSets(&lists);
            evs.back()->Prepare(e);
        }
        // Every row is accumulated into every evaluator once before any result is read.
        for (ds.First(); !ds.Eof(); ds.Next())
            for (auto& ev : evs)
                ev->Accumulate();
        QStringList out;
        for (auto& ev : evs) {
            // Resetting after the pass and just before Evaluate shows the aggregates' start
            // values.
            if (reset)
                ev->ResetAggregates();
            out << Show(ev->Evaluate());
        }
        return out;
    }
    qv::MemDataSet ds{"DATA"};
    TBRDataSetList lists;
};

TEST_F(BRExprAggregates, OverOneTwoThree)
{
    Fill(qv::FieldKind::Integer, {1, 2, 3});
    // X and [X] name the same field, COUNT works with or without parentheses, and an aggregate can
    // sit inside arithmetic: SUM(X)*2 is 6*2 = 12. AVERAGE is 6/3 = 2, given as FLOAT.
    const QStringList exprs = {"SUM([X])", "AVERAGE(X)", "COUNT", "MAX(X)", "MIN(X)", "SUM(X)*2", "COUNT()"};
    EXPECT_EQ(Run(exprs), QStringList({"INTEGER 6", "FLOAT 2", "INTEGER 3", "INTEGER 3", "INTEGER 1", "INTEGER 12",
                                       "INTEGER 3"}));
    // after a reset: back to the start values (AVERAGE is then a float)
    EXPECT_EQ(Run(exprs, true), QStringList({"INTEGER 0", "FLOAT 0", "INTEGER 0", "INTEGER 0", "INTEGER 0",
                                             "INTEGER 0", "INTEGER 0"}));
}

TEST_F(BRExprAggregates, BeforeTheFirstValueAndAcrossPlainEvaluations)
{
    Fill(qv::FieldKind::Integer, {5, 7});
    TBREvaluator sum, avg, count, mx;
    for (TBREvaluator* ev : {&sum, &avg, &count, &mx})
        ev->SetDataSets(&lists);
    sum.Prepare("SUM(X)");
    avg.Prepare("AVERAGE(X)");
    count.Prepare("COUNT");
    mx.Prepare("MAX(X)");
    for (TBREvaluator* ev : {&sum, &avg, &count, &mx})
        EXPECT_EQ(Show(ev->Evaluate()), "INTEGER 0");
    EXPECT_TRUE(sum.HasAggregates());
    ds.First();
    // Only SUM and COUNT take the first row (5); the other two evaluators stay untouched.
    sum.Accumulate();
    count.Accumulate();
    // plain evaluations read the state without changing it
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Show(sum.Evaluate()), "INTEGER 5");
        EXPECT_EQ(Show(count.Evaluate()), "INTEGER 1");
    }
    ds.Next();
    sum.Accumulate();
    // 5 from the first row plus 7 from the second.
    EXPECT_EQ(Show(sum.Evaluate()), "INTEGER 12");
    sum.ResetAggregates();
    EXPECT_EQ(Show(sum.Evaluate()), "INTEGER 0");
    // The cursor still stands on the second row, so the reset total takes 7 alone.
    sum.Accumulate();
    EXPECT_EQ(Show(sum.Evaluate()), "INTEGER 7");
    // state lives in the prepared queue: preparing again starts over
    sum.Prepare("SUM(X)");
    EXPECT_EQ(Show(sum.Evaluate()), "INTEGER 0");
}

TEST_F(BRExprAggregates, BooleansAndTexts)
{
    // MIN and MAX order booleans with False below True, while SUM over nothing but booleans is an
    // argument error.
    Fill(qv::FieldKind::Boolean, {true, false});
    EXPECT_EQ(Run({"MIN(X)", "MAX(X)", "SUM(X)"}), QStringList({"BOOLEAN False", "BOOLEAN True", "ERROR Wrong arguments for SUM"}));
    qv::MemDataSet texts("T");
    texts.AddField("S", qv::FieldKind::String);
    for (const char* s : {"b", "abc", "c", "ab"})
        texts.AppendRow({QString(s)});
    texts.Open();
    // The list now holds only the text dataset, so evaluators prepared afterwards find S.
    lists = {&texts};
    TBREvaluator mx, mn;
    mx.SetDataSets(&lists);
    mn.SetDataSets(&lists);
    mx.Prepare("MAX(S)");
    mn.Prepare("MIN(S)");
    for (texts.First(); !texts.Eof(); texts.Next()) {
        mx.Accumulate();
        mn.Accumulate();
    }
    // Texts compare by code units: 'ab' < 'abc' < 'b' < 'c'.
    EXPECT_EQ(Show(mx.Evaluate()), "STRING c");
    EXPECT_EQ(Show(mn.Evaluate()), "STRING ab");
}

TEST_F(BRExprAggregates, MixedKinds)
{
    Fill(qv::FieldKind::Float, {1.5, 2.0, 4.0});
    // Over 1.5, 2.0 and 4.0 the sum is 7.5 and the average 2.5. In the second run IF turns the
    // first row into the integer 1: SUM(IF(X<2, 1, X)) is 1+2+4 = 7 as FLOAT, MAX of the same
    // values is FLOAT 4, and an error argument passes its message on. AVERAGE's argument error
    // names SUM.
    EXPECT_EQ(Run({"SUM(X)", "AVERAGE(X)", "MAX(X)", "MIN(X)"}),
              QStringList({"FLOAT 7.5", "FLOAT 2.5", "FLOAT 4", "FLOAT 1.5"}));
    // integers then a float: the total becomes a float; texts spoil it; booleans are left out
    EXPECT_EQ(Run({"SUM(IF(X<2, 1, X))", "SUM(IF(X<2, 1, TRUE))", "SUM(IF(X<2, 1, 'a'))", "MAX(IF(X<2, 1, X))",
                   "SUM(1/0)", "SUM(1, 2)", "MAX(1, 2)", "AVERAGE('x')"}),
              QStringList({"FLOAT 7", "INTEGER 1", "ERROR Wrong arguments for SUM", "FLOAT 4",
                           "ERROR Cannot divide by 0", "ERROR Wrong arguments for SUM", "ERROR Wrong arguments for MAX",
                           "ERROR Wrong arguments for SUM"}));
}

TEST_F(BRExprAggregates, CountWithArgumentsAndSumOverflow)
{
    // The first row is the largest integer, so adding the second row's 1 overflows.
    Fill(qv::FieldKind::Integer, {2147483647, 1});
    // COUNT takes no argument, and its message has a form of its own.
    EXPECT_EQ(Run({"COUNT(1)"}), QStringList({"ERROR COUNT - Too many arguments"}));
    TBREvaluator ev;
    ev.SetDataSets(&lists);
    // SUM and COUNT share one prepared queue and are accumulated in the same pass.
    ev.Prepare("STR(SUM(X)) + '/' + STR(COUNT)");
    ds.First();
    ev.Accumulate();
    EXPECT_EQ(Show(ev.Evaluate()), "STRING 2147483647/1");
    ds.Next();
    // Integer overflow in an aggregate is thrown as qv::EIntOverflow, not turned into an error
    // value; SUM keeps 2147483647 afterwards.
    EXPECT_THROW(ev.Accumulate(), qv::EIntOverflow);
    // the aggregate pass is over even though an exception left it: COUNT stays
    EXPECT_EQ(Show(ev.Evaluate()), "STRING 2147483647/1");
}

TEST(BRExprFunctionsHasAggregates, FoundAnywhereInTheQueue)
{
    struct Case { const char* expr; bool agg; };
    // Aggregates count wherever they appear in the prepared queue, inside arithmetic or an IF
    // branch, and in lower case too; no dataset is needed to prepare these.
    const Case cases[] = {{"1+1", false}, {"SUM(1)+1", true}, {"IF(TRUE, COUNT, 0)", true}, {"UPPER('x')", false},
                          {"min(2)", true}};
    for (const auto& c : cases) {
        TBREvaluator ev;
        ev.Prepare(c.expr);
        EXPECT_EQ(ev.HasAggregates(), c.agg) << c.expr;
    }
}
