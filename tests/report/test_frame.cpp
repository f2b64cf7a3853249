// Frames: the strips drawn per side at a device resolution, and the shapes an
// exporting report hands to its filter.
#include "tests/report/report_test_util.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using brtest::Graphic;
using brtest::JobReport;
using brtest::MetricTest;
using brtest::ShapeFilter;

const QRect Box(QPoint(20, 10), QPoint(119, 69)); // device units; right and bottom inside

// Paints `frame` into Box on a white image at `dpi` dots per inch.
QImage Paint(const TBRFrame& frame, int dpi)
{
    QImage image(160, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TBRPainterCanvas canvas(painter, image.width(), image.height(), dpi, dpi);
    frame.PaintIt(canvas, Box, dpi / 254.0, dpi / 254.0);
    return image;
}

bool Dark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// Dark pixels in a row of the box's middle, from the left edge inwards, and
// in a column from the top edge downwards.
int LeftThickness(const QImage& image)
{
    int n = 0;
    while (n < Box.width() && Dark(image, Box.left() + n, Box.center().y()))
        ++n;
    return n;
}
int TopThickness(const QImage& image)
{
    int n = 0;
    while (n < Box.height() && Dark(image, Box.center().x(), Box.top() + n))
        ++n;
    return n;
}
int DarkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += Dark(image, x, y);
    return n;
}

TEST(Frame, ThicknessPerSideAtAResolution)
{
    struct Case {
        int dpi, width, expected;
    } cases[] = {
        {96, 1, 1},   // 1.33 device pixels round to 1
        {600, 1, 8},  // 8.33
        {96, 3, 4},   // 4.0
        {600, -1, 1}, // a hairline whatever the resolution
        {96, -1, 1},
        {30, 1, 1},   // below one unit but at least a point wide: 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, width " << c.width);
        TBRFrame frame(nullptr);
        frame.Width = c.width;
        frame.DrawTop = frame.DrawLeft = true;
        const QImage image = Paint(frame, c.dpi);
        EXPECT_EQ(TopThickness(image), c.expected);
        EXPECT_EQ(LeftThickness(image), c.expected);
        // Only the drawn sides: nothing at the right or bottom edge.
        EXPECT_FALSE(Dark(image, Box.right(), Box.center().y()));
        EXPECT_FALSE(Dark(image, Box.center().x(), Box.bottom()));
        // Nothing outside the box.
        EXPECT_FALSE(Dark(image, Box.left() - 1, Box.center().y()));
        EXPECT_FALSE(Dark(image, Box.center().x(), Box.top() - 1));
    }
}

TEST(Frame, RightAndBottomSidesSitInsideTheBox)
{
    TBRFrame frame(nullptr);
    frame.DrawRight = frame.DrawBottom = true;
    frame.Color = clRed;
    const QImage image = Paint(frame, 600);
    EXPECT_EQ(image.pixel(Box.right(), Box.center().y()), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixel(Box.right() - 7, Box.center().y()), QColor(Qt::red).rgb());
    EXPECT_NE(image.pixel(Box.right() - 8, Box.center().y()), QColor(Qt::red).rgb());
    EXPECT_NE(image.pixel(Box.right() + 1, Box.center().y()), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixel(Box.center().x(), Box.bottom()), QColor(Qt::red).rgb());
    EXPECT_FALSE(Dark(image, Box.left(), Box.center().y()));
}

TEST(Frame, WidthZeroAndBelowMinusOneDrawNothing)
{
    for (int width : {0, -2, -30}) {
        SCOPED_TRACE(width);
        TBRFrame frame(nullptr);
        frame.Width = width;
        frame.DrawTop = frame.DrawBottom = frame.DrawLeft = frame.DrawRight = true;
        EXPECT_EQ(DarkPixels(Paint(frame, 600)), 0);
    }
}

class FrameExport : public MetricTest {
protected:
    FrameExport()
    {
        shape = new TBRShape(&report);
        shape->SetColor(clYellow);
        shape->SetParent(&report);
        report.SetJob(nullptr, &filter, false);
    }
    ~FrameExport() override { report.EndJob(); }

    std::vector<Graphic> Export(TBRFrame& frame)
    {
        filter.graphics.clear();
        QImage image(160, 100, QImage::Format_RGB32);
        QPainter painter(&image);
        TBRPainterCanvas canvas(painter);
        frame.PaintIt(canvas, Box, 96 / 254.0, 96 / 254.0);
        return filter.graphics;
    }

    JobReport report;
    ShapeFilter filter;
    TBRShape* shape;
};

TEST_F(FrameExport, OneLinePerDrawnSideAfterTheBackground)
{
    TBRFrame& frame = shape->Frame();
    frame.Width = 2; // 2.67 -> 3 device units at 96 dpi
    frame.Color = clBlue;
    frame.DrawTop = frame.DrawRight = true;
    const std::vector<Graphic> g = Export(frame);
    ASSERT_EQ(g.size(), 3u);
    // The printable's background, filled in its colour without an outline.
    EXPECT_EQ(g[0].cls, "TBRShape");
    EXPECT_EQ(g[0].kind, brsRectangle);
    EXPECT_EQ(g[0].brush, (TBRBrushSpec{clYellow, TBRBrushStyle::Solid}));
    EXPECT_EQ(g[0].pen.style, TBRPenStyle::Clear);
    EXPECT_EQ(g[0].x, Box.left());
    EXPECT_EQ(g[0].y, Box.top());
    EXPECT_EQ(g[0].bounds, QRect(Box.left(), Box.top(), Box.width(), Box.height()));
    // Lines through the middle of the strips the canvas fills, the frame's
    // width as the pen's.
    EXPECT_EQ(g[1].kind, brsHorLine);
    EXPECT_DOUBLE_EQ(g[1].y, Box.top() + 1.5);
    EXPECT_EQ(g[1].x, Box.left());
    EXPECT_EQ(g[1].bounds.width(), Box.width());
    EXPECT_EQ(g[1].pen, (TBRPenSpec{clBlue, 2, TBRPenStyle::Solid}));
    EXPECT_EQ(g[1].brush.style, TBRBrushStyle::Clear);
    EXPECT_EQ(g[2].kind, brsVertLine);
    EXPECT_DOUBLE_EQ(g[2].x, Box.right() + 1 - 1.5);
    EXPECT_EQ(g[2].bounds.height(), Box.height());
}

TEST_F(FrameExport, FourSidesGoOutAsOneOutline)
{
    TBRFrame& frame = shape->Frame();
    frame.DrawTop = frame.DrawBottom = frame.DrawLeft = frame.DrawRight = true;
    const std::vector<Graphic> g = Export(frame);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[1].kind, brsRectangle);
    EXPECT_EQ(g[1].brush.style, TBRBrushStyle::Clear);
    EXPECT_EQ(g[1].pen.width, 1);
}

TEST_F(FrameExport, WidthZeroExportsTheBackgroundButNoLines)
{
    // An empty box of the results report: frame width 0 with all sides on.
    TBRFrame& frame = shape->Frame();
    frame.DrawTop = frame.DrawBottom = frame.DrawLeft = frame.DrawRight = true;
    for (int width : {0, -2}) {
        frame.Width = width;
        const std::vector<Graphic> g = Export(frame);
        ASSERT_EQ(g.size(), 1u) << width;
        EXPECT_EQ(g[0].brush.style, TBRBrushStyle::Solid);
    }
    frame.Width = -1; // a hairline: the thinnest line the output can draw
    const std::vector<Graphic> g = Export(frame);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[1].pen.width, 0);
}

TEST_F(FrameExport, TransparentPrintablesAndBandsSendNoBackground)
{
    shape->SetTransparent(true);
    shape->Frame().DrawLeft = true;
    std::vector<Graphic> g = Export(shape->Frame());
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].kind, brsVertLine);

    auto* band = new TBRBand(&report);
    band->SetParent(&report);
    band->Frame().DrawBottom = true;
    g = Export(band->Frame());
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].kind, brsHorLine);

    // Without an export nothing goes out.
    report.EndJob();
    EXPECT_TRUE(Export(band->Frame()).empty());
}

TEST_F(FrameExport, TheTraceShowsTheShapesAtTheirPlaces)
{
    TBRTraceFilter trace;
    trace.Start(2100, 2970, TBRFont());
    report.SetJob(nullptr, &trace, false);
    shape->Frame().DrawTop = shape->Frame().DrawLeft = true;
    QImage image(160, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    TBRPainterCanvas canvas(painter);
    // Width 1 fills one unit at 96 dpi, but the exported line is a point
    // (4/3 units) wide: its middle lies 2/3 of a unit inside, so that all
    // of it stays in the box. The top line's 11.67 and the left line's 22.67
    // round up.
    shape->Frame().PaintIt(canvas, QRect(22, 11, 50, 30), 96 / 254.0, 96 / 254.0);
    EXPECT_EQ(trace.Lines(), (QStringList{"start 2100 2970",
                                          "graphic TBRShape 22 11 brsRectangle pen #FFFF00 0 psClear brush #FFFF00 bsSolid",
                                          "graphic TBRShape 22 12 brsHorLine pen #000000 1 psSolid brush #000000 bsClear",
                                          "graphic TBRShape 23 11 brsVertLine pen #000000 1 psSolid brush #000000 bsClear"}));
}

} // namespace
