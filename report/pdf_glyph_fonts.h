#pragma once
// Texts of the PDF export written glyph by glyph, as the page lays them out.
//
// A line the page draws partly from other fonts than its own (characters its
// font lacks, taken from a fallback font), or with a tab or a soft hyphen,
// is laid out by Qt as the page lays it out: BRPdfLaidOutLine gives every
// glyph with its face, its place and the characters it stands for. Each face
// becomes a TBRPdfGlyphFont: a Type0 font (Identity-H) over a TrueType subset
// of the face, embedded, whose ToUnicode map gives back the typed characters.
//
//   BRPdfNeedsLayout(font, text)  whether the line takes this way
//   BRPdfLaidOutLine(font, dpi, text, rightToLeft)  the glyphs, device pixels
//   TBRPdfGlyphFont               one face: codes for glyphs, its objects
//   BRPdfTrueTypeSubset(...)      a TrueType file of chosen glyphs only
#include "report/canvas.h"

#include <QByteArray>
#include <QRawFont>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// One glyph of a laid-out line: x from the line's left end, y from its
// baseline (down is positive), device pixels.
struct TBRPdfGlyph {
    QRawFont face;
    uint32_t glyph = 0;
    double x = 0, y = 0;
    QString text; // the characters it stands for; empty for the rest of a cluster
};

struct TBRPdfLine {
    std::vector<TBRPdfGlyph> glyphs; // left to right
    double width = 0;                // the line's advance, device pixels
    // Where tabs leave room (from, to): the page does not underline it.
    std::vector<std::pair<double, double>> tabs;
};

// A tab, a soft hyphen, an Arabic letter (the page joins them), or a
// character the font's own face does not draw.
bool BRPdfNeedsLayout(const TBRFontSpec& font, const QString& text);

// The line as the page draws it (unhinted advances), in the paragraph
// direction given. A soft hyphen draws nothing, as on the page; a tab moves
// to the page's next tab stop.
TBRPdfLine BRPdfLaidOutLine(const TBRFontSpec& font, int dpi, const QString& text, bool rightToLeft);

// A TrueType file holding the glyphs `glyphs` of a face (their new numbers
// are their places in the list, which starts with 0, the missing glyph; a
// list without it gets it put first), and the parts of composite glyphs
// after them. `table` gives the face's tables by tag. Empty when the face
// has no TrueType outlines.
QByteArray BRPdfTrueTypeSubset(const std::function<QByteArray(const char* tag)>& table,
                               std::vector<uint32_t> glyphs);

// One face of the page in the PDF file: each glyph with the characters it
// stands for is one code (two bytes), so that every code reads back as typed.
class TBRPdfGlyphFont {
public:
    // `bold` and `italic`: the style the text asked for; where the face lacks
    // it the page makes it up (thicker strokes, slanted), and so does the file.
    TBRPdfGlyphFont(const QRawFont& face, bool bold, bool italic);

    // The key that tells faces apart.
    static QString Key(const QRawFont& face, bool bold, bool italic);

    // Whether the face's outlines can be embedded (TrueType or compact outlines).
    bool Usable() const { return trueType_ || compact_; }
    // Whether every glyph and text gets a code of its own (TrueType outlines).
    bool CodesPerText() const { return trueType_; }
    // `advance` (1/1000 em) stands in for the glyph's own, for text written
    // over another face's glyph; it is kept from the first call.
    uint16_t Code(uint32_t glyph, const QString& text, double advance = -1);
    // The advance of a code, 1/1000 em.
    double Advance(uint16_t code) const;
    bool SyntheticBold() const { return syntheticBold_; }
    bool SyntheticItalic() const { return syntheticItalic_; }

    // Type0 font, CID font, descriptor, font file, ToUnicode map.
    static constexpr int ObjectCount = 5;
    // The bodies of objects firstObject .. firstObject + 4; fontIndex n is
    // the resource name /Fnn.
    std::vector<QByteArray> Objects(int fontIndex, int firstObject) const;

private:
    QRawFont face_;
    QString family_;
    int unitsPerEm_ = 1000;
    bool syntheticBold_ = false, syntheticItalic_ = false;
    // TrueType outlines are embedded as a subset, each glyph and text its
    // own code; compact outlines whole, coded by glyph (a text per glyph).
    bool trueType_ = false, compact_ = false;
    struct Entry {
        uint32_t glyph;
        QString text;
        double advance; // 1/1000 em
    };
    std::map<uint16_t, Entry> entries_; // by code; code 0 is the missing glyph
    std::map<std::pair<uint32_t, QString>, uint16_t> codes_;
};
