// Pages with every shape and picture control: a stored page replays as the
// printer draws it, and sizes on paper do not depend on the resolution.
#include "tests/report/graphics_test_util.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace brtest;

// Every control with a variety of settings, on a page at (0.1 mm).
void PlaceEverything(PageJob& job, qv::MemDataSet* pictures, qv::MemDataSet* empty)
{
    double x = 100, y = 100;
    auto next = [&] {
        x += 300;
        if (x > 1800) {
            x = 100;
            y += 250;
        }
    };
    for (int kind = brsRectangle; kind <= brsRoundRect; ++kind) {
        auto* s = job.Place<TBRShape>(x, y, 251, 187);
        s->Shape = static_cast<TBRShapeType>(kind);
        s->RoundFactor = 0.3f;
        s->Pen = {0xFF203080, kind % 3, kind % 2 ? TBRPenStyle::InsideFrame : TBRPenStyle::Dash};
        s->Brush = {0xFFE0A020, static_cast<TBRBrushStyle>(kind % 8)};
        next();
        auto* p = job.Place<TBRPDFShape>(x, y, 187, 121);
        p->ShapeType = static_cast<TBRShapeType>(kind);
        p->Pen = {0xFF008000, 2, TBRPenStyle::Solid};
        p->Brush = {0xFFC0C0FF, TBRBrushStyle::DiagCross};
        next();
    }
    auto* rule = job.Place<TBRHRule>(x, y, 401, 33);
    rule->Pen = {0xFF800000, 3, TBRPenStyle::Solid};
    next();
    auto picture = [&](auto* image, qv::MemDataSet* ds, bool stretch, bool center) {
        image->SetDataSet(ds);
        image->DataField = QStringLiteral("Bild");
        image->Stretch = stretch;
        image->Center = center;
        image->SetColor(0xFF40E0D0);
        next();
        return image;
    };
    picture(job.Place<TBRDBImage>(x, y, 254, 127), pictures, false, true);  // cut on all sides
    picture(job.Place<TBRDBImage>(x, y, 254, 127), pictures, false, false); // cut right and below
    picture(job.Place<TBRDBImage>(x, y, 201, 99), pictures, true, true);
    picture(job.Place<TBRDBImage>(x, y, 201, 99), empty, true, true); // a fill
    for (TFitMode mode : {fmProportional, fmKeepWidth, fmKeepHeight, fmInsideProp})
        for (bool clip : {false, true}) {
            auto* g = picture(job.Place<TBRGrDBImage>(x, y, 254, 127), pictures, false, clip);
            g->FitMode = mode;
            g->ClipImage = clip;
        }
}

class GraphicPages : public MetricTest {};

TEST_F(GraphicPages, AStoredPageReplaysAsTheControlsDrawDirectly)
{
    auto pictures = PictureData(Encoded(EdgePicture({150, 70}, 3)));
    auto empty = PictureData(QByteArray());

    QImage stored;
    {
        PageJob job;
        PlaceEverything(job, pictures.get(), empty.get());
        job.PrintAll(30, 40);
        stored = job.StoredPage();
    }
    QImage direct;
    {
        FakePrinter* device = nullptr;
        ScopedFactory f([&device, size = stored.size()] {
            auto p = std::make_unique<FakePrinter>(96);
            p->pageSize = size;
            device = p.get();
            return p;
        });
        PageJob job(nullptr, true, true);
        PlaceEverything(job, pictures.get(), empty.get());
        job.PrintAll(30, 40);
        job.printer.EndDoc();
        ASSERT_TRUE(device);
        ASSERT_EQ(device->pages.size(), 1u);
        direct = device->pages[0];
    }
    ASSERT_EQ(direct.size(), stored.size());
    // Something of every kind was drawn.
    int ink = 0;
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x)
            ink += stored.pixel(x, y) != White;
    EXPECT_GT(ink, 20000);
    EXPECT_TRUE(stored == direct);
}

// ---- the same size on paper at 96 and 600 dpi ----

// The bounding box of the pixels near `colour` (each channel within 60).
QRect BoxOf(const QImage& img, QRgb colour)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) < 60 && std::abs(qGreen(p) - qGreen(colour)) < 60 &&
                std::abs(qBlue(p) - qBlue(colour)) < 60)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

constexpr QRgb Magenta = 0xFFFF00FF;

// A picture at its natural size and a round rectangle, on either job.
void PlaceSizedControls(PageJob& job, qv::MemDataSet* pictures)
{
    auto* image = job.Place<TBRDBImage>(254, 254, 1000, 1000);
    image->SetDataSet(pictures);
    image->DataField = QStringLiteral("Bild");
    image->Center = false;
    auto* round = job.Place<TBRShape>(254, 1524, 508, 508);
    round->Shape = brsRoundRect;
    round->RoundFactor = 0.5f;
    round->Pen = {Black, 0, TBRPenStyle::Solid};
    round->Brush = {Magenta, TBRBrushStyle::Solid};
}

TEST_F(GraphicPages, NaturalSizesAreTheSameOnPaperAt96And600Dpi)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/pdftoppm")))
        GTEST_SKIP() << "pdftoppm is not installed";
    // A picture of 96 x 48 pixels: one inch by half an inch on the screen.
    auto pictures = PictureData(Encoded(EdgePicture({96, 48}, 4)));

    QImage stored;
    {
        PageJob job;
        PlaceSizedControls(job, pictures.get());
        job.PrintAll();
        stored = job.StoredPage();
    }
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    {
        ScopedFactory f([pdf] { return std::make_unique<qv::PdfPlatformPrinter>(pdf); });
        PageJob job(nullptr, true, true);
        ASSERT_EQ(job.printer.XFactor(), 600 / 254.0);
        PlaceSizedControls(job, pictures.get());
        job.PrintAll();
        job.printer.EndDoc();
    }
    QProcess render;
    render.start(QStringLiteral("/usr/bin/pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                  dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(render.waitForFinished(30000));
    QImage printed(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(printed.isNull());

    // The picture: its red left and green right edges span one inch.
    const QRect red96 = BoxOf(stored, Red), green96 = BoxOf(stored, Green);
    const QRect red600 = BoxOf(printed, Red), green600 = BoxOf(printed, Green);
    EXPECT_EQ(red96.left(), 96);
    EXPECT_EQ(green96.right(), 96 + 95);
    EXPECT_EQ(red96.height(), 48);
    EXPECT_NEAR(red600.left(), red96.left(), 1);
    EXPECT_NEAR(green600.right(), green96.right(), 1);
    EXPECT_NEAR(red600.height(), red96.height(), 1);

    // The round rectangle: its fill, and how far its top edge stays away from
    // the corner.
    const QRect fill96 = BoxOf(stored, Magenta), fill600 = BoxOf(printed, Magenta);
    EXPECT_EQ(fill96.width(), 190); // 192 less the outline
    EXPECT_NEAR(fill600.left(), fill96.left(), 1);
    EXPECT_NEAR(fill600.width(), fill96.width(), 2);
    auto cornerGap = [](const QImage& img, const QRect& box) {
        const int y = box.top() + 1;
        int x = box.left();
        auto fill = [&](int px) { return qGreen(img.pixel(px, y)) < 100 && qBlue(img.pixel(px, y)) > 200; };
        while (x < box.right() && !fill(x))
            ++x;
        return x - box.left();
    };
    const int gap96 = cornerGap(stored, fill96);
    EXPECT_GT(gap96, 25); // a corner of radius 48 units at 96 dpi
    EXPECT_NEAR(cornerGap(printed, fill600), gap96, 2);
}

} // namespace
