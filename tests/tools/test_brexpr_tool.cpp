// The brexpr command-line program: kind and value, CSV rows, the aggregate pass.
#include "tests/common/testenv.h"
#include "tests/tools/tool_run.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using qvtest::ToolRun;

// Runs the built brexpr from the build folder with the given arguments; the returned ToolRun
// carries stdout in out, stderr in err and the exit status in code.
ToolRun Brexpr(const QStringList& args)
{
    return qvtest::RunTool(QStringLiteral(QV_BINARY_DIR "/tools/brexpr/brexpr"), args);
}

} // namespace

TEST(BrexprTool, PrintsKindAndValue)
{
    // Integer arithmetic stays INTEGER: 10-4 is 6, plus 3 gives 9, printed as kind, a space, the
    // value and a newline.
    ToolRun r = Brexpr({"10-4+3"});
    EXPECT_EQ(r.out, "INTEGER 9\n");
    EXPECT_EQ(r.code, 0);
    // Dividing two integers yields a FLOAT, so 7/2 prints 3.5 rather than a truncated 3.
    r = Brexpr({"7/2"});
    EXPECT_EQ(r.out, "FLOAT 3.5\n");
    // An evaluation error is printed on stdout as an ERROR line and exits 1.
    r = Brexpr({"'a'-'b'"});
    EXPECT_EQ(r.out, "ERROR Cannot subtract string expressions\n");
    EXPECT_EQ(r.code, 1);
    // One past the largest 32-bit signed integer exits 2 and explains itself on stderr.
    r = Brexpr({"2147483647+1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(r.err.isEmpty());
}

TEST(BrexprTool, RowsOfATypedCsvAndTheAggregatePass)
{
    QTemporaryDir dir;
    const QString csv = dir.path() + "/runs.csv";
    // The header gives each column as NAME:type; the quoted field keeps its comma, so the second
    // name is Ben, Jr.
    ASSERT_TRUE(qvtest::WriteFile(csv, "NAME:string,AGE:integer,TIME:float\nAnna,31,12.5\n\"Ben, Jr.\",27,11.5\n"));
    EXPECT_EQ(Brexpr({"--csv", csv, "NAME + ':' + STR(AGE)"}).out, "STRING Anna:31\nSTRING Ben, Jr.:27\n");
    // With --accumulate, SUM carries across rows (31, then 31+27=58); without it, each row's SUM
    // on the next line prints 0.
    EXPECT_EQ(Brexpr({"--csv", csv, "--accumulate", "SUM(AGE)"}).out, "INTEGER 31\nINTEGER 58\n");
    EXPECT_EQ(Brexpr({"--csv", csv, "SUM(AGE)"}).out, "INTEGER 0\nINTEGER 0\n");
    // A column can be qualified by the file's base name, RUNS; 12.5*2 prints as 25, with no
    // decimals for a whole float.
    EXPECT_EQ(Brexpr({"--csv", csv, "RUNS.TIME*2"}).out, "FLOAT 25\nFLOAT 23\n");
    // --define names an expression used by the main one: Anna's 31>30 gives old, Ben's 27 gives
    // young.
    EXPECT_EQ(Brexpr({"--csv", csv, "--define", "OLD=AGE>30", "IF(OLD, 'old', 'young')"}).out,
              "STRING old\nSTRING young\n");

    const QString bad = dir.path() + "/bad.csv";
    ASSERT_TRUE(qvtest::WriteFile(bad, "AGE:integer\n12x\n"));
    ToolRun r = Brexpr({"--csv", bad, "AGE"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("line 2")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}
