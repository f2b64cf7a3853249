#pragma once
// Small helpers shared by the printer, page store and report tests: sample
// pages, and a platform printer the tests control.
#include "platform/printer.h"
#include "report/printer.h"
#include "tests/report/pdf_test_util.h"
#include "tests/tools/tool_run.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <memory>
#include <vector>

namespace brtest {

// An A4 page at 96 dpi with a few shapes and the given texts.
inline std::unique_ptr<TBRMetafile> MakePage(const QStringList& texts)
{
    auto mf = std::make_unique<TBRMetafile>(794, 1123, 96, 96);
    TBRRecordCanvas c(*mf);
    c.Rectangle(10, 10, 700, 60);
    int y = 80;
    for (const QString& t : texts) {
        c.TextOut(20, y, t);
        y += 20;
    }
    c.Ellipse(100, 900, 200, 1000);
    return mf;
}

inline std::unique_ptr<TBRMetafile> PageNo(int n)
{
    return MakePage({QStringLiteral("Seite %1").arg(n), QStringLiteral("Zeile %1").arg(n * 7)});
}

// A platform printer that draws on images and records the job's calls.
class FakePrinter : public qv::PlatformPrinter {
public:
    explicit FakePrinter(int dpi = 300, std::vector<int> papers = {9}) : dpi_(dpi), papers_(std::move(papers))
    {
        dm_.fields = qv::dmOrientation | qv::dmPaperSize | qv::dmCopies;
    }
    QStringList Printers() const override { return {QStringLiteral("fake")}; }
    bool Available() const override { return available; }
    int PrinterIndex() const override { return 0; }
    void SetPrinterIndex(int) override {}
    QString Device() const override { return QStringLiteral("fake"); }
    QString Driver() const override { return {}; }
    QString Port() const override { return {}; }
    qv::DeviceMode GetDeviceMode() const override { return dm_; }
    void SetDeviceMode(const qv::DeviceMode& dm) override
    {
        if (deviceModes)
            deviceModes->push_back(dm);
    }
    int DeviceCaps(qv::DeviceCap cap) const override
    {
        switch (cap) {
        case qv::capLogPixelsX:
        case qv::capLogPixelsY: return dpi_;
        case qv::capPhysicalWidth: return dpi_ * 210 / 25;
        case qv::capPhysicalHeight: return dpi_ * 297 / 25;
        default: return 0;
        }
    }
    std::vector<int> PaperCodes() const override { return papers_; }
    void SetPdfFileName(const QString&) override {}
    QString PdfFileName() const override { return {}; }
    void SetTitle(const QString& t) override { title_ = t; }
    QString Title() const override { return title_; }
    void BeginDoc() override
    {
        Log(QStringLiteral("begin"));
        Start();
    }
    void NewPage() override
    {
        Log(QStringLiteral("new"));
        painter_.end();
        Start();
    }
    void EndDoc() override
    {
        Log(QStringLiteral("end"));
        painter_.end();
    }
    void Abort() override
    {
        Log(QStringLiteral("abort"));
        painter_.end();
    }
    bool Printing() const override { return painter_.isActive(); }
    QPainter* Canvas() override { return Printing() ? &painter_ : nullptr; }
    int PageNumber() const override { return static_cast<int>(pages.size()); }

    // The paper code of its device mode (9: A4).
    void SetPaperCode(int code) { dm_.paperSize = code; }

    bool available = true;
    QStringList log;
    // Gets the job's calls too; outlives the printer a report job frees.
    QStringList* sink = nullptr;
    // Gets every device mode a job hands over.
    std::vector<qv::DeviceMode>* deviceModes = nullptr;
    std::vector<QImage> pages;
    QSize pageSize{40, 40}; // of the page images

private:
    void Log(const QString& call)
    {
        log << call;
        if (sink)
            *sink << call;
    }
    void Start()
    {
        pages.emplace_back(pageSize, QImage::Format_RGB32);
        pages.back().fill(Qt::white);
        painter_.begin(&pages.back());
    }
    int dpi_;
    std::vector<int> papers_;
    qv::DeviceMode dm_;
    QString title_;
    QPainter painter_;
};

// Print of stored pages shows no progress form while it lives, so that a
// test's own receiver gets the progress messages.
class ScopedNoProgressForm {
public:
    ScopedNoProgressForm() : saved_(BRProgressFormClass()) { SetBRProgressFormClass(nullptr); }
    ~ScopedNoProgressForm() { SetBRProgressFormClass(saved_); }

private:
    TBRProgressFormFactory saved_;
};

// What poppler's tools read from a PDF file a test had printed, once "qpdf
// --check" has passed on it: its page count (-1 when there is no file) and
// its text.
inline int PdfPages(const QString& file)
{
    if (!QFile::exists(file))
        return -1;
    return PdfPageCount(ReadPdf(file, "printed"));
}

inline QString PdfText(const QString& file)
{
    return PdfText(ReadPdf(file, "printed"));
}

// A job of `pages` stored pages, each with the one text "Seite n".
inline void StorePages(TBRPrinter& p, int pages)
{
    p.BeginDoc();
    for (int i = 1; i <= pages; ++i) {
        p.NewPage();
        p.Canvas()->TextOut(p.XPos(100), p.YPos(100), QStringLiteral("Seite %1").arg(i));
    }
    p.EndDoc();
}

// Uses printers made by `make` while it lives.
class ScopedFactory {
public:
    explicit ScopedFactory(qv::PrinterFactory make) { qv::SetPrinterFactory(std::move(make)); }
    ~ScopedFactory() { qv::SetPrinterFactory(nullptr); }
};

// The job calls of every fake printer made while it lives.
class RecordedPrinters : public ScopedFactory {
public:
    RecordedPrinters()
        : ScopedFactory([this] {
              auto p = std::make_unique<FakePrinter>();
              p->sink = &calls;
              return p;
          })
    {
    }
    QStringList calls;
};

} // namespace brtest
