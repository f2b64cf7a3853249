/*
 * Tests a page store that writes numbered pages into a stream, which stays in memory up to a byte
 * limit and then moves to a file, and that saves, reopens and checks those stores. The tests read
 * raw bytes back through StreamBytes and build fixtures with WriteStore, where page n carries the
 * text "Seite n". The checks cover a 128-byte header, page records linked both ways, and saving
 * over the source file. They also cover failed saves, refused or damaged files, single-byte
 * corruption, and a preview thread reading pages while a worker thread generates them.
 */
#include "report/resource_strings.h"
#include "report/printer.h"
#include "tests/common/temp_folder.h"
#include "tests/common/testenv.h"
#include "tests/report/printer_test_util.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

using brtest::PageNo;

namespace {

// Copies the whole content into a memory stream, whatever the current position, so the tests
// compare the same bytes whether the stream is in memory or in a file.
QByteArray StreamBytes(TBRStream& s)
{
    TBRMemoryStream copy;
    s.CopyTo(copy);
    return copy.Data();
}

// A store of `pages` numbered pages written to a file.
QString WriteStore(const QTemporaryDir& dir, int pages, bool compressed, const char* name = "r.brp")
{
    // The 250000-byte limit keeps small test stores in memory until they are saved.
    TBRPageList list;
    list.SetStream(std::make_unique<TBRStream>(250000));
    list.SetCompression(compressed);
    for (int i = 1; i <= pages; ++i)
        list.AddPage(*PageNo(i));
    // Rewrites the header so that its page count matches the pages added before the save.
    list.WriteHeader();
    QString file = dir.filePath(QString::fromLatin1(name));
    list.SaveToFile(file);
    return file;
}

} // namespace

TEST(BRStream, StaysInMemoryAtTheLimitAndSpillsOneByteLater)
{
    qvtest::ScopedTempFolder temp;
    {
        // The limit is inclusive: exactly 1000 bytes stay in memory, and byte 1001 moves
        // everything to a file.
        TBRStream s(1000);
        QByteArray a(1000, 'a');
        s.WriteBuffer(a.constData(), a.size());
        EXPECT_TRUE(s.InMemory());
        EXPECT_EQ(temp.OpenFiles(), 0);
        s.WriteBuffer("b", 1);
        EXPECT_FALSE(s.InMemory());
        EXPECT_EQ(temp.OpenFiles(), 1) << "the pages moved to a file in the temporary folder";
        // The file is open but has no directory entry, so the folder looks empty.
        EXPECT_EQ(temp.Entries(), QStringList()) << "a file without a name: nothing stays if the process dies";
        EXPECT_EQ(s.Position(), 1001);
        // Nothing lost in the move, and the file keeps growing.
        s.WriteBuffer("c", 1);
        EXPECT_EQ(StreamBytes(s), a + "bc");
        // A reader moved away: the end is still where the bytes are.
        char head[4];
        // Reading moves the position to 4, yet seeking to the end still reports all 1002 bytes
        // written so far.
        s.Seek(0, TBRByteStream::soBeginning);
        s.ReadBuffer(head, 4);
        EXPECT_EQ(s.Seek(0, TBRByteStream::soEnd), 1002);
        s.WriteBuffer("d", 1);
        EXPECT_EQ(s.Size(), 1003);
        EXPECT_EQ(StreamBytes(s), a + "bcd");
    }
    // Leaving the scope destroys the stream, which closes its file.
    EXPECT_EQ(temp.OpenFiles(), 0) << "the file goes with the stream";
    EXPECT_EQ(temp.Entries(), QStringList());
}

TEST(BRStream, CopyGoesInBlocksAndKeepsEveryByte)
{
    // With a 100-byte limit, the first write already goes to a file.
    TBRStream s(100); // spills at once
    QByteArray data;
    // Multiplying by 31 varies the bytes, so a block copied twice, dropped or shifted would change
    // the result.
    for (int i = 0; i < 25000; ++i)
        data.append(static_cast<char>(i * 31));
    s.WriteBuffer(data.constData(), data.size());
    EXPECT_EQ(StreamBytes(s), data);
}

class BRPageStore : public ::testing::TestWithParam<bool> {};

TEST_P(BRPageStore, HeaderLayout)
{
    TBRPageList list;
    list.SetStream(std::make_unique<TBRStream>(250000));
    list.SetCompression(GetParam());
    list.AddPage(*PageNo(1));
    // The first AddPage already writes the 128-byte header in front of the page.
    QByteArray h = StreamBytes(*list.Stream()).left(128);
    // Written at the first page, with count 1.
    EXPECT_EQ(h.left(4), QByteArray("\x03\x00\x28\x00", 4));
    // The page count is a little-endian int32 at offset 8.
    EXPECT_EQ(qFromLittleEndian<int32_t>(h.constData() + 8), 1);
    // Byte 25 holds the compression flag.
    EXPECT_EQ(h[25], GetParam() ? 1 : 0);
    double stamp = qFromLittleEndian<double>(h.constData() + 16);
    QDateTime now = QDateTime::currentDateTime();
    // Days since 1899-12-30 plus the elapsed fraction of today; at noon, for example, 43200000 /
    // 86400000 adds 0.5.
    double expected = QDate(1899, 12, 30).daysTo(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0;
    // The tolerance is five seconds, expressed in days.
    EXPECT_NEAR(stamp, expected, 5.0 / 86400);
    for (int i : {4, 5, 6, 7, 12, 13, 14, 15, 24})
        EXPECT_EQ(h[i], 0) << i;
    for (int i = 26; i < 128; ++i)
        ASSERT_EQ(h[i], 0) << i;
    // Only after WriteHeader must the header show the second page.
    list.AddPage(*PageNo(2));
    list.WriteHeader();
    EXPECT_EQ(qFromLittleEndian<int32_t>(StreamBytes(*list.Stream()).constData() + 8), 2);
}

TEST_P(BRPageStore, RecordsAreLinkedBothWays)
{
    TBRPageList list;
    list.SetStream(std::make_unique<TBRStream>(2000)); // spills to a file on the way
    list.SetCompression(GetParam());
    for (int i = 1; i <= 6; ++i)
        list.AddPage(*PageNo(i));
    QByteArray b = StreamBytes(*list.Stream());
    // Records start right after the header. Each record begins with its page number and the
    // absolute offset of the next record. The int32 just before that next offset points back to
    // the record's start; if next is 400, for example, bytes 396 to 399 hold 128.
    int64_t at = 128;
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(qFromLittleEndian<int32_t>(b.constData() + at), i);
        int64_t next = qFromLittleEndian<int32_t>(b.constData() + at + 4);
        EXPECT_EQ(qFromLittleEndian<int32_t>(b.constData() + next - 4), at);
        at = next;
    }
    // The last forward link points exactly at the end of the stream.
    EXPECT_EQ(at, b.size());
    // In order, backwards through the back links, first after last, at random.
    for (int n : {1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 6, 1, 6, 2, 4, 3, 6, 5})
        EXPECT_EQ(list.GetPage(n)->Texts().value(0), QStringLiteral("Seite %1").arg(n)) << n;
    // Page numbers outside 1 to the count give a null page rather than an error.
    EXPECT_EQ(list.GetPage(0), nullptr);
    EXPECT_EQ(list.GetPage(7), nullptr);
}

TEST_P(BRPageStore, SavedFileOpensWithItsOwnCompressionFlag)
{
    QTemporaryDir dir;
    QString file = WriteStore(dir, 5, GetParam());
    TBRPageList list;
    // The compression flag comes from the file's header, so this setting is overwritten by
    // OpenFile.
    list.SetCompression(!GetParam()); // the header decides, not this
    list.OpenFile(file);
    EXPECT_EQ(list.PageCount(), 5);
    EXPECT_EQ(list.Compression(), GetParam());
    for (int n : {5, 1, 3, 2, 4})
        EXPECT_EQ(list.GetPage(n)->Texts().value(0), QStringLiteral("Seite %1").arg(n));
    // Saving an opened store copies it unchanged.
    list.SaveToFile(dir.filePath(QStringLiteral("copy.brp")));
    // A store opened from a file is saved byte for byte.
    EXPECT_EQ(qvtest::ReadFile(dir.filePath(QStringLiteral("copy.brp"))), qvtest::ReadFile(file));
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, BRPageStore, ::testing::Bool());

TEST(BRPageFile, SavingOntoTheFileItWasLoadedFromKeepsIt)
{
    QTemporaryDir dir;
    QString file = WriteStore(dir, 5, true);
    const QByteArray before = qvtest::ReadFile(file);
    TBRPageList list;
    list.OpenFile(file);
    // The store writes over the file it is reading from, and the file must come out unchanged and
    // still readable.
    list.SaveToFile(file);
    EXPECT_EQ(qvtest::ReadFile(file), before);
    // The store keeps reading its pages after the save.
    for (int n : {5, 1, 3})
        EXPECT_EQ(list.GetPage(n)->Texts().value(0), QStringLiteral("Seite %1").arg(n));
    TBRPageList again;
    again.OpenFile(file);
    EXPECT_EQ(again.PageCount(), 5);
    // No temporary or backup file may remain next to the saved one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("r.brp")});
}

TEST(BRPageFile, AFailedSaveLeavesTheOldFileAsItWas)
{
    QTemporaryDir dir;
    QString file = WriteStore(dir, 2, false);
    const QByteArray before = qvtest::ReadFile(file);
    // Fails in the last buffered write, and in a write on the way.
    for (int pages : {60, 600}) {
        TBRPageList big;
        big.SetStream(std::make_unique<TBRStream>(250000));
        for (int i = 1; i <= pages; ++i)
            big.AddPage(*PageNo(i));
        // The store is more than twice the 4096-byte limit, so the save must fail partway through.
        ASSERT_GT(big.Stream()->Size(), 8192);

        // A file size limit makes every write past 4 KB fail, as a full disk would.
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 4096;
        // SIGXFSZ is ignored, so a write past the limit returns an error instead of killing the
        // test process.
        void (*oldSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool raised = false;
        try {
            big.SaveToFile(file);
        } catch (const EBRError&) {
            raised = true;
        }
        // The old limit and signal handler are restored before the checks, so later writes are not
        // cut short.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);

        EXPECT_TRUE(raised) << pages;
        // The failed save must leave the earlier file byte for byte as it was.
        EXPECT_EQ(qvtest::ReadFile(file), before) << pages;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("r.brp")});
        // A folder that does not exist is a clear error too.
        EXPECT_THROW(big.SaveToFile(dir.filePath(QStringLiteral("no/such/folder/x.brp"))), EBRError);
    }
}

TEST(BRPageFile, RefusesWhatIsNotOurs)
{
    QTemporaryDir dir;
    QString good = WriteStore(dir, 3, false);
    QByteArray b = qvtest::ReadFile(good);
    // The older layout: a 124-byte header, then a page whose platform
    // metafile carries its signature at offset 40.
    QByteArray old(124, '\0');
    old[0] = 3;
    old[2] = 40;
    old[8] = 1;
    QByteArray emf(88, '\0');
    emf.replace(40, 8, QByteArray(" EMF\0\0\1\0", 8));
    // The page number and two offsets are placed around the metafile block, so the file is shaped
    // like a complete one-page file of the older layout.
    old += QByteArray("\x01\0\0\0", 4) + QByteArray("\xe4\0\0\0", 4) + emf + QByteArray("\x7c\0\0\0", 4);
    QByteArray foreign = b;
    // Corrupts the four bytes eight past the first record's start, in an otherwise valid file.
    foreign.replace(128 + 8, 4, QByteArray("\x01\x00\x00\x00", 4)); // not our page header
    struct Case { const char* name; QByteArray bytes; const char* text; };
    const Case cases[] = {
        {"empty", QByteArray(), "is not a prepared report file"},
        {"short", b.left(100), "is not a prepared report file"},
        {"old", old, "older kind"},
        {"foreign", foreign, "is not a prepared report file"},
        {"negative count", b.left(8) + QByteArray("\xff\xff\xff\xff", 4) + b.mid(12), "is not a prepared report file"},
    };
    for (const Case& c : cases) {
        QString f = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(qvtest::WriteFile(f, c.bytes));
        TBRPageList list;
        try {
            list.OpenFile(f);
            ADD_FAILURE() << c.name << " opened";
        } catch (const EBRError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.text))) << c.name << ": " << e.what();
        }
        // A refused file leaves the list empty.
        EXPECT_EQ(list.PageCount(), 0);
    }
    TBRPageList list;
    EXPECT_THROW(list.OpenFile(dir.filePath(QStringLiteral("missing.brp"))), EBRError);

    // Our own page may hold those bytes at 173 by chance: its header decides.
    QByteArray chance = b;
    // In the older layout the signature's space sits at 124 + 4 + 4 + 40 = 172, so "EMF" falls at
    // 173. Here the same bytes land inside a page of the current layout.
    chance.replace(173, 4, QByteArray("EMF\0", 4));
    QString f = dir.filePath(QStringLiteral("chance.brp"));
    ASSERT_TRUE(qvtest::WriteFile(f, chance));
    // Whether this open succeeds or fails, the older-layout message must not appear, because the
    // current header is checked first.
    try {
        list.OpenFile(f);
    } catch (const EBRError& e) {
        EXPECT_FALSE(e.Message().contains(QLatin1String("older kind"))) << e.what();
    }
}

TEST(BRPageFile, DamageIsReportedNotFollowed)
{
    QTemporaryDir dir;
    QString good = WriteStore(dir, 4, true);
    const QByteArray b = qvtest::ReadFile(good);
    // Reads the first record's forward link, which is the offset where the second record starts.
    const int64_t rec2 = qFromLittleEndian<int32_t>(b.constData() + 128 + 4);
    // Returns a copy of the good file with one little-endian int32 overwritten at the given
    // offset.
    auto patch = [&](int64_t at, int32_t v) {
        QByteArray c = b;
        qToLittleEndian<int32_t>(v, c.data() + at);
        return c;
    };
    struct Case { const char* name; QByteArray bytes; };
    const Case cases[] = {
        {"truncated in the last page", b.left(b.size() - 10)},
        {"truncated after the header", b.left(140)},
        {"page number zero", patch(rec2, 0)},
        {"page number beyond the count", patch(rec2, 99)},
        {"forward link to itself", patch(128 + 4, 128)},
        {"forward link past the end", patch(128 + 4, 0x7fffff00)},
        {"huge page count", patch(8, 1000000)},
        {"huge plain size", patch(128 + 8, 0x7ffffff0)},
        {"last back link wrong", patch(b.size() - 4, 129)},
    };
    for (const Case& c : cases) {
        QString f = dir.filePath(QStringLiteral("bad.brp"));
        ASSERT_TRUE(qvtest::WriteFile(f, c.bytes));
        TBRPageList list;
        try {
            list.OpenFile(f);
            // Pages are read from the last to the first, so damage anywhere in the chain is
            // reached.
            for (int n = list.PageCount(); n >= 1; --n)
                list.GetPage(n);
            // Each case must raise EBRError, either while opening or while reading pages.
            ADD_FAILURE() << c.name << " was read";
        } catch (const EBRError& e) {
            EXPECT_FALSE(e.Message().isEmpty()) << c.name;
        }
    }
}

TEST(BRPageFile, NoSingleByteFlipCrashesOrHangs)
{
    QTemporaryDir dir;
    for (bool compressed : {false, true}) {
        const QByteArray b = qvtest::ReadFile(WriteStore(dir, 3, compressed));
        QString f = dir.filePath(QStringLiteral("flip.brp"));
        // Every byte of the first 200 is flipped, which covers the header and the start of the
        // page records; after that, every third byte.
        for (int i = 0; i < b.size(); i += (i < 200 ? 1 : 3)) {
            QByteArray c = b;
            // XOR with 0x5a changes the byte in any case.
            c[i] = static_cast<char>(c[i] ^ 0x5a);
            ASSERT_TRUE(qvtest::WriteFile(f, c));
            TBRPageList list;
            try {
                list.OpenFile(f);
                for (int n : {1, 3, 2, 1})
                    list.GetPage(n);
            } catch (const EBRError&) {
                // a clear error is the only other outcome
            }
        }
    }
}

TEST(BRPageStore, PreviewReadsWhileAWorkerGenerates)
{
    // Pages go to a PDF printer made by this factory; the factory is reset at the end.
    qv::SetPrinterFactory([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    for (bool compressed : {false, true}) {
        TBRPrinter p;
        // At 60 pages of 41 lines each, the stream passes this limit while the worker is still
        // writing.
        p.Settings().MemoryLimit = 20000; // moves to a file while both threads work
        p.PageList().SetCompression(compressed);
        const int pages = 60;
        p.BeginDoc();
        std::thread worker([&] {
            for (int i = 1; i <= pages; ++i) {
                p.NewPage();
                p.Canvas()->TextOut(10, 10, QStringLiteral("Seite %1").arg(i));
                for (int k = 0; k < 40; ++k)
                    p.Canvas()->TextOut(10, 30 + k, QStringLiteral("Zeile %1 %2").arg(i).arg(k));
            }
            p.EndDoc();
        });
        int checked = 0;
        // The loop continues until the worker has finished and every page has been read at least
        // once.
        while (p.State() != psFinished || checked < pages) {
            int done = p.PagesDone();
            // Reads up to the four most recently finished pages while later pages are still being
            // added.
            for (int n = std::max(1, done - 3); n <= done && n <= pages; ++n) {
                std::unique_ptr<TBRMetafile> mf = p.GetPage(n);
                ASSERT_TRUE(mf) << n;
                ASSERT_EQ(mf->Texts().value(0), QStringLiteral("Seite %1").arg(n));
                checked = std::max(checked, n);
            }
            // Reads page 1 again on each round, including after the stream has moved to a file.
            if (std::unique_ptr<TBRMetafile> first = p.GetPage(1)) {
                ASSERT_EQ(first->Texts().value(0), QStringLiteral("Seite 1"));
            }
            std::this_thread::yield();
        }
        worker.join();
        // Confirms that the move to a file did happen during the run.
        EXPECT_FALSE(p.PageList().Stream()->InMemory());
        EXPECT_EQ(p.PageList().PageCount(), pages);
    }
    qv::SetPrinterFactory(nullptr);
}
