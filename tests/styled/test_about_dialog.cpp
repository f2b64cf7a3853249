// The about dialog: the texts it gathers, the built form read through
// OnCustomize (placement of every line per icon style and property
// combination, system lines, buttons, caption), the base dialog's show
// (caption strip, back, CtlXP, placement) and the plain box.
#include "styled/about_dialog.h"

#include "platform/dialogs.h"
#include "styled/application.h"
#include "styled/buttons.h"
#include "styled/form_styling.h"
#include "styled/labels.h"
#include "styled/system_info.h"
#include "tests/common/testenv.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A registered version record 1.2.3.4 for the test's lifetime.
class VersionRecordScope {
public:
    // Registers the record on construction and unregisters it in the destructor, so it exists only
    // for the scope; the description can be given per case.
    explicit VersionRecordScope(const QString& description = QStringLiteral("Timing of runs"))
    {
        TStyVersionRecord r;
        r.ProductName = QStringLiteral("Produkt");
        r.ProductVersion = QStringLiteral("1.2.3.4");
        r.LegalCopyright = QStringLiteral("Ordan 2026");
        r.FileDescription = description;
        r.Major = 1;
        r.Minor = 2;
        r.Release = 3;
        r.Build = 4;
        StyRegisterVersionInfo(r);
    }
    ~VersionRecordScope() { StyUnregisterVersionInfo(); }
};

// What the built form showed.
struct Shown {
    // Stays false when OnCustomize never ran, so tests assert on it before reading the rest.
    bool shown = false;
    QString caption;
    QSize size;
    QPoint pos;
    std::map<QString, QRect> geometry;
    std::map<QString, QString> text;
    std::map<QString, bool> visible;
    QString okHint, customHint;
    // okXP starts true so that a false reading can only come from the OK button itself.
    bool styling = false, backActive = false, okXP = true;
    // custom stays a null QRect when the custom button is hidden, which the tests check with
    // isNull.
    QRect ok, custom;
};

// Widgets that are not a TStyBaseLabel, such as the image and the separator, give an empty text.
QString LabelText(QWidget* w)
{
    auto* l = qobject_cast<TStyBaseLabel*>(w);
    return l ? l->Caption() : QString();
}

// Executes `dlg`, records the form and closes it; `inside` runs first while it shows.
Shown RunAbout(TStyAboutDlg& dlg, const std::function<void(QDialog*)>& inside = {}, bool* result = nullptr)
{
    Shown s;
    // OnCustomize runs with the built form while Execute shows it, so everything is read there
    // before the dialog closes.
    dlg.OnCustomize = [&](QDialog* form) {
        s.shown = true;
        // The inside callback runs before recording, so changes it makes, such as a new caption,
        // appear in Shown.
        if (inside)
            inside(form);
        s.caption = form->windowTitle();
        s.size = form->size();
        s.pos = form->pos();
        // Each of these ten names must exist on the form; a missing one fails the expectation and
        // is skipped rather than read.
        for (const char* name : {"Image", "NameLabel", "VersionLabel", "DescriptionLabel", "CopyrightLabel",
                                 "JumpLabel", "EMailLabel", "Separator", "SystemCaptionsLabel",
                                 "SystemValuesLabel"}) {
            auto* w = form->findChild<QWidget*>(QString::fromLatin1(name));
            EXPECT_NE(w, nullptr) << name;
            if (!w)
                continue;
            s.geometry[QString::fromLatin1(name)] = w->geometry();
            s.text[QString::fromLatin1(name)] = LabelText(w);
            // isVisibleTo(form) judges a child against the form, so a hidden line reads false
            // whether or not the form itself is already on screen.
            s.visible[QString::fromLatin1(name)] = w->isVisibleTo(form);
        }
        auto* ok = form->findChild<TStyButton*>(QStringLiteral("OKButton"));
        auto* custom = form->findChild<TStyButton*>(QStringLiteral("CustomButton"));
        s.ok = ok->geometry();
        s.custom = custom->isVisibleTo(form) ? custom->geometry() : QRect();
        s.okHint = ok->toolTip();
        s.customHint = custom->toolTip();
        s.okXP = ok->CtlXP();
        s.styling = form->findChild<TStyFormStyler*>()->Styling();
        s.backActive = form->findChild<TStyBack*>()->BackgroundActive();
        // A zero-delay timer clicks OK once the dialog's event loop runs, so Execute returns
        // instead of waiting; the tests then see true from it.
        QTimer::singleShot(0, form, [ok] { ok->click(); });
    };
    const bool r = dlg.Execute();
    if (result)
        *result = r;
    return s;
}

// One past the last row (y + height), unlike QRect::bottom(), which is one less; all layout gaps
// below are measured from this.
int Bottom(const QRect& r) { return r.y() + r.height(); }

TEST(AboutTexts, NameVersionAndCopyright)
{
    VersionRecordScope record;
    // The application's holder and version text are cleared at the end of the test so later tests
    // do not see them.
    StyApplication()->SetCopyrightHolder(QStringLiteral("Halter"));
    StyApplication()->SetVersionText(QStringLiteral("9.9"));
    TStyAboutDlg d;
    // A blank Appname counts as none: without resource info the application title is used, with it
    // the record's product name, and a non-blank Appname wins over both.
    d.Appname = QStringLiteral("   ");
    EXPECT_EQ(d.NameText(), qv::ApplicationTitle());
    d.UseResInfo = true;
    EXPECT_EQ(d.NameText(), QStringLiteral("Produkt"));
    d.Appname = QStringLiteral("Prog");
    EXPECT_EQ(d.NameText(), QStringLiteral("Prog"));

    struct VersionCase {
        TStyAboutVersionStyle style;
        const char* expected;
    };
    for (const VersionCase& k : {VersionCase{vsProg, "Version 1.2.3.4"}, VersionCase{vsFileShort, "Version 1.2"},
                                 VersionCase{vsFileFull, "Version 1.2.3.4"},
                                 VersionCase{vsFileBuild, "Version 1.2.3 (Build 4)"}}) {
        d.UseResVersionInfoStyle = k.style;
        EXPECT_EQ(d.VersionText(), QString::fromUtf8(k.expected)) << k.style;
    }
    // An explicit Version is returned as given, spaces included, with no Version prefix.
    d.Version = QStringLiteral(" 1. 2. 3. 4");
    EXPECT_EQ(d.VersionText(), QStringLiteral(" 1. 2. 3. 4"));  // the caller's, no prefix
    d.Version.clear();
    d.UseResInfo = false;
    EXPECT_EQ(d.VersionText(), QString());
    // With no Version and no resource info, UseDefault builds the line from the application's
    // version text.
    d.UseDefault = true;
    EXPECT_EQ(d.VersionText(), QStringLiteral("Version 9.9"));

    EXPECT_EQ(d.CopyrightText(), QStringLiteral("\rCopyright © by Halter"));
    d.UseResInfo = true;
    EXPECT_EQ(d.CopyrightText(), QStringLiteral("\rOrdan 2026"));
    d.Copyright = QStringLiteral("Mein Text");
    EXPECT_EQ(d.CopyrightText(), QStringLiteral("Mein Text"));
    StyApplication()->SetCopyrightHolder(QString());
    StyApplication()->SetVersionText(QString());
}

TEST(AboutTexts, FallbacksWithoutTextsGiveNoLine)
{
    // With no record registered and no application version text, neither fallback has anything to
    // show, so both lines are empty.
    StyUnregisterVersionInfo();
    TStyAboutDlg d;
    d.UseResInfo = true;
    d.UseDefault = true;
    EXPECT_EQ(d.VersionText(), QString());
    EXPECT_EQ(d.CopyrightText(), QString());
}

TEST(AboutTexts, SystemLines)
{
    // The flag chooses the second caption line, Platform, CPU with true and System Resources
    // otherwise; the values follow the same choice.
    EXPECT_EQ(StyAboutSystemCaptions(true), QStringLiteral("Available Memory:\rPlatform, CPU:"));
    EXPECT_EQ(StyAboutSystemCaptions(false), QStringLiteral("Available Memory:\rSystem Resources:"));
    // 6 TB: the kilobytes do not fit 32 bits.
    EXPECT_EQ(StyAboutSystemValues(true, 6ULL << 40, 0, 8, QStringLiteral("Intel Pentium")),
              QStringLiteral("6442450944 KB\r8x Intel Pentium or compatible"));
    // Bytes are divided by 1024 and rounded: 1536 * 1024 + 700 bytes is about 1536.68 KB, shown as
    // 1537, and 42 is printed as percent free.
    EXPECT_EQ(StyAboutSystemValues(false, 1536 * 1024 + 700, 42, 1, QString()), QStringLiteral("1537 KB\r42% free"));
    // Half a kilobyte goes to the even neighbour, as all the program's rounding does.
    EXPECT_EQ(StyAboutSystemValues(false, 2 * 1024 + 512, 0, 1, QString()), QStringLiteral("2 KB\r0% free"));
    // 3584 bytes is 3.5 KB and goes up to 4, while 2560 bytes, 2.5 KB, went down to 2.
    EXPECT_EQ(StyAboutSystemValues(false, 3 * 1024 + 512, 0, 1, QString()), QStringLiteral("4 KB\r0% free"));
}

TEST(AboutDialog, ExtendedIconLayout)
{
    VersionRecordScope record;
    TStyAboutDlg d;
    d.Appname = QStringLiteral("Zeitmessung");
    d.Version = QStringLiteral("2.0");
    d.Description = QStringLiteral("Beschreibung");
    d.Copyright = QStringLiteral("Ordan");
    d.Jump = QStringLiteral("https://ordan.example");
    d.EMail = QStringLiteral("info@ordan.example");
    bool result = false;
    const Shown s = RunAbout(d, {}, &result);
    ASSERT_TRUE(s.shown);
    EXPECT_TRUE(result);
    EXPECT_EQ(s.caption, QStringLiteral("Info ") + qv::ApplicationTitle() + QStringLiteral("..."));
    // The extended icon style gives a 440 pixel wide form.
    EXPECT_EQ(s.size.width(), 440);

    const QRect image = s.geometry.at("Image");
    EXPECT_EQ(image, QRect(15, 7, 72, 72));  // twice the 32 pixel icon + 8
    // The text column starts after the image and an 8 pixel gap, 15 + 72 + 8 = 95, and ends 6 from
    // the right edge, 440 - 95 - 6 = 339 wide.
    const int x = 15 + 72 + 8, w = 440 - x - 6;
    const QRect name = s.geometry.at("NameLabel");
    EXPECT_EQ(name.topLeft(), QPoint(x, 24));
    EXPECT_EQ(name.width(), w);
    EXPECT_EQ(s.text.at("NameLabel"), QStringLiteral("Zeitmessung"));
    // The version line starts 10 below the name or at the image's bottom, 7 + 72 = 79, whichever
    // is lower.
    const int afterName = std::max(Bottom(name) + 10, Bottom(image));
    const QRect version = s.geometry.at("VersionLabel");
    EXPECT_EQ(version, QRect(x, afterName, w, version.height()));
    EXPECT_EQ(s.text.at("VersionLabel"), QStringLiteral("2.0"));
    EXPECT_EQ(s.geometry.at("DescriptionLabel").y(), Bottom(version) + 4);
    const QRect copyright = s.geometry.at("CopyrightLabel");
    EXPECT_EQ(copyright.y(), Bottom(s.geometry.at("DescriptionLabel")) + 24);
    const QRect jump = s.geometry.at("JumpLabel");
    EXPECT_EQ(jump.y(), Bottom(copyright) + 1);
    const QRect email = s.geometry.at("EMailLabel");
    EXPECT_EQ(email.y(), Bottom(jump) + 3);
    const QRect separator = s.geometry.at("Separator");
    EXPECT_EQ(separator, QRect(x, Bottom(email) + 6, w, 2));

    const QRect captions = s.geometry.at("SystemCaptionsLabel");
    const QRect values = s.geometry.at("SystemValuesLabel");
    // Since the separator is 2 high, this start is 9 below the separator's top.
    EXPECT_EQ(captions.topLeft(), QPoint(x, Bottom(separator) - 2 + 9));
    // The values label sits right of the 150 wide captions label on the same row.
    EXPECT_EQ(values.topLeft(), QPoint(x + captions.width(), captions.y()));
    EXPECT_EQ(captions.width(), 150);
    // The label shows the carriage returns of StyAboutSystemCaptions as newlines.
    EXPECT_EQ(s.text.at("SystemCaptionsLabel"), QStringLiteral("Available Memory:\nPlatform, CPU:"));
    const QString memory = QString::number((StyTotalPhysMemory() + 512) / 1024) + QStringLiteral(" KB\n");
    EXPECT_EQ(s.text.at("SystemValuesLabel"),
              memory + QString::number(StyProcessorCount()) + QStringLiteral("x ") + StyProcessorName() +
                  QStringLiteral(" or compatible"));

    // OK goes 24 below the taller system label, 75 x 25 at 6 from the right edge (x = 359), and
    // the form ends 6 below it.
    const int okTop = captions.y() + std::max(captions.height(), values.height()) + 24;
    EXPECT_EQ(s.ok, QRect(440 - 75 - 6, okTop, 75, 25));
    EXPECT_EQ(s.size.height(), okTop + 25 + 6);
    // With none of the optional settings, the custom button stays hidden, styling is off and the
    // back is inactive.
    EXPECT_TRUE(s.custom.isNull());
    EXPECT_FALSE(s.styling);
    EXPECT_FALSE(s.backActive);
}

TEST(AboutDialog, IconStylesAndFallbacks)
{
    struct Case {
        const char* name;
        TStyAboutIconStyle icon;
        int formWidth, x, y, minY;
        bool imageShown;
    };
    // Each icon style sets the form width and the name's position; minY is the lowest the version
    // line may start, however short the name.
    const Case cases[] = {{"none", isNone, 340, 10, 10, 60, false},
                          {"standard", isStandard, 410, 60, 12, 66, true},
                          {"extended", isExtended, 440, 95, 24, 79, true}};
    for (const Case& k : cases) {
        TStyAboutDlg d;
        d.IconStyle = k.icon;
        d.Appname = QStringLiteral("A");
        const Shown s = RunAbout(d);
        ASSERT_TRUE(s.shown) << k.name;
        EXPECT_EQ(s.size.width(), k.formWidth) << k.name;
        EXPECT_EQ(s.visible.at("Image"), k.imageShown) << k.name;
        if (k.icon == isStandard) {
            // The standard icon is drawn at its own 32 x 32 size at (13, 7).
            EXPECT_EQ(s.geometry.at("Image"), QRect(13, 7, 32, 32)) << k.name;
        }
        const QRect name = s.geometry.at("NameLabel");
        EXPECT_EQ(name.topLeft(), QPoint(k.x, k.y)) << k.name;
        // The name ends 10 from the right edge with no icon or the standard one (340 - 10 - 10 =
        // 320, 410 - 60 - 10 = 340) and 6 from it with the extended icon (440 - 95 - 6 = 339).
        EXPECT_EQ(name.width(), k.icon == isNone ? 320 : k.icon == isStandard ? 340 : 339) << k.name;
        // No version, no description (24 instead), no copyright, no links (6 + 6).
        const int afterName = std::max(Bottom(name) + 10, k.minY);
        EXPECT_EQ(s.geometry.at("Separator").y(), afterName + 24 + 6 + 6) << k.name;
        EXPECT_FALSE(s.visible.at("JumpLabel")) << k.name;
        EXPECT_FALSE(s.visible.at("EMailLabel")) << k.name;
    }
}

TEST(AboutDialog, ResourceTextsAndEmptyLines)
{
    struct Case {
        const char* name;
        QString description;   // of the version record
        bool useResInfo;
        QString email;
        int descriptionSpace;  // between the version line's gap and the copyright
    };
    // A descriptionSpace of -1 marks the case where the record's description fills the description
    // line.
    const Case cases[] = {
        {"record's description", QStringLiteral("Zeitmessung"), true, QString(), -1},
        {"record without description: no space", QString(), true, QString(), 0},
        {"no record: the description's space", QString(), false, QString(), 24},
        {"e-mail without link", QString(), true, QStringLiteral("a@b.example"), 0},
    };
    for (const Case& k : cases) {
        // Each case registers its own record, so an empty description gives a record without one.
        VersionRecordScope record(k.description);
        TStyAboutDlg d;
        d.Appname = QStringLiteral("  ");  // blank: the record's product name or the title
        d.UseResInfo = k.useResInfo;
        d.UseResVersionInfoStyle = vsFileBuild;
        d.Copyright = QStringLiteral("Ordan");
        d.EMail = k.email;
        const Shown s = RunAbout(d);
        ASSERT_TRUE(s.shown) << k.name;
        EXPECT_EQ(s.text.at("NameLabel"), k.useResInfo ? QStringLiteral("Produkt") : qv::ApplicationTitle())
            << k.name;
        const QRect version = s.geometry.at("VersionLabel");
        const QRect copyright = s.geometry.at("CopyrightLabel");
        // With resource info the version line comes from the record in vsFileBuild form.
        if (k.useResInfo) {
            EXPECT_EQ(s.text.at("VersionLabel"), QStringLiteral("Version 1.2.3 (Build 4)")) << k.name;
            const int expected = k.descriptionSpace < 0 ? Bottom(s.geometry.at("DescriptionLabel")) + 24
                                                        : Bottom(version) + 4 + k.descriptionSpace;
            EXPECT_EQ(copyright.y(), expected) << k.name;
        } else {
            EXPECT_EQ(s.text.at("VersionLabel"), QString()) << k.name;
            const int afterName = std::max(Bottom(s.geometry.at("NameLabel")) + 10, 79);
            EXPECT_EQ(copyright.y(), afterName + 24) << k.name;
        }
        if (k.email.isEmpty()) {
            EXPECT_EQ(s.geometry.at("Separator").y(), Bottom(copyright) + 1 + 6 + 6) << k.name;
        } else {
            EXPECT_FALSE(s.visible.at("JumpLabel")) << k.name;
            EXPECT_EQ(s.geometry.at("EMailLabel").y(), Bottom(copyright) + 1 + 3) << k.name;
            EXPECT_EQ(s.geometry.at("Separator").y(), Bottom(s.geometry.at("EMailLabel")) + 6) << k.name;
        }
    }
}

TEST(AboutDialog, CustomButtonHintsAndCaptionWhileShown)
{
    TStyAboutDlg d;
    // A CustomButton text shows a second button beside OK.
    d.CustomButton = QStringLiteral("Mehr");
    // Hints go in order: the first to OK, the second to the custom button.
    d.Hints = QStringList{QStringLiteral("Schließen"), QStringLiteral("Weiteres")};
    int customClicks = 0;
    QString captionAfter;
    d.OnCustomClick = [&](QObject*) { ++customClicks; };
    const Shown s = RunAbout(d, [&](QDialog* form) {
        // CurrentForm gives the showing form only while Execute runs; it is null once Execute
        // returns.
        EXPECT_EQ(d.CurrentForm(), form);
        form->findChild<TStyButton*>(QStringLiteral("CustomButton"))->click();
        // SetCaptionTitle changes the title of the form already showing and is kept for later
        // showings.
        d.SetCaptionTitle(QStringLiteral("Über"));
        captionAfter = form->windowTitle();
    });
    EXPECT_EQ(customClicks, 1);
    EXPECT_EQ(captionAfter, QStringLiteral("Über"));
    // The custom button sits 6 left of OK on the same row, with OK's 75 x 25 size.
    EXPECT_EQ(s.custom, QRect(s.ok.x() - 75 - 6, s.ok.y(), 75, 25));
    EXPECT_EQ(s.okHint, QStringLiteral("Schließen"));
    EXPECT_EQ(s.customHint, QStringLiteral("Weiteres"));
    EXPECT_EQ(d.CurrentForm(), nullptr);
    // The next showing starts with the title set.
    EXPECT_EQ(RunAbout(d).caption, QStringLiteral("Über"));
}

TEST(AboutDialog, CaptionStripBackStyleSwitchAndPlace)
{
    // The list holds one 8 x 8 yellow image; with it, CaptionFill on and CtlXP off, the shown form
    // has styling on, its back active and an OK button without XP look.
    TStyImageList list;
    auto* item = static_cast<TStyImageListItem*>(list.Items(list.Add()));
    item->SetWidth(8);
    item->SetHeight(8);
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(Qt::yellow);
    item->Add(tile);

    TStyAboutDlg d;
    d.CaptionFill = true;
    d.Colors = 12;
    d.CtlXP = false;
    d.SetImageList(&list);
    // brScreen with bpTopLeft places the form at the top-left of the screen rectangle.
    d.RelatePos = brScreen;
    d.Position = bpTopLeft;
    TStyFormStyler* styler = nullptr;
    const Shown s = RunAbout(d, [&](QDialog* form) { styler = form->findChild<TStyFormStyler*>(); });
    EXPECT_TRUE(s.styling);
    EXPECT_TRUE(s.backActive);
    EXPECT_FALSE(s.okXP);
    EXPECT_EQ(s.pos, StyScreenRect().ToQRect().topLeft());
}

TEST(AboutDialog, PlacedOverAReferenceControl)
{
    QWidget owner;
    owner.setGeometry(100, 80, 600, 400);
    TStyAboutDlg d;
    d.Position = bpCenter;
    QPoint at;
    QSize size;
    // This test sets its own OnCustomize, since centring is measured with the frame's size, and
    // accepts through a zero-delay timer.
    d.OnCustomize = [&](QDialog* form) {
        at = form->pos();
        size = form->frameGeometry().size();
        QTimer::singleShot(0, form, &QDialog::accept);
    };
    // About takes the reference control; with bpCenter the frame is centred over its 600 x 400
    // geometry at (100, 80), the halves rounded down by integer division.
    EXPECT_TRUE(d.About(&owner));
    EXPECT_EQ(at, QPoint(100 + (600 - size.width()) / 2, 80 + (400 - size.height()) / 2));
}

TEST(AboutDialog, PlainStyleIsAMessageBox)
{
    qvtest::MessageRecorder rec;
    TStyAboutDlg d;
    // bsStandard shows a message box instead of the built form, which the recorder catches.
    d.Style = bsStandard;
    d.Appname = QStringLiteral("Prog\rZwei");
    d.Copyright = QStringLiteral("\rOrdan");
    EXPECT_TRUE(d.Execute());
    ASSERT_EQ(rec.messages().size(), 1u);
    EXPECT_EQ(rec.messages()[0].caption, QStringLiteral("Info Prog Zwei"));
    EXPECT_EQ(rec.messages()[0].text, QStringLiteral("Prog\nZwei\nOrdan"));
    EXPECT_FALSE(rec.messages()[0].icon.isNull() && !QApplication::windowIcon().isNull());

    rec.clear();
    // A caption title replaces the whole built caption, while the text stays the same.
    d.SetCaptionTitle(QStringLiteral("Über das Programm"));
    EXPECT_TRUE(d.Execute());
    ASSERT_EQ(rec.messages().size(), 1u);
    EXPECT_EQ(rec.messages()[0].caption, QStringLiteral("Über das Programm"));
    EXPECT_EQ(rec.messages()[0].text, QStringLiteral("Prog\nZwei\nOrdan"));
}

TEST(AboutDialog, ContainerForgetsItsList)
{
    auto list = std::make_unique<TStyImageList>();
    TStyAboutDlg d;
    d.SetImageList(list.get());
    // A negative image index reads as 0, while a list index of 2 is kept even though the list is
    // empty.
    d.SetImageIndex(-3);
    EXPECT_EQ(d.ImageIndex(), 0);
    d.SetListIndex(2);
    EXPECT_EQ(d.ListIndex(), 2);
    // Destroying the list clears the dialog's pointer to it, and the base Execute then returns
    // false.
    list.reset();
    EXPECT_EQ(d.ImageList(), nullptr);
    EXPECT_FALSE(d.TStyBaseDialog::Execute());
}

} // namespace
