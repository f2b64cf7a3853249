// Program start-up: the application object titled "Quorvelstange", the forms
// in their order, then the message loop.
#include "app/full_screen_clock.h"
#include "app/data_module.h"
#include "app/event_list.h"
#include "app/firmware_window.h"
#include "app/small_stopwatch.h"
#include "app/about_form.h"
#include "app/adjustment_window.h"
#include "app/main_window.h"
#include "app/athlete_editor.h"
#include "app/print_window.h"
#include "app/reorganisation.h"
#include "app/results_report.h"
#include "app/screen_options.h"
#include "app/measurement_settings.h"
#include "platform/application.h"

int main(int argc, char** argv)
{
    qv::Application app(argc, argv);
    RegisterVersionRecord();
    MainWindow = new TMainWindow();
    SettingsDialog = new TSettingsDialog(MainWindow);
    EventList = new TEventList();
    DataModule = new TDataModule();
    AdjustmentWindow = new TAdjustmentWindow(MainWindow->Session.Link, MainWindow);
    AthleteEditor = new TAthleteEditor(MainWindow);
    SmallStopwatch = new TSmallStopwatch();
    AboutForm = new TAboutForm();
    FirmwareWindow = new TFirmwareWindow(MainWindow->Session, MainWindow);
    ReorganisationProgress = new TReorganisationProgress(MainWindow);
    PrintWindow = new TPrintWindow(MainWindow);
    ResultsReport = new TResultsReport();
    ScreenOptionsDialog = new TScreenOptionsDialog(MainWindow);
    FullScreenClock = new TFullScreenClock();
    // closing the main window ends the program, whatever else is open
    for (QWidget* w : std::initializer_list<QWidget*>{EventList, SmallStopwatch, FullScreenClock})
        w->setAttribute(Qt::WA_QuitOnClose, false);
    MainWindow->show();
    int rc = app.exec();
    delete FullScreenClock;
    delete SmallStopwatch;
    delete EventList;
    delete AboutForm;
    delete MainWindow;  // owns the dialogs
    delete ResultsReport;
    delete DataModule;
    return rc;
}
