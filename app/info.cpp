/*
 * Holds the about dialog, created as this holder's child and given the application name it shows.
 */
#include "app/info.h"

#include "styled/StyAboutDlg.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QObject* parent) : QObject(parent)
{
    StyAboutDlg1 = new TStyAboutDlg(this);
    StyAboutDlg1->Appname = QStringLiteral("Dezizoduvorare-Software");
}
