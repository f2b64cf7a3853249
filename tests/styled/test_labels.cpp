// The styled labels on pixels: background, bevel and clip, alignment,
// rotation, single lines, the accelerator prefix, the disabled look and the
// blink phases; then repainting, auto-sizing, blinking on both kinds of
// timer, the font rules of rotated text, the accelerator and the links.
#include "styled/labels.h"

#include "platform/font_files.h"
#include "styled/application.h"
#include "tests/styled/pixel_test.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <memory>

using namespace qvtest;

namespace {

// Adds nothing to PixelTest; the tests here use the pixel helpers from pixel_test.h (RenderWidget,
// At, InkBox, GlyphBox) and compare colours and ink boxes.
class LabelTest : public PixelTest {};

// A fixed-size label with the box font in black on yellow.
std::unique_ptr<TStyLabel> BoxLabel(const QString& caption, int w, int h)
{
    auto l = std::make_unique<TStyLabel>();
    l->SetLabelFont(BoxFont());
    l->SetFontColor(clBlack);
    l->SetColor(clYellow);
    // Auto-size goes off before the resize. The auto-size test shows that with it on, SetCaption
    // resizes the label to fit its text, which would undo the chosen w x h.
    l->SetAutoSize(false);
    l->resize(w, h);
    l->SetCaption(caption);
    return l;
}

// A shown window holding one label.
struct Shown {
    QWidget host;
    TStyLabel* label;
    explicit Shown(bool transparent)
    {
        host.resize(200, 100);
        // Parented to host, which deletes it, so Shown keeps only a raw pointer.
        label = new TStyLabel(&host);
        label->SetLabelFont(BoxFont());
        // Auto-size off first, so the 100 x 40 bounds set next survive the caption set after them.
        label->SetAutoSize(false);
        label->SetBounds(10, 10, 100, 40);
        label->SetTransparent(transparent);
        label->SetCaption(QStringLiteral("A"));
        host.show();
        // The window must be exposed and its pending events drained, so that paints counted later
        // come only from the change a test makes.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(LabelTest, TransparentLabelLeavesItsBackgroundOpaqueOneFillsWithColor)
{
    struct Case {
        bool transparent;
        TColor corner;
    };
    // The transparent label shows the white backdrop at its corner, while the opaque one fills it
    // with its own yellow. The text lands on the same glyph box either way.
    for (const Case& k : {Case{true, clWhite}, Case{false, clYellow}}) {
        auto l = BoxLabel(QStringLiteral("A"), 60, 30);
        l->SetTransparent(k.transparent);
        // WA_OpaquePaintEvent tells Qt the widget paints every pixel itself, so the attribute must
        // follow the transparency setting exactly.
        EXPECT_EQ(l->testAttribute(Qt::WA_OpaquePaintEvent), !k.transparent);
        const QImage img = RenderWidget(*l);
        EXPECT_EQ(At(img, 55, 25), k.corner) << k.transparent;
        EXPECT_EQ(InkBox(img, clBlack), GlyphBox(0, 0)) << k.transparent;
    }
    // nothing at all for a transparent label without text or bevel
    auto empty = BoxLabel(QString(), 20, 20);
    EXPECT_TRUE(empty->IsPaintEmpty());
    // The label is rendered over lime; ink of lime over the whole 20 x 20 shows that not one pixel
    // was drawn.
    const QImage img = RenderWidget(*empty, clLime);
    EXPECT_EQ(InkBox(img, clLime), TRect(0, 0, 20, 20));
}

TEST_F(LabelTest, BevelFramesTheTextWhichIsClippedToTheInside)
{
    auto l = BoxLabel(QStringLiteral("AAAA"), 30, 24);
    l->SetTransparent(false);
    l->Bevel()->SetStyleInner(bvLowered);
    l->Bevel()->SetWidthInner(2);
    const QImage img = RenderWidget(*l);
    // A lowered bevel puts the shadow colour on the top and left edges and the highlight on the
    // bottom and right ones.
    EXPECT_EQ(At(img, 0, 0), Shadow) << "lowered: shadow at the top left";
    EXPECT_EQ(At(img, 29, 23), Highlight);
    const TRect ink = InkBox(img, clBlack);
    EXPECT_EQ(ink.Left, 3) << "the text starts inside the bevel";
    EXPECT_EQ(ink.Top, 4);
    // 28 is the width of 30 less the inner bevel of 2. Four glyphs would run far past that, so
    // this edge shows the clip.
    EXPECT_EQ(ink.Right, 28) << "and is cut at its inner edge";

    // The inner frame is a fill: left out where the label is transparent.
    struct Case {
        bool transparent;
        TColor color, frame;
    };
    // The three cases are: transparent, where the backdrop shows at the border pixel; opaque
    // yellow, where the red border is drawn; and opaque red, where border and fill agree.
    for (const Case& k : {Case{true, clYellow, clWhite}, Case{false, clYellow, clRed}, Case{false, clRed, clRed}}) {
        auto f = BoxLabel(QString(), 20, 20);
        f->SetTransparent(k.transparent);
        f->SetColor(k.color);
        f->Bevel()->SetBorderInnerWidth(1);
        f->Bevel()->SetBorderColor(clRed);
        // Pixel (0, 10) lies on the left edge, inside the 1-pixel inner border.
        EXPECT_EQ(At(RenderWidget(*f), 0, 10), k.frame) << k.transparent << " " << k.color;
    }
}

TEST_F(LabelTest, EachAlignmentPlacesTheText)
{
    struct Case {
        TStyAlignment alignment;
        bool multiLine;
        QPoint at;
    };
    // Worked example in a 60 x 40 label: the offsets across are 24 and 48, so the text box is 60 -
    // 48 = 12 wide. Single lines sit at 10 and 20 down. The measured multi-line box, 22 high, sits
    // at (40 - 22) / 2 = 9 and 40 - 22 = 18.
    const Case cases[] = {
        {agTopLeft, false, {0, 0}},     {agTopCenter, false, {24, 0}},     {agTopRight, false, {48, 0}},
        {agCenterLeft, false, {0, 10}}, {agCenter, false, {24, 10}},       {agCenterRight, false, {48, 10}},
        {agBottomLeft, false, {0, 20}}, {agBottomCenter, false, {24, 20}}, {agBottomRight, false, {48, 20}},
        // multi-line text is measured and the measured box placed (the
        // text box is 14 x 22 with its margin)
        {agTopLeft, true, {0, 0}},      {agCenter, true, {24, 9}},         {agBottomRight, true, {48, 18}},
    };
    for (const Case& k : cases) {
        auto l = BoxLabel(QStringLiteral("A"), 60, 40);
        l->SetAlignment(k.alignment);
        l->SetMultiLine(k.multiLine);
        EXPECT_EQ(InkBox(RenderWidget(*l), clBlack), GlyphBox(k.at.x(), k.at.y()))
            << "alignment " << k.alignment << (k.multiLine ? " multi-line" : "");
    }
}

TEST_F(LabelTest, RotatedCaptionStartsAtTheBottomLeft)
{
    // The label is 30 wide and 80 high, so two glyphs turned by 90 degrees fit upwards along its
    // height.
    auto l = BoxLabel(QStringLiteral("AA"), 30, 80);
    l->FontFX()->SetAngle(90);
    l->SetAlignment(agBottomLeft);
    PaintCounter paints(l.get());
    const QImage img = RenderWidget(*l);
    // One render gives one paint. The text start that measuring stores during paint must not queue
    // another paint.
    EXPECT_EQ(paints.count, 1) << "setting the text start while painting paints nothing more";
    const TRect ink = InkBox(img, clBlack);
    // two glyphs running upwards from the bottom, their tops facing left
    EXPECT_EQ(ink.Width(), 14);
    EXPECT_EQ(ink.Height(), 22);
    EXPECT_LE(ink.Left, 3);
    EXPECT_GE(ink.Bottom, 76);
    // PosY is left at the start computed while painting; this reads it back.
    EXPECT_EQ(l->FontFX()->PosY(), 24) << "the start the measuring set";
}

TEST_F(LabelTest, TextWrapsOnlyWhenMultiLine)
{
    for (bool multiLine : {false, true}) {
        auto l = BoxLabel(QStringLiteral("A A A"), 20, 70);
        l->SetMultiLine(multiLine);
        const TRect ink = InkBox(RenderWidget(*l), clBlack);
        // Three wrapped rows give ink 54 high against 14 for one row. The single line runs past
        // the edge and is cut at 20.
        EXPECT_EQ(ink.Height(), multiLine ? 54 : 14) << "multi-line " << multiLine;
        EXPECT_EQ(ink.Right, multiLine ? 11 : 20) << "a single line is cut at the edge";
    }
}

TEST_F(LabelTest, AmpersandMarksTheAcceleratorOnlyWhenShown)
{
    for (bool show : {true, false}) {
        // With the accelerator shown, "&" marks the A and is not drawn. With it hidden, "&" is a
        // plain character before the A.
        auto l = BoxLabel(QStringLiteral("&A"), 60, 30);
        l->SetShowAccelChar(show);
        const TRect ink = InkBox(RenderWidget(*l), clBlack);
        if (show) {
            // Ink from 0 to 12 is the underline under the A, as wide as its advance and lower than
            // the glyph.
            EXPECT_EQ(ink.Left, 0) << "the underline spans the advance";
            EXPECT_EQ(ink.Right, 12);
            EXPECT_GT(ink.Bottom, 16) << "below the glyph";
        } else {
            EXPECT_GT(ink.Right, 13) << "the ampersand is drawn as a character";
        }
    }
}

TEST_F(LabelTest, DisabledLabelIsGreyInItsOwnStyle)
{
    struct Case {
        TStyDisabledStyle style;
        bool lightCopy;
    };
    // dsAuto draws the text grey only. ds3d adds a copy in the light colour, red here, so red ink
    // appears only in that case.
    for (const Case& k : {Case{dsAuto, false}, Case{ds3d, true}}) {
        auto l = BoxLabel(QStringLiteral("A"), 40, 30);
        l->FontFX()->SetDisabledStyle(k.style);
        l->FontFX()->SetLightColor(clRed);
        l->setEnabled(false);
        const QImage img = RenderWidget(*l);
        // No black ink at all: the disabled look replaces the font colour.
        EXPECT_EQ(InkBox(img, clBlack), TRect()) << k.style;
        EXPECT_FALSE(InkBox(img, GrayText).IsEmpty()) << k.style;
        EXPECT_EQ(InkBox(img, clRed).IsEmpty(), !k.lightCopy) << k.style;
    }
}

TEST_F(LabelTest, DarkBlinkPhaseHidesTheTextOrDrawsItInTheBlinkColour)
{
    struct Case {
        TColor blinkColor;
        TRect black, red;
    };
    // With clNone the dark phase draws nothing. With clRed the glyph appears in red at its usual
    // place and no black remains.
    for (const Case& k : {Case{clNone, TRect(), TRect()}, Case{clRed, TRect(), GlyphBox(0, 0)}}) {
        auto l = BoxLabel(QStringLiteral("A"), 40, 30);
        l->SetTwinkleColor(k.blinkColor);
        l->SetTwinkle(true);
        // SetTwinkle(true) must have created the timer before its handler can be driven by hand.
        ASSERT_TRUE(l->TwinkleTimer());
        // Calling the timer's OnTimer directly advances one phase without waiting. The first tick
        // starts the dark phase.
        l->TwinkleTimer()->OnTimer(l->TwinkleTimer());
        ASSERT_FALSE(l->TextVisible());
        const QImage img = RenderWidget(*l);
        EXPECT_EQ(InkBox(img, clBlack), k.black);
        EXPECT_EQ(InkBox(img, clRed), k.red);
        l->SetTwinkle(false);
        // Switching blinking off brings the text back even though it was in the dark phase.
        EXPECT_TRUE(l->TextVisible());
        EXPECT_EQ(InkBox(RenderWidget(*l), clBlack), GlyphBox(0, 0));
    }
}

TEST_F(LabelTest, OpaqueLabelRepaintsAtOnceTransparentOneLater)
{
    struct Case {
        bool transparent;
        bool locked;
        int atOnce, later;
    };
    // Each case gives paints before and after the event loop runs. Opaque unlocked: one paint at
    // once, none later. Transparent: the paint waits for the loop. Locked: nothing until
    // EndUpdate.
    const Case cases[] = {{false, false, 1, 1}, {true, false, 0, 1}, {false, true, 0, 0}, {true, true, 0, 0}};
    for (const Case& k : cases) {
        Shown s(k.transparent);
        PaintCounter paints(s.label);
        if (k.locked)
            s.label->BeginUpdate();
        s.label->SetCaption(QStringLiteral("AA"));
        EXPECT_EQ(paints.count, k.atOnce) << "transparent " << k.transparent << " locked " << k.locked;
        QCoreApplication::processEvents();
        EXPECT_EQ(paints.count, k.later) << "transparent " << k.transparent << " locked " << k.locked;
        if (k.locked) {
            s.label->EndUpdate();
            QCoreApplication::processEvents();
            EXPECT_GE(paints.count, 1) << "ending the update repaints";
        }
    }
}

TEST_F(LabelTest, AutoSizeFitsPlainEffectBevelledAndRotatedText)
{
    struct Case {
        const char* name;
        const char* caption;
        std::function<void(TStyLabel&)> set;
        QSize size;
    };
    // Worked example: "AA" is 26 wide and six "A"s are 74, so each A adds 12 and 26 = 2 + 2 x 12.
    // The blank case uses the same 2 plus a space's advance. Tracing 3 adds 3 per character, 6 for
    // two. The second line adds 20 in height.
    const Case cases[] = {
        {"plain", "AA", [](TStyLabel&) {}, {26, 22}},
        {"raised shadow adds both depths", "AA", [](TStyLabel& l) { l.FontFX()->SetStyle(tdRaisedShadow); }, {28, 24}},
        {"bevel of 1 adds 2 on every side", "AA", [](TStyLabel& l) { l.Bevel()->SetStyleInner(bvLowered); }, {28, 24}},
        {"rotated by 90 degrees", "AA", [](TStyLabel& l) { l.FontFX()->SetAngle(90); }, {22, 26}},
        {"tracing widens", "AA", [](TStyLabel& l) { l.FontFX()->SetTracing(3); }, {32, 22}},
        {"a line break makes two lines", "A\nAA", [](TStyLabel&) {}, {26, 42}},
        {"empty text measures a blank", "", [](TStyLabel& l) { l.SetCaption(QStringLiteral("x")); },
         {2 + QFontMetrics(BoxFont()).horizontalAdvance(u' '), 22}},
    };
    // Every case uses a fresh label with auto-size left on. The case's setting comes before the
    // caption, whose change triggers the sizing checked here.
    for (const Case& k : cases) {
        TStyLabel l;
        l.SetLabelFont(BoxFont());
        k.set(l);
        l.SetCaption(QString::fromUtf8(k.caption));
        EXPECT_EQ(l.size(), k.size) << k.name;
    }
    // Nothing while loading; the end of loading sizes the label.
    TStyLabel loading;
    // Between BeginLoad and Loaded the label does not size itself, so it keeps its starting 30 x
    // 30.
    loading.BeginLoad();
    loading.SetLabelFont(BoxFont());
    loading.SetCaption(QStringLiteral("AA"));
    EXPECT_EQ(loading.size(), QSize(30, 30));
    loading.Loaded();
    EXPECT_EQ(loading.size(), QSize(26, 22));

    // Switching auto-size off keeps the size, whatever the text becomes.
    TStyLabel l;
    l.SetLabelFont(BoxFont());
    l.SetCaption(QStringLiteral("AA"));
    // Flag 0 is switched off through TStyBaseLabel_SetFlag. The size then holds whatever the
    // caption becomes, and switching the flag on again sizes at once: 2 + 6 x 12 = 74.
    TStyBaseLabel_SetFlag(&l, 0, false);
    EXPECT_EQ(l.size(), QSize(26, 22));
    l.SetCaption(QStringLiteral("AAAAAA"));
    EXPECT_EQ(l.size(), QSize(26, 22));
    TStyBaseLabel_SetFlag(&l, 0, true);
    EXPECT_EQ(l.size(), QSize(74, 22));
}

TEST_F(LabelTest, BoundsChangesReportWhatChanged)
{
    TStyLabel l;
    // Auto-size off, so only the SetBounds calls below move or resize the label.
    l.SetAutoSize(false);
    std::vector<int> seen;
    l.OnBoundsChanged = [&](QObject* sender, int flags) {
        EXPECT_EQ(sender, &l);
        seen.push_back(flags);
    };
    // The first call reports nothing, so it matches the label's starting bounds. The next three
    // change the position, then the size, then both, giving one report each.
    l.SetBounds(0, 0, 30, 30);
    l.SetBounds(5, 0, 30, 30);
    l.SetBounds(5, 0, 40, 30);
    l.SetBounds(0, 5, 10, 10);
    EXPECT_EQ(seen, (std::vector<int>{bcPosition, bcSize, bcPosition | bcSize}));
}

TEST_F(LabelTest, BlinkPhasesLastTheirOwnIntervalOnBothTimers)
{
    // Own timer, driven by hand: the dark phase takes TwinkleInVisible.
    QWidget host;
    // The host stays hidden for now, so the timer is created but stays stopped until show().
    auto* l = new TStyLabel(&host);
    l->SetTwinkleVisible(200);
    l->SetTwinkleInVisible(600);
    l->SetTwinkle(true);
    TStyTimer* t = l->TwinkleTimer();
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->Pooled());
    EXPECT_FALSE(t->Enabled()) << "not running while the label is not shown";
    host.show();
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(t->Interval(), 200);
    // Worked ticks: tick 0 hides the text and sets 600. Tick 1 shows it and sets 200. Ticks 2 and
    // 3 repeat that pattern.
    for (int i = 0; i < 4; ++i) {
        t->OnTimer(t);
        EXPECT_EQ(l->TextVisible(), i % 2 == 1);
        EXPECT_EQ(t->Interval(), l->TextVisible() ? 200 : 600) << "tick " << i;
    }

    // Disabling stops it with the text shown; enabling runs it again.
    t->OnTimer(t);
    ASSERT_FALSE(l->TextVisible());
    l->setEnabled(false);
    EXPECT_FALSE(t->Enabled());
    EXPECT_TRUE(l->TextVisible());
    l->setEnabled(true);
    EXPECT_TRUE(t->Enabled());
    l->hide();
    EXPECT_FALSE(t->Enabled()) << "a hidden label does not blink on";
    l->show();
    EXPECT_TRUE(t->Enabled());

    // Pooled, driven by the pool's tick: dark phases outlast shown ones.
    TStyTimerPool* pool = StyApplication()->TimerPool();
    // The pool's count before the label, so the test can check that exactly one timer joins and
    // later leaves.
    const int items = pool->Count();
    auto* p = new TStyLabel(&host);
    p->SetUseGlobalTimer(true);
    p->SetTwinkleVisible(100);
    p->SetTwinkleInVisible(400);
    p->show();
    p->SetTwinkle(true);
    ASSERT_TRUE(p->TwinkleTimer()->Pooled());
    EXPECT_EQ(pool->Count(), items + 1);
    std::vector<std::pair<bool, int>> runs;  // phase, ticks
    bool phase = p->TextVisible();
    int length = 0;
    // Runs the pool 200 times. Each time the phase flips, the finished phase is recorded with its
    // length in ticks.
    for (int i = 0; i < 200; ++i) {
        pool->Dispatch();
        ++length;
        if (p->TextVisible() != phase) {
            runs.emplace_back(phase, length);
            phase = p->TextVisible();
            length = 0;
        }
    }
    ASSERT_GE(runs.size(), 6u);
    int longestShown = 0, shortestDark = 1000;
    // Starts at 1 because the first run began wherever the pool's tick stood when blinking
    // started, so it may be short.
    for (size_t i = 1; i < runs.size(); ++i) {
        const auto& [shown, ticks] = runs[i];
        if (shown)
            longestShown = std::max(longestShown, ticks);
        else
            shortestDark = std::min(shortestDark, ticks);
    }
    // Worked example: 100 ms on a 50 ms tick is 2 ticks, while the 400 ms dark phase is about 8,
    // well over 2 x 2.
    EXPECT_EQ(longestShown, 2) << "100 ms on a 50 ms pool";
    EXPECT_GT(shortestDark, 2 * longestShown);
    delete p;
    EXPECT_EQ(pool->Count(), items) << "a freed label takes its pool timer with it";
}

TEST_F(LabelTest, RotatedTextKeepsToOutlineFonts)
{
    const QString box = QFontInfo(BoxFont()).family();
    // The query reports every family as outline except the box font. The previous query is kept
    // and put back at the end, so later tests see it unchanged.
    const auto old = qv::SetOutlineFontQuery([box](const QString& family, bool, bool) { return family != box; });

    // an angle on the box font (no outlines here) makes the font "Arial"
    TStyLabel a;
    a.SetLabelFont(BoxFont());
    a.FontFX()->SetAngle(90);
    // An angle on a font without outlines swaps the font for another family and keeps the angle.
    EXPECT_EQ(a.font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(a.FontFX()->Angle(), 90);

    // the box font set under an angle makes the angle 0
    TStyLabel b;
    b.SetLabelFont(QFont(QStringLiteral("DejaVu Sans")));
    b.FontFX()->SetAngle(90);
    b.SetLabelFont(BoxFont());
    // In the other order the font is kept and the angle is dropped to 0.
    EXPECT_EQ(b.FontFX()->Angle(), 0);
    EXPECT_EQ(b.font().family(), BoxFont().family());

    qv::SetOutlineFontQuery(old);
}

TEST_F(LabelTest, AcceleratorFocusesTheFocusControl)
{
    QWidget host;
    auto* label = new TStyLabel(&host);
    auto* other = new QLineEdit(&host);
    auto* target = new QLineEdit(&host);
    label->SetCaption(QStringLiteral("&Name"));
    // The accelerator should send focus to target, not to the label or the other edit.
    label->SetFocusControl(target);
    other->move(0, 40);
    target->move(0, 80);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // Focus starts on the other edit, so a change of focus proves the accelerator worked.
    other->setFocus();
    // Alt+N matches the N that follows the ampersand in the caption.
    QTest::keyClick(&host, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(target->hasFocus());

    // not while the label is disabled, nor without the accelerator shown
    other->setFocus();
    label->setEnabled(false);
    QTest::keyClick(&host, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(other->hasFocus());
    label->setEnabled(true);
    label->SetShowAccelChar(false);
    QTest::keyClick(&host, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(other->hasFocus());

    // a focus control that goes away is forgotten
    label->SetShowAccelChar(true);
    // The label must learn of target's deletion and clear its pointer, so FocusControl does not
    // point at a freed widget.
    delete target;
    EXPECT_EQ(label->FocusControl(), nullptr);
}

TEST_F(LabelTest, FontSmoothingPrefersAntialiasingAndOffLeavesTheFont)
{
    TStySimpleLabel l;
    l.SetLabelFont(BoxFont());
    l.SetCaption(QStringLiteral("A"));
    l.SetFontColor(clBlack);
    // Smoothing starts off, so the box font draws with the hard edges of its own glyph box.
    EXPECT_EQ(InkBox(RenderWidget(l), clBlack), GlyphBox(0, 0)) << "off: the box font's own hard edges";
    l.SetFontSmoothing(true);
    // Switching smoothing on leaves the font's NoAntialias strategy as it was; only the label's
    // own setting changes.
    EXPECT_EQ(l.font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias) << "the font itself is kept";
}

// ---------------------------------------------------------------------------
// The simple label and its link

namespace {

// A shown simple label with the link-open hook replaced, so tests can see what a click would open
// and decide whether that open succeeds.
struct LinkFixture {
    QWidget host;
    TStySimpleLabel* label;
    QStringList opened;
    bool succeed = true;
    TStyOpenLinkHook old;

    LinkFixture()
    {
        // Records each target and answers with succeed, which a case may change before it clicks.
        old = StySetOpenLinkHook([this](const QString& target) {
            opened << target;
            return succeed;
        });
        label = new TStySimpleLabel(&host);
        label->SetLabelFont(BoxFont());
        host.resize(200, 60);
        host.show();
    }
    // Puts the previous hook back, so the next fixture or test starts from it.
    ~LinkFixture() { StySetOpenLinkHook(old); }

    // A click at (3, 3), inside the label.
    void Click() { QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); }
};

} // namespace

TEST_F(LabelTest, LinkLabelOpensItsTarget)
{
    struct Case {
        TStyJumpMode mode;
        const char* caption;
        const char* jump;
        bool succeed;
        const char* opened;  // nullptr: nothing opened
        bool enabledAfter;
        TStyJumpMode modeAfter;
    };
    // The cases are: the caption is the target when the jump is empty; a caption holding @ becomes
    // a mailto: target; a jump is used as given, @ included. A failed internet open disables the
    // label and drops to jmNone. A failed application open keeps both. jmCustom opens nothing and
    // fires OnClick.
    const Case cases[] = {
        {jmInternet, "www.example.com", "", true, "www.example.com", true, jmInternet},
        {jmInternet, "Write to us", "https://example.com/contact", true, "https://example.com/contact", true,
         jmInternet},
        {jmInternet, "info@example.com", "", true, "mailto:info@example.com", true, jmInternet},
        {jmInternet, "Write", "mailto:info@example.com", true, "mailto:info@example.com", true, jmInternet},
        {jmInternet, "Log in", "https://user@example.com", true, "https://user@example.com", true, jmInternet},
        {jmInternet, "www.example.com", "", false, "www.example.com", false, jmNone},
        {jmApplication, "notes.txt", "", false, "notes.txt", true, jmApplication},
        {jmCustom, "custom", "", true, nullptr, true, jmCustom},
    };
    for (const Case& k : cases) {
        LinkFixture f;
        f.succeed = k.succeed;
        int clicks = 0;
        f.label->OnClick = [&](QObject*) { ++clicks; };
        f.label->SetCaption(QString::fromUtf8(k.caption));
        f.label->SetJump(QString::fromUtf8(k.jump));
        f.label->SetJumpMode(k.mode);
        f.Click();
        EXPECT_EQ(f.opened, k.opened ? QStringList{QString::fromUtf8(k.opened)} : QStringList()) << k.caption;
        // A click that opens a target does not fire OnClick; only the modes that open nothing do.
        EXPECT_EQ(clicks, k.opened ? 0 : 1) << "only the ordinary modes fire OnClick";
        EXPECT_EQ(f.label->isEnabled(), k.enabledAfter) << k.caption;
        EXPECT_EQ(f.label->JumpMode(), k.modeAfter) << k.caption;
    }
}

TEST_F(LabelTest, LinkLabelLooksLikeALink)
{
    LinkFixture f;
    f.label->SetCaption(QStringLiteral("A"));
    f.label->SetJumpMode(jmInternet);
    EXPECT_EQ(f.label->FontColor(), clBlue);
    EXPECT_TRUE(f.label->font().underline());
    EXPECT_EQ(f.label->cursor().shape(), Qt::PointingHandCursor);

    // A press alone counts a click and switches to the active colour.
    QTest::mousePress(f.label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(f.label->ClickCount(), 1);
    EXPECT_EQ(f.label->FontColor(), clPurple) << "active while pressed";
    QTest::mouseRelease(f.label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(f.label->FontColor(), clPurple) << "stays active: only older forms turn back";

    f.label->SetJumpMode(jmNone);
    EXPECT_EQ(f.label->FontColor(), clBlack);
    EXPECT_FALSE(f.label->font().underline());
    EXPECT_EQ(f.label->cursor().shape(), Qt::ArrowCursor);

    // An older form's switch makes an internet link when loading ends.
    TStySimpleLabel old;
    // The switch set while loading is turned into jmInternet only when Loaded runs.
    old.BeginLoad();
    old.SetUseAsJump(true);
    old.Loaded();
    EXPECT_EQ(old.JumpMode(), jmInternet);
    // While not active, the inactive colour goes straight into the font colour.
    old.SetInActiveColor(clGreen);
    EXPECT_EQ(old.FontColor(), clGreen);
}

TEST_F(LabelTest, SimpleLabelDrawsItsFont3D)
{
    TStySimpleLabel l;
    l.SetLabelFont(BoxFont());
    l.SetFontColor(clBlack);
    l.Font3D()->SetStyle(tdShadow);
    l.Font3D()->SetShadowDepth(2);
    l.Font3D()->SetShadowColor(clRed);
    l.SetCaption(QStringLiteral("A"));
    // Worked size: "AA" is 26 = 2 + 2 x 12, so one A is 14 wide, plus a shadow depth of 2 makes
    // 16. The height is 22 + 2 = 24.
    EXPECT_EQ(l.size(), QSize(16, 24)) << "the shadow's depth counts";
    const QImage img = RenderWidget(l);
    EXPECT_EQ(InkBox(img, clBlack), GlyphBox(0, 0));
    EXPECT_FALSE(InkBox(img, clRed).IsEmpty());
}
