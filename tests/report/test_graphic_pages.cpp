// A page with every shape and picture control replays from the page store
// exactly as the controls draw it straight on a printer's page.
#include "tests/report/graphics_test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace brtest;

// Every control with a variety of settings, on a page at (0.1 mm).
void PlaceEverything(PageJob& job, qv::MemDataSet* pictures, qv::MemDataSet* empty)
{
    // Each control gets its own slot: next() moves 30 mm right and, once x passes 180 mm, goes
    // back to 10 mm and 25 mm down. For example, 1600 becomes 1900, which is past 1800, so x
    // returns to 100 and y grows by 250.
    double x = 100, y = 100;
    auto next = [&] {
        x += 300;
        if (x > 1800) {
            x = 100;
            y += 250;
        }
    };
    // Each shape kind from brsRectangle through brsRoundRect is placed twice, once as a TBRShape
    // and once as a TBRPDFShape, so both controls are compared for every kind.
    for (int kind = brsRectangle; kind <= brsRoundRect; ++kind) {
        auto* s = job.Place<TBRShape>(x, y, 251, 187);
        s->Shape = static_cast<TBRShapeType>(kind);
        s->RoundFactor = 0.3f;
        // The pen width kind % 3 cycles through 0, 1 and 2, so zero-width pens are covered too.
        // The style alternates with odd and even kinds, and the brush style cycles through kind %
        // 8.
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
    // This generic lambda accepts both picture control types. It binds the data set and field,
    // then advances the slot, so every call leaves the next control a fresh position.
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
    // Four fit modes times clipping off and on place eight fitted pictures. The clip flag also
    // serves as the Center setting.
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
    // Both passes share these data sets, so any difference between the pages can only come from
    // the drawing path.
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
        // The factory copies the stored page's size into the fake printer, so both images can
        // match in size. It also keeps a raw pointer so the device's pages can be read after the
        // job has taken ownership.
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
    // Counting non-white pixels guards against two blank pages passing the equality check below.
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x)
            ink += stored.pixel(x, y) != White;
    EXPECT_GT(ink, 20000);
    EXPECT_TRUE(stored == direct);
}

} // namespace
