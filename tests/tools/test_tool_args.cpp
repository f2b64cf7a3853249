// Every program in tools/: "--help" prints the usage and exits 0, and an
// option in the place of a file or folder name is refused as wrong usage,
// with nothing created.
#include "tests/tools/tool_run.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each tool's binary is at tools/<name>/<name> in the build tree.
QString Tool(const char* name)
{
    return QStringLiteral(QV_BINARY_DIR "/tools/%1/%1").arg(QLatin1String(name));
}

QStringList Entries(const QString& dir)
{
    // Hidden and system entries are counted too, so a dot file created by a tool is noticed.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The programs under test; each one must be built, since RunTool fails for a missing binary.
const char* const kTools[] = {"brdemo", "brexpr", "brtool", "qvdemo", "qvprint", "qvsim", "stygallery", "stytool"};

TEST(ToolArguments, EveryToolPrintsItsUsageOnHelp)
{
    for (const char* tool : kTools) {
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(tool) + " " + help);
            QTemporaryDir cwd;
            // Each run starts in a fresh temporary folder, so anything a tool writes is found
            // there.
            const qvtest::ToolRun r = qvtest::RunTool(Tool(tool), {QString::fromLatin1(help)}, {}, cwd.path());
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_TRUE(r.out.contains("usage")) << r.out.toStdString();
            EXPECT_EQ(Entries(cwd.path()), QStringList()) << "nothing created";
        }
    }
}

TEST(ToolArguments, AnOptionIsNeverTakenForAFileOrFolder)
{
    QTemporaryDir dir;
    const QString layout = dir.filePath(QStringLiteral("l.json"));
    QFile f(layout);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The layout file itself is valid, so the only fault in those cases is the dash argument.
    f.write(R"({"Bands": {"HasDetail": true}})");
    f.close();
    const struct {
        const char* tool;
        QStringList args;
    } cases[] = {
        {"qvdemo", {"-x"}},
        {"qvdemo", {"--data"}},
        {"brdemo", {"run", "--csv", "--store", "-o.brp"}},
        {"brdemo", {"run", layout, "--store", "-o.brp"}},
        {"brdemo", {"run", layout, "--export-pdf", "-o.pdf"}},
        {"brdemo", {"run", layout, "--png", "-d"}},
        {"brdemo", {"run", layout, "--preview", "--shot", "-s.png"}},
        {"brdemo", {"order", "-l.json"}},
        {"brtool", {"store", "-o.brp", "3"}},
        {"brtool", {"print", "x.brp", "-o.pdf"}},
        {"brexpr", {"--csv", "-c.csv", "1"}},
        {"qvprint", {"--data", "-d", "--group", "0"}},
        {"qvprint", {"--data", dir.path(), "--group", "0", "--pdf", "-o.pdf"}},
        {"stygallery", {"--save", "-d"}},
        {"stytool", {"container", "index", "-f"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args.join(' ').toStdString());
        QTemporaryDir cwd;
        // Each argument starting with "-" stands where a file or folder name goes; taken as a
        // name, "-o.brp" would become a file in the working folder.
        const qvtest::ToolRun r = qvtest::RunTool(Tool(c.tool), c.args, {}, cwd.path());
        EXPECT_NE(r.code, 0);
        // -1 means the tool crashed or did not start, which is not an ordinary refusal.
        EXPECT_NE(r.code, -1) << "ended normally";
        EXPECT_EQ(Entries(cwd.path()), QStringList()) << "nothing created";
    }
}

} // namespace
