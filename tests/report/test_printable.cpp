// The printable base: alignment in its band, moves written back in report
// units, and the frame it prints on the page or hands to the filter.
#include "platform/round.h"
#include "tests/report/report_test_util.h"

#include <gtest/gtest.h>

namespace {

using brtest::JobReport;
using brtest::MetricTest;
using brtest::ShapeFilter;

class Printable : public MetricTest {
protected:
    Printable()
    {
        band = new TBRBand(&report);
        band->SetParent(&report);
        printable = new TBRPrintable(&report);
        printable->SetParent(band);
    }
    // The band's width in pixels.
    void SetBandWidth(int pixels)
    {
        band->Size().SwitchUnits(TBRUnit::Pixels);
        band->Size().SetWidth(pixels);
        band->Size().RestoreUnits();
    }

    JobReport report;
    TBRBand* band;
    TBRPrintable* printable;
};

TEST_F(Printable, AlignToBandNowPlacesTheControlInItsBand)
{
    struct Case {
        TAlignment alignment;
        int bandWidth, width, left;
    } cases[] = {
        {TAlignment::taLeftJustify, 100, 41, 0},
        {TAlignment::taRightJustify, 100, 41, 59},
        {TAlignment::taCenter, 100, 41, 29},
        // A control wider than its band: -1 div 2 truncates to 0.
        {TAlignment::taLeftJustify, 40, 41, 0},
        {TAlignment::taRightJustify, 40, 41, -1},
        {TAlignment::taCenter, 40, 41, 0},
        {TAlignment::taCenter, 10, 41, -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.alignment) << " " << c.bandWidth);
        SetBandWidth(c.bandWidth);
        printable->SetAlignToBand(false);
        printable->SetBounds(13, 5, c.width, 20);
        printable->SetAlignment(c.alignment);
        EXPECT_EQ(printable->Left(), 13); // nothing moves without AlignToBand
        printable->SetAlignToBand(true);
        EXPECT_EQ(printable->Left(), c.left);
        // A move by hand is put back.
        printable->SetLeft(3);
        EXPECT_EQ(printable->Left(), c.left);
    }
    // On the report itself only the left edge is known.
    printable->SetParent(&report);
    printable->SetAlignment(TAlignment::taRightJustify);
    printable->SetLeft(7);
    EXPECT_EQ(printable->Left(), 7);
}

TEST_F(Printable, ABandResizedByItsSizeRealignsItsControls)
{
    SetBandWidth(100);
    printable->SetBounds(0, 0, 40, 10);
    printable->SetAlignment(TAlignment::taRightJustify);
    printable->SetAlignToBand(true);
    SetBandWidth(200);
    EXPECT_EQ(printable->Left(), 160);
}

TEST_F(Printable, AMoveByHandUpdatesTheSizeInReportUnits)
{
    const double mmPerPixel = 25.4 / ScreenPixelsPerInch();
    printable->SetBounds(96, 48, 192, 24);
    EXPECT_EQ(printable->Size().Units(), TBRUnit::MM);
    EXPECT_NEAR(printable->Size().Left(), 96 * mmPerPixel, 1e-9);
    EXPECT_NEAR(printable->Size().Top(), 48 * mmPerPixel, 1e-9);
    EXPECT_NEAR(printable->Size().Width(), 192 * mmPerPixel, 1e-9);
    EXPECT_NEAR(printable->Size().Height(), 24 * mmPerPixel, 1e-9);
    // Written in units, read back in pixels at the zoom.
    printable->Size().SetLeft(10);
    EXPECT_EQ(printable->Left(), qv::Round(10 / mmPerPixel));
    report.SetZoom(50);
    EXPECT_EQ(printable->Left(), qv::Round(5 / mmPerPixel));
    EXPECT_EQ(printable->ParentReport(), &report);
}

TEST_F(Printable, ProtocolFlagsAndDefaults)
{
    TBRPrintable fresh;
    EXPECT_EQ(fresh.Width(), 10);
    EXPECT_EQ(fresh.Height(), 10);
    EXPECT_EQ(fresh.Color(), clWhite);
    EXPECT_FALSE(fresh.Transparent());
    EXPECT_TRUE(fresh.Finished());
    EXPECT_EQ(fresh.Alignment(), TAlignment::taLeftJustify);
    EXPECT_TRUE(fresh.IsPrintable());
    fresh.SetEnabled(false);
    EXPECT_FALSE(fresh.IsPrintable());
    fresh.SetVisible(false);
    EXPECT_TRUE(fresh.IsPrintable());

    TBRPrinter printer;
    report.SetJob(&printer, nullptr, true);
    printable->Prepare();
    EXPECT_TRUE(printable->Prepared());
    EXPECT_EQ(printable->BRPrinter(), &printer);
    printable->Unprepare();
    EXPECT_FALSE(printable->Prepared());
    report.EndJob();
}

// A printable 300 x 100 at (50, 20) in its band, printed at (100, 200).
class PrintedFrame : public Printable {
protected:
    PrintedFrame()
    {
        report.SetUnits(TBRUnit::Native);
        printable->Size().SetLeft(50);
        printable->Size().SetTop(20);
        printable->Size().SetWidth(300);
        printable->Size().SetHeight(100);
        printer.BeginDoc();
        printer.NewPage();
    }
    ~PrintedFrame() override
    {
        report.EndJob();
        printer.AbortDoc();
    }
    TBRPrinter printer;
};

TEST_F(PrintedFrame, TheFrameGoesToThePageAndToTheFilter)
{
    ShapeFilter filter;
    printable->Frame().DrawBottom = true;
    report.SetJob(&printer, &filter, false);
    printable->Prepare();
    printable->Print(100, 200);
    // An export draws no pages but still hands the frame over, at the
    // printable's place on the page.
    ASSERT_EQ(filter.graphics.size(), 2u);
    EXPECT_EQ(filter.graphics[0].x, printer.XPos(150));
    EXPECT_EQ(filter.graphics[0].y, printer.YPos(220));
    EXPECT_EQ(filter.graphics[0].bounds.width(), printer.XPos(450) - printer.XPos(150));
    EXPECT_EQ(filter.graphics[1].kind, brsHorLine);

    // Without a side drawn nothing goes out.
    filter.graphics.clear();
    printable->Frame().DrawBottom = false;
    printable->Print(100, 200);
    EXPECT_TRUE(filter.graphics.empty());
}

TEST_F(PrintedFrame, OnlyADrawnSideReachesThePage)
{
    for (bool side : {false, true}) {
        SCOPED_TRACE(side);
        TBRPrinter pages;
        pages.BeginDoc();
        pages.NewPage();
        printable->Frame().DrawBottom = side;
        report.SetJob(&pages, nullptr, true);
        printable->Prepare();
        printable->Print(100, 200);
        printable->Unprepare();
        report.EndJob();
        pages.EndDoc();
        std::unique_ptr<TBRMetafile> page = pages.GetPage(1);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->RecordCount() > 0, side);
    }
}

} // namespace
