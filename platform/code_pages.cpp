// Code pages through iconv: tables built once per page, conversions through a
// converter per page and thread (an iconv handle carries state).
#include "platform/code_pages.h"

#include <QList>
#include <QtEndian>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>
#include <vector>

namespace qv {

namespace {

// iconv_open reports failure as (iconv_t)-1 and iconv reports it as (size_t)-1; these constants
// name those two results.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
const size_t kFailed = static_cast<size_t>(-1);

// Pages outside this list are refused before iconv is asked, so they never get a converter or a
// filled table.
bool Supported(int codePage)
{
    return (codePage >= 1250 && codePage <= 1258) || codePage == 874 || codePage == 932 ||
           codePage == 936 || codePage == 950 || codePage == 850;
}

QByteArray IconvName(int codePage) { return "CP" + QByteArray::number(codePage); }

class Converter {
public:
    Converter(const QByteArray& to, const QByteArray& from) : cd_(iconv_open(to.constData(), from.constData())) {}
    ~Converter()
    {
        if (cd_ != kNoConverter)
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Ok() const { return cd_ != kNoConverter; }
    iconv_t Handle() const { return cd_; }
    // Calling iconv with null input and output puts the handle back in its initial shift state, so
    // state left by an earlier conversion cannot affect the next one.
    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

// Unicode (UTF-32LE) -> page, one converter per page for the calling thread.
Converter* Encoder(int codePage)
{
    // The map is thread_local because an iconv handle carries state, so each thread gets its own
    // converters. A failed open stays cached: the page is not retried on this thread, and nullptr
    // comes back each time.
    thread_local std::map<int, std::unique_ptr<Converter>> open;
    auto& c = open[codePage];
    if (!c)
        c = std::make_unique<Converter>(IconvName(codePage), QByteArrayLiteral("UTF-32LE"));
    return c->Ok() ? c.get() : nullptr;
}

CodePageTable BuildTable(int codePage)
{
    CodePageTable table{};
    if (!Supported(codePage))
        return table;
    Converter dec(QByteArrayLiteral("UTF-32LE"), IconvName(codePage));
    if (!dec.Ok())
        return table;
    // Code 0 is skipped and stays 0. Each byte is decoded alone from a reset state.
    for (int code = 1; code < 256; ++code) {
        dec.Reset();
        char in = static_cast<char>(code);
        char* inp = &in;
        size_t inLeft = 1;
        char out[16];
        char* outp = out;
        size_t outLeft = sizeof out;
        if (iconv(dec.Handle(), &inp, &inLeft, &outp, &outLeft) == kFailed)
            continue; // undefined, or the first byte of a longer character
        // Some pages hold a letter back until they know no accent follows.
        iconv(dec.Handle(), nullptr, nullptr, &outp, &outLeft);
        // Exactly four output bytes are one UTF-32 code point. No output, or more than one code
        // point, leaves the entry at 0.
        if (outp - out == 4)
            table[code] = qFromLittleEndian<uint32_t>(out);
    }
    return table;
}

} // namespace

int CodePageOfCharset(int charset)
{
    switch (charset) {
    case csHebrew: return 1255;
    case csGreek: return 1253;
    case csShiftJis: return 932;
    case csGb2312: return 936;
    case csBig5: return 950;
    case csTurkish: return 1254;
    case csVietnamese: return 1258;
    case csThai: return 874;
    case csArabic: return 1256;
    case csBaltic: return 1257;
    case csRussian: return 1251;
    case csEastEurope: return 1250;
    case csOem: return 850; // the OEM page of Western European systems
    default: return 1252;
    }
}

bool CodePageAvailable(int codePage)
{
    return Supported(codePage) && Encoder(codePage) != nullptr;
}

const CodePageTable& CodePageChars(int codePage)
{
    // The mutex guards the shared map. Entries are never erased, so the returned reference stays
    // valid after the lock is released. Unsupported pages also get a cached entry, one with every
    // slot 0.
    static std::mutex lock;
    static std::map<int, CodePageTable> tables;
    std::lock_guard<std::mutex> guard(lock);
    auto it = tables.find(codePage);
    if (it == tables.end())
        it = tables.emplace(codePage, BuildTable(codePage)).first;
    return it->second;
}

QByteArray ToCodePage(const QString& text, int codePage)
{
    // Composing to NFC turns a base letter plus a combining accent into the single code point the
    // page may hold.
    const QList<uint> chars = text.normalized(QString::NormalizationForm_C).toUcs4();
    Converter* enc = Supported(codePage) ? Encoder(codePage) : nullptr;
    QByteArray out;
    out.reserve(chars.size());
    if (!enc) {
        for (uint c : chars)
            out.append(c < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    std::vector<char> in(static_cast<size_t>(chars.size()) * 4);
    for (qsizetype i = 0; i < chars.size(); ++i)
        qToLittleEndian<uint32_t>(chars[i], in.data() + 4 * i);
    enc->Reset();
    char* inp = in.data();
    size_t inLeft = in.size();
    char buf[512];
    // Each pass converts into a 512-byte buffer and appends what came out. Once the input is used
    // up, calls with null input flush pending state until one of them produces nothing.
    for (;;) {
        char* outp = buf;
        size_t outLeft = sizeof buf;
        const size_t r = inLeft > 0 ? iconv(enc->Handle(), &inp, &inLeft, &outp, &outLeft)
                                    : iconv(enc->Handle(), nullptr, nullptr, &outp, &outLeft);
        const int err = errno;
        out.append(buf, outp - buf);
        if (r != kFailed) {
            if (inLeft == 0 && outp == buf)
                break; // flushed and nothing more came
            continue;
        }
        // E2BIG means the buffer filled. Its bytes are already appended, so the next pass simply
        // continues with a fresh buffer.
        if (err == E2BIG)
            continue;
        // Any other error stops at the unit that failed. With fewer than 4 bytes left there is no
        // whole character to skip, so the loop ends.
        if (inLeft < 4)
            break;
        // A character the page lacks (or no character at all): one "?" for it.
        out.append('?');
        // Skips that character's four bytes and goes on with the rest.
        inp += 4;
        inLeft -= 4;
    }
    return out;
}

} // namespace qv
