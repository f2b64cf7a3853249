#pragma once
// Helpers of the shape and picture tests: a report with a job printer on
// which placed printables print, the page back as an image, a picture whose
// edges have distinct colours, and a data set holding pictures.
#include "platform/mem_dataset.h"
#include "report/graphic_printables.h"
#include "tests/report/report_test_util.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace brtest {

// Colours of the probe tables: the edge picture's edges, its inside, the page.
inline constexpr QRgb Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF, Yellow = 0xFFFFFF00,
                      Gray = 0xFF808080, White = 0xFFFFFFFF, Black = 0xFF000000;

inline QRgb ProbeColour(char c)
{
    switch (c) {
    case 'R': return Red;
    case 'G': return Green;
    case 'B': return Blue;
    case 'Y': return Yellow;
    case 'g': return Gray;
    case 'K': return Black;
    default: return White;
    }
}

// One pixel of a page and the colour it must have.
struct Probe {
    int x, y;
    char colour; // see ProbeColour
};

inline void ExpectProbes(const QImage& img, const std::vector<Probe>& probes)
{
    for (const Probe& p : probes)
        EXPECT_EQ(img.pixel(p.x, p.y), ProbeColour(p.colour)) << "at " << p.x << "," << p.y << " expected " << p.colour;
}

// Left edge red, right edge green, top edge blue, bottom edge yellow (the
// sides win at the corners), gray inside; each edge `band` pixels wide.
inline QImage EdgePicture(QSize size, int band = 1)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            QRgb c = Gray;
            if (x < band)
                c = Red;
            else if (x >= size.width() - band)
                c = Green;
            else if (y < band)
                c = Blue;
            else if (y >= size.height() - band)
                c = Yellow;
            img.setPixel(x, y, c);
        }
    return img;
}

inline QByteArray Encoded(const QImage& img, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// One row: "Bild" (a picture blob), "Name" (a string).
inline std::unique_ptr<qv::MemDataSet> PictureData(const QByteArray& blob)
{
    auto ds = std::make_unique<qv::MemDataSet>(QStringLiteral("Bilder"));
    ds->AddField(QStringLiteral("Bild"), qv::FieldKind::Graphic);
    ds->AddField(QStringLiteral("Name"), qv::FieldKind::String);
    ds->AppendRow({blob.isNull() ? QVariant() : QVariant(blob), QVariant(QStringLiteral("Anna"))});
    ds->Open();
    return ds;
}

// A report in a running job on one page: printables placed on it (sizes in
// 0.1 mm) print on page 1 of the printer's job.
class PageJob {
public:
    // A page-store job, or with `platform` a job straight to that printer.
    explicit PageJob(TBRExportFilter* filter = nullptr, bool drawPages = true, bool toPlatform = false)
    {
        report.SetUnits(TBRUnit::Native);
        if (toPlatform)
            printer.Destination = qdPrinter;
        printer.BeginDoc();
        printer.NewPage();
        report.SetJob(&printer, filter, drawPages);
    }
    ~PageJob()
    {
        report.EndJob();
        if (printer.State() == psBusy)
            printer.AbortDoc();
    }

    template <class T>
    T* Place(double left, double top, double width, double height)
    {
        auto* p = new T(&form);
        p->SetParent(&report);
        p->Size().SetLeft(left);
        p->Size().SetTop(top);
        p->Size().SetWidth(width);
        p->Size().SetHeight(height);
        placed_.push_back(p);
        return p;
    }
    // Prepare and Print of every placed printable at the band offset.
    void PrintAll(int ofsX = 0, int ofsY = 0)
    {
        for (TBRPrintable* p : placed_) {
            p->Prepare();
            p->Print(ofsX, ofsY);
            p->Unprepare();
        }
    }
    // Ends the job and replays the stored page onto a white image.
    QImage StoredPage()
    {
        printer.EndDoc();
        return printer.GetPage(1)->Picture();
    }

    TBRComponent form;
    JobReport& report = *new JobReport(&form);
    TBRPrinter printer{&report};

private:
    std::vector<TBRPrintable*> placed_;
};

} // namespace brtest
