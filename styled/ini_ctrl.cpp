// Settings-store configuration and string encoding.
#include "styled/ini_ctrl.h"

#include "styled/system_info.h"
#include "styled/utilities.h"

#include <QFileInfo>

namespace {
// The cap on MaxEntries while AlphaCounter is on: SetAlphaCounter trims a larger count to it, and
// SetMaxEntries refuses anything above it.
constexpr uint8_t MaxAlphaEntries = 26;
}

void TStyIniCtrl::SetNetUser(bool on)
{
    netUser_ = on;
    if (on)
        user_ = GetUserName();
}

void TStyIniCtrl::SetIniFile(const QString& name)
{
    iniFile_ = QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".INI") : name;
}

void TStyIniCtrl::SetAlphaCounter(bool on)
{
    if (on == alphaCounter_)
        return;
    alphaCounter_ = on;
    // The trim runs whenever the switch changes, including when it turns off, so a count above 26
    // is not restored afterwards.
    if (maxEntries_ > MaxAlphaEntries)
        maxEntries_ = MaxAlphaEntries;
}

void TStyIniCtrl::SetMaxEntries(uint8_t n)
{
    // A larger count is ignored and the old one is kept.
    if (alphaCounter_ && n > MaxAlphaEntries)
        return;
    maxEntries_ = n;
}

QString TStyIniCtrl::GetUserName() const { return StyUserName(); }

QByteArray TStyIniCtrl::EncodeString(const QByteArray& text)
{
    switch (cryptMode_) {
    case icmKey:
        return StyScramble(text, encKey_);
    case icmTextKey:
        return StyTextEncode(StyScramble(text, encKey_));
    case icmCustom:
        break;
    }
    // icmCustom, and any mode the switch does not name, passes a copy of the text to
    // OnEncodeString; with no handler the text comes back unchanged.
    QByteArray result = text;
    if (OnEncodeString)
        OnEncodeString(this, result);
    return result;
}

QByteArray TStyIniCtrl::DecodeString(const QByteArray& text)
{
    switch (cryptMode_) {
    case icmKey:
        return StyUnscramble(text, encKey_);
    case icmTextKey:
        return StyUnscramble(StyTextDecode(text), encKey_);
    case icmCustom:
        break;
    }
    QByteArray result = text;
    if (OnDecodeString)
        OnDecodeString(this, result);
    return result;
}
