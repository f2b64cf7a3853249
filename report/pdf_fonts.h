#pragma once
// The fonts of the PDF export: which font a report font becomes in the file,
// and the objects that describe it.
//
//   PdfFont(spec, handling, ...)  one call for any handling: the font's
//     object count, its object bodies and the code page of its texts.
//   font handling 0 (pfhStandard):  every font is one of the standard Type 1
//     fonts: PdfStandardFontName, one object from PdfType1FontObject; texts
//     in code page 1252.
//   font handling 1 and 2 (pfhEmbedTrueType, pfhNameTrueType): every font is
//     a TrueType font measured from its installed file: PdfTrueTypeFont, then
//     its 2 objects (named only) or 4 (embedded: handling 1 with a file that
//     holds one font with TrueType outlines) from PdfTrueTypeFontObjects;
//     texts in the font's codePage.
//   PdfFontName       the font's name in the file: "TimesNewRoman,BoldItalic"
//   PdfGlyphName      a character's glyph name: "adieresis", or "uni0410"
//   PdfDifferences    the /Encoding value naming every code of a code page
//   TBRPdfFont::Encode  a text as the bytes of the font's encodings: its code
//     page first; characters outside the page go through further encodings
//     of the same font (further font resources, /Differences naming exactly
//     those glyphs), made as texts need them; only a character the font
//     itself lacks becomes "?"
// Object bodies are complete lines ending in CR LF, without "n 0 obj" and
// "endobj"; numbers are written without regard to any locale.
#include "platform/code_pages.h"
#include "report/pdf_encoders.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qv {
class FontFile;
}

enum TBRPdfFontHandling : uint8_t { pfhStandard = 0, pfhEmbedTrueType = 1, pfhNameTrueType = 2 };

// A report font as far as the file cares; the size goes with each text.
struct TBRPdfFontSpec {
    QString name = QStringLiteral("Arial");
    bool bold = false, italic = false;
    int charset = qv::csDefault; // selects the code page of a TrueType font
};

// "Arial:Helvetica", "Times New Roman:Times", "Courier New:Courier".
QStringList PdfDefaultFontMap();

// The standard font for a report font: the first map entry whose left side
// begins the name (ignoring case and blanks) gives the family, which must be
// Courier, Helvetica, Times, Symbol or ZapfDingbats; anything else is
// Courier. Then "-Bold", "-Oblique" (Courier, Helvetica) or "-Italic",
// "-BoldItalic"... A plain Times is "Times-Roman".
QString PdfStandardFontName(const QString& name, bool bold, bool italic,
                            const QStringList& fontMap = PdfDefaultFontMap());

// The name without blanks, then ",Bold", ",Italic" or ",BoldItalic"; written
// as a PDF name (characters outside printable ASCII and delimiters as #xx),
// without the leading "/".
QByteArray PdfFontName(const QString& name, bool bold, bool italic);

// Up to two decimals without trailing zeros, never "-0": "10", "-11.5".
QByteArray PdfShortNumber(double v);

// The glyph list's name for the character, else "uniXXXX" (or "uXXXXX"
// beyond 16 bits); also "uniXXXX" where the list's name is one that readers
// drawing a named font from their own fonts do not find ("uni03C2", not
// "sigma1").
QByteArray PdfGlyphName(char32_t ch);

// " <</Type/Encoding /Differences [ 32 /space ... ]/BaseEncoding /WinAnsiEncoding>>"
// for codes firstChar..lastChar of the page: each run of codes that stand for
// a character starts with its own code, codes that stand for none are left
// to the base encoding. "/WinAnsiEncoding" alone when the page cannot be
// converted.
QByteArray PdfDifferences(int codePage, int firstChar = 32, int lastChar = 255);

// The descriptor flags for a font's family class (class << 8 | subclass):
// sans serif 32, script 40, symbolic 4, serif and the rest 34; a font that
// gives no class is symbolic only when it maps symbol codes alone.
int PdfFontFlags(int familyClass, bool symbolEncoded);

// Everything the objects of a TrueType font need; sizes in 1/1000 em.
struct TBRPdfTrueTypeFont {
    QByteArray name;           // /BaseFont and /FontName, without "/"
    int firstChar = 32, lastChar = 255;
    std::vector<int> widths;   // one per code from firstChar
    QByteArray encoding;       // the /Encoding value
    int codePage = 1252;       // the bytes texts in this font are written in
    int ascent = 0, descent = 0, flags = 32;
    std::array<int, 4> bbox{}; // xMin yMin xMax yMax
    double italicAngle = 0;    // degrees
    QString file;              // the font file measured
    int fileIndex = 0;         // the face inside it
    // The lines under and through a text, 1/1000 em: the underline's middle
    // (negative below the baseline) and width.
    int underlinePosition = -100, underlineThickness = 50;
    QByteArray fontFile;       // the embedded file; empty when only named
    bool Embedded() const { return !fontFile.isEmpty(); }
    int ObjectCount() const { return Embedded() ? 4 : 2; }
};

// Measures the installed font that draws the requested face. The custom tables are
// keyed by the name with its style before PDF quoting ("TimesNewRoman,Bold").
// With custom widths holding the font, its blank-separated integers are the
// widths from firstChar on, as they are (the list ends at the first word that
// is no whole number); with custom encodings holding it, the encoding is
// " <</Type/Encoding /Differences [ " + that text + " ]>>".
// Raises EBRError: "Font widths for \"name\" not obtainable (reason)",
// "Not enough Custom widths (n < 256) for font \"name\"  ", "GetFontData
// error" (the file could not be read to embed it).
TBRPdfTrueTypeFont PdfTrueTypeFont(const TBRPdfFontSpec& spec, TBRPdfFontHandling handling,
                                   const TDictionary* customWidths = nullptr,
                                   const TDictionary* customEncodings = nullptr);

// Whether the Latin standard fonts (Helvetica, Times, Courier) draw the
// character: their own character set, which every reader knows with its
// widths; beyond it a reader has no width for a glyph a /Differences names.
bool PdfStandardFontsDraw(char32_t ch);

// The standard font's object; fontIndex n is its resource name /Fnn.
QByteArray PdfType1FontObject(int fontIndex, const QString& baseFont);

// The bodies of objects firstObject .. firstObject + ObjectCount() - 1: the
// font, its descriptor and, when embedded, the file stream and its length.
std::vector<QByteArray> PdfTrueTypeFontObjects(const TBRPdfTrueTypeFont& font, int fontIndex, int firstObject);

// A piece of a text in one of its font's encodings: 0 is the font's own
// (its code page), 1 and on the further encodings.
struct TBRPdfTextRun {
    int encoding = 0;
    QByteArray bytes;
};

// Where a font's underline and strike-out lines lie, 1/1000 em: the middle of
// each line above the baseline (negative below) and their width.
struct TBRPdfDecoration {
    double underline = -100, strikeOut = 239, thickness = 50;
};

// A used font of the file, whatever the handling: a standard font (one
// object) or a TrueType font (2 or 4 objects), and one object for each
// further encoding.
struct TBRPdfFont {
    TBRPdfFontSpec spec;         // the report font it stands for
    QString standardName;        // set for a standard font
    TBRPdfTrueTypeFont trueType; // the rest for a TrueType font
    bool Standard() const { return !standardName.isEmpty(); }
    int ObjectCount() const { return Standard() ? 1 : trueType.ObjectCount(); }
    // The code page of the font's own encoding.
    int CodePage() const { return Standard() ? 1252 : trueType.codePage; }
    std::vector<QByteArray> Objects(int fontIndex, int firstObject) const;

    // The text (composed first) cut where it changes encoding; consecutive
    // characters of one encoding share a run. Codes of further encodings run
    // from FirstExtraCode on, kept for the whole document, a new encoding
    // begun when one is full. A symbol font has its own encoding only.
    std::vector<TBRPdfTextRun> Encode(const QString& text);
    int EncodingCount() const { return 1 + static_cast<int>(extra_.size()); }
    // The object of further encoding e (from 1), named /F<fontIndex>: a
    // standard font of the same name, or a TrueType font sharing the
    // descriptor (and embedded file) of the font's objects from fontObject.
    QByteArray EncodingObject(int encoding, int fontIndex, int fontObject) const;
    // The characters of further encoding e, by code from FirstExtraCode.
    const std::vector<char32_t>& EncodingChars(int encoding) const { return extra_.at(encoding - 1).chars; }
    TBRPdfDecoration Decoration();

    // Codes below are left alone: control codes, and the space, which word
    // spacing would widen.
    static constexpr int FirstExtraCode = 33;
    static constexpr int ExtraCodes = 256 - FirstExtraCode;

private:
    struct Extra {
        std::vector<char32_t> chars;
        std::vector<int> widths; // 1/1000 em, TrueType only
    };
    // The installed face that tells which characters the font has: the
    // measured file, or for a standard font the face this system draws it
    // with. Null when none can be opened.
    qv::FontFile* Face();
    // Encoding and code of a character outside the code page; encoding 0
    // for a character the font lacks.
    std::pair<int, uint8_t> ExtraCode(char32_t ch);

    std::vector<Extra> extra_;
    std::unordered_map<char32_t, std::pair<int, uint8_t>> codes_;
    std::shared_ptr<qv::FontFile> face_;
    bool faceTried_ = false;
};

// Handling 0 maps the requested face through the font map; 1 and 2 measure the
// installed font (raising as PdfTrueTypeFont does).
TBRPdfFont PdfFont(const TBRPdfFontSpec& spec, TBRPdfFontHandling handling, const TDictionary* customWidths = nullptr,
                   const TDictionary* customEncodings = nullptr, const QStringList& fontMap = PdfDefaultFontMap());
