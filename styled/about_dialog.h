#pragma once
// The about dialog: built at run time when executed, with the program's
// icon, its name, the version line and an OK button.
#include <QObject>
#include <QString>
#include <functional>

class QDialog;

class TStyAboutDlg : public QObject {
    Q_OBJECT
public:
    explicit TStyAboutDlg(QObject* parent = nullptr) : QObject(parent) {}

    QString Appname;
    QString Version;
    int AppNameSize = 22;
    QString CaptionTitle;

    // Called with the built form just before it is shown modally.
    std::function<void(QDialog*)> OnCustomize;

    // Shows the box; true when a box was shown.
    bool Execute();
};
