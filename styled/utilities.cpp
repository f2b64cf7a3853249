// String, path, encoding and rectangle helpers of the styled controls.
#include "styled/utilities.h"

#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/round.h"
#include "styled/resource_strings.h"

#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <numbers>

bool StyIsBlank(const QString& s)
{
    // Only the space character counts, and an empty string is blank too.
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == QChar(' '); });
}

QString StyTrim(const QString& s)
{
    // Unlike StyIsBlank, this strips every control character and the space (code 0x20 or lower)
    // from both ends.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString StyAddBackslash(const QString& s)
{
    // A blank string also gets a slash, so an empty path turns into "/".
    if (StyIsBlank(s) || !s.endsWith(QChar('/')))
        return s + QChar('/');
    return s;
}

QString StyRemoveBackslash(const QString& s)
{
    // A blank string comes back unchanged, even when it ends in a slash.
    if (!StyIsBlank(s) && s.endsWith(QChar('/')))
        return s.chopped(1);
    return s;
}

QString StyAnyPath(TStyPathPrefix prefix, bool withBackslash)
{
    QString p;
    switch (prefix) {
    case ppWindows:
        p = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        break;
    case ppSystem:
        p = QStringLiteral("/usr/lib");
        break;
    case ppProgram:
        p = qv::ExecutableFolder();
        break;
    case ppFixed:
        // ppFixed leaves the path empty, so with withBackslash the result is just "/".
        break;
    }
    return withBackslash ? StyAddBackslash(p) : StyRemoveBackslash(p);
}

// ---------------------------------------------------------------------------
// Scramble

namespace {
uint16_t NextKey(uint8_t byte, uint16_t key)
{
    return static_cast<uint16_t>((static_cast<uint32_t>(byte) + key) * 5618u + 41061u);
}
} // namespace

QByteArray StyScramble(const QByteArray& text, uint16_t key)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The next key comes from the scrambled byte. StyUnscramble feeds in that same byte and
        // therefore walks through the same key sequence.
        const auto o = static_cast<uint8_t>(static_cast<uint8_t>(text[i]) ^ (key >> 8));
        out[i] = static_cast<char>(o);
        key = NextKey(o, key);
    }
    return out;
}

QByteArray StyUnscramble(const QByteArray& text, uint16_t key)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto in = static_cast<uint8_t>(text[i]);
        out[i] = static_cast<char>(in ^ (key >> 8));
        key = NextKey(in, key);
    }
    return out;
}

QByteArray StyScramble(const QString& text, uint16_t key) { return StyScramble(text.toUtf8(), key); }

// ---------------------------------------------------------------------------
// Text encoding

QByteArray StyTextEncode(const QByteArray& s)
{
    QByteArray padded = s;
    // Even an empty input yields one group of four characters, and its length prefix of 0 trims it
    // away again on decoding.
    if (padded.isEmpty())
        padded = QByteArray("  \0", 3);  // two blanks and the terminating zero
    while (padded.size() % 3 != 0)
        padded.append(' ');
    // Example: "AB" is padded to "AB " and encodes as "2:@D8P". Each 3 bytes become 4 characters
    // of 6 bits each, in the range 48..111, after the original length and a colon.
    QByteArray out = QByteArray::number(s.size()) + ':';
    for (qsizetype i = 0; i < padded.size(); i += 3) {
        const uint32_t v = (static_cast<uint32_t>(static_cast<uint8_t>(padded[i])) << 16)
                         | (static_cast<uint32_t>(static_cast<uint8_t>(padded[i + 1])) << 8)
                         | static_cast<uint8_t>(padded[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out.append(static_cast<char>(48 + ((v >> shift) & 63)));
    }
    return out;
}

QByteArray StyTextDecode(const QByteArray& s)
{
    auto fail = [&s]() -> QByteArray {
        throw qv::EConvertError(StyFormatText(SStyBadEncodedText, {QString::fromLatin1(s)}));
    };
    const qsizetype colon = s.indexOf(':');
    // The length prefix must have 1 to 9 digits.
    if (colon <= 0 || colon > 9)
        return fail();
    qint64 n = 0;
    for (qsizetype i = 0; i < colon; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return fail();
        n = n * 10 + (s[i] - '0');
    }
    const qsizetype groups = s.size() - colon - 1;
    // The stated length may not exceed the decoded bytes, so "2:@D8P" gives 3 bytes and is cut
    // back to 2.
    if (groups % 4 != 0 || n > groups / 4 * 3)
        return fail();
    QByteArray out;
    out.reserve(groups / 4 * 3);
    for (qsizetype i = colon + 1; i < s.size(); i += 4) {
        uint32_t v = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            const int c = static_cast<uint8_t>(s[i + k]);
            // Any character outside 48..111 cannot have come from the encoder and is rejected.
            if (c < 48 || c > 111)
                return fail();
            v = (v << 6) | static_cast<uint32_t>(c - 48);
        }
        out.append(static_cast<char>(v >> 16));
        out.append(static_cast<char>((v >> 8) & 0xFF));
        out.append(static_cast<char>(v & 0xFF));
    }
    out.truncate(n);
    return out;
}

QString StyTextEncode(const QString& s) { return QString::fromLatin1(StyTextEncode(s.toUtf8())); }

QString StyTextDecode(const QString& s) { return QString::fromUtf8(StyTextDecode(s.toLatin1())); }

// ---------------------------------------------------------------------------
// Rectangles

void StyRectAdd(TRect& r, int dLeft, int dTop, int dBottom, int dRight)
{
    r.Left += dLeft;
    r.Top += dTop;
    r.Bottom += dBottom;
    r.Right += dRight;
}

void StyRectSize(const TRect& r, int& w, int& h)
{
    w = r.Width();
    h = r.Height();
}

int StyMaxInt(std::span<const int> values)
{
    // An empty list gives 0, not an exception.
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

int StyMinInt(std::span<const int> values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double StyMinExt(std::span<const double> values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Aspect ratio is kept and the result is anchored at the target's top-left corner. A 20 x 10
// source in 0,0,50,50 scales by 2.5 to 0,0,50,25. An empty source gives an empty rectangle at that
// corner.
TRect StyFitRect(const TRect& source, const TRect& target)
{
    const int sw = source.Width(), sh = source.Height();
    if (sw <= 0 || sh <= 0)
        return TRect(target.Left, target.Top, target.Left, target.Top);
    const double s = std::min(static_cast<double>(target.Width()) / sw, static_cast<double>(target.Height()) / sh);
    const int w = qv::RoundInt(sw * s);
    const int h = qv::RoundInt(sh * s);
    return TRect(target.Left, target.Top, target.Left + w, target.Top + h);
}

// The rectangle's corners are rotated about its centre and r becomes the size of their bounding
// box, placed at the origin. A 10 x 4 rectangle at 90 degrees becomes 0,0,4,10.
void StyRotateRectBounds(TRect& r, int angle)
{
    if (angle == 0)
        return;
    const double a = angle * std::numbers::pi / 180.0;
    const double s = std::sin(a), c = std::cos(a);
    // Half sizes are integers, so odd widths and heights lose a pixel before rotating.
    const int w2 = r.Width() / 2, h2 = r.Height() / 2;
    const int cx = r.Left + w2, cy = r.Top + h2;
    auto rnd = [](double v) { return qv::RoundInt(v); };
    const int w2c = rnd(w2 * c), h2s = rnd(h2 * s), w2s = rnd(w2 * s), h2c = rnd(h2 * c);
    const int xs[] = {cx - (w2c - h2s), cx - (w2c + h2s), cx + (w2c + h2s), cx + (w2c - h2s)};
    const int ys[] = {cy + (w2s - h2c), cy + (w2s + h2c), cy - (w2s + h2c), cy - (w2s - h2c)};
    const int left = StyMinInt(xs), right = StyMaxInt(xs);
    const int top = StyMinInt(ys), bottom = StyMaxInt(ys);
    r = TRect(0, 0, right - left, bottom - top);
}
