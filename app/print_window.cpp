// The print window: its controls, the query rules of the current athlete and
// of a group, the preview, printing and the PDF export.
#include "app/print_window.h"

#include "app/data_module.h"
#include "app/group_list.h"
#include "app/results_report.h"
#include "app/save_folders.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "report/pdf_writer.h"
#include "report/preview.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kNoPrinter = QStringLiteral("Es ist kein Drucker eingerichtet. Der Bericht lässt sich mit "
                                          "\u201EExport *.pdf\u201C als PDF-Datei speichern.");

// A radio group: a titled box with one button per item, the item's index as id.
QButtonGroup* RadioGroup(QGroupBox* box, const QStringList& items)
{
    auto* group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        group->addButton(b, i);
        layout->addWidget(b);
    }
    group->button(0)->setChecked(true);
    return group;
}

QPushButton* Button(QWidget* parent, QVBoxLayout* layout, const QString& caption, std::function<void()> handler)
{
    auto* b = new QPushButton(caption, parent);
    QObject::connect(b, &QPushButton::clicked, parent, [handler] { qv::Guarded(handler); });
    layout->addWidget(b);
    return b;
}

} // namespace

TPdfFileChooser PdfSaveDialog(QWidget* parent)
{
    return [parent]() -> QString {
        QFileDialog dlg(parent, QString(), SaveFolder(TSaveKind::Pdf), QStringLiteral("PDF-Dateien (*.pdf)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("pdf"));
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return QString();
        const QString file = dlg.selectedFiles().first();
        RememberSaveFolder(TSaveKind::Pdf, file);
        return file;
    };
}

// A print or export job: the preview generation in hand has ended, and no
// control of the window can change the query while the job reads it. The
// job's progress form is a window of its own and stays live.
class TPrintWindow::JobScope {
public:
    explicit JobScope(TPrintWindow& w) : w_(w)
    {
        w_.jobRunning_ = true;
        w_.ControlPanel->setEnabled(false);
        if (!w_.report_)
            return;
        // The worker's last notice ends the wait; its pages keep arriving meanwhile.
        TBandRep& report = *w_.report_->Report;
        while (report.Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        report.WaitForJob();
    }
    ~JobScope()
    {
        w_.ControlPanel->setEnabled(true);
        w_.jobRunning_ = false;
    }
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;

private:
    TPrintWindow& w_;
};

TPrintWindow::TPrintWindow(TDataModule& data, QWidget* parent) : QDialog(parent), data_(data)
{
    setObjectName(QStringLiteral("PrintWindow"));
    setWindowTitle(QStringLiteral("Druckvorschau"));
    // Modal to the main window only: the progress form of a print or export
    // job, a window of its own, must take its "Cancel".
    setWindowModality(Qt::WindowModal);
    resize(900, 700);

    auto* layout = new QHBoxLayout(this);
    Preview = new TBRPreview(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->SetZoom(150);
    layout->addWidget(Preview, 1);

    ControlPanel = new QWidget(this);
    ControlPanel->setObjectName(QStringLiteral("ControlPanel"));
    ControlPanel->setFixedWidth(170);
    auto* panel = new QVBoxLayout(ControlPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    SelectionBox = new QGroupBox(QStringLiteral("Auswahl"), ControlPanel);
    Selection = RadioGroup(SelectionBox, {QStringLiteral("aktueller Sportler"), QStringLiteral("Gruppe")});
    connect(Selection, &QButtonGroup::idClicked, this, [this](int) { qv::Guarded([this] { SelectionClick(); }); });
    panel->addWidget(SelectionBox);
    GroupList = new QComboBox(ControlPanel);
    GroupList->setObjectName(QStringLiteral("GroupList"));
    GroupList->setEnabled(false);
    connect(GroupList, &QComboBox::activated, this, [this](int) { qv::Guarded([this] { GroupListChange(); }); });
    panel->addWidget(GroupList);
    panel->addSpacing(12);
    ZoomInButton = Button(ControlPanel, panel, QStringLiteral("Hineinzoomen"), [this] { ZoomIn(); });
    ZoomOutButton = Button(ControlPanel, panel, QStringLiteral("Herauszoomen"), [this] { ZoomOut(); });
    FitButton = Button(ControlPanel, panel, QStringLiteral("Aktuelle Größe"), [this] { ZoomFit(); });
    ExportButton = Button(ControlPanel, panel, QStringLiteral("Export *.pdf"), [this] { ExportPdf(); });
    PrintButton = Button(ControlPanel, panel, QStringLiteral("Drucken"), [this] { PrintResults(); });
    JobStatus = new QLabel(ControlPanel);
    JobStatus->setObjectName(QStringLiteral("JobStatus"));
    JobStatus->setWordWrap(true);
    panel->addWidget(JobStatus);
    jobStatusTimer_ = new QTimer(this);
    jobStatusTimer_->setSingleShot(true);
    connect(jobStatusTimer_, &QTimer::timeout, JobStatus, &QLabel::clear);
    panel->addSpacing(12);
    SortBox = new QGroupBox(QStringLiteral("sortiert nach:"), ControlPanel);
    QStringList stages{QStringLiteral("-/-")};
    for (int k = 1; k <= 5; ++k)
        stages << QStringLiteral("%1.Etappe").arg(k);
    Sort = RadioGroup(SortBox, stages);
    connect(Sort, &QButtonGroup::idClicked, this, [this](int) { qv::Guarded([this] { SortClick(); }); });
    panel->addWidget(SortBox);
    panel->addStretch(1);
    layout->addWidget(ControlPanel);

    PdfFileChooser = PdfSaveDialog(this);
}

TPrintWindow::~TPrintWindow()
{
    if (report_)
        report_->Report->CancelAndWait();
}

int TPrintWindow::SelectionIndex() const { return Selection->checkedId(); }

void TPrintWindow::SetSelectionIndex(int i)
{
    if (QAbstractButton* b = Selection->button(i))
        b->setChecked(true);
}

int TPrintWindow::SortIndex() const { return Sort->checkedId(); }

void TPrintWindow::SetSortIndex(int k)
{
    if (QAbstractButton* b = Sort->button(k))
        b->setChecked(true);
}

QStringList TPrintWindow::CurrentAthleteSql() const
{
    // No athlete selected: the key reads as 0 and the report is empty.
    int64_t id = 0;
    if (HasAthlete(*data_.Athletes))
        id = data_.Athletes->FieldByName(QStringLiteral("ID"))->AsInteger();
    return {QStringLiteral("select * from sportler s,units u "),
            QStringLiteral("where s.ID = ") + QString::number(id) + QStringLiteral(" and u.REF_ID = s.ID"), SortClause};
}

QStringList TPrintWindow::GroupSql() const
{
    return {QStringLiteral("select * from sportler s,units u "),
            QStringLiteral("where ") + GroupCondition + QStringLiteral(" s.ID = u.REF_ID"), SortClause};
}

int32_t TPrintWindow::GroupKeyAt(int p) const
{
    // the Index of the p-th row of the group table in table order
    qv::TQuery* groups = data_.Groups;
    if (!groups->Active() || p > groups->RecordCount())
        return p;
    return static_cast<int32_t>(groups->ValueAt(p - 1, groups->FieldByName(QStringLiteral("Index"))).toLongLong());
}

void TPrintWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Restoring a minimised window shows what it showed.
    if (!e->spontaneous())
        qv::Guarded([this] { FormShow(); });
}

void TPrintWindow::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    if (!e->spontaneous())
        qv::Guarded([this] { ReleasePreview(); });
}

void TPrintWindow::closeEvent(QCloseEvent* e)
{
    if (jobRunning_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TPrintWindow::done(int r)
{
    // Esc and the close box wait until the job has ended.
    if (jobRunning_)
        return;
    QDialog::done(r);
}

void TPrintWindow::FormShow()
{
    FillGroupList(GroupList, &data_);
    ShowCurrentAthlete();
    ZoomFit();
}

void TPrintWindow::SelectionClick()
{
    if (SelectionIndex() == 1) {
        GroupListChange();
    } else {
        GroupList->setCurrentIndex(0);
        // The radio never disagrees with the order printed.
        SetSortIndex(0);
        SortClause.clear();
        GroupCondition.clear();
        GroupLine.clear();
        ShowCurrentAthlete();
    }
    GroupList->setEnabled(SelectionIndex() == 1);
}

void TPrintWindow::GroupListChange()
{
    const int p = GroupList->currentIndex();
    if (p >= 1) {
        GroupCondition = QStringLiteral("s.Gruppe = ") + QString::number(GroupKeyAt(p)) + QStringLiteral(" and");
        GroupLine = QStringLiteral("Gruppe: ") + GroupList->currentText();
    } else {
        GroupCondition.clear();
        GroupLine.clear();
    }
    UpdatePrintPreview();
}

void TPrintWindow::SortClick()
{
    const int k = SortIndex();
    if (k >= 1)
        SortClause = QStringLiteral("order by flZeit") + QString::number(k);
    else
        SortClause.clear();
    if (SelectionIndex() == 1)
        UpdatePrintPreview();
    else
        ShowCurrentAthlete();
}

void TPrintWindow::ZoomIn() { Preview->SetZoom(Preview->Zoom() + 10); }

void TPrintWindow::ZoomOut() { Preview->SetZoom(Preview->Zoom() - 10); }

void TPrintWindow::ZoomFit() { Preview->ZoomToFit(); }

void TPrintWindow::PrintResults()
{
    if (!report_)
        return;
    JobScope job(*this);
    TBandRep& report = *report_->Report;
    // The printer the job would get: without one Print would do nothing at all.
    if (!TBRPrinter(&report).Available()) {
        qv::ShowMessage(kNoPrinter);
        return;
    }
    // A print queue lists the job by its name; a nameless one is hard to find.
    struct KeepTitle {
        TBandRep& r;
        QString title;
        ~KeepTitle() { r.ReportTitle = title; }
    } keep{report, report.ReportTitle};
    if (report.ReportTitle.trimmed().isEmpty())
        report.ReportTitle = QStringLiteral("Quorvelstange");
    if (!report.Print())
        return;
    JobStatus->setText(QStringLiteral("Druckauftrag gesendet"));
    jobStatusTimer_->start(JobStatusMs);
}

void TPrintWindow::ExportPdf()
{
    if (!report_ || !PdfFileChooser)
        return;
    const QString file = PdfFileChooser();
    if (file.isEmpty())
        return;
    JobScope job(*this);
    TBRPDFDocumentFilter filter(file);
    report_->Report->ExportToFilter(&filter);
}

void TPrintWindow::ShowCurrentAthlete() { Requery(CurrentAthleteSql(), QString()); }

void TPrintWindow::UpdatePrintPreview() { Requery(GroupSql(), GroupLine); }

void TPrintWindow::ReleasePreview()
{
    // The worker has ended before anything it reads changes; the pages
    // (and their temporary file) go with the printer the preview lets go.
    if (report_)
        report_->Report->CancelAndWait();
    Preview->AttachPrinter(nullptr);
}

void TPrintWindow::Requery(const QStringList& sql, const QString& groupTitle)
{
    if (!report_)
        return;
    ReleasePreview();
    qv::TQuery* query = data_.PrintQuery;
    query->Close();
    query->SQL.Clear();
    for (const QString& line : sql)
        query->SQL.Add(line);
    query->Open();
    report_->CaptureGroupTitle(groupTitle);
    report_->Report->Preview();
}
