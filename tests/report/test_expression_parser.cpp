// The parser, the operator table and the error values of the expression language.
#include "expression_test_util.h"
#include "platform/format.h"
#include "report/error.h"

#include <iterator>

TEST(BRExprParser, PrecedenceAndLeftToRightChains)
{
    // Multiplication binds before addition, and a chain on one level runs left to right: 10-4+3 is
    // (10-4)+3 = 9 and 8/4*2 is 4. Division yields FLOAT even when exact, so 8/4/2 is FLOAT 1, and
    // outer blanks and redundant parentheses are ignored.
    const ExprCase cases[] = {
        {"1+2*3", "INTEGER 7"},       {"10-4-3", "INTEGER 3"},     {"10-4+3", "INTEGER 9"},
        {"8/4/2", "FLOAT 1"},         {"8/4*2", "FLOAT 4"},        {"7/2", "FLOAT 3.5"},
        {"2*3-4*5", "INTEGER -14"},   {"(1+2)*3", "INTEGER 9"},    {"100/10/5*2", "FLOAT 4"},
        {" 1 + 2 ", "INTEGER 3"},     {"((7))", "INTEGER 7"},      {"1-2-3-4", "INTEGER -8"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(BRExprParser, SignsAfterAnOperatorAreSigns)
{
    // A minus right after + or - is read as a sign: 10--3 is 13 and 5-1+-2 is 2. After * the sign
    // is refused, and with a blank before it, as in 1 + -2, it is an error too. An exponent may
    // follow E only without a sign: 1E5 is FLOAT 100000, while 1E-5 is refused.
    const ExprCase cases[] = {
        {"-3*2", "INTEGER -6"},
        {"2*-3", "ERROR Illegal character in numeric contant \"2*\""},
        {"2*(-3)", "INTEGER -6"},
        {"10--3", "INTEGER 13"},
        {"10-2--3", "INTEGER 11"},
        {"5-1+-2", "INTEGER 2"},
        {"1-2+-3-4", "INTEGER -8"},
        {"5+-2", "INTEGER 3"},
        {"--3", "INTEGER 3"},
        {"+5", "INTEGER 5"},
        {"-2-3", "INTEGER -5"},
        {"1 + -2", "ERROR Error in expression :  "},
        {"1E5", "FLOAT 100000"},
        {"1E-5", "ERROR Illegal character in numeric contant \"1E\""},
    };
    CheckTable(cases, std::size(cases));
}

TEST(BRExprParser, MixedKindsConvertBeforeTheOperator)
{
    // When kinds differ both sides are converted first: a string with anything concatenates, an
    // integer with a float becomes FLOAT, and a boolean with a number becomes text, so TRUE+1 is
    // 'True1' and 1.5-TRUE fails with the string message. OR and AND on integers work bit by bit:
    // 5 or 3 is 101|011 = 111 = 7, and 6 and 3 is 110&011 = 010 = 2. Booleans allow only = and <>
    // among the comparisons.
    const ExprCase cases[] = {
        {"'ab'+1", "STRING ab1"},
        {"1+1.5", "FLOAT 2.5"},
        {"TRUE+1", "STRING True1"},
        {"'x'+2.5", "STRING x2.5"},
        {"1=1.0", "BOOLEAN True"},
        {"2.5>2", "BOOLEAN True"},
        {"'a'-'b'", "ERROR Cannot subtract string expressions"},
        {"1.5-TRUE", "ERROR Cannot subtract string expressions"},
        {"'a'*'b'", "ERROR Cannot multiply string expressions"},
        {"'a'/'b'", "ERROR Cannot divide string expressions"},
        {"'a' or 'b'", "ERROR Operator OR is not compatible with string expressions"},
        {"'a' and 'b'", "ERROR Operator AND is not compatible with string expressions"},
        {"1.5 or 2", "ERROR Operator OR is not compatible with numeric expressions"},
        {"1.5 and 2", "ERROR Operator AND is not compatible with numeric expressions"},
        {"5 or 3", "INTEGER 7"},
        {"6 AND 3", "INTEGER 2"},
        {"TRUE+FALSE", "ERROR Cannot add boolean expressions"},
        {"TRUE-FALSE", "ERROR Cannot subtract boolean expressions"},
        {"TRUE*FALSE", "ERROR Cannot multiply boolean expressions"},
        {"TRUE/FALSE", "ERROR Cannot divide boolean expressions"},
        {"TRUE<FALSE", "ERROR Operator < is not compatible with boolean expressions"},
        {"TRUE<=FALSE", "ERROR Operator <= is not compatible with boolean expressions"},
        {"TRUE>FALSE", "ERROR Operator > is not compatible with boolean expressions"},
        {"TRUE>=FALSE", "ERROR Operator >= is not compatible with boolean expressions"},
        {"TRUE=TRUE", "BOOLEAN True"},
        {"TRUE<>FALSE", "BOOLEAN True"},
        {"1/0", "ERROR Cannot divide by 0"},
        {"1.5/0.0", "ERROR Cannot divide by 0"},
        {"0.1+0.2", "FLOAT 0.3"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(BRExprParser, TextsCompareByTheirCodeUnits)
{
    // Comparison is case-sensitive by code unit, so 'Z' (90) sorts before 'a' (97), a trailing
    // blank makes texts unequal, and a doubled quote inside a literal stays doubled in the value.
    const ExprCase cases[] = {
        {"'abc'='ABC'", "BOOLEAN False"}, {"'abc'<'abd'", "BOOLEAN True"}, {"'ab'<'abc'", "BOOLEAN True"},
        {"'abc'<>'abc'", "BOOLEAN False"}, {"'b'>='a'", "BOOLEAN True"},  {"'a'<='a'", "BOOLEAN True"},
        {"'Z'<'a'", "BOOLEAN True"},      {"'ab'='ab '", "BOOLEAN False"}, {"'a+b'", "STRING a+b"},
        {"'It''s'", "STRING It''s"},     {"'x' + 'y'", "STRING xy"},      {"'a<b'='a<b'", "BOOLEAN True"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(BRExprParser, LogicNeedsParenthesesAroundComparisons)
{
    // AND and OR do not take a bare comparison as an operand, so comparisons joined by them need
    // parentheses; NOT accepts only a BOOLEAN.
    const ExprCase cases[] = {
        {"2 > 1 and 3 > 2", "ERROR Illegal character in numeric contant \"3 > 2\""},
        {"(2>1) and (3>2)", "BOOLEAN True"},
        {"(1>2) or (3>2)", "BOOLEAN True"},
        {"(1>2) OR (3<2)", "BOOLEAN False"},
        {"NOT TRUE", "BOOLEAN False"},
        {"not (1>2)", "BOOLEAN True"},
        {"NOT 1", "ERROR Invalid use of NOT"},
        {"NOT 'x'", "ERROR Invalid use of NOT"},
        {"NOT (1/0)", "ERROR Invalid use of NOT"}, // an error operand is no BOOLEAN either
    };
    CheckTable(cases, std::size(cases));
}

TEST(BRExprParser, MalformedTextsGiveTheirMessages)
{
    // An empty expression yields a STRING rather than an error. A number needs a digit before its
    // point ('1.' is fine, '.5' is not), and when two parts fail, the left one's error is
    // reported: (1/0)+'x' gives the division message and FOO(1)+(1/0) the unknown function. Any
    // unknown name, with or without parentheses, is an unknown function.
    const ExprCase cases[] = {
        {"", "STRING  "},
        {".5", "ERROR Error in expression : .5"},
        {"1.5.2", "ERROR Illegal character in numeric contant \"1.5.2\""},
        {"12ab", "ERROR Illegal character in numeric contant \"12ab\""},
        {"1.", "FLOAT 1"},
        {"1e", "ERROR Illegal character in numeric contant \"1e\""},
        {"'abc", "ERROR Missing '"},
        {"(1+2", "ERROR Missing )"},
        {"[abc", "ERROR Missing ]"},
        {"FOO(1)", "ERROR Unknown function : FOO"},
        {"bar", "ERROR Unknown function : bar"},
        {"bar()", "ERROR Unknown function : bar"},
        {"SUM(1", "ERROR Unknown function : "},
        {"#", "ERROR Error in expression : #"},
        {"()", "ERROR Error in expression : "},
        {"1+", "ERROR Illegal character in numeric contant \"1+\""},
        {"(1/0)+'x'", "ERROR Cannot divide by 0"},
        {"1+FOO(2)", "ERROR Unknown function : FOO"},
        {"FOO(1)+(1/0)", "ERROR Unknown function : FOO"},
        {"NOTE", "ERROR Invalid use of NOT"}, // NOT of the unknown function E
    };
    CheckTable(cases, std::size(cases));
}

TEST(BRExprParser, FloatLiteralsAreWrittenWithAPointWhateverTheSeparator)
{
    // The scope makes ',' the decimal separator: literals are still written with a point, while
    // STR output follows the separator and a comma inside a literal is refused.
    qv::DecimalSeparatorScope comma(QChar(','));
    TBREvaluator ev;
    TBREvValue v;
    ev.EvaluateOnce("1.5+1", v);
    EXPECT_EQ(v.Kind, TBREvKind::Float);
    EXPECT_EQ(v.FloatValue, 2.5);
    EXPECT_EQ(EvalText("STR(1.25)"), "STRING 1,25");
    EXPECT_EQ(EvalText("1,5"), "ERROR Illegal character in numeric contant \"1,5\"");
}

TEST(BRExprParser, TextsAreCutAt255Characters)
{
    // 200 + 100 = 300 characters are joined and cut to 255, leaving all the a's and 55 b's;
    // building a STRING value directly cuts the same way.
    const QString a(200, QChar('a')), b(100, QChar('b'));
    TBREvaluator ev;
    TBREvValue v;
    ev.EvaluateOnce(QChar('\'') + a + QStringLiteral("'+'") + b + QChar('\''), v);
    ASSERT_EQ(v.Kind, TBREvKind::String);
    EXPECT_EQ(v.Text, a + b.left(55));
    EXPECT_EQ(TBREvValue::String(QString(300, QChar('x'))).Text.size(), 255);
}

TEST(BRExprParser, OverflowAndHugeLiteralsRaiseCatchableErrors)
{
    // Integer results outside the 32-bit range throw qv::EIntOverflow from Evaluate instead of
    // becoming error values; 65536*65536 is 2^32.
    for (const char* e : {"2147483647+1", "-2147483647-2", "65536*65536", "0-2147483647-1"}) {
        TBREvaluator ev;
        ev.Prepare(QString::fromLatin1(e));
        TBREvValue v;
        EXPECT_THROW(ev.Evaluate(v), qv::EIntOverflow) << e;
    }
    // -2147483647-1 lands exactly on the smallest integer, so it does not overflow.
    EXPECT_EQ(EvalText("-2147483647-1"), "INTEGER -2147483648");
    EXPECT_EQ(EvalText("2147483647"), "INTEGER 2147483647");

    TBREvaluator ev;
    // A literal too large for an integer throws qv::EConvertError while preparing, and the
    // evaluator is left unprepared.
    EXPECT_THROW(ev.Prepare("1+99999999999"), qv::EConvertError);
    EXPECT_FALSE(ev.Prepared());
    // nothing half prepared stays behind: the evaluator is usable again
    EXPECT_EQ(EvalText("1+1", &ev), "INTEGER 2");
}

TEST(BRExprParser, EvaluateBeforePrepareRaises)
{
    TBREvaluator ev;
    TBREvValue v;
    // Evaluating without a prepared queue throws EBRError with a fixed message instead of
    // returning an error value.
    try {
        ev.Evaluate(v);
        FAIL() << "no exception";
    } catch (const EBRError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Evaluator not prepared"));
    }
    ev.Prepare("1");
    ev.Release();
    ev.Release(); // a second release is harmless
    // Release drops the prepared queue, so Evaluate throws again.
    EXPECT_THROW(ev.Evaluate(v), qv::Exception);
}

TEST(BRExprParser, PreparedOnceEvaluatedMany)
{
    TBREvaluator ev;
    ev.Prepare("3*4");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Show(ev.Evaluate()), "INTEGER 12");
    // Preparing again replaces the earlier expression and its queue.
    ev.Prepare("'again'");
    EXPECT_EQ(Show(ev.Evaluate()), "STRING again");
    EXPECT_FALSE(ev.HasAggregates());
}

TEST(BRExprParser, DeepNestingGivesAnErrorInsteadOfExhaustingTheStack)
{
    // Both 5000 nested parentheses and a 2000-term chain hit the nesting limit and become an error
    // value, while a 101-term chain stays under it: 1 plus a hundred 1s is 101.
    const int n = 5000;
    QString deep = QString(n, QChar('(')) + QStringLiteral("1") + QString(n, QChar(')'));
    EXPECT_EQ(EvalText(deep), "ERROR Expression too deeply nested");
    QString chain = QStringLiteral("1");
    for (int i = 0; i < 2000; ++i)
        chain += QStringLiteral("+1");
    EXPECT_EQ(EvalText(chain), "ERROR Expression too deeply nested");
    QString ok = QStringLiteral("1");
    for (int i = 0; i < 100; ++i)
        ok += QStringLiteral("+1");
    EXPECT_EQ(EvalText(ok), "INTEGER 101");
}
