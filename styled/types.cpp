// System colours for the styled controls: taken from the application's
// palette where Qt has a matching role, else the classic desktop values.
#include "styled/types.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

struct SystemColor {
    int role;       // QPalette::ColorRole, or -1 for none
    bool disabled;  // take the role's disabled colour
    TColor fixed;   // the classic value, used without a palette role
};

constexpr int NoRole = -1;

// By system colour index 0..30.
constexpr SystemColor SystemColors[] = {
    {NoRole, false, StyRGB(212, 208, 200)},                 // scroll bar
    {NoRole, false, StyRGB(58, 110, 165)},                  // desktop
    {NoRole, false, StyRGB(10, 36, 106)},                   // active caption
    {NoRole, false, StyRGB(128, 128, 128)},                 // inactive caption
    {QPalette::Window, false, StyRGB(212, 208, 200)},       // menu
    {QPalette::Base, false, StyRGB(255, 255, 255)},         // window
    {QPalette::Shadow, false, StyRGB(0, 0, 0)},             // window frame
    {QPalette::WindowText, false, StyRGB(0, 0, 0)},         // menu text
    {QPalette::Text, false, StyRGB(0, 0, 0)},               // window text
    {NoRole, false, StyRGB(255, 255, 255)},                 // caption text
    {QPalette::Button, false, StyRGB(212, 208, 200)},       // active border
    {QPalette::Button, false, StyRGB(212, 208, 200)},       // inactive border
    {QPalette::Dark, false, StyRGB(128, 128, 128)},         // MDI work space
    {QPalette::Highlight, false, StyRGB(10, 36, 106)},      // highlight
    {QPalette::HighlightedText, false, StyRGB(255, 255, 255)},
    {QPalette::Button, false, StyRGB(212, 208, 200)},       // button face
    {QPalette::Dark, false, StyRGB(128, 128, 128)},         // button shadow
    {QPalette::Text, true, StyRGB(128, 128, 128)},          // grey text
    {QPalette::ButtonText, false, StyRGB(0, 0, 0)},
    {NoRole, false, StyRGB(212, 208, 200)},                 // inactive caption text
    {QPalette::Light, false, StyRGB(255, 255, 255)},        // button highlight
    {QPalette::Shadow, false, StyRGB(64, 64, 64)},          // 3D dark shadow
    {QPalette::Midlight, false, StyRGB(212, 208, 200)},     // 3D light
    {QPalette::ToolTipText, false, StyRGB(0, 0, 0)},
    {QPalette::ToolTipBase, false, StyRGB(255, 255, 225)},
    {NoRole, false, StyRGB(181, 181, 181)},                 // (unused index 25)
    {QPalette::Link, false, StyRGB(0, 0, 128)},             // hot light
    {NoRole, false, StyRGB(166, 202, 240)},                 // gradient of the active caption
    {NoRole, false, StyRGB(192, 192, 192)},                 // gradient of the inactive caption
    {QPalette::Highlight, false, StyRGB(10, 36, 106)},      // menu highlight
    {QPalette::Window, false, StyRGB(212, 208, 200)},       // menu bar
};

} // namespace

TColor Graphics_ColorToRGB(TColor c)
{
    if (!StyIsSystemColor(c))
        return c;
    const unsigned index = c & 0xFFu;
    if (index >= std::size(SystemColors))
        return clBlack;
    const SystemColor& s = SystemColors[index];
    if (s.role == NoRole || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return s.fixed;
    const QPalette pal = QGuiApplication::palette();
    return StyFromQColor(pal.color(s.disabled ? QPalette::Disabled : QPalette::Active,
                                   static_cast<QPalette::ColorRole>(s.role)));
}

QColor StyToQColor(TColor c)
{
    const TColor rgb = Graphics_ColorToRGB(c);
    return QColor(StyRValue(rgb), StyGValue(rgb), StyBValue(rgb));
}

TColor StyFromQColor(const QColor& c)
{
    return StyRGB(c.red(), c.green(), c.blue());
}
