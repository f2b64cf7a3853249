// Standard and TrueType fonts for the PDF export, measured through the
// platform's font files and code pages.
#include "report/pdf_fonts.h"

#include "platform/code_pages.h"
#include "platform/font_files.h"
#include "platform/round.h"
#include "report/error.h"
#include "report/pdf_glyph_names.h"

#include <QHash>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {

QString WithoutBlanks(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!c.isSpace())
            out.append(c);
    return out;
}

// The font's name with its style, as custom tables and messages know it.
QString StyledName(const QString& name, bool bold, bool italic)
{
    QString full = WithoutBlanks(name);
    if (bold || italic)
        full += QLatin1Char(',') + (bold ? QStringLiteral("Bold") : QString()) +
                (italic ? QStringLiteral("Italic") : QString());
    return full;
}

QByteArray Num(int64_t v) { return QByteArray::number(static_cast<qlonglong>(v)); }

QByteArray ResourceName(int fontIndex)
{
    return "/Name /F" + Num(fontIndex).rightJustified(2, '0');
}

// Font units to 1/1000 em.
int PerMille(int units, int unitsPerEm)
{
    return qv::RoundInt(static_cast<double>(units) * 1000.0 / unitsPerEm);
}

std::optional<std::vector<int>> CustomWidths(const TDictionary* d, const QString& key)
{
    if (!d || !d->Contains(key))
        return std::nullopt;
    std::vector<int> widths;
    // The widths end at the first word that is no whole number.
    for (const QString& word : d->Lookup(key).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int w = word.toInt(&ok);
        if (!ok)
            break;
        widths.push_back(w);
    }
    if (widths.size() < 256)
        throw EBRError(QStringLiteral("Not enough Custom widths (%1 < 256) for font \"%2\"  ")
                           .arg(widths.size())
                           .arg(key));
    return widths;
}

} // namespace

QByteArray PdfShortNumber(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0, std::chars_format::fixed, 2);
    QByteArray s(buf, r.ptr - buf);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s == "-0" ? QByteArray("0") : s;
}

QStringList PdfDefaultFontMap()
{
    return {QStringLiteral("Arial:Helvetica"), QStringLiteral("Times New Roman:Times"),
            QStringLiteral("Courier New:Courier")};
}

QString PdfStandardFontName(const QString& name, bool bold, bool italic, const QStringList& fontMap)
{
    static const char* const kFamilies[] = {"Courier", "Helvetica", "Times", "Symbol", "ZapfDingbats"};
    // Compared without blanks: "TimesNewRoman" is how the name reaches the file.
    const QString plain = WithoutBlanks(name).toUpper();
    QString family = QStringLiteral("Courier");
    for (const QString& entry : fontMap) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString left = WithoutBlanks(entry.left(colon)).toUpper();
        if (left.isEmpty() || !plain.startsWith(left))
            continue;
        const QString right = entry.mid(colon + 1).trimmed();
        for (const char* f : kFamilies)
            if (right.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
                family = QLatin1String(f);
        break;
    }
    // Symbol and ZapfDingbats come in one style only.
    if (family == QLatin1String("Symbol") || family == QLatin1String("ZapfDingbats"))
        return family;
    if (!bold && !italic)
        return family == QLatin1String("Times") ? QStringLiteral("Times-Roman") : family;
    const bool oblique = family == QLatin1String("Helvetica") || family == QLatin1String("Courier");
    return family + QLatin1Char('-') + (bold ? QStringLiteral("Bold") : QString()) +
           (italic ? (oblique ? QStringLiteral("Oblique") : QStringLiteral("Italic")) : QString());
}

QByteArray PdfFontName(const QString& name, bool bold, bool italic)
{
    QByteArray out;
    for (char ch : StyledName(name, bold, italic).toUtf8()) {
        const auto c = static_cast<uint8_t>(ch);
        if (c < '!' || c > '~' || std::strchr("()<>[]{}/%#", ch))
            out += '#' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else
            out += ch;
    }
    return out;
}

namespace {

// The glyph list's name for the character, or null. The list is sorted by
// name; its records are looked up by value through an index made once.
const char* ListedGlyphName(char32_t ch)
{
    static const std::vector<const TBRGlyphName*> byValue = [] {
        std::vector<const TBRGlyphName*> index;
        for (int i = 0; i < kGlyphNameCount; ++i)
            index.push_back(&kGlyphNames[i]);
        std::sort(index.begin(), index.end(),
                  [](const TBRGlyphName* a, const TBRGlyphName* b) { return a->unicode < b->unicode; });
        return index;
    }();
    // Twelve names stand for two values each; readers take such a name for
    // one of them (Omega for the ohm sign, space for the blank, ...). The
    // other value goes by its number, so that a text extracts as written.
    static constexpr char32_t kReadAsAnother[] = {0x00A0, 0x00AD, 0x021A, 0x021B, 0x02C9, 0x0394,
                                                  0x03A9, 0x03BC, 0x2215, 0x2219, 0xF6C1, 0xF6C2};
    if (std::find(std::begin(kReadAsAnother), std::end(kReadAsAnother), ch) != std::end(kReadAsAnother))
        return nullptr;
    const auto it = std::lower_bound(byValue.begin(), byValue.end(), ch,
                                     [](const TBRGlyphName* g, char32_t c) { return g->unicode < c; });
    return it != byValue.end() && (*it)->unicode == ch ? (*it)->name : nullptr;
}

// Character -> its code in the page, for the page's single-byte characters.
const QHash<char32_t, uint8_t>& PageCodes(int codePage)
{
    static std::mutex lock;
    static std::map<int, QHash<char32_t, uint8_t>> pages;
    std::lock_guard<std::mutex> guard(lock);
    auto it = pages.find(codePage);
    if (it == pages.end()) {
        QHash<char32_t, uint8_t> codes;
        const qv::CodePageTable& chars = qv::CodePageChars(codePage);
        for (int code = 255; code >= 1; --code) // the lowest code wins
            if (chars[code] != 0)
                codes.insert(chars[code], static_cast<uint8_t>(code));
        it = pages.emplace(codePage, std::move(codes)).first;
    }
    return it->second;
}

// "/Differences [ first /name ... ]" for consecutive codes from `first`.
QByteArray NamedCodes(int first, const std::vector<char32_t>& chars)
{
    QByteArray out = " <</Type/Encoding /Differences [ " + Num(first) + ' ';
    for (char32_t ch : chars)
        out += '/' + PdfGlyphName(ch) + ' ';
    out += "]/BaseEncoding /WinAnsiEncoding>>";
    return out;
}

} // namespace

QByteArray PdfGlyphName(char32_t ch)
{
    // List names the fonts readers put in place of a named font do not carry
    // and readers do not map to a character (final sigma's "sigma1", the
    // ohm sign's "Omega", ...): such a glyph would print as nothing. Its
    // number names it for every reader.
    static constexpr char32_t kUnknownToReaders[] = {0x0387, 0x03C2, 0x0462, 0x0463, 0x0472, 0x0473, 0x0474,
                                                     0x0475, 0x211E, 0x2126, 0x2227, 0x2228, 0x2295, 0x25A1};
    const bool unknown =
        std::find(std::begin(kUnknownToReaders), std::end(kUnknownToReaders), ch) != std::end(kUnknownToReaders);
    if (const char* name = unknown ? nullptr : ListedGlyphName(ch))
        return QByteArray(name);
    const QByteArray hex = QByteArray::number(static_cast<uint32_t>(ch), 16).toUpper();
    return ch <= 0xFFFF ? "uni" + hex.rightJustified(4, '0') : "u" + hex.rightJustified(5, '0');
}

QByteArray PdfDifferences(int codePage, int firstChar, int lastChar)
{
    if (!qv::CodePageAvailable(codePage))
        return QByteArrayLiteral("/WinAnsiEncoding");
    const qv::CodePageTable& chars = qv::CodePageChars(codePage);
    QByteArray out = " <</Type/Encoding /Differences [ ";
    bool inRun = false;
    for (int code = std::max(firstChar, 0); code <= std::min(lastChar, 255); ++code) {
        if (chars[code] == 0) {
            inRun = false;
            continue;
        }
        if (!inRun)
            out += Num(code) + ' ';
        inRun = true;
        out += '/' + PdfGlyphName(chars[code]) + ' ';
    }
    out += "]/BaseEncoding /WinAnsiEncoding>>";
    return out;
}

int PdfFontFlags(int familyClass, bool symbolEncoded)
{
    switch ((familyClass >> 8) & 0xFF) {
    // Class 0 means "no classification", and most Latin text fonts give none:
    // such a font is not marked symbolic (4), or viewers would skip its
    // encoding and draw the wrong glyphs. Only a font that maps symbol codes
    // alone is symbolic here; any other gets the sans-serif value.
    case 0: return symbolEncoded ? 4 : 32;
    case 8: return 32;
    case 10: return 40;
    case 12: return 4;
    default: return 34;
    }
}

TBRPdfTrueTypeFont PdfTrueTypeFont(const TBRPdfFontSpec& spec, TBRPdfFontHandling handling,
                                   const TDictionary* customWidths, const TDictionary* customEncodings)
{
    TBRPdfTrueTypeFont f;
    f.name = PdfFontName(spec.name, spec.bold, spec.italic);
    const QString key = StyledName(spec.name, spec.bold, spec.italic);
    const qv::FontFileMatch match = qv::FindFontFile(spec.name, spec.bold, spec.italic);
    if (match.path.isEmpty())
        throw EBRError(QStringLiteral("Font widths for \"%1\" not obtainable (%2)")
                           .arg(key, QStringLiteral("no font installed")));
    std::unique_ptr<qv::FontFile> file;
    try {
        file = std::make_unique<qv::FontFile>(match);
    } catch (const qv::Exception& e) {
        throw EBRError(QStringLiteral("Font widths for \"%1\" not obtainable (%2)").arg(key, e.Message()));
    }
    f.file = match.path;
    f.fileIndex = match.index;
    const int upem = std::max(file->UnitsPerEm(), 1);

    f.codePage = qv::CodePageOfCharset(spec.charset);
    // The font's own first and last codes, as single-byte codes. A font may
    // give a first code above one it draws (the blank): every code of the page
    // that stands for a character of the font keeps its width, or a viewer
    // would draw that character with no width at all.
    {
        const auto [first, last] = file->CharCodeRange();
        f.firstChar = std::clamp(first, 0, 255);
        f.lastChar = std::clamp(last, f.firstChar, 255);
        const qv::CodePageTable& page = qv::CodePageChars(qv::CodePageAvailable(f.codePage) ? f.codePage : 1252);
        for (int code = 1; code <= 255; ++code) {
            const char32_t ch = file->SymbolEncoded() ? static_cast<char32_t>(code) : page[code];
            if (ch != 0 && file->HasGlyph(ch)) {
                f.firstChar = std::min(f.firstChar, code);
                f.lastChar = std::max(f.lastChar, code);
            }
        }
    }
    if (customEncodings && customEncodings->Contains(key)) {
        f.encoding = " <</Type/Encoding /Differences [ " + customEncodings->Lookup(key).toUtf8() + " ]>>";
    } else {
        f.encoding = PdfDifferences(f.codePage, f.firstChar, f.lastChar);
        // Without the page the texts go out as the base encoding has them.
        if (!qv::CodePageAvailable(f.codePage))
            f.codePage = 1252;
    }

    if (auto custom = CustomWidths(customWidths, key)) {
        custom->resize(static_cast<size_t>(f.lastChar - f.firstChar + 1));
        f.widths = std::move(*custom);
    } else {
        const qv::CodePageTable& chars = qv::CodePageChars(f.codePage);
        for (int code = f.firstChar; code <= f.lastChar; ++code) {
            // A symbol font is measured by its codes, any other by the page's characters.
            const char32_t ch = file->SymbolEncoded() ? static_cast<char32_t>(code) : chars[code];
            f.widths.push_back(PerMille(file->Advance(ch), upem));
        }
    }

    f.ascent = PerMille(file->Ascender(), upem);
    f.descent = PerMille(file->Descender(), upem);
    const qv::FontBox box = file->BBox();
    f.bbox = {PerMille(box.xMin, upem), PerMille(box.yMin, upem), PerMille(box.xMax, upem), PerMille(box.yMax, upem)};
    f.italicAngle = file->ItalicAngle();
    if (file->UnderlineThickness() > 0) {
        f.underlinePosition = PerMille(file->UnderlinePosition(), upem);
        f.underlineThickness = PerMille(file->UnderlineThickness(), upem);
    }
    f.flags = PdfFontFlags(file->FamilyClass(), file->SymbolEncoded());

    // A collection or compact outlines cannot be embedded as a TrueType file;
    // such a font is named only.
    if (handling == pfhEmbedTrueType && file->IsSingleTrueType()) {
        try {
            f.fontFile = file->Bytes();
        } catch (const qv::Exception&) {
            throw EBRError(QStringLiteral("GetFontData error"));
        }
    }
    return f;
}

bool PdfStandardFontsDraw(char32_t ch)
{
    if (ch < 0x80)
        return ch >= 0x20 && ch < 0x7F;
    // Latin-1 and the rest of code page 1252.
    if (ch >= 0xA0 && ch <= 0xFF)
        return true;
    if (PageCodes(1252).contains(ch))
        return true;
    // The letters of Latin Extended-A the fonts have (Central and Eastern
    // European, Baltic, Turkish), and a few signs.
    static constexpr char32_t kMissingExtendedA[] = {
        0x0108, 0x0109, 0x010A, 0x010B, 0x0114, 0x0115, 0x011C, 0x011D, 0x0120, 0x0121, 0x0124, 0x0125,
        0x0126, 0x0127, 0x0128, 0x0129, 0x012C, 0x012D, 0x0132, 0x0133, 0x0134, 0x0135, 0x0138, 0x013F,
        0x0140, 0x0149, 0x014A, 0x014B, 0x014E, 0x014F, 0x015C, 0x015D, 0x0166, 0x0167, 0x0168, 0x0169,
        0x016C, 0x016D, 0x0174, 0x0175, 0x0176, 0x0177, 0x017F};
    if (ch >= 0x0100 && ch <= 0x017F)
        return std::find(std::begin(kMissingExtendedA), std::end(kMissingExtendedA), ch) == std::end(kMissingExtendedA);
    static constexpr char32_t kSigns[] = {0x0218, 0x0219, 0x2202, 0x2206, 0x2211, 0x221A, 0x2260, 0x2264, 0x2265, 0x25CA};
    return std::find(std::begin(kSigns), std::end(kSigns), ch) != std::end(kSigns);
}

QByteArray PdfType1FontObject(int fontIndex, const QString& baseFont)
{
    return "<<\r\n/Type /Font\r\n/Subtype /Type1\r\n" + ResourceName(fontIndex) + "\r\n/BaseFont /" +
           baseFont.toLatin1() + "\r\n/Encoding /WinAnsiEncoding\r\n>>\r\n";
}

std::vector<QByteArray> PdfTrueTypeFontObjects(const TBRPdfTrueTypeFont& font, int fontIndex, int firstObject)
{
    QByteArray widths = "/Widths [ ";
    for (int w : font.widths)
        widths += Num(w) + ' ';
    widths += " ]";
    std::vector<QByteArray> objects;
    objects.push_back("<<\r\n/Type /Font\r\n/Subtype /TrueType\r\n" + ResourceName(fontIndex) + "\r\n/BaseFont /" +
                      font.name + "\r\n/FirstChar " + Num(font.firstChar) + "\r\n/LastChar " + Num(font.lastChar) +
                      "\r\n" + widths + "\r\n/Encoding " + font.encoding + "\r\n/FontDescriptor " +
                      Num(firstObject + 1) + " 0 R\r\n>>\r\n");
    QByteArray descriptor = "<<\r\n/Type /FontDescriptor\r\n/Ascent " + Num(font.ascent) + "\r\n/Descent " +
                            Num(font.descent) + "\r\n/Flags " + Num(font.flags) + "\r\n/FontBBox [ " +
                            Num(font.bbox[0]) + ' ' + Num(font.bbox[1]) + ' ' + Num(font.bbox[2]) + ' ' +
                            Num(font.bbox[3]) + " ]\r\n/FontName /" + font.name + "\r\n/ItalicAngle " +
                            PdfShortNumber(font.italicAngle) + "\r\n";
    if (font.Embedded())
        descriptor += "/FontFile2 " + Num(firstObject + 2) + " 0 R\r\n";
    descriptor += ">>\r\n";
    objects.push_back(descriptor);
    if (font.Embedded()) {
        const QByteArray length = Num(font.fontFile.size());
        objects.push_back("<<\r\n/Length " + Num(firstObject + 3) + " 0 R /Length1 " + length + "\r\n>>\r\nstream\r\n" +
                          font.fontFile + "\r\nendstream\r\n");
        objects.push_back(length + "\r\n");
    }
    return objects;
}

std::vector<QByteArray> TBRPdfFont::Objects(int fontIndex, int firstObject) const
{
    if (Standard())
        return {PdfType1FontObject(fontIndex, standardName)};
    return PdfTrueTypeFontObjects(trueType, fontIndex, firstObject);
}

qv::FontFile* TBRPdfFont::Face()
{
    if (!faceTried_) {
        faceTried_ = true;
        qv::FontFileMatch match;
        if (Standard()) {
            // The family part of the standard name: "Helvetica-Bold" -> Helvetica.
            match = qv::FindFontFile(standardName.section(QLatin1Char('-'), 0, 0), spec.bold, spec.italic);
        } else {
            match.path = trueType.file;
            match.index = trueType.fileIndex;
        }
        if (!match.path.isEmpty()) {
            try {
                face_ = std::make_shared<qv::FontFile>(match);
            } catch (const qv::Exception&) {
                face_.reset();
            }
        }
    }
    return face_.get();
}

std::pair<int, uint8_t> TBRPdfFont::ExtraCode(char32_t ch)
{
    if (auto it = codes_.find(ch); it != codes_.end())
        return it->second;
    std::pair<int, uint8_t> code{0, '?'};
    // Symbol, ZapfDingbats and symbol-encoded TrueType fonts draw by code, not by name.
    const bool symbolic = Standard() && (standardName == QLatin1String("Symbol") ||
                                         standardName == QLatin1String("ZapfDingbats"));
    qv::FontFile* face = symbolic ? nullptr : Face();
    // Without a face a standard font is trusted with the glyphs every reader knows by name.
    const bool has = face ? !face->SymbolEncoded() && face->HasGlyph(ch)
                          : !symbolic && Standard() && ListedGlyphName(ch) != nullptr;
    if (has) {
        if (extra_.empty() || extra_.back().chars.size() >= static_cast<size_t>(ExtraCodes))
            extra_.emplace_back();
        Extra& e = extra_.back();
        code = {static_cast<int>(extra_.size()), static_cast<uint8_t>(FirstExtraCode + e.chars.size())};
        e.chars.push_back(ch);
        if (!Standard())
            e.widths.push_back(face ? PerMille(face->Advance(ch), std::max(face->UnitsPerEm(), 1)) : 0);
    }
    codes_.emplace(ch, code);
    return code;
}

std::vector<TBRPdfTextRun> TBRPdfFont::Encode(const QString& text)
{
    std::vector<TBRPdfTextRun> runs;
    auto put = [&runs](int encoding, char byte) {
        if (runs.empty() || runs.back().encoding != encoding)
            runs.push_back({encoding, QByteArray()});
        runs.back().bytes += byte;
    };
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        if (!text.isEmpty())
            runs.push_back({0, text.toLatin1()});
        return runs;
    }
    const QHash<char32_t, uint8_t>& page = PageCodes(CodePage());
    const bool pageKnown = !page.isEmpty();
    for (uint ch : text.normalized(QString::NormalizationForm_C).toUcs4()) {
        if (ch < 0x80 && (ch < 0x20 || !pageKnown)) {
            put(0, static_cast<char>(ch));
            continue;
        }
        if (auto it = page.constFind(ch); it != page.constEnd()) {
            put(0, static_cast<char>(*it));
            continue;
        }
        const auto [encoding, code] = ExtraCode(ch);
        put(encoding, static_cast<char>(code));
    }
    return runs;
}

QByteArray TBRPdfFont::EncodingObject(int encoding, int fontIndex, int fontObject) const
{
    const Extra& e = extra_.at(static_cast<size_t>(encoding - 1));
    const QByteArray differences = NamedCodes(FirstExtraCode, e.chars);
    if (Standard())
        return "<<\r\n/Type /Font\r\n/Subtype /Type1\r\n" + ResourceName(fontIndex) + "\r\n/BaseFont /" +
               standardName.toLatin1() + "\r\n/Encoding " + differences + "\r\n>>\r\n";
    QByteArray widths = "/Widths [ ";
    for (int w : e.widths)
        widths += Num(w) + ' ';
    widths += " ]";
    return "<<\r\n/Type /Font\r\n/Subtype /TrueType\r\n" + ResourceName(fontIndex) + "\r\n/BaseFont /" +
           trueType.name + "\r\n/FirstChar " + Num(FirstExtraCode) + "\r\n/LastChar " +
           Num(FirstExtraCode + static_cast<int>(e.chars.size()) - 1) + "\r\n" + widths + "\r\n/Encoding " +
           differences + "\r\n/FontDescriptor " + Num(fontObject + 1) + " 0 R\r\n>>\r\n";
}

TBRPdfDecoration TBRPdfFont::Decoration()
{
    TBRPdfDecoration d;
    auto fromFace = [&d](const qv::FontFile& face) {
        const int upem = std::max(face.UnitsPerEm(), 1);
        if (face.UnderlineThickness() > 0) {
            d.underline = PerMille(face.UnderlinePosition(), upem);
            d.thickness = PerMille(face.UnderlineThickness(), upem);
        }
        // The strike-out line a third of the ascent up, where the page draws it.
        d.strikeOut = PerMille(face.Ascender(), upem) / 3.0;
    };
    if (!Standard()) {
        d.underline = trueType.underlinePosition;
        d.thickness = trueType.underlineThickness;
        d.strikeOut = trueType.ascent / 3.0;
    } else if (qv::FontFile* face = Face()) {
        fromFace(*face);
    }
    return d;
}

TBRPdfFont PdfFont(const TBRPdfFontSpec& spec, TBRPdfFontHandling handling, const TDictionary* customWidths,
                   const TDictionary* customEncodings, const QStringList& fontMap)
{
    TBRPdfFont f;
    f.spec = spec;
    if (handling == pfhStandard)
        f.standardName = PdfStandardFontName(spec.name, spec.bold, spec.italic, fontMap);
    else
        f.trueType = PdfTrueTypeFont(spec, handling, customWidths, customEncodings);
    return f;
}
