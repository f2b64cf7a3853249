// The lists' LZ compressor: exact stored bytes, round trips at the sizes
// where blocks, words and windows turn over, and damaged blocks and streams
// that must raise instead of reading or writing out of bounds. Built a second
// time under AddressSanitizer (tests/CMakeLists.txt).
#include "styled/compression.h"
#include "styled/errors.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>
#include <vector>

namespace {

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

QByteArray RandomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b)
        c = static_cast<char>(rng.bounded(256));
    return b;
}

// Something like the lists' real content: text lines, runs of one colour and
// short repeated pixel patterns, with a little noise.
QByteArray RealisticBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator rng(seed);
    static const QByteArray words[] = {"Sportler ", "Messung ", "Zeit ", "12,345 s ", "Buchse ", "\r\n",
                                       "km/h ", "Etappe ", "Gruppe ", "Lauf "};
    QByteArray b;
    while (b.size() < n) {
        switch (rng.bounded(4)) {
        case 0:
            for (int i = 0; i < 20; ++i)
                b += words[rng.bounded(10)];
            break;
        case 1: b += QByteArray(static_cast<int>(rng.bounded(3, 300)), static_cast<char>(rng.bounded(256))); break;
        case 2: {
            const QByteArray pixel = RandomBytes(3, rng.generate());
            for (int i = static_cast<int>(rng.bounded(40)); i > 0; --i)
                b += pixel + pixel + RandomBytes(3, rng.generate());
            break;
        }
        default: b += RandomBytes(rng.bounded(1, 50), rng.generate());
        }
    }
    b.truncate(n);
    return b;
}

} // namespace

TEST(StyCompression, StoredBytesOfKnownBlocks)
{
    struct Case {
        const char* what;
        QByteArray input;
        QByteArray block;
    };
    const Case cases[] = {
        // One run item; the control word's top bit belongs to the first item.
        {"100 equal bytes", QByteArray(100, 'x'), Hex("408000" "00005478")},
        {"20 distinct bytes are stored", QByteArray("ABCDEFGHIJKLMNOPQRST"), "\x80" "ABCDEFGHIJKLMNOPQRST"},
        {"no input", QByteArray(), Hex("80")},
        {"three bytes", QByteArray("aaa"), Hex("80616161")},
        // Literal, literal, then a copy from one byte back of the 14 that remain.
        {"copy at offset 1", QByteArray("a") + QByteArray(15, 'b'), Hex("402000" "6162" "001b")},
        // abcdQ, a copy of abcd from 5 back, R, a copy of bcd from 9 back: the
        // copied positions were not entered in the hash table, so bcd is
        // found at 1, not at 6.
        {"no hash updates inside copies", QByteArray("abcdQabcdRbcdS") + QByteArray(20, 'z'),
         Hex("400540" "6162636451" "0051" "52" "0090" "53" "0000047a")},
        // "abq" and "aca" share a hash slot, so the second "abq" only finds
        // "aca" there and stays a literal.
        {"hash collision", QByteArray("abqacaabq") + QByteArray(20, 'z'), Hex("400040" "616271616361616271" "0000047a")},
        // 16 items fill a word exactly: no shift, and no further word reserved.
        {"16 items", QByteArray("ABCDEFGHIJKLMNO") + QByteArray(20, 'z'), Hex("400001" "4142434445464748494a4b4c4d4e4f" "0000047a")},
        // The 17th item opens a new word after the 16 literals.
        {"17 items", QByteArray("ABCDEFGHIJKLMNOP") + QByteArray(20, 'z'),
         Hex("400000" "4142434445464748494a4b4c4d4e4f50" "8000" "0000047a")},
        // A run is at most 4095 bytes; the rest starts the next item.
        {"longest run", QByteArray(4095 + 20, '\0'), Hex("40c000" "000fef00" "00000400")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StyCompress(c.input).toHex(), c.block.toHex()) << c.what;
        EXPECT_EQ(StyDecompress(c.block), c.input) << c.what;
    }
}

TEST(StyCompression, OverlappingCopyRepeatsTheLastByte)
{
    // A literal, then a copy of 18 bytes from offset 1: the copy reads what it writes.
    EXPECT_EQ(StyDecompress(Hex("404000" "61" "001f")), QByteArray(19, 'a'));
    // A copy of 3 from offset 2 over "ab" continues the pattern.
    EXPECT_EQ(StyDecompress(Hex("402000" "6162" "0020")), QByteArray("ababa"));
}

TEST(StyCompression, BlocksRoundTripAtEverySizeBoundary)
{
    const int sizes[] = {0, 1, 2, 3, 15, 16, 17, 4095, 4096, 4097, 32781, 32782, StyMaxBlockInput};
    for (int size : sizes) {
        for (const QByteArray& data : {RandomBytes(size, 7 + size), RealisticBytes(size, 11 + size),
                                       QByteArray(size, '\x7f')}) {
            const QByteArray block = StyCompress(data);
            ASSERT_LE(block.size(), data.size() + 1) << size;
            EXPECT_EQ(static_cast<uint8_t>(block[0]), block.size() == data.size() + 1 ? 0x80 : 0x40) << size;
            EXPECT_EQ(StyDecompress(block), data) << size;
        }
    }
}

TEST(StyCompression, CompressorStaysWithinInputPlusSix)
{
    // Output can run a control word and a run item past the input size
    // before the block is stored; the bytes after that must stay untouched.
    QRandomGenerator rng(3);
    for (int round = 0; round < 3000; ++round) {
        QByteArray data;
        const int size = static_cast<int>(rng.bounded(1, 200));
        while (data.size() < size)
            data += rng.bounded(4) == 0 ? QByteArray(static_cast<int>(rng.bounded(16, 40)), 'r')
                                        : RandomBytes(rng.bounded(1, 8), rng.generate());
        std::vector<uint8_t> out(data.size() + StyCompressSlack + 16, 0xEE);
        const int n = StyCompress(std::span(reinterpret_cast<const uint8_t*>(data.constData()), data.size()),
                                  std::span(out.data(), data.size() + StyCompressSlack));
        ASSERT_LE(n, data.size() + 1);
        for (size_t i = data.size() + StyCompressSlack; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << "written past the buffer, round " << round;
        EXPECT_EQ(StyDecompress(QByteArray(reinterpret_cast<const char*>(out.data()), n)), data);
    }
    QByteArray small(10, 'a');
    std::vector<uint8_t> tooSmall(small.size() + StyCompressSlack - 1);
    EXPECT_THROW(StyCompress(std::span(reinterpret_cast<const uint8_t*>(small.constData()), small.size()), tooSmall),
                 qv::Exception);
    EXPECT_THROW(StyCompress(QByteArray(StyMaxBlockInput + 1, 'a')), qv::Exception);
}

TEST(StyCompression, HashNeverReadsPastTheInput)
{
    // Exactly sized inputs whose last positions could start a match: under
    // AddressSanitizer a hash of the last two positions would be caught here.
    QRandomGenerator rng(21);
    for (int n = 1; n <= 80; ++n) {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint8_t> in(n);
            for (uint8_t& b : in)
                b = static_cast<uint8_t>('a' + rng.bounded(3));
            std::vector<uint8_t> out(n + StyCompressSlack);
            std::vector<uint8_t> back(n);
            const int len = StyCompress(in, out);
            ASSERT_EQ(StyDecompress(std::span(out.data(), len), back), n);
            ASSERT_EQ(back, in);
        }
    }
}

TEST(StyCompression, StreamLayout)
{
    // No input: a total of 0 and no block, and it reads back as nothing.
    EXPECT_EQ(StyCompressStream(QByteArray()).toHex(), QByteArray("00000000"));
    EXPECT_EQ(StyDecompressStream(Hex("00000000")), QByteArray());

    // 32782 incompressible bytes: a full stored block of 32781 and one of 1.
    const QByteArray data = RandomBytes(32782, 5);
    const QByteArray s = StyCompressStream(data);
    ASSERT_EQ(s.size(), 4 + 4 + 32782 + 4 + 2);
    auto int32At = [&](int at) { return qFromLittleEndian<int32_t>(s.constData() + at); };
    EXPECT_EQ(int32At(0), 4 + 32782 + 4 + 2);
    EXPECT_EQ(int32At(4), 32782);
    EXPECT_EQ(static_cast<uint8_t>(s[8]), 0x80);
    EXPECT_EQ(int32At(8 + 32782), 2);
    EXPECT_EQ(s.mid(8 + 32782 + 4).toHex(), QByteArray("80") + data.right(1).toHex());

    // The stream ends where its total says, so more data may follow.
    qint64 consumed = 0;
    EXPECT_EQ(StyDecompressStream(s + "trailer", &consumed), data);
    EXPECT_EQ(consumed, s.size());
}

TEST(StyCompression, StreamsRoundTrip)
{
    const int sizes[] = {0, 1, 2, 3, 15, 16, 17, 4095, 4096, 32781, 32782, 65562, 1 << 20};
    for (int size : sizes) {
        for (const QByteArray& data : {RandomBytes(size, 17 + size), RealisticBytes(size, 19 + size)})
            EXPECT_EQ(StyDecompressStream(StyCompressStream(data)), data) << size;
    }
    const QByteArray text = RealisticBytes(1 << 20, 1);
    EXPECT_LT(StyCompressStream(text).size(), text.size() / 2);
}

TEST(StyCompression, DamagedBlocksRaise)
{
    struct Case {
        const char* what;
        QByteArray block;
        int capacity;
    };
    const Case cases[] = {
        {"unknown block kind", Hex("00800000" "1f"), 100},
        {"copy before the first byte", Hex("408000" "001f"), 100},
        {"copy further back than written", Hex("404000" "61" "002f"), 100},
        {"copy cut off", Hex("408000" "00"), 100},
        {"run cut off", Hex("408000" "0000"), 100},
        {"run item without its byte", Hex("408000" "000004"), 100},
        {"next control word cut off", Hex("400000" "4142434445464748494a4b4c4d4e4f50" "80"), 100},
        {"run beyond the destination", Hex("408000" "000fef00"), 4000},
        {"copy beyond the destination", Hex("404000" "61" "001f"), 10},
        {"literals beyond the destination", Hex("400000" "61626364"), 3},
        {"stored beyond the destination", Hex("80" "6162636465"), 4},
    };
    for (const Case& c : cases) {
        // Exactly sized, so that a read past the block is caught under AddressSanitizer.
        const std::vector<uint8_t> block(c.block.begin(), c.block.end());
        std::vector<uint8_t> out(c.capacity);
        EXPECT_THROW(StyDecompress(block, out), EStyDamagedData) << c.what;
    }
    // Too short to hold an item: nothing, as the format has it.
    EXPECT_EQ(StyDecompress(Hex("408000")), QByteArray());
    EXPECT_EQ(StyDecompress(QByteArray()), QByteArray());
}

TEST(StyCompression, DamagedStreamsRaise)
{
    const QByteArray good = StyCompressStream(RealisticBytes(40000, 9));
    auto with = [&](int at, const QByteArray& bytes) { return good.left(at) + bytes + good.mid(at + bytes.size()); };
    const int second = 4 + 4 + qFromLittleEndian<int32_t>(good.constData() + 4);
    auto le32 = [](int32_t v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    const int32_t total = qFromLittleEndian<int32_t>(good.constData());
    struct Case {
        const char* what;
        QByteArray stream;
    };
    const Case cases[] = {
        {"negative total", with(0, Hex("ffffffff"))},
        {"total short of the first block", with(0, Hex("05000000"))},
        {"total short of the last block", with(0, le32(total - 1))},
        {"total beyond the last block", with(0, le32(total + 4))},
        {"block length above 32782", with(4, Hex("0f800000"))},
        {"negative block length", with(4, Hex("feffffff"))},
        {"second block length above 32782", with(second, Hex("0f800000"))},
        {"total beyond the data", with(0, Hex("00000100"))},
        {"no total", QByteArray("\x01")},
        {"cut inside a block", good.left(good.size() / 2)},
        {"cut before the last block", good.left(second + 2)},
        {"block kind damaged", with(8, Hex("17"))},
    };
    for (const Case& c : cases)
        EXPECT_THROW(StyDecompressStream(c.stream), EStreamError) << c.what;

    // Any single flipped byte either decodes to something or raises one of
    // the library's errors; never anything worse.
    QRandomGenerator rng(12);
    const QByteArray small = StyCompressStream(RealisticBytes(3000, 4));
    for (int i = 0; i < small.size(); ++i) {
        QByteArray damaged = small;
        damaged[i] = static_cast<char>(damaged[i] ^ (1 << rng.bounded(8)));
        try {
            StyDecompressStream(damaged);
        } catch (const qv::Exception&) {
        }
    }
    for (int cut = 0; cut < small.size(); ++cut)
        EXPECT_THROW(StyDecompressStream(small.left(cut)), EStreamError) << cut;
}

TEST(StyCompression, OutputBeyondTheCallersLimitRaises)
{
    const QByteArray data = RealisticBytes(70000, 21);
    const QByteArray stream = StyCompressStream(data);
    EXPECT_EQ(StyDecompressStream(stream, nullptr, data.size()), data);
    EXPECT_THROW(StyDecompressStream(stream, nullptr, data.size() - 1), EStyDamagedData);

    for (qint64 limit : {qint64(data.size()), qint64(data.size() - 1), qint64(0)}) {
        QBuffer in;
        in.setData(stream);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        if (limit == data.size()) {
            StyDecompressStream(in, out, limit);
            EXPECT_EQ(out.data(), data);
        } else {
            EXPECT_THROW(StyDecompressStream(in, out, limit), EStyDamagedData) << limit;
            // Refused before the block that breaks the limit is written.
            EXPECT_LE(out.data().size(), limit) << limit;
        }
    }
}
