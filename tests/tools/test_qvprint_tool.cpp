// The qvprint program: the print window's queries, pages and texts, zoom,
// the PDF export and printing, on a seeded data folder; and printing through
// a print spooler of its own (CUPS with a PDF queue) where one can start.
#include "tests/app/print_fixture.h"
#include "tests/report/pdf_test_util.h"
#include "tests/tools/cups_queue.h"
#include "tests/tools/tool_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using qvtest::ToolRun;

// The binary comes from the build tree of the current build.
const QString kQvprint = QStringLiteral(QV_BINARY_DIR "/tools/qvprint/qvprint");

// Runs qvprint with CUPS_SERVER set: "" points it at no server at all.
ToolRun Qvprint(const QStringList& args, const QString& cupsServer = QStringLiteral("/nonexistent/cups.sock"))
{
    // The variable is named so that the environment setting stays in place through the RunTool
    // call below.
    const qvtest::ScopedEnv server("CUPS_SERVER", cupsServer.toLocal8Bit());
    return qvtest::RunTool(kQvprint, args);
}

QStringList Lines(const ToolRun& r)
{
    // SkipEmptyParts drops the empty piece after the final newline, as well as any blank lines, so
    // the last entry is the last printed line.
    return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class QvprintTool : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder string ends with a slash, and it is passed in that form to the data module,
        // the seeding calls and --data.
        folder = dir.path() + QLatin1Char('/');
        {
            // The data module is scoped to this block so it is destroyed before seeding and before
            // any tool run opens the folder.
            TDataModule dm;
            dm.SetDataFolder(folder);
            dm.CreateMissingTables();
        }
        qvtest::SeedResults(folder);
        qv::Database::ForFolder(folder).DetachAll();
    }
    // Every tool call gets --data with the seeded folder first, followed by the test's own options
    // in the given order.
    QStringList Args(std::initializer_list<QString> more) const
    {
        QStringList a{QStringLiteral("--data"), folder};
        a << QStringList(more);
        return a;
    }
    QTemporaryDir dir;
    QString folder;
};

TEST_F(QvprintTool, QueriesPagesTextsAndZoom)
{
    ToolRun r = Qvprint(Args({QStringLiteral("--athlete"), QStringLiteral("1"), QStringLiteral("--sql"),
                              QStringLiteral("--texts"), QStringLiteral("--zoom-in"), QStringLiteral("3"),
                              QStringLiteral("--zoom-out"), QStringLiteral("1")}));
    ASSERT_EQ(r.code, 0) << r.err.constData();
    QStringList lines = Lines(r);
    // Twelve lines are the least that the checks below read, from the header lines to the two zoom
    // lines at the end.
    ASSERT_GE(lines.size(), 12);
    // The first five lines are the page count, the query split into lines each marked "sql " (the
    // third one empty when there is no sort), and the page marker.
    EXPECT_EQ(lines.mid(0, 5), (QStringList{"pages 1", "sql select * from sportler s,units u ",
                                            "sql where s.ID = 1 and u.REF_ID = s.ID", "sql ", "--- page 1"}));
    EXPECT_EQ(lines.value(5), QStringLiteral("Auswertung"));
    EXPECT_TRUE(lines.contains(QStringLiteral("12.34")));
    // The zoom value is read from the second-to-last line, and the last line must be 20 higher,
    // e.g. "zoom 100" followed by "zoom 120".
    const int shown = lines.value(lines.size() - 2).section(QLatin1Char(' '), 1).toInt();
    EXPECT_EQ(lines.value(lines.size() - 2), QStringLiteral("zoom %1").arg(shown));
    EXPECT_EQ(lines.last(), QStringLiteral("zoom %1").arg(shown + 20));

    r = Qvprint(Args({QStringLiteral("--group"), QStringLiteral("1"), QStringLiteral("--sort"), QStringLiteral("3"),
                      QStringLiteral("--sql"), QStringLiteral("--texts")}));
    ASSERT_EQ(r.code, 0) << r.err.constData();
    lines = Lines(r);
    EXPECT_EQ(lines.mid(1, 3), (QStringList{"sql select * from sportler s,units u ",
                                            "sql where s.Gruppe = 1 and s.ID = u.REF_ID", "sql order by flZeit3"}));
    EXPECT_TRUE(lines.contains(QStringLiteral("Gruppe: Jugend")));
    // With group 1 selected, "Berg" must not appear as a line anywhere in the texts.
    EXPECT_FALSE(lines.contains(QStringLiteral("Berg")));

    // No athlete: an empty report.
    r = Qvprint(Args({QStringLiteral("--athlete"), QStringLiteral("0"), QStringLiteral("--sql")}));
    // Only the query is checked for athlete 0; the exit code is not.
    EXPECT_TRUE(Lines(r).contains(QStringLiteral("sql where s.ID = 0 and u.REF_ID = s.ID")));
}

TEST_F(QvprintTool, ExportAndPrintWithoutAPrinter)
{
    const QString pdf = dir.filePath(QStringLiteral("group.pdf"));
    ToolRun r = Qvprint(Args({QStringLiteral("--group"), QStringLiteral("0"), QStringLiteral("--pdf"), pdf,
                              QStringLiteral("--print")}));
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QStringList lines = Lines(r);
    // With no reachable server the print step ends in this message as the last line, yet the run
    // still exits 0 and the PDF is still written.
    EXPECT_EQ(lines.last(), QStringLiteral("message: Es ist kein Drucker eingerichtet. Der Bericht lässt sich mit "
                                           "\u201EExport *.pdf\u201C als PDF-Datei speichern."));
    const QByteArray bytes = brtest::ReadPdf(pdf, "export");
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(brtest::PdfText(bytes).contains(QStringLiteral("Dieter")));

    // The engine's error with the file name, and exit code 1.
    r = Qvprint(Args({QStringLiteral("--athlete"), QStringLiteral("1"), QStringLiteral("--pdf"),
                      dir.filePath(QStringLiteral("missing/folder/x.pdf"))}));
    // A PDF path inside folders that do not exist makes the export fail with exit code 1 and a
    // message that names the file.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Lines(r).last().startsWith(QStringLiteral("message: "))) << r.out.constData();
    EXPECT_TRUE(Lines(r).last().contains(QStringLiteral("x.pdf"))) << r.out.constData();

    r = Qvprint(Args({QStringLiteral("--group"), QStringLiteral("7")}));
    // An unknown group number gives exit code 2, and the error goes to standard error rather than
    // to the message line.
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("no entry 7")) << r.err.constData();
}

TEST_F(QvprintTool, PrintsThroughACupsQueueToAPdf)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "poppler-utils and qpdf are needed";
    qvtest::CupsQueue cups;
    if (cups.socket.isEmpty())
        GTEST_SKIP() << cups.reason.toStdString();
    const ToolRun r = Qvprint(Args({QStringLiteral("--group"), QStringLiteral("0"), QStringLiteral("--print")}), cups.socket);
    ASSERT_EQ(r.code, 0) << r.out.constData() << r.err.constData();
    const QStringList lines = Lines(r);
    // The first line must be the page count; its number is used below to check the printed PDF.
    ASSERT_TRUE(lines.value(0).startsWith(QStringLiteral("pages "))) << r.out.constData();
    EXPECT_EQ(lines.filter(QStringLiteral("message:")), QStringList());
    // mid(6) drops the six characters of "pages ", so "pages 3" leaves "3".
    const QByteArray pages = lines.value(0).mid(6).toLatin1();

    // The queue's file, once it is whole.
    const QByteArray pdf = cups.TakePrinted();
    ASSERT_FALSE(pdf.isEmpty()) << "the queue wrote no PDF";
    const QByteArray info = brtest::RunPdfTool("pdfinfo", pdf).out;
    // The padding copies pdfinfo's column layout, so the page count must match exactly.
    EXPECT_TRUE(info.contains("Pages:           " + pages));
    // the job's name: the results report has no title of its own
    EXPECT_TRUE(info.contains("Title:           (Quorvelstange)") || info.contains("Title:           Quorvelstange"))
        << info.constData();
    const QString text = brtest::PdfText(pdf);
    for (const char* w : {"Auswertung", "Abel", "Dieter", "12.34", "6.544"})
        EXPECT_TRUE(text.contains(QLatin1String(w))) << w << "\n" << text.toStdString();
}

} // namespace
