/*
 * Runs the report's controller through one job without real pages. RunLoop switches to native
 * units, sets page, column and cursor state, attaches the trace filter, then prepares, runs and
 * unprepares the job. While a run is active, PrintBand, NewPage and NewColumn add lines and trace
 * calls; they do nothing once Ready is true again. FinishRun closes the trace and makes the report
 * ready, and the caller's units come back on both exits.
 */
#include "tools/brdemo/recording_report.h"

#include "platform/round.h"

TBRRecordingReport::TBRRecordingReport(TBRComponent* owner) : TBandRep(owner) {}

QString TBRRecordingReport::BandLabel(const TBRCustomBand* band)
{
    if (!band->Name().isEmpty())
        return band->Name();
    return QLatin1Char('(') + band->BandTypeComponentName() + QLatin1Char(')');
}

void TBRRecordingReport::RunLoop()
{
    if (!Ready())
        return;
    ready_ = false;
    // Clears the flags of a previous run, so each RunLoop starts alike.
    cancelled_ = finalPage_ = headerJustPrinted_ = columnBreakSkipped_ = false;
    lines_.clear();
    dataSets_ = std::make_unique<TBRDataSetList>();
    const TBRUnit units = Units();
    // The margins and page size below are read and rounded in native units.
    SetUnits(TBRUnit::Native);
    pageNumber_ = StartPage;
    columnNumber_ = 1;
    cursorX_ = static_cast<int>(qv::Round(Page().LeftMargin()));
    cursorY_ = columnTop_ = static_cast<int>(qv::Round(Page().TopMargin()));
    exportFilter_ = &trace_;
    trace_.Attach(this, nullptr);
    bool finished = false;
    try {
        trace_.Start(static_cast<int>(qv::Round(Page().Width())), static_cast<int>(qv::Round(Page().Length())), Font());
        PrepareJob();
        RunController();
        UnprepareJob();
        // A cancelled run counts as unfinished, so FinishRun aborts the trace rather than
        // finishing it.
        finished = !Cancelled();
    } catch (...) {
        // Leave nothing prepared behind for the next run; the first fault is the one to report.
        try {
            UnprepareJob();
        } catch (...) {
        }
        FinishRun(false);
        SetUnits(units);
        throw;
    }
    FinishRun(finished);
    SetUnits(units);
}

void TBRRecordingReport::FinishRun(bool finished)
{
    if (finished)
        trace_.Finish();
    else
        trace_.Abort();
    // Detached so the filter keeps no pointer to the report after the run.
    trace_.Attach(nullptr, nullptr);
    exportFilter_ = nullptr;
    dataSets_.reset();
    ready_ = true;
}

void TBRRecordingReport::PrintBand(TBRCustomBand* band)
{
    if (!band || Ready())
        return;
    const qv::DataSetRead* ds = DataSet();
    // A row of 0 or less, or no active data set, gives "-"; RecNo 3 gives "NAME @3".
    const int recNo = ds && ds->Active() ? ds->RecNo() : 0;
    const QString row = recNo > 0 ? QString::number(recNo) : QStringLiteral("-");
    lines_ << BandLabel(band) + QStringLiteral(" @") + row;
    trace_.BandNotice(band, cursorX_, cursorY_, 0);
    // The cursor moves down by the rounded band height: at 20 with a height of 12.4 it goes to 32.
    cursorY_ += static_cast<int>(qv::Round(band->Size().Height()));
    if (OnBand)
        OnBand(band);
}

void TBRRecordingReport::NewPage()
{
    if (Ready())
        return;
    lines_ << QStringLiteral("newpage");
    trace_.NewPage();
    ++pageNumber_;
    cursorY_ = columnTop_ = static_cast<int>(qv::Round(Page().TopMargin()));
}

void TBRRecordingReport::NewColumn()
{
    if (Ready())
        return;
    lines_ << QStringLiteral("newcolumn");
    // With one column, each new column also counts as a new page.
    NewPage();
    PrintBand(BandOfType(rbColumnHeader));
    Controller().ReprintGroupHeaders();
}

void TBRRecordingReport::ReportProgress(int percent)
{
    lines_ << QStringLiteral("progress %1").arg(percent);
}
