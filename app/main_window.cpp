// The main window's shell: its layout, menus and actions, start-up and close,
// the grids, the athletes and groups, and the deletions.
#include "app/device_link.h"
#include "app/competition_frame.h"
#include "app/normal_frame.h"
#include "app/csv_export.h"
#include "app/data_module.h"
#include "app/firmware_window.h"
#include "app/about_form.h"
#include "app/adjustment_window.h"
#include "app/main_window.h"
#include "app/athlete_editor.h"
#include "app/reorganisation.h"
#include "app/resource_strings.h"
#include "app/screen_options.h"
#include "app/measurement_settings.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/convert.h"
#include "platform/fonts.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/shape.h"
#include "styled/about_dialog.h"
#include "styled/labels.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QLineEdit>
#include <QVBoxLayout>

QString DataFolder;
QString ProfileFolder;

namespace {

const QColor kLightRed(0xFF, 0xCC, 0xCC);    // 0xCCCCFF in the platform's BGR order
const QColor kLightGreen(0xCC, 0xFF, 0xCC);  // 0xCCFFCC

QString ZeroTimeText()
{
    QString t;
    TForm1::ConvertTime(3, t, 0.0);
    return t;
}

// The run grid draws every data cell itself: light red for a stage time of
// zero, light green otherwise, in a rounded box.
class RunCellDelegate : public QStyledItemDelegate {
public:
    RunCellDelegate(qv::TDBGrid* grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        qv::TField* f = grid_->GridModel()->ColumnField(index.column());
        if (!f || f->Index() < 2) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::black);
        p->setBrush(text == ZeroTimeText() ? kLightRed : kLightGreen);
        const QRect r = option.rect.adjusted(-1, -1, 1, 0);
        p->drawRoundedRect(r, 2.5, 2.5);
        p->setPen(Qt::black);
        p->drawText(option.rect, static_cast<int>(Qt::AlignCenter), text);
        p->restore();
    }

private:
    qv::TDBGrid* grid_;
};

QAction* MakeAction(QObject* owner, const QString& caption, std::function<void()> handler,
                    QKeySequence shortcut = QKeySequence())
{
    auto* a = new QAction(caption, owner);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    QObject::connect(a, &QAction::triggered, owner, [handler] { qv::Guarded(handler); });
    return a;
}

// A popup entry with the action's own caption that runs the menu's action
// and follows its enabled state.
void AddPopupEntry(QWidget* grid, QAction* target, const QString& caption)
{
    auto* entry = new QAction(caption, grid);
    entry->setEnabled(target->isEnabled());
    QObject::connect(entry, &QAction::triggered, target, &QAction::trigger);
    QObject::connect(target, &QAction::changed, entry, [entry, target] { entry->setEnabled(target->isEnabled()); });
    grid->addAction(entry);
}

} // namespace

void TForm1::BuildWindow()
{
    setWindowTitle(QStringLiteral("Quorvelstange"));
    resize(692, 636);
    setMinimumSize(640, 480);

    // Actions, as the menus and popups show them.
    SportlerEx = MakeAction(this, QStringLiteral("&Sportler"), [this] { SportlerExExecute(); });
    GruppeEx = MakeAction(this, QStringLiteral("&Gruppe"), [this] { GruppeExExecute(); });
    Action12 = MakeAction(this, QStringLiteral("&Beenden"), [this] { close(); });
    Drucken = MakeAction(this, QStringLiteral("&Drucken"), [] {}, QKeySequence(Qt::CTRL | Qt::Key_P));
    Drucken->setEnabled(false);  // the print window comes with the report
    Import = MakeAction(this, QStringLiteral("&Importieren"), [] {});
    Action4 = MakeAction(this, QStringLiteral("&Setup"), [this] { Action4Execute(); }, QKeySequence(Qt::Key_F1));
    Action3 = MakeAction(this, QStringLiteral("&Justierung"), [this] { Action3Execute(); });
    Action_OpenScreenSettings = MakeAction(this, QStringLiteral("&Vollbildeinstellungen"), [] {
        if (ScreenOptionsDialog)
            ScreenOptionsDialog->exec();
    });
    Neuer = MakeAction(this, QStringLiteral("Neu"), [this] { NeuerExecute(Neuer); }, QKeySequence(Qt::CTRL | Qt::Key_N));
    aendern = MakeAction(this, QStringLiteral("Än&dern"), [this] { aendernExecute(); });
    PatLoeschen = MakeAction(this, QStringLiteral("&löschen"), [this] { Patientlschen1Click(); },
                             QKeySequence(Qt::CTRL | Qt::Key_D));
    AlleLoeschen = MakeAction(this, QStringLiteral("&Alle Messungen löschen"), [this] { bunglschen1Click(); });
    Messungloeschen = MakeAction(this, QStringLiteral("a&ktuelle Messung löschen"), [this] { bunglschen2Click(); });
    Infos = MakeAction(this, QStringLiteral("&Info"), [this] { InfosExecute(); });
    Action13->setEnabled(true);
    connect(Action13, &QAction::triggered, this, [this] { qv::Guarded([this] { Action13Execute(); }); });

    // Menu bar.
    QMenu* datei = menuBar()->addMenu(QStringLiteral("&Datei"));
    QMenu* exportieren = datei->addMenu(QStringLiteral("Exportieren"));
    exportieren->addAction(SportlerEx);
    exportieren->addAction(GruppeEx);
    datei->addAction(Drucken);
    datei->addAction(Import);
    datei->addSeparator();
    datei->addAction(Action12);
    OptionenMenu = menuBar()->addMenu(QStringLiteral("&Optionen"));
    OptionenMenu->addAction(Action4);
    OptionenMenu->addAction(Action3);
    OptionenMenu->addAction(Action_OpenScreenSettings);
    OptionenMenu->addAction(Action13);
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, [this] {
        menuBar()->setActiveAction(OptionenMenu->menuAction());
    });
    QMenu* sportler = menuBar()->addMenu(QStringLiteral("Sportler"));
    sportler->addAction(Neuer);
    sportler->addAction(aendern);
    sportler->addAction(PatLoeschen);
    sportler->addSeparator();
    sportler->addAction(AlleLoeschen);
    sportler->addAction(Messungloeschen);
    menuBar()->addAction(Infos);

    // Top part: measuring on the left, the athletes on the right.
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 4);
    Panel4 = new QWidget(central);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto* p4 = new QHBoxLayout(Panel4);
    p4->setContentsMargins(0, 0, 0, 0);
    auto* messung = new QGroupBox(QStringLiteral("Messung"), Panel4);
    auto* mLayout = new QHBoxLayout(messung);
    Panel5 = new QWidget(messung);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto* p5 = new QVBoxLayout(Panel5);
    p5->setContentsMargins(5, 5, 5, 5);
    SpeedButton1 = new QPushButton(QStringLiteral("Messung starten"), Panel5);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    QFont bf(QStringLiteral("Times New Roman"));
    bf.setPointSize(20);
    bf.setBold(true);
    SpeedButton1->setFont(bf);
    SpeedButton1->setFixedHeight(33);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm1::SpeedButton1Click);
    P1 = new QFrame(Panel5);
    P1->setObjectName(QStringLiteral("P1"));
    auto* pLayout = new QVBoxLayout(P1);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(1);
    StyLabel1 = new TStyLabel(P1);
    StyLabel1->setObjectName(QStringLiteral("StyLabel1"));
    QFont sf(QStringLiteral("Digital Readout Thick"));
    sf.setPixelSize(33);
    StyLabel1->SetLabelFont(sf);
    StyLabel1->SetAutoSize(false);
    StyLabel1->SetAlignment(agCenter);
    StyLabel1->SetTransparent(false);
    StyLabel1->SetColor(Qt::black);
    StyLabel1->SetLowered(true);
    StyLabel1->setMinimumSize(250, 50);
    pLayout->addWidget(StyLabel1);
    auto* units = new QHBoxLayout;
    for (const char* u : {"h", "Min.", "Sec.", "1/10"}) {
        auto* l = new QLabel(QString::fromUtf8(u), P1);
        l->setAlignment(Qt::AlignCenter);
        units->addWidget(l, 1);
    }
    pLayout->addLayout(units);
    Shape_Ampel = new TShape(P1);
    Shape_Ampel->setObjectName(QStringLiteral("Shape_Ampel"));
    Shape_Ampel->SetKind(TShape::stCircle);
    Shape_Ampel->setFixedSize(48, 48);
    pLayout->addSpacing(6);
    pLayout->addWidget(Shape_Ampel, 0, Qt::AlignHCenter);
    pLayout->addStretch(1);
    p5->addWidget(SpeedButton1);
    p5->addWidget(P1, 1);
    Panel6 = new QWidget(messung);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto* p6 = new QVBoxLayout(Panel6);
    p6->setContentsMargins(0, 0, 0, 0);
    DBGrid1 = new qv::TDBGrid(Panel6);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    AddPopupEntry(DBGrid1, PatLoeschen, QStringLiteral("Sportler löschen"));
    DBGrid1->setFocusPolicy(Qt::ClickFocus);
    p6->addWidget(DBGrid1, 1);
    Panel7 = new QWidget(Panel6);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    auto* p7 = new QHBoxLayout(Panel7);
    p7->setContentsMargins(0, 0, 0, 0);
    ComboBox1 = new QComboBox(Panel7);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(160);
    ComboBox1->setFocusPolicy(Qt::ClickFocus);
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { qv::Guarded([this] { ComboBox1Change(); }); });
    p7->addStretch(1);
    p7->addWidget(ComboBox1);
    p6->addWidget(Panel7);
    mLayout->addWidget(Panel5);
    mLayout->addWidget(Panel6, 1);
    p4->addWidget(messung);
    Panel4->setFixedHeight(288);
    outer->addWidget(Panel4);

    // Lower part: the run grid and the frame panel.
    auto* ergebnisse = new QGroupBox(QStringLiteral("Messergebnisse"), central);
    auto* eLayout = new QVBoxLayout(ergebnisse);
    Panel3 = new QWidget(ergebnisse);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* p3 = new QVBoxLayout(Panel3);
    p3->setContentsMargins(0, 0, 0, 0);
    DBGrid2 = new qv::TDBGrid(Panel3);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setItemDelegate(new RunCellDelegate(DBGrid2, DBGrid2));
    DBGrid2->setContextMenuPolicy(Qt::ActionsContextMenu);
    AddPopupEntry(DBGrid2, AlleLoeschen, QStringLiteral("Alle Messungen löschen"));
    AddPopupEntry(DBGrid2, Messungloeschen, QStringLiteral("aktuelle Messung löschen"));
    DBGrid2->setFocusPolicy(Qt::ClickFocus);
    p3->addWidget(DBGrid2);
    eLayout->addWidget(Panel3);
    Panel2 = new QFrame(ergebnisse);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    eLayout->addWidget(Panel2, 1);
    outer->addWidget(ergebnisse, 1);
    setCentralWidget(central);

    Button_ShowFirmware = new QPushButton(QStringLiteral("Firmware"), central);
    Button_ShowFirmware->hide();
    Button_ShowFirmware->setEnabled(false);
}

void TForm1::FormCreate()
{
    DataFolder = qv::DataFolder();
    ProfileFolder = qv::ProfileFolder();
    qv::SetDecimalSeparator(QChar('.'));
    PortStatus = 1;
    AdapterErrorReport = false;
    InitScreen();
    CsvFileChooser = CsvSaveDialog(this, ProfileFolder);
    setLightBarrier(false);
}

void TForm1::InitScreen()
{
    Panel2->setMinimumHeight(113);
    Panel3->setFixedHeight(156);
}

void TForm1::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!shown_) {
        shown_ = true;
        qv::Guarded([this] { FormShow(); });
    }
}

void TForm1::FormShow()
{
    if (!DataModule)
        return;
    DataModule->SetHost(this);
    DataModule->SetDataFolder(DataFolder);
    // before the tables are created: a half-done conversion is put back first
    ReorganizeDatabase();
    DataModule->CreateMissingTables();
    ShowFrame(Config);
    settings::ReadIni();
    CheckSchrift(QStringLiteral("res/DIGIRT__.TTF"));
    CheckSchrift(QStringLiteral("res/digirtu.ttf"));
    // fonts registered now: let the displays pick them up
    StyLabel1->SetLabelFont(StyLabel1->font());

    DataModule->Groups->Open();
    DataModule->Groups->First();
    DBGrid1->SetDataSource(DataModule->AthleteSource);
    DBGrid2->SetDataSource(DataModule->RunSource);
    DataModule->Athletes->Open();
    DataModule->Athletes->First();
    InitDBs();

    // the lamp is a third of the stopwatch panel wide
    const int lamp = std::max(24, P1->width() / 3);
    Shape_Ampel->setFixedSize(lamp, lamp);

    LastIdx = 1;
    EventBuffer[0].b[0] = 0;
    EventBuffer[0].b[1] = 0;
    InsertDataIntoComboBox(ComboBox1);
    QString zero;
    ConvertTime(1, zero, 0.0);
    StyLabel1->SetCaption(zero);
    const QString laneZero = QStringLiteral("00:00\u201900\u2019000");
    CompetitionFrame->Lane1Time->SetCaption(laneZero);
    CompetitionFrame->Lane2Time->SetCaption(laneZero);
}

void TForm1::CheckSchrift(const QString& relative)
{
    QString result;
    RegisterFont(qv::ExecutableFolder() + relative, result);
    settings::WriteIniFile();
}

void TForm1::RegisterFont(const QString& ttf, QString& result)
{
    // a failure is silent: the displays then use a substitute font
    result.clear();
    if (qv::AddFontResource(ttf) > 0)
        result = ttf;
}

bool TForm1::RemoveFont(const QString& path) { return qv::RemoveFontResource(path); }

void TForm1::closeEvent(QCloseEvent* e)
{
    qv::Guarded([this] { FormClose(); });
    QMainWindow::closeEvent(e);
}

void TForm1::FormClose()
{
    // an unfinished run is not stored
    try {
        Action7Execute();
    } catch (const qv::EAbort&) {
        Timer1->stop();
    }
    RemoveFont(qv::ExecutableFolder() + QStringLiteral("res/DIGIRT__.TTF"));
    RemoveFont(qv::ExecutableFolder() + QStringLiteral("res/digirtu.ttf"));
}

void TForm1::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    FormResize();
}

void TForm1::FormResize()
{
    // The layouts place the stage columns; the shown run keeps its texts.
}

bool TForm1::GetBuildInfo(const QString&, uint16_t& major, uint16_t& minor, uint16_t& release, uint16_t& build)
{
    major = QV_VERSION_MAJOR;
    minor = QV_VERSION_MINOR;
    release = QV_VERSION_PATCH;
    build = QV_VERSION_TWEAK;
    return true;
}

QString TForm1::VersionText(uint16_t major, uint16_t minor, uint16_t release, uint16_t build)
{
    return qv::Format("%2d.%2d.%2d.%2d", {major, minor, release, build});
}

void TForm1::InfosExecute()
{
    if (!AboutForm)
        return;
    uint16_t a = 0, b = 0, c = 0, d = 0;
    GetBuildInfo(QCoreApplication::applicationFilePath(), a, b, c, d);
    AboutForm->Dialog->Appname = QStringLiteral("Dezizoduvorare-\n\rSoftware");
    AboutForm->Dialog->Version = VersionText(a, b, c, d);
    AboutForm->Dialog->Execute();
}

void TForm1::Action4Execute()
{
    // OK or Cancel: the frame of the settings now in force; a lock time that
    // is not an integer raises before anything is written or switched
    settings::ExecuteSetup();
    ShowFrame(Config);
}

void TForm1::Action3Execute()
{
    // the adjustment mode would share the link with the run's poll
    if (Running())
        return;
    ShowAdjustmentWindow(*this);
}

void TForm1::Action13Execute()
{
    // the loader takes over the link: never in the middle of a run
    if (Running())
        return;
    ShowFirmware(this);
}

void TForm1::InitDBs()
{
    auto width = [](QWidget* grid, const QString& sample) { return QFontMetrics(grid->font()).horizontalAdvance(sample) + 8; };
    DBGrid1->SetColumns({
        {QStringLiteral("ID"), QString(), width(DBGrid1, QStringLiteral("1000"))},
        {QStringLiteral("Name"), QString(), width(DBGrid1, QStringLiteral("DesoxyribonukleinSäure"))},
        {QStringLiteral("Vorname"), QString(), width(DBGrid1, QStringLiteral("Maximilian Ernst"))},
        {QStringLiteral("Geb"), QString(), width(DBGrid1, QStringLiteral("012.12.20040"))},
        {QStringLiteral("GruppeF"), QStringLiteral("Gruppe"), 120},
        {QStringLiteral("Bemerkung1"), QStringLiteral("Bemerkung"), 200},
    });
    const QString s{QChar(kTimeSeparator)};
    const int timeW = width(DBGrid2, qv::Format(" 00:00%s00%s%s000", {s, s, s}));
    const int speedW = width(DBGrid2, QStringLiteral(" km/h "));
    std::vector<qv::TColumn> cols{
        {QStringLiteral("Datum"), QString(), width(DBGrid2, QStringLiteral("12.12.2004 12:12:12 ")), Qt::AlignCenter},
        {QStringLiteral("BA"), QString(), width(DBGrid2, QStringLiteral("DLDS")), Qt::AlignCenter},
    };
    for (int k = 1; k <= 5; ++k) {
        cols.push_back({QStringLiteral("Zeit%1").arg(k), QStringLiteral("%1.Etappe").arg(k), timeW, Qt::AlignCenter});
        cols.push_back({QStringLiteral("Geschw_%1").arg(k), QStringLiteral("km/h"), speedW, Qt::AlignCenter});
    }
    cols.push_back({QStringLiteral("Zeit2"), QStringLiteral("Stopzeit"), 64, Qt::AlignCenter, false});
    cols.push_back({QStringLiteral("Zeit1"), QStringLiteral("Zwischenzeit"), 64, Qt::AlignCenter, false});
    DBGrid2->SetColumns(cols);
    for (qv::TDBGrid* g : {DBGrid1, DBGrid2}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->setDefaultSectionSize(QFontMetrics(g->font()).height() + 6);
    }
}

void TForm1::ReorganizeDatabase() { ::ReorganizeDatabase(*DataModule, DataFolder, ReorganisationProgress); }

void TForm1::SportlerExExecute() { ExportAthleteCsv(*DataModule, CsvFileChooser); }

void TForm1::GruppeExExecute()
{
    ExportGroupCsv(*DataModule, {DataModule->AthleteSource, DataModule->RunSource}, CsvFileChooser);
}

void TForm1::InsertDataIntoComboBox(QComboBox* list)
{
    if (!list || list->isEditable())
        return;  // only drop-down lists
    QSignalBlocker block(list);
    list->clear();
    list->addItem(SAlle());
    if (DataModule && DataModule->Groups->Active()) {
        qv::TQuery* q4 = DataModule->Groups;
        for (q4->First(); !q4->Eof(); q4->Next())
            list->addItem(q4->FieldByName(QStringLiteral("Bezeichnung"))->AsString());
    }
    list->setCurrentIndex(0);
}

void TForm1::ComboBox1Change()
{
    qv::TQuery* q1 = DataModule->Athletes;
    const QString s = ComboBox1->currentText();
    q1->Close();
    q1->SQL.Clear();
    q1->SQL.Add(QStringLiteral("select * from sportler"));
    if (s != SAlle()) {
        qv::TQuery* q4 = DataModule->Groups;
        q4->Locate(QStringLiteral("Bezeichnung"), s);
        const int64_t n = q4->FieldByName(QStringLiteral("Index"))->AsInteger();
        q1->SQL.Add(QStringLiteral("where Gruppe = ") + QString::number(n));
    }
    q1->Open();
    q1->First();
}

void TForm1::NeuerExecute(QAction* sender)
{
    if (!AthleteEditor || !DataModule)
        return;
    qv::TQuery* q1 = DataModule->Athletes;
    qv::TQuery* q4 = DataModule->Groups;
    const qv::TBookmark mark = q1->GetBookmark();
    InsertDataIntoComboBox(AthleteEditor->GroupList);
    const bool change = sender == aendern;
    int64_t id = 0;
    if (change) {
        AthleteEditor->setWindowTitle(SSportlerAendern());
        AthleteEditor->NameEdit->setText(q1->FieldByName(QStringLiteral("Name"))->AsString());
        AthleteEditor->FirstNameEdit->setText(q1->FieldByName(QStringLiteral("Vorname"))->AsString());
        AthleteEditor->SexList->setCurrentIndex(static_cast<int>(q1->FieldByName(QStringLiteral("Geschl"))->AsInteger()));
        AthleteEditor->RemarkEdit->setPlainText(q1->FieldByName(QStringLiteral("Bemerkung1"))->AsString());
        qv::TField* geb = q1->FieldByName(QStringLiteral("Geb"));
        AthleteEditor->BirthDateEdit->setText(geb->IsNull() ? QString()
                                            : qv::FromTDateTime(geb->AsDateTime()).date().toString(LocaleShortDateFormat()));
        AthleteEditor->GroupList->setCurrentIndex(AthleteEditor->GroupList->findText(q1->FieldByName(QStringLiteral("GruppeF"))->AsString()));
        if (q1->FieldByName(QStringLiteral("GruppeF"))->IsNull())
            AthleteEditor->GroupList->setCurrentIndex(-1);
        id = q1->FieldByName(QStringLiteral("ID"))->AsInteger();
    } else {
        AthleteEditor->setWindowTitle(SSportlerNeu());
        AthleteEditor->SexList->setCurrentIndex(-1);
        AthleteEditor->RemarkEdit->clear();
        AthleteEditor->NameEdit->clear();
        AthleteEditor->FirstNameEdit->clear();
        AthleteEditor->BirthDateEdit->clear();
        InsertDataIntoComboBox(AthleteEditor->GroupList);
    }
    if (AthleteEditor->exec() != 1)
        return;

    auto scroll = q1->AfterScroll;
    q1->AfterScroll = nullptr;
    try {
        if (change) {
            q1->Locate(QStringLiteral("ID"), QVariant::fromValue<qlonglong>(id));
            q1->Edit();
        } else {
            q1->Insert();
        }
        q1->FieldByName(QStringLiteral("Name"))->SetAsString(AthleteEditor->NameEdit->text());
        q1->FieldByName(QStringLiteral("Vorname"))->SetAsString(AthleteEditor->FirstNameEdit->text());
        const QString gebText = AthleteEditor->BirthDateEdit->text().trimmed();
        if (!gebText.isEmpty()) {
            const QDate d = QDate::fromString(gebText, LocaleShortDateFormat());
            if (!d.isValid())
                throw qv::EConvertError(QStringLiteral("'%1' ist kein gültiges Datum").arg(gebText));
            q1->FieldByName(QStringLiteral("Geb"))->SetAsDateTime(qv::ToTDateTime(QDateTime(d, QTime(0, 0))));
        }
        q1->FieldByName(QStringLiteral("Geschl"))->SetAsInteger(AthleteEditor->SexList->currentIndex());
        q1->FieldByName(QStringLiteral("Bemerkung1"))->SetAsString(AthleteEditor->RemarkEdit->toPlainText());
        if (q4->Locate(QStringLiteral("Bezeichnung"), AthleteEditor->GroupList->currentText()))
            q1->FieldByName(QStringLiteral("Gruppe"))->SetAsInteger(q4->FieldByName(QStringLiteral("Index"))->AsInteger());
        q1->Post();
    } catch (...) {
        q1->AfterScroll = scroll;
        throw;  // the row stays in its edit state; the error display shows why
    }
    q1->AfterScroll = scroll;
    if (q1->BookmarkValid(mark))
        q1->GotoBookmark(mark);
    else
        q1->First();
}

void TForm1::bunglschen1Click()
{
    qv::TQuery* q1 = DataModule->Athletes;
    const QString name = q1->FieldByName(QStringLiteral("Name"))->AsString();
    if (qv::MessageDlg(QStringLiteral("Alle Daten von ") + name + QStringLiteral(" löschen?"), qv::MsgType::Confirmation,
                       qv::mbOK | qv::mbCancel) == qv::mbOK) {
        qv::TQuery* q2 = DataModule->Runs;
        q2->Close();
        q2->SQL.Clear();
        q2->SQL.Add(QStringLiteral("delete from units.db"));
        q2->SQL.Add(QStringLiteral("where REF_ID = ") + QString::number(q1->FieldByName(QStringLiteral("ID"))->AsInteger()));
        q2->ExecSQL();
    }
    q1->First();
}

void TForm1::Patientlschen1Click()
{
    qv::TQuery* q1 = DataModule->Athletes;
    const QString name = q1->FieldByName(QStringLiteral("Name"))->AsString();
    if (qv::MessageDlg(QStringLiteral("Sportler ") + name + QStringLiteral(" löschen?"), qv::MsgType::Confirmation,
                       qv::mbOK | qv::mbCancel) != qv::mbOK)
        return;
    qv::TQuery* q2 = DataModule->Runs;
    if (q2->Active() && q2->RecordCount() > 0) {
        q2->Close();
        q2->SQL.Clear();
        q2->SQL.Add(QStringLiteral("delete from units.db"));
        q2->SQL.Add(QStringLiteral("where REF_ID = ") + QString::number(q1->FieldByName(QStringLiteral("ID"))->AsInteger()));
        q2->ExecSQL();
    }
    q1->Delete();
    q1->First();
}

void TForm1::bunglschen2Click()
{
    if (qv::MessageDlg(QStringLiteral("Diesen Datensatz wirklich löschen ?"), qv::MsgType::Confirmation,
                       qv::mbOK | qv::mbCancel) != qv::mbOK)
        return;
    qv::TQuery* q2 = DataModule->Runs;
    q2->Delete();
    q2->First();
}
