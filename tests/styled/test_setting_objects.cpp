// Setting objects: one change event per real change, the update lock,
// copies, summaries, the gradient's colour table, and the controller's links.
#include "platform/exceptions.h"
#include "styled/fill_objects.h"
#include "styled/setting_objects.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One property of one setting class, set to a value other than its default.
struct PropCase {
    // Label passed to SCOPED_TRACE, so a failing expectation inside the loops names the class and
    // property it came from.
    std::string name;
    // Builds a fresh default-constructed object of the class under test. Each test step starts
    // from this so no earlier case leaks state into the next.
    std::function<std::unique_ptr<TStyObject>()> make;
    // Writes the case's chosen value, which must differ from the default. The first call is
    // expected to fire exactly one change event.
    std::function<void(TStyObject*)> setOther;
    // Reads the current value through the getter and writes it straight back through the setter. A
    // setter that fires on every call, rather than only on a real change, is caught by this.
    std::function<void(TStyObject*)> setSame;
    // True when the getter returns the chosen value. Comparison uses the getter's result type
    // against V, so V must be comparable with it.
    std::function<bool(TStyObject*)> hasOther;
};

// Obj is the class that is constructed and cast to. G, S and V are the getter's return type, the
// setter's parameter type and the test value's type. Where the accessors belong to a base class,
// callers name Obj explicitly and the base member pointers convert implicitly to Obj member
// pointers.
template <class Obj, class G, class S, class V>
PropCase Prop(const char* name, G (Obj::*get)() const, void (Obj::*set)(S), V other)
{
    // The lambdas capture the member pointers and the value by copy, so the returned PropCase
    // stays usable after Prop returns.
    return {name,
            [] { return std::make_unique<Obj>(); },
            [=](TStyObject* o) { (static_cast<Obj*>(o)->*set)(other); },
            [=](TStyObject* o) {
                // The static_cast is sound only because every TStyObject handed to these lambdas
                // comes from this case's own make, which creates an Obj.
                auto* x = static_cast<Obj*>(o);
                (x->*set)((x->*get)());
            },
            [=](TStyObject* o) { return (static_cast<Obj*>(o)->*get)() == other; }};
}

// Rebuilt on each call, so every test gets its own list. A new property is covered by all three
// loop tests once it is added here.
std::vector<PropCase> AllProperties()
{
    using L = TStyGlyphTextLayout;
    using B = TStyButtonLayout;
    using C3 = TSty3DCaption;
    using Fx = TStyFxCaption;
    using G = TStyGradient;
    using Bv = TStyBevel;
    using Sf = TStyShapeFill;
    using Fo = TStyFillObject;
    using Br = TStyFillBrush;
    using Co = TStyColorObject;
    using Cs = TStyCtlSettings;
    using Al = TStyAlphaObject;
    using Fx2 = TStyBitmapEffectObject;
    // Each value must differ from the class default, or the expected count of one event after
    // setOther fails.
    return {
        Prop("layout AlignText2Glyph", &L::AlignText2Glyph, &L::SetAlignText2Glyph, taBottomLeft),
        Prop("layout OffsetX", &L::OffsetX, &L::SetOffsetX, 5),
        Prop("layout OffsetY", &L::OffsetY, &L::SetOffsetY, -3),
        Prop("layout Spacing", &L::Spacing, &L::SetSpacing, 7),
        Prop("layout Alignment", &L::Alignment, &L::SetAlignment, agBottomRight),
        Prop("button Arrow", &B::Arrow, &B::SetArrow, true),
        Prop("button ArrowColor", &B::ArrowColor, &B::SetArrowColor, clRed),
        Prop("button ArrowIndent", &B::ArrowIndent, &B::SetArrowIndent, 9),
        Prop("button ArrowPosition", &B::ArrowPosition, &B::SetArrowPosition, apLeftGlyph),
        Prop("button ArrowSize", &B::ArrowSize, &B::SetArrowSize, 8),
        Prop("3D DisabledStyle", &C3::DisabledStyle, &C3::SetDisabledStyle, ds3d),
        Prop("3D LightDepth", &C3::LightDepth, &C3::SetLightDepth, uint8_t(4)),
        Prop("3D ShadowDepth", &C3::ShadowDepth, &C3::SetShadowDepth, uint8_t(6)),
        Prop("3D LightColor", &C3::LightColor, &C3::SetLightColor, clYellow),
        Prop("3D ShadowColor", &C3::ShadowColor, &C3::SetShadowColor, clNavy),
        Prop("3D Style", &C3::Style, &C3::SetStyle, tdExtrudeEnh),
        Prop("3D Orientation", &C3::Orientation, &C3::SetOrientation, toBottomRight),
        Prop("3D Tracing", &C3::Tracing, &C3::SetTracing, 2),
        Prop("fx Angle", &Fx::Angle, &Fx::SetAngle, 90),
        Prop("fx PosX", &Fx::PosX, &Fx::SetPosX, uint16_t(12)),
        Prop("fx PosY", &Fx::PosY, &Fx::SetPosY, uint16_t(34)),
        // Inherited settings copied by the derived classes' Assign.
        Prop<Fx, TStyThreeDStyle, TStyThreeDStyle>("fx Style", &C3::Style, &C3::SetStyle, tdOutline),
        Prop<Fx, uint8_t, uint8_t>("fx ShadowDepth", &C3::ShadowDepth, &C3::SetShadowDepth, uint8_t(3)),
        Prop<B, int, int>("button Spacing", &L::Spacing, &L::SetSpacing, 4),
        Prop<B, TStyAlignment, TStyAlignment>("button Alignment", &L::Alignment, &L::SetAlignment, agTopLeft),
        Prop("gradient ColorCount", &G::ColorCount, &G::SetColorCount, 100),
        Prop("gradient Color", &G::Color, &G::SetColor, clRed),
        Prop("gradient EndColor", &G::EndColor, &G::SetEndColor, clWhite),
        Prop("gradient Style", &G::Style, &G::SetStyle, gstElliptic),
        Prop("gradient PaletteRealize", &G::PaletteRealize, &G::SetPaletteRealize, true),
        Prop("gradient TwoColors", &G::TwoColors, &G::SetTwoColors, false),
        Prop("gradient ColorList", &G::ColorList, &G::SetColorList, QList<TColor>{clRed, clLime}),
        Prop("bevel StyleInner", &Bv::StyleInner, &Bv::SetStyleInner, bvRaised),
        Prop("bevel StyleOuter", &Bv::StyleOuter, &Bv::SetStyleOuter, bvFrameLowered),
        Prop("bevel WidthInner", &Bv::WidthInner, &Bv::SetWidthInner, uint8_t(3)),
        Prop("bevel WidthOuter", &Bv::WidthOuter, &Bv::SetWidthOuter, uint8_t(4)),
        Prop("bevel BorderColor", &Bv::BorderColor, &Bv::SetBorderColor, clRed),
        Prop("bevel LightColor", &Bv::LightColor, &Bv::SetLightColor, clYellow),
        Prop("bevel ShadowColor", &Bv::ShadowColor, &Bv::SetShadowColor, clNavy),
        Prop("bevel BorderInnerWidth", &Bv::BorderInnerWidth, &Bv::SetBorderInnerWidth, uint8_t(2)),
        Prop("bevel BorderWidth", &Bv::BorderWidth, &Bv::SetBorderWidth, uint8_t(5)),
        Prop("bevel BorderSides", &Bv::BorderSides, &Bv::SetBorderSides, TStyFrameSides(fsTop | fsLeft)),
        Prop("bevel EdgeStyle", &Bv::EdgeStyle, &Bv::SetEdgeStyle, etBump),
        Prop("bevel Mode", &Bv::Mode, &Bv::SetMode, bmEdge),
        Prop("bevel StandardStyle", &Bv::StandardStyle, &Bv::SetStandardStyle, lsDoubleRaised),
        Prop("shape fill Style", &Sf::Style, &Sf::SetStyle, sfGradient),
        Prop("shape fill TileMode", &Sf::TileMode, &Sf::SetTileMode, tmStretch),
        Prop("fill Style", &Fo::Style, &Fo::SetStyle, sfBitmap),
        Prop("fill Options", &Fo::Options, &Fo::SetOptions, TStyFillOptions(foQuickDraw)),
        Prop("fill Alignment", &Fo::Alignment, &Fo::SetAlignment, agCenterRight),
        Prop("fill OffsetX", &Fo::OffsetX, &Fo::SetOffsetX, 3),
        Prop("fill OffsetY", &Fo::OffsetY, &Fo::SetOffsetY, -2),
        Prop("fill brush Color", &Br::Color, &Br::SetColor, clLime),
        Prop("fill brush Style", &Br::Style, &Br::SetStyle, fbDiagCross),
        Prop("colour Color", &Co::Color, &Co::SetColor, clTeal),
        Prop("settings Transparent", &Cs::Transparent, &Cs::SetTransparent, true),
        Prop("settings CtlXP", &Cs::CtlXP, &Cs::SetCtlXP, false),
        Prop("alpha ImageIndex", &Al::ImageIndex, &Al::SetImageIndex, 2),
        Prop("alpha ListIndex", &Al::ListIndex, &Al::SetListIndex, 3),
        Prop("alpha Strength", &Al::Strength, &Al::SetStrength, 0.25f),
        Prop("effect FlipVertical", &Fx2::FlipVertical, &Fx2::SetFlipVertical, true),
        Prop("effect FlipHorizontal", &Fx2::FlipHorizontal, &Fx2::SetFlipHorizontal, true),
        Prop("effect GrayScale", &Fx2::GrayScale, &Fx2::SetGrayScale, true),
        Prop("effect Invert", &Fx2::Invert, &Fx2::SetInvert, true),
        Prop("effect Buffered", &Fx2::Buffered, &Fx2::SetBuffered, true),
        Prop("effect Brightness", &Fx2::Brightness, &Fx2::SetBrightness, -40),
    };
}

// Counts the change events of one object.
struct Counter {
    // Number of OnChange calls seen since Attach.
    int n = 0;
    // Sender passed to the latest OnChange call; nullptr until the first event.
    QObject* last = nullptr;
    // Replaces whatever OnChange handler the object had. The handler captures this, so events must
    // stop before the Counter goes out of scope.
    void Attach(TStyObject* o)
    {
        o->OnChange = [this](QObject* s) {
            ++n;
            last = s;
        };
    }
};

} // namespace

// Per property: writing the current value gives no event, writing a new value gives one event with
// the object itself as sender, and writing that value again gives none.
TEST(SettingObjects, EveryPropertyReportsOnlyRealChanges)
{
    for (const PropCase& p : AllProperties()) {
        SCOPED_TRACE(p.name);
        auto o = p.make();
        Counter c;
        c.Attach(o.get());
        // Must run before setOther, while the object still holds its default value.
        p.setSame(o.get());
        EXPECT_EQ(c.n, 0) << "same value";
        p.setOther(o.get());
        EXPECT_TRUE(p.hasOther(o.get()));
        EXPECT_EQ(c.n, 1) << "new value";
        EXPECT_EQ(c.last, o.get());
        // A second identical write must be recognised as no change, so the count stays at 1.
        p.setOther(o.get());
        EXPECT_EQ(c.n, 1) << "the new value again";
    }
}

// Two BeginUpdate calls are undone by a single EndUpdate, so the lock is a flag, not a counter.
// EndUpdate(false) discards the event without undoing the value.
TEST(SettingObjects, UpdateLockHoldsBackEventsWithoutNesting)
{
    for (const PropCase& p : AllProperties()) {
        SCOPED_TRACE(p.name);
        auto o = p.make();
        Counter c;
        c.Attach(o.get());
        // Locking twice checks that the second BeginUpdate does not require a second EndUpdate.
        o->BeginUpdate();
        o->BeginUpdate();
        p.setOther(o.get());
        EXPECT_EQ(c.n, 0);
        o->EndUpdate(false);  // one call ends both
        EXPECT_FALSE(o->Locked());
        EXPECT_EQ(c.n, 0);
        EXPECT_TRUE(p.hasOther(o.get()));
        o->BeginUpdate();
        // EndUpdate(true) reports one change even though nothing changed during this lock.
        o->EndUpdate(true);
        EXPECT_EQ(c.n, 1);
    }
}

// Assign copies the property and fires one event on the destination. Assigning an object to itself
// fires nothing.
TEST(SettingObjects, AssignCopiesEveryPropertyAndReportsOnce)
{
    for (const PropCase& p : AllProperties()) {
        SCOPED_TRACE(p.name);
        auto src = p.make();
        p.setOther(src.get());
        auto dst = p.make();
        Counter c;
        c.Attach(dst.get());
        dst->Assign(src.get());
        EXPECT_TRUE(p.hasOther(dst.get()));
        EXPECT_EQ(c.n, 1);
        // Self-assignment is expected to leave the count at 1, i.e. no copy and no event.
        dst->Assign(dst.get());
        EXPECT_EQ(c.n, 1) << "assigning itself";
    }
}

TEST(SettingObjects, AssignAcrossClasses)
{
    // Angle and PosX exist only on the fx caption, so they show what Assign leaves alone when the
    // source is a plain 3D caption.
    TStyFxCaption fx;
    fx.SetAngle(45);
    fx.SetPosX(9);
    TSty3DCaption plain;
    plain.SetStyle(tdRaised);
    plain.SetLightDepth(3);
    // From a plain 3D caption only the 3D settings arrive.
    fx.Assign(&plain);
    EXPECT_EQ(fx.Style(), tdRaised);
    EXPECT_EQ(fx.LightDepth(), 3);
    // Angle 45 and PosX 9 survive because the plain source has no such settings to copy.
    EXPECT_EQ(fx.Angle(), 45);
    EXPECT_EQ(fx.PosX(), 9);
    // A descendant is a valid source for the 3D caption.
    TSty3DCaption back;
    // Copying from the derived fx caption into its base class takes over the shared 3D style.
    back.Assign(&fx);
    EXPECT_EQ(back.Style(), tdRaised);

    // A button layout takes a plain layout's values, keeping its arrow.
    TStyGlyphTextLayout layout;
    layout.SetSpacing(11);
    TStyButtonLayout button;
    button.SetArrow(true);
    button.Assign(&layout);
    EXPECT_EQ(button.Spacing(), 11);
    // A new button defaults to agCenter. The expected agTopLeft is the plain layout's value, which
    // shows Assign overwrote the button's own alignment.
    EXPECT_EQ(button.Alignment(), agTopLeft);
    // Arrow exists only on the button layout, so it keeps the true set before Assign.
    EXPECT_TRUE(button.Arrow());

    TStyGradient g;
    // Assigning between unrelated setting classes throws qv::EConvertError. FAIL catches the case
    // where nothing is thrown, and the message check pins the exact text built from both class
    // names.
    try {
        plain.Assign(&g);
        FAIL() << "no error";
    } catch (const qv::EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TStyGradient kann nicht zu TSty3DCaption zugewiesen werden"));
    }
    // A null source also throws rather than being ignored.
    EXPECT_THROW(g.Assign(nullptr), qv::EConvertError);
}

TEST(SettingObjects, ValuesKeptInRange)
{
    TStyFxCaption fx;
    fx.SetAngle(90);
    Counter c;
    c.Attach(&fx);
    // Angle wraps modulo 360: 360 becomes 0, a real change from 90, so one event. -90 becomes 270.
    fx.SetAngle(360);
    EXPECT_EQ(fx.Angle(), 0);
    EXPECT_EQ(c.n, 1);
    fx.SetAngle(-90);
    EXPECT_EQ(fx.Angle(), 270);

    TStyButtonLayout b;
    EXPECT_EQ(b.Alignment(), agCenter);
    // ArrowSize is clamped to 2..10: 1 becomes 2 and 99 becomes 10.
    b.SetArrowSize(1);
    EXPECT_EQ(b.ArrowSize(), 2);
    b.SetArrowSize(99);
    EXPECT_EQ(b.ArrowSize(), 10);

    TStyGradient g;
    // ColorCount is clamped to 2..236: 1 becomes 2 and 1000 becomes 236.
    g.SetColorCount(1);
    EXPECT_EQ(g.ColorCount(), 2);
    g.SetColorCount(1000);
    EXPECT_EQ(g.ColorCount(), 236);
}

TEST(SettingObjects, SetPosIsSilent)
{
    TStyFxCaption fx;
    Counter c;
    c.Attach(&fx);
    // SetPos changes both coordinates without any event and leaves the object unlocked.
    // SetPosition reports once for a call that changes both X (7 to 1) and Y (8 to 9).
    fx.SetPos(7, 8);
    EXPECT_EQ(fx.PosX(), 7);
    EXPECT_EQ(fx.PosY(), 8);
    EXPECT_EQ(c.n, 0);
    EXPECT_FALSE(fx.Locked());
    fx.SetPosition(1, 9);
    EXPECT_EQ(c.n, 1);
}

TEST(SettingObjects, Summaries)
{
    // Entry s is the expected summary for 3D style s, so the order must match the style
    // enumeration from tdNone to tdExtrudeEnh.
    const char* const words[] = {"{Disabled}",      "{sunken}", "{raised}", "{sunken shadow}",
                                 "{raised shadow}", "{PColor sunken}", "{}", "{shadow}",
                                 "{outline}",       "{extrude}", "{extrude enh}"};
    for (int s = tdNone; s <= tdExtrudeEnh; ++s) {
        TSty3DCaption c;
        c.SetStyle(static_cast<TStyThreeDStyle>(s));
        EXPECT_EQ(c.GetSummary(), QString::fromLatin1(words[s])) << s;
    }
    TStyFxCaption fx;
    // A default fx caption has style none and angle 0, giving "{Disabled}". With angle 90 but no
    // style the text starts with a space. With a style, the style word and the rotation are joined
    // by a comma.
    EXPECT_EQ(fx.GetSummary(), QStringLiteral("{Disabled}"));
    fx.SetAngle(90);
    EXPECT_EQ(fx.GetSummary(), QStringLiteral("{ rot: 90°}"));
    fx.SetStyle(tdSunken);
    EXPECT_EQ(fx.GetSummary(), QStringLiteral("{sunken, rot: 90°}"));

    EXPECT_EQ(TStyGlyphTextLayout().GetSummary(), QString());
    TStyGradient g;
    // Default gradient: vertical style, 16 colours, two-colour mode. Turning TwoColors off
    // switches the last part to "mult. col mode".
    EXPECT_EQ(g.GetSummary(), QStringLiteral("vertical, Col: 16, 2 col mode"));
    g.SetStyle(gstTopRightDiagonal);
    g.SetTwoColors(false);
    g.SetColorCount(5);
    EXPECT_EQ(g.GetSummary(), QStringLiteral("top right diag, Col: 5, mult. col mode"));
}

TEST(Gradient, ColourTableFollowsEveryChange)
{
    TStyGradient g;
    // The table exists right after construction: 16 entries running from the start colour clBlue
    // to the end colour clBlack. There is no palette until PaletteRealize is set.
    ASSERT_EQ(g.ColorTable().size(), 16);
    EXPECT_EQ(g.ColorTable().first(), clBlue);
    EXPECT_EQ(g.ColorTable().last(), clBlack);
    EXPECT_EQ(g.Palette(), nullptr);

    // The owner sees the new table when it hears of the change.
    qsizetype seen = -1;
    // The handler reads the table size during the event, so this checks that the table is rebuilt
    // before OnChange fires. With count 4 it sees 4.
    g.OnChange = [&](QObject*) { seen = g.ColorTable().size(); };
    g.SetColorCount(4);
    EXPECT_EQ(seen, 4);

    // Realizing the palette builds one entry per table colour. Here that is 4, the first from
    // clBlue with blue 255 and the NoCollapse flag.
    g.SetPaletteRealize(true);
    ASSERT_NE(g.Palette(), nullptr);
    ASSERT_EQ(g.Palette()->Entries.size(), 4);
    EXPECT_EQ(g.Palette()->Entries[0].Blue, 255);
    EXPECT_EQ(g.Palette()->Entries[0].Flags, TStyPalette::NoCollapse);
}

TEST(Gradient, MultiColourTable)
{
    struct Case {
        QList<TColor> list;
        int count;
        // Size is still compared for every case. The table itself is compared only when expected
        // is non-empty.
        QList<TColor> expected;  // empty: only the size is checked
        qsizetype size;
    };
    const Case cases[] = {
        // 16 div 3 = 5 steps per segment; the second segment omits its first colour.
        {{clRed, clLime, clBlue}, 16, {}, 9},
        // One step per segment: the first segment is its start colour, the others add nothing.
        {{clRed, clLime, clBlue}, 4, {clRed}, 1},
        {{clRed}, 16, {}, 0},
        {{}, 16, {}, 0},
        {{clBlack, clWhite}, 6, {clBlack, StyRGB(128, 128, 128), clWhite}, 3},  // 6 div 2 = 3; 127.5 rounds up
    };
    for (const Case& c : cases) {
        TStyGradient g;
        // The lock batches the three settings so the table is built once, from all of them, at
        // EndUpdate(true).
        g.BeginUpdate();
        g.SetTwoColors(false);
        g.SetColorCount(c.count);
        g.SetColorList(c.list);
        g.EndUpdate(true);
        EXPECT_EQ(g.ColorTable().size(), c.size) << c.list.size() << " colours, count " << c.count;
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(g.ColorTable(), c.expected);
        }
    }
    // Uses the default count of 16, so entries 0, 4 and 8 are the ends of the two 5-step segments
    // from the first case.
    TStyGradient g;
    g.SetTwoColors(false);
    g.SetColorList({clRed, clLime, clBlue});
    const QList<TColor>& t = g.ColorTable();
    EXPECT_EQ(t[0], clRed);
    EXPECT_EQ(t[4], clLime);
    EXPECT_EQ(t[8], clBlue);
    g.SetPaletteRealize(true);
    // An empty list empties the table, and with realize still on the palette is dropped rather
    // than left with zero entries.
    g.SetColorList({});
    EXPECT_EQ(g.Palette(), nullptr) << "no palette of an empty table";
}

TEST(Controller, NotifiesItselfThenLinksInOrder)
{
    // Change calls the controller's own handler first, then each link in registration order. Every
    // call gets the controller as sender.
    TStyBaseController ctl;
    std::vector<std::string> calls;
    ctl.OnChange = [&](QObject* s) {
        EXPECT_EQ(s, &ctl);
        calls.push_back("own");
    };
    TStyChangeLink a, b;
    a.OnChange = [&](QObject* s) {
        EXPECT_EQ(s, &ctl);
        calls.push_back("a");
    };
    b.OnChange = [&](QObject*) { calls.push_back("b"); };
    ctl.RegisterChanges(&a);
    ctl.RegisterChanges(&b);
    // A null link is ignored, so the count stays at 2.
    ctl.RegisterChanges(nullptr);
    EXPECT_EQ(ctl.LinkCount(), 2);
    EXPECT_EQ(a.Sender(), &ctl);
    ctl.Change();
    EXPECT_EQ(calls, (std::vector<std::string>{"own", "a", "b"}));

    calls.clear();
    // While locked, Change reaches nobody, and EndUpdate(false) throws the pending change away.
    ctl.BeginUpdate();
    ctl.Change();
    EXPECT_TRUE(calls.empty()) << "locked";
    ctl.EndUpdate(false);
    // Between BeginLoad and Loaded, NotifyChanges is held back too. After Loaded and
    // EndUpdate(true) one full round of three calls has happened.
    ctl.BeginLoad();
    ctl.NotifyChanges();
    EXPECT_TRUE(calls.empty()) << "loading";
    ctl.Loaded();
    ctl.EndUpdate(true);
    EXPECT_EQ(calls.size(), 3u);

    // A handler that drops a later link: that link is not called.
    calls.clear();
    // This handler unregisters b in the middle of a round. b is then skipped in that same round
    // and its Sender is cleared.
    a.OnChange = [&](QObject*) {
        calls.push_back("a");
        ctl.UnregisterChanges(&b);
    };
    ctl.Change();
    EXPECT_EQ(calls, (std::vector<std::string>{"own", "a"}));
    EXPECT_EQ(b.Sender(), nullptr);
    // Unregistering a link that is not registered changes nothing, so one link (a) remains.
    ctl.UnregisterChanges(&b);  // not registered: ignored
    EXPECT_EQ(ctl.LinkCount(), 1);
}

TEST(Controller, EitherSideMayGoFirst)
{
    // Declared outside the controller's scope, so it outlives the controller.
    TStyChangeLink survivor;
    int linkCalls = 0;
    {
        TStyBaseController ctl;
        {
            // Destroyed before the controller: it must remove itself from the controller's list,
            // leaving only survivor, and is not called afterwards.
            TStyChangeLink shortLived;
            shortLived.OnChange = [&](QObject*) { ++linkCalls; };
            ctl.RegisterChanges(&shortLived);
            ctl.RegisterChanges(&survivor);
        }
        EXPECT_EQ(ctl.LinkCount(), 1);
        ctl.Change();
        EXPECT_EQ(linkCalls, 0) << "a destroyed link is not called";
    }
    // Destroying the controller clears the Sender of each link still registered, so survivor no
    // longer points at it.
    EXPECT_EQ(survivor.Sender(), nullptr) << "the destroyed controller let its links go";
}
