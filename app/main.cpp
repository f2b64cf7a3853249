#include "app/main.h"

#include "platform/qvdialogs.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(qv::ApplicationTitle());
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}
