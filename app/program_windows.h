#pragma once
// The windows the program's start-up builds after the main window. Start-up
// (main.cpp) owns them and hands the main window this list once they exist;
// the main window reaches them only through it. One left null is not there
// (a test that builds only part of the program).
class TAboutForm;
class TAthleteEditor;
class TPrintWindow;
class TReorganisationProgress;
class TScreenOptionsDialog;

struct TProgramWindows {
    TAthleteEditor* athleteEditor = nullptr;
    TAboutForm* about = nullptr;
    TReorganisationProgress* reorganisation = nullptr;
    TPrintWindow* print = nullptr;
    TScreenOptionsDialog* screenOptions = nullptr;
};
