#pragma once
// The windows the program's start-up builds after the main window. Start-up
// (main.cpp) owns them and hands the main window this list once they exist;
// the main window reaches them only through it. One left null is not there
// (a test that builds only part of the program).
class TAboutForm;
class TAdjustmentWindow;
class TAthleteEditor;
class TEventList;
class TFirmwareWindow;
class TFullScreenClock;
class TPrintWindow;
class TReorganisationProgress;
class TScreenOptionsDialog;
class TSettingsDialog;
class TSmallStopwatch;

struct TProgramWindows {
    TSettingsDialog* setup = nullptr;
    TEventList* eventList = nullptr;
    TAdjustmentWindow* adjustment = nullptr;
    TAthleteEditor* athleteEditor = nullptr;
    TSmallStopwatch* smallStopwatch = nullptr;
    TAboutForm* about = nullptr;
    TFirmwareWindow* firmware = nullptr;
    TReorganisationProgress* reorganisation = nullptr;
    TPrintWindow* print = nullptr;
    TScreenOptionsDialog* screenOptions = nullptr;
    TFullScreenClock* clock = nullptr;  // the second-screen clock
};
