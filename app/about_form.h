#pragma once
// The about form: holds the about dialog component, and the program's
// version record that the dialog reads its product texts from.
#include <QObject>
#include <QString>

#include <cstdint>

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

// The build's version numbers; the file argument is not read (the numbers are
// the build's own). Always true.
bool GetBuildInfo(const QString& file, uint16_t& major, uint16_t& minor, uint16_t& release, uint16_t& build);
// " 1. 2. 3. 4": each number at least two wide, as the about box shows it.
QString VersionText(uint16_t major, uint16_t minor, uint16_t release, uint16_t build);
