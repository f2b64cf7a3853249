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
#include "app/reorganisation.h"
#include "app/screen_options.h"
#include "app/measurement_settings.h"
#include "platform/application.h"

int main(int argc, char** argv)
{
    qv::Application app(argc, argv);
    Form1 = new TForm1();
    SettingsDialog = new TSettingsDialog(Form1);
    Form3 = new TForm3();
    DataModule = new TDataModule();
    Form2 = new TForm2(Form1);
    Form4 = new TForm4(Form1);
    Form6 = new TForm6();
    Form5 = new TForm5();
    Form7 = new TForm7(Form1);
    Form8 = new TForm8(Form1);
    Form_ScreenOptions = new TForm_ScreenOptions(Form1);
    Form_FullScreenClock = new TForm_FullScreenClock();
    // closing the main window ends the program, whatever else is open
    for (QWidget* w : std::initializer_list<QWidget*>{Form3, Form6, Form_FullScreenClock})
        w->setAttribute(Qt::WA_QuitOnClose, false);
    Form1->show();
    int rc = app.exec();
    delete Form_FullScreenClock;
    delete Form6;
    delete Form3;
    delete Form5;
    delete Form1;  // owns the dialogs
    delete DataModule;
    return rc;
}
