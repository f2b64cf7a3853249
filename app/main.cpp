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
    // the second-screen clock's settings: the options dialog reads and edits them
    TScreenSettings screenSettings;
    TMeasurementSettings settings;
    auto* dataModule = new TDataModule();
    auto* window = new TMainWindow(settings, dataModule);
    auto* setup = new TSettingsDialog(settings, window);
    auto* eventList = new TEventList(window->Control.Run());
    auto* adjustment = new TAdjustmentWindow(window->Session.Link, settings, window);
    auto* athleteEditor = new TAthleteEditor(dataModule, window->GroupFilter, window);
    auto* smallStopwatch = new TSmallStopwatch();
    auto* about = new TAboutForm();
    auto* firmware = new TFirmwareWindow(window->Session, window);
    auto* reorganisation = new TReorganisationProgress(window);
    auto* print = new TPrintWindow(*dataModule, window);
    auto* report = new TResultsReport(*dataModule, print);
    auto* screenOptions = new TScreenOptionsDialog(screenSettings, settings, window);
    auto* clock = new TFullScreenClock(screenSettings);
    screenOptions->SetClock(clock);
    window->Windows = {.setup = setup, .eventList = eventList, .adjustment = adjustment,
                     .athleteEditor = athleteEditor, .smallStopwatch = smallStopwatch, .about = about,
                     .firmware = firmware, .reorganisation = reorganisation, .print = print,
                     .screenOptions = screenOptions, .clock = clock};
    // closing the main window ends the program, whatever else is open
    for (QWidget* w : std::initializer_list<QWidget*>{eventList, smallStopwatch, clock})
        w->setAttribute(Qt::WA_QuitOnClose, false);
    window->show();
    // the session's end stores an open run (the window's aboutToQuit) before the program ends
    qv::Application::EndLoopOnTermination();
    int rc = app.exec();
    delete clock;
    delete smallStopwatch;
    delete eventList;
    delete about;
    delete window;  // owns the dialogs
    delete report;
    delete dataModule;
    return rc;
}
