#pragma once
// The about form: holds the about dialog component, and the program's
// version record that the dialog reads its product texts from.
#include <QObject>

class TStyAboutDlg;

class TAboutForm : public QObject {
    Q_OBJECT
public:
    explicit TAboutForm(QObject* parent = nullptr);
    TStyAboutDlg* Dialog = nullptr;
};

// Registers the program's version record (the build's version and the
// product texts) for the styled library; done once at start-up.
void RegisterVersionRecord();
