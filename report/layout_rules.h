#pragma once
// What a face's layout tables may do to a line of simple text, read
// conservatively from the tables themselves. Where the face positions
// glyphs by pair kerning alone and no other rule touches a text's glyphs,
// the text's advance is the sum of what each glyph adds beside its right
// neighbour, and needs no shaping of the whole text.
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <vector>

namespace brlayout {

struct TFaceRules {
    // Positioning is pair adjustment only, each pair moving no more than its
    // first glyph (so no pair hides the next one from the rules).
    bool pairwise = false;
    // By glyph: a substitution, a single or cursive adjustment or a mark
    // rule may change it, or it is no plain base glyph.
    std::vector<bool> touched;
    // Steps the reading took: table entries read and glyphs marked.
    uint32_t work = 0;

    bool Touches(uint32_t glyph) const { return glyph >= touched.size() || touched[glyph]; }
};

// How many steps reading one face may take. Each lookup, subtable and
// coverage is read once however many offsets lead to it, and ranges are
// walked once per coverage, so a real face needs a few times its glyph count
// at most; a face that needs more is no face to sum pairs of, and reading it
// stops there (a few milliseconds).
constexpr uint32_t MaxWorkPerFace = 1u << 22;

// `table(tag)` gives the face's table `tag` (empty when it has none). A table
// that cannot be read, rules that cannot be ruled out, or tables that take
// more than MaxWorkPerFace steps give `pairwise` false.
TFaceRules ReadFaceRules(const std::function<QByteArray(uint32_t tag)>& table, uint32_t glyphCount);

constexpr uint32_t Tag(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

} // namespace brlayout
