/*
 * Builds the report preview dialog: a tool bar made from a table of buttons bound to member
 * functions, a tab pane with page thumbnails and search results, the page view, and a three-panel
 * status bar for progress, page number and title or link. The printer is shared by the page view
 * and the thumbnail delegate. The page view calls back as pages arrive and progress moves, and
 * those callbacks grow the thumbnail list and enable print, setup and save once the printer
 * finishes. Keys reach the dialog first through an application-wide event filter, and closing
 * cancels generation, detaches the printer and notifies the report's window.
 */
#include "report/standard_preview.h"

#include "platform/application.h"
#include "platform/convert.h"
#include "platform/format.h"
#include "platform/round.h"
#include "report/band_report.h"
#include "report/export_filter.h"
#include "report/preview.h"
#include "report/resource_strings.h"
#include "report/search_dialog.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// One row per stored page; the rows carry nothing, the delegate draws them.
class TBRThumbnailModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Only the root has rows, as a flat list requires.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void SetCount(int n)
    {
        // An unchanged count does nothing, so repeated page notices cost no view update.
        if (n == count_)
            return;
        if (n > count_) {
            // Growth is announced as inserted rows, so the view keeps its scroll position and
            // selection while pages arrive: going from 3 to 5 pages inserts rows 3 and 4.
            beginInsertRows({}, count_, n - 1);
            count_ = n;
            endInsertRows();
        } else {
            // Any shrink resets the model, dropping the selection.
            beginResetModel();
            count_ = n;
            endResetModel();
        }
    }

private:
    int count_ = 0;
};

namespace {

// Draws the thumbnail of a row: the page is fetched, drawn and dropped again
// for every paint, so only pages scrolled into view cost anything.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    // The printer is held through a QPointer, so once it is deleted the delegate draws empty
    // cells.
    ThumbnailDelegate(TBRPrinter& printer, QListView* view) : QStyledItemDelegate(view), printer_(&printer), view_(view) {}

    // Column and row size: the page scaled to the view's width.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The column is the viewport width less 4, at least 60; the page is drawn 40 narrower to
        // leave room for the margins.
        const int column = std::max(60, view_->viewport()->width() - 4);
        const int drawWidth = column - 40;
        auto [w, l] = printer_ ? printer_->PaperExtent() : std::pair<double, double>(2100, 2970);
        // Without a printer, or with a paper extent that is not positive, the fixed extent 2100 x
        // 2970 is used.
        if (w <= 0 || l <= 0)
            w = 2100, l = 2970;
        // The row keeps the paper's aspect: a 300-wide viewport gives column 296, draw width 256,
        // and with 2100 x 2970 a height of round(256 * 2970 / 2100) + 20 = 362 + 20 = 382.
        return QSize(column, qv::RoundInt(drawWidth * l / w) + 20);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect cell = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(cell, option.palette.base());
        // The page sits 10 in from the cell's top, left and bottom and 30 from its right.
        const QRect pageRect(QPoint(cell.left() + 10, cell.top() + 10), QPoint(cell.right() - 30, cell.bottom() - 10));
        if (printer_) {
            // Rows count from 0, pages from 1; a page that cannot be fetched leaves the cell blank
            // apart from the selection frame and number.
            if (std::unique_ptr<TBRMetafile> page = printer_->GetPage(index.row() + 1)) {
                // Counts every successful fetch, read through ThumbnailsFetched.
                ++fetched;
                p->fillRect(pageRect, Qt::white);
                page->Draw(*p, pageRect);
                p->setPen(QPen(Qt::black, 1));
                // The border is drawn one pixel inside the right and bottom, so a 1-wide pen stays
                // within pageRect.
                p->drawRect(pageRect.adjusted(0, 0, -1, -1));
            }
        }
        // The selection frame is drawn after the page, so it lies over it.
        if (selected) {
            p->setPen(QPen(option.palette.highlight(), 3));
            p->drawRect(cell.adjusted(2, 2, -3, -3));
        }
        // The page number at the cell's corner, on the button face.
        const QString number = QString::number(index.row() + 1);
        const QFontMetrics fm = option.fontMetrics;
        const QRect label(cell.topLeft(), QSize(fm.horizontalAdvance(number) + 6, fm.height() + 2));
        p->fillRect(label, option.palette.button());
        p->setPen(option.palette.buttonText().color());
        p->drawText(label, Qt::AlignCenter, number);
    }

    // Mutable because paint is const.
    mutable int fetched = 0;

private:
    QPointer<TBRPrinter> printer_;
    QListView* view_;
};

// Keys the preview reads by name from the tool bar.
struct ToolDef {
    // A null name marks a separator; the other fields are then unused.
    const char* name;
    const char* caption;
    const char* hint;
    // The member each button's click calls on the dialog.
    void (TBRStandardPreview::*action)();
    bool checkable;
    QStyle::StandardPixmap icon;
};

// SP_CustomBase names no standard icon, so it serves as the value meaning no icon.
constexpr QStyle::StandardPixmap NoIcon = QStyle::SP_CustomBase;

// Button is looked up by these names and its result used directly, so every name looked up
// elsewhere must stay in this table; the three zoom buttons are checkable and act as one choice
// through ApplyInitialZoom.
const ToolDef kTools[] = {
    {"ZoomFit", SBRPreviewFit, SBRPreviewHintFit, &TBRStandardPreview::ZoomToFitClick, true, NoIcon},
    {"ZoomToWidth", SBRPreviewWidth, SBRPreviewHintWidth, &TBRStandardPreview::ZoomToWidthClick, true, NoIcon},
    {"Zoom100", SBRPreviewHint100, SBRPreviewHint100, &TBRStandardPreview::ZoomTo100Click, true, NoIcon},
    {nullptr, nullptr, nullptr, nullptr, false, NoIcon},
    {"FirstPage", "", SBRPreviewHintFirst, &TBRStandardPreview::FirstPageClick, false, QStyle::SP_MediaSkipBackward},
    {"PreviousPage", "", SBRPreviewHintPrevious, &TBRStandardPreview::PrevPageClick, false, QStyle::SP_MediaSeekBackward},
    {"ToolButton2", "", SBRPreviewHintNext, &TBRStandardPreview::NextPageClick, false, QStyle::SP_MediaSeekForward},
    {"LastPage", "", SBRPreviewHintLast, &TBRStandardPreview::LastPageClick, false, QStyle::SP_MediaSkipForward},
    {nullptr, nullptr, nullptr, nullptr, false, NoIcon},
    {"GotoPageButton", SBRPreviewGoTo, SBRPreviewHintGoTo, &TBRStandardPreview::GotoPageButtonClick, false, NoIcon},
    {"FindButton", SBRPreviewFind, SBRPreviewHintFind, &TBRStandardPreview::FindButtonClick, false, NoIcon},
    {nullptr, nullptr, nullptr, nullptr, false, NoIcon},
    {"PrintSetup", SBRPreviewSetup, SBRPreviewHintSetup, &TBRStandardPreview::PrintSetupClick, false, NoIcon},
    {"Print", SBRPreviewPrint, SBRPreviewHintPrint, &TBRStandardPreview::PrintClick, false, NoIcon},
    {nullptr, nullptr, nullptr, nullptr, false, NoIcon},
    {"SaveReport", SBRPreviewSave, SBRPreviewHintSave, &TBRStandardPreview::SaveClick, false, QStyle::SP_DialogSaveButton},
    {"LoadReport", SBRPreviewLoad, SBRPreviewHintLoad, &TBRStandardPreview::LoadClick, false, QStyle::SP_DialogOpenButton},
    {nullptr, nullptr, nullptr, nullptr, false, NoIcon},
    {"ExitButton", SBRPreviewClose, SBRPreviewHintClose, &TBRStandardPreview::ExitClick, false, NoIcon},
};

} // namespace

QString& TBRStandardPreview::ShownTitle()
{
    // One title shared by every preview dialog, set from the report or a loaded file's name and
    // shown in the third status panel.
    static QString title;
    return title;
}

TBRStandardPreview::TBRStandardPreview(TBRPrinter& printer, QWidget* owner) : QDialog(owner), printer_(printer)
{
    setWindowTitle(BRText(SBRPreviewCaption));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    ChooseFile = qv::FileDialogChooser(this);
    // Returns false when the search dialog is cancelled; otherwise fills in the text and the case
    // flag.
    AskSearch = [this](QString& text, bool& matchCase) {
        TSearchDlg dlg(this);
        dlg.exec();
        if (dlg.Cancelled())
            return false;
        text = dlg.SearchText();
        matchCase = dlg.MatchCase();
        return true;
    };

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    auto* bar = new QToolBar;
    MakeToolBar(bar);
    top->addWidget(bar);

    splitter_ = new QSplitter(Qt::Horizontal);
    tabs_ = new QTabWidget;
    thumbPage_ = new QWidget;
    auto* tv = new QVBoxLayout(thumbPage_);
    tv->setContentsMargins(2, 2, 2, 2);
    thumbs_ = new QListView;
    // The model is parented to the list view, so it goes with it.
    thumbModel_ = new TBRThumbnailModel(thumbs_);
    thumbs_->setModel(thumbModel_);
    // The delegate draws from the same printer the page view shows.
    thumbs_->setItemDelegate(new ThumbnailDelegate(printer_, thumbs_));
    // Uniform sizes let the view use one size for every row instead of asking for each.
    thumbs_->setUniformItemSizes(true);
    thumbs_->setSelectionMode(QAbstractItemView::SingleSelection);
    thumbs_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    thumbs_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    thumbs_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // a steady width for the thumbnails
    // Viewport resizes go to eventFilter, which lays the thumbnails out again when the width
    // changes.
    thumbs_->viewport()->installEventFilter(this);
    tv->addWidget(thumbs_);
    tabs_->addTab(thumbPage_, BRText(SBRPreviewThumbnails));
    searchPage_ = new QWidget;
    auto* sv = new QVBoxLayout(searchPage_);
    auto* group = new QGroupBox(BRText(SBRPreviewSearchText));
    auto* gv = new QVBoxLayout(group);
    searchText_ = new QLabel;
    results_ = new QListWidget;
    results_->setEnabled(false);
    gv->addWidget(searchText_);
    gv->addWidget(results_, 1);
    sv->addWidget(group);
    tabs_->addTab(searchPage_, BRText(SBRPreviewSearchResult));
    splitter_->addWidget(tabs_);
    preview_ = new TBRPreview;
    splitter_->addWidget(preview_);
    splitter_->setStretchFactor(1, 1);
    // The tab pane is at least as wide as its tab bar; the splitter starts it at that width and
    // gives the page view the rest, which also takes any growth.
    tabs_->setMinimumWidth(tabs_->tabBar()->sizeHint().width() + 8);
    splitter_->setSizes({tabs_->minimumWidth(), 600});
    top->addWidget(splitter_, 1);

    status_ = new QStatusBar;
    status_->setSizeGripEnabled(false);
    // Panel 0 shows progress, 1 the page number and 2 the title or a link; only panel 2 stretches.
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel;
        status_->addWidget(panels_[i], i == 2 ? 1 : 0);
    }
    const QFontMetrics fm = panels_[1]->fontMetrics();
    // The first two panels are sized for their widest text, 100% and page 99999 of 99999, so they
    // do not jump as values change.
    panels_[0]->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("100%")) + 16);
    panels_[1]->setMinimumWidth(fm.horizontalAdvance(BRText(SBRPreviewPage) + QStringLiteral(" 99999 ") + BRText(SBRPreviewOf)
                                                     + QStringLiteral(" 99999")) + 16);
    top->addWidget(status_);

    connect(thumbs_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        // selecting_ is set while GoToPage moves the thumbnail itself, so the view is not set to
        // the same page a second time.
        if (selecting_ || !i.isValid())
            return;
        preview_->SetPageNumber(i.row() + 1);
        UpdateStatusBar();
    });
    connect(results_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Each result line carries its page in UserRole; a line with 0, as when nothing was found,
        // does nothing.
        if (const int page = item->data(Qt::UserRole).toInt(); page > 0)
            GoToPage(page);
    });
    preview_->OnPageAvailable = [this](TBRPreview*, int count) { qv::Guarded([&] { PageAvailable(count); }); };
    preview_->OnProgressUpdate = [this](TBRPreview*, int progress) { ProgressUpdate(progress); };
    preview_->SetOnHyperlink([this](TBRPrinter*, TBRHyperlinkEventType type, const QString& link, bool&) {
        // Moving away from a link passes an empty string, which puts the title back in panel 2.
        Hyperlink(type == heCursorMoveAway ? QString() : link);
    });

    // The report's preview settings, or maximised with everything shown.
    TBRZoomState zoom = brZoomToFit;
    Qt::WindowState state = Qt::WindowMaximized;
    if (TBandRep* r = Report()) {
        if (r->PrevFormStyle == TFormStyle::fsStayOnTop)
            setWindowFlag(Qt::WindowStaysOnTopHint);
        // The report's size is applied before the window state, so a normal window comes back at
        // that size.
        resize(r->PreviewWidth, r->PreviewHeight);
        state = r->PreviewInitialState == TWindowState::wsMaximized   ? Qt::WindowMaximized
                : r->PreviewInitialState == TWindowState::wsMinimized ? Qt::WindowMinimized
                                                                       : Qt::WindowNoState;
        showThumbs_ = r->PrevShowThumbs;
        showSearch_ = r->PrevShowSearch;
        zoom = r->PrevInitialZoom;
        landscape_ = r->Page().Orientation() == TPrinterOrientation::poLandscape;
        ShownTitle() = r->ReportTitle;
        printer_.Title = r->ReportTitle;
    } else {
        resize(800, 600);
    }
    setWindowState(state);
    preview_->AttachPrinter(&printer_);
    if (!printer_.Title.isEmpty())
        setWindowTitle(printer_.Title);
    // The tab pane shows when at least one of its tabs is wanted; the unwanted tab is then
    // removed.
    tabs_->setVisible(showThumbs_ || showSearch_);
    // Pages that already exist show their thumbnails at once; the rest arrive through
    // PageAvailable.
    if (printer_.PageCount() > 0)
        thumbModel_->SetCount(printer_.PageCount());
    if (!showThumbs_)
        tabs_->removeTab(tabs_->indexOf(thumbPage_));
    // Without the search tab the find button is hidden too, since its results would have nowhere
    // to go.
    if (!showSearch_) {
        tabs_->removeTab(tabs_->indexOf(searchPage_));
        // A tool bar shows or hides its widgets through their actions.
        for (const auto& [name, action] : actions_)
            if (name == QLatin1String("FindButton"))
                action->setVisible(false);
    }
    ApplyInitialZoom(zoom);
    // Print, setup and save start disabled; SetFinishedActions enables them, here at once when the
    // printer has already finished.
    for (const char* name : {"PrintSetup", "Print", "SaveReport"})
        Button(QString::fromLatin1(name))->setEnabled(false);
    if (printer_.State() == psFinished)
        SetFinishedActions();
    UpdateStatusBar();
    // The application-wide filter sees key presses for every widget; eventFilter keeps only those
    // in this dialog's window.
    qApp->installEventFilter(this);
}

TBRStandardPreview::~TBRStandardPreview()
{
    qApp->removeEventFilter(this);
    // The destructor also sends the close notice, which does nothing if done has already sent it.
    CloseNotice();
}

void TBRStandardPreview::MakeToolBar(QToolBar* bar)
{
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const ToolDef& t : kTools) {
        if (!t.name) {
            bar->addSeparator();
            continue;
        }
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(t.name));
        b->setText(BRText(t.caption));
        b->setToolTip(BRText(t.hint));
        b->setCheckable(t.checkable);
        b->setAutoRaise(true);
        if (t.icon != NoIcon) {
            b->setIcon(style()->standardIcon(t.icon));
            // Buttons with an icon and no caption, the page buttons, show the icon only.
            if (b->text().isEmpty())
                b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        const auto action = t.action;
        // The member pointer is captured by value, so each button calls its own action.
        connect(b, &QToolButton::clicked, this, [this, action] { qv::Guarded([&] { (this->*action)(); }); });
        // The tool bar's action for each widget is kept because a tool bar widget is shown or
        // hidden through it.
        actions_.emplace_back(b->objectName(), bar->addWidget(b));
        buttons_.emplace_back(b->objectName(), b);
    }
}

QToolButton* TBRStandardPreview::Button(const QString& name) const
{
    // A linear search over the buttons; an unknown name gives nullptr.
    for (const auto& [n, b] : buttons_)
        if (n == name)
            return b;
    return nullptr;
}

QString TBRStandardPreview::StatusText(int panel) const
{
    // A panel outside 0 to 2 gives an empty string.
    return panel >= 0 && panel < 3 ? panels_[panel]->text() : QString();
}

int TBRStandardPreview::ThumbnailsFetched() const
{
    // The delegate installed in the constructor is a ThumbnailDelegate, which the static cast
    // relies on.
    return static_cast<const ThumbnailDelegate*>(thumbs_->itemDelegate())->fetched;
}

TBandRep* TBRStandardPreview::Report() const
{
    // Null when the printer has no report or its report is not a TBandRep.
    return dynamic_cast<TBandRep*>(printer_.Report());
}

void TBRStandardPreview::ApplyInitialZoom(TBRZoomState zoom)
{
    // Anything other than fit or width falls through to 100%.
    const char* pressed = "Zoom100";
    if (zoom == brZoomToFit) {
        preview_->ZoomToFit();
        pressed = "ZoomFit";
    } else if (zoom == brZoomToWidth) {
        preview_->ZoomToWidth();
        pressed = "ZoomToWidth";
    } else {
        preview_->SetZoom(100);
        preview_->update();
    }
    // Only the button for the zoom just applied stays checked.
    for (const char* name : {"ZoomFit", "ZoomToWidth", "Zoom100"})
        Button(QString::fromLatin1(name))->setChecked(qstrcmp(name, pressed) == 0);
}

void TBRStandardPreview::ZoomToFitClick()
{
    QCoreApplication::processEvents();
    ApplyInitialZoom(brZoomToFit);
}

void TBRStandardPreview::ZoomToWidthClick()
{
    QCoreApplication::processEvents();
    ApplyInitialZoom(brZoomToWidth);
}

void TBRStandardPreview::ZoomTo100Click()
{
    QCoreApplication::processEvents();
    ApplyInitialZoom(brZoomOther);
}

void TBRStandardPreview::UpdateStatusBar()
{
    panels_[1]->setText(BRText(SBRPreviewPage) + QChar(' ') + QString::number(preview_->PageNumber()) + QChar(' ')
                        + BRText(SBRPreviewOf) + QChar(' ') + QString::number(printer_.PageCount()));
    panels_[2]->setText(ShownTitle());
}

void TBRStandardPreview::GoToPage(int n)
{
    // The page view gets n even out of range; the thumbnail is selected only for 1 to the page
    // count, with selecting_ set so the selection handler does not set the page again.
    preview_->SetPageNumber(n);
    UpdateStatusBar();
    if (n >= 1 && n <= printer_.PageCount()) {
        selecting_ = true;
        thumbs_->setCurrentIndex(thumbModel_->index(n - 1));
        selecting_ = false;
    }
}

void TBRStandardPreview::FirstPageClick()
{
    GoToPage(1);
}

void TBRStandardPreview::PrevPageClick()
{
    // From page 1 this asks for page 0, which the page view receives and no thumbnail follows.
    GoToPage(preview_->PageNumber() - 1);
}

void TBRStandardPreview::NextPageClick()
{
    GoToPage(preview_->PageNumber() + 1);
}

void TBRStandardPreview::LastPageClick()
{
    GoToPage(printer_.PageCount());
}

void TBRStandardPreview::GotoPageButtonClick()
{
    const int count = printer_.PageCount();
    const int current = preview_->PageNumber();
    QString answer = QString::number(current);
    // Cancelling keeps the current page; an entry that is not a number or falls outside 1 to the
    // count goes to page 1, so 40 with 12 pages goes to page 1.
    if (!qv::InputQuery(qv::Format(BRText(SBRPreviewSelectPage), {count}), BRText(SBRPreviewGoToPrompt), answer)) {
        GoToPage(current);
        return;
    }
    int n = qv::StrToIntDef(answer, 0);
    if (n < 1 || n > count)
        n = 1;
    GoToPage(n);
}

void TBRStandardPreview::FindButtonClick()
{
    QString text;
    bool matchCase = false;
    // Without a callback, or when the search is cancelled, the earlier results stay.
    if (!AskSearch || !AskSearch(text, matchCase))
        return;
    results_->setEnabled(true);
    results_->clear();
    searchText_->setText(text);
    const std::vector<int> pages = SearchPages(printer_, text, matchCase);
    // When pages exist, line i is paired with pages[i], so there must be no more lines than pages;
    // with no pages every line carries 0 and the list is disabled.
    const QStringList lines = SearchResultLines(pages);
    for (int i = 0; i < lines.size(); ++i) {
        auto* item = new QListWidgetItem(lines[i]);
        item->setData(Qt::UserRole, pages.empty() ? 0 : pages[static_cast<size_t>(i)]);
        results_->addItem(item);
    }
    if (pages.empty())
        results_->setEnabled(false);
    tabs_->setCurrentWidget(searchPage_);
}

void TBRStandardPreview::PrintSetupClick()
{
    TBandRep* r = Report();
    if (!r || !printer_.PrintSetupCallback)
        return;
    // After the callback, the report's printer settings are copied onto the job's printer; the
    // printer index only when it is 0 or more.
    printer_.PrintSetupCallback(&printer_);
    const TBRPrinterSettings& rs = r->PrinterSettings;
    if (rs.PrinterIndex >= 0)
        printer_.SetPrinterIndex(rs.PrinterIndex);
    TPrinterSettings& ps = printer_.Settings();
    printer_.SetPaperSize(r->Page().PaperSize());
    printer_.SetOutputBin(rs.OutputBin);
    printer_.SetDuplex(rs.Duplex);
    ps.ColorOption = rs.ColorOption;
    ps.PrintQuality = rs.PrintQuality;
    printer_.SetCopies(rs.Copies);
    ps.Collate = rs.Collate;
    printer_.FirstPage = rs.FirstPage;
    // The page range to print comes from the report's settings too.
    printer_.LastPage = rs.LastPage;
}

void TBRStandardPreview::PrintClick()
{
    TBandRep* r = Report();
    // Pages generated by a report at hand are printed by running the report again; loaded pages,
    // or pages without a report, are printed as stored.
    if (!BRPreparedReportLoaded && r) {
        r->WaitForJob(); // the preview's worker is at its end once Print is offered
        r->Print();      // generated anew, straight to the printer
    } else {
        printer_.PrintStoredPages();
    }
}

void TBRStandardPreview::SaveClick()
{
    // Pages still being generated cannot be saved whole.
    if (printer_.State() != psFinished)
        return;
    qv::FileRequest request;
    request.caption = BRText(SBRPreviewSaveCaption);
    request.filter = BRExportFilterLibrary().SaveDialogFilter();
    request.defaultSuffix = BRText(SBRReportFileExtension);
    request.save = true;
    const qv::FileAnswer answer = ChooseFile(request);
    if (answer.fileName.isEmpty())
        return;
    // A filter index of 0 or less means the report's own file format; index k selects export entry
    // k - 1, and an index past the entries or an entry without a factory does nothing.
    if (answer.filterIndex <= 0) {
        printer_.Save(answer.fileName);
        return;
    }
    const auto& entries = BRExportFilterLibrary().Entries();
    const size_t k = static_cast<size_t>(answer.filterIndex - 1);
    if (k < entries.size() && entries[k].Create) {
        // The filter is owned here and destroyed once the export returns.
        std::unique_ptr<TBRExportFilter> filter = entries[k].Create(answer.fileName);
        printer_.ExportToFilter(filter.get());
    }
}

void TBRStandardPreview::StopGeneration()
{
    // Only a busy printer has anything to stop.
    if (printer_.State() != psBusy)
        return;
    if (TBandRep* r = Report()) {
        r->CancelAndWait();
        return;
    }
    // Without a report the printer is cancelled directly and events are processed in 10 ms slices
    // for at most 30 seconds while it stays busy, so the dialog keeps responding while generation
    // stops.
    printer_.Cancel();
    QElapsedTimer t;
    t.start();
    while (printer_.State() == psBusy && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void TBRStandardPreview::LoadClick()
{
    qv::FileRequest request;
    request.caption = BRText(SBRPreviewLoadCaption);
    const QString ext = BRText(SBRReportFileExtension);
    request.filter = BRText(SBRBandReportFile) + QStringLiteral(" (*.") + ext + QStringLiteral(")|*.") + ext;
    request.defaultSuffix = ext;
    const qv::FileAnswer answer = ChooseFile(request);
    if (answer.fileName.isEmpty())
        return;
    // A name the user typed may point to no file; a message shows and nothing changes.
    if (!QFileInfo::exists(answer.fileName)) {
        qv::ShowMessage(BRText(SBRPreviewNoFile));
        return;
    }
    // Generation is stopped before loading, so no worker adds pages while the printer loads.
    StopGeneration();
    try {
        printer_.Load(answer.fileName);
    } catch (const EBRError& e) {
        // The report shown stays.
        qv::MessageDlg(e.Message(), qv::MsgType::Error, qv::mbOK);
        return;
    }
    // The shown title becomes the loaded file's name.
    ShownTitle() = answer.fileName;
    preview_->AttachPrinter(&printer_); // page 1 of the new pages, at the zoom in use
    // Refreshes the status bar and thumbnails for the new pages and, once the printer is finished,
    // the actions.
    PageAvailable(printer_.PageCount());
    GoToPage(1);
    Button(QStringLiteral("Print"))->setEnabled(true);
}

void TBRStandardPreview::ExitClick()
{
    close();
}

void TBRStandardPreview::SetFinishedActions()
{
    Button(QStringLiteral("Print"))->setEnabled(true);
    Button(QStringLiteral("SaveReport"))->setEnabled(true);
    // Setup needs both a report to copy settings from and a setup callback.
    Button(QStringLiteral("PrintSetup"))->setEnabled(Report() != nullptr && printer_.PrintSetupCallback != nullptr);
}

void TBRStandardPreview::PageAvailable(int)
{
    UpdateStatusBar();
    thumbModel_->SetCount(printer_.PageCount());
    thumbs_->viewport()->update();
    if (printer_.State() == psFinished)
        SetFinishedActions();
}

void TBRStandardPreview::ProgressUpdate(int progress)
{
    // Progress shows only in steps of 5 or more: after 5%, 7% is skipped and 10% shown.
    if (progress >= lastProgress_ + 5) {
        panels_[0]->setText(QString::number(progress) + QChar('%'));
        lastProgress_ = progress;
    }
    // 0 and 100 clear the panel; 0 also resets the step for a new run.
    if (progress == 0 || progress == 100) {
        panels_[0]->clear();
        if (progress == 0)
            lastProgress_ = 0;
    }
}

void TBRStandardPreview::Hyperlink(const QString& link)
{
    // An empty link restores the title.
    panels_[2]->setText(link.isEmpty() ? ShownTitle() : link);
}

bool TBRStandardPreview::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Ctrl with PageUp or PageDown jumps to the first or last page; unhandled keys return false so
    // the widget still gets them.
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Escape: close(); return true;
    case Qt::Key_PageUp: ctrl ? FirstPageClick() : PrevPageClick(); return true;
    case Qt::Key_PageDown: ctrl ? LastPageClick() : NextPageClick(); return true;
    case Qt::Key_Home: FirstPageClick(); return true;
    case Qt::Key_End: LastPageClick(); return true;
    default: return false;
    }
}

bool TBRStandardPreview::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == thumbs_->viewport() && e->type() == QEvent::Resize) {
        // The thumbnails follow the width of their column, laid out anew
        // once the resize is over.
        auto* r = static_cast<QResizeEvent*>(e);
        // Height-only resizes are skipped, since the row size depends only on the width.
        if (r->size().width() != r->oldSize().width())
            QMetaObject::invokeMethod(thumbs_, &QListView::doItemsLayout, Qt::QueuedConnection);
        return false;
    }
    // After closing, keys pass through untouched.
    if (e->type() != QEvent::KeyPress || closed_)
        return false;
    // The form sees its windows' keys before its controls do.
    auto* w = qobject_cast<QWidget*>(watched);
    // Only keys for widgets in this dialog's own window are handled; others pass.
    if (!w || w->window() != this)
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    bool handled = false;
    qv::Guarded([&] { handled = HandleKey(k->key(), k->modifiers()); });
    return handled;
}

void TBRStandardPreview::CloseNotice()
{
    // closed_ makes the notice run once, whether done or the destructor comes first.
    if (closed_)
        return;
    closed_ = true;
    // The printer is watched through a QPointer because cancelling and detaching may free it; the
    // notice goes out only while it still exists.
    QPointer<TBRPrinter> printer(&printer_);
    TBandRep* report = Report();
    // Generation ends before the printer goes: cancel, wait for the worker.
    if (report && printer_.State() == psBusy)
        report->CancelAndWait();
    // Detached, the printer is free; its report lets it go.
    preview_->AttachPrinter(nullptr);
    if (printer && report && report->ReportWindow()) {
        // The report's window receives BR_PREVIEWCLOSED with the printer, sent synchronously.
        TBRMessage closedMsg(BR_PREVIEWCLOSED, 0, printer.data());
        QCoreApplication::sendEvent(report->ReportWindow(), &closedMsg);
    }
}

void TBRStandardPreview::done(int r)
{
    // The close notice goes out before QDialog closes, while the dialog and its page view still
    // exist.
    qv::Guarded([this] { CloseNotice(); });
    QDialog::done(r);
}

// ---- the interface ----

QWidget* TBRStandardPreviewInterface::Show(TBRPrinter& printer)
{
    auto* form = new TBRStandardPreview(printer);
    // The modeless dialog deletes itself when closed, so the returned pointer is valid only until
    // then.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    // The status bar is refreshed once more after the dialog shows.
    form->UpdateStatusBar();
    return form;
}

void TBRStandardPreviewInterface::ShowModal(TBRPrinter& printer)
{
    // The modal dialog lives on the stack and is gone once exec returns.
    TBRStandardPreview form(printer);
    form.exec();
}

std::unique_ptr<TBRPreviewInterface> BRCreateStandardPreviewInterface()
{
    return std::make_unique<TBRStandardPreviewInterface>();
}
