// The dialog base and the about dialog: gathering the texts, the plain box,
// and the built form with its fixed coordinates.
#include "styled/about_dialog.h"

#include "platform/dialogs.h"
#include "platform/round.h"
#include "styled/application.h"
#include "styled/blits.h"
#include "styled/buttons.h"
#include "styled/form_styling.h"
#include "styled/labels.h"
#include "styled/resource_strings.h"
#include "styled/system_info.h"
#include "styled/utilities.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QStyle>

namespace {

// Resource strings are UTF-8.
QString Text(const char* s) { return QString::fromUtf8(s); }

// Line breaks come as CR LF, LF CR or a lone CR; a label wants one LF.
QString Lines(QString s)
{
    // CR LF is handled before a lone CR: "a\r\nb" becomes "a\nb", where the reverse order would
    // give "a\n\nb".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

// A text line of the box: several lines, "&" shown as it is.
TStySimpleLabel* NewLabel(QWidget* form, const char* name)
{
    // The label is a child of the form, so the form deletes it.
    auto* label = new TStySimpleLabel(form);
    label->setObjectName(QString::fromLatin1(name));
    label->SetMultiLine(true);
    label->SetShowAccelChar(false);
    return label;
}

// The column of text lines: X the left edge, Y the next top, W the width.
struct Column {
    // The form's inner width; a label reaching past it is cut back.
    int clientWidth = 0;
    int X = 0, Y = 0, W = 0;

    // Nothing for an empty text; otherwise the label at (X, Y) with the
    // column's width (kept inside the form) and the height of its text in
    // that width, and below it the gap.
    void Place(TStySimpleLabel* label, const QString& text, int gap)
    {
        if (StyIsBlank(text))
            return;
        // With clientWidth 410, X 100 and W 340 the label reaches 440, so it becomes 410 − 100 − 6
        // = 304 wide, leaving a 6 pixel margin.
        const int width = X + W > clientWidth ? clientWidth - X - 6 : W;
        // The width is set before the caption, since the text's height depends on the width it
        // wraps in.
        label->resize(width, label->height());
        label->SetCaption(Lines(text));
        label->SetBounds(X, Y, width, label->height());
        // A gap of 0 leaves Y alone, so the caller advances it, as the two side-by-side system
        // labels need.
        if (gap != 0)
            Y += label->height() + gap;
    }
};

// The extended picture: the icon doubled in a black frame with a grey shadow.
QImage ShadowedIcon(const QImage& icon)
{
    QImage onFace;
    StyBitmapOnColor(onFace, icon, clBtnFace);
    // A 32 × 32 icon gives a 72 × 72 picture.
    const int w = 2 * icon.width() + 8, h = 2 * icon.height() + 8;
    QImage picture(w, h, QImage::Format_RGB32);
    TStyCanvas c(&picture);
    c.Brush = TStyBrush{clBtnFace, bsSolid, {}};
    c.FillRect(TRect(0, 0, w, h));
    c.Brush.Color = clGray;
    // Grey strips 6 pixels wide run along the bottom and right. The stretched icon and the black
    // frame stop short of them, so the strips show as a shadow.
    c.FillRect(TRect(6, h - 6, w, h));
    c.FillRect(TRect(w - 6, 6, w, h));
    c.StretchDraw(TRect(1, 1, w - 6, h - 6), onFace);
    c.Brush.Color = clBlack;
    c.FrameRect(TRect(0, 0, w - 5, h - 5));
    return picture;
}

} // namespace

// ---------------------------------------------------------------------------
// TStyContainerComponent

TStyContainerComponent::TStyContainerComponent(QObject* owner) : TStyCustomComponent(owner)
{
    images_.OnChanged = [this] { ImageListChanged(); };
}

// Cleared so the callback capturing `this` cannot run while the object is torn down.
TStyContainerComponent::~TStyContainerComponent() { images_.OnChanged = nullptr; }

// ---------------------------------------------------------------------------
// TStyBaseDialog

void TStyBaseDialog::SetCaptionTitle(const QString& title)
{
    // Always stored; shown at once only while a form is up.
    captionTitle_ = title;
    if (!currentForm_)
        return;
    currentForm_->setWindowTitle(title);
    // A form with a styler also redraws its caption strip.
    if (auto* styler = currentForm_->findChild<TStyFormStyler*>())
        styler->RepaintCaption();
}

void TStyBaseDialog::DoCustomize(QDialog* form)
{
    if (OnCustomize)
        OnCustomize(form);
}

// Runs the form modally and returns its exec result. currentForm_ is set for the whole run, so
// About sees the box already shown and SetCaptionTitle can retitle it.
int TStyBaseDialog::ShowForm(QDialog* form, QWidget* reference, const QString& defaultCaption, TStyBack* back,
                             TStyFormStyler* styler, TStyButton* second)
{
    currentForm_ = form;
    form->setWindowTitle(captionTitle_.isEmpty() ? defaultCaption : captionTitle_);
    if (second) {
        // The second button shows only with a CustomButton text, and OnCustomClick is hooked only
        // then.
        second->setVisible(!CustomButton.isEmpty());
        if (!CustomButton.isEmpty()) {
            second->setText(CustomButton);
            if (OnCustomClick)
                second->OnClick = OnCustomClick;
        }
    }
    // The caption strip and the back change the form's frame: before it is placed.
    if (styler) {
        if (CaptionFill) {
            styler->SetColors(Colors);
            styler->SetOptions(styler->Options() | fsCheckSystemGradient);
        }
        // Without CaptionFill the styler is switched off, even if the caller enabled it.
        styler->SetEnabled(CaptionFill);
    }
    // Without an image list the back is left as the caller set it; LibraryAbout leaves it
    // disabled.
    if (back && ImageList()) {
        back->SetImageList(ImageList());
        back->SetListIndex(ListIndex());
        back->SetImageIndex(ImageIndex());
        back->SetEnabled(true);
    }
    // The box is placed against the reference's window when there is one, else against RelatePos.
    const TRect relate = reference ? TRect::FromQRect(reference->window()->frameGeometry()) : StyRelateRect(RelatePos);
    StyPlaceWindow(form, relate, Position);
    if (Effect == deExplode)
        StyExplode(form);
    else if (Effect == deExplodeExt)
        StyExplodeExt(form);
    // Every descendant that supports the XP interface takes CtlXP.
    for (QObject* o : form->findChildren<QObject*>())
        if (auto* xp = StySupports<IStyXPControl>(o))
            xp->SetCtlXP(CtlXP);
    DoCustomize(form);
    const int result = form->exec();
    // Cleared after exec returns, so About can open a box again.
    currentForm_ = nullptr;
    return result;
}

// ---------------------------------------------------------------------------
// TStyAboutDlg

QString TStyAboutDlg::NameText() const
{
    if (!StyIsBlank(Appname))
        return Appname;
    // Order of choice: Appname, then version item 1 with UseResInfo, else the application title.
    return UseResInfo ? StyVersionInfo(1) : qv::ApplicationTitle();
}

QString TStyAboutDlg::CopyrightText() const
{
    if (!StyIsBlank(Copyright))
        return Copyright;
    // A prefix without a holder would stand alone: such a line is left out.
    if (UseResInfo && !StyIsBlank(StyVersionInfo(3)))
        return QStringLiteral("\r") + StyVersionInfo(3);
    if (UseDefault && !StyIsBlank(StyApplication()->CopyrightHolder()))
        return Text(SStyCopyrightBy) + StyApplication()->CopyrightHolder();
    return QString();
}

QString TStyAboutDlg::VersionText() const
{
    if (!StyIsBlank(Version))
        return Version;
    if (UseResInfo) {
        static constexpr int items[] = {2, 7, 8, 9};
        // UseResVersionInfoStyle picks one of four version items and must be 0 to 3; style 1, for
        // instance, reads item 7.
        const QString v = StyVersionInfo(items[UseResVersionInfoStyle]);
        if (!StyIsBlank(v))
            return Text(SStyVersionPrefix) + v;
    }
    // Reached when UseResInfo is off or its item is blank.
    if (UseDefault && !StyIsBlank(StyApplication()->VersionText()))
        return Text(SStyVersionPrefix) + StyApplication()->VersionText();
    return QString();
}

bool TStyAboutDlg::About(QWidget* reference)
{
    // One box at a time: while it is shown (or still exploding) it is the answer.
    if (QDialog* shown = CurrentForm()) {
        shown->activateWindow();
        // No second box is made; false tells the caller this call showed nothing.
        return false;
    }
    const QString name = NameText();
    const QString copyright = CopyrightText();
    // bsStandard uses the plain message box; every other style builds the form.
    if (Style == bsStandard)
        return PlainAbout(name, copyright);
    return LibraryAbout(reference, name, copyright);
}

bool TStyAboutDlg::PlainAbout(const QString& name, const QString& copyright)
{
    // With a caption title the full text is title, separator and name. Text up to the first
    // separator becomes the box title, the rest its body; with no separator the title is the info
    // prefix plus everything.
    QString full = name;
    if (!CaptionTitle().isEmpty())
        full = CaptionTitle() + Text(SStyTitleSeparator) + name;
    // The title is the part before "#", else "Info " and the name.
    const qsizetype hash = full.indexOf(Text(SStyTitleSeparator));
    // A title has one line.
    const QString title = Lines(hash >= 0 ? full.left(hash) : Text(SStyInfo) + full).replace(QChar('\n'), QChar(' '));
    const QString first = hash >= 0 ? full.mid(hash + 1) : full;
    QString text = Lines(first);
    if (!StyIsBlank(copyright))
        text += QChar('\n') + Lines(copyright).trimmed();
    // The icon, if set, is passed at 32 × 32; otherwise a null image goes instead.
    qv::ShowAboutBox(title, text, Icon.isNull() ? QImage() : Icon.pixmap(32, 32).toImage());
    return true;
}

bool TStyAboutDlg::LibraryAbout(QWidget* reference, const QString& name, const QString& copyright)
{
    // The form lives on the stack and deletes its children when this method returns.
    QDialog form(reference ? reference->window() : QApplication::activeWindow());
    form.setObjectName(QStringLiteral("StyAboutForm"));
    form.setFont(StyMakeFont(Text(SStyAboutFontName), -11));

    auto* image = new QLabel(&form);
    image->setObjectName(QStringLiteral("Image"));
    image->setScaledContents(true);
    image->move(15, 7);
    auto* ok = new TStyButton(&form);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setText(Text(SStyOK));
    // OK accepts and is both default and cancel button, so Enter and Escape both close the box.
    ok->SetModalResult(QDialog::Accepted);
    ok->setDefault(true);
    ok->SetCancel(true);
    auto* second = new TStyButton(&form);
    second->setObjectName(QStringLiteral("CustomButton"));
    // Stays hidden unless ShowForm finds a CustomButton text.
    second->hide();
    QWidget::setTabOrder(ok, second);
    ok->setFocus();
    auto* separator = new QFrame(&form);
    separator->setObjectName(QStringLiteral("Separator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    // The separator is placed again under the text column further down.
    separator->setGeometry(96, 181, 153, 3);

    TStySimpleLabel* nameLabel = NewLabel(&form, "NameLabel");
    nameLabel->move(93, 18);
    QFont nameFont(Text(SStyAboutNameFontName));
    nameFont.setBold(true);
    // A size of 0 or less falls back to 22 points.
    nameFont.setPointSize(AppNameSize > 0 ? AppNameSize : 22);
    nameLabel->SetLabelFont(nameFont);
    nameLabel->Font3D()->SetStyle(tdSunken);
    TStySimpleLabel* version = NewLabel(&form, "VersionLabel");
    QFont bold = form.font();
    bold.setBold(true);
    version->SetLabelFont(bold);
    TStySimpleLabel* description = NewLabel(&form, "DescriptionLabel");
    TStySimpleLabel* copyrightLabel = NewLabel(&form, "CopyrightLabel");
    TStySimpleLabel* captions = NewLabel(&form, "SystemCaptionsLabel");
    TStySimpleLabel* values = NewLabel(&form, "SystemValuesLabel");
    TStySimpleLabel* jump = NewLabel(&form, "JumpLabel");
    TStySimpleLabel* email = NewLabel(&form, "EMailLabel");
    // Jump and e-mail lines show as blue, underlined internet links.
    for (TStySimpleLabel* link : {jump, email}) {
        link->SetInActiveColor(clBlue);
        link->SetJumpUnderline(true);
        link->SetJumpMode(jmInternet);
    }
    auto* styler = new TStyFormStyler(&form);
    styler->SetOptions(fsAdjustRect | fsUseDefaultFont | fsUseFormCaption);
    // The styler and back start disabled; ShowForm enables them from CaptionFill and the image
    // list.
    styler->SetEnabled(false);
    auto* back = new TStyBack(&form);
    back->SetEnabled(false);

    QIcon icon;
    // The icon falls back from Icon to the application window icon, then to the style's
    // information icon. isNone uses none.
    if (IconStyle != isNone) {
        icon = Icon.isNull() ? QApplication::windowIcon() : Icon;
        if (icon.isNull())
            icon = form.style()->standardIcon(QStyle::SP_MessageBoxInformation);
    }
    // The text column beside the picture, and the least top of the lines under the name.
    Column col;
    col.clientWidth = 440; // the form is laid out at 96 pixels per inch: sizes as designed
    int belowName = 0;
    // isNone: 340 wide, text at (10, 10), 320 wide. isStandard: 410 wide, text at x 60, 340 wide.
    // isExtended: 440 wide; the 72 pixel picture at x 15 puts the text at 95, 339 wide, and the
    // lines under the name at 79 or lower.
    switch (IconStyle) {
    case isNone:
        col.clientWidth = 340;
        image->hide();
        col.X = 10;
        col.Y = 10;
        col.W = col.clientWidth - 20;
        belowName = 60;
        break;
    case isStandard: {
        col.clientWidth -= 30;
        const QPixmap pixmap = icon.pixmap(32, 32);
        image->setPixmap(pixmap);
        image->setGeometry(13, image->y(), pixmap.width(), pixmap.height());
        col.X = 60;
        col.Y = 12;
        col.W = col.clientWidth - 70;
        belowName = 66;
        break;
    }
    case isExtended: {
        const QImage picture = ShadowedIcon(icon.pixmap(32, 32).toImage());
        image->setPixmap(QPixmap::fromImage(picture));
        image->resize(picture.size());
        col.X = image->x() + image->width() + 8;
        col.Y = 24;
        col.W = col.clientWidth - col.X - 6;
        belowName = image->y() + image->height();
        break;
    }
    }
    nameLabel->resize(col.W, nameLabel->height());
    col.Place(nameLabel, name, 10);
    // The lines under the name start no higher than belowName, so a short name cannot pull them up
    // beside the picture.
    col.Y = std::max(col.Y, belowName);
    for (TStySimpleLabel* l : {version, description, copyrightLabel})
        l->resize(col.W, l->height());

    col.Place(version, VersionText(), 4);
    // With UseResInfo and a blank item 5, Place adds no 24 pixel gap, unlike the branch with no
    // description.
    if (!StyIsBlank(Description))
        col.Place(description, Description, 24);
    else if (UseResInfo)
        col.Place(description, StyVersionInfo(5), 24);
    else
        col.Y += 24;
    col.Place(copyrightLabel, copyright, 1);
    // The gap after the link is 3 when an e-mail line follows and 6 when it is the last.
    const int jumpGap = StyIsBlank(EMail) ? 6 : 3;
    if (!StyIsBlank(Jump)) {
        col.Place(jump, Jump, jumpGap);
    } else {
        // A missing link still takes its gap, so the separator's height does not depend on it.
        col.Y += jumpGap;
        jump->hide();
    }
    if (!StyIsBlank(EMail)) {
        col.Place(email, EMail, 6);
    } else {
        col.Y += 6;
        email->hide();
    }
    separator->setGeometry(col.X, col.Y, col.W, 2);
    col.Y += 9;

    // Captions are 150 wide, and the values start directly to their right.
    col.W = 150;
    const bool nt = StyIsNTPlatform();
    col.Place(captions, StyAboutSystemCaptions(nt), 0);
    col.X += captions->width();
    col.Place(values,
              StyAboutSystemValues(nt, StyTotalPhysMemory(), StyFreeSystemResources(), StyProcessorCount(),
                                   StyProcessorName()),
              0);
    // Neither system label advanced Y, so the taller one sets the place of the buttons, 24 below.
    col.Y += std::max(captions->height(), values->height()) + 24;

    // OK sits 6 pixels in from the right edge, and the second button 6 pixels to its left.
    ok->move(col.clientWidth - ok->width() - 6, col.Y);
    second->move(ok->x() - second->width() - 6, col.Y);
    if (ShowHints && !Hints.isEmpty()) {
        // Hint 0 is OK's, 1 the second button's and 2 the picture's; value() gives an empty text
        // for a missing entry.
        ok->setToolTip(Hints.value(0));
        second->setToolTip(Hints.value(1));
        image->setToolTip(Hints.value(2));
    }
    // The form ends 6 pixels below the buttons.
    form.resize(col.clientWidth, ok->y() + ok->height() + 6);

    // The exec result is not used: a built box always returns true.
    ShowForm(&form, reference, Text(SStyInfo) + qv::ApplicationTitle() + Text(SStyEllipsis), back, styler, second);
    return true;
}

// ---------------------------------------------------------------------------

QString StyAboutSystemCaptions(bool ntPlatform)
{
    return StyFormatText(SStyTwoLines,
                         {Text(SStyAvailableMemory), Text(ntPlatform ? SStyPlatformCPU : SStySystemResources)});
}

QString StyAboutSystemValues(bool ntPlatform, uint64_t totalPhysBytes, int freeResources, int processors,
                             const QString& processorName)
{
    // Kilobytes of the 64-bit total: machines beyond 4 GB do not wrap.
    const auto kb = static_cast<long long>(qv::Round(static_cast<double>(totalPhysBytes) / 1024.0));
    // Without NT the values are memory and free resources; on NT they are memory, processor count
    // and processor name.
    if (!ntPlatform)
        return StyFormatText(SStyMemoryAndResources, {kb, freeResources, Text(SStyFree)});
    return StyFormatText(SStyMemoryAndProcessors,
                         {kb, processors, processorName + QChar(' ') + Text(SStyOrCompatible)});
}
