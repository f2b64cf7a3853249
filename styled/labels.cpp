// The styled labels: switches, blinking, accelerator, painting and
// auto-sizing, the effect label and the simple label with its link.
#include "styled/labels.h"

#include "styled/effect_text.h"

#include <QDesktopServices>
#include <QKeySequence>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QShortcutEvent>
#include <QUrl>
#include <algorithm>

namespace {

// The rotation in degrees of an effect caption; a plain 3D caption, or null, counts as unrotated
// (0).
int TextAngle(const TSty3DCaption* caption)
{
    const auto* fx = dynamic_cast<const TStyFxCaption*>(caption);
    return fx ? fx->Angle() : 0;
}

} // namespace

// Each option bit maps to its own draw flag and the results are ORed, e.g. loEndEllipsis |
// loEditControl (0x6) gives DT_END_ELLIPSIS | DT_EDITCONTROL, and 0 gives no flags.
unsigned StyLabelOptionFlags(TStyLabelOptions options)
{
    unsigned f = 0;
    if (options & loPathEllipsis)
        f |= DT_PATH_ELLIPSIS;
    if (options & loEndEllipsis)
        f |= DT_END_ELLIPSIS;
    if (options & loEditControl)
        f |= DT_EDITCONTROL;
    return f;
}

// ---------------------------------------------------------------------------
// TStyBaseLabel

TStyBaseLabel::TStyBaseLabel(QWidget* parent) : TStyBaseGraphicControl(parent) {}

TStyBaseLabel::~TStyBaseLabel()
{
    MarkDestroying();
    // The timer's callback holds a pointer to this label, so the timer is freed in the body while
    // the label is already marked as going, not later with the other members.
    twinkleTimer_.reset();
}

void TStyBaseLabel::SetCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    // The accelerator is read from the text, so the shortcut must be grabbed again for the new
    // caption.
    UpdateShortcut();
    RequestRepaint();
}

void TStyBaseLabel::SetFontColor(TColor c)
{
    if (c == fontColor_)
        return;
    fontColor_ = c;
    FontChanged(this);
}

void TStyBaseLabel::SetLabelFont(const QFont& f)
{
    // setFont sends a FontChange only when the font really differs; changeEvent sets the flag when
    // it arrives, and if it did not, FontChanged runs here so an equal font still measures and
    // repaints.
    fontEventSeen_ = false;
    setFont(f);
    if (!fontEventSeen_)
        FontChanged(this);
}

void TStyBaseLabel::SetAlignment(TStyAlignment a)
{
    if (a == alignment_)
        return;
    alignment_ = a;
    RequestRepaint();
}

void TStyBaseLabel::SetOptions(TStyLabelOptions o)
{
    if (o == options_)
        return;
    options_ = o;
    RequestRepaint();
}

void TStyBaseLabel::SetTwinkleColor(TColor c)
{
    if (c == twinkleColor_)
        return;
    twinkleColor_ = c;
    // TwinkleColor is only used in the dark phase, so an immediate repaint is needed only while
    // the text is dark.
    if (!textVisible_)
        RepaintNow();
}

void TStyBaseLabel::SetFontSmoothing(bool on)
{
    if (on == fontSmoothing_)
        return;
    fontSmoothing_ = on;
    FontChanged(this);
}

void TStyBaseLabel::SetFocusControl(QWidget* w)
{
    if (w == focusControl_)
        return;
    focusControl_ = w;
    UpdateShortcut();
}

QFont TStyBaseLabel::PaintFont() const
{
    QFont f = font();
    // Only the anti-alias bits change: NoAntialias is cleared and PreferAntialias added, and the
    // other strategy bits are kept.
    if (fontSmoothing_)
        f.setStyleStrategy(
            static_cast<QFont::StyleStrategy>((f.styleStrategy() & ~QFont::NoAntialias) | QFont::PreferAntialias));
    return f;
}

unsigned TStyBaseLabel::BidiFlags() const { return layoutDirection() == Qt::RightToLeft ? static_cast<unsigned>(DT_RTLREADING) : 0u; }

void TStyBaseLabel::FontChanged(QObject*)
{
    // While loading, nothing is measured or drawn; Loaded runs the auto-size once at the end.
    if (IsLoading())
        return;
    RequestRepaint();
}

void TStyBaseLabel::RequestRepaint()
{
    // A paint under way measures with the values that just changed.
    if (painting_)
        return;
    // Size first, so the repaint draws into the new bounds.
    DoAutoSize();
    RepaintNow();
}

bool TStyBaseLabel::IsPaintEmpty() const { return Transparent() && GetLabelText().isEmpty(); }

void TStyBaseLabel::Loaded()
{
    TStyBaseGraphicControl::Loaded();
    DoAutoSize();
}

void TStyBaseLabel_SetFlag(TStyBaseLabel* label, int index, bool value)
{
    switch (index) {
    case 0:
        if (label->autoSize_ == value)
            return;
        label->autoSize_ = value;
        label->DoAutoSize();
        break;
    case 1:
        if (label->multiLine_ == value)
            return;
        label->multiLine_ = value;
        label->RequestRepaint();
        break;
    case 2:
        if (label->showAccelChar_ == value)
            return;
        label->showAccelChar_ = value;
        label->UpdateShortcut();
        label->RepaintNow();
        break;
    case 3:
        if (label->twinkle_ == value)
            return;
        label->twinkle_ = value;
        // Any old timer is dropped first, so switching on always starts a fresh timer whose first
        // interval is the shown phase.
        label->twinkleTimer_.reset();
        if (value) {
            // A label that is hidden keeps its timer stopped until it is shown.
            const auto ms = static_cast<TStyTimerInterval>(std::clamp(label->twinkleVisible_, 0, 0xFFFF));
            // The interval is clamped to 0..65535 ms: e.g. 70000 becomes 65535 and -5 becomes 0.
            // The timer starts disabled when the label is disabled or hidden, and
            // UpdateTwinkleTimer starts it later.
            label->twinkleTimer_ = std::make_unique<TStyTimer>(ms, label->useGlobalTimer_,
                                                               label->isEnabled() && label->isVisible(),
                                                               [label](QObject*) { label->TwinkleTick(); });
        } else {
            // Switching off leaves the text in its shown phase, whatever phase it stopped in.
            label->textVisible_ = true;
            label->RepaintNow();
        }
        break;
    default:
        break;
    }
}

void TStyBaseLabel::TwinkleTick()
{
    // A tick that arrives after Twinkle went off is ignored.
    if (!twinkleTimer_)
        return;
    textVisible_ = !textVisible_;
    // Each phase lasts its own interval: shown TwinkleVisible, dark TwinkleInVisible.
    const int ms = textVisible_ ? twinkleVisible_ : twinkleInVisible_;
    twinkleTimer_->SetInterval(static_cast<TStyTimerInterval>(std::clamp(ms, 0, 0xFFFF)));
    RepaintNow();
}

void TStyBaseLabel::UpdateTwinkleTimer()
{
    if (!twinkleTimer_)
        return;
    const bool run = isEnabled() && isVisible();
    twinkleTimer_->SetEnabled(run);
    // A stopped label shows its text.
    if (!run && !textVisible_) {
        textVisible_ = true;
        RepaintNow();
    }
}

void TStyBaseLabel::UpdateShortcut()
{
    // The previous key is always released first, so a new text, focus control or switch never
    // leaves an old key grabbed.
    if (shortcutId_ != 0) {
        releaseShortcut(shortcutId_);
        shortcutId_ = 0;
    }
    if (!showAccelChar_ || !focusControl_)
        return;
    // The key comes from the "&" in the text: e.g. "&Start" gives Alt+S, and a text without "&"
    // gives an empty sequence and no shortcut.
    const QKeySequence key = QKeySequence::mnemonic(GetLabelText());
    if (!key.isEmpty())
        shortcutId_ = grabShortcut(key);
}

bool TStyBaseLabel::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Shortcut: {
        auto* s = static_cast<QShortcutEvent*>(e);
        // Shortcut events of other ids go on to the base class.
        if (s->shortcutId() != shortcutId_ || shortcutId_ == 0)
            break;
        QWidget* target = focusControl_;
        // Focus moves only when the label is enabled and the target is enabled, visible and can
        // take focus; the event counts as handled either way.
        if (isEnabled() && target && target->isEnabled() && target->isVisible() && target->focusPolicy() != Qt::NoFocus)
            target->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    case QEvent::Show:
    case QEvent::Hide: {
        // The base class handles the event first, so the timer update sees the new visibility.
        const bool r = TStyBaseGraphicControl::event(e);
        UpdateTwinkleTimer();
        return r;
    }
    default:
        break;
    }
    return TStyBaseGraphicControl::event(e);
}

void TStyBaseLabel::changeEvent(QEvent* e)
{
    TStyBaseGraphicControl::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // This tells SetLabelFont that the change event arrived, so it does not call FontChanged a
        // second time.
        fontEventSeen_ = true;
        FontChanged(this);
    } else if (e->type() == QEvent::EnabledChange) {
        UpdateTwinkleTimer();
    }
}

void TStyBaseLabel::AutoSizeLabel(TSty3DCaption* caption, int margin, int extraWidth)
{
    // The autoSizing_ guard stops the nested measure that a rotated caption's change report would
    // start.
    if (!autoSize_ || IsLoading() || autoSizing_)
        return;
    // Measuring a rotated text sets the caption's start, which reports a
    // change that would measure again.
    const QScopedValueRollback sizing(autoSizing_, true);
    TRect r = ClientRect();
    // StyMeasureTextFx adjusts r to the text with its margin and flags. r's right edge plus
    // extraWidth and its bottom edge then go to SetBounds, together with the label's current
    // position.
    StyMeasureTextFx(GetLabelText(), caption, StyLabelOptionFlags(options_) | BidiFlags(), margin, showAccelChar_,
                     multiLine_, PaintFont(), r);
    SetBounds(x(), y(), r.Right + extraWidth, r.Bottom);
}

void TStyBaseLabel::PaintLabel(TSty3DCaption* caption, const TStyBevel* bevel, int extraWidth)
{
    // A repaint asked for while painting is dropped here, as it is in RequestRepaint.
    if (painting_ || IsLoading())
        return;
    TStyCanvas canvas(this);
    // With nothing to draw, only the design-time frame is painted.
    if (IsPaintEmpty()) {
        PaintDesignFrame(canvas);
        return;
    }
    const QString text = GetLabelText();
    // The rollback clears painting_ even when drawing throws, so later repaints are not blocked.
    const QScopedValueRollback paintingNow(painting_, true);
    const TColor color = Color();
    canvas.Font = TStyFont{PaintFont(), fontColor_, 0};
    canvas.Brush = TStyBrush{color, bsSolid, {}};
    const TRect client = ClientRect();
    // An opaque label fills with Color; a transparent one copies its parent's background instead.
    if (!Transparent())
        canvas.FillRect(client);
    else
        CopyBackground(canvas, client, BackgroundOffset(QPoint(0, 0)));

    TRect r(client.Left, client.Top, client.Right + extraWidth, client.Bottom);
    uint8_t state = isEnabled() ? tsEnabled : 1;
    TRect clip;
    if (bevel && bevel->TotalWidth() != 0) {
        // The bevel is painted without fill when its border colour equals the label's colour, or
        // when the label is transparent. The text then draws in the rectangle the bevel leaves,
        // clipped to it.
        const bool noFill = bevel->BorderColor() == color ? true : Transparent();
        r = bevel->Paint(canvas, r, noFill);
        clip = r;
        state |= tsClip;
    }

    unsigned flags = BidiFlags();
    const int angle = TextAngle(caption);
    // Only without auto-size can the text differ from its rectangle. Rotated text and single-line
    // labels draw one line. Rotated text not at top-left, and unrotated multi-line text at
    // agCenterLeft or later, are first placed by measuring them inside r. For example, a 90 degree
    // caption at agTopLeft keeps r as it is.
    if (!autoSize_) {
        if (angle > 0 || !multiLine_)
            flags |= DT_SINGLELINE;
        if ((angle > 0 && alignment_ != agTopLeft) || (angle == 0 && multiLine_ && alignment_ >= agCenterLeft))
            r = StyMeasureAlignedText(alignment_, text, caption, flags, showAccelChar_, multiLine_, canvas.Font.Font, r);
    }
    flags |= StyLabelOptionFlags(options_) | StyAlignmentDrawFlags(alignment_) | DT_WORDBREAK | DT_EXPANDTABS;
    // With accelerators off, "&" draws as itself.
    if (!showAccelChar_)
        flags |= DT_NOPREFIX;

    canvas.Brush.Color = color;
    canvas.Font.Color = fontColor_;
    const TRect* clipRect = (state & tsClip) ? &clip : nullptr;
    // The shown phase draws in FontColor. The dark phase draws in TwinkleColor, or draws no text
    // when that is clNone, so only the background and bevel show.
    if (textVisible_) {
        StyDrawTextFx(canvas, text, caption, clipRect, state, flags, r);
    } else if (twinkleColor_ != clNone) {
        canvas.Font.Color = twinkleColor_;
        StyDrawTextFx(canvas, text, caption, clipRect, state, flags, r);
    }
}

// ---------------------------------------------------------------------------
// TStyCustomLabel

TStyCustomLabel::TStyCustomLabel(QWidget* parent)
    : TStyBaseLabel(parent), bevel_(new TStyBevel(this)), fontFX_(new TStyFxCaption(this))
{
    // A bevel change only resizes and repaints; an effect change goes through FontChanged, where
    // the angle rule applies.
    bevel_->OnChange = [this](QObject*) { RequestRepaint(); };
    fontFX_->OnChange = [this](QObject* sender) { FontChanged(sender); };
}

TStyCustomLabel::~TStyCustomLabel()
{
    MarkDestroying();
    // The objects are deleted and nulled in the body. Calls that reach FontChanged, DoAutoSize or
    // IsPaintEmpty during teardown then find null and skip them.
    delete bevel_;
    bevel_ = nullptr;
    delete fontFX_;
    fontFX_ = nullptr;
}

void TStyCustomLabel::FontChanged(QObject* sender)
{
    if (IsLoading() || !fontFX_)
        return;
    // The rule applies only to a rotated caption on a font that is not TrueType. Another font
    // under an angle resets the angle and then repaints. A new angle on such a font switches the
    // family instead, and the FontChange that setFont sends brings the label back here as sender.
    // Other senders repaint without a check.
    if (fontFX_->Angle() != 0 && !StyIsTrueTypeFont(PaintFont())) {
        if (sender == this) {
            fontFX_->SetAngle(0);
        } else if (sender == fontFX_) {
            // The font change comes back here as the label's own.
            QFont f = font();
            f.setFamily(QStringLiteral("Arial"));
            setFont(f);
            return;
        }
    }
    TStyBaseLabel::FontChanged(sender);
}

int TStyCustomLabel::StatusBarWidth() const
{
    // Only a status bar parent adds width; any other parent, or none, gives 0.
    const auto* bar = qobject_cast<const TStyCustomStatusBar*>(parentWidget());
    return bar ? bar->LabelExtraWidth() : 0;
}

void TStyCustomLabel::DoAutoSize()
{
    if (bevel_)
        AutoSizeLabel(fontFX_, bevel_->TotalWidth(), StatusBarWidth());
}

bool TStyCustomLabel::IsPaintEmpty() const
{
    // A visible bevel still needs painting when the label has no text.
    return TStyBaseLabel::IsPaintEmpty() && (!bevel_ || bevel_->TotalWidth() == 0);
}

void TStyCustomLabel::paintEvent(QPaintEvent*) { PaintLabel(fontFX_, bevel_, StatusBarWidth()); }

// ---------------------------------------------------------------------------
// Links

namespace {
TStyOpenLinkHook& OpenLinkHook()
{
    // Created on first use and empty until a hook is set, so StyOpenLink uses the desktop opener
    // by default.
    static TStyOpenLinkHook hook;
    return hook;
}
} // namespace

// std::exchange installs the new hook and hands back the one it replaced.
TStyOpenLinkHook StySetOpenLinkHook(TStyOpenLinkHook hook) { return std::exchange(OpenLinkHook(), std::move(hook)); }

bool StyOpenLink(const QString& target)
{
    if (const TStyOpenLinkHook& hook = OpenLinkHook())
        return hook(target);
    // fromUserInput turns text without a scheme into a URL, such as a local path into a file URL.
    // The desktop's result is passed on.
    return QDesktopServices::openUrl(QUrl::fromUserInput(target));
}

// ---------------------------------------------------------------------------
// TStyCustomSimpleLabel

TStyCustomSimpleLabel::TStyCustomSimpleLabel(QWidget* parent)
    : TStyBaseLabel(parent), font3D_(new TSty3DCaption(this))
{
    // 3D caption changes go through FontChanged, like the Font's own changes.
    font3D_->OnChange = [this](QObject* sender) { FontChanged(sender); };
}

TStyCustomSimpleLabel::~TStyCustomSimpleLabel()
{
    MarkDestroying();
    delete font3D_;
    font3D_ = nullptr;
}

void TStyCustomSimpleLabel::SetUnderline(bool on)
{
    QFont f = font();
    // An unchanged underline leaves the font alone, so no FontChange round and no repaint follow.
    if (f.underline() == on)
        return;
    f.setUnderline(on);
    setFont(f);
}

void TStyCustomSimpleLabel::SetInActiveColor(TColor c)
{
    inActiveColor_ = c;
    // Only a label stored as a link shows the new colour at once.
    if (useAsJump_)
        SetFontColor(c);
}

void TStyCustomSimpleLabel::SetJumpUnderline(bool on)
{
    jumpUnderline_ = on;
    // Switching it off here does not remove an underline that is already set.
    if (useAsJump_ && on)
        SetUnderline(true);
}

void TStyCustomSimpleLabel::SetJumpMode(TStyJumpMode m)
{
    if (m == jumpMode_)
        return;
    jumpMode_ = m;
    // Leaving link mode: while loading only the mode changes. Otherwise the cursor is reset
    // (outside design), the colour goes back to black, and with JumpUnderline the underline is
    // removed.
    if (m == jmNone) {
        if (IsLoading())
            return;
        if (!Designing())
            unsetCursor();
        SetFontColor(clBlack);
        if (jumpUnderline_)
            SetUnderline(false);
        return;
    }
    // Entering any link mode restarts the click count and shows InActiveColor, with an underline
    // when JumpUnderline is set and the hand cursor outside design.
    clicks_ = 0;
    SetFontColor(inActiveColor_);
    if (jumpUnderline_)
        SetUnderline(true);
    if (!Designing())
        setCursor(Qt::PointingHandCursor);
}

void TStyCustomSimpleLabel::Loaded()
{
    TStyBaseLabel::Loaded();
    // The mode is set directly, not through SetJumpMode, so colour, underline and cursor are not
    // applied at this point.
    if (useAsJump_)
        jumpMode_ = jmInternet;
}

void TStyCustomSimpleLabel::Click()
{
    switch (jumpMode_) {
    case jmInternet: {
        // For example, "a@b" becomes "mailto:a@b", while "mailto:a@b" or any target containing
        // "://" is left as it is.
        QString target = jump_.isEmpty() ? GetLabelText() : jump_;
        // An address with "@" and no scheme of its own is an e-mail address.
        if (target.contains(u'@') && !target.contains(QStringLiteral("://"))
            && !target.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
            target.prepend(QStringLiteral("mailto:"));
        if (!StyOpenLink(target)) {
            // A link that cannot open is switched off, silently.
            jumpMode_ = jmNone;
            setEnabled(false);
        }
        break;
    }
    case jmApplication:
        // The application mode ignores whether the opener succeeded.
        StyOpenLink(jump_.isEmpty() ? GetLabelText() : jump_);
        break;
    default:
        // jmNone and jmCustom get the ordinary click.
        TStyBaseLabel::Click();
        break;
    }
}

void TStyCustomSimpleLabel::mousePressEvent(QMouseEvent* e)
{
    // Each left press in a link mode counts and shows ActiveColor. The release restores
    // InActiveColor only for labels with UseAsJump set.
    if (e->button() == Qt::LeftButton && jumpMode_ != jmNone) {
        ++clicks_;
        SetFontColor(activeColor_);
    }
    TStyBaseLabel::mousePressEvent(e);
}

void TStyCustomSimpleLabel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && useAsJump_)
        SetFontColor(inActiveColor_);
    TStyBaseLabel::mouseReleaseEvent(e);
}

void TStyCustomSimpleLabel::DoAutoSize()
{
    // The simple label has no bevel, so there is no margin and no extra width.
    if (font3D_)
        AutoSizeLabel(font3D_, 0, 0);
}

void TStyCustomSimpleLabel::paintEvent(QPaintEvent*) { PaintLabel(font3D_, nullptr, 0); }
