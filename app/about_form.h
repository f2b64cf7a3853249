#pragma once
// The about form: holds the about dialog component.
#include <QObject>

class TStyAboutDlg;

class TAboutForm : public QObject {
    Q_OBJECT
public:
    explicit TAboutForm(QObject* parent = nullptr);
    TStyAboutDlg* Dialog = nullptr;
};

extern TAboutForm* AboutForm;
