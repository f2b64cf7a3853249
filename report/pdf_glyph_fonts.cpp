// Laid-out lines and the Type0 fonts their glyphs are written in.
#include "report/pdf_glyph_fonts.h"

#include "platform/round.h"
#include "report/pdf_fonts.h"
#include "report/text_measures.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

constexpr char16_t SoftHyphen = 0x00AD;

// Reads a big-endian 16-bit value at byte `at`. An offset whose two bytes do not both lie inside
// the table reads as 0, so a short or absent table gives zeros instead of a read past its end.
uint16_t Be16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]));
}

// Two Be16 reads, high half first; each half falls to 0 on its own when it lies out of range.
uint32_t Be32(const QByteArray& b, qsizetype at)
{
    return static_cast<uint32_t>(Be16(b, at)) << 16 | Be16(b, at + 2);
}

// Overwrites two bytes in place, high byte first; the caller makes sure `at + 1` lies inside `b`.
void Put16(QByteArray& b, qsizetype at, uint16_t v)
{
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v & 0xFF);
}

void Add16(QByteArray& b, uint16_t v)
{
    b += static_cast<char>(v >> 8);
    b += static_cast<char>(v & 0xFF);
}

void Add32(QByteArray& b, uint32_t v)
{
    Add16(b, static_cast<uint16_t>(v >> 16));
    Add16(b, static_cast<uint16_t>(v & 0xFFFF));
}

// The TrueType table checksum: the data read as big-endian 32-bit words, a last partial word
// padded with zero bytes, summed with wraparound. The bytes 00 00 00 01 00 00 00 02 sum to 3.
uint32_t Checksum(const QByteArray& data)
{
    uint32_t sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 4) {
        uint32_t word = 0;
        for (int k = 0; k < 4; ++k)
            word = word << 8 | (i + k < data.size() ? static_cast<uint8_t>(data[i + k]) : 0);
        sum += word;
    }
    return sum;
}

// The face a font spec draws with first, and which characters it has.
struct OwnFace {
    QRawFont face;
    QHash<char32_t, bool> has;
};

bool OwnFaceHas(const TBRFontSpec& spec, char32_t ch)
{
    // Faces belong to the thread's font cache, and must not be freed after
    // the font system has gone: kept per thread and application, and left
    // behind when the application changes.
    struct Faces {
        QCoreApplication* app;
        QHash<QString, OwnFace> byFont;
    };
    thread_local Faces* cache = nullptr;
    // A different application instance, or none, starts a fresh cache; the old one is never
    // deleted.
    if (!cache || cache->app != QCoreApplication::instance())
        cache = new Faces{QCoreApplication::instance(), {}};
    QHash<QString, OwnFace>& faces = cache->byFont;
    // The height is not part of the key: only the name, bold and italic decide which characters
    // the face has.
    const QString key = spec.name + QLatin1Char('\t') + QString::number(spec.style & (fsBold | fsItalic));
    auto it = faces.find(key);
    if (it == faces.end()) {
        TBRFontSpec probe = spec;
        // A fixed height, so every height of one spec shares this single entry and face.
        probe.height = 64;
        it = faces.insert(key, OwnFace{QRawFont::fromFont(BRQFont(probe)), {}});
    }
    // Each answer is remembered per character, so a repeated character asks the face only once.
    auto known = it->has.constFind(ch);
    if (known != it->has.constEnd())
        return *known;
    // An invalid face has no characters, which sends every printable character of the text to the
    // layout.
    const bool has = it->face.isValid() && it->face.supportsCharacter(static_cast<uint>(ch));
    it->has.insert(ch, has);
    return has;
}

QFont LayoutFont(const TBRFontSpec& spec)
{
    QFont font = BRQFont(spec);
    // The positions of the design measures: advances as the printer draws them.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Underline and strike-out lines are drawn by the writer itself.
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

// A text as UTF-16 big-endian hex digits, for the ToUnicode map.
QByteArray Utf16Hex(const QString& text)
{
    // Each UTF-16 unit becomes four upper-case digits, so a character beyond the basic plane comes
    // out as its surrogate pair; "é" gives "00E9".
    QByteArray out;
    for (QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out;
}

QByteArray Hex4(uint32_t v)
{
    // At least four digits; a value above 0xFFFF takes more.
    return QByteArray::number(v, 16).rightJustified(4, '0').toUpper();
}

QByteArray Compressed(const QByteArray& data)
{
    // qCompress puts the length before the zlib stream.
    return qCompress(data, 9).mid(4);
}

// The line end before "endstream" counts as the stream's, as in the pages'
// streams; a compressed stream ends before it.
QByteArray Stream(const QByteArray& dict, const QByteArray& data)
{
    return "<<\r\n" + dict + "/Length " + QByteArray::number(data.size() + 2) + "\r\n>>\r\nstream\r\n" + data +
           "\r\nendstream\r\n";
}

} // namespace

bool BRPdfNeedsLayout(const TBRFontSpec& font, const QString& text)
{
    // Tabs and soft hyphens are looked for on UTF-16 units first; either one decides at once,
    // before any face is asked.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\t' || u == SoftHyphen)
            return true;
    }
    for (uint ch : text.toUcs4()) {
        // Controls draw nothing, and other marks of no width are the page's own business.
        if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ch == 0x200B || ch == 0x200C || ch == 0x200D ||
            ch == 0x200E || ch == 0x200F || ch == 0xFEFF)
            continue;
        // Arabic letters join: their shapes are the page's, and the file
        // keeps the letters typed behind them.
        if ((ch >= 0x0600 && ch <= 0x06FF) || (ch >= 0x0750 && ch <= 0x077F) || (ch >= 0x08A0 && ch <= 0x08FF))
            return true;
        // Only a printable character the spec's own face lacks reaches this point: its drawing
        // comes from a fallback face.
        if (!OwnFaceHas(font, ch))
            return true;
    }
    return false;
}

TBRPdfLine BRPdfLaidOutLine(const TBRFontSpec& spec, int dpi, const QString& typed, bool rightToLeft)
{
    TBRPdfLine out;
    // A dpi of zero or less falls back to 96 so the reference device has a resolution.
    QImage device = brmeasure::ReferenceDevice(dpi > 0 ? dpi : 96);
    const QFont font = LayoutFont(spec);
    // The width is measured on the typed text, soft hyphens included, before they are taken out
    // below.
    out.width = QFontMetricsF(font, &device).horizontalAdvance(typed);
    // The page never shows a soft hyphen (a line is drawn whole) and gives
    // it no width: it is left out of the layout.
    QString text = typed;
    text.remove(QChar(SoftHyphen));
    QTextLayout layout(text, font, &device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return out;
    const double left = line.naturalTextRect().left();
    const double baseline = line.ascent();
    // A tab's room is the span between the cursor before it and the cursor after it; in a
    // right-to-left line the later cursor lies to the left, hence the min and the max.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\t')) {
            const double a = line.cursorToX(static_cast<int>(i)) - left;
            const double b = line.cursorToX(static_cast<int>(i + 1)) - left;
            out.tabs.emplace_back(std::min(a, b), std::max(a, b));
        }

    // The text is walked grapheme by grapheme, so a glyph's text is a whole cluster (a letter with
    // its marks), never half of one.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype from = 0; from < text.size();) {
        clusters.setPosition(from);
        qsizetype to = clusters.toNextBoundary();
        // Past the last boundary the finder gives -1; taking the rest of the text ends the loop.
        if (to <= from)
            to = text.size();
        const QString cluster = text.mid(from, to - from);
        const qsizetype start = from;
        from = to;
        bool first = true;
        // The runs of one cluster's range hold every glyph its characters produced, possibly in
        // several faces.
        for (const QGlyphRun& run : line.glyphRuns(static_cast<int>(start), static_cast<int>(cluster.size()))) {
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            const QRawFont face = run.rawFont();
            for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
                const double x = positions[i].x() - left, y = positions[i].y() - baseline;
                // A glyph of several characters (a ligature) comes once for
                // each of them: it stands for them all.
                auto same = std::find_if(out.glyphs.begin(), out.glyphs.end(), [&](const TBRPdfGlyph& g) {
                    return g.glyph == indexes[i] && std::abs(g.x - x) < 1e-3 && std::abs(g.y - y) < 1e-3 &&
                           g.face == face;
                });
                // A glyph already listed only gains the cluster's text, and only from the
                // cluster's first glyph; its later glyphs add nothing.
                if (same != out.glyphs.end()) {
                    if (first)
                        same->text += cluster;
                } else {
                    // Only the cluster's first glyph carries its characters, so each character
                    // reaches the ToUnicode map once.
                    out.glyphs.push_back({face, indexes[i], x, y, first ? cluster : QString()});
                }
                first = false;
            }
        }
    }
    // Stable, so glyphs at the same x (a base and its marks) keep the order the layout gave them.
    std::stable_sort(out.glyphs.begin(), out.glyphs.end(),
                     [](const TBRPdfGlyph& a, const TBRPdfGlyph& b) { return a.x < b.x; });
    return out;
}

QByteArray BRPdfTrueTypeSubset(const std::function<QByteArray(const char*)>& table, std::vector<uint32_t> glyphs)
{
    const QByteArray head = table("head"), hhea = table("hhea"), maxp = table("maxp"), hmtx = table("hmtx"),
                     loca = table("loca"), glyf = table("glyf");
    // The fixed fields read below must lie inside their tables: head up to indexToLocFormat, hhea
    // up to numberOfHMetrics, maxp up to numGlyphs. Otherwise no subset is made.
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || loca.isEmpty() || glyf.isEmpty() ||
        hmtx.size() < 4)
        return {};
    // head's indexToLocFormat: nonzero means 32-bit loca offsets, zero means 16-bit entries
    // holding half the byte offset.
    const bool longOffsets = Be16(head, 50) != 0;
    const uint32_t count = Be16(maxp, 4);
    // numberOfHMetrics, bounded by the full entries hmtx really holds and at least 1, so metric()
    // always has a last full entry to fall back on.
    const uint32_t metrics = std::max<uint32_t>(1, std::min<uint32_t>(Be16(hhea, 34), hmtx.size() / 4));
    // A glyph's outline bytes run from its loca offset to the next one. A number past numGlyphs,
    // an empty glyph or a range reaching past glyf gives no bytes.
    auto glyphData = [&](uint32_t g) -> QByteArray {
        if (g >= count)
            return {};
        const uint32_t from = longOffsets ? Be32(loca, 4 * g) : 2u * Be16(loca, 2 * g);
        const uint32_t to = longOffsets ? Be32(loca, 4 * (g + 1)) : 2u * Be16(loca, 2 * (g + 1));
        if (to <= from || to > static_cast<uint32_t>(glyf.size()))
            return {};
        return glyf.mid(from, to - from);
    };
    // Glyphs past numberOfHMetrics share the last full entry's advance and read their left side
    // bearing from the array after the full entries: with 3 full entries, glyph 5's bearing is at
    // byte 4 * 3 + 2 * 2 = 16.
    auto metric = [&](uint32_t g) -> std::pair<uint16_t, uint16_t> {
        if (g < metrics)
            return {Be16(hmtx, 4 * g), Be16(hmtx, 4 * g + 2)};
        return {Be16(hmtx, 4 * (metrics - 1)), Be16(hmtx, 4 * metrics + 2 * (g - metrics))};
    };
    // Glyph 0 has to keep number 0 in the subset.
    if (glyphs.empty() || glyphs.front() != 0)
        glyphs.insert(glyphs.begin(), 0);

    // The parts of composite glyphs go after the glyphs asked for.
    std::unordered_map<uint32_t, uint32_t> firstNew;
    std::vector<QByteArray> data;
    // The list grows while it is walked: components found here are appended and visited in turn,
    // so their own components follow. The size test stops growth near 65535 glyphs.
    for (size_t i = 0; i < glyphs.size() && glyphs.size() < 0xFFFF; ++i) {
        // emplace keeps the first place of a glyph listed twice; component references are later
        // pointed there.
        firstNew.emplace(glyphs[i], static_cast<uint32_t>(i));
        data.push_back(glyphData(glyphs[i]));
        const QByteArray& d = data.back();
        // Only a composite glyph (negative contour count) has components; its records begin after
        // the 10-byte glyph header.
        if (d.size() < 10 || static_cast<int16_t>(Be16(d, 0)) >= 0)
            continue;
        for (qsizetype at = 10; at + 4 <= d.size();) {
            const uint16_t flags = Be16(d, at);
            const uint16_t part = Be16(d, at + 2);
            if (!firstNew.count(part) && std::find(glyphs.begin(), glyphs.end(), part) == glyphs.end())
                glyphs.push_back(part);
            // Each record: flags and glyph index, then two arguments of 2 bytes each (flag 1) or 1
            // byte each, then a scale of 2, 4 or 8 bytes (flags 8, 0x40, 0x80). Flag 0x20 says
            // another record follows.
            at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
            if (!(flags & 0x20))
                break;
        }
    }
    // A face numbers at most 65535 glyphs.
    if (glyphs.size() > 0xFFFF)
        glyphs.resize(0xFFFF);
    // Components appended late get their places here; entries already present keep theirs.
    for (size_t i = 0; i < glyphs.size(); ++i)
        firstNew.emplace(glyphs[i], static_cast<uint32_t>(i));

    const auto n = static_cast<uint16_t>(glyphs.size());
    QByteArray newGlyf, newLoca, newHmtx;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // A glyph the first pass did not reach reads its bytes now.
        QByteArray d = i < data.size() ? data[i] : glyphData(glyphs[i]);
        if (d.size() >= 10 && static_cast<int16_t>(Be16(d, 0)) < 0) {
            for (qsizetype at = 10; at + 4 <= d.size();) {
                const uint16_t flags = Be16(d, at);
                const auto it = firstNew.find(Be16(d, at + 2));
                // Each component index is rewritten to the new place of the glyph it names; one
                // outside the subset points to glyph 0.
                Put16(d, at + 2, static_cast<uint16_t>(it != firstNew.end() && it->second < n ? it->second : 0));
                at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
                if (!(flags & 0x20))
                    break;
            }
        }
        // The new loca always holds 32-bit offsets, which indexToLocFormat 1 below declares; each
        // glyph starts on a 4-byte boundary.
        Add32(newLoca, static_cast<uint32_t>(newGlyf.size()));
        newGlyf += d;
        while (newGlyf.size() % 4)
            newGlyf += '\0';
        const auto [advance, lsb] = metric(glyphs[i]);
        Add16(newHmtx, advance);
        Add16(newHmtx, lsb);
    }
    // A closing offset ends the last glyph, giving n + 1 entries.
    Add32(newLoca, static_cast<uint32_t>(newGlyf.size()));

    QByteArray newHead = head.left(54);
    // checkSumAdjustment is zeroed so the checksums below leave it out; it is set once the file is
    // whole.
    Put16(newHead, 8, 0);
    Put16(newHead, 10, 0);
    Put16(newHead, 50, 1);
    QByteArray newHhea = hhea.left(36);
    // Every new glyph gets a full hmtx entry, so numberOfHMetrics equals the glyph count.
    Put16(newHhea, 34, n);
    QByteArray newMaxp = maxp;
    Put16(newMaxp, 4, n);

    // Sorted by tag, as the table directory must be.
    std::vector<std::pair<QByteArray, QByteArray>> tables;
    // Hinting tables go in unchanged when the face has them.
    for (const char* hinting : {"cvt ", "fpgm"})
        if (QByteArray t = table(hinting); !t.isEmpty())
            tables.emplace_back(hinting, t);
    tables.emplace_back("glyf", newGlyf);
    tables.emplace_back("head", newHead);
    tables.emplace_back("hhea", newHhea);
    tables.emplace_back("hmtx", newHmtx);
    tables.emplace_back("loca", newLoca);
    tables.emplace_back("maxp", newMaxp);
    if (QByteArray t = table("prep"); !t.isEmpty())
        tables.emplace_back("prep", t);

    const auto numTables = static_cast<uint16_t>(tables.size());
    // The directory's search fields: power is the largest power of two not above the table count.
    // With 9 tables, power is 8, log2 3, searchRange 128 and rangeShift 16.
    uint16_t power = 1, log2 = 0;
    while (power * 2 <= numTables) {
        power *= 2;
        ++log2;
    }
    QByteArray file;
    Add32(file, 0x00010000);
    Add16(file, numTables);
    Add16(file, static_cast<uint16_t>(power * 16));
    Add16(file, log2);
    Add16(file, static_cast<uint16_t>(numTables * 16 - power * 16));
    // Table data starts after the 12-byte header and 16 bytes per directory entry.
    uint32_t offset = 12 + 16u * numTables;
    QByteArray body;
    qsizetype headAt = -1;
    for (const auto& [tag, t] : tables) {
        file += tag;
        Add32(file, Checksum(t));
        Add32(file, offset + static_cast<uint32_t>(body.size()));
        Add32(file, static_cast<uint32_t>(t.size()));
        if (tag == "head")
            headAt = body.size();
        body += t;
        while (body.size() % 4)
            body += '\0';
    }
    file += body;
    // The checksum of the whole file, taken with the adjustment still zero, gives head's
    // checkSumAdjustment, so the file sums to the value the TrueType format fixes.
    if (headAt >= 0) {
        const uint32_t adjust = 0xB1B0AFBAu - Checksum(file);
        const qsizetype at = offset + headAt + 8;
        Put16(file, at, static_cast<uint16_t>(adjust >> 16));
        Put16(file, at + 2, static_cast<uint16_t>(adjust & 0xFFFF));
    }
    return file;
}

// ---- TBRPdfGlyphFont ----

TBRPdfGlyphFont::TBRPdfGlyphFont(const QRawFont& face, bool bold, bool italic)
    : face_(face), family_(face.familyName())
{
    const QByteArray head = face_.fontTable("head");
    // head's unitsPerEm, else Qt's figure, at least 1 so the per-mille conversions never divide by
    // zero.
    unitsPerEm_ = Be16(head, 18) > 0 ? Be16(head, 18) : std::max(1, qRound(face_.unitsPerEm()));
    const uint16_t macStyle = Be16(head, 44);
    const QByteArray os2 = face_.fontTable("OS/2");
    // Bold when macStyle bit 0 is set or the OS/2 weight class is 600 or more; italic from
    // macStyle bit 1 or fsSelection's italic or oblique bit.
    const bool faceBold = (macStyle & 1) || (os2.size() >= 6 && Be16(os2, 4) >= 600);
    const bool faceItalic = (macStyle & 2) || (os2.size() >= 64 && (Be16(os2, 62) & 0x201));
    syntheticBold_ = bold && !faceBold;
    syntheticItalic_ = italic && !faceItalic;
    // TrueType outlines take precedence over CFF when a face has both; a face with neither is not
    // usable.
    trueType_ = !face_.fontTable("glyf").isEmpty() && !face_.fontTable("loca").isEmpty() && head.size() >= 54;
    compact_ = !trueType_ && !face_.fontTable("CFF ").isEmpty();
    // Code 0 is the missing glyph, with no text and no width; it also makes TrueType codes start
    // at 1.
    entries_.emplace(0, Entry{0, QString(), 0});
}

QString TBRPdfGlyphFont::Key(const QRawFont& face, bool bold, bool italic)
{
    return face.familyName() + QLatin1Char('\t') + face.styleName() + QLatin1Char('\t') +
           QString::number(face.weight()) + QLatin1Char('\t') + QString::number(face.style()) + QLatin1Char('\t') +
           QString::number(int(bold) | int(italic) << 1);
}

uint16_t TBRPdfGlyphFont::Code(uint32_t glyph, const QString& text, double given)
{
    // Compact faces code by glyph alone, so a glyph gets one code whatever text it stands for.
    const auto key = std::make_pair(glyph, compact_ ? QString() : text);
    if (auto it = codes_.find(key); it != codes_.end()) {
        // A glyph of compact outlines keeps the first text that named it.
        if (compact_ && entries_[it->second].text.isEmpty())
            entries_[it->second].text = text;
        return it->second;
    }
    // A glyph number past 16 bits cannot be a code, and a TrueType subset holds at most 65535
    // glyphs.
    if (glyph > 0xFFFF || (trueType_ && entries_.size() >= 0xFFFF)) {
        // Full: the glyph is drawn under any text it already has.
        for (const auto& [code, e] : entries_)
            if (e.glyph == glyph)
                return code;
        return 0;
    }
    const QList<QPointF> advances = face_.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::UseDesignMetrics);
    const double pixels = face_.pixelSize() > 0 ? face_.pixelSize() : 1;
    // A given advance wins; otherwise the design advance goes from pixels to 1/1000 em: 32 pixels
    // at pixel size 64 give 500.
    const double advance = given >= 0 ? given : advances.isEmpty() ? 0 : advances.front().x() * 1000.0 / pixels;
    // TrueType codes count up without gaps, so a code is also the glyph's place in the subset;
    // compact codes are the glyph numbers themselves.
    const auto code = static_cast<uint16_t>(compact_ ? glyph : entries_.size());
    entries_[code] = Entry{glyph, text, advance};
    codes_.emplace(key, code);
    return code;
}

double TBRPdfGlyphFont::Advance(uint16_t code) const
{
    const auto it = entries_.find(code);
    return it != entries_.end() ? it->second.advance : 0;
}

std::vector<QByteArray> TBRPdfGlyphFont::Objects(int fontIndex, int firstObject) const
{
    std::vector<uint32_t> glyphs;
    // In code order: for TrueType the list's places equal the codes, as /CIDToGIDMap /Identity
    // needs. A glyph with two texts appears twice and its outline is copied twice.
    for (const auto& [code, e] : entries_)
        glyphs.push_back(e.glyph);
    const QRawFont face = face_;
    const QByteArray file = trueType_
                                ? BRPdfTrueTypeSubset([&face](const char* tag) { return face.fontTable(tag); }, glyphs)
                                : face_.fontTable("CFF ");

    // A subset is named with a tag of six capitals made from what it holds.
    uint32_t hash = 2166136261u;
    for (uint32_t glyph : glyphs)
        hash = (hash ^ glyph) * 16777619u;
    QByteArray tag;
    // Six base-26 digits of the FNV-1a hash, lowest first, written as the letters A to Z.
    for (int i = 0; i < 6; ++i, hash /= 26)
        tag += static_cast<char>('A' + hash % 26);
    QString style = face_.styleName();
    // Plain style names add nothing to the font name.
    if (style == QLatin1String("Regular") || style == QLatin1String("Book") || style == QLatin1String("Normal"))
        style.clear();
    const QByteArray name = tag + '+' + PdfFontName(style.isEmpty() ? family_ : family_ + QLatin1Char('-') + style,
                                                    false, false).replace(',', '-');
    const auto ref = [firstObject](int k) { return QByteArray::number(firstObject + k) + " 0 R"; };
    // Font units to 1/1000 em: 1638 units at 2048 per em give 800.
    auto perMille = [this](int units) { return qv::RoundInt(units * 1000.0 / unitsPerEm_); };

    const QByteArray resource = "/F" + QByteArray::number(fontIndex).rightJustified(2, '0');
    std::vector<QByteArray> objects;
    // Objects follow in a fixed order (Type0 font, CID font, descriptor, font file, ToUnicode
    // map), so ref(k) names the object k places after the first.
    objects.push_back("<<\r\n/Type /Font\r\n/Subtype /Type0\r\n/Name " + resource + "\r\n/BaseFont /" + name +
                      "\r\n/Encoding /Identity-H\r\n/DescendantFonts [" + ref(1) + "]\r\n/ToUnicode " + ref(4) +
                      "\r\n>>\r\n");
    QByteArray widths = "/W [";
    for (const auto& [code, e] : entries_)
        widths += ' ' + QByteArray::number(code) + " [" + QByteArray::number(qv::RoundInt(e.advance)) + ']';
    widths += " ]";
    objects.push_back("<<\r\n/Type /Font\r\n/Subtype " +
                      QByteArray(trueType_ ? "/CIDFontType2" : "/CIDFontType0") + "\r\n/BaseFont /" + name +
                      "\r\n/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\r\n"
                      "/FontDescriptor " +
                      ref(2) + "\r\n/DW 0\r\n" + widths + "\r\n" +
                      QByteArray(trueType_ ? "/CIDToGIDMap /Identity\r\n" : "") + ">>\r\n");
    const QByteArray head = face_.fontTable("head"), hhea = face_.fontTable("hhea");
    auto s16 = [](const QByteArray& b, int at) { return static_cast<int16_t>(Be16(b, at)); };
    // hhea's ascender and descender read as signed values; the ascent also serves as the cap
    // height.
    const int ascent = perMille(s16(hhea, 4)), descent = perMille(s16(hhea, 6));
    objects.push_back("<<\r\n/Type /FontDescriptor\r\n/FontName /" + name + "\r\n/Flags 4\r\n/FontBBox [ " +
                      QByteArray::number(perMille(s16(head, 36))) + ' ' + QByteArray::number(perMille(s16(head, 38))) +
                      ' ' + QByteArray::number(perMille(s16(head, 40))) + ' ' +
                      QByteArray::number(perMille(s16(head, 42))) + " ]\r\n/ItalicAngle 0\r\n/Ascent " +
                      QByteArray::number(ascent) + "\r\n/Descent " + QByteArray::number(descent) +
                      "\r\n/CapHeight " + QByteArray::number(ascent) + "\r\n/StemV 80\r\n" +
                      QByteArray(trueType_ ? "/FontFile2 " : "/FontFile3 ") + ref(3) + "\r\n>>\r\n");
    // /Length1 gives the uncompressed TrueType size; compact outlines go in as the face's whole
    // CFF table.
    objects.push_back(trueType_ ? Stream("/Filter /FlateDecode\r\n/Length1 " + QByteArray::number(file.size()) + "\r\n",
                                         Compressed(file))
                                : Stream("/Filter /FlateDecode\r\n/Subtype /CIDFontType0C\r\n", Compressed(file)));

    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<uint16_t, QString>> named;
    // Code 0 and codes without text get no entry, so they read back as nothing.
    for (const auto& [code, e] : entries_)
        if (code != 0 && !e.text.isEmpty())
            named.emplace_back(code, e.text);
    // bfchar sections of at most 100 entries each, the CMap limit: 250 named codes make sections
    // of 100, 100 and 50.
    for (size_t at = 0; at < named.size(); at += 100) {
        const size_t block = std::min<size_t>(100, named.size() - at);
        cmap += QByteArray::number(static_cast<qulonglong>(block)) + " beginbfchar\n";
        for (size_t k = at; k < at + block; ++k)
            cmap += '<' + Hex4(named[k].first) + "> <" + Utf16Hex(named[k].second) + ">\n";
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    objects.push_back(Stream("/Filter /FlateDecode\r\n", Compressed(cmap)));
    return objects;
}
