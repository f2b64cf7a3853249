#pragma once
// The stored names of the button faces, and the older names that forms
// saved before the visual-style switch was a property of its own.
#include "styled/button_faces.h"

#include <QString>
#include <optional>

// "ubsWin31" .. "ubsWin40Ext".
QString StyButtonStyleName(TStyUserButtonStyle style);

// A button face read from a stored identifier: "ubsWinXP" is ubsWin40,
// "ubsWinXPCombo" ubsCombo and "ubsWinXPTool" ubsExplorer, each with the
// visual style on (`ctlXP` set true); any other identifier is one of the
// face names (`ctlXP` untouched). None for an unknown identifier.
std::optional<TStyUserButtonStyle> StyReadButtonStyle(const QString& identifier, bool& ctlXP);
