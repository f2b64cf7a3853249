// Program start-up: the application object titled "Quorvelstange", the forms,
// then the message loop.
#include "app/debug.h"
#include "app/main.h"
#include "platform/qvapplication.h"

int main(int argc, char** argv)
{
    qv::Application app(argc, argv);
    Form1 = new TForm1();
    Form3 = new TForm3();
    Form1->show();
    int rc = app.exec();
    delete Form3;
    delete Form1;
    return rc;
}
