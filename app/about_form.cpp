// The about form: the about dialog set up with the program's name, its
// e-mail address and the version record as the source of the other texts.
#include "app/about_form.h"

#include "styled/about_dialog.h"
#include "styled/system_info.h"
#include "platform/format.h"

// The dialog is parented to the form, so it is deleted with it; apart from the name and e-mail set
// here, its texts come from the version record that RegisterVersionRecord hands to the styled
// library at start-up.
TAboutForm::TAboutForm(QObject* parent) : QObject(parent)
{
    Dialog = new TStyAboutDlg(this);
    Dialog->Appname = QStringLiteral("Dezizoduvorare-Software");
    Dialog->Effect = deExplode;
    Dialog->RelatePos = brActiveWindow;
    Dialog->UseDefault = true;
    Dialog->UseResInfo = true;
    Dialog->UseResVersionInfoStyle = vsFileBuild;
    Dialog->EMail = QStringLiteral("info@dezizoduvorare.example");
}

void RegisterVersionRecord()
{
    TStyVersionRecord r;
    r.CompanyName = QStringLiteral("Ordan");
    r.ProductName = QStringLiteral("Quorvelstange");
    r.Major = QV_VERSION_MAJOR;
    r.Minor = QV_VERSION_MINOR;
    r.Release = QV_VERSION_PATCH;
    r.Build = QV_VERSION_TWEAK;
    r.ProductVersion = QStringLiteral("%1.%2.%3.%4").arg(r.Major).arg(r.Minor).arg(r.Release).arg(r.Build);
    r.LegalCopyright = QStringLiteral("Copyright © Ordan");
    r.FileDescription = QStringLiteral("Zeitmessung für Läufe von Sportlern");
    StyRegisterVersionInfo(r);
}

bool GetBuildInfo(const QString&, uint16_t& major, uint16_t& minor, uint16_t& release, uint16_t& build)
{
    major = QV_VERSION_MAJOR;
    minor = QV_VERSION_MINOR;
    release = QV_VERSION_PATCH;
    build = QV_VERSION_TWEAK;
    return true;
}

QString VersionText(uint16_t major, uint16_t minor, uint16_t release, uint16_t build)
{
    // Each number is padded to two places but never cut: 3, 10, 0, 7 give " 3.10. 0. 7", and 120
    // takes three places.
    return qv::Format("%2d.%2d.%2d.%2d", {major, minor, release, build});
}
