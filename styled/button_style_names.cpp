// Button face names and the older identifiers.
#include "styled/button_style_names.h"

namespace {
// Indexed by TStyUserButtonStyle value, so the order must match the enum's declaration:
// StyButtonStyleName indexes by the cast style and StyReadButtonStyle casts the found index back
// to a style.
constexpr const char* Names[] = {
    "ubsWin31",    "ubsWin40",           "ubsQuillan",    "ubsQuillanFlat", "ubsFlat",
    "ubsFlatUnColored", "ubsNavigator",  "ubsExplorer",   "ubsExplorerColored", "ubsIntegrated",
    "ubsCombo",    "ubsOffice",          "ubsOfficeTransp", "ubsWin40Ext",
};
constexpr int NameCount = sizeof(Names) / sizeof(Names[0]);

struct Legacy {
    const char* name;
    TStyUserButtonStyle style;
};
// Checked before Names. Each entry also switches the visual style on for the caller.
constexpr Legacy LegacyNames[] = {
    {"ubsWinXP", ubsWin40}, {"ubsWinXPCombo", ubsCombo}, {"ubsWinXPTool", ubsExplorer}};
} // namespace

QString StyButtonStyleName(TStyUserButtonStyle style)
{
    const int i = static_cast<int>(style);
    // A value outside 0..13 gives an empty string rather than reading past the array.
    return i >= 0 && i < NameCount ? QString::fromLatin1(Names[i]) : QString();
}

std::optional<TStyUserButtonStyle> StyReadButtonStyle(const QString& identifier, bool& ctlXP)
{
    // The legacy names are tried first and are the only ones that write `ctlXP`.
    for (const Legacy& l : LegacyNames) {
        if (identifier == QLatin1String(l.name)) {
            ctlXP = true;
            return l.style;
        }
    }
    for (int i = 0; i < NameCount; ++i)
        if (identifier == QLatin1String(Names[i]))
            return static_cast<TStyUserButtonStyle>(i);
    return std::nullopt;
}
