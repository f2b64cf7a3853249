#pragma once
// TBRRecordingReport: a report that runs its detail loop without pages, for
// tests and the brdemo tool. It stands on page 1 with unlimited room, records
// every call of the page flow as a line and writes band notices and new pages
// to its trace filter. One column: a new column is a new page, followed by
// the column header and the group headers that ask to be printed again.
#include "report/band_report.h"
#include "report/export_filter.h"

#include <QStringList>
#include <climits>
#include <functional>

class TBRRecordingReport : public TBandRep {
public:
    explicit TBRRecordingReport(TBRComponent* owner = nullptr);
    const char* ClassName() const override { return "TBRRecordingReport"; }

    // One job of the model: Setup, Prepare, Execute and Unprepare of the
    // report's controller, in native units, the trace filter attached.
    void RunLoop();

    // "NAME @ROW" per band (ROW: 1-based row of the report's data set, "-"
    // without an active one), "progress N", "newpage", "newcolumn".
    const QStringList& Lines() const { return lines_; }
    // start, newpage and band lines; dropped when the run was cancelled.
    TBRTraceFilter& Trace() { return trace_; }

    // Called after a band's line is written; tests cancel or break from here.
    std::function<void(TBRCustomBand* band)> OnBand;
    // The room AvailableSpace answers, and the page the run starts on.
    int Space = INT_MAX;
    int StartPage = 1;

    void PrintBand(TBRCustomBand* band) override;
    void NewPage() override;
    void NewColumn() override;
    int AvailableSpace() const override { return Ready() ? 0 : Space; }
    void ReportProgress(int percent) override;

    // A band's name, or its type's name stem in parentheses when it has none.
    static QString BandLabel(const TBRCustomBand* band);

private:
    void FinishRun(bool finished);

    QStringList lines_;
    TBRTraceFilter trace_;
};
