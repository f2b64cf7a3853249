#pragma once
// Adaptive prefix coder for stored pages. The code tree is reorganised by a
// semi-splay step after every byte, so frequent bytes get short codes; coder
// and decoder run the same updates, so only the bits are stored. One object
// codes or decodes exactly one page.
#include "report/byte_stream.h"

#include <cstdint>

class TBRCompress {
public:
    // coding = true writes to `stream`, false reads from it (not owned).
    TBRCompress(TBRByteStream& stream, bool coding);
    // In coding mode flushes the partly filled last byte (high bits zero).
    ~TBRCompress();
    TBRCompress(const TBRCompress&) = delete;
    TBRCompress& operator=(const TBRCompress&) = delete;

    void CodeByte(uint8_t c);
    void CodeBuffer(const void* data, int64_t count);
    // Raises EBRError when the stream ends inside a code.
    uint8_t DecodeByte();
    void DecodeBuffer(void* data, int64_t count);
    // Writes the partly filled byte now (the destructor then has nothing to do).
    void Flush();

private:
    void Splay(uint8_t c);
    void FlushOutput();
    bool NextBit();

    uint8_t bitPos_;
    bool coding_;
    uint16_t inByte_ = 0;
    uint16_t left_[256];
    uint16_t right_[256];
    uint16_t outByte_ = 0;
    TBRByteStream& stream_;
    uint8_t up_[513];
    // Output goes to the stream in small blocks; the bytes are the same as
    // writing them one by one, only with fewer locked stream calls.
    uint8_t outBuf_[512];
    int outLen_ = 0;
};
