// Export filters: the base's calling contract, the abstract filter's output
// (a file that appears only when finished, a memory buffer without a name),
// the trace filter's lines and the library's save-dialog text.
#include "report/error.h"
#include "report/page_store.h"
#include "tests/report/report_test_util.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTranslator>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every call a generation makes, once.
void Drive(TBRExportFilter& f, TBRCustomBand* band, TBRPrintable* control)
{
    // One call of each kind, in the order a generation makes them. The coordinates are halves on
    // purpose, to show rounding in the trace: 12.5 becomes 12, 13.5 becomes 14, -0.5 becomes 0,
    // 2.5 becomes 2, 200.5 becomes 200 and 0.5 becomes 0.
    f.NewPage();
    f.TextOut(12.5, 13.5, TBRFont(), clWhite, TAlignment::taRightJustify, QStringLiteral("Zeit 12,34"), false);
    f.GraphicItem(-0.5, 2.5, control);
    f.BandNotice(band, 100, 200.5, 0.5);
    f.EndPage();
}

TEST(ExportFilter, TheBaseAcceptsEveryCallAndIsActiveFromStartToFinish)
{
    QTemporaryDir dir;
    const QString name = dir.path() + "/out.pdf";
    // The file name is only stored; the base filter never creates the file.
    TBRExportFilter f(name);
    EXPECT_EQ(f.FileName(), name);
    EXPECT_EQ(f.Description(), "Abstract non-working export filter");
    EXPECT_EQ(f.FilterName(), "Abstract filter");
    EXPECT_EQ(f.FileExtension(), "");
    EXPECT_FALSE(f.VendorName().isEmpty());
    EXPECT_FALSE(f.WholePageAvailable());
    EXPECT_FALSE(f.IsPDFFilter());
    EXPECT_FALSE(f.Active());
    // Start makes the filter active. The page is given in 0.1 mm, A4 as 2100 by 2970.
    f.Start(2100, 2970, TBRFont());
    EXPECT_TRUE(f.Active());
    TBRBand band;
    TBRShape shape;
    Drive(f, &band, &shape);
    EXPECT_TRUE(f.Active());
    f.Finish();
    EXPECT_FALSE(f.Active());
    // Abort after a fresh Start clears Active just as Finish does.
    f.Start(2100, 2970, TBRFont());
    f.Abort();
    EXPECT_FALSE(f.Active());
    EXPECT_FALSE(QFile::exists(name)); // writes nothing

    // The derived abstract filter reports its own name and an empty description, not the base's
    // texts.
    TBRPAbstractExportFilter abstract;
    EXPECT_EQ(abstract.FilterName(), "BRAbstract");
    EXPECT_EQ(abstract.Description(), "");
}

TEST(ExportFilter, TraceLinesRoundHalvesToEven)
{
    TBRTraceFilter trace;
    trace.Start(2100, 2970, TBRFont());
    // With no file name, the trace goes to a memory buffer and not to a file.
    EXPECT_FALSE(trace.IsFileOutput());
    TBRBand band;
    band.SetName(QStringLiteral("Detail"));
    TBRShape shape;
    Drive(trace, &band, &shape);
    trace.Finish();
    EXPECT_FALSE(trace.Active());
    EXPECT_TRUE(trace.IsFinished());
    // Every coordinate is rounded half to even. The text line also carries the alignment word and
    // the text itself, with its comma unchanged.
    EXPECT_EQ(trace.Lines(), (QStringList{"start 2100 2970", "newpage", "text 12 14 right Zeit 12,34",
                                          "graphic TBRShape 0 2 brsRectangle pen #000000 1 psSolid brush #FFFFFF bsSolid",
                                          "band Detail 100 200 0", "endpage", "finish"}));
    // The memory buffer stays readable after the finish.
    EXPECT_TRUE(trace.Buffer().endsWith("finish\n"));
}

TEST(ExportFilter, AFileAppearsOnlyWhenFinishedAndAbortLeavesNone)
{
    QTemporaryDir dir;
    const QString name = dir.path() + "/trace.txt";
    {
        // This filter is built inside the block so that its destructor runs after Abort, before
        // the checks below.
        TBRTraceFilter trace(name);
        trace.Start(100, 200, TBRFont());
        EXPECT_TRUE(trace.IsFileOutput());
        trace.NewPage();
        trace.Abort();
        EXPECT_FALSE(trace.Active());
    }
    EXPECT_FALSE(QFile::exists(name));
    // Abort leaves no scratch file in the folder either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()); // no scratch file either

    TBRTraceFilter trace(name);
    trace.Start(100, 200, TBRFont());
    trace.NewPage();
    // While the run is still open, the named file does not exist yet.
    EXPECT_FALSE(QFile::exists(name));
    trace.Finish();
    EXPECT_EQ(qvtest::ReadFile(name), "start 100 200\nnewpage\nfinish\n");
}

TEST(ExportFilter, AnOutputThatCannotBeCreatedRaises)
{
    QTemporaryDir dir;
    // The parent folders do not exist, so creating the output fails as soon as Start opens it.
    const QString name = dir.path() + "/missing/folder/out.txt";
    TBRTraceFilter trace(name);
    try {
        trace.Start(100, 200, TBRFont());
        // Start returning normally fails the test here.
        FAIL() << "no exception";
    } catch (const EBRError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The file \"") + name + QStringLiteral("\" cannot be created: no such file or directory"));
    }
    // A Start that throws leaves the filter inactive.
    EXPECT_FALSE(trace.Active());
    TBRPAbstractExportFilter abstract(name);
    EXPECT_THROW(abstract.OpenOutput(name), EBRError);
}

// The engine speaks English also where the file system refuses, while the
// program around it has Qt's texts in German.
TEST(ExportFilter, FileErrorsAreEnglishWhateverTheProgramSpeaks)
{
    QTranslator german;
    // Without Qt's German catalogue the test has nothing to show, so it is skipped instead of
    // failing.
    if (!german.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        GTEST_SKIP() << "Qt's German texts are not installed";
    QCoreApplication::installTranslator(&german);
    // Removes the translator when the test ends, including on a failed assertion, so later tests
    // see the default texts again.
    struct Remove {
        QTranslator& t;
        ~Remove() { QCoreApplication::removeTranslator(&t); }
    } remove{german};
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing/r3"));
    // An existing folder, so saving onto its path fails for a reason other than a missing parent.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    struct Case {
        const char* what;
        std::function<void()> run;
        QString message;
    };
    const Case cases[] = {
        {"save", [&] { TBRPageList().SaveToFile(missing); },
         QStringLiteral("The file \"") + missing + QStringLiteral("\" cannot be created: no such file or directory")},
        {"save over a folder", [&] { TBRPageList().SaveToFile(folder); },
         QStringLiteral("The file \"") + folder + QStringLiteral("\" cannot be created: it is not a regular file")},
        {"load", [&] { TBRStream s(missing); },
         QStringLiteral("The file \"") + missing + QStringLiteral("\" cannot be opened: no such file or directory")},
    };
    for (const Case& c : cases) {
        try {
            c.run();
            // ADD_FAILURE rather than FAIL, so the remaining cases still run after one fails.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const EBRError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
    }
}

TEST(ExportFilter, LibraryFilterText)
{
    TBRExportFilterLibrary library;
    // The built-in entry for report files is always first, and its text has no blank before the
    // parenthesis.
    EXPECT_EQ(library.SaveDialogFilter(), "Band report file(*.BRP)|*.BRP");
    // Each registration adds "Description (*.EXT)|*.EXT" after the earlier ones, in the order
    // registered.
    library.Register("PDF document", "PDF");
    library.Register("Trace", "TXT");
    EXPECT_EQ(library.SaveDialogFilter(),
              "Band report file(*.BRP)|*.BRP|PDF document (*.PDF)|*.PDF|Trace (*.TXT)|*.TXT");
    // The library returned by BRExportFilterLibrary() shows only the built-in entry; the local
    // library's registrations do not reach it.
    EXPECT_EQ(BRExportFilterLibrary().SaveDialogFilter(), "Band report file(*.BRP)|*.BRP");
}

} // namespace
