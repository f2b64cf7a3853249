#pragma once
// Dialog components: the container of an image-list picture, the base of
// dialogs built at run time (caption, a second button, placement, the
// explode effect, caption strip and back, the visual-style switch), and the
// about dialog: the program's icon, name, version, description, copyright,
// link and e-mail lines, the system figures and OK, or a plain message box.
#include "styled/component_base.h"
#include "styled/lists.h"
#include "styled/window_effects.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class TStyBack;
class TStyButton;
class TStyFormStyler;

// A component that refers to one picture of an image list.
class TStyContainerComponent : public TStyCustomComponent, public TStyImageListProperties {
    Q_OBJECT
public:
    explicit TStyContainerComponent(QObject* owner = nullptr);
    ~TStyContainerComponent() override;

protected:
    // The list, an index or the list's content changed.
    virtual void ImageListChanged() {}
};

// A dialog that builds its form when executed and shows it modally: caption,
// optional second button, placement, the explode effect, the caption strip
// (CaptionFill) and the back (an image list), and CtlXP for every control
// on the form that follows the visual-style switch.
class TStyBaseDialog : public TStyContainerComponent {
    Q_OBJECT
public:
    explicit TStyBaseDialog(QObject* owner = nullptr) : TStyContainerComponent(owner) {}

    // Tool tips: line 0 the OK button's, 1 the second button's, 2 the picture's.
    QStringList Hints;
    TStyDlgEffect Effect = deNone;
    bool CtlXP = true;
    bool ShowHints = true;
    // The form gets the styled caption strip with Colors gradient steps.
    bool CaptionFill = false;
    uint8_t Colors = 32;
    TStyDlgPosition Position = bpCenter;
    TStyDlgPosRel RelatePos = brScreen;
    // The caption of a second button; empty: there is none.
    QString CustomButton;

    // The form's caption (empty: the dialog's own). Set while the form is
    // shown, it changes the form's caption at once.
    QString CaptionTitle() const { return captionTitle_; }
    void SetCaptionTitle(const QString& title);

    // Called with the built form just before it is shown modally.
    std::function<void(QDialog*)> OnCustomize;
    // A click of the second button.
    TNotifyEvent OnCustomClick;

    // The form while it is shown, else none.
    QDialog* CurrentForm() const { return currentForm_; }

    virtual void DoCustomize(QDialog* form);
    // Shows the dialog; false in the base.
    virtual bool Execute() { return false; }

protected:
    // Shows `form` modally, placed in `reference`'s frame (none: by
    // RelatePos and Position), captioned CaptionTitle or `defaultCaption`;
    // returns its result.
    int ShowForm(QDialog* form, QWidget* reference, const QString& defaultCaption, TStyBack* back,
                 TStyFormStyler* styler, TStyButton* second);

private:
    QString captionTitle_;
    QPointer<QDialog> currentForm_;
};

enum TStyAboutIconStyle { isNone, isStandard, isExtended };
// bsStandard: a plain message box; bsSty: the built form.
enum TStyAboutStyle { bsStandard, bsSty };
// The version line from the version record: ProductVersion, "1.2",
// "1.2.3.4" or "1.2.3 (Build 4)".
enum TStyAboutVersionStyle { vsProg, vsFileShort, vsFileFull, vsFileBuild };

// The about box. A text of only blanks counts as empty; lone CRs in the
// texts are line breaks.
class TStyAboutDlg : public TStyBaseDialog {
    Q_OBJECT
public:
    explicit TStyAboutDlg(QObject* owner = nullptr) : TStyBaseDialog(owner) {}

    QString Appname;
    // Point size of the name.
    int AppNameSize = 22;
    QString Copyright;
    QString Description;
    QString EMail;
    // The link shown under the copyright.
    QString Jump;
    // Empty: the application's icon.
    QIcon Icon;
    TStyAboutIconStyle IconStyle = isExtended;
    TStyAboutStyle Style = bsSty;
    // Fall back on the application object's copyright holder and version.
    bool UseDefault = false;
    // Fall back on the program's version record.
    bool UseResInfo = false;
    TStyAboutVersionStyle UseResVersionInfoStyle = vsProg;
    // Shown as given, without "Version ".
    QString Version;

    // Shows the box; true when one was shown (false while one is shown already).
    bool Execute() override { return About(nullptr); }
    // The box placed over `reference` (none: by RelatePos and Position).
    bool About(QWidget* reference);

    // The texts the box shows.
    QString NameText() const;
    QString CopyrightText() const;
    // Empty when there is no version line.
    QString VersionText() const;

private:
    bool PlainAbout(const QString& name, const QString& copyright);
    bool LibraryAbout(QWidget* reference, const QString& name, const QString& copyright);
};

// The two lines of system figures: the captions, and the values (memory in
// KB from the 64-bit byte count, then free resources outside the NT family
// or the processors).
QString StyAboutSystemCaptions(bool ntPlatform);
QString StyAboutSystemValues(bool ntPlatform, uint64_t totalPhysBytes, int freeResources, int processors,
                             const QString& processorName);
