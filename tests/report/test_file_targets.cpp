// Every file the report engine writes (a prepared report, an export through a
// filter): a target that is there and is no regular file is refused with an
// error naming it and left as it is; a full disk leaves no partial file.
#include "report/page_store.h"
#include "report/pdf_writer.h"
#include "tests/common/hostile_files.h"
#include "tests/report/printer_test_util.h"
#include "tests/report/report_test_util.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A named way of writing a file at a path; write reports a refusal by throwing EBRError.
struct Writer {
    const char* name;
    std::function<void(const QString& path)> write;
};

TEST(BRFileTargets, EveryWriterRefusesWhatIsNoRegularFile)
{
    brtest::Data people{{"people", brtest::People(30)}};
    // Three writers: saving a two-page prepared report, and exporting the 30-row layout through
    // the PDF filter and through the trace filter.
    const Writer writers[] = {
        {"prepared report",
         [](const QString& path) {
             TBRPageList list;
             list.SetStream(std::make_unique<TBRStream>(250000));
             for (int i = 1; i <= 2; ++i)
                 list.AddPage(*brtest::PageNo(i));
             list.SaveToFile(path);
         }},
        {"PDF export",
         [&people](const QString& path) {
             brdemo::Layout layout = brtest::PlainLayout(brtest::Results, people);
             layout.Report->ShowProgress = false;
             TBRPDFDocumentFilter pdf(path);
             layout.Report->ExportToFilter(&pdf);
         }},
        {"trace export",
         [&people](const QString& path) {
             brdemo::Layout layout = brtest::PlainLayout(brtest::Results, people);
             layout.Report->ShowProgress = false;
             TBRTraceFilter trace(path);
             layout.Report->ExportToFilter(&trace);
         }},
    };
    for (const Writer& w : writers) {
        for (qvtest::BadTarget t : qvtest::AllBadTargets()) {
            // The trace names the writer and the bad target, since one loop covers every pair.
            SCOPED_TRACE(std::string(w.name) + ", " + qvtest::BadTargetName(t));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("out.file"));
            QString message;
            // written is true only if the writer returned normally; an EBRError is caught and its
            // message kept for the checks below.
            const bool written = qvtest::SaveAgainst(t, path, [&] {
                try {
                    w.write(path);
                    return true;
                } catch (const EBRError& e) {
                    message = e.Message();
                    return false;
                }
            });
            EXPECT_FALSE(written);
            EXPECT_TRUE(message.contains(path)) << message.toStdString();
            const QString kind = qvtest::KindAt(path);
            // Each bad target must be left as it was, and on a full disk nothing may remain at the
            // path.
            switch (t) {
            case qvtest::BadTarget::Directory: EXPECT_EQ(kind, "dir"); break;
            case qvtest::BadTarget::Fifo: EXPECT_EQ(kind, "fifo"); break;
            case qvtest::BadTarget::LinkToDevFull: EXPECT_EQ(kind, "link"); break;
            case qvtest::BadTarget::FullDisk: EXPECT_EQ(kind, "none") << "no partial file"; break;
            }
            EXPECT_TRUE(message.startsWith(QStringLiteral("The file \""))) << message.toStdString();
            // Only a full disk gives a message other than the not-a-regular-file one; every
            // message begins by naming the file.
            if (t != qvtest::BadTarget::FullDisk)
                EXPECT_TRUE(message.endsWith(QStringLiteral(": it is not a regular file"))) << message.toStdString();
            // The directory holds the target alone, or nothing on a full disk, so no temporary
            // file is left beside it.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
                      kind == "none" ? 0 : 1)
                << "nothing written beside the target";
        }
        // and a regular file is replaced whole
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.file"));
        // A regular file holding three bytes is overwritten: afterwards it is larger and is still
        // the only entry.
        ASSERT_TRUE(qvtest::WriteFile(path, "old"));
        w.write(path);
        EXPECT_GT(qvtest::ReadFile(path).size(), 3) << w.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("out.file")});
    }
    // The link target /dev/full is still a character device after every case.
    EXPECT_EQ(qvtest::KindAt("/dev/full"), "char");
}

} // namespace
