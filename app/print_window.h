#pragma once
// The print window "Druckvorschau": what to print (the current athlete or a
// group) in which order, the results report's preview with its zoom, printing
// to the default printer and the export as a PDF file.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QTimer;
class QPushButton;
class TBRPreview;
class TDataModule;
class TResultsReport;

// Asks for the PDF file to write; an empty name means the user cancelled.
using TPdfFileChooser = std::function<QString()>;

// The save dialog: "PDF-Dateien (*.pdf)", default suffix pdf, starting where
// the last PDF file went (save_folders.h).
TPdfFileChooser PdfSaveDialog(QWidget* parent);

// The print window. Every change of what is shown goes through one routine
// that ends the preview generation in hand before the query changes; print
// and export wait for that generation and lock the window's controls.
class TPrintWindow : public QDialog {
    Q_OBJECT
public:
    // The window sets the SQL of `data`'s print query; the results report,
    // built after the window, attaches itself with SetReport.
    explicit TPrintWindow(TDataModule& data, QWidget* parent = nullptr);
    ~TPrintWindow() override;

    // The report previewed, printed and exported; null while there is none.
    void SetReport(TResultsReport* report) { report_ = report; }
    TResultsReport* Report() const { return report_; }

    QWidget* ControlPanel;          // everything on the right
    QGroupBox* SelectionBox;        // "Auswahl"
    QButtonGroup* Selection;        // 0 "aktueller Sportler", 1 "Gruppe"
    QComboBox* GroupList;           // "alle" and the groups
    QPushButton* ZoomInButton;      // "Hineinzoomen"
    QPushButton* ZoomOutButton;     // "Herauszoomen"
    QPushButton* FitButton;         // "Aktuelle Größe"
    QPushButton* ExportButton;      // "Export *.pdf"
    QPushButton* PrintButton;       // "Drucken"
    QLabel* JobStatus;              // "Druckauftrag gesendet" for a moment after "Drucken"
    QGroupBox* SortBox;             // "sortiert nach:"
    QButtonGroup* Sort;             // 0 "-/-", k "k.Etappe"
    TBRPreview* Preview;
    // Replaceable for tests and tools.
    TPdfFileChooser PdfFileChooser;
    // How long JobStatus shows that a job went out.
    int JobStatusMs = 5000;

    int SelectionIndex() const;
    void SetSelectionIndex(int i);
    int SortIndex() const;
    void SetSortIndex(int k);

    // The SQL lines of the current athlete's runs, and of the group's.
    QStringList CurrentAthleteSql() const;
    QStringList GroupSql() const;

    // What was chosen, kept between showings of the window.
    QString GroupCondition; // empty, or "s.Gruppe = " + the group's key + " and"
    QString GroupLine;      // "Gruppe: " + the group's name, set with GroupCondition; else empty
    QString SortClause;     // empty, or "order by flZeit" + k (k = 1..5)

    // Handlers.
    // The group list anew, then the current athlete's runs, zoomed to fit.
    void FormShow();
    void SelectionClick();
    void GroupListChange();
    void SortClick();
    void ZoomIn();
    void ZoomOut();
    void ZoomFit();
    // To the default printer as a job named after the report's title, else
    // "Quorvelstange"; says so when there is none, and when the job went out.
    void PrintResults();
    void ExportPdf();
    // The current athlete's runs, and the group's, into the preview.
    void ShowCurrentAthlete();
    void UpdatePrintPreview();

    // True while a print or export job runs.
    bool JobRunning() const { return jobRunning_; }

    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    class JobScope;
    // Ends the generation in hand and frees its pages, sets the query's SQL,
    // opens it and previews it with `groupTitle` as the title line.
    void Requery(const QStringList& sql, const QString& groupTitle);
    // Ends the generation in hand and lets the preview's pages go.
    void ReleasePreview();

    // The key of the group at list position p (1 = the first group after "alle").
    int32_t GroupKeyAt(int p) const;

    TDataModule& data_;
    TResultsReport* report_ = nullptr;
    QTimer* jobStatusTimer_;
    bool jobRunning_ = false;
};
