#pragma once
// The configuration of the styled controls' settings store and its string
// encoding (key scramble, scramble as text, or the owner's own routine).
// Reading and writing entries is not part of this program; the application
// keeps its settings through platform/ini_file.
#include "styled/component_base.h"

#include <QByteArray>
#include <functional>

class TStyIniCtrl : public TStyCustomComponent {
    Q_OBJECT
public:
    // The owner's encoding or decoding of `text`, in place.
    using CryptEvent = std::function<void(TStyIniCtrl* sender, QByteArray& text)>;

    explicit TStyIniCtrl(QObject* owner = nullptr) : TStyCustomComponent(owner) {}

    bool Common() const { return common_; }
    void SetCommon(bool on) { common_ = on; }
    // Switching on takes the logged-on user's name into User.
    bool NetUser() const { return netUser_; }
    void SetNetUser(bool on);
    // A name without extension gets ".INI".
    QString IniFile() const { return iniFile_; }
    void SetIniFile(const QString& name);
    QString User() const { return user_; }
    void SetUser(const QString& name) { user_ = name; }
    TStyPathPrefix IniPrefix() const { return iniPrefix_; }
    void SetIniPrefix(TStyPathPrefix p) { iniPrefix_ = p; }
    TStyRegRootKey RegRoot() const { return regRoot_; }
    void SetRegRoot(TStyRegRootKey k) { regRoot_ = k; }
    QString RegPath() const { return regPath_; }
    void SetRegPath(const QString& p) { regPath_ = p; }
    // Entries numbered by letters: at most 26 of them.
    bool AlphaCounter() const { return alphaCounter_; }
    void SetAlphaCounter(bool on);
    uint8_t MaxEntries() const { return maxEntries_; }
    void SetMaxEntries(uint8_t n);
    TStyIniTarget Target() const { return target_; }
    // itAuto counts as itRegistry.
    TStyIniTarget EffectiveTarget() const { return target_ == itAuto ? itRegistry : target_; }
    void SetTarget(TStyIniTarget t) { target_ = t; }
    uint16_t EncKey() const { return encKey_; }
    void SetEncKey(uint16_t k) { encKey_ = k; }
    bool Encoded() const { return encoded_; }
    void SetEncoded(bool on) { encoded_ = on; }
    TStyIniCryptMode CryptMode() const { return cryptMode_; }
    void SetCryptMode(TStyIniCryptMode m) { cryptMode_ = m; }

    CryptEvent OnEncodeString;
    CryptEvent OnDecodeString;

    virtual QString GetUserName() const;
    // By CryptMode: the key scramble, the scramble as 6-bit text, or OnEncodeString.
    virtual QByteArray EncodeString(const QByteArray& text);
    virtual QByteArray DecodeString(const QByteArray& text);

private:
    bool common_ = true;
    bool netUser_ = false;
    QString iniFile_;
    QString user_;
    TStyPathPrefix iniPrefix_ = ppWindows;
    TStyRegRootKey regRoot_ = rpCurrentUser;
    QString regPath_;
    bool alphaCounter_ = false;
    uint8_t maxEntries_ = 16;
    TStyIniTarget target_ = itAuto;
    uint16_t encKey_ = 27514;
    bool encoded_ = false;
    TStyIniCryptMode cryptMode_ = icmKey;
};
