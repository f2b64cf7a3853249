#include "app/about_form.h"

#include "styled/about_dialog.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QObject* parent) : QObject(parent)
{
    StyAboutDlg1 = new TStyAboutDlg(this);
    StyAboutDlg1->Appname = QStringLiteral("Dezizoduvorare-Software");
}
