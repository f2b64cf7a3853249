#pragma once
// The ready-made preview window of the report engine.
//  - TBRStandardPreview: a preview control showing a printer's pages, with a
//    tool bar (zoom, pages, go to, search, printer setup, print, save, load,
//    close), page thumbnails and search results beside it and a status bar
//    (progress, page position, title or file name).
//  - TBRStandardPreviewInterface: how a printer shows it, modally or not.
// Questions to the user go through replaceable hooks (the go-to query
// through qv::InputQuery, boxes through qv::MessageDlg, files through
// ChooseFile, the search text through AskSearch) so that tests and tools can
// answer them.
#include "platform/dialogs.h"
#include "report/band_report.h"
#include "report/printer.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QListView;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QAction;
class QGroupBox;
class TBRPreview;
class TBRThumbnailModel;

class TBRStandardPreview : public QDialog {
    Q_OBJECT
public:
    // Shows `printer`; a printer made by a report takes the report's preview
    // settings and title.
    explicit TBRStandardPreview(TBRPrinter& printer, QWidget* owner = nullptr);
    ~TBRStandardPreview() override;

    TBRPrinter& Printer() const { return printer_; }
    TBRPreview* BRPreview() const { return preview_; }
    // The report that made the printer, or nullptr.
    TBandRep* Report() const;

    // The tool bar's actions.
    void ZoomToFitClick();
    void ZoomToWidthClick();
    void ZoomTo100Click();
    void FirstPageClick();
    void PrevPageClick();
    void NextPageClick();
    void LastPageClick();
    void GotoPageButtonClick();
    void FindButtonClick();
    void PrintSetupClick();
    void PrintClick();
    void SaveClick();
    void LoadClick();
    void ExitClick();
    // Shows page n (nothing outside 1..page count) and selects its thumbnail.
    void GoToPage(int n);
    // Page Up/Down (Ctrl: first/last), Home, End, Escape; false for other keys.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    // The status bar's panel 1 ("Page 3 of 12") and panel 2 (title or file).
    void UpdateStatusBar();

    // The preview control's events.
    void PageAvailable(int count);
    void ProgressUpdate(int progress);
    void Hyperlink(const QString& link);

    // The parts, by the names users and tests know them.
    QToolButton* Button(const QString& name) const;
    QString StatusText(int panel) const;
    QTabWidget* Tabs() const { return tabs_; }
    QListView* ThumbGrid() const { return thumbs_; }
    QLabel* SearchTextLabel() const { return searchText_; }
    QListWidget* SearchResultBox() const { return results_; }
    // Pages the thumbnails have fetched so far.
    int ThumbnailsFetched() const;

    // The file dialogs; tests and tools answer them instead of a user.
    qv::FileChooser ChooseFile;
    // The search dialog: false when cancelled.
    std::function<bool(QString& text, bool& matchCase)> AskSearch;

    // The title or file name panel 2 shows, for the whole program.
    static QString& ShownTitle();

protected:
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void MakeToolBar(class QToolBar* bar);
    void ApplyInitialZoom(TBRZoomState zoom);
    void SetFinishedActions();
    // Cancels a job still generating and waits for it to end.
    void StopGeneration();
    void CloseNotice();

    TBRPrinter& printer_;
    TBRPreview* preview_;
    QSplitter* splitter_;
    QTabWidget* tabs_;
    QListView* thumbs_;
    TBRThumbnailModel* thumbModel_;
    QWidget* thumbPage_;
    QWidget* searchPage_;
    QLabel* searchText_;
    QListWidget* results_;
    QStatusBar* status_;
    QLabel* panels_[3];
    std::vector<std::pair<QString, QToolButton*>> buttons_;
    std::vector<std::pair<QString, QAction*>> actions_;
    bool showThumbs_ = true, showSearch_ = true;
    bool landscape_ = false;
    int lastProgress_ = 0;
    bool selecting_ = false; // the preview selects a thumbnail itself
    bool closed_ = false;
};

class TBRStandardPreviewInterface : public TBRPreviewInterface {
public:
    // The preview window, shown without waiting; it frees itself on close.
    QWidget* Show(TBRPrinter& printer) override;
    void ShowModal(TBRPrinter& printer) override;
};
