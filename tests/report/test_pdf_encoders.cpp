// The PDF export's encoders: exact bytes for the cases that are easy to get
// wrong, and round trips through decoders written here the way PDF readers
// decode (LZW with early change, ASCII85).
#include "report/pdf_encoders.h"

#include <QColor>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

struct LzwCode {
    int code, width;
};

// LZWDecode as a PDF reader does it: codes 9 to 12 bits, most significant bit
// first, each code width chosen one table entry early (early change 1).
// nullopt for anything a reader would reject: a code beyond the table, a
// missing EOD, or non-zero or whole bytes of padding after EOD.
std::optional<QByteArray> LzwDecode(const QByteArray& in, std::vector<LzwCode>* trace = nullptr)
{
    // Entry = an earlier entry plus one byte; single bytes have no prefix.
    struct Entry { int prefix; char last; char first; };
    std::vector<Entry> table;
    auto reset = [&] {
        table.resize(258);
        for (int i = 0; i < 256; ++i)
            table[i] = {-1, static_cast<char>(i), static_cast<char>(i)};
    };
    auto append = [&](QByteArray& out, int code) {
        const qsizetype at = out.size();
        for (int c = code; c >= 0; c = table[c].prefix)
            out.append(table[c].last);
        std::reverse(out.begin() + at, out.end());
    };
    auto bit = [&](int64_t pos) { return (static_cast<uint8_t>(in.at(static_cast<qsizetype>(pos / 8))) >> (7 - pos % 8)) & 1; };
    reset();
    QByteArray out;
    int64_t bitPos = 0;
    const int64_t totalBits = static_cast<int64_t>(in.size()) * 8;
    int width = 9;
    int prev = -1;
    for (;;) {
        if (bitPos + width > totalBits)
            return std::nullopt;
        int code = 0;
        for (int i = 0; i < width; ++i, ++bitPos)
            code = (code << 1) | bit(bitPos);
        if (trace)
            trace->push_back({code, width});
        if (code == 257)
            break;
        if (code == 256) {
            reset();
            width = 9;
            prev = -1;
            continue;
        }
        const int next = static_cast<int>(table.size());
        char first;
        if (code < next && (code < 256 || code > 257))
            first = table[code].first;
        else if (code == next && prev >= 0)
            first = table[prev].first;
        else
            return std::nullopt;
        if (prev >= 0 && next < 4096)
            table.push_back({prev, first, table[prev].first});
        append(out, code);
        prev = code;
        const int size = static_cast<int>(table.size()) + 1;
        width = size >= 2048 ? 12 : size >= 1024 ? 11 : size >= 512 ? 10 : 9;
    }
    if (totalBits - bitPos >= 8)
        return std::nullopt;
    for (; bitPos < totalBits; ++bitPos)
        if (bit(bitPos))
            return std::nullopt;
    return out;
}

// ASCII85Decode: white space ignored, "z" for four zeros, "~>" ends it.
std::optional<QByteArray> A85Decode(const QByteArray& in)
{
    QByteArray out;
    uint64_t v = 0;
    int n = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '~')
            break;
        if (c == '\r' || c == '\n' || c == ' ')
            continue;
        if (c == 'z' && n == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u')
            return std::nullopt;
        v = v * 85 + static_cast<uint64_t>(c - '!');
        if (++n == 5) {
            if (v > 0xFFFFFFFFu)
                return std::nullopt;
            for (int s = 24; s >= 0; s -= 8)
                out.append(static_cast<char>(v >> s));
            v = 0;
            n = 0;
        }
    }
    if (!in.endsWith("~>") || n == 1)
        return std::nullopt;
    if (n > 0) {
        for (int k = n; k < 5; ++k)
            v = v * 85 + 84;
        for (int s = 24, k = 0; k < n - 1; s -= 8, ++k)
            out.append(static_cast<char>(v >> s));
    }
    return out;
}

QByteArray Random(qsizetype size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (char& c : b)
        c = static_cast<char>(rng.bounded(256));
    return b;
}

QByteArray Repeat(const QByteArray& unit, int times)
{
    QByteArray b;
    for (int i = 0; i < times; ++i)
        b += unit;
    return b;
}

} // namespace

TEST(PdfEncoders, EdgeCasesGiveExactBytes)
{
    enum Codec { Lzw, A85 };
    struct Case { const char* what; Codec codec; QByteArray in, out; };
    const Case cases[] = {
        {"LZW of nothing: Clear and EOD at 9 bits, the last byte padded", Lzw, {}, QByteArray::fromHex("804040")},
        {"LZW of one byte", Lzw, "A", QByteArray::fromHex("80106020")},
        {"LZW of the textbook example", Lzw, QByteArray::fromHex("2d2d2d2d2d412d2d2d42"),
         QByteArray::fromHex("800b6050220c0c8501")},
        {"A85 of nothing", A85, {}, "~>"},
        {"A85 four zero bytes are one z", A85, QByteArray(4, '\0'), "z~>"},
        {"A85 one zero byte is not z", A85, QByteArray(1, '\0'), "!!~>"},
        {"A85 three zero bytes are not z", A85, QByteArray(3, '\0'), "!!!!~>"},
        {"A85 z then a short group", A85, QByteArray::fromHex("0000000001"), "z!<~>"},
        {"A85 a whole group and a short one", A85, "Man is", "9jqo^Bla~>"},
        {"A85 the largest group", A85, QByteArray(4, '\xff'), "s8W-!~>"},
        {"A85 200 characters need no line break", A85, QByteArray(160, '\xff'), Repeat("s8W-!", 40) + "~>"},
        {"A85 CR LF once 201 or more are out", A85, QByteArray(164, '\xff'), Repeat("s8W-!", 41) + "\r\n~>"},
        {"A85 counts z as one character", A85, QByteArray(800, '\0'), QByteArray(200, 'z') + "~>"},
        {"A85 the 201st z breaks the line", A85, QByteArray(804, '\0'), QByteArray(201, 'z') + "\r\n~>"},
        {"A85 counting starts again after a break", A85, QByteArray(328, '\xff'),
         Repeat("s8W-!", 41) + "\r\n" + Repeat("s8W-!", 41) + "\r\n~>"},
    };
    for (const Case& c : cases) {
        const QByteArray got = c.codec == Lzw ? LZWEncode(c.in) : ASCII85Encode(c.in);
        EXPECT_EQ(got.toHex(' '), c.out.toHex(' ')) << c.what;
    }
}

TEST(PdfEncoders, LzwWidensOneEntryEarlyAndClearsAtAFullTable)
{
    // Incompressible bytes: almost one code per byte, so the table fills fast.
    const QByteArray data = Random(20000, 7);
    std::vector<LzwCode> trace;
    const auto back = LzwDecode(LZWEncode(data), &trace);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == data);

    // The writer makes an entry after every code it writes (after the last one
    // too, as the reader does), so before the k-th code since a Clear its next
    // free code is 258 + k - 1. The first 10, 11 and 12-bit codes follow
    // entries 511, 1023 and 2047; Clear comes at 12 bits once entry 4095 exists.
    int clears = 0;
    int written = 0; // codes since the last Clear
    for (size_t i = 0; i < trace.size(); ++i) {
        const LzwCode& c = trace[i];
        const int next = 258 + written;
        ASSERT_LE(next, 4096) << "code " << i;
        const int expectWidth = next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
        ASSERT_EQ(c.width, expectWidth) << "code " << i;
        if (c.code == 256) {
            if (i > 0) {
                EXPECT_EQ(next, 4096) << "Clear only at a full table";
                ++clears;
            }
            written = 0;
        } else if (c.code != 257) {
            ++written;
        }
    }
    EXPECT_GE(clears, 4);
}

TEST(PdfEncoders, LzwRoundTripsAtEveryLength)
{
    // Each length ends the codes at a different table size, so the last code
    // and EOD meet every width change and the full table at least once.
    const QByteArray noise = Random(5200, 11);
    for (qsizetype n = 0; n <= noise.size(); ++n) {
        const QByteArray in = noise.left(n);
        const auto back = LzwDecode(LZWEncode(in));
        ASSERT_TRUE(back.has_value()) << n;
        ASSERT_TRUE(*back == in) << n;
    }
    // Long strings (one byte repeated) and text-like data with long matches.
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "M\xfcller " + QByteArray::number(i % 97) + ",5 s\r\n";
    for (const QByteArray& in : {QByteArray(200000, 'a'), text, Repeat(Random(300, 5), 400)}) {
        const QByteArray enc = LZWEncode(in);
        EXPECT_LT(enc.size(), in.size() / 2);
        const auto back = LzwDecode(enc);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(*back == in);
    }
}

TEST(PdfEncoders, Ascii85RoundTripsAndKeepsItsLinesShort)
{
    for (qsizetype n : {1, 2, 3, 4, 5, 7, 8, 159, 160, 161, 164, 165, 1000, 30001, 100003}) {
        QByteArray in = Random(n, static_cast<quint32>(n));
        // Some zero groups, aligned and not, among the noise.
        if (n > 40) {
            in.replace(8, 8, QByteArray(8, '\0'));
            in.replace(21, 6, QByteArray(6, '\0'));
        }
        const QByteArray enc = ASCII85Encode(in);
        const auto back = A85Decode(enc);
        ASSERT_TRUE(back.has_value()) << n;
        EXPECT_TRUE(*back == in) << n;
        for (const QByteArray& line : enc.split('\n'))
            EXPECT_LE(line.size(), 206) << n;
    }
}

TEST(PdfEncoders, EncodersReadFromTheStreamPosition)
{
    TBRMemoryStream in(QByteArray("skip" "Man is")), out;
    in.Seek(4, TBRByteStream::soBeginning);
    ASCII85Encode(in, out);
    EXPECT_EQ(out.Data(), QByteArray("9jqo^Bla~>"));
    TBRMemoryStream in2(QByteArray("xxA")), out2;
    in2.Seek(2, TBRByteStream::soBeginning);
    LZWEncode(in2, out2);
    EXPECT_EQ(out2.Data(), QByteArray::fromHex("80106020"));
}

TEST(PdfEncoders, ImageDataIsRgbRowsFromTheTop)
{
    QImage img(3, 2, QImage::Format_ARGB32);
    const QRgb px[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                           {qRgb(1, 2, 3), qRgba(10, 20, 30, 128), qRgb(255, 255, 255)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.setPixel(x, y, px[y][x]);
    const QByteArray rgb = QByteArray::fromHex("ff000000ff000000ff0102030a141effffff");

    const TBRPdfImageData plain = PdfImageData(img, false);
    EXPECT_EQ(plain.width, 3);
    EXPECT_EQ(plain.height, 2);
    EXPECT_EQ(plain.filters, QByteArray("/ASCII85Decode"));
    EXPECT_EQ(A85Decode(plain.data).value_or("bad").toHex(), rgb.toHex());

    const TBRPdfImageData packed = PdfImageData(img, true);
    EXPECT_EQ(packed.filters, QByteArray("/ASCII85Decode /LZWDecode"));
    const auto lzw = A85Decode(packed.data);
    ASSERT_TRUE(lzw.has_value());
    EXPECT_EQ(LzwDecode(*lzw).value_or("bad").toHex(), rgb.toHex());

    // A picture long enough for every code width and a Clear, any row length.
    QImage big(301, 97, QImage::Format_RGB32);
    QRandomGenerator rng(3);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, rng.generate() | 0xFF000000u);
    const TBRPdfImageData bigData = PdfImageData(big, true);
    const auto bigLzw = A85Decode(bigData.data);
    ASSERT_TRUE(bigLzw.has_value());
    const auto pixels = LzwDecode(*bigLzw);
    ASSERT_TRUE(pixels.has_value());
    ASSERT_EQ(pixels->size(), 301 * 97 * 3);
    for (int y : {0, 50, 96})
        for (int x : {0, 150, 300}) {
            const char* p = pixels->constData() + (y * 301 + x) * 3;
            EXPECT_EQ(qRgb(uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])), big.pixel(x, y)) << x << "," << y;
        }
}

TEST(PdfEncoders, DictionaryLooksUpFontNamesIgnoringCase)
{
    TDictionary d;
    EXPECT_EQ(d.Lookup(QStringLiteral("Arial")), QString());
    d.Add(QStringLiteral("Arial,Bold"), QStringLiteral("600 600"));
    d.Add(QStringLiteral("Courier"), QString());
    d.Add(QStringLiteral("arial,bold"), QStringLiteral("700"));
    EXPECT_EQ(d.Count(), 3);
    EXPECT_EQ(d.Lookup(QStringLiteral("ARIAL,BOLD")), QStringLiteral("600 600"));
    EXPECT_TRUE(d.Contains(QStringLiteral("courier")));
    EXPECT_EQ(d.Lookup(QStringLiteral("Courier")), QString());
    EXPECT_FALSE(d.Contains(QStringLiteral("Arial")));
    d.Clear();
    EXPECT_EQ(d.Count(), 0);
    EXPECT_FALSE(d.Contains(QStringLiteral("Courier")));
}
