// Program start-up: the application object titled "Quorvelstange", the forms,
// then the message loop.
#include "app/FullScreenClock.h"
#include "app/debug.h"
#include "app/fun.h"
#include "app/info.h"
#include "app/main.h"
#include "app/screenoptions.h"
#include "platform/qvapplication.h"

int main(int argc, char** argv)
{
    qv::Application app(argc, argv);
    Form1 = new TForm1();
    Form3 = new TForm3();
    Form6 = new TForm6();
    Form5 = new TForm5();
    // Form1 must exist before this form, which takes it as its parent.
    Form_ScreenOptions = new TForm_ScreenOptions(Form1);
    Form_FullScreenClock = new TForm_FullScreenClock();
    Form1->show();
    int rc = app.exec();
    // The forms go after the message loop returns, in reverse order of creation, so
    // Form_ScreenOptions goes before its parent Form1.
    delete Form_FullScreenClock;
    delete Form_ScreenOptions;
    delete Form5;
    delete Form6;
    delete Form3;
    delete Form1;
    return rc;
}
