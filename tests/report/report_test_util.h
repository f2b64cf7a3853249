#pragma once
// Helpers shared by the report model's tests: a pinned locale, a report whose
// job state a test sets, a filter that keeps the shapes it is handed, and
// layouts read from JSON text with data sets from CSV text.
#include "report/band_report.h"
#include "report/export_filter.h"
#include "report/shapes.h"
#include "tests/common/testenv.h"
#include "tests/report/expression_test_util.h"
#include "tests/report/printer_test_util.h"
#include "tools/brdemo/layout.h"
#include "tools/brdemo/recording_report.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace brtest {

// Processes the UI thread's events, deferred deletes included, until `done`
// (false after 10 s).
inline bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

// Pins the locale new report objects read their defaults from.
class ScopedLocale {
public:
    explicit ScopedLocale(QLocale::Language l, QLocale::Territory t) { QLocale::setDefault(QLocale(l, t)); }
    ~ScopedLocale() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

// No printer, whatever the machine has: a new report's paper is its own default.
class ScopedNoPrinter : public ScopedFactory {
public:
    ScopedNoPrinter()
        : ScopedFactory([] {
              auto p = std::make_unique<FakePrinter>();
              p->available = false;
              return p;
          })
    {
    }
};

// Metric defaults and no printer for every test of the fixture.
class MetricTest : public ::testing::Test {
    ScopedLocale locale_{QLocale::German, QLocale::Germany};
    ScopedNoPrinter noPrinter_;
};

// A report a test puts into the state of a running job.
class JobReport : public TBandRep {
public:
    using TBandRep::TBandRep;
    void SetJob(TBRPrinter* printer, TBRExportFilter* filter, bool drawPages)
    {
        ready_ = false;
        printer_ = printer;
        exportFilter_ = filter;
        drawPages_ = drawPages;
        cursorY_ = 0;
    }
    void EndJob()
    {
        ready_ = true;
        printer_ = nullptr;
        exportFilter_ = nullptr;
        drawPages_ = true;
        cursorY_ = -1;
    }
    // The room AvailableSpace answers; the real answer when negative.
    int Space = -1;
    int AvailableSpace() const override { return Space >= 0 ? Space : TBandRep::AvailableSpace(); }
};

// What a graphic item carried.
struct Graphic {
    QString cls;
    double x = 0, y = 0;
    TBRShapeType kind = brsRectangle;
    TBRPenSpec pen;
    TBRBrushSpec brush;
    QRect bounds;
};

// Keeps every shape it is handed.
class ShapeFilter : public TBRExportFilter {
public:
    void GraphicItem(double x, double y, TBRPrintable* control) override
    {
        Graphic g;
        g.cls = QString::fromLatin1(control->ClassName());
        g.x = x;
        g.y = y;
        if (auto* s = dynamic_cast<TBRShape*>(control)) {
            g.kind = s->Shape;
            g.pen = s->Pen;
            g.brush = s->Brush;
        }
        g.bounds = QRect(control->Left(), control->Top(), control->Width(), control->Height());
        graphics.push_back(g);
    }
    std::vector<Graphic> graphics;
};

// Typed CSV texts by data set name, written to files and loaded.
class Data {
public:
    Data(std::initializer_list<std::pair<QString, QByteArray>> csv) : Data(std::vector(csv)) {}
    explicit Data(const std::vector<std::pair<QString, QByteArray>>& csv = {})
    {
        for (const auto& [name, text] : csv) {
            const QString path = dir_.path() + QLatin1Char('/') + name + QStringLiteral(".csv");
            EXPECT_TRUE(qvtest::WriteFile(path, text));
            files.Add(path);
        }
    }
    brdemo::DataFiles files;

private:
    QTemporaryDir dir_;
};

// A layout on a recording report.
inline brdemo::Layout RecordingLayout(const QByteArray& json, const Data& data)
{
    return brdemo::ParseLayout(json, QStringLiteral("layout"), data.files,
                               [](TBRComponent* owner) { return new TBRRecordingReport(owner); });
}

inline TBRRecordingReport& Recording(const brdemo::Layout& l)
{
    return *static_cast<TBRRecordingReport*>(l.Report);
}

template <class T>
T* Find(const brdemo::Layout& l, const QString& name)
{
    return dynamic_cast<T*>(l.Form->FindComponent(name));
}

// A layout on a plain report.
inline brdemo::Layout PlainLayout(const QByteArray& json, const Data& data)
{
    return brdemo::ParseLayout(json, QStringLiteral("layout"), data.files);
}

// The report's pages as the trace filter sees them.
inline QStringList Trace(TBandRep& report)
{
    TBRTraceFilter trace;
    report.ExportToFilter(&trace);
    return trace.Lines();
}

// The lines that start with one of the words.
inline QStringList Only(const QStringList& lines, const QStringList& words)
{
    QStringList out;
    for (const QString& l : lines)
        if (words.contains(l.section(QLatin1Char(' '), 0, 0)))
            out << l;
    return out;
}

// A people data set: NAME P1, P2, ..., CLUB C0 for rows 1-3, C1 for 4-6, ...
// (or `club` for every row), AGE 21, 22, ...
inline QByteArray People(int rows, const char* club = nullptr)
{
    QByteArray csv = "NAME:string,CLUB:string,AGE:integer\n";
    for (int i = 1; i <= rows; ++i)
        csv += "P" + QByteArray::number(i) + "," + (club ? QByteArray(club) : QByteArray("C") + QByteArray::number((i - 1) / 3))
               + "," + QByteArray::number(20 + i) + "\n";
    return csv;
}

// Title, page header with the page number, a detail per person, a count in
// the summary and a page footer; 80 people make four pages.
inline const QByteArray Results = R"j({
  "ReportTitle": "Results",
  "Components": [
    {"Class": "Band", "Name": "PH", "BandType": "rbPageHeader", "Size": {"Height": 10}},
    {"Class": "Expr", "Name": "PageNo", "Parent": "PH", "Expression": "'Page ' + STR(PAGENUMBER)"},
    {"Class": "Band", "Name": "T", "BandType": "rbTitle", "Size": {"Height": 20}},
    {"Class": "Expr", "Name": "Title", "Parent": "T", "Expression": "REPORTTITLE"},
    {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 10}},
    {"Class": "DBText", "Name": "Who", "Parent": "D", "DataSet": "people", "DataField": "NAME"},
    {"Class": "DBText", "Name": "Age", "Parent": "D", "DataSet": "people", "DataField": "AGE", "Mask": "0.0",
     "Size": {"Left": 80}},
    {"Class": "Band", "Name": "S", "BandType": "rbSummary", "Size": {"Height": 10}},
    {"Class": "Expr", "Name": "Count", "Parent": "S", "Expression": "'Count ' + STR(COUNT)"},
    {"Class": "Band", "Name": "PF", "BandType": "rbPageFooter", "Size": {"Height": 10}}
  ]})j";

} // namespace brtest
