// The main window's shell: its layout, menus and actions, start-up and close,
// the grids, the athletes and groups, and the deletions.
#include "app/device_link.h"
#include "app/competition_frame.h"
#include "app/normal_frame.h"
#include "app/print_window.h"
#include "app/csv_export.h"
#include "app/data_module.h"
#include "app/display_fonts.h"
#include "app/firmware_window.h"
#include "app/full_screen_clock.h"
#include "app/about_form.h"
#include "app/group_list.h"
#include "app/adjustment_window.h"
#include "app/main_window.h"
#include "app/athlete_editor.h"
#include "app/reorganisation.h"
#include "app/resource_strings.h"
#include "app/screen_options.h"
#include "app/table_fault_text.h"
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
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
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

#include <algorithm>
#include <utility>

namespace {

const QColor kLightRed(0xFF, 0xCC, 0xCC);    // 0xCCCCFF in the platform's BGR order
const QColor kLightGreen(0xCC, 0xFF, 0xCC);  // 0xCCFFCC

// Builds the text ConvertTime gives for zero seconds with 3 as its digits argument. The run grid
// compares each cell's display text with it, so a cell counts as zero only when its text matches
// that format character for character. It is rebuilt on every paint call.
QString ZeroTimeText()
{
    QString t;
    ConvertTime(3, t, 0.0);
    return t;
}

// The run grid draws every data cell itself: light red for a stage time of
// zero, light green otherwise, in a rounded box.
class RunCellDelegate : public QStyledItemDelegate {
public:
    // The grid is kept so that paint can find the field behind a column. At 362 the grid is also
    // the delegate's Qt parent, so the delegate is deleted with it.
    RunCellDelegate(qv::TDBGrid* grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        qv::TField* f = grid_->GridModel()->ColumnField(index.column());
        // A column with no field, or whose field has index 0 or 1, keeps the standard painting.
        // Only fields from index 2 on get the coloured rounded box.
        if (!f || f->Index() < 2) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        // save and restore keep the pen, brush and antialiasing hint from carrying over into the
        // painting of the next cell.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::black);
        // The fill depends only on the displayed text. Any text other than the exact zero text, an
        // empty cell included, is painted light green.
        p->setBrush(text == ZeroTimeText() ? kLightRed : kLightGreen);
        // The box grows by one pixel to the left, top and right, but not downwards, so it covers
        // the cell's edges on those sides.
        const QRect r = option.rect.adjusted(-1, -1, 1, 0);
        p->drawRoundedRect(r, 2.5, 2.5);
        p->setPen(Qt::black);
        // The text is centred in the cell's own rectangle, not in the enlarged box.
        p->drawText(option.rect, static_cast<int>(Qt::AlignCenter), text);
        p->restore();
    }

private:
    qv::TDBGrid* grid_;
};

// Makes an action owned by `owner`, so Qt deletes it with the owner. A shortcut is set only when
// one is given. The handler runs inside qv::Guarded, and because `owner` is the connection's
// context, the connection ends when the owner is destroyed.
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
    // The grid owns the entry. It starts with the target's enabled state and copies it again on
    // each `changed` signal of the target. Triggering the entry calls the target's trigger, so the
    // handler from MakeAction runs. The caption is whatever the caller passes.
    auto* entry = new QAction(caption, grid);
    entry->setEnabled(target->isEnabled());
    QObject::connect(entry, &QAction::triggered, target, &QAction::trigger);
    QObject::connect(target, &QAction::changed, entry, [entry, target] { entry->setEnabled(target->isEnabled()); });
    grid->addAction(entry);
}

// A named panel (or frame) with a layout of its own and no margins.
template <typename Layout, typename Panel>
Layout* MakePanel(Panel*& panel, QWidget* parent, const QString& name)
{
    // The new panel is written through the reference, so the caller's pointer, or a member such as
    // Panels.StopwatchBox, is set before the layout is returned. The caller must still add the
    // panel to a parent layout.
    panel = new Panel(parent);
    panel->setObjectName(name);
    auto* layout = new Layout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

// The actions are created first because the menus and the grid popups take them by pointer. The
// widgets are then built from the top downwards.
void TMainWindow::BuildWindow()
{
    setWindowTitle(QStringLiteral("Quorvelstange"));
    resize(692, 636);
    setMinimumSize(640, 480);
    // Before the window is shown, frameGeometry may not include a frame yet. showEvent therefore
    // centres the window a second time on its first show.
    CentreOnScreen();

    // Actions, as the menus and popups show them.
    Actions.ExportAthlete = MakeAction(this, QStringLiteral("&Sportler"), [this] { ExportAthlete(); });
    Actions.ExportGroup = MakeAction(this, QStringLiteral("&Gruppe"), [this] { ExportGroup(); });
    Actions.Quit = MakeAction(this, QStringLiteral("&Beenden"), [this] { close(); });
    Actions.Print = MakeAction(this, QStringLiteral("&Drucken"), [this] {
        if (Windows.print)
            Windows.print->exec();
    }, QKeySequence(Qt::CTRL | Qt::Key_P));
    Actions.Import = MakeAction(this, QStringLiteral("&Importieren"), [] {});
    Actions.Setup = MakeAction(this, QStringLiteral("&Setup"), [this] { OpenSettings(); }, QKeySequence(Qt::Key_F1));
    Actions.Adjustment = MakeAction(this, QStringLiteral("&Justierung"), [this] { OpenAdjustmentWindow(); });
    Actions.ScreenSettings = MakeAction(this, QStringLiteral("&Vollbildeinstellungen"), [this] {
        if (Windows.screenOptions)
            Windows.screenOptions->exec();
    });
    Actions.NewAthlete = MakeAction(this, QStringLiteral("Neu"), [this] { EditAthlete(false); }, QKeySequence(Qt::CTRL | Qt::Key_N));
    Actions.ChangeAthlete = MakeAction(this, QStringLiteral("Än&dern"), [this] { EditAthlete(true); });
    Actions.DeleteAthlete = MakeAction(this, QStringLiteral("&löschen"), [this] { DeleteAthlete(); },
                             QKeySequence(Qt::CTRL | Qt::Key_D));
    Actions.DeleteAllRuns = MakeAction(this, QStringLiteral("&Alle Messungen löschen"), [this] { DeleteAllRunsOfAthlete(); });
    Actions.DeleteRun = MakeAction(this, QStringLiteral("a&ktuelle Messung löschen"), [this] { DeleteCurrentRun(); });
    Actions.About = MakeAction(this, QStringLiteral("&Info"), [this] { ShowAbout(); });
    // Nothing to change or delete until the tables say otherwise.
    for (QAction* a : {Actions.ChangeAthlete, Actions.DeleteAthlete, Actions.DeleteAllRuns, Actions.DeleteRun})
        a->setEnabled(false);
    // Firmware is not made by MakeAction here. It must already exist when BuildWindow runs, and
    // its handler is wired here, also through qv::Guarded.
    Actions.Firmware->setEnabled(true);
    connect(Actions.Firmware, &QAction::triggered, this, [this] { qv::Guarded([this] { OpenFirmwareWindow(); }); });

    // Menu bar.
    QMenu* datei = menuBar()->addMenu(QStringLiteral("&Datei"));
    QMenu* exportieren = datei->addMenu(QStringLiteral("Exportieren"));
    exportieren->addAction(Actions.ExportAthlete);
    exportieren->addAction(Actions.ExportGroup);
    datei->addAction(Actions.Print);
    datei->addAction(Actions.Import);
    datei->addSeparator();
    datei->addAction(Actions.Quit);
    Actions.OptionsMenu = menuBar()->addMenu(QStringLiteral("&Optionen"));
    Actions.OptionsMenu->addAction(Actions.Setup);
    Actions.OptionsMenu->addAction(Actions.Adjustment);
    Actions.OptionsMenu->addAction(Actions.ScreenSettings);
    Actions.OptionsMenu->addAction(Actions.Firmware);
    // F2 makes the Options menu's entry the active action of the menu bar. The menu is reached
    // from the keyboard without Alt.
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, [this] {
        menuBar()->setActiveAction(Actions.OptionsMenu->menuAction());
    });
    QMenu* sportler = menuBar()->addMenu(QStringLiteral("Sportler"));
    sportler->addAction(Actions.NewAthlete);
    sportler->addAction(Actions.ChangeAthlete);
    sportler->addAction(Actions.DeleteAthlete);
    sportler->addSeparator();
    sportler->addAction(Actions.DeleteAllRuns);
    sportler->addAction(Actions.DeleteRun);
    // About sits straight in the menu bar rather than in a submenu, so clicking it runs ShowAbout
    // at once.
    menuBar()->addAction(Actions.About);

    // Top part: measuring on the left, the athletes on the right.
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 4);
    QWidget* topPanel = nullptr;
    QWidget* stopwatchPanel = nullptr;
    QWidget* athletePanel = nullptr;
    QWidget* groupFilterPanel = nullptr;
    auto* topLayout = MakePanel<QHBoxLayout>(topPanel, central, QStringLiteral("TopPanel"));
    auto* messung = new QGroupBox(QStringLiteral("Messung"), topPanel);
    auto* measuringLayout = new QHBoxLayout(messung);
    auto* stopwatchLayout = MakePanel<QVBoxLayout>(stopwatchPanel, messung, QStringLiteral("StopwatchPanel"));
    stopwatchLayout->setContentsMargins(5, 5, 5, 5);
    StartButton = new QPushButton(QStringLiteral("Messung starten"), stopwatchPanel);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    // NoFocus keeps the button from taking keyboard focus on a click or through Tab.
    StartButton->setFocusPolicy(Qt::NoFocus);
    QFont bf(QStringLiteral("Times New Roman"));
    bf.setPointSize(20);
    bf.setBold(true);
    StartButton->setFont(bf);
    StartButton->setFixedHeight(33);
    connect(StartButton, &QPushButton::clicked, this, &TMainWindow::StartButtonClick);
    auto* boxLayout = MakePanel<QVBoxLayout>(Panels.StopwatchBox, stopwatchPanel, QStringLiteral("StopwatchBox"));
    boxLayout->setSpacing(1);
    StopwatchDisplay = new TStyLabel(Panels.StopwatchBox);
    StopwatchDisplay->setObjectName(QStringLiteral("StopwatchDisplay"));
    SetUpTimeDisplay(StopwatchDisplay, 33, 2);
    StopwatchDisplay->SetTransparent(false);
    // This is only the caption shown before FormShow runs. FormShow replaces it with ConvertTime's
    // zero text. The right single quotation mark is the same separator as kTimeSeparator, doubled
    // between seconds and thousandths.
    StopwatchDisplay->SetCaption(QStringLiteral("00:00\u201900\u2019\u2019000"));
    StopwatchDisplay->setMinimumSize(250, 50);
    boxLayout->addWidget(StopwatchDisplay);
    auto* units = new QHBoxLayout;
    // Each of the four unit labels has stretch 1, so they share the width under the display
    // equally.
    for (const char* u : {"h", "Min.", "Sec.", "1/10"}) {
        auto* l = new QLabel(QString::fromUtf8(u), Panels.StopwatchBox);
        l->setAlignment(Qt::AlignCenter);
        units->addWidget(l, 1);
    }
    boxLayout->addLayout(units);
    // The lamp starts at 48 by 48. FormShow resizes it to a third of the stopwatch box's width.
    BarrierLamp = new TShape(Panels.StopwatchBox);
    BarrierLamp->setObjectName(QStringLiteral("BarrierLamp"));
    BarrierLamp->SetKind(TShape::stCircle);
    BarrierLamp->setFixedSize(48, 48);
    boxLayout->addSpacing(6);
    boxLayout->addWidget(BarrierLamp, 0, Qt::AlignHCenter);
    boxLayout->addStretch(1);
    stopwatchLayout->addWidget(StartButton);
    stopwatchLayout->addWidget(Panels.StopwatchBox, 1);
    auto* athleteLayout = MakePanel<QVBoxLayout>(athletePanel, messung, QStringLiteral("AthletePanel"));
    AthleteGrid = new qv::TDBGrid(athletePanel);
    AthleteGrid->setObjectName(QStringLiteral("AthleteGrid"));
    // With ActionsContextMenu, the grid's right-click menu lists exactly the actions added to the
    // widget, here the one entry made by AddPopupEntry.
    AthleteGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    AddPopupEntry(AthleteGrid, Actions.DeleteAthlete, QStringLiteral("Sportler löschen"));
    AthleteGrid->setFocusPolicy(Qt::ClickFocus);
    athleteLayout->addWidget(AthleteGrid, 1);
    auto* filterLayout = MakePanel<QHBoxLayout>(groupFilterPanel, athletePanel, QStringLiteral("GroupFilterPanel"));
    GroupFilter = new QComboBox(groupFilterPanel);
    GroupFilter->setObjectName(QStringLiteral("GroupFilter"));
    GroupFilter->setMinimumWidth(160);
    GroupFilter->setFocusPolicy(Qt::ClickFocus);
    // QComboBox::activated fires only on the user's choice. Filling the list from code, as
    // FillGroupList does, does not re-run FilterByGroup.
    connect(GroupFilter, &QComboBox::activated, this, [this](int) { qv::Guarded([this] { FilterByGroup(); }); });
    filterLayout->addStretch(1);
    filterLayout->addWidget(GroupFilter);
    athleteLayout->addWidget(groupFilterPanel);
    measuringLayout->addWidget(stopwatchPanel);
    measuringLayout->addWidget(athletePanel, 1);
    topLayout->addWidget(messung);
    // The top part has a fixed height of 288. Any extra window height goes to the results group,
    // which has stretch 1 at 371.
    topPanel->setFixedHeight(288);
    outer->addWidget(topPanel);

    // Lower part: the run grid and the frame panel.
    auto* ergebnisse = new QGroupBox(QStringLiteral("Messergebnisse"), central);
    auto* resultsLayout = new QVBoxLayout(ergebnisse);
    auto* runGridLayout = MakePanel<QVBoxLayout>(Panels.RunGrid, ergebnisse, QStringLiteral("RunGridPanel"));
    RunGrid = new qv::TDBGrid(Panels.RunGrid);
    RunGrid->setObjectName(QStringLiteral("RunGrid"));
    RunGrid->setItemDelegate(new RunCellDelegate(RunGrid, RunGrid));
    RunGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    AddPopupEntry(RunGrid, Actions.DeleteAllRuns, QStringLiteral("Alle Messungen löschen"));
    AddPopupEntry(RunGrid, Actions.DeleteRun, QStringLiteral("aktuelle Messung löschen"));
    RunGrid->setFocusPolicy(Qt::ClickFocus);
    runGridLayout->addWidget(RunGrid);
    resultsLayout->addWidget(Panels.RunGrid);
    // The returned layout is not used here. The frame panel gets stretch 1 at 370, so it takes the
    // height that the fixed-height run grid leaves in the results box.
    MakePanel<QVBoxLayout>(Panels.Frames, ergebnisse, QStringLiteral("FramePanel"));
    resultsLayout->addWidget(Panels.Frames, 1);
    outer->addWidget(ergebnisse, 1);
    setCentralWidget(central);

    // hidden and disabled, as it always was
    auto* showFirmware = new QPushButton(QStringLiteral("Firmware"), central);
    showFirmware->hide();
    showFirmware->setEnabled(false);
}

// Centres the frame on the primary screen's available area, then clamps the position to that
// area's top-left corner. For example, with an area of 1920 by 1040 at (0,0) and a frame of 700 by
// 670, the window moves to about (610, 185). With no primary screen, nothing happens.
void TMainWindow::CentreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // the frame counts once the window has one
    QRect r(QPoint(), frameGeometry().size());
    r.moveCenter(area.center());
    // a screen smaller than the window shows its top-left corner, menus included
    move(std::max(r.left(), area.left()), std::max(r.top(), area.top()));
}

// Sets '.' as the decimal separator and puts the link state to PortStatus 1 with ErrorReport off
// before any device conversation. The frame panel's minimum height and the run grid's fixed height
// are set here as well.
void TMainWindow::FormCreate()
{
    DataFolder = qv::DataFolder();
    qv::SetDecimalSeparator(QChar('.'));
    Session.Link.PortStatus = 1;
    Session.Link.ErrorReport = false;
    Panels.Frames->setMinimumHeight(113);
    Panels.RunGrid->setFixedHeight(156);
    // The CSV dialog is made once and then shared by both export actions.
    CsvFileChooser = CsvSaveDialog(this);
    setLightBarrier(false);
}

void TMainWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // shown_ makes FormShow run on the first show only. Later show events, such as restoring from
    // minimised, skip it.
    if (!shown_) {
        shown_ = true;
        CentreOnScreen();
        qv::Guarded([this] { FormShow(); });
    }
}

// Runs once on the first show. The data module is told its host and folder, the database is
// reorganised and checked, the frame and settings are loaded, the display fonts are registered,
// the tables are opened and the grids set up. The run state is then reset, and any table faults
// are reported last, once the window is complete.
void TMainWindow::FormShow()
{
    if (!DataModule)
        return;
    DataModule->SetHost(this);
    DataModule->SetDataFolder(DataFolder);
    // before the tables are created: a half-done conversion is put back first
    std::exception_ptr reorganisation;
    // The exception is held rather than thrown, so that CheckTables still runs and records which
    // tables are unusable. It is rethrown only when the athlete table is usable. Otherwise that
    // table's own fault message is shown instead.
    try {
        ReorganizeDatabase();
    } catch (...) {
        reorganisation = std::current_exception();
    }
    // A table that cannot be opened stays closed and is named once, below;
    // the window around it starts as usual.
    DataModule->CheckTables();
    if (reorganisation) {
        // an athlete table that cannot be read also stops the conversion
        // check, and its own message says more
        if (DataModule->TableUsable(QStringLiteral("sportler")))
            std::rethrow_exception(reorganisation);
    }
    ShowFrame(Settings.Config);
    settings::ReadIni(Settings, Windows.setup);
    // each registration writes app.ini; a failed save is shown once
    bool saved = true;
    // `saved` is combined with &=, so a single failed registration makes it false. For example,
    // true then false gives false, and SaveIniFile is called once. Each registered family name is
    // collected in displayFonts_, and closeEvent removes them.
    for (const QString& name : {QStringLiteral("DIGIRT__.TTF"), QStringLiteral("digirtu.ttf")}) {
        QString registered;
        saved &= RegisterDisplayFont(name, Settings, registered);
        if (!registered.isEmpty())
            displayFonts_ << registered;
    }
    if (!saved)
        settings::SaveIniFile(Settings);
    // fonts registered now: let the displays pick them up
    StopwatchDisplay->SetLabelFont(StopwatchDisplay->font());
    // Without a clock window, a default QFont is passed as the second font.
    ReportDisplayFonts(StopwatchDisplay->font(), Windows.clock ? Windows.clock->RunFont() : QFont());

    // The group table is opened before the others because FillGroupList and FilterByGroup read it.
    OpenTable(QStringLiteral("BGruppen"), DataModule->Groups);
    AthleteGrid->SetDataSource(DataModule->AthleteSource);
    RunGrid->SetDataSource(DataModule->RunSource);
    {
        // the athlete's runs are read apart, so that a failure names its own table
        TQuietHandlers quiet(DataModule->Athletes);
        OpenTable(QStringLiteral("sportler"), DataModule->Athletes);
    }
    // If the athlete's runs cannot be shown, the run query is closed, the fault is recorded under
    // "units", and ShowRunsOfAthlete is called again with the runs closed. That second call is
    // outside the try, so a new exception leaves FormShow.
    try {
        DataModule->ShowRunsOfAthlete(DataModule->Athletes);
    } catch (const qv::Exception& e) {
        DataModule->Runs->Close();
        DataModule->NoteTableFault(QStringLiteral("units"), e.Message());
        DataModule->ShowRunsOfAthlete(DataModule->Athletes);
    }
    // New athletes can only be added when the athlete table passed the checks.
    Actions.NewAthlete->setEnabled(DataModule->TableUsable(QStringLiteral("sportler")));
    SetGridColumns();

    // the lamp is a third of the stopwatch panel wide
    const int lamp = std::max(24, Panels.StopwatchBox->width() / 3);
    BarrierLamp->setFixedSize(lamp, lamp);

    // LastIdx starts at 1, the lowest slot number, and the first two bytes of the first buffered
    // record are cleared before any event arrives.
    Session.LastIdx = 1;
    Session.EventBuffer[0].b[0] = 0;
    Session.EventBuffer[0].b[1] = 0;
    FillGroupList(GroupFilter, DataModule);
    QString zero;
    ConvertTime(1, zero, 0.0);
    StopwatchDisplay->SetCaption(zero);
    Frames.Competition->ResetLaneTimes();

    if (!DataModule->TableFaults().empty()) {
        // the configured stages stay in view whatever the tables hold
        ShowConfiguredFrame();
        qv::MessageDlg(TableFaultText(DataModule->TableFaults(), DataFolder), qv::MsgType::Warning, qv::mbOK);
    }
}

// Tables that CheckTables marked unusable are skipped. If opening fails with a qv::Exception, the
// query is closed and the fault is recorded under the table's name, so one table's failure does
// not stop the others from opening. Other exception types still propagate.
void TMainWindow::OpenTable(const QString& table, qv::TQuery* query)
{
    if (!DataModule->TableUsable(table))
        return;
    try {
        query->Open();
        query->First();
    } catch (const qv::Exception& e) {
        query->Close();
        DataModule->NoteTableFault(table, e.Message());
    }
}

// Only the normal frame, meaning neither rounds nor competition mode, gets InitDisplay with the
// configured settings.
void TMainWindow::ShowConfiguredFrame()
{
    ShowFrame(Settings.Config);
    if (!IsRoundsMode(Settings.Config) && !IsCompetitionMode(Settings.Config))
        Frames.Normal->InitDisplay(Settings.Config);
}

// Returns true when the window may close. With no run open, it returns true without asking.
// Otherwise the user chooses Save, Discard or Cancel. Discard drops the run. Save stops and stores
// it and returns true only if the run is really closed afterwards. Cancel, or any other answer,
// keeps the window open.
bool TMainWindow::MayLeaveRun()
{
    if (!Running())
        return true;
    // The question names whether polling is still active or whether only the storing is
    // outstanding.
    const QString what = Control.Polling() ? QStringLiteral("Eine Messung läuft noch.")
                                           : QStringLiteral("Die letzte Messung ist noch nicht gespeichert.");
    const int answer =
        qv::MessageDlg(what + QStringLiteral("\n\nSoll sie vor dem Beenden gespeichert werden?\n\n"
                                             "Speichern: Die Messung wird gespeichert, dann endet das Programm.\n"
                                             "Verwerfen: Die Messung geht verloren.\n"
                                             "Abbrechen: Zurück zum Programm, die Messung bleibt offen."),
                       qv::MsgType::Confirmation, qv::mbSave | qv::mbDiscard | qv::mbCancel);
    // The run may have ended and been stored while the question was open.
    if (!Running())
        return answer != qv::mbCancel;
    if (answer == qv::mbDiscard) {
        Control.Discard();
        return true;
    }
    if (answer != qv::mbSave)
        return false;
    Control.Stop();  // a failure is shown with the run kept, and the program goes on
    // Because Stop can fail with the run kept, the result is Running() read again afterwards
    // rather than an assumed true.
    return !Running();
}

void TMainWindow::StoreRunUnasked()
{
    // The flag is set before anything else, so every later close event takes the unasked path in
    // closeEvent, even when no run is open now.
    sessionEnding_ = true;
    if (!Running())
        return;
    // Every exception from Stop is caught and only logged with qWarning, so the shutdown goes on
    // whatever happens to the run.
    try {
        Control.Stop();
    } catch (const std::exception& e) {
        qWarning("Quorvelstange: the open run could not be stored: %s", e.what());
    } catch (...) {
        qWarning("Quorvelstange: the open run could not be stored");
    }
}

void TMainWindow::closeEvent(QCloseEvent* e)
{
    // A measured run leaves the program only stored or by the user's answer.
    bool leave = false;
    // When the session is ending, the run is stored without a question and the close always goes
    // ahead.
    if (sessionEnding_) {
        StoreRunUnasked();
        leave = true;
    } else {
        // `leave` starts false, so an exception in MayLeaveRun caught by Guarded keeps the window
        // open.
        qv::Guarded([this, &leave] { leave = MayLeaveRun(); });
    }
    if (!leave) {
        e->ignore();
        return;
    }
    qv::Guarded([this] {
        // If Halt aborts with EAbort, the poll timer is stopped directly, so no poll fires after
        // the window has closed.
        try {
            Control.Halt();
        } catch (const qv::EAbort&) {
            Control.PollTimer->stop();
        }
        // std::exchange empties displayFonts_ while iterating over its old contents, so a later
        // close event has nothing left to remove.
        for (const QString& font : std::exchange(displayFonts_, {}))
            RemoveFont(font);
    });
    QMainWindow::closeEvent(e);
}

void TMainWindow::ShowAbout()
{
    if (!Windows.about)
        return;
    // The four parts of the executable's build information start at zero and are passed to
    // VersionText as filled in by GetBuildInfo.
    uint16_t a = 0, b = 0, c = 0, d = 0;
    GetBuildInfo(QCoreApplication::applicationFilePath(), a, b, c, d);
    Windows.about->Dialog->Appname = QStringLiteral("Dezizoduvorare-\n\rSoftware");
    Windows.about->Dialog->Version = VersionText(a, b, c, d);
    Windows.about->Dialog->Execute();
}

void TMainWindow::OpenSettings()
{
    // OK or Cancel: the frame of the settings now in force; a lock time that
    // is not an integer raises before anything is written or switched. A run
    // being measured keeps its own settings and its frame.
    settings::ExecuteSetup(Settings, Windows.setup, Running());
    // While a run is open, ShowFrame is skipped, so the frame on screen stays the one the run
    // started with.
    if (!Running())
        ShowFrame(Settings.Config);
}

void TMainWindow::OpenAdjustmentWindow()
{
    // the adjustment mode would share the link with the run's poll
    if (Running() || !Control.CheckDevice())
        return;
    ShowAdjustmentWindow(Windows.adjustment, Session.Link, Settings, this);
}

void TMainWindow::OpenFirmwareWindow()
{
    // the loader takes over the link: never in the middle of a run
    if (Running())
        return;
    ShowFirmware(Windows.firmware, Session, this);
}

void TMainWindow::SetGridColumns()
{
    // A column's width is the width of a sample text in the grid's font plus 8 pixels. Each sample
    // stands for the widest content the column is expected to hold.
    auto width = [](QWidget* grid, const QString& sample) { return QFontMetrics(grid->font()).horizontalAdvance(sample) + 8; };
    AthleteGrid->SetColumns({
        {QStringLiteral("ID"), QString(), width(AthleteGrid, QStringLiteral("1000"))},
        {QStringLiteral("Name"), QString(), width(AthleteGrid, QStringLiteral("DesoxyribonukleinSäure"))},
        {QStringLiteral("Vorname"), QString(), width(AthleteGrid, QStringLiteral("Maximilian Ernst"))},
        {QStringLiteral("Geb"), QString(), width(AthleteGrid, QStringLiteral("012.12.20040"))},
        {QStringLiteral("GruppeF"), QStringLiteral("Gruppe"), 120},
        {QStringLiteral("Bemerkung1"), QStringLiteral("Bemerkung"), 200},
    });
    const QString s{QChar(kTimeSeparator)};
    // The time sample is built as " 00:00’00’’000", with the same separator and doubled separator
    // that the stopwatch display uses.
    const int timeW = width(RunGrid, qv::Format(" 00:00%s00%s%s000", {s, s, s}));
    const int speedW = width(RunGrid, QStringLiteral(" km/h "));
    std::vector<qv::TColumn> cols{
        {QStringLiteral("Datum"), QString(), width(RunGrid, QStringLiteral("12.12.2004 12:12:12 ")), Qt::AlignCenter},
        {QStringLiteral("BA"), QString(), width(RunGrid, QStringLiteral("DLDS")), Qt::AlignCenter},
    };
    // For k from 1 to 5, this adds Zeit1, Geschw_1 through Zeit5, Geschw_5, which makes ten
    // columns titled "1.Etappe" to "5.Etappe" and "km/h".
    for (int k = 1; k <= 5; ++k) {
        cols.push_back({QStringLiteral("Zeit%1").arg(k), QStringLiteral("%1.Etappe").arg(k), timeW, Qt::AlignCenter});
        cols.push_back({QStringLiteral("Geschw_%1").arg(k), QStringLiteral("km/h"), speedW, Qt::AlignCenter});
    }
    // Zeit2 and Zeit1 are listed a second time, under the titles Stopzeit and Zwischenzeit. They
    // are 64 pixels wide and are the only columns given false as a fifth entry.
    cols.push_back({QStringLiteral("Zeit2"), QStringLiteral("Stopzeit"), 64, Qt::AlignCenter, false});
    cols.push_back({QStringLiteral("Zeit1"), QStringLiteral("Zwischenzeit"), 64, Qt::AlignCenter, false});
    RunGrid->SetColumns(cols);
    // Both grids select whole rows, one at a time, allow no in-place editing, and set row height
    // to the font height plus 6.
    for (qv::TDBGrid* g : {AthleteGrid, RunGrid}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->setDefaultSectionSize(QFontMetrics(g->font()).height() + 6);
    }
}

void TMainWindow::ReorganizeDatabase() { ::ReorganizeDatabase(*DataModule, DataFolder, Windows.reorganisation); }

void TMainWindow::ExportAthlete() { ExportAthleteCsv(*DataModule, CsvFileChooser); }

void TMainWindow::ExportGroup()
{
    ExportGroupCsv(*DataModule, {DataModule->AthleteSource, DataModule->RunSource}, CsvFileChooser);
}

void TMainWindow::FilterByGroup()
{
    // the athletes' file was named at start-up
    if (!DataModule->TableUsable(QStringLiteral("sportler")))
        return;
    qv::TQuery* athletes = DataModule->Athletes;
    const QString s = GroupFilter->currentText();
    // The athlete query is closed and its SQL rebuilt from scratch each time. Any choice other
    // than SAlle() adds a where line with the group's Index. For example, a group whose Index is 3
    // gives "where Gruppe = 3".
    athletes->Close();
    athletes->SQL.Clear();
    athletes->SQL.Add(QStringLiteral("select * from sportler"));
    if (s != SAlle()) {
        qv::TQuery* groups = DataModule->Groups;
        groups->Locate(QStringLiteral("Bezeichnung"), s);
        const int64_t n = groups->FieldByName(QStringLiteral("Index"))->AsInteger();
        athletes->SQL.Add(QStringLiteral("where Gruppe = ") + QString::number(n));
    }
    athletes->Open();
    athletes->First();
}

// Opens the athlete editor either for the current row (`change`) or for a new athlete. If the
// dialog is accepted, the fields are written back and posted, and the cursor then returns to the
// bookmarked row when that row is still valid.
void TMainWindow::EditAthlete(bool change)
{
    if (!Windows.athleteEditor || !DataModule)
        return;
    qv::TQuery* athletes = DataModule->Athletes;
    qv::TQuery* groups = DataModule->Groups;
    TAthleteEditor& editor = *Windows.athleteEditor;
    // The bookmark is taken before the dialog opens so that the cursor can go back to the same
    // athlete afterwards.
    const qv::TBookmark mark = athletes->GetBookmark();
    FillGroupList(editor.GroupList, DataModule);
    int64_t id = 0;
    if (change) {
        editor.setWindowTitle(SSportlerAendern());
        editor.NameEdit->setText(athletes->FieldByName(QStringLiteral("Name"))->AsString());
        editor.FirstNameEdit->setText(athletes->FieldByName(QStringLiteral("Vorname"))->AsString());
        editor.SexList->setCurrentIndex(static_cast<int>(athletes->FieldByName(QStringLiteral("Geschl"))->AsInteger()));
        editor.RemarkEdit->setPlainText(athletes->FieldByName(QStringLiteral("Bemerkung1"))->AsString());
        qv::TField* geb = athletes->FieldByName(QStringLiteral("Geb"));
        editor.BirthDateEdit->setText(geb->IsNull() ? QString()
                                                    : qv::FromTDateTime(geb->AsDateTime()).date().toString(LocaleShortDateFormat()));
        // The group is chosen by matching its text in the list. A null GruppeF clears the choice
        // to -1.
        editor.GroupList->setCurrentIndex(editor.GroupList->findText(athletes->FieldByName(QStringLiteral("GruppeF"))->AsString()));
        if (athletes->FieldByName(QStringLiteral("GruppeF"))->IsNull())
            editor.GroupList->setCurrentIndex(-1);
        // The ID is kept so that the row can be found again with Locate before Edit, rather than
        // editing whichever row is current when the dialog closes.
        id = athletes->FieldByName(QStringLiteral("ID"))->AsInteger();
    } else {
        editor.setWindowTitle(SSportlerNeu());
        editor.SexList->setCurrentIndex(-1);
        editor.RemarkEdit->clear();
        editor.NameEdit->clear();
        editor.FirstNameEdit->clear();
        editor.BirthDateEdit->clear();
        FillGroupList(editor.GroupList, DataModule);
    }
    // QDialog::Accepted is 1. Any other result, such as Cancel or closing the dialog, writes
    // nothing.
    if (editor.exec() != 1)
        return;

    {
        // A failure leaves the row in its edit state; the error display shows why.
        TQuietHandlers quiet(athletes);
        if (change) {
            athletes->Locate(QStringLiteral("ID"), QVariant::fromValue<qlonglong>(id));
            athletes->Edit();
        } else {
            athletes->Insert();
        }
        athletes->FieldByName(QStringLiteral("Name"))->SetAsString(editor.NameEdit->text());
        athletes->FieldByName(QStringLiteral("Vorname"))->SetAsString(editor.FirstNameEdit->text());
        // An empty date text leaves Geb as it was. Text that does not parse in the locale's short
        // date format throws EConvertError after Name and Vorname are already set. For example,
        // with a day.month.year format, 31.02.2004 throws.
        const QString gebText = editor.BirthDateEdit->text().trimmed();
        if (!gebText.isEmpty()) {
            const QDate d = QDate::fromString(gebText, LocaleShortDateFormat());
            if (!d.isValid())
                throw qv::EConvertError(QStringLiteral("'%1' ist kein gültiges Datum").arg(gebText));
            athletes->FieldByName(QStringLiteral("Geb"))->SetAsDateTime(qv::ToTDateTime(QDateTime(d, QTime(0, 0))));
        }
        // With no sex chosen, currentIndex is -1, and that value is stored.
        athletes->FieldByName(QStringLiteral("Geschl"))->SetAsInteger(editor.SexList->currentIndex());
        athletes->FieldByName(QStringLiteral("Bemerkung1"))->SetAsString(editor.RemarkEdit->toPlainText());
        // Gruppe is written only when a group row with the chosen name is found. Otherwise it
        // keeps its stored value on an edit, or the table's default on an insert.
        if (groups->Locate(QStringLiteral("Bezeichnung"), editor.GroupList->currentText()))
            athletes->FieldByName(QStringLiteral("Gruppe"))->SetAsInteger(groups->FieldByName(QStringLiteral("Index"))->AsInteger());
        athletes->Post();
    }
    if (athletes->BookmarkValid(mark))
        athletes->GotoBookmark(mark);
    else
        athletes->First();
}

void TMainWindow::DeleteRunsOfSelectedAthlete()
{
    // The run query runs the deletion and is left closed.
    qv::TQuery* runs = DataModule->Runs;
    // REF_ID ties a run to the athlete's ID. Every run of the current athlete row is deleted with
    // a single statement.
    const int64_t id = DataModule->Athletes->FieldByName(QStringLiteral("ID"))->AsInteger();
    runs->Close();
    runs->SQL.Clear();
    runs->SQL.Add(QStringLiteral("delete from units.db"));
    runs->SQL.Add(QStringLiteral("where REF_ID = ") + QString::number(id));
    runs->ExecSQL();
}

void TMainWindow::DeleteAllRunsOfAthlete()
{
    // the athlete being measured keeps his runs until the run is stored
    if (Running())
        return;
    // reached only through a shortcut or popup that outran the enabled state
    if (!DataModule || !HasAthlete(*DataModule->Athletes))
        return;
    qv::TQuery* athletes = DataModule->Athletes;
    const QString name = athletes->FieldByName(QStringLiteral("Name"))->AsString();
    if (qv::MessageDlg(QStringLiteral("Alle Daten von ") + name + QStringLiteral(" löschen?"), qv::MsgType::Confirmation,
                       qv::mbOK | qv::mbCancel) == qv::mbOK)
        DeleteRunsOfSelectedAthlete();
    // The cursor moves to the first athlete whether the user confirmed or cancelled.
    athletes->First();
}

void TMainWindow::DeleteAthlete()
{
    if (Running())
        return;
    if (!DataModule || !HasAthlete(*DataModule->Athletes))
        return;
    qv::TQuery* athletes = DataModule->Athletes;
    const QString name = athletes->FieldByName(QStringLiteral("Name"))->AsString();
    if (qv::MessageDlg(QStringLiteral("Sportler ") + name + QStringLiteral(" löschen?"), qv::MsgType::Confirmation,
                       qv::mbOK | qv::mbCancel) != qv::mbOK)
        return;
    qv::TQuery* runs = DataModule->Runs;
    // The runs are deleted first, and only when the run query is open and holds rows. After that
    // the athlete row itself is deleted and the cursor moves to the first athlete.
    if (runs->Active() && runs->RecordCount() > 0)
        DeleteRunsOfSelectedAthlete();
    athletes->Delete();
    athletes->First();
}

void TMainWindow::DeleteCurrentRun()
{
    if (Running())
        return;
    qv::TQuery* runs = DataModule ? DataModule->Runs : nullptr;
    // Nothing happens without a data module or an open, non-empty run query. Only the run query's
    // current row is deleted, and the cursor then goes back to the first run.
    if (!runs || !runs->Active() || runs->IsEmpty())
        return;
    if (qv::MessageDlg(QStringLiteral("Diesen Datensatz wirklich löschen ?"), qv::MsgType::Confirmation,
                       qv::mbOK | qv::mbCancel) != qv::mbOK)
        return;
    runs->Delete();
    runs->First();
}
