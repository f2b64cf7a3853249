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
    TMeasurementSettings settings;
    auto* dataModule = new TDataModule();
    MainWindow = new TMainWindow(settings, dataModule);
    auto* setup = new TSettingsDialog(settings, MainWindow);
    EventList = new TEventList(MainWindow->Control.Run());
    auto* adjustment = new TAdjustmentWindow(MainWindow->Session.Link, settings, MainWindow);
    auto* athleteEditor = new TAthleteEditor(dataModule, MainWindow->GroupFilter, MainWindow);
    SmallStopwatch = new TSmallStopwatch();
    auto* about = new TAboutForm();
    auto* firmware = new TFirmwareWindow(MainWindow->Session, MainWindow);
    auto* reorganisation = new TReorganisationProgress(MainWindow);
    auto* print = new TPrintWindow(*dataModule, MainWindow);
    auto* report = new TResultsReport(*dataModule, print);
    auto* screenOptions = new TScreenOptionsDialog(settings, MainWindow);
    FullScreenClock = new TFullScreenClock();
    screenOptions->SetClock(FullScreenClock);
    MainWindow->Windows = {.setup = setup, .adjustment = adjustment, .athleteEditor = athleteEditor,
                           .about = about, .firmware = firmware, .reorganisation = reorganisation,
                           .print = print, .screenOptions = screenOptions};
    // closing the main window ends the program, whatever else is open
    for (QWidget* w : std::initializer_list<QWidget*>{EventList, SmallStopwatch, FullScreenClock})
        w->setAttribute(Qt::WA_QuitOnClose, false);
    MainWindow->show();
    int rc = app.exec();
    delete FullScreenClock;
    delete SmallStopwatch;
    delete EventList;
    delete about;
    delete MainWindow;  // owns the dialogs
    delete report;
    delete dataModule;
    return rc;
}
