#pragma once
// The styled controls' application object: one per program, made on first
// use and freed when the application ends. It owns the shared timer pool, the
// settings-store configuration, the visual-style switch, drawing options, the
// log file name, the checker pattern of pressed buttons and the
// single-instance lock.
#include "styled/component_base.h"

#include <QImage>
#include <QString>
#include <bitset>
#include <memory>

class QLockFile;
class TStyIniCtrl;
class TStyTimerItem;
class TStyTimerPool;

class TStyApplication : public QObject {
    Q_OBJECT
public:
    // Slots of the application's timers: IDs 0xFD01 .. 0xFD00 + 250.
    static constexpr int TimerSlots = 250;
    static constexpr uint16_t TimerIdBase = 0xFD00;

    TStyApplication();
    ~TStyApplication() override;

    QString About = QStringLiteral("#tdl");

    // Bit 0: no palettes on displays below 9 bits per pixel.
    uint8_t Options() const { return options_; }
    void SetOptions(uint8_t o) { options_ = o; }
    // The busy-wait unit of the dialog animations.
    uint8_t EffectDelay() const { return effectDelay_; }
    void SetEffectDelay(uint8_t d) { effectDelay_ = d; }
    bool Stored() const { return stored_; }
    void SetStored(bool on) { stored_ = on; }

    TStyIniCtrl* IniCtrl() const { return ini_.get(); }
    TStyTimerPool* TimerPool() const { return pool_.get(); }

    // Ticks per second of the high-resolution clock (nanoseconds).
    qint64 PerformanceFrequency() const { return 1000000000; }

    // Another process of this program held the single-instance lock at start.
    bool SecondInstance() const { return secondInstance_; }

    // One cell of the check-box images.
    int CheckBoxCellWidth() const { return checkWidth_; }
    int CheckBoxCellHeight() const { return checkHeight_; }

    // Log file: an empty or blank name gives the program's name with ".LOG";
    // a name without extension gets ".LOG". Placed in the prefix's folder
    // unless the prefix is ppFixed (then taken as given).
    void SetLogFile(const QString& name);
    QString LogFile() const { return logFile_; }
    TStyPathPrefix LogPathPrefix() const { return logPrefix_; }
    void SetLogPathPrefix(TStyPathPrefix p) { logPrefix_ = p; }

    // An 8 x 8 checker in white and `color`, cached for the last colour.
    const QImage& GetPatternBitmap(TColor color);

    // When set, a switch of CtlXP does not pass the style change to the forms themselves.
    bool ThemeOption() const { return themeOption_; }
    void SetThemeOption(bool on) { themeOption_ = on; }
    // The visual-style switch: stored and usable.
    bool CtlXP() const;
    // Switching on is refused while the style is not usable. A change is
    // passed on to every visible form and its child widgets.
    void SetCtlXP(bool on);
    // The switch follows whether the style is usable.
    void RefreshThemes();

    // An application timer on the pool; its ID, or 0 when all slots are taken
    // or the pool refuses the interval.
    uint16_t AddTimer(TStyTimerInterval interval, TNotifyEvent handler);
    void RemoveTimer(uint16_t id);
    TStyTimerItem* TimerByID(uint16_t id) const;

    // Texts the about box falls back on (UseDefault): the copyright holder
    // and the version; empty until the program sets them.
    QString CopyrightHolder() const { return copyrightHolder_; }
    void SetCopyrightHolder(const QString& s) { copyrightHolder_ = s; }
    QString VersionText() const { return versionText_; }
    void SetVersionText(const QString& s) { versionText_ = s; }

    // The name of the single-instance lock file: the program's file name in upper case.
    static QString InstanceLockName();

private:
    uint8_t options_ = 0x36;
    uint8_t effectDelay_ = 3;
    bool stored_ = true;
    bool themeOption_ = false;
    bool ctlXP_ = true;
    bool secondInstance_ = false;
    int checkWidth_ = 13;
    int checkHeight_ = 13;
    TStyPathPrefix logPrefix_ = ppProgram;
    QString logFile_;
    QString copyrightHolder_;
    QString versionText_;
    QImage pattern_;
    TColor patternColor_ = clNone;
    std::bitset<TimerSlots> slots_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<TStyTimerPool> pool_;
    std::unique_ptr<TStyIniCtrl> ini_;
};

// The program's application object, made on first use.
TStyApplication* StyApplication();
// The theme manager the library keeps without an owner (it hooks nothing).
TStyXPThemeManager* StyThemeManager();

// A component class placed wrongly: true when `owner` is not a form (nor,
// with `allowDataModule`, a non-widget object) or already holds more than one
// component of `componentClass`. Raise StyEOneInstError on true.
bool StyCheckOneInstance(QObject* owner, const QMetaObject* componentClass, bool allowDataModule);
