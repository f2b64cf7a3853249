// Colour ramps, blends and palettes, and the two roundings they rely on.
#include "platform/round.h"
#include "styled/gradient_colors.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

// MulDivAway computes a * b / c, rounded to nearest with halves away from zero. For example, 2 *
// 100 / 16 = 12.5 -> 13 and -1 * 1 / 2 = -0.5 -> -1. A zero divisor gives -1. 100000 * 100000 does
// not overflow int, so the product is held in a wider type.
TEST(MulDivAway, HalvesGoAwayFromZero)
{
    struct Case {
        int a, b, c, expected;
    };
    const Case cases[] = {
        {1, 100, 16, 6}, {2, 100, 16, 13}, {3, 100, 16, 19}, {4, 100, 16, 25},  // band edges
        {1, 1, 2, 1},    {-1, 1, 2, -1},   {1, -1, 2, -1},   {3, 1, 2, 2},
        {5, 1, 3, 2},    {1, 1, 3, 0},     {1, 1, 0, -1},    {100000, 100000, 100000, 100000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::MulDivAway(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
    // The report engine's MulDiv keeps halves to even.
    EXPECT_EQ(qv::MulDiv(2, 100, 16), 12);
}

TEST(GradientColors, RampsNewAndContinued)
{
    QList<TColor> t{clWhite};
    // A true flag replaces the table's content (the white is dropped); each channel steps from
    // start to end over count - 1 intervals.
    StyGradientColors(clBlue, clBlack, 16, true, &t);
    ASSERT_EQ(t.size(), 16);
    EXPECT_EQ(t.first(), clBlue);
    EXPECT_EQ(t[1], StyRGB(0, 0, 238));  // 255 + MulDiv(1, -255, 15)
    EXPECT_EQ(t.last(), clBlack);

    // A half step rounds away from zero: 0 -> 1 in 3 colours is 0, 1, 1.
    StyGradientColors(StyRGB(0, 1, 0), StyRGB(1, 0, 0), 3, true, &t);
    EXPECT_EQ(t, (QList<TColor>{StyRGB(0, 1, 0), StyRGB(1, 0, 0), StyRGB(1, 0, 0)}));

    // A continued ramp leaves out its first colour.
    StyGradientColors(StyRGB(1, 0, 0), StyRGB(3, 0, 0), 3, false, &t);
    EXPECT_EQ(t.size(), 5);
    EXPECT_EQ(t[3], StyRGB(2, 0, 0));
    EXPECT_EQ(t[4], StyRGB(3, 0, 0));

    // One colour is the start colour, never start - 1.
    StyGradientColors(clRed, clBlue, 1, true, &t);
    EXPECT_EQ(t, QList<TColor>{clRed});
    // Continuing with one colour appends nothing, since the start colour is left out.
    StyGradientColors(clRed, clBlue, 1, false, &t);
    EXPECT_EQ(t.size(), 1);

    StyGradientColors(clRed, clBlue, 0, true, &t);
    EXPECT_EQ(t.size(), 1) << "count 0 leaves the table alone";
    // A null table is accepted and nothing is written.
    StyGradientColors(clRed, clBlue, 4, true, nullptr);
}

TEST(GradientColors, SystemColoursAreTranslated)
{
    QList<TColor> t;
    // clBtnFace is resolved through the application palette's Button role before ramping. Plain
    // RGB colours and clNone pass Graphics_ColorToRGB unchanged.
    StyGradientColors(clBtnFace, clBtnFace, 2, true, &t);
    const QColor face = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(t.first(), StyRGB(face.red(), face.green(), face.blue()));
    EXPECT_EQ(Graphics_ColorToRGB(clRed), clRed);
    EXPECT_EQ(Graphics_ColorToRGB(clNone), clNone);
    EXPECT_EQ(StyFromQColor(StyToQColor(StyRGB(1, 2, 3))), StyRGB(1, 2, 3));
}

TEST(GradientColors, BlendRoundsHalvesToEvenOnRawValues)
{
    // Each channel is a + (b - a) * weight / total, with halves to even: (1, 3, 5) / 2 is 0.5,
    // 1.5, 2.5 -> 0, 2, 2.
    EXPECT_EQ(StyBlendColor(StyRGB(0, 0, 0), StyRGB(1, 3, 5), 1, 2), StyRGB(0, 2, 2));
    EXPECT_EQ(StyBlendColor(clBlack, clWhite, 0, 3), clBlack);
    EXPECT_EQ(StyBlendColor(clBlack, clWhite, 3, 3), clWhite);
    EXPECT_EQ(StyBlendColor(clWhite, clBlack, 1, 3), StyRGB(170, 170, 170));
    // System colours are blended as numbers: index 0x14 in the red byte.
    EXPECT_EQ(StyBlendColor(clBtnHighlight, clBlack, 0, 2), StyRGB(0x14, 0, 0));
    // A total of 0 returns the first colour and does not divide.
    EXPECT_EQ(StyBlendColor(clRed, clBlue, 1, 0), clRed);
}

TEST(GradientColors, Palette)
{
    // A null or empty table gives no palette.
    EXPECT_EQ(StyGradientPalette(nullptr), nullptr);
    const QList<TColor> empty;
    EXPECT_EQ(StyGradientPalette(&empty), nullptr);
    const QList<TColor> t{StyRGB(1, 2, 3), clWhite};
    auto p = StyGradientPalette(&t);
    ASSERT_NE(p, nullptr);
    // The palette has one entry per colour; ColorTable returns the same colours as QRgb values.
    ASSERT_EQ(p->Entries.size(), 2);
    EXPECT_EQ(p->Entries[0].Red, 1);
    EXPECT_EQ(p->Entries[0].Green, 2);
    EXPECT_EQ(p->Entries[0].Blue, 3);
    EXPECT_EQ(p->Entries[1].Flags, 4);
    EXPECT_EQ(p->ColorTable(), (QList<QRgb>{qRgb(1, 2, 3), qRgb(255, 255, 255)}));
}
