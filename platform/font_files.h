#pragma once
// The font files behind font names, for writers that describe or embed a font
// themselves (the PDF export): fontconfig finds the file, FreeType reads it.
//
//   FindFontFile(family, bold, italic)  -> the installed file that would draw it
//   IsOutlineFont(family, bold, italic) -> whether that font scales (outlines,
//                                          not bitmaps); tests may replace the query
//   FontFile f(path, index)             opens one face; raises qv::Exception
//     UnitsPerEm, Advance(ch)           unscaled, in font units, no kerning
//     HasGlyph(ch)                      the font draws the character itself
//     UnderlinePosition, -Thickness     the middle of the underline and its width
//     Ascender, Descender               the horizontal header's values
//     BBox                              the font header's box
//     FamilyClass                       the OS/2 family class (class << 8 | subclass)
//     CharCodeRange                     the OS/2 first and last character codes
//     ItalicAngle                       degrees, negative leaning right
//     IsSingleTrueType                  one font with TrueType outlines in its file
//     SymbolEncoded                     maps only symbol codes, no Unicode
//     Bytes                             the whole file
// A FontFile belongs to one thread at a time; separate objects may be used on
// separate threads.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace qv {

struct FontFileMatch {
    QString path;   // empty when no font at all is installed
    int index = 0;  // the face inside the file
    QString family; // the family found; differs from the one asked for when substituted
};

// Never fails while any scalable font is installed: a family that is missing
// gets the substitute the system's font configuration names for it.
FontFileMatch FindFontFile(const QString& family, bool bold, bool italic);

// True when the font the system's configuration resolves for the family is a
// scalable outline font (TrueType or compact outlines), false for a bitmap
// font or when nothing is installed. Rotated text needs one.
bool IsOutlineFont(const QString& family, bool bold, bool italic);

// Replaces the query behind IsOutlineFont (an empty one restores fontconfig's);
// returns the one it replaced. For tests on machines without bitmap fonts.
using OutlineFontQuery = std::function<bool(const QString& family, bool bold, bool italic)>;
OutlineFontQuery SetOutlineFontQuery(OutlineFontQuery query);

struct FontBox {
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

class FontFile {
public:
    // Raises qv::Exception naming the file and the reason when it cannot be
    // opened as a font.
    explicit FontFile(const QString& path, int index = 0);
    explicit FontFile(const FontFileMatch& match) : FontFile(match.path, match.index) {}
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    QString Path() const;
    int UnitsPerEm() const;
    // The advance of the character's glyph; a character the font lacks gets
    // the advance of its missing-glyph box, which is what a viewer draws.
    int Advance(char32_t ch) const;
    // False where a viewer would draw the missing-glyph box.
    bool HasGlyph(char32_t ch) const;
    // Font units; the position is that of the line's middle, negative below
    // the baseline. 0 when the font gives none.
    int UnderlinePosition() const;
    int UnderlineThickness() const;
    int Ascender() const;
    int Descender() const; // negative below the baseline
    FontBox BBox() const;
    int FamilyClass() const; // 0 when the font does not say
    // The first and last character codes the font gives in its OS/2 table
    // (a symbol font's codes less 0xF000); 32 and 255 when it gives none.
    std::pair<int, int> CharCodeRange() const;
    double ItalicAngle() const;
    bool IsSingleTrueType() const;
    bool SymbolEncoded() const;
    // Raises qv::Exception when the file cannot be read.
    QByteArray Bytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace qv
