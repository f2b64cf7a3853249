#include "report/splay_compressor.h"

#include "report/resource_strings.h"

TBRCompress::TBRCompress(TBRByteStream& stream, bool coding)
    : bitPos_(coding ? 0 : 7), coding_(coding), stream_(stream)
{
    // A complete binary tree in array order: node i sits at depth floor(log2(i + 1)).
    up_[0] = 0;
    for (int i = 1; i <= 512; ++i)
        up_[i] = static_cast<uint8_t>((i - 1) / 2);
    for (int i = 0; i < 256; ++i) {
        left_[i] = static_cast<uint16_t>(2 * i + 1);
        right_[i] = static_cast<uint16_t>(2 * i + 2);
    }
}

TBRCompress::~TBRCompress()
{
    if (!coding_)
        return;
    try {
        Flush();
    } catch (...) {
        // A destructor must not throw; a failed write was reported by the
        // caller's own later writes to the same stream.
    }
}

void TBRCompress::Flush()
{
    if (!coding_)
        return;
    if (bitPos_ != 0) {
        outBuf_[outLen_++] = static_cast<uint8_t>(outByte_);
        outByte_ = 0;
        bitPos_ = 0;
    }
    FlushOutput();
}

void TBRCompress::FlushOutput()
{
    if (outLen_ > 0) {
        int n = outLen_;
        outLen_ = 0;
        stream_.WriteBuffer(outBuf_, n);
    }
}

void TBRCompress::CodeByte(uint8_t c)
{
    // The path is recorded leaf to root and sent root side first; with 256
    // inner nodes no path is longer than 256.
    bool path[256];
    int len = 0;
    unsigned a = c + 256u;
    while (a != 0) {
        unsigned p = up_[a];
        path[len++] = (a == right_[p]);
        a = p;
    }
    while (len > 0) {
        if (path[--len])
            outByte_ |= static_cast<uint16_t>(1u << bitPos_);
        if (bitPos_ == 7) {
            outBuf_[outLen_++] = static_cast<uint8_t>(outByte_);
            if (outLen_ == static_cast<int>(sizeof outBuf_))
                FlushOutput();
            outByte_ = 0;
            bitPos_ = 0;
        } else {
            ++bitPos_;
        }
    }
    Splay(c);
}

void TBRCompress::CodeBuffer(const void* data, int64_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (int64_t i = 0; i < count; ++i)
        CodeByte(p[i]);
}

bool TBRCompress::NextBit()
{
    if (bitPos_ == 7) {
        // Read one byte at a time: the field after the payload must stay unread.
        uint8_t b;
        if (stream_.Read(&b, 1) != 1)
            throw EBRError(QString::fromUtf8(SBRReadError));
        inByte_ = b;
        bitPos_ = 0;
    } else {
        ++bitPos_;
    }
    return (inByte_ >> bitPos_) & 1u;
}

uint8_t TBRCompress::DecodeByte()
{
    unsigned a = 0;
    while (a < 256)
        a = NextBit() ? right_[a] : left_[a];
    // Leaf 512 has no byte; the coder never produces a path to it.
    if (a > 511)
        throw EBRError(QString::fromUtf8(SBRBadPageData));
    uint8_t c = static_cast<uint8_t>(a - 256);
    Splay(c);
    return c;
}

void TBRCompress::DecodeBuffer(void* data, int64_t count)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    for (int64_t i = 0; i < count; ++i)
        p[i] = DecodeByte();
}

void TBRCompress::Splay(uint8_t byte)
{
    // The node takes its uncle's place under the grandparent and the uncle
    // takes the node's old place: each step lifts it one level.
    unsigned a = byte + 256u;
    while (a != 0) {
        unsigned c = up_[a];
        if (c == 0) {
            a = 0;
            continue;
        }
        unsigned d = up_[c];
        unsigned b = left_[d];
        if (c == b) {
            b = right_[d];
            right_[d] = static_cast<uint16_t>(a);
        } else {
            left_[d] = static_cast<uint16_t>(a);
        }
        if (a == left_[c])
            left_[c] = static_cast<uint16_t>(b);
        else
            right_[c] = static_cast<uint16_t>(b);
        up_[a] = static_cast<uint8_t>(d);
        up_[b] = static_cast<uint8_t>(c);
        a = d;
    }
}
