// The gallery pages of the styled controls: every label style on light and
// dark ground, the looks of disabled, rotated, wrapped and blinking labels,
// simple and link labels, bevel panels in every mode, and the program's own
// time displays and socket captions.
#include "tools/stygallery/gallery_pages.h"

#include "platform/fonts.h"
#include "platform/paths.h"
#include "styled/labels.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <functional>
#include <memory>

namespace {

// Builds the gallery pages of labels, bevel panels and the program's time displays as widget trees
// rendered to images. NewPage, Heading and Note here work on a palette-filled QWidget page with
// real TStyLabel children, not on an image. Each page function fills its page, and Shot then
// renders the page once into an RGB32 image. Label is the common path: it places a label, applies
// font and colour, runs an optional customiser and sets the caption last. ControlPages pairs each
// page name with its function, so pages are built only when asked for.
constexpr TColor PageColor = StyRGB(236, 233, 216);
constexpr TColor DarkColor = StyRGB(40, 48, 64);

QFont Font(int pixels, bool bold = false)
{
    QFont f = StyMakeFont(QStringLiteral("Liberation Sans"), -pixels);
    f.setBold(bold);
    return f;
}

// A page: a widget in the page colour that is rendered to an image.
std::unique_ptr<QWidget> NewPage(int w, int h)
{
    auto page = std::make_unique<QWidget>();
    page->resize(w, h);
    // The Window colour together with autoFillBackground makes the render fill the whole page with
    // PageColor before any children are drawn.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, StyToQColor(PageColor));
    page->setPalette(pal);
    return page;
}

QImage Shot(QWidget& page)
{
    // The page is never shown, so it is polished here and its own layout, if it has one, is
    // activated. This settles the geometry before render paints the page at its current size.
    page.ensurePolished();
    if (QLayout* l = page.layout())
        l->activate();
    QImage img(page.size(), QImage::Format_RGB32);
    page.render(&img);
    return img;
}

// A ground of its own colour inside a page.
QWidget* Ground(QWidget* parent, const QRect& r, TColor color)
{
    auto* w = new QWidget(parent);
    // Children of a ground take coordinates relative to it; LabelStylesPage relies on this to line
    // up its dark column.
    w->setGeometry(r);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, StyToQColor(color));
    w->setPalette(pal);
    return w;
}

TStyLabel* Label(QWidget* parent, int x, int y, const QString& caption, const QFont& font, TColor color,
                 const std::function<void(TStyLabel&)>& set = {})
{
    auto* l = new TStyLabel(parent);
    l->move(x, y);
    l->SetLabelFont(font);
    l->SetFontColor(color);
    // set may be empty. When given, it runs after the font and colour and before the caption, so
    // the caption is set with every customisation already in place.
    if (set)
        set(*l);
    l->SetCaption(caption);
    return l;
}

void Heading(QWidget* page, int x, int y, const QString& text)
{
    Label(page, x, y, text, Font(14, true), clNavy);
}

void Note(QWidget* page, int x, int y, const QString& text) { Label(page, x, y, text, Font(11), clBlack); }

// Indexed by the numeric TStyThreeDStyle value, both in the loops below and for the simple labels.
// The order must therefore follow the enum's values, starting at tdNone as index 0.
const char* const StyleNames[] = {"tdNone", "tdSunken", "tdRaised", "tdSunkenShadow", "tdRaisedShadow",
                                  "tdPColorSunken", "tdPColorRaised", "tdShadow", "tdOutline", "tdExtrude",
                                  "tdExtrudeEnh"};

void SetEffect(TStyFxCaption* fx, int style)
{
    fx->SetStyle(static_cast<TStyThreeDStyle>(style));
    fx->SetLightDepth(1);
    // Depends on the extrude styles being the last enum values: tdExtrude and every style after it
    // get a shadow depth of 4, all others 2. Only tdExtrudeEnh gets the dark blue shadow colour.
    fx->SetShadowDepth(style >= tdExtrude ? 4 : 2);
    fx->SetLightColor(clWhite);
    fx->SetShadowColor(style == tdExtrudeEnh ? StyRGB(0, 0, 96) : clGray);
    fx->SetOrientation(toBottomRight);
}

QImage LabelStylesPage()
{
    auto page = NewPage(900, 720);
    Heading(page.get(), 10, 6, QStringLiteral("Labels: every 3D style, transparent on light and dark ground, opaque, bevelled"));
    // The dark column is a child ground that starts at y 30, so its labels are placed at y - 30.
    // For example, the tdSunken row at page y 56 + 59 = 115 is placed at 85 inside the column.
    QWidget* dark = Ground(page.get(), QRect(370, 30, 200, 680), DarkColor);
    Note(page.get(), 160, 34, QStringLiteral("transparent, light ground"));
    Label(dark, 10, 4, QStringLiteral("transparent, dark ground"), Font(11), clWhite);
    Note(page.get(), 590, 34, QStringLiteral("opaque Color, and inside raised and lowered rings"));
    for (int s = tdNone; s <= tdExtrudeEnh; ++s) {
        const int y = 56 + s * 59;
        Note(page.get(), 10, y + 10, QString::fromLatin1(StyleNames[s]));
        // The shared effect also sets a light yellow Color, which is visible only where a label is
        // made opaque.
        const auto effect = [s](TStyLabel& l) {
            SetEffect(l.FontFX(), s);
            l.SetColor(StyRGB(255, 220, 120));
        };
        Label(page.get(), 160, y, QStringLiteral("Label 12:34"), Font(24, true), clNavy, effect);
        Label(dark, 10, y - 30, QStringLiteral("Label 12:34"), Font(24, true), StyRGB(120, 200, 255), effect);
        // The opaque and bevel variants apply the shared effect and then change settings. The
        // bevel variant replaces the yellow with white and adds a lowered inner ring and a raised
        // outer ring.
        Label(page.get(), 590, y, QStringLiteral("Opaque"), Font(24, true), clNavy, [&](TStyLabel& l) {
            effect(l);
            l.SetTransparent(false);
        });
        Label(page.get(), 720, y, QStringLiteral("Bevel"), Font(24, true), clNavy, [&](TStyLabel& l) {
            effect(l);
            l.SetTransparent(false);
            l.SetColor(clWhite);
            l.Bevel()->SetStyleInner(bvLowered);
            l.Bevel()->SetStyleOuter(bvRaised);
        });
    }
    return Shot(*page);
}

QImage LabelLooksPage()
{
    auto page = NewPage(960, 780);
    QWidget* p = page.get();

    Heading(p, 10, 6, QStringLiteral("Disabled: the label's own style in grey, unless DisabledStyle says otherwise"));
    const char* const disabled[] = {"dsAuto", "dsStandard", "ds3d", "dsNone"};
    for (int d = 0; d < 4; ++d) {
        Note(p, 10 + d * 200, 30, QString::fromLatin1(disabled[d]));
        // d follows the order of the names above and is cast directly, so that array must match
        // TStyDisabledStyle's values.
        Label(p, 10 + d * 200, 46, QStringLiteral("Disabled"), Font(24, true), clNavy, [d](TStyLabel& l) {
            SetEffect(l.FontFX(), tdRaised);
            l.FontFX()->SetDisabledStyle(static_cast<TStyDisabledStyle>(d));
            l.setEnabled(false);
        });
    }

    Heading(p, 10, 90, QStringLiteral("Rotated in a bevel (auto-size off): angle and alignment"));
    struct Turn {
        int angle;
        TStyAlignment alignment;
        const char* name;
    };
    const Turn turns[] = {{0, agCenter, "0, centre"},       {45, agCenter, "45, centre"},
                          {90, agBottomLeft, "90, bottom left"}, {90, agTopRight, "90, top right"},
                          {180, agCenter, "180, centre"},   {270, agTopLeft, "270, top left: PosX 30, PosY 8"}};
    for (int i = 0; i < 6; ++i) {
        const Turn& t = turns[i];
        Note(p, 10 + i * 150, 114, QString::fromLatin1(t.name));
        Label(p, 10 + i * 150, 130, QStringLiteral("Rotated"), Font(18, true), clMaroon, [&t](TStyLabel& l) {
            // Auto-size is off, so every rotated caption sits in the same 130 x 110 bevelled box
            // and only the angle and alignment change between columns.
            l.SetAutoSize(false);
            l.resize(130, 110);
            l.Bevel()->SetStyleInner(bvLowered);
            l.FontFX()->SetStyle(tdSunken);
            l.FontFX()->SetAngle(t.angle);
            l.SetAlignment(t.alignment);
            // top left keeps the start the caption is given
            if (t.alignment == agTopLeft)
                l.FontFX()->SetPos(30, 8);
        });
    }

    Heading(p, 10, 256, QStringLiteral("Multi-line text in fixed boxes, a single line, an end ellipsis"));
    const QString text = QStringLiteral("A label wraps its words when MultiLine is on.");
    const TStyAlignment places[] = {agTopLeft, agCenter, agBottomRight};
    const char* const placeNames[] = {"multi-line, top left", "multi-line, centre", "multi-line, bottom right"};
    for (int i = 0; i < 3; ++i) {
        Note(p, 10 + i * 190, 280, QString::fromLatin1(placeNames[i]));
        Label(p, 10 + i * 190, 296, text, Font(14), clBlack, [&](TStyLabel& l) {
            // Three fixed 170 x 90 white boxes with a standard bevel differ only in alignment,
            // showing where the wrapped lines are placed.
            l.SetAutoSize(false);
            l.resize(170, 90);
            l.SetTransparent(false);
            l.SetColor(clWhite);
            l.Bevel()->SetMode(bmStandard);
            l.SetMultiLine(true);
            l.SetAlignment(places[i]);
        });
    }
    Note(p, 580, 280, QStringLiteral("single line, cut at the edge"));
    Label(p, 580, 296, text, Font(14), clBlack, [](TStyLabel& l) {
        l.SetAutoSize(false);
        l.resize(170, 40);
        l.SetTransparent(false);
        l.SetColor(clWhite);
        l.SetAlignment(agCenterLeft);
    });
    Note(p, 770, 280, QStringLiteral("loEndEllipsis"));
    // This box differs from the previous single-line box only in setting loEndEllipsis.
    Label(p, 770, 296, text, Font(14), clBlack, [](TStyLabel& l) {
        l.SetAutoSize(false);
        l.resize(170, 40);
        l.SetTransparent(false);
        l.SetColor(clWhite);
        l.SetAlignment(agCenterLeft);
        l.SetOptions(loEndEllipsis);
    });

    Heading(p, 10, 402, QStringLiteral("Blink phases: shown, dark with TwinkleColor clNone, dark with clRed"));
    for (int i = 0; i < 3; ++i) {
        Note(p, 10 + i * 200, 426, QString::fromLatin1(i == 0 ? "shown" : i == 1 ? "dark, clNone" : "dark, clRed"));
        TStyLabel* l = Label(p, 10 + i * 200, 442, QStringLiteral("12:34"), Font(30, true), clGreen, [i](TStyLabel& l) {
            l.SetAutoSize(false);
            l.resize(150, 44);
            l.SetTransparent(false);
            l.SetColor(clBlack);
            l.SetAlignment(agCenter);
            l.Bevel()->SetStyleInner(bvLowered);
            l.SetTwinkleColor(i == 2 ? clRed : clNone);
        });
        // Twinkle is switched on after the label is set up. For the two dark columns, the timer
        // handler is then called once by hand, with the timer as sender, so the render captures
        // the dark phase without waiting for the timer.
        l->SetTwinkle(true);
        if (i > 0)
            l->TwinkleTimer()->OnTimer(l->TwinkleTimer());
    }

    Heading(p, 10, 510, QStringLiteral("Simple labels: Font3D styles; links"));
    // These are TStyThreeDStyle values stored as int; each one is also used to index StyleNames
    // for its caption.
    const int simpleStyles[] = {tdNone, tdSunken, tdRaised, tdShadow, tdOutline};
    for (int i = 0; i < 5; ++i) {
        auto* s = new TStySimpleLabel(p);
        s->move(10 + i * 170, 540);
        s->SetLabelFont(Font(22, true));
        s->SetFontColor(clTeal);
        s->Font3D()->SetStyle(static_cast<TStyThreeDStyle>(simpleStyles[i]));
        s->Font3D()->SetShadowDepth(2);
        s->Font3D()->SetLightColor(clWhite);
        s->SetCaption(QString::fromLatin1(StyleNames[simpleStyles[i]]));
    }
    const char* const links[] = {"www.example.com", "info@example.com", "pressed link", "disabled after a failed open"};
    for (int i = 0; i < 4; ++i) {
        auto* s = new TStySimpleLabel(p);
        s->move(10 + i * 230, 600);
        s->SetLabelFont(Font(14));
        s->SetCaption(QString::fromLatin1(links[i]));
        s->SetJumpMode(jmInternet);
        // A press without a matching release leaves the third link in its pressed look for the
        // render.
        if (i == 2) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(s, &press);
        }
        // The fourth link is disabled directly so it renders in its disabled look.
        if (i == 3)
            s->setEnabled(false);
    }
    Note(p, 10, 630, QStringLiteral("jmInternet links in InActiveColor, underlined; a pressed one in ActiveColor"));
    return Shot(*page);
}

QImage PanelsPage()
{
    auto page = NewPage(960, 560);
    QWidget* p = page.get();
    Heading(p, 10, 6, QStringLiteral("Bevel panels in every mode; children are laid out inside the bevel"));
    struct Panel {
        const char* name;
        std::function<void(TStyBevel&)> set;
    };
    // Each setter chains its calls with the comma operator, so they run left to right within one
    // statement. The last two entries share one setter and differ only in the Ctl3D setting made
    // in the loop below.
    const Panel panels[] = {
        {"custom lowered, width 3", [](TStyBevel& b) { b.SetStyleInner(bvLowered), b.SetWidthInner(3); }},
        {"custom raised, width 3", [](TStyBevel& b) { b.SetStyleInner(bvRaised), b.SetWidthInner(3); }},
        {"frame lowered, width 2", [](TStyBevel& b) { b.SetStyleOuter(bvFrameLowered), b.SetWidthOuter(2); }},
        {"frame raised, width 2", [](TStyBevel& b) { b.SetStyleOuter(bvFrameRaised), b.SetWidthOuter(2); }},
        {"normal, width 2", [](TStyBevel& b) { b.SetStyleInner(bvNormal), b.SetWidthInner(2); }},
        {"shadow",
         [](TStyBevel& b) {
             b.SetStyleInner(bvShadow), b.SetWidthInner(1), b.SetWidthOuter(4), b.SetBorderColor(clBlack);
         }},
        {"raised, frame, lowered",
         [](TStyBevel& b) {
             b.SetStyleOuter(bvRaised), b.SetStyleInner(bvLowered), b.SetWidthOuter(2), b.SetBorderWidth(3);
         }},
        {"standard single", [](TStyBevel& b) { b.SetMode(bmStandard), b.SetStandardStyle(lsSingle); }},
        {"standard lowered", [](TStyBevel& b) { b.SetMode(bmStandard), b.SetStandardStyle(lsLoweredExt); }},
        {"standard frame inset", [](TStyBevel& b) { b.SetMode(bmStandard), b.SetStandardStyle(lsFrameInset); }},
        {"standard double raised", [](TStyBevel& b) { b.SetMode(bmStandard), b.SetStandardStyle(lsDoubleRaised); }},
        {"edge etched", [](TStyBevel& b) { b.SetMode(bmEdge), b.SetEdgeStyle(etEtched); }},
        {"edge bump", [](TStyBevel& b) { b.SetMode(bmEdge), b.SetEdgeStyle(etBump); }},
        {"edge sunken, top and bottom",
         [](TStyBevel& b) { b.SetMode(bmEdge), b.SetEdgeStyle(etSunken), b.SetBorderSides(fsTop | fsBottom); }},
        {"windows, Ctl3D", [](TStyBevel& b) { b.SetMode(bmWindows); }},
        {"windows, no Ctl3D", [](TStyBevel& b) { b.SetMode(bmWindows); }},
    };
    // A 4 x 4 grid of 220 x 112 panels, spaced 235 pixels across and 128 down; for example, panel
    // 6 sits at (10 + 2 * 235, 36 + 128) = (480, 164).
    for (int i = 0; i < 16; ++i) {
        // The sixteenth entry is a status bar with Ctl3D switched off; all other entries are plain
        // bevel panels.
        auto* panel = i == 15 ? new TStyCustomStatusBar(p) : new TStyCustomBevelPanel(p);
        panel->SetBounds(10 + (i % 4) * 235, 36 + (i / 4) * 128, 220, 112);
        if (i == 15)
            panel->SetCtl3D(false);
        panels[i].set(*panel->Bevel());
        // Each panel gets a zero-margin layout holding one opaque, wrapped label that names its
        // setting.
        auto* layout = new QHBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* inside = new TStyLabel(panel);
        inside->SetLabelFont(Font(13));
        inside->SetAutoSize(false);
        inside->SetTransparent(false);
        inside->SetColor(StyRGB(255, 250, 230));
        inside->SetMultiLine(true);
        inside->SetAlignment(agCenter);
        inside->SetCaption(QString::fromLatin1(panels[i].name));
        layout->addWidget(inside);
    }
    return Shot(*page);
}

// The display font from beside the program or from the source tree.
void RegisterDisplayFont()
{
    // The copy beside the executable is tried first, then the one in the source tree. The search
    // stops at the first file that exists and registers at least one font, and does nothing if
    // neither does.
    for (const QString& path : {qv::ExecutableFolder() + QStringLiteral("res/DIGIRT__.TTF"),
                                QStringLiteral(QV_SOURCE_DIR "/res/DIGIRT__.TTF")})
        if (QFile::exists(path) && qv::AddFontResource(path) > 0)
            return;
}

QImage ProgramLabelsPage()
{
    // Registered before the time labels are created, so their font family can be found when they
    // are set up.
    RegisterDisplayFont();
    auto page = NewPage(720, 330);
    QWidget* p = page.get();
    Heading(p, 10, 6, QStringLiteral("The program's labels: stopwatch, a lane time, the socket captions"));

    // Shared setup for both time displays: pixels sets the font height and tracing sets the FontFX
    // Tracing value, while each caller sets opacity and size.
    const auto timeDisplay = [](TStyLabel& l, int pixels, int tracing) {
        QFont f(QStringLiteral("Digital Readout Thick"));
        f.setPixelSize(pixels);
        l.SetLabelFont(f);
        l.SetFontColor(clGreen);
        l.SetColor(clBlack);
        l.SetAutoSize(false);
        l.SetAlignment(agCenter);
        l.Bevel()->SetStyleInner(bvLowered);
        l.FontFX()->SetStyle(tdRaisedShadow);
        l.FontFX()->SetLightColor(clActiveBorder);
        l.FontFX()->SetShadowColor(clActiveBorder);
        l.FontFX()->SetTracing(tracing);
    };
    Note(p, 10, 34, QStringLiteral("stopwatch: opaque, Tracing 2"));
    // The default QFont passed here is replaced by timeDisplay inside the customiser.
    Label(p, 10, 50, QStringLiteral("00:01\u201923\u2019\u20194"), QFont(), clGreen, [&](TStyLabel& l) {
        timeDisplay(l, 33, 2);
        l.SetTransparent(false);
        l.resize(250, 50);
    });
    Note(p, 300, 34, QStringLiteral("lane time: transparent, Tracing 1"));
    Label(p, 300, 50, QStringLiteral("00:00\u201904\u2019\u2019250"), QFont(), clGreen, [&](TStyLabel& l) {
        timeDisplay(l, 40, 1);
        l.resize(360, 48);
    });
    Note(p, 10, 124, QStringLiteral("socket captions: tdSunken, Angle 90, agBottomLeft, Arial 12 px"));
    // Seven socket captions in 20 x 88 boxes, 60 pixels apart. The seventh has its own caption and
    // uses PosY 62 instead of 52.
    for (int k = 1; k <= 7; ++k) {
        const int x = 10 + (k - 1) * 60;
        const QString caption = k == 7 ? QStringLiteral("Startklappe") : QStringLiteral("Buchse %1").arg(k);
        Label(p, x, 144, caption, StyMakeFont(QStringLiteral("Arial"), -12), clWindowText, [k](TStyLabel& l) {
            l.SetAutoSize(false);
            l.resize(20, 88);
            l.FontFX()->SetStyle(tdSunken);
            l.FontFX()->SetAngle(90);
            l.FontFX()->SetPosX(1);
            l.FontFX()->SetPosY(k == 7 ? 62 : 52);
            l.SetAlignment(agBottomLeft);
        });
        // A check box is placed over the top-left corner of each caption box, and the first three
        // are checked.
        auto* box = new QCheckBox(p);
        box->setGeometry(x, 144, 20, 20);
        box->setChecked(k <= 3);
    }
    return Shot(*page);
}

} // namespace

std::vector<TGalleryPage> ControlPages()
{
    // Each entry pairs a page name with its function; a page is built only when its function is
    // called.
    return {
        {QStringLiteral("label_styles"), LabelStylesPage},
        {QStringLiteral("label_looks"), LabelLooksPage},
        {QStringLiteral("panels"), PanelsPage},
        {QStringLiteral("program_labels"), ProgramLabelsPage},
    };
}
