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
// Object bodies are complete lines ending in CR LF, without "n 0 obj" and
// "endobj"; numbers are written without regard to any locale.
#include "platform/code_pages.h"
#include "report/pdf_encoders.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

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
// beyond 16 bits).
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

// The standard font's object; fontIndex n is its resource name /Fnn.
QByteArray PdfType1FontObject(int fontIndex, const QString& baseFont);

// The bodies of objects firstObject .. firstObject + ObjectCount() - 1: the
// font, its descriptor and, when embedded, the file stream and its length.
std::vector<QByteArray> PdfTrueTypeFontObjects(const TBRPdfTrueTypeFont& font, int fontIndex, int firstObject);

// A used font of the file, whatever the handling: a standard font (one
// object) or a TrueType font (2 or 4 objects).
struct TBRPdfFont {
    QString standardName;        // set for a standard font
    TBRPdfTrueTypeFont trueType; // the rest for a TrueType font
    bool Standard() const { return !standardName.isEmpty(); }
    int ObjectCount() const { return Standard() ? 1 : trueType.ObjectCount(); }
    // Texts in this font go out as ToCodePage(text, CodePage()), then escaped.
    int CodePage() const { return Standard() ? 1252 : trueType.codePage; }
    std::vector<QByteArray> Objects(int fontIndex, int firstObject) const;
};

// Handling 0 maps the requested face through the font map; 1 and 2 measure the
// installed font (raising as PdfTrueTypeFont does).
TBRPdfFont PdfFont(const TBRPdfFontSpec& spec, TBRPdfFontHandling handling, const TDictionary* customWidths = nullptr,
                   const TDictionary* customEncodings = nullptr, const QStringList& fontMap = PdfDefaultFontMap());
