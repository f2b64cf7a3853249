#pragma once
// The results report: every stored run of the chosen athletes with the times
// at the five gates after the start and the stage differences between them.
// Laid out in code and bound to the data module's print query; the print
// window (print_window.h) chooses the rows and previews, prints or exports it.
#include "report/band_report.h"
#include "report/text_printables.h"

class TDataModule;
class TPrintWindow;

#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>

// Where a row's surname and first name go on the detail band (pixels). They
// stay in their columns while both fit there; else the first name follows
// the surname on the line; else the two stand one above the other, each in
// the largest font that holds it whole within the name columns and the row.
// Only a text the smallest font cannot hold is shortened, with "…".
struct TNameText {
    QString text;
    int left = 0, top = 0, height = 0;
    int points = 0; // font size
};
struct TNamePlacement {
    TNameText surname, firstName;
};
struct TNameMeasures {
    std::function<int(int points, const QString& text)> width; // the text's box
    std::function<int(int points)> lineHeight;
};
TNamePlacement PlaceNames(const QString& surname, const QString& firstName, int points, const TNameMeasures& measures);

// The name columns on the detail band, pixels.
inline constexpr int NameLeft = 8;
inline constexpr int FirstNameLeft = 80;
inline constexpr int NameRight = 180;      // the first stage column begins at 185
inline constexpr int NameTop = 8;
inline constexpr int NameHeight = 17;
inline constexpr int DetailHeight = 32;
inline constexpr int SmallestNamePoints = 6;

// The report with its bands and fields, and the handlers the engine calls
// while it prints. The handlers run on the generating thread (a preview's
// worker): they read only what the UI thread captured before the job.
class TResultsReport {
public:
    // Bound to `data`'s print query; with a `window`, the report attaches
    // itself there and its previews show in the window's preview control.
    explicit TResultsReport(TDataModule& data, TPrintWindow* window = nullptr);
    ~TResultsReport();
    TResultsReport(const TResultsReport&) = delete;
    TResultsReport& operator=(const TResultsReport&) = delete;

    TBandRep* Report;

    TBRBand* TitleBand;
    TBRLabel* TitleLabel;         // "Auswertung"
    TBRLabel* GroupLabel;         // "Gruppe:", replaced at print time
    TBRBand* ColumnHeaderBand;
    TBRLabel* NameHeading;        // "Name"
    TBRLabel* FirstNameHeading;   // "Vorname"
    std::array<TBRLabel*, 5> StageHeadings;       // "Etappe 1" .. "Etappe 5"
    TBRBand* DetailBand;
    TBRDBText* NameText;          // Name
    TBRDBText* FirstNameText;     // Vorname
    std::array<TBRDBText*, 5> GateTimeTexts;      // FlZeit1 .. FlZeit5
    std::array<TBRDBText*, 4> DifferenceTexts;    // Dif1 .. Dif4, boxed

    // The title line of a group report ("Gruppe: " and the group's name), or
    // empty; set on the UI thread while no job runs.
    void CaptureGroupTitle(const QString& title);
    const QString& GroupTitle() const { return groupTitle_; }

    // Print-time handlers.
    // The group line prints the captured title (nothing when it is empty).
    void GroupLabelPrint(TBRCustomLabel* sender, QString& value);
    // A gate time prints its first five characters (12.3456 as 12.34).
    void GateTimePrint(TBRCustomLabel* sender, QString& value);
    // Before each row: places its surname and first name (PlaceNames).
    void PlaceNameTexts();
    // The surname and first name print as placed (shortened where they must).
    void NamePrint(TBRCustomLabel* sender, QString& value);
    // The report's preview event: the pages appear in the print window.
    void ReportPreview(TBRPrinter* printer);
    // The data module's calculated-field handler draws a difference's box
    // only round a value: width 1 with one, 0 without (d = 1..4).
    void SetDifFrameWidth(int d, int width);

private:
    std::unique_ptr<TBRComponent> form_; // owns the report, its bands and fields
    QString groupTitle_;
    TNamePlacement names_; // the row's, on the generating thread
    TDataModule& data_;
    QPointer<TPrintWindow> window_;
};
