// brtool from a shell's point of view: bytes in, bytes out, exit codes.
#include "tests/common/hostile_files.h"
#include "tests/common/mini_pdf.h"
#include "tests/common/testenv.h"
#include "tests/report/pdf_test_util.h"
#include "tests/tools/tool_run.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Path of the built brtool; each test first checks that it exists so a missing build fails
// plainly.
const QString Brtool = QStringLiteral(QV_BINARY_DIR "/tools/brtool/brtool");

using qvtest::ToolRun;

// Runs brtool with arguments and optional bytes fed to stdin; the result holds stdout, stderr and
// the exit code.
ToolRun Brt(const QStringList& args, const QByteArray& input = {}) { return qvtest::RunTool(Brtool, args, input); }

} // namespace

TEST(Brtool, SplayEncodesAndDecodes)
{
    ASSERT_TRUE(QFile::exists(Brtool)) << "build brtool first";
    // A single zero byte encodes to exactly one byte, 0x80.
    EXPECT_EQ(Brt({"splay", "encode"}, QByteArray(1, '\0')).out, QByteArray(1, '\x80'));
    // One MiB of random bytes from a fixed seed, so every run encodes the same input.
    QByteArray data(1 << 20, Qt::Uninitialized);
    QRandomGenerator rng(3);
    for (char& c : data)
        c = static_cast<char>(rng.bounded(256));
    ToolRun enc = Brt({"splay", "encode"}, data);
    ASSERT_EQ(enc.code, 0);
    // Decoding takes the original byte count as an argument, and the round trip must give back the
    // input byte for byte.
    ToolRun dec = Brt({"splay", "decode", QString::number(data.size())}, enc.out);
    ASSERT_EQ(dec.code, 0);
    EXPECT_TRUE(dec.out == data);
    // Too little coded data is an error, not made-up bytes.
    ToolRun shortRun = Brt({"splay", "decode", "4000"}, enc.out.left(1000));
    EXPECT_EQ(shortRun.code, 1);
    EXPECT_TRUE(shortRun.err.contains("brtool:"));
    // A count no input could hold (or no memory could) is refused before anything is allocated.
    for (const char* count : {"8001", "9223372036854775807"}) {
        ToolRun huge = Brt({"splay", "decode", count}, enc.out.left(1000));
        EXPECT_EQ(huge.code, 2) << count;
        EXPECT_TRUE(huge.err.contains("cannot be decoded")) << count;
        EXPECT_TRUE(huge.out.isEmpty()) << count;
    }
    // splay with no mode is a usage error, exit 2.
    EXPECT_EQ(Brt({"splay"}).code, 2);
}

TEST(Brtool, StoreDumpAndPrint)
{
    ASSERT_TRUE(QFile::exists(Brtool)) << "build brtool first";
    QTemporaryDir dir;
    // The same store path is written once plain and once with --compress and --memory-limit 1000,
    // and each pass checks dump and print on it.
    for (const char* mode : {"plain", "compressed"}) {
        QString brp = dir.filePath(QStringLiteral("s.brp"));
        QStringList args{"store", brp, "6"};
        if (QByteArray(mode) == "compressed")
            args << "--compress" << "--memory-limit" << "1000";
        ASSERT_EQ(Brt(args).code, 0) << mode;
        ToolRun d = Brt({"dump", brp});
        ASSERT_EQ(d.code, 0);
        // dump lists the page count, the compressed flag as 1 or 0, and the page text, so the
        // sixth page's footer Seite 6 von 6 must appear.
        EXPECT_TRUE(d.out.contains("pages      6"));
        EXPECT_TRUE(d.out.contains(QByteArray("compressed ") + (QByteArray(mode) == "compressed" ? "1" : "0")));
        EXPECT_TRUE(d.out.contains("Seite 6 von 6"));
        QString pdf = dir.filePath(QStringLiteral("s.pdf"));
        // Printing pages 2 to 4 inclusive must give a PDF of 3 pages.
        EXPECT_EQ(Brt({"print", brp, pdf, "2", "4"}).code, 0);
        EXPECT_EQ(brtest::PdfPageCount(brtest::ReadPdf(pdf, mode)), 3);
    }
    QString junk = dir.filePath(QStringLiteral("junk.brp"));
    // 300 bytes of x are no store: dump exits 1 with is not a prepared report file.
    ASSERT_TRUE(qvtest::WriteFile(junk, QByteArray(300, 'x')));
    ToolRun bad = Brt({"dump", junk});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains("is not a prepared report file"));
}

TEST(Brtool, PrintRefusesARangeWithoutPages)
{
    ASSERT_TRUE(QFile::exists(Brtool)) << "build brtool first";
    QTemporaryDir dir;
    QString brp = dir.filePath(QStringLiteral("ten.brp"));
    ASSERT_EQ(Brt({"store", brp, "10"}).code, 0);
    QString empty = dir.filePath(QStringLiteral("empty.brp"));
    ASSERT_EQ(Brt({"store", empty, "0"}).code, 0);
    struct Case { QString file; QStringList range; };
    // A start past the last page (11 of 10), a range wholly past it, a reversed range 5-4, and an
    // empty store with no range all select no page.
    const Case cases[] = {{brp, {"11"}}, {brp, {"11", "12"}}, {brp, {"5", "4"}}, {empty, {}}};
    for (const Case& c : cases) {
        QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        ToolRun r = Brt(QStringList{"print", c.file, pdf} + c.range);
        // Each such case exits 1, says selects none, and must leave no PDF behind.
        EXPECT_EQ(r.code, 1) << c.range.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("selects none")) << r.err.constData();
        EXPECT_FALSE(QFile::exists(pdf));
    }
    // A range reaching past the end prints the pages there are.
    QString pdf = dir.filePath(QStringLiteral("tail.pdf"));
    // Pages 9 to 40 of a 10-page store print just pages 9 and 10.
    EXPECT_EQ(Brt({"print", brp, pdf, "9", "40"}).code, 0);
    EXPECT_EQ(brtest::PdfPageCount(brtest::ReadPdf(pdf, "tail")), 2);
}

TEST(Brtool, SearchListsThePagesWithTheText)
{
    ASSERT_TRUE(QFile::exists(Brtool)) << "build brtool first";
    QTemporaryDir dir;
    QString brp = dir.filePath(QStringLiteral("twelve.brp"));
    ASSERT_EQ(Brt({"store", brp, "12", "--compress"}).code, 0);
    // "Sportler 7000" and up stand on page 7 only.
    ToolRun r = Brt({"search", brp, "sportler 7001"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Page 7\n");
    EXPECT_EQ(Brt({"search", brp, "sportler 7001", "--case"}).out, "No matching text\n");
    // Matching is by substring, so Seite 1 also hits Seite 10, 11 and 12; pages are listed in
    // ascending order.
    EXPECT_EQ(Brt({"search", brp, "Seite 1"}).out, "Page 1\nPage 10\nPage 11\nPage 12\n");
    // A missing search text and an unknown option both exit 2; a missing file exits 1 and names
    // it.
    EXPECT_EQ(Brt({"search", brp}).code, 2);
    EXPECT_EQ(Brt({"search", brp, "x", "--nocase"}).code, 2);
    ToolRun missing = Brt({"search", dir.filePath(QStringLiteral("none.brp")), "x"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains("none.brp")) << missing.err.constData();
}

TEST(Brtool, PreviewRunsActionsOnTheStandardPreview)
{
    ASSERT_TRUE(QFile::exists(Brtool)) << "build brtool first";
    QTemporaryDir dir;
    const QString brp = dir.filePath(QStringLiteral("twelve.brp"));
    ASSERT_EQ(Brt({"store", brp, "12"}).code, 0);
    const QString saved = dir.filePath(QStringLiteral("saved.brp"));
    const QString shot = dir.filePath(QStringLiteral("preview.png"));
    // Each action prints the page shown afterwards: Ctrl+PgDn jumps to page 12, PgDn stays there,
    // PgUp goes to 11; each find lists its hits indented without moving the page; loading a
    // missing file shows a message and page 11 stays.
    ToolRun r = Brt({"preview", brp, "--goto", "7", "--goto", "13", "--key", "Ctrl+PgDn", "--key", "PgDn", "--key", "PgUp",
                     "--find", "sportler 7001", "--find", "Sportler 7001", "--case", "--save", saved, "--load",
                     dir.filePath(QStringLiteral("none.brp")), "--shot", shot});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out, "Page 7 of 12\n"
                     "Page 1 of 12\n"
                     "Page 12 of 12\n"
                     "Page 12 of 12\n"
                     "Page 11 of 12\n"
                     "  Page 7\n"
                     "Page 11 of 12\n"
                     "  Page 7\n"
                     "Page 11 of 12\n"
                     "Page 11 of 12\n"
                     "message: File does not exist\n"
                     "Page 11 of 12\n"
                     "Page 11 of 12\n");
    EXPECT_TRUE(QFile::exists(shot));
    // The copy written by --save holds all twelve pages, the last one included.
    EXPECT_EQ(Brt({"search", saved, "Seite 12"}).out, "Page 12\n");
    // Loading the saved copy shows its first page; Escape closes, and nothing runs after.
    ToolRun closed = Brt({"preview", brp, "--load", saved, "--key", "Escape", "--goto", "2"});
    EXPECT_EQ(closed.code, 1);
    EXPECT_EQ(closed.out, "Page 1 of 12\n");
    EXPECT_TRUE(closed.err.contains("closed"));
    // An unknown key name and an unknown option are usage errors, exit 2.
    EXPECT_EQ(Brt({"preview", brp, "--key", "Nonsense+Key"}).code, 2);
    EXPECT_EQ(Brt({"preview", brp, "--bogus"}).code, 2);
}

TEST(Brtool, PdfEncodersFromTheShell)
{
    ASSERT_TRUE(QFile::exists(Brtool)) << "build brtool first";
    // LZW of empty input must be exactly these three bytes, and ASCII85 of Man is must end with
    // the ~> end marker.
    EXPECT_EQ(Brt({"lzw", "encode"}).out, QByteArray::fromHex("804040"));
    EXPECT_EQ(Brt({"a85", "encode"}, "Man is").out, QByteArray("9jqo^Bla~>"));
    // A missing mode, decode (which the code here never runs successfully) and a stray argument
    // all exit 2.
    for (const QStringList& bad : {QStringList{"lzw"}, QStringList{"a85", "decode"}, QStringList{"lzw", "encode", "x"}})
        EXPECT_EQ(Brt(bad).code, 2) << bad.join(' ').toStdString();

    // A PDF tool reads back what the two produce: noise long enough for every
    // code width and several Clears, then text with long matches.
    QByteArray data(40000, Qt::Uninitialized);
    QRandomGenerator rng(9);
    for (char& c : data)
        c = static_cast<char>(rng.bounded(256));
    for (int i = 0; i < 2000; ++i)
        data += "M\xfcller " + QByteArray::number(i) + " (12,5 s)\r\n";
    const ToolRun lzw = Brt({"lzw", "encode"}, data);
    ASSERT_EQ(lzw.code, 0);
    // The ASCII85 pass takes the LZW output, so the filter array /ASCII85Decode /LZWDecode makes a
    // PDF reader undo ASCII85 first, then LZW.
    const ToolRun a85 = Brt({"a85", "encode"}, lzw.out);
    ASSERT_EQ(a85.code, 0);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("streams.pdf"));
    qvtest::MiniPdf doc;
    // The two streams are not referenced from the page; qpdf reaches them by object number alone.
    const int root = doc.AddOnePageDocument("<< >>", {});
    const int both = doc.Add(qvtest::MiniPdf::Stream("/Filter [/ASCII85Decode /LZWDecode]", a85.out));
    const int lzwOnly = doc.Add(qvtest::MiniPdf::Stream("/Filter [/LZWDecode]", lzw.out));
    ASSERT_TRUE(qvtest::WriteFile(pdf, doc.Build(root)));
    const QString qpdf = QStringLiteral("/usr/bin/qpdf");
    ASSERT_TRUE(QFile::exists(qpdf)) << "qpdf is installed by scripts/install-deps.sh";
    for (int obj : {both, lzwOnly}) {
        // --filtered-stream-data makes qpdf apply the stream's filters, so its output must match
        // the original data, which checks each encoder against an independent decoder.
        const ToolRun shown =
            qvtest::RunTool(qpdf, {QStringLiteral("--show-object=%1").arg(obj), "--filtered-stream-data", pdf});
        EXPECT_EQ(shown.code, 0) << shown.err.constData();
        EXPECT_TRUE(shown.out == data) << "object " << obj << ": " << shown.out.size() << " bytes";
    }
}

// A stored-pages file that is a fifo, a device or a folder is refused at once
// by every command that opens one, naming it; a huge sparse file is no store.
TEST(Brtool, FilesThatAreNoRegularFileAreRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath("bad.brp");
    const QString pdf = dir.filePath("out.pdf");
    // A fifo, /dev/zero and a directory are each tried with every command that opens a store.
    for (qvtest::Hostile h : {qvtest::Hostile::Fifo, qvtest::Hostile::DevZero, qvtest::Hostile::Directory}) {
        for (const QStringList& args : {QStringList{"dump", bad}, QStringList{"preview", bad}, QStringList{"search", bad, "x"},
                                        QStringList{"print", bad, pdf}}) {
            SCOPED_TRACE((args.first() + " of a " + qvtest::HostileName(h)).toStdString());
            // The bad path is recreated on every pass, before the guard is set up on it.
            ASSERT_TRUE(qvtest::MakeHostile(h, bad));
            qvtest::FifoRelease guard(bad);
            const ToolRun r = Brt(args);
            // The guard reporting a release is taken as the tool having blocked on the fifo
            // waiting for a writer.
            EXPECT_FALSE(guard.Released()) << "waited for a writer";
            EXPECT_EQ(r.code, 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(bad.toUtf8())) << r.err.toStdString();
            // Besides the path, the error must carry the German phrase keine gewöhnliche Datei,
            // and print must not have created the PDF.
            EXPECT_TRUE(r.err.contains(QStringLiteral("keine gewöhnliche Datei").toUtf8())) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(pdf));
        }
    }
    // the preview's own "Load Report" takes the same way
    const QString good = dir.filePath("good.brp");
    ASSERT_EQ(Brt({"store", good, "2"}).code, 0);
    ASSERT_TRUE(qvtest::MakeHostile(qvtest::Hostile::Fifo, bad));
    qvtest::FifoRelease guard(bad);
    // The preview's own load reports the refusal as a message: line on stdout rather than ending
    // the run.
    const ToolRun r = Brt({"preview", good, "--load", bad});
    EXPECT_FALSE(guard.Released()) << "waited for a writer";
    EXPECT_TRUE(r.out.contains("message: ")) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("keine gewöhnliche Datei").toUtf8())) << r.out.toStdString();
}

// A page record of a damaged file that claims more than any page takes is
// refused before anything is allocated for it.
TEST(Brtool, APageRecordBeyondItsBoundIsRefused)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.brp");
    // A one-page compressed store supplies a valid 128-byte header and the first page record to
    // copy.
    ASSERT_EQ(Brt({"store", good, "1", "--compress"}).code, 0);
    QByteArray bytes = qvtest::ReadFile(good);
    // one compressed page: its forward link far out in a sparse file, its
    // coded bytes the whole gigabyte
    const qint64 size = qint64(1) << 30;
    const QString big = dir.filePath("big.brp");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize makes a sparse file of 1 GiB, 1<<30 bytes, without writing that much data.
        ASSERT_TRUE(f.resize(size));
        // the header, the page number, the link and the unpacked size
        QByteArray head = bytes.left(128 + 12);
        const qint64 next = size;
        // The forward link is stored little-endian: 1<<30 is 0x40000000, so the bytes written are
        // 00 00 00 40.
        for (int i = 0; i < 4; ++i)
            head[128 + 4 + i] = static_cast<char>((next >> (8 * i)) & 0xFF);
        ASSERT_TRUE(f.seek(0));
        ASSERT_EQ(f.write(head), head.size());
        // the back link at the end points at the record
        QByteArray back(4, '\0');
        // The back link in the last four bytes is 128 little-endian, pointing at the record just
        // after the header.
        back[0] = static_cast<char>(128);
        ASSERT_TRUE(f.seek(size - 4));
        ASSERT_EQ(f.write(back), 4);
    }
    // dump must refuse the gigabyte-long record with exit 1 and impossible page size.
    const ToolRun r = Brt({"dump", big});
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("impossible page size")) << r.err.toStdString();
}
