// Reading a face's layout tables: which rules keep a text's advance a sum of
// pairs, which glyphs other rules touch, and tables that end too early.
#include "report/layout_rules.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

using brlayout::Tag;

QByteArray U16(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values) {
        b.append(char((v >> 8) & 0xFF));
        b.append(char(v & 0xFF));
    }
    return b;
}

// A GSUB or GPOS table with one lookup of `type` and one subtable.
QByteArray OneLookup(int type, const QByteArray& subtable, int flag = 0)
{
    return U16({1, 0, 0, 0, 10}) // version, script and feature lists unused, lookup list at 10
           + U16({1, 4})         // one lookup, 4 bytes into the list
           + U16({type, flag, 1, 8}) + subtable;
}

// One coverage of `glyph`, after a subtable head of `head` bytes.
QByteArray Coverage(int glyph) { return U16({1, 1, glyph}); }

QByteArray PairAdjustment(int secondValue)
{
    // Format 1, coverage 10 bytes on, XAdvance for the first glyph, no pair sets.
    return U16({1, 10, 0x0004, secondValue, 0}) + Coverage(5);
}

brlayout::TFaceRules Read(const QMap<uint32_t, QByteArray>& tables, uint32_t glyphCount = 16)
{
    return brlayout::ReadFaceRules([&](uint32_t tag) { return tables.value(tag); }, glyphCount);
}

TEST(LayoutRules, WhatKeepsAdvancesASumOfPairs)
{
    const uint32_t gpos = Tag('G', 'P', 'O', 'S'), gsub = Tag('G', 'S', 'U', 'B');
    const QByteArray extendedSecondValue = U16({1, 2}) + QByteArray("\0\0\0\x08", 4) + PairAdjustment(0x0004);
    const struct {
        const char* what;
        QMap<uint32_t, QByteArray> tables;
        bool pairwise;
    } cases[] = {
        {"no layout tables", {}, true},
        {"pair kerning of the first glyph", {{gpos, OneLookup(2, PairAdjustment(0))}}, true},
        {"a pair that also moves its second glyph", {{gpos, OneLookup(2, PairAdjustment(0x0004))}}, false},
        {"the same behind an extension", {{gpos, OneLookup(9, extendedSecondValue)}}, false},
        {"pairs that skip base glyphs", {{gpos, OneLookup(2, PairAdjustment(0), 0x0002)}}, false},
        {"contextual positioning", {{gpos, OneLookup(8, U16({3, 0, 0, 0, 0}))}}, false},
        {"a lookup type the tables do not know", {{gpos, OneLookup(12, U16({1}))}}, false},
        {"a substitution table of its own model", {{Tag('m', 'o', 'r', 'x'), QByteArray("x")}}, false},
        {"old kerning, plain pairs", {{Tag('k', 'e', 'r', 'n'), U16({0, 1, 0, 14, 0x0001, 0, 0, 0, 0})}}, true},
        {"old kerning, a state table", {{Tag('k', 'e', 'r', 'n'), U16({0, 1, 0, 14, 0x0101, 0, 0, 0, 0})}}, false},
        {"old kerning across the line", {{Tag('k', 'e', 'r', 'n'), U16({0, 1, 0, 14, 0x0005, 0, 0, 0, 0})}}, false},
        {"a table that ends in its lookup list", {{gsub, U16({1, 0, 0, 0, 10, 3})}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.tables).pairwise, c.pairwise) << c.what;
}

TEST(LayoutRules, OtherRulesTouchTheGlyphsTheyCover)
{
    // A ligature starting with glyph 7 and a single adjustment of glyph 5.
    const brlayout::TFaceRules rules = Read({{Tag('G', 'S', 'U', 'B'), OneLookup(4, U16({1, 6, 0}) + Coverage(7))},
                                             {Tag('G', 'P', 'O', 'S'), OneLookup(1, U16({1, 6, 0}) + Coverage(5))}});
    ASSERT_TRUE(rules.pairwise);
    for (uint32_t g = 0; g < 16; ++g)
        EXPECT_EQ(rules.Touches(g), g == 5 || g == 7) << g;
    EXPECT_TRUE(rules.Touches(16)) << "a glyph the face does not count";

    // Marks and ligatures by the face's own classes (a class range 3..4 of class 3).
    const QByteArray gdef = U16({1, 0, 12, 0, 0, 0}) + U16({2, 1, 3, 4, 3});
    const brlayout::TFaceRules classes = Read({{Tag('G', 'D', 'E', 'F'), gdef}});
    EXPECT_TRUE(classes.pairwise);
    EXPECT_TRUE(classes.Touches(3));
    EXPECT_TRUE(classes.Touches(4));
    EXPECT_FALSE(classes.Touches(2));

    // Ranges of a damaged face reach past its 16 glyphs: the glyphs it has
    // in them are touched, up to its last.
    const brlayout::TFaceRules far = Read({{Tag('G', 'S', 'U', 'B'), OneLookup(1, U16({1, 6, 0}) + U16({2, 1, 14, 65535, 0}))},
                                           {Tag('G', 'D', 'E', 'F'), U16({1, 0, 12, 0, 0, 0}) + U16({2, 1, 11, 65535, 3})}});
    ASSERT_TRUE(far.pairwise);
    for (uint32_t g = 0; g < 16; ++g)
        EXPECT_EQ(far.Touches(g), g >= 11) << g;

    // Ranges out of order, overlapping what came before: 10..12, 0..2, 1..8.
    const brlayout::TFaceRules unordered =
        Read({{Tag('G', 'S', 'U', 'B'), OneLookup(1, U16({1, 6, 0}) + U16({2, 3, 10, 12, 0, 0, 2, 0, 1, 8, 0}))}});
    ASSERT_TRUE(unordered.pairwise);
    for (uint32_t g = 0; g < 16; ++g)
        EXPECT_EQ(unordered.Touches(g), g <= 8 || (g >= 10 && g <= 12)) << g;
}

// A damaged face may cut its tables anywhere: every prefix is read without
// reading past it, and one cut before the pair's value formats is no pair
// kerning.
TEST(LayoutRules, TablesCutShortAreNotPairwise)
{
    const QByteArray whole = OneLookup(9, U16({1, 2}) + QByteArray("\0\0\0\x08", 4) + PairAdjustment(0));
    ASSERT_TRUE(Read({{Tag('G', 'P', 'O', 'S'), whole}}).pairwise);
    const qsizetype formatsEnd = whole.size() - 8; // the pair set count and the coverage follow
    for (qsizetype n = 1; n < formatsEnd; ++n)
        EXPECT_FALSE(Read({{Tag('G', 'P', 'O', 'S'), whole.left(n)}}).pairwise) << n << " bytes";
}

// Offsets that lead to the same pieces many times over, as a hostile face
// has them: each piece is read once, and the face reads in about as many
// steps as it has glyphs.
TEST(LayoutRules, SharedPiecesAreReadOnce)
{
    constexpr uint32_t Glyphs = 65535;
    // 100 ranges over every glyph, in order: walked once between them.
    QByteArray coverage = U16({2, 100});
    for (int i = 0; i < 100; ++i)
        coverage += U16({0, 65535, 0});

    // 300 lookups that all are one lookup of 300 subtables, each of them
    // its own single substitution of one shared coverage.
    QByteArray shared = U16({1, 0, 0, 0, 10, 300});
    const int lookupAt = 2 + 2 * 300;
    for (int i = 0; i < 300; ++i)
        shared += U16({lookupAt});
    const int firstSubtable = 6 + 2 * 300, coverageAt = firstSubtable + 6 * 300;
    shared += U16({1, 0, 300});
    for (int i = 0; i < 300; ++i)
        shared += U16({firstSubtable + 6 * i});
    for (int i = 0; i < 300; ++i)
        shared += U16({1, coverageAt - (firstSubtable + 6 * i), 0});
    shared += coverage;

    // 300 lookups of their own that all lead to one subtable.
    QByteArray oneSubtable = U16({1, 0, 0, 0, 10, 300});
    const int subtableAt = 2 + 2 * 300 + 8 * 300;
    for (int i = 0; i < 300; ++i)
        oneSubtable += U16({2 + 2 * 300 + 8 * i});
    for (int i = 0; i < 300; ++i)
        oneSubtable += U16({1, 0, 1, subtableAt - (2 + 2 * 300 + 8 * i)});
    oneSubtable += U16({1, 6, 0}) + coverage;

    const struct {
        const char* what;
        QByteArray gsub;
    } cases[] = {{"one lookup of subtables sharing a coverage", shared}, {"lookups sharing a subtable", oneSubtable}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.gsub.size(), 8 * 1024);
        const brlayout::TFaceRules rules = Read({{Tag('G', 'S', 'U', 'B'), c.gsub}}, Glyphs);
        EXPECT_TRUE(rules.pairwise);
        EXPECT_LT(rules.work, 2 * Glyphs);
        EXPECT_TRUE(rules.Touches(0));
        EXPECT_TRUE(rules.Touches(Glyphs - 1));
    }
}

// A face that needs more reading than its bound is not summed pair by pair,
// and its reading stops at the bound.
TEST(LayoutRules, AFaceBeyondItsWorkBoundIsNotPairwise)
{
    constexpr uint32_t Glyphs = 65535;
    // 100 subtables, each with a coverage of its own over every glyph.
    constexpr int Count = 100;
    QByteArray gsub = U16({1, 0, 0, 0, 10, 1, 4, 1, 0, Count});
    const int firstSubtable = 6 + 2 * Count;
    for (int i = 0; i < Count; ++i)
        gsub += U16({firstSubtable + 16 * i});
    for (int i = 0; i < Count; ++i)
        gsub += U16({1, 6, 0, 2, 1, 0}) + U16({65535, 0});
    const brlayout::TFaceRules rules = Read({{Tag('G', 'S', 'U', 'B'), gsub}}, Glyphs);
    EXPECT_FALSE(rules.pairwise);
    EXPECT_LE(rules.work, brlayout::MaxWorkPerFace);

    // The same few times over is within the bound.
    const brlayout::TFaceRules few = Read({{Tag('G', 'S', 'U', 'B'), gsub}}, 1000);
    EXPECT_TRUE(few.pairwise);

    // Class ranges of the face's own that overlap are walked once as well.
    QByteArray gdef = U16({1, 0, 12, 0, 0, 0}) + U16({2, 1000});
    for (int i = 0; i < 1000; ++i)
        gdef += U16({i, 65535, 3});
    const brlayout::TFaceRules classes = Read({{Tag('G', 'D', 'E', 'F'), gdef}}, Glyphs);
    EXPECT_TRUE(classes.pairwise);
    EXPECT_LT(classes.work, 2 * Glyphs);
}

} // namespace
