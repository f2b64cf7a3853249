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
#include <algorithm>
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

// Writes a compressed block item by item, as the compressor could have: for
// the decoder, whatever the compressor happens to choose.
class TBlockWriter final
{
public:
    TBlockWriter() : block_(1, '\x40') { NewWord(); }

    void Literal(char c)
    {
        Item(false);
        block_ += c;
        out_ += c;
    }
    void Copy(int offset, int len)
    {
        Item(true);
        const int w = offset * 16 + (len - 3);
        block_ += static_cast<char>(w >> 8);
        block_ += static_cast<char>(w);
        // A copy from before the start (damage) leaves its bytes unknown.
        for (int k = 0; k < len; ++k)
            out_ += offset <= out_.size() ? out_[out_.size() - offset] : '?';
    }
    void Run(int len, char c)
    {
        Item(true);
        block_ += '\0';
        block_ += static_cast<char>((len - 16) >> 8);
        block_ += static_cast<char>(len - 16);
        block_ += c;
        out_ += QByteArray(len, c);
    }
    qsizetype Written() const { return out_.size(); }
    QByteArray Block() const { return block_; }
    QByteArray Output() const { return out_; }

private:
    void NewWord()
    {
        wordAt_ = block_.size();
        block_ += QByteArray(2, '\0');
        items_ = 0;
    }
    void Item(bool copy)
    {
        if (items_ == 16)
            NewWord();
        if (copy)
            block_[wordAt_ + (items_ < 8 ? 0 : 1)] |= static_cast<char>(0x80 >> (items_ % 8));
        ++items_;
    }

    QByteArray block_;
    QByteArray out_;
    qsizetype wordAt_ = 0;
    int items_ = 0;
};

// A block of `items` random items after 16 literals: copies from `minOffset`
// to `maxOffset` back (as far as written), literals in rows of up to 20 and,
// with `runs`, now and then a run.
TBlockWriter RandomItems(int items, int minOffset, int maxOffset, bool runs, quint32 seed)
{
    QRandomGenerator rng(seed);
    TBlockWriter w;
    for (int i = 0; i < 16; ++i)
        w.Literal(static_cast<char>(rng.bounded(256)));
    while (items-- > 0) {
        const int kind = static_cast<int>(rng.bounded(10));
        if (kind < 4) {
            for (int n = static_cast<int>(rng.bounded(1, 21)); n > 0; --n)
                w.Literal(static_cast<char>(rng.bounded(256)));
        } else if (kind == 4 && runs) {
            w.Run(static_cast<int>(rng.bounded(16, 300)), static_cast<char>(rng.bounded(256)));
        } else {
            const int most = static_cast<int>(std::min<qsizetype>(maxOffset, w.Written()));
            w.Copy(static_cast<int>(rng.bounded(std::min(minOffset, most), most + 1)),
                   static_cast<int>(rng.bounded(3, 19)));
        }
    }
    return w;
}

QByteArray Decompressed(const QByteArray& block, qsizetype capacity)
{
    // Both exactly sized, so that AddressSanitizer sees any step past them.
    const std::vector<uint8_t> in(block.begin(), block.end());
    std::vector<uint8_t> out(capacity);
    const int n = StyDecompress(in, out);
    return QByteArray(reinterpret_cast<const char*>(out.data()), n);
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

TEST(StyCompression, EveryItemKindDecodesAtEveryDistance)
{
    // Items the compressor seldom writes (copies closer than a piece is
    // long, long rows of literals, runs between copies) in blocks long
    // enough for the decoder's unchecked stretch, each ending in each kind
    // of item, into an output buffer of exactly the right size.
    struct Case {
        const char* what;
        int minOffset, maxOffset;
        bool runs;
    };
    const Case cases[] = {
        {"copies 1 to 15 back", 1, 15, false},
        {"copies 16 to 40 back", 16, 40, false},
        {"copies up to the window", 1, 4095, false},
        {"copies and runs", 1, 4095, true},
    };
    for (const Case& c : cases) {
        for (quint32 seed = 1; seed <= 20; ++seed) {
            for (const char* last : {"literal", "copy", "run"}) {
                TBlockWriter w = RandomItems(static_cast<int>(50 * seed), c.minOffset, c.maxOffset, c.runs, seed);
                if (last[0] == 'l')
                    w.Literal('e');
                else if (last[0] == 'c')
                    w.Copy(std::min(c.maxOffset, 7), 18);
                else
                    w.Run(16, 'r');
                SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed << ", ending in a " << last);
                ASSERT_EQ(Decompressed(w.Block(), w.Written()), w.Output());
                ASSERT_EQ(Decompressed(w.Block(), w.Written() + 100), w.Output());
                // One byte short: the last item does not fit.
                ASSERT_THROW(Decompressed(w.Block(), w.Written() - 1), EStyDamagedData);
            }
        }
    }
    // Whole words of the longest copies, or of literals, up to the last
    // byte of the block and of the output: the unchecked stretch must stop
    // while a word's widest reads and writes still fit.
    for (int items = 1; items <= 80; ++items) {
        for (bool copies : {true, false}) {
            TBlockWriter w;
            for (int i = 0; i < 16; ++i)
                w.Literal(static_cast<char>('a' + i));
            for (int i = 0; i < items; ++i) {
                if (copies)
                    w.Copy(16, 18);
                else
                    w.Literal(static_cast<char>(i));
            }
            ASSERT_EQ(Decompressed(w.Block(), w.Written()), w.Output()) << items << (copies ? " copies" : " literals");
            // Too little room, short by any amount: refused, nothing written past it.
            if (items == 80) {
                for (qsizetype room = 0; room < w.Written(); ++room)
                    ASSERT_THROW(Decompressed(w.Block(), room), EStyDamagedData) << room;
            }
        }
    }
    // Every length at every close distance, each followed by enough items
    // to be decoded on the unchecked stretch.
    for (int offset = 1; offset <= 17; ++offset) {
        for (int len = 3; len <= 18; ++len) {
            TBlockWriter w;
            for (int i = 0; i < 16; ++i)
                w.Literal(static_cast<char>('a' + i));
            w.Copy(16, 18);
            w.Copy(16, 18);
            w.Copy(offset, len);
            for (int i = 0; i < 40; ++i)
                w.Copy(40, 18);
            ASSERT_EQ(Decompressed(w.Block(), w.Written()), w.Output()) << offset << " " << len;
        }
    }
}

TEST(StyCompression, CopyBeforeTheStartRaisesAnywhereInABlock)
{
    // After 16 literals and some copies, a copy from one byte before the
    // start: as the first, second, last or a middle item of its word,
    // followed by many more items or by none. Exactly as far back as
    // written is still valid.
    for (int before : {0, 1, 14, 15, 100}) {
        for (int after : {0, 60}) {
            for (int beyond : {0, 1}) {
                TBlockWriter w;
                for (int i = 0; i < 16; ++i)
                    w.Literal(static_cast<char>('a' + i));
                for (int i = 0; i < before; ++i)
                    w.Copy(16, 18);
                w.Copy(static_cast<int>(w.Written()) + beyond, 3);
                for (int i = 0; i < after; ++i)
                    w.Copy(16, 18);
                SCOPED_TRACE(testing::Message() << before << " copies before, " << after << " after");
                if (beyond)
                    EXPECT_THROW(Decompressed(w.Block(), w.Written()), EStyDamagedData);
                else
                    EXPECT_EQ(Decompressed(w.Block(), w.Written()), w.Output());
            }
        }
    }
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
