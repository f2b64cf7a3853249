// The gallery pages of the buttons and dialogs: every button style in every
// state, the drop-down button with its menu, the styled caption strip and
// the form back, and the about box in its three icon styles. The widgets
// paint themselves; the pages show what they painted.
#include "tools/stygallery/gallery_pages.h"

#include "styled/about_dialog.h"
#include "styled/button_style_names.h"
#include "styled/buttons.h"
#include "styled/form_styling.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>

using namespace gallery;

namespace {

// Draws `w` (not shown) at (x, y) of the page.
void Place(QImage& page, QWidget& w, int x, int y)
{
    // Builds four gallery pages as images: button styles, drop-down menus, styled forms and about
    // boxes. Each page function starts from a blank image with a heading and creates short-lived
    // widgets on the stack or under unique_ptr. It paints them into the image with Place or a
    // grab, and adds text notes through a canvas; the widgets are destroyed when the function
    // returns. ButtonAndDialogPages only pairs each page name with its function, so a page is
    // built only when the caller invokes it.
    QPainter p(&page);
    // The painter lives only for this call and is released on return, so a later Place or canvas
    // can paint on the same page.
    w.render(&p, QPoint(x, y), QRegion(), QWidget::DrawChildren);
}

// A page of `w` x `h` with `heading` at its top.
QImage HeadedPage(int w, int h, const QString& heading)
{
    QImage img = NewPage(w, h);
    TStyCanvas c(&img);
    Heading(c, 10, 6, heading);
    return img;
}

void Hover(QWidget& w)
{
    // The enter event uses point (2, 2) as the local, window and screen position, so the widget
    // takes its mouse-over state without a real cursor. No leave event follows, so the state
    // remains for the render.
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&w, &e);
}

QImage ButtonStatesPage()
{
    const char* const states[] = {"normal", "mouse above", "pressed", "disabled", "default"};
    const char* const contents[] = {"caption", "glyph", "both"};
    // Fifteen 70-pixel columns (five states times three contents) start at x 120. The themed block
    // therefore starts at 120 + 1050 + 20 = 1190, and the page is 1190 + 350 + 10 = 1550 wide. The
    // height allows 14 rows of 32 pixels.
    constexpr int cellW = 70, cellH = 32, left = 120, themedLeft = left + 15 * cellW + 20;
    QImage img = NewPage(themedLeft + 5 * cellW + 10, 90 + 14 * cellH + 10);
    {
        TStyCanvas c(&img);
        Heading(c, 10, 6, QStringLiteral("Styled buttons: each style in each state, with caption, glyph or both; "
                                         "right: the visual style"));
        // Each state heading sits above its three content columns; for example, the pressed
        // heading (s = 2) starts at 120 + 2 * 3 * 70 = 540.
        for (int s = 0; s < 5; ++s)
            Note(c, left + s * 3 * cellW, 34, QString::fromLatin1(states[s]));
        for (int i = 0; i < 15; ++i)
            Note(c, left + i * cellW, 54, QString::fromLatin1(contents[i % 3]));
        for (int i = 0; i < 5; ++i)
            Note(c, themedLeft + i * cellW, 54, QString::fromLatin1(states[i]));
        // The loop runs over the enum as integers from ubsWin31 to ubsWin40Ext, so the rows follow
        // the enum's values. Each name is placed 6 pixels below its button row, which starts at 74
        // + style * 32.
        for (int style = ubsWin31; style <= ubsWin40Ext; ++style)
            Note(c, 10, 80 + style * cellH, StyButtonStyleName(static_cast<TStyUserButtonStyle>(style)));
    }
    const QImage glyph = SampleGlyph();
    // state: 0 up, 1 hover, 2 down, 3 disabled, 4 default, as the columns are headed.
    auto make = [&](int style, int content, bool themedFace, int state) {
        // Each button is owned only by this unique_ptr and is destroyed right after Place has
        // painted it. Its size leaves 6 pixels between neighbouring cells.
        auto b = std::make_unique<TStyCustomButton>();
        b->resize(cellW - 6, cellH - 6);
        b->SetButtonStyle(static_cast<TStyUserButtonStyle>(style));
        b->SetCtlXP(themedFace);
        b->setText(QStringLiteral("&Start"));
        b->setFont(TextFont(12));
        // Content 0 shows the caption only, 1 the glyph only, and 2 both. The glyph is set for 1
        // and 2, and the caption is used for 0 and 2.
        if (content != 0)
            b->SetGlyph(glyph);
        b->SetUseCaption(content != 1);
        switch (state) {
        case 1: Hover(*b); break;
        case 2: b->setDown(true); break;
        case 3: b->setEnabled(false); break;
        case 4: b->setDefault(true); break;
        default: break;
        }
        return b;
    };
    for (int style = ubsWin31; style <= ubsWin40Ext; ++style) {
        const int y = 74 + style * cellH;
        for (int state = 0; state < 5; ++state)
            for (int content = 0; content < 3; ++content) {
                auto b = make(style, content, false, state);
                // The column index is state * 3 + content, so the pressed button with glyph only
                // lands at x 120 + 7 * 70 = 610.
                Place(img, *b, left + (state * 3 + content) * cellW, y);
            }
        for (int state = 0; state < 5; ++state) {
            // The themed block shows only the caption-and-glyph content, one column per state.
            auto b = make(style, 2, true, state);
            Place(img, *b, themedLeft + state * cellW, y);
        }
    }
    return img;
}

// The window with a drop-down button, and the menu where it pops up.
QImage DropDownPage()
{
    QImage img = HeadedPage(880, 330, QStringLiteral("Drop-down buttons: the menu at the bottom-left corner, at the "
                                                     "top-right corner with an indent of 6, and a combo face"));
    for (int right = 0; right < 2; ++right) {
        QWidget window;
        window.resize(230, 60);
        window.setAutoFillBackground(true);
        auto* button = new TStyButton(&window);
        button->setGeometry(20, 18, 110, 26);
        button->setText(QStringLiteral("Auswertung"));
        button->SetCtlXP(false);
        button->ButtonLayout()->SetArrow(true);
        button->SetDropDownRight(right == 1);
        button->SetDropDownIndent(right == 1 ? 6 : 0);
        QMenu menu;
        for (const char* text : {"Drucken", "Vorschau", "Als PDF speichern"})
            menu.addAction(QString::fromUtf8(text));
        button->SetDropDownMenu(&menu);
        // The button is drawn pressed so it appears that way next to its menu.
        button->setDown(true);
        const int x = 10 + right * 380, y = 50;
        Place(img, window, x, y);
        // DropDownPoint is in global coordinates. Subtracting the window's global origin makes it
        // relative to the window, and adding the window's place on the page, (10, 50) or (390,
        // 50), gives the position where the menu is painted.
        const QPoint at = button->DropDownPoint() - window.mapToGlobal(QPoint(0, 0));
        // The menu is never shown, so it is polished and sized here before render paints it.
        menu.ensurePolished();
        menu.adjustSize();
        QPainter p(&img);
        menu.render(&p, QPoint(x, y) + at);
    }
    // Combo buttons at a combo box's button size, without and with the
    // visual style: normal, mouse above, pressed, disabled.
    for (int themed = 0; themed < 2; ++themed) {
        QWidget holder;
        holder.resize(200, 40);
        holder.setAutoFillBackground(true);
        // Four buttons 40 pixels apart, at x 10, 50, 90 and 130, in the order normal, mouse above,
        // pressed, disabled. The unstyled holder lands at x 10 and the styled one at x 450.
        for (int state = 0; state < 4; ++state) {
            auto* combo = new TStyCustomButton(&holder);
            combo->setGeometry(10 + 40 * state, 8, 20, 22);
            combo->SetButtonStyle(ubsCombo);
            combo->SetCtlXP(themed == 1);
            if (state == 1)
                Hover(*combo);
            if (state == 2)
                combo->setDown(true);
            if (state == 3)
                combo->setEnabled(false);
        }
        Place(img, holder, 10 + 440 * themed, 250);
    }
    TStyCanvas c(&img);
    Note(c, 10, 295, QStringLiteral("ubsCombo without the visual style: its arrow only"));
    Note(c, 450, 295, QStringLiteral("ubsCombo with the visual style: the drop-down button"));
    Note(c, 10, 310, QStringLiteral("(normal, mouse above, pressed, disabled)"));
    return img;
}

// A 24 x 24 tile of the back: a light checker with a dot.
QImage BackTile()
{
    // The tile is a checker: the top-left and bottom-right 12 x 12 quarters are filled in the
    // darker blue, and a dot from 9 to 15 sits in the middle.
    QImage tile(24, 24, QImage::Format_RGB32);
    tile.fill(StyToQColor(StyRGB(214, 226, 240)));
    TStyCanvas c(&tile);
    c.Brush = TStyBrush{StyRGB(190, 208, 232), bsSolid, {}};
    c.FillRect(TRect(0, 0, 12, 12));
    c.FillRect(TRect(12, 12, 24, 24));
    c.Pen = TStyPen{StyRGB(120, 150, 200), 1, psSolid};
    c.Brush.Color = StyRGB(150, 180, 220);
    c.Ellipse(9, 9, 15, 15);
    return tile;
}

QImage FormsPage()
{
    QImage img = HeadedPage(900, 330, QStringLiteral("Form styler: the caption strip (active, inactive with and "
                                                     "without the gradient); form back: a tiled picture"));
    struct Strip {
        const char* title;
        bool active;
        bool inactiveGradient;
    };
    const Strip strips[] = {{"Messung - aktiv", true, false},
                            {"Inaktiv, mit Verlauf", false, true},
                            {"Inaktiv, ohne Verlauf", false, false}};
    // The three forms are grabbed 295 pixels apart, at x 10, 305 and 600.
    for (int i = 0; i < 3; ++i) {
        QDialog form;
        form.setWindowTitle(QString::fromUtf8(strips[i].title));
        form.resize(260, 70);
        auto* content = new QLabel(QStringLiteral("Inhalt des Fensters"), &form);
        content->move(8, 8);
        content->adjustSize();
        auto* styler = new TStyFormStyler(&form);
        // Only the second strip adds fsInactiveGradient to the styler's options. Loaded is called
        // only after all settings are made.
        styler->SetOptions(styler->Options() | (strips[i].inactiveGradient ? fsInactiveGradient : 0u));
        styler->Font3D()->SetStyle(tdRaised);
        styler->Loaded();
        // Only the active strip is shown, activated and given one event pass before the grab; the
        // other two are grabbed without ever being shown.
        if (strips[i].active) {
            form.show();
            form.activateWindow();
            QApplication::processEvents();
        }
        QImage shot = form.grab().toImage();
        QPainter(&img).drawImage(10 + i * 295, 40, shot);
    }

    // The list is declared before the form, so it is destroyed after the form and the back that
    // holds a pointer to it.
    auto list = std::make_unique<TStyImageList>();
    auto* item = static_cast<TStyImageListItem*>(list->Items(list->Add()));
    item->SetWidth(24);
    item->SetHeight(24);
    item->Add(BackTile());
    QWidget form;
    form.resize(420, 160);
    auto* back = new TStyBack(&form);
    back->SetImageList(list.get());
    back->Loaded();
    auto* label = new QLabel(QStringLiteral("Transparent controls show the back"), &form);
    label->move(20, 20);
    label->adjustSize();
    for (int i = 0; i < 3; ++i) {
        auto* b = new TStyCustomButton(&form);
        b->setGeometry(20 + i * 110, 110, 100, 28);
        b->SetCtlXP(false);
        // Three styles, each captioned with its own name, are placed on the tiled back.
        b->SetButtonStyle(i == 0 ? ubsExplorer : i == 1 ? ubsOfficeTransp : ubsWin40);
        b->setText(StyButtonStyleName(b->ButtonStyle()));
    }
    QPainter(&img).drawImage(10, 150, form.grab().toImage());
    return img;
}

// The box as `dlg` builds it, grabbed while it shows.
QImage AboutShot(TStyAboutDlg& dlg)
{
    QImage shot;
    // Execute passes the built dialog to OnCustomize. The zero-time timer then grabs the dialog on
    // a later event-loop pass and accepts it. If OnCustomize is never called, shot stays a null
    // image.
    dlg.OnCustomize = [&shot](QDialog* form) {
        // The timer uses form as its context object, so it is dropped if the form is destroyed
        // before it fires.
        QTimer::singleShot(0, form, [form, &shot] {
            shot = form->grab().toImage();
            form->accept();
        });
    };
    dlg.Execute();
    return shot;
}

QImage AboutPage()
{
    QImage img = HeadedPage(1250, 400, QStringLiteral("About box: icon styles extended, standard and none; below "
                                                      "with the caption strip, a back and a second button"));
    const TStyAboutIconStyle styles[] = {isExtended, isStandard, isNone};
    const char* const names[] = {"isExtended", "isStandard", "isNone"};
    int x = 10, rowHeight = 0;
    for (int i = 0; i < 3; ++i) {
        TStyAboutDlg dlg;
        dlg.IconStyle = styles[i];
        dlg.Appname = QStringLiteral("Dezizoduvorare-\n\rSoftware");
        dlg.Version = QStringLiteral(" 1. 0. 0. 1");
        dlg.Description = QStringLiteral("Zeitmessung für Läufe von Sportlern");
        dlg.Copyright = QStringLiteral("\rCopyright © Ordan");
        // Only the first box gets a link and only the first two get an e-mail address, so the
        // three columns also differ in those lines.
        dlg.Jump = i == 0 ? QStringLiteral("https://dezizoduvorare.example") : QString();
        dlg.EMail = i < 2 ? QStringLiteral("info@dezizoduvorare.example") : QString();
        const QImage shot = AboutShot(dlg);
        QPainter(&img).drawImage(x, 50, shot);
        TStyCanvas c(&img);
        Note(c, x, 34, QString::fromLatin1(names[i]));
        // Boxes are packed left to right 20 pixels apart. rowHeight keeps the tallest one, which
        // sets where the second section starts.
        x += shot.width() + 20;
        rowHeight = std::max(rowHeight, shot.height());
    }

    auto list = std::make_unique<TStyImageList>();
    auto* item = static_cast<TStyImageListItem*>(list->Items(list->Add()));
    item->SetWidth(24);
    item->SetHeight(24);
    item->Add(BackTile());
    TStyAboutDlg dlg;
    dlg.Appname = QStringLiteral("Quorvelstange");
    dlg.AppNameSize = 18;
    dlg.Version = QStringLiteral("Version 1.0");
    dlg.CaptionFill = true;
    dlg.SetImageList(list.get());
    dlg.CustomButton = QStringLiteral("System...");
    dlg.SetCaptionTitle(QStringLiteral("Über Quorvelstange"));
    const QImage shot = AboutShot(dlg);
    // The first image is only 400 pixels high, so a new page is built to fit both parts. With a
    // row 300 high and a second box 250 high, the page is 50 + 300 + 30 + 250 + 10 = 640 high, and
    // the second box starts at y 380.
    QImage page = NewPage(img.width(), 50 + rowHeight + 30 + shot.height() + 10);
    QPainter p(&page);
    p.drawImage(0, 0, img);
    p.drawImage(10, 50 + rowHeight + 30, shot);
    return page;
}

} // namespace

std::vector<TGalleryPage> ButtonAndDialogPages()
{
    // Each entry pairs a page name with its function; no page is built until the caller invokes
    // the function.
    return {
        {QStringLiteral("button_controls"), ButtonStatesPage},
        {QStringLiteral("drop_down"), DropDownPage},
        {QStringLiteral("form_styling"), FormsPage},
        {QStringLiteral("about_box"), AboutPage},
    };
}
