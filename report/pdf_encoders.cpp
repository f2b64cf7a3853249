// LZW and ASCII85 encoders for PDF streams, inline image data, TDictionary.
#include "report/pdf_encoders.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kClear = 256, kEod = 257, kFirstFree = 258, kTableSize = 4096;
constexpr int kReadChunk = 30000;

// Codes packed most significant bit first, written out in blocks.
class CodeWriter {
public:
    explicit CodeWriter(TBRByteStream& out) : out_(out) {}
    void Put(int code, int width)
    {
        acc_ = (acc_ << width) | static_cast<uint32_t>(code);
        bits_ += width;
        while (bits_ >= 8) {
            bits_ -= 8;
            buf_[fill_++] = static_cast<char>(acc_ >> bits_);
        }
        acc_ &= (1u << bits_) - 1;
        // A code adds at most two bytes, so a block never overruns.
        if (fill_ >= kFlushAt)
            Flush();
    }
    // The last bits padded with zeros on the right.
    void Finish()
    {
        if (bits_ > 0)
            buf_[fill_++] = static_cast<char>(acc_ << (8 - bits_));
        bits_ = 0;
        acc_ = 0;
        Flush();
    }

private:
    static constexpr int kFlushAt = 8187;
    void Flush()
    {
        out_.WriteBuffer(buf_.data(), fill_);
        fill_ = 0;
    }
    TBRByteStream& out_;
    uint32_t acc_ = 0;
    int bits_ = 0;
    std::array<char, 8192> buf_{};
    int fill_ = 0;
};

// The string table as (prefix code, next byte) -> code. Every prefix of a
// table string is in the table too, so following it byte by byte finds the
// longest string that matches the input.
class LzwTable {
public:
    LzwTable() : keys_(kSlots), codes_(kSlots) { Reset(); }
    void Reset()
    {
        std::fill(keys_.begin(), keys_.end(), -1);
        next_ = kFirstFree;
        width_ = 9;
    }
    int Find(int prefix, uint8_t byte) const
    {
        const int32_t key = (prefix << 8) | byte;
        for (uint32_t s = Slot(key);; s = (s + 1) & (kSlots - 1)) {
            if (keys_[s] == key)
                return codes_[s];
            if (keys_[s] < 0)
                return -1;
        }
    }
    void Add(int prefix, uint8_t byte)
    {
        const int32_t key = (prefix << 8) | byte;
        uint32_t s = Slot(key);
        while (keys_[s] >= 0)
            s = (s + 1) & (kSlots - 1);
        keys_[s] = key;
        codes_[s] = static_cast<uint16_t>(next_);
        Advance();
    }
    // The next free code moves on; the reader widens its codes one entry
    // early, so the width grows as the next code becomes 512, 1024, 2048.
    void Advance()
    {
        ++next_;
        if (next_ == 512 || next_ == 1024 || next_ == 2048)
            ++width_;
    }
    bool Full() const { return next_ >= kTableSize; }
    int Width() const { return width_; }

private:
    static constexpr uint32_t kSlots = 8192;
    static uint32_t Slot(int32_t key) { return (static_cast<uint32_t>(key) * 2654435761u) >> 19; }
    std::vector<int32_t> keys_;
    std::vector<uint16_t> codes_;
    int next_ = kFirstFree;
    int width_ = 9;
};

// Reads a stream to its end in chunks.
template <class F>
void ForEachChunk(TBRByteStream& in, F&& f)
{
    std::vector<char> buf(kReadChunk);
    for (;;) {
        const int64_t n = in.Read(buf.data(), kReadChunk);
        if (n <= 0)
            return;
        f(reinterpret_cast<const uint8_t*>(buf.data()), static_cast<int>(n));
    }
}

} // namespace

void LZWEncode(TBRByteStream& in, TBRByteStream& out)
{
    CodeWriter w(out);
    LzwTable table;
    w.Put(kClear, table.Width());
    int match = -1; // code of the string matched so far; -1 before the first byte
    ForEachChunk(in, [&](const uint8_t* p, int n) {
        for (int i = 0; i < n; ++i) {
            const uint8_t b = p[i];
            if (match < 0) {
                match = b;
                continue;
            }
            const int longer = table.Find(match, b);
            if (longer >= 0) {
                match = longer;
                continue;
            }
            w.Put(match, table.Width());
            table.Add(match, b);
            if (table.Full()) {
                w.Put(kClear, table.Width());
                table.Reset();
            }
            match = b;
        }
    });
    if (match >= 0) {
        w.Put(match, table.Width());
        // The reader makes an entry for this code as for any other, so EOD
        // must come at the width that entry gives.
        table.Advance();
    }
    w.Put(kEod, table.Width());
    w.Finish();
}

QByteArray LZWEncode(const QByteArray& in)
{
    TBRMemoryStream src(in), dst;
    LZWEncode(src, dst);
    return dst.Data();
}

void ASCII85Encode(TBRByteStream& in, TBRByteStream& out)
{
    QByteArray text;
    int lineLength = 0;
    uint8_t group[4];
    int have = 0;
    auto putGroup = [&](int count) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | (i < count ? group[i] : 0u);
        if (count == 4 && v == 0) {
            text.append('z');
            lineLength += 1;
        } else {
            char digits[5];
            for (int i = 4; i >= 0; --i) {
                digits[i] = static_cast<char>('!' + v % 85);
                v /= 85;
            }
            text.append(digits, count + 1);
            lineLength += count + 1;
        }
        if (lineLength >= 201) {
            text.append("\r\n");
            lineLength = 0;
        }
    };
    ForEachChunk(in, [&](const uint8_t* p, int n) {
        for (int i = 0; i < n; ++i) {
            group[have++] = p[i];
            if (have == 4) {
                putGroup(4);
                have = 0;
            }
        }
        out.WriteBuffer(text.constData(), text.size());
        text.clear();
    });
    if (have > 0)
        putGroup(have);
    text.append("~>");
    out.WriteBuffer(text.constData(), text.size());
}

QByteArray ASCII85Encode(const QByteArray& in)
{
    TBRMemoryStream src(in), dst;
    ASCII85Encode(src, dst);
    return dst.Data();
}

TBRPdfImageData PdfImageData(const QImage& image, bool compress)
{
    TBRPdfImageData r;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    r.width = rgb.width();
    r.height = rgb.height();
    TBRMemoryStream pixels;
    for (int y = 0; y < rgb.height(); ++y)
        pixels.WriteBuffer(rgb.constScanLine(y), static_cast<int64_t>(rgb.width()) * 3);
    pixels.Seek(0, TBRByteStream::soBeginning);
    TBRMemoryStream text;
    if (compress) {
        TBRMemoryStream lzw;
        LZWEncode(pixels, lzw);
        lzw.Seek(0, TBRByteStream::soBeginning);
        ASCII85Encode(lzw, text);
        r.filters = QByteArrayLiteral("/ASCII85Decode /LZWDecode");
    } else {
        ASCII85Encode(pixels, text);
        r.filters = QByteArrayLiteral("/ASCII85Decode");
    }
    r.data = text.Data();
    return r;
}

void TDictionary::Add(const QString& key, const QString& value)
{
    keys_.append(key);
    values_.append(value);
}

QString TDictionary::Lookup(const QString& key) const
{
    const qsizetype i = IndexOf(key);
    return i >= 0 ? values_[i] : QString();
}

void TDictionary::Clear()
{
    keys_.clear();
    values_.clear();
}

qsizetype TDictionary::IndexOf(const QString& key) const
{
    for (qsizetype i = 0; i < keys_.size(); ++i)
        if (keys_[i].compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
