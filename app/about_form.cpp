// The about form: the about dialog with the program's name.
#include "app/about_form.h"

#include "styled/about_dialog.h"

TAboutForm* AboutForm = nullptr;

TAboutForm::TAboutForm(QObject* parent) : QObject(parent)
{
    Dialog = new TStyAboutDlg(this);
    Dialog->Appname = QStringLiteral("Dezizoduvorare-Software");
}
