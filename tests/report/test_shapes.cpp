/*
 * Checks the graphic controls (shapes, PDF shapes, the rule and the two database pictures) both on
 * the page and in export. Most tests place a control on a PageJob at (100, 100) in 0.1 mm, print
 * it with PrintAll and probe pixels of the stored page; device positions come from the printer's
 * XPos and YPos, and the constants L, T, R, B, XM and YM name the edges and middles of the usual
 * 41 by 41 control. The export tests put a TBRTraceFilter or ShapeFilter in front of the job and
 * read which controls reach the filter's graphic item, with their position, pen and brush. The
 * last tests check default values and that a JSON layout sets every pen, brush and picture
 * property.
 */
#include "tests/report/graphics_test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace brtest;

// The control of the figure tables: 41 x 41 (0.1 mm) at (100, 100). At 96 dpi
// L = T = 38, R = B = 53; the middles XPos(100 + 20.5) = 46, which neither
// XPos(100 + 41 div 2) nor (L + R) div 2 (both 45) gives.
constexpr int L = 38, T = 38, R = 53, B = 53, XM = 46, YM = 46;

// The fixture adds nothing to MetricTest.
class Shapes : public MetricTest {};

TEST_F(Shapes, TheMiddlesComeFromTheSizeInTenthsOfAMillimetre)
{
    PageJob job;
    // 100 tenths of a millimetre map to 38 device units and 141 to 53, the control's left and
    // right edges.
    EXPECT_EQ(job.printer.XPos(100), L);
    EXPECT_EQ(job.printer.XPos(141), R);
    // Half a tenth matters: 120.5 maps to 46, while 120 maps to 45, one unit short of the middle.
    EXPECT_EQ(job.printer.XPos(120.5), XM);
    EXPECT_EQ(job.printer.XPos(120), XM - 1);
}

// One figure kind and the pixels it must give; each Probe holds an x, a y and a letter for the
// colour expected there, as ExpectProbes reads it.
struct FigureCase {
    TBRShapeType kind;
    std::vector<Probe> probes;
};

// Black outline 1 wide, red fill. Right and bottom edges are exclusive, and
// lines stop before their end point.
const std::vector<FigureCase>& Figures()
{
    // Static, so the table is built once and the returned reference stays valid for every caller.
    static const std::vector<FigureCase> cases = {
        {brsRectangle, {{L, T, 'K'}, {R - 1, B - 1, 'K'}, {R - 1, YM, 'K'}, {XM, B - 1, 'K'}, {R, YM, 'W'},
                        {XM, B, 'W'}, {L - 1, YM, 'W'}, {XM, YM, 'R'}, {L + 1, T + 1, 'R'}}},
        {brsCircle, {{XM - 1, T, 'K'}, {L, T, 'W'}, {R - 1, B - 1, 'W'}, {XM, YM, 'R'}, {R, YM, 'W'},
                     {XM, B, 'W'}}},
        {brsVertLine, {{XM, T, 'K'}, {XM, B - 1, 'K'}, {XM, B, 'W'}, {XM - 1, YM, 'W'}, {XM + 1, YM, 'W'},
                       {L + 2, YM, 'W'}}},
        {brsHorLine, {{L, YM, 'K'}, {R - 1, YM, 'K'}, {R, YM, 'W'}, {XM, YM - 1, 'W'}, {XM, YM + 1, 'W'}}},
        // The lower line lies on B itself, below the control's last row.
        {brsTopAndBottom, {{L, T, 'K'}, {R - 1, T, 'K'}, {R, T, 'W'}, {L, B, 'K'}, {R - 1, B, 'K'},
                           {XM, B - 1, 'W'}, {XM, YM, 'W'}, {L, YM, 'W'}}},
        {brsRightAndLeft, {{L, T, 'K'}, {L, B - 1, 'K'}, {L, B, 'W'}, {R, T, 'K'}, {R, B - 1, 'K'},
                           {R - 1, YM, 'W'}, {XM, YM, 'W'}, {XM, T, 'W'}}},
        // RoundFactor 0: square corners.
        {brsRoundRect, {{L, T, 'K'}, {R - 1, B - 1, 'K'}, {R, YM, 'W'}, {XM, YM, 'R'}}},
    };
    return cases;
}

TEST_F(Shapes, EveryFigureOfTBRShapeAndTBRPDFShapeOnTheStoredPage)
{
    // Every figure is drawn twice, through TBRShape's Shape and TBRPDFShape's ShapeType; s points
    // at the common base so the brush is set in one place for both.
    for (bool pdf : {false, true})
        for (const FigureCase& c : Figures()) {
            SCOPED_TRACE(testing::Message() << (pdf ? "TBRPDFShape " : "TBRShape ") << BRShapeTypeName(c.kind));
            PageJob job;
            TBRGraphicPrintable* s;
            if (pdf) {
                auto* p = job.Place<TBRPDFShape>(100, 100, 41, 41);
                p->ShapeType = c.kind;
                s = p;
            } else {
                auto* p = job.Place<TBRShape>(100, 100, 41, 41);
                p->Shape = c.kind;
                s = p;
            }
            s->Brush = {Red, TBRBrushStyle::Solid};
            job.PrintAll();
            const QImage page = job.StoredPage();
            // Every case but the PDF rounded rectangle is checked against its probes.
            if (!pdf || c.kind != brsRoundRect) {
                ExpectProbes(page, c.probes);
                continue;
            }
            // A rounded rectangle is for the PDF filter only.
            for (int y = T - 2; y < B + 2; ++y)
                for (int x = L - 2; x < R + 2; ++x)
                    ASSERT_EQ(page.pixel(x, y), White) << x << "," << y;
        }
}

TEST_F(Shapes, TheRule)
{
    // Through the middle, like brsHorLine; the brush fills nothing.
    PageJob job;
    // A solid red brush is set on purpose: the probes below expect no red anywhere, only the black
    // middle line.
    auto* rule = job.Place<TBRHRule>(100, 100, 41, 41);
    rule->Brush = {Red, TBRBrushStyle::Solid};
    job.PrintAll();
    ExpectProbes(job.StoredPage(), {{L, YM, 'K'}, {R - 1, YM, 'K'}, {R, YM, 'W'}, {XM, YM - 1, 'W'},
                                    {XM, YM + 1, 'W'}, {XM, T, 'W'}});
}

TEST_F(Shapes, ClearPenAndClearBrush)
{
    {
        // A solid brush with a clear pen.
        PageJob job;
        auto* s = job.Place<TBRShape>(100, 100, 41, 41);
        s->Brush = {Red, TBRBrushStyle::Solid};
        s->Pen.style = TBRPenStyle::Clear;
        job.PrintAll();
        // No outline: the fill alone, still inside the exclusive edges.
        ExpectProbes(job.StoredPage(), {{L, T, 'R'}, {XM, YM, 'R'}, {R, YM, 'W'}, {XM, B, 'W'}, {L - 1, YM, 'W'}});
    }
    // RoundFactor 0.5 only matters for brsRoundRect; the other two ignore it here.
    for (TBRShapeType kind : {brsRectangle, brsCircle, brsRoundRect}) {
        SCOPED_TRACE(BRShapeTypeName(kind));
        PageJob job;
        auto* s = job.Place<TBRShape>(100, 100, 41, 41);
        s->Shape = kind;
        s->RoundFactor = 0.5f;
        s->Brush = {Red, TBRBrushStyle::Clear};
        job.PrintAll();
        const QImage page = job.StoredPage();
        // With a clear brush the middle stays white while the outline still marks (XM - 1, T) on
        // the top edge.
        ExpectProbes(page, {{XM, YM, 'W'}, {XM - 1, T, 'K'}});
    }
}

TEST_F(Shapes, RoundRectCornersFollowTheRoundFactor)
{
    PageJob job;
    // 254 tenths of a millimetre make one inch, which is 96 units at 96 dpi.
    auto* round = job.Place<TBRShape>(100, 100, 254, 254); // 96 x 96 device units
    round->Shape = brsRoundRect;
    round->RoundFactor = 0.5f; // corner ellipses of 48 units: radius 24
    job.PrintAll();
    const QImage page = job.StoredPage();
    const int l = job.printer.XPos(100), t = job.printer.YPos(100);
    // The outer corner and (l + 5, t + 5) lie outside the rounded corner, so both stay white.
    EXPECT_EQ(page.pixel(l, t), White);
    EXPECT_EQ(page.pixel(l + 5, t + 5), White);
    // At 48 units along the top and down the left edge the corner curve has ended and the straight
    // outline is black.
    EXPECT_EQ(page.pixel(l + 48, t), Black);
    EXPECT_EQ(page.pixel(l, t + 48), Black);
}

TEST_F(Shapes, PenStylesAndHatchesReachThePage)
{
    PageJob job;
    auto* hatched = job.Place<TBRShape>(100, 100, 254, 254);
    hatched->Brush = {Blue, TBRBrushStyle::Cross};
    // A 3-wide green inside-frame pen around a blue cross hatch, and a dashed 1-wide line beside
    // it.
    hatched->Pen = {Green, 3, TBRPenStyle::InsideFrame};
    auto* dashed = job.Place<TBRShape>(500, 100, 254, 10);
    dashed->Shape = brsTopAndBottom;
    dashed->Pen = {Black, 1, TBRPenStyle::Dash};
    job.PrintAll();
    const QImage page = job.StoredPage();
    // Inside frame draws solid: the outline has no gap.
    const int l = job.printer.XPos(100), t = job.printer.YPos(100), r = job.printer.XPos(354);
    // Row t + 1 lies inside the 3-wide frame; two pixels are skipped at each end to keep clear of
    // the corners.
    for (int x = l + 2; x < r - 2; ++x)
        ASSERT_EQ(page.pixel(x, t + 1), Green) << x;
    // The hatch leaves the page white between its lines.
    int blue = 0, white = 0;
    // The 86 by 86 sample starts 4 units in, past the 3-wide frame, so only the hatch is counted.
    for (int y = t + 4; y < t + 90; ++y)
        for (int x = l + 4; x < l + 90; ++x) {
            blue += page.pixel(x, y) == Blue;
            white += page.pixel(x, y) == White;
        }
    EXPECT_GT(blue, 100);
    // More white than blue shows that the hatch leaves space between its lines, not a solid fill.
    EXPECT_GT(white, blue);
    // The dashed line has gaps.
    const int dl = job.printer.XPos(500), dt = job.printer.YPos(100);
    int gaps = 0;
    // The first 90 pixels of the top line lie well inside the 254-wide control.
    for (int x = dl; x < dl + 90; ++x)
        gaps += page.pixel(x, dt) == White;
    EXPECT_GT(gaps, 10);
}

TEST_F(Shapes, BandOffsetsMoveTheFigure)
{
    PageJob job;
    auto* s = job.Place<TBRShape>(100, 100, 41, 41);
    s->Shape = brsHorLine;
    job.Place<TBRShape>(0, 0, 0, 0)->SetEnabled(false); // disabled and visible: prints nothing
    // 254 tenths are one inch and 508 two inches, added to every control's left and top.
    job.PrintAll(254, 508); // one inch right, two down
    const QImage page = job.StoredPage();
    // The line now sits at x XPos(100 + 254) and at the moved middle, 100 + 508 + 20.5 tenths
    // down.
    EXPECT_EQ(page.pixel(job.printer.XPos(354), job.printer.YPos(608 + 20.5)), Black);
    // The spot the line would hold without offsets stays white.
    EXPECT_EQ(page.pixel(L, YM), White);
    // The disabled control at the origin leaves (0, 0) white.
    EXPECT_EQ(page.pixel(0, 0), White);
}

// ---- export ----

TEST_F(Shapes, WhichControlsReachTheFiltersGraphicItem)
{
    // One filter setup with the classes, in placing order, that must reach its graphic item.
    struct Case {
        const char* what;
        bool pdf, enabled;
        QStringList classes;
    };
    const Case cases[] = {
        {"another filter", false, true, {"TBRShape", "TBRDBImage", "TBRGrDBImage"}},
        {"the PDF filter", true, true, {"TBRShape", "TBRDBImage", "TBRGrDBImage", "TBRHRule", "TBRPDFShape"}},
        // Disabled and visible fails the printable test: the shapes stay away,
        // the pictures and the rule do not ask it.
        {"disabled, PDF", true, false, {"TBRDBImage", "TBRGrDBImage", "TBRHRule"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBRTraceFilter trace;
        trace.ActsAsPDF = c.pdf;
        // The page for the trace filter is 2100 by 2970 tenths of a millimetre.
        trace.Start(2100, 2970, TBRFont());
        PageJob job(&trace, false);
        std::vector<TBRPrintable*> all = {
            job.Place<TBRShape>(100, 200, 41, 41),     job.Place<TBRDBImage>(100, 200, 41, 41),
            job.Place<TBRGrDBImage>(100, 200, 41, 41), job.Place<TBRHRule>(100, 200, 41, 41),
            job.Place<TBRPDFShape>(100, 200, 41, 41),
        };
        // All five controls share one enabled state per case.
        for (TBRPrintable* p : all)
            p->SetEnabled(c.enabled);
        // A top offset of 100 moves every control from 200 to 300 tenths, which the position check
        // below expects.
        job.PrintAll(0, 100);
        QStringList lines = trace.Lines();
        // Only the lines after the first are compared, one per control handed on.
        lines.removeFirst();
        QStringList classes;
        for (const QString& line : lines) {
            // Word 1 is the class and words 2 and 3 the x and y, in the layout of the lines
            // expected in the next test.
            const QStringList words = line.split(QLatin1Char(' '));
            classes << words[1];
            // At (XPos(left), YPos(top)), the band offset included.
            EXPECT_EQ(words[2], QString::number(job.printer.XPos(100)));
            EXPECT_EQ(words[3], QString::number(job.printer.YPos(300)));
        }
        EXPECT_EQ(classes, c.classes);
    }
}

TEST_F(Shapes, TheTraceCarriesFigurePenAndBrush)
{
    TBRTraceFilter trace;
    trace.ActsAsPDF = true;
    trace.Start(2100, 2970, TBRFont());
    PageJob job(&trace, false);
    auto* s = job.Place<TBRShape>(100, 100, 41, 41);
    s->Shape = brsRoundRect;
    // Colours carry 0xFF in the top byte; the trace writes only the remaining six hex digits.
    s->Pen = {0xFF102030, 2, TBRPenStyle::DashDot};
    s->Brush = {0xFFA0B0C0, TBRBrushStyle::BDiagonal};
    auto* rule = job.Place<TBRHRule>(100, 100, 41, 41);
    // A zero pen width passes through as 0 rather than being raised.
    rule->Pen.width = 0;
    auto* pdf = job.Place<TBRPDFShape>(100, 100, 41, 41);
    pdf->ShapeType = brsRoundRect;
    job.PrintAll();
    EXPECT_EQ(trace.Lines().mid(1),
              (QStringList{"graphic TBRShape 38 38 brsRoundRect pen #102030 2 psDashDot brush #A0B0C0 bsBDiagonal",
                           "graphic TBRHRule 38 38 brsHorLine pen #000000 0 psSolid brush #FFFFFF bsSolid",
                           // Handed to the PDF filter although the canvas gets nothing.
                           "graphic TBRPDFShape 38 38 brsRoundRect pen #000000 1 psSolid brush #FFFFFF bsSolid"}));
}

TEST_F(Shapes, ExportingAndDrawingPagesDoBoth)
{
    // Here the job both exports to ShapeFilter and draws, so the filter must get the shape once
    // and the page must still show its red fill.
    ShapeFilter filter;
    PageJob job(&filter, true);
    auto* s = job.Place<TBRShape>(100, 100, 41, 41);
    s->Brush = {Red, TBRBrushStyle::Solid};
    job.PrintAll();
    ASSERT_EQ(filter.graphics.size(), 1u);
    EXPECT_EQ(filter.graphics[0].cls, "TBRShape");
    EXPECT_EQ(job.StoredPage().pixel(XM, YM), Red);
}

// Checks the defaults, and that assigning a pen copies it.
TEST_F(Shapes, ValuesAreCopiesAndDefaultsAreTheLibrarys)
{
    TBRShape shape;
    EXPECT_EQ(shape.Width(), 65);
    EXPECT_EQ(shape.Height(), 65);
    EXPECT_EQ(shape.Shape, brsRectangle);
    EXPECT_EQ(shape.RoundFactor, 0.0f);
    EXPECT_EQ(shape.VertAdjust, 0);
    EXPECT_EQ(shape.Pen, (TBRPenSpec{Black, 1, TBRPenStyle::Solid}));
    EXPECT_EQ(shape.Brush, (TBRBrushSpec{White, TBRBrushStyle::Solid}));
    TBRPenSpec pen{Red, 4, TBRPenStyle::Dot};
    shape.Pen = pen;
    // Changing the local pen afterwards must leave the shape's width at 4.
    pen.width = 9;
    EXPECT_EQ(shape.Pen.width, 4);

    TBRHRule rule;
    TBRPDFShape pdf;
    EXPECT_EQ(QSize(rule.Width(), rule.Height()), QSize(100, 10));
    EXPECT_EQ(QSize(pdf.Width(), pdf.Height()), QSize(100, 10));
    EXPECT_EQ(pdf.ShapeType, brsRectangle);
    TBRDBImage image;
    TBRGrDBImage fitted;
    EXPECT_EQ(QSize(image.Width(), image.Height()), QSize(105, 105));
    EXPECT_FALSE(image.Transparent());
    EXPECT_TRUE(image.Center);
    EXPECT_FALSE(image.Stretch);
    EXPECT_EQ(fitted.FitMode, fmProportional);
    EXPECT_FALSE(fitted.ClipImage);
    EXPECT_TRUE(fitted.Center);
}

} // namespace

namespace {

using namespace brtest;

class GraphicLayouts : public MetricTest {};

TEST_F(GraphicLayouts, EveryGraphicClassWithPenBrushAndPictureSettings)
{
    // One data set, pics, with a PHOTO field and one row; Fitted names no data set and so stays at
    // nullptr below.
    Data data({{"pics", "NAME,PHOTO:string\nAnna,x\n"}});
    const brdemo::Layout l = RecordingLayout(R"({
      "Units": "Native",
      "Bands": {"HasDetail": true},
      "Components": [
        {"Class": "Shape", "Name": "Box", "Parent": "DetailBand1", "Shape": "brsRoundRect", "RoundFactor": 0.25,
         "VertAdjust": 3, "Pen": {"Color": "clRed", "Width": 2, "Style": "psInsideFrame"},
         "Brush": {"Color": "#A0B0C0", "Style": "bsDiagCross"}, "Size": {"Left": 10, "Width": 50}},
        {"Class": "HRule", "Name": "Rule", "Pen": {"Style": "psDashDotDot"}},
        {"Class": "PDFShape", "Name": "Pdf", "ShapeType": "brsCircle", "Brush": {"Style": "bsClear"}},
        {"Class": "DBImage", "Name": "Photo", "DataSet": "pics", "DataField": "PHOTO", "Stretch": true,
         "Center": false},
        {"Class": "GrDBImage", "Name": "Fitted", "DataField": "PHOTO", "FitMode": "fmInsideProp", "ClipImage": true}
      ]})", data);
    auto* box = Find<TBRShape>(l, "Box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->Shape, brsRoundRect);
    EXPECT_FLOAT_EQ(box->RoundFactor, 0.25f);
    EXPECT_EQ(box->VertAdjust, 3);
    EXPECT_EQ(box->Pen, (TBRPenSpec{clRed, 2, TBRPenStyle::InsideFrame}));
    EXPECT_EQ(box->Brush, (TBRBrushSpec{0xFFA0B0C0, TBRBrushStyle::DiagCross}));
    EXPECT_EQ(box->Size().Width(), 50);
    EXPECT_EQ(Find<TBRHRule>(l, "Rule")->Pen.style, TBRPenStyle::DashDotDot);
    EXPECT_EQ(Find<TBRPDFShape>(l, "Pdf")->ShapeType, brsCircle);
    EXPECT_EQ(Find<TBRPDFShape>(l, "Pdf")->Brush.style, TBRBrushStyle::Clear);
    auto* photo = Find<TBRDBImage>(l, "Photo");
    // The layout links Photo to the very data set object that the data holds under pics.
    EXPECT_EQ(photo->DataSet(), data.files.Find("pics"));
    EXPECT_EQ(photo->DataField, "PHOTO");
    EXPECT_TRUE(photo->Stretch);
    EXPECT_FALSE(photo->Center);
    auto* fitted = Find<TBRGrDBImage>(l, "Fitted");
    EXPECT_EQ(fitted->FitMode, fmInsideProp);
    EXPECT_TRUE(fitted->ClipImage);
    EXPECT_EQ(fitted->DataSet(), nullptr);

    // An unknown brush style must raise LayoutError; ADD_FAILURE runs only if no exception came.
    try {
        RecordingLayout(R"({"Components": [{"Class": "Shape", "Brush": {"Style": "bsHatched"}}]})", data);
        ADD_FAILURE();
    } catch (const brdemo::LayoutError& e) {
        // The message gives the path into the JSON and lists every accepted style.
        EXPECT_TRUE(e.Message().contains(".Components[0].Brush.Style: \"bsHatched\" is none of bsSolid, bsClear, "
                                         "bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross"))
            << e.Message().toStdString();
    }
}

} // namespace
