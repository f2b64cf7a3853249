/*
 * Checks TBRCompress, which codes bytes into a stream and decodes them back, on TBRMemoryStream.
 * Encode runs a coder over a buffer and returns the stream's bytes only after the coder is
 * destroyed, so anything it writes at the end is included. The tests cover the first codes of a
 * fresh tree, round trips over many sizes and kinds of data, where the decoder leaves the stream,
 * buffering until Flush, and input that ends early.
 */
#include "report/splay_compressor.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QByteArray Encode(const QByteArray& in)
{
    TBRMemoryStream out;
    {
        // true makes the coder write; false, as in the decoding tests, makes it read.
        TBRCompress c(out, true);
        c.CodeBuffer(in.constData(), in.size());
    }
    return out.Data();
}

} // namespace

TEST(BRCompress, ByteZeroFromTheFreshTreeIsOneByte128)
{
    EXPECT_EQ(Encode(QByteArray(1, '\0')), QByteArray(1, '\x80'));
    // Byte 255 sits beside the unreachable leaf and starts with a 9-bit code.
    EXPECT_EQ(Encode(QByteArray(1, '\xff')).size(), 2);
}

TEST(BRCompress, RoundTripsAndTheDecoderReadsExactlyTheCodedBytes)
{
    // A fixed seed makes every run use the same data.
    QRandomGenerator rng(7);
    auto random = [&](int n) {
        QByteArray b(n, Qt::Uninitialized);
        for (char& c : b)
            c = static_cast<char>(rng.bounded(256));
        return b;
    };
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    QByteArray skewed;
    for (int i = 0; i < 100000; ++i)
        skewed.append(static_cast<char>(rng.bounded(100) < 90 ? 'a' + rng.bounded(4) : rng.bounded(256)));
    // The inputs run from empty through single bytes, every value once and twice, long runs of one
    // value, the biased data and 1 << 20 random bytes.
    const QByteArray cases[] = {QByteArray(), QByteArray(1, '\0'), QByteArray(1, 'x'), random(7), random(8),
                                all, all + all, QByteArray(70000, '\xff'), QByteArray(5000, '\0'), skewed,
                                random(1 << 20)};
    for (const QByteArray& in : cases) {
        QByteArray coded = Encode(in);
        // Four bytes follow the code so that reading one byte too many would show in the position
        // check.
        TBRMemoryStream src(coded + QByteArray("\x11\x22\x33\x44", 4)); // the back link that follows
        // The decoder is told the exact count to produce, taken from the original size.
        QByteArray out(in.size(), Qt::Uninitialized);
        {
            TBRCompress d(src, false);
            d.DecodeBuffer(out.data(), out.size());
        }
        EXPECT_EQ(out, in) << "size " << in.size();
        // The stream must stand just past the coded bytes, leaving the following four unread.
        EXPECT_EQ(src.Position(), coded.size()) << "size " << in.size();
    }
    // Repetitive data shrinks; random data grows by the code tree's overhead only.
    EXPECT_LT(Encode(skewed).size(), skewed.size() / 2);
    // Empty input writes nothing at all, not even a flushed byte.
    EXPECT_EQ(Encode(QByteArray()).size(), 0);
}

TEST(BRCompress, AWholeNumberOfBytesLeavesNothingToFlush)
{
    // Byte 0 takes exactly eight bits from the fresh tree.
    TBRMemoryStream out;
    {
        TBRCompress c(out, true);
        c.CodeByte(0);
        // A single 8-bit code stays in the coder's buffer until Flush.
        EXPECT_EQ(out.Size(), 0); // still buffered
        c.Flush();
        EXPECT_EQ(out.Size(), 1);
    }
    // Destroying the coder after Flush adds no further byte.
    EXPECT_EQ(out.Size(), 1);
}

TEST(BRCompress, CodedDataThatEndsTooSoonRaises)
{
    // 1000 repeated bytes, of which only half the coded form is kept.
    QByteArray coded = Encode(QByteArray(1000, 'q'));
    TBRMemoryStream src(coded.left(coded.size() / 2));
    TBRCompress d(src, false);
    QByteArray out(1000, Qt::Uninitialized);
    // Running out of input must raise EBRError rather than return short data.
    EXPECT_THROW(d.DecodeBuffer(out.data(), out.size()), EBRError);
}
