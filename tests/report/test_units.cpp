// Units and sizes: the conversion table, values across unit switches, the
// page's paper setter and defaults, sizes moving their controls.
#include "platform/round.h"
#include "tests/report/report_test_util.h"

#include <gtest/gtest.h>

namespace {

using brtest::MetricTest;

class Units : public MetricTest {};

TEST_F(Units, ConversionTablePerUnitAndAxis)
{
    // At zoom 200 one inch spans twice the screen's pixels per inch, so the Pixels rows expect 2 *
    // ppi for 254 native units, e.g. 192 when ppi is 96.
    const double ppi = ScreenPixelsPerInch();
    struct Case {
        TBRUnit unit;
        bool horizontal;
        // A negative size is read by its amount, and the Characters rows scale with it: at size 20
        // the vertical case gives 254 / (145.3 / 20 / 2.54) / 10 ≈ 8.88, twice the ≈ 4.44 of size
        // 10, while the horizontal size 10 case gives ≈ 8.06.
        int fontSize;
        double expected; // 254 tenths of a millimetre (one inch) in the unit
    } cases[] = {
        {TBRUnit::MM, true, 10, 25.4},
        {TBRUnit::MM, false, 10, 25.4},
        {TBRUnit::Inches, false, 10, 1},
        {TBRUnit::Native, true, 10, 254},
        {TBRUnit::Pixels, true, 10, ppi * 2},  // at zoom 200
        {TBRUnit::Pixels, false, 10, ppi * 2},
        {TBRUnit::Characters, true, 10, 254 / (80.0 / 10 / 2.54) / 10},
        {TBRUnit::Characters, false, 10, 254 / (145.3 / 10 / 2.54) / 10},
        // A negative size (the cell height given) counts by its amount.
        {TBRUnit::Characters, true, -10, 254 / (80.0 / 10 / 2.54) / 10},
        {TBRUnit::Characters, false, 20, 254 / (145.3 / 20 / 2.54) / 10},
    };
    for (const Case& c : cases) {
        // A fresh report per case keeps one case's font and zoom from reaching the next; the
        // Characters rows depend on the font size set here before the page converts.
        TBandRep report;
        TBRFont font;
        font.SetSize(c.fontSize);
        report.SetFont(font);
        TBRPage& page = report.Page();
        page.SetZoom(200);
        SCOPED_TRACE(testing::Message() << "unit " << int(c.unit) << " horizontal " << c.horizontal << " font "
                                        << c.fontSize);
        // Both directions are checked: FromNative turns 254 tenths of a millimetre into the unit,
        // and ToNative must give 254 back from the expected value, each within 1e-9.
        EXPECT_NEAR(page.FromNative(c.unit, c.horizontal, 254), c.expected, 1e-9);
        EXPECT_NEAR(page.ToNative(c.unit, c.horizontal, c.expected), 254, 1e-9);
    }
}

TEST_F(Units, ValuesSurviveUnitSwitches)
{
    TBandRep report;
    TBRPage& page = report.Page();
    page.SetUnits(TBRUnit::Inches);
    // One inch set while the unit is Inches is stored as 254 native units; NativeValue reads that
    // stored figure whatever unit is in use.
    page.SetTopMargin(1);
    EXPECT_DOUBLE_EQ(page.NativeValue(TBRPage::ixTopMargin), 254);
    page.SetUnits(TBRUnit::MM);
    EXPECT_DOUBLE_EQ(page.TopMargin(), 25.4);
    // Passing through every unit, Pixels and Characters included, must leave the stored 254 as it
    // was, with no drift from the round trips.
    for (TBRUnit u : {TBRUnit::Pixels, TBRUnit::Characters, TBRUnit::Native, TBRUnit::MM})
        page.SetUnits(u);
    EXPECT_DOUBLE_EQ(page.NativeValue(TBRPage::ixTopMargin), 254);
    // The temporary switch comes back to the unit in use.
    page.SwitchUnits(TBRUnit::Native);
    EXPECT_DOUBLE_EQ(page.TopMargin(), 254);
    // RestoreUnits returns to MM, the unit in use before SwitchUnits, not to the Inches set
    // earlier in the test.
    page.RestoreUnits();
    EXPECT_EQ(page.Units(), TBRUnit::MM);
}

TEST_F(Units, PaperSizeSetsWidthAndLengthByOrientation)
{
    TBandRep report;
    TBRPage& page = report.Page();
    page.SetUnits(TBRUnit::Inches);
    // A4 is stored as 2100 x 2970 native, that is 210 x 297 mm, while the page keeps showing
    // inches.
    page.SetPaperSize(TBRPaperSize::A4);
    // The table is read in millimetres whatever the unit in use.
    EXPECT_EQ(page.Units(), TBRUnit::Inches);
    EXPECT_DOUBLE_EQ(page.NativeValue(TBRPage::ixWidth), 2100);
    EXPECT_DOUBLE_EQ(page.NativeValue(TBRPage::ixLength), 2970);
    // Landscape swaps the stored width and length.
    page.SetOrientation(TPrinterOrientation::poLandscape);
    EXPECT_DOUBLE_EQ(page.NativeValue(TBRPage::ixWidth), 2970);
    EXPECT_DOUBLE_EQ(page.NativeValue(TBRPage::ixLength), 2100);
    // A paper chosen while landscape arrives already swapped: Letter reads 11 wide and 8.5 long,
    // in the inches still in use.
    page.SetPaperSize(TBRPaperSize::Letter);
    EXPECT_DOUBLE_EQ(page.Width(), 11);
    EXPECT_DOUBLE_EQ(page.Length(), 8.5);
    EXPECT_EQ(page.PaperSize(), TBRPaperSize::Letter);

    // Default and Custom keep Width and Length, in either orientation.
    page.SetWidth(5);
    page.SetLength(7);
    // Custom and Default keep the 5 x 7 set just before, and setting portrait afterwards does not
    // swap them.
    for (TBRPaperSize p : {TBRPaperSize::Custom, TBRPaperSize::Default}) {
        page.SetPaperSize(p);
        EXPECT_EQ(page.PaperSize(), p);
        EXPECT_DOUBLE_EQ(page.Width(), 5);
        EXPECT_DOUBLE_EQ(page.Length(), 7);
        page.SetOrientation(TPrinterOrientation::poPortrait);
        EXPECT_DOUBLE_EQ(page.Width(), 5);
    }
}

TEST_F(Units, ANewReportTakesThePaperOfThePrinterAJobWouldGet)
{
    for (bool available : {true, false}) {
        // The factory builds a fake printer with paper code 1; a report made while it is available
        // takes Letter, one made while it is not falls back to A4, and the unit stays MM in both.
        brtest::ScopedFactory letterPrinter([available] {
            auto p = std::make_unique<brtest::FakePrinter>(300, std::vector<int>{1, 9});
            p->SetPaperCode(1);
            p->available = available;
            return p;
        });
        TBandRep report;
        EXPECT_EQ(report.Page().PaperSize(), available ? TBRPaperSize::Letter : TBRPaperSize::A4);
        EXPECT_EQ(report.Page().Units(), TBRUnit::MM);
    }
}

TEST_F(Units, ColumnsTakeOnlyPositiveCounts)
{
    TBandRep report;
    // Zero and negative counts are ignored, leaving the 3 set first.
    report.Page().SetColumns(3);
    report.Page().SetColumns(0);
    report.Page().SetColumns(-2);
    EXPECT_EQ(report.Page().Columns(), 3);
}

TEST(UnitsDefaults, FollowTheLocalesMeasurementSystem)
{
    // With no printer the defaults come from the locale alone; the inner block ends the US locale
    // before the German one is set.
    brtest::ScopedNoPrinter noPrinter;
    {
        brtest::ScopedLocale us(QLocale::English, QLocale::UnitedStates);
        TBandRep report;
        const TBRPage& page = report.Page();
        EXPECT_EQ(page.Units(), TBRUnit::Inches);
        EXPECT_EQ(page.PaperSize(), TBRPaperSize::Letter);
        EXPECT_DOUBLE_EQ(page.Width(), 8.5);
        EXPECT_DOUBLE_EQ(page.LeftMargin(), 0.5);
        EXPECT_DOUBLE_EQ(page.BottomMargin(), 0.5);
        // A band made under the US locale also starts its size in inches.
        TBRBand band;
        EXPECT_EQ(band.Size().Units(), TBRUnit::Inches);
    }
    brtest::ScopedLocale de(QLocale::German, QLocale::Germany);
    TBandRep report;
    const TBRPage& page = report.Page();
    EXPECT_EQ(page.Units(), TBRUnit::MM);
    EXPECT_EQ(page.PaperSize(), TBRPaperSize::A4);
    EXPECT_DOUBLE_EQ(page.Length(), 297);
    EXPECT_DOUBLE_EQ(page.TopMargin(), 10);
    EXPECT_DOUBLE_EQ(page.RightMargin(), 10);
    EXPECT_DOUBLE_EQ(page.ColumnSpace(), 0);
    EXPECT_EQ(page.Columns(), 1);
    EXPECT_EQ(page.Orientation(), TPrinterOrientation::poPortrait);
    EXPECT_TRUE(page.Ruler());
    EXPECT_EQ(report.Units(), TBRUnit::MM);
}

TEST_F(Units, SizesKeepTheirControlsPixelBoundsInStep)
{
    TBandRep report;
    // In Native units 254 is one inch, so before any zoom is set a band 254 high is ppi pixels
    // tall and 508 wide is twice that.
    report.SetUnits(TBRUnit::Native);
    auto* band = new TBRBand(&report);
    band->SetParent(&report);
    const double ppi = ScreenPixelsPerInch();
    band->Size().SetHeight(254);
    band->Size().SetWidth(508);
    EXPECT_EQ(band->Height(), ppi);
    EXPECT_EQ(band->Width(), 2 * ppi);
    auto* shape = new TBRShape(&report);
    shape->SetParent(band);
    shape->Size().SetLeft(127);
    shape->Size().SetTop(254);
    // 127 native is half an inch; ppi / 2 can be fractional, so the expected left goes through
    // qv::Round.
    EXPECT_EQ(shape->Left(), qv::Round(ppi / 2));
    EXPECT_EQ(shape->Top(), ppi);
    // Zoom 200 doubles the controls' pixel bounds while the stored native values stay.
    report.SetZoom(200);
    EXPECT_EQ(band->Height(), 2 * ppi);
    EXPECT_EQ(shape->Top(), 2 * ppi);
    EXPECT_DOUBLE_EQ(shape->Size().Top(), 254); // the value itself stays
    // A band resized by hand takes the new height over.
    band->SetHeight(static_cast<int>(ppi));
    EXPECT_NEAR(band->Size().Height(), 127, 1e-9);
    // The streamed list, in its order.
    EXPECT_EQ(band->Size().Values(), (std::vector<double>{127, 508}));
}

} // namespace
