#pragma once
// The about form: holds the about dialog component.
#include <QObject>

class TStyAboutDlg;

class TForm5 : public QObject {
    Q_OBJECT
public:
    explicit TForm5(QObject* parent = nullptr);
    TStyAboutDlg* StyAboutDlg1 = nullptr;
};

extern TForm5* Form5;
