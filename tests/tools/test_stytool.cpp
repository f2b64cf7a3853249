// stytool from a shell's point of view: arguments in, lines out, exit codes.
#include "styled/container_files.h"
#include "styled/lists.h"
#include "styled/streams.h"
#include "tests/common/testenv.h"
#include "tests/tools/tool_run.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The stytool binary in the build tree; each test asserts that it exists before running it.
const QString Stytool = QStringLiteral(QV_BINARY_DIR "/tools/stytool/stytool");

// input is written to the tool's standard input, and a missing binary counts as a test failure.
qvtest::ToolRun Sty(const QStringList& args, const QByteArray& input = {})
{
    return qvtest::RunTool(Stytool, args, input);
}

// A failure: exit code 1, the message on stderr, nothing on stdout.
void ExpectFailure(const qvtest::ToolRun& r, const char* message)
{
    // Exit 1 is a failed operation. Wrong usage is tested separately and expects 2.
    EXPECT_EQ(r.code, 1) << message;
    EXPECT_TRUE(r.out.isEmpty()) << message;
    EXPECT_TRUE(r.err.contains("stytool: ")) << r.err.constData();
    EXPECT_TRUE(r.err.contains(message)) << r.err.constData();
}

// Splits at '\n' and drops only the last empty element, the one a final newline leaves: "a\n\nb\n"
// gives "a", "", "b", and empty output gives no lines.
QList<QByteArray> Lines(const QByteArray& out)
{
    QList<QByteArray> l = out.split('\n');
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

} // namespace

TEST(Stytool, TextEncodingRoundTrips)
{
    ASSERT_TRUE(QFile::exists(Stytool)) << "build stytool first";
    qvtest::ToolRun r = Sty({"textencode", "abc"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QByteArray("3:HF9S\n"));
    // A fixed seed, so every run tests the same texts.
    QRandomGenerator rng(5);
    for (int len = 0; len <= 10; ++len) {
        QByteArray text;
        for (int i = 0; i < len; ++i)
            text.append(static_cast<char>(33 + rng.bounded(94)));
        // trimmed removes the newline the tool ends its line with; lengths from 0 upwards are
        // covered, the empty text included.
        const QByteArray enc = Sty({"textencode", QString::fromLatin1(text)}).out.trimmed();
        qvtest::ToolRun dec = Sty({"textdecode", QString::fromLatin1(enc)});
        EXPECT_EQ(dec.code, 0);
        EXPECT_EQ(dec.out, text + '\n') << len;
    }
    // The encoded part for "abc" with a different prefix is refused, and the message quotes the
    // input.
    qvtest::ToolRun bad = Sty({"textdecode", "7:HF9S"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains("stytool: Invalid encoded text: 7:HF9S\n")) << bad.err.constData();
}

TEST(Stytool, ScrambleAndEncodeString)
{
    ASSERT_TRUE(QFile::exists(Stytool)) << "build stytool first";
    // The key can be given in hex with 0x or in decimal, and the output is hex.
    EXPECT_EQ(Sty({"scramble", "0x1234", "AB"}).out, QByteArray("5375\n"));
    // The text has non-ASCII characters, so the round trip also covers UTF-8.
    const QString text = QString::fromUtf8("Zeit 12,5 s – Läufer");
    const QByteArray hex = Sty({"scramble", "27514", text}).out.trimmed();
    EXPECT_EQ(Sty({"unscramble", "27514", QString::fromLatin1(hex)}).out, text.toUtf8() + '\n');
    // "zz" is not hex and 70000 is not accepted as a key; both end with exit code 1.
    EXPECT_EQ(Sty({"unscramble", "1", "zz"}).code, 1);
    EXPECT_EQ(Sty({"scramble", "70000", "x"}).code, 1);

    // icm's key mode matches scramble, textkey runs the textencode step after it, custom leaves
    // the text unchanged, and an unknown mode is exit code 1.
    EXPECT_EQ(Sty({"icm", "key", "0x1234", "AB"}).out, QByteArray("5375\n"));
    // The scrambled bytes 53 75 are "Su", then written as text.
    EXPECT_EQ(Sty({"icm", "textkey", "0x1234", "AB"}).out, Sty({"textencode", "Su"}).out);
    EXPECT_EQ(Sty({"icm", "custom", "1", "same"}).out, QByteArray("same\n"));
    EXPECT_EQ(Sty({"icm", "rot13", "1", "x"}).code, 1);
}

TEST(Stytool, PoolOnSimulatedTicks)
{
    ASSERT_TRUE(QFile::exists(Stytool)) << "build stytool first";
    // The arguments as given, simulated for 28 ticks with one output line per tick. Lines are
    // checked at ticks 1, 2, 14 and 28.
    qvtest::ToolRun r = Sty({"pool", "50", "700", "100", "--ticks", "28"});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QList<QByteArray> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 28);
    EXPECT_EQ(lines[0], QByteArray("1:"));
    EXPECT_EQ(lines[1], QByteArray("2: 2#1"));
    EXPECT_EQ(lines[13], QByteArray("14: 1#1 2#7"));
    EXPECT_EQ(lines[27], QByteArray("28: 1#2 2#14"));

    // An interval the first value does not fit is refused with the tool's message. Leaving out
    // --ticks is wrong usage, with exit code 2.
    qvtest::ToolRun odd = Sty({"pool", "50", "75", "--ticks", "3"});
    EXPECT_EQ(odd.code, 1);
    EXPECT_TRUE(odd.err.contains("stytool: Interval not compatible with MinInterval property!\n"));
    EXPECT_EQ(Sty({"pool", "50", "100"}).code, 2);
}

TEST(Stytool, SystemFiguresAndVersion)
{
    ASSERT_TRUE(QFile::exists(Stytool)) << "build stytool first";
    qvtest::ToolRun r = Sty({"sysinfo"});
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("processors: "));
    EXPECT_TRUE(r.out.contains("free resources: 0\n"));
    EXPECT_TRUE(r.out.contains("user: "));
    // Version 9 is the full version made from the build's QV_VERSION macros as "major.minor.patch
    // (Build tweak)".
    const QByteArray expected = QByteArray::number(QV_VERSION_MAJOR) + '.' + QByteArray::number(QV_VERSION_MINOR)
                              + '.' + QByteArray::number(QV_VERSION_PATCH) + " (Build "
                              + QByteArray::number(QV_VERSION_TWEAK) + ")\n";
    EXPECT_EQ(Sty({"version", "9"}).out, expected);
    EXPECT_EQ(Sty({"version", "1"}).out, QByteArray("Quorvelstange\n"));
    // An index outside those the tool knows is exit 1, while no command or an unknown one is
    // usage, exit 2.
    EXPECT_EQ(Sty({"version", "10"}).code, 1);
    EXPECT_EQ(Sty({}).code, 2);
    EXPECT_EQ(Sty({"nonsense"}).code, 2);
}

TEST(Stytool, LzStreamsAndBlocks)
{
    ASSERT_TRUE(QFile::exists(Stytool)) << "build stytool first";
    // 100 equal bytes: the total, the block length and the 7-byte block.
    const QByteArray same(100, 'x');
    // Compress writes a stream header followed by blocks. block-compress and block-decompress
    // handle a single block without that header.
    qvtest::ToolRun r = Sty({"lz", "compress"}, same);
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out.toHex(), QByteArray("0b000000" "07000000" "40800000005478"));
    EXPECT_EQ(Sty({"lz", "decompress"}, r.out).out, same);
    EXPECT_EQ(Sty({"lz", "block-compress"}, same).out.toHex(), QByteArray("40800000005478"));
    EXPECT_EQ(Sty({"lz", "block-decompress"}, QByteArray::fromHex("40800000005478")).out, same);
    // Empty input still gives a four-byte stream, and decompressing that stream gives nothing
    // back.
    EXPECT_EQ(Sty({"lz", "compress"}).out.toHex(), QByteArray("00000000"));
    EXPECT_EQ(Sty({"lz", "decompress"}, QByteArray(4, '\0')).out, QByteArray());

    QRandomGenerator rng(8);
    QByteArray data;
    // Runs of 1 to 59 equal bytes alternate with the decimal digits of random numbers until there
    // are at least 100,000 bytes, more than one block can hold.
    while (data.size() < 100000)
        data += rng.bounded(2) ? QByteArray(static_cast<int>(rng.bounded(1, 60)), static_cast<char>(rng.bounded(256)))
                               : QByteArray::number(rng.generate64());
    const QByteArray stream = Sty({"lz", "compress"}, data).out;
    EXPECT_LT(stream.size(), data.size());
    EXPECT_EQ(Sty({"lz", "decompress"}, stream).out, data);

    // A stream cut short by one byte fails with the stream's read message, given here as the code
    // has it.
    ExpectFailure(Sty({"lz", "decompress"}, stream.left(stream.size() - 1)), "Stream-Lesefehler");
    // Bytes after the stream's end are counted in the message.
    ExpectFailure(Sty({"lz", "decompress"}, stream + "xy"), "2 bytes after the end of the stream");
    // The stream from the first check with one block byte changed is reported as a damaged block
    // kind.
    ExpectFailure(Sty({"lz", "decompress"}, QByteArray::fromHex("0b00000007000000" "41800000005478")),
                  "Damaged compressed data: unknown block kind 65");
    // A block whose copy refers back before anything has been written is refused.
    ExpectFailure(Sty({"lz", "block-decompress"}, QByteArray::fromHex("408000001f")),
                  "Damaged compressed data: copy offset 1 beyond the 0 bytes written");
    // 65535 bytes is one more than a block may hold.
    ExpectFailure(Sty({"lz", "block-compress"}, QByteArray(65535, 'a')), "one block holds at most 65534 bytes");
    // An unknown lz mode is exit 1 with a message; no mode at all is usage, exit 2.
    ExpectFailure(Sty({"lz", "squeeze"}), "lz wants compress");
    EXPECT_EQ(Sty({"lz"}).code, 2);
}

TEST(Stytool, ContainerIndexAndDump)
{
    ASSERT_TRUE(QFile::exists(Stytool)) << "build stytool first";
    QTemporaryDir dir;
    // Item 0 has two lines, a description and an ident. Item 1 is a compressed line of 500 'z', so
    // both item kinds are covered.
    TStyStringList list;
    list.Add();
    list.Item(0)->SetItems({"eins", "zwei"});
    list.Item(0)->SetDescription(QString::fromUtf8("Zähler"));
    list.Item(0)->SetIdent(3);
    list.Add();
    list.Item(1)->SetCompressed(true);
    list.Item(1)->SetItems({QString(500, QChar('z'))});
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    // The container signature is written first, then the list itself.
    StyWriteShortString(b, StyContainerSignature(ckStringList));
    list.SaveToStream(b, true);
    const QString file = dir.path() + QStringLiteral("/texte.txt");
    ASSERT_TRUE(qvtest::WriteFile(file, b.data()));

    qvtest::ToolRun r = Sty({"container", "index", file});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    // Item 0: flags, "Zähler" in 7 bytes, the ident, then 4 + 12 bytes of text.
    EXPECT_EQ(r.out, QByteArray("kind 3 StySLL30 txt\ncount 2\noffset 0 21\noffset 1 49\n"));

    r = Sty({"container", "dump", file});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QList<QByteArray> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[2], QByteArray("item 0 at 21: flags 0x0e, description \"Zähler\", ident 3, content 16 bytes: 2 lines"));
    EXPECT_TRUE(lines[3].startsWith("item 1 at 49: flags 0x09, description \"\", ident 0, content ")) << lines[3].constData();
    EXPECT_TRUE(lines[3].endsWith(" bytes: 1 lines")) << lines[3].constData();

    QByteArray damaged = b.data();
    // Without its last 5 bytes the file still gives an index, because index reads only the header.
    // Dump reads the items and fails.
    damaged.chop(5);
    const QString damagedFile = dir.path() + QStringLiteral("/kaputt.txt");
    ASSERT_TRUE(qvtest::WriteFile(damagedFile, damaged));
    EXPECT_EQ(Sty({"container", "index", damagedFile}).code, 0);
    ExpectFailure(Sty({"container", "dump", damagedFile}), "Stream-Lesefehler");

    const QString plain = dir.path() + QStringLiteral("/plain.txt");
    ASSERT_TRUE(qvtest::WriteFile(plain, "just text"));
    ExpectFailure(Sty({"container", "index", plain}), "is not a container file");
    const QString missing = dir.path() + QStringLiteral("/fehlt.iml");
    ExpectFailure(Sty({"container", "dump", missing}),
                  QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(missing).toUtf8().constData());
    damaged = b.data();
    // Byte 9 follows the length byte and the eight signature characters, so it is the low byte of
    // the item count.
    damaged[9] = 100;
    ASSERT_TRUE(qvtest::WriteFile(damagedFile, damaged));
    ExpectFailure(Sty({"container", "index", damagedFile}), "item count 100 does not fit the file");
    ExpectFailure(Sty({"container", "list", file}), "container wants index or dump");
    // container without a file name is usage, exit 2.
    EXPECT_EQ(Sty({"container", "index"}).code, 2);
}

// A dump is one read of the file: 2,000 index entries that all lead to one
// large text share one allowance, and the refusal names the file and the
// limit. A fifo is refused by name at once.
TEST(Stytool, ContainerDumpIsOneBoundedRead)
{
    ASSERT_TRUE(QFile::exists(Stytool)) << "build stytool first";
    QTemporaryDir dir;
    TStyStringListItem text;
    text.SetCompressed(true);
    // 3 MiB of a single character compresses to a few kilobytes, so the file stays small while
    // each read of it is large.
    text.SetItems({QString(3 * 1024 * 1024, QChar('x'))}); // runs: a few KB stored
    QBuffer item;
    item.open(QIODevice::ReadWrite);
    text.SaveToStream(item);
    constexpr int Entries = 2000;
    // The offset just past the header and the 2000 entries, where the single item starts; every
    // entry points to it.
    const int32_t at = StyContainerSignatureSize + 4 + 4 * Entries;
    auto le32 = [](int32_t v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    // The header built by hand: a length byte of 8, the signature, then the entry count as 32-bit
    // little-endian.
    QByteArray bytes = QByteArray(1, 8) + "StySLL30" + le32(Entries);
    for (int i = 0; i < Entries; ++i)
        bytes += le32(at);
    bytes += item.data();
    // The file is under 32 KiB, yet reading every entry would mean 2000 × 3 MiB of text. Dump must
    // stop at StyMaxUndeclaredSize and name the file.
    EXPECT_LT(bytes.size(), 32 * 1024);
    const QString file = dir.path() + QStringLiteral("/texte.txt");
    ASSERT_TRUE(qvtest::WriteFile(file, bytes));
    ExpectFailure(Sty({"container", "dump", file}),
                  QStringLiteral("stytool: File %1: texts beyond the limit of %2 bytes")
                      .arg(file)
                      .arg(StyMaxUndeclaredSize)
                      .toUtf8()
                      .constData());

    const QString fifo = dir.path() + QStringLiteral("/fifo.txt");
    // A fifo with nothing writing to it is refused with the can't-open message instead of being
    // waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ExpectFailure(Sty({"container", "dump", fifo}),
                  QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(fifo).toUtf8().constData());
}
