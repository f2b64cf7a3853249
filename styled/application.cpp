// The styled controls' application object and the one-instance check of components.
#include "styled/application.h"

#include "styled/errors.h"
#include "styled/ini_ctrl.h"
#include "styled/timer_pool.h"
#include "styled/utilities.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStyle>
#include <QWidget>

namespace {

QString ProgramPath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Replaces the file name's extension, or appends one when it has none.
QString ChangeFileExt(const QString& path, const QString& ext)
{
    const qsizetype slash = path.lastIndexOf(QChar('/'));
    const qsizetype dot = path.lastIndexOf(QChar('.'));
    return (dot > slash ? path.left(dot) : path) + ext;
}

// Sends a style change to every child widget, depth first in child order.
void SendStyleChangeToChildren(QWidget* w)
{
    for (QObject* o : w->children()) {
        if (auto* child = qobject_cast<QWidget*>(o)) {
            QEvent e(QEvent::StyleChange);
            QCoreApplication::sendEvent(child, &e);
            SendStyleChangeToChildren(child);
        }
    }
}

} // namespace

TStyApplication::TStyApplication()
{
    // Sets the log file name as soon as the object exists. An empty name takes the default path,
    // which is the program's name with ".LOG" in the folder of the prefix, ppProgram unless
    // changed. A later SetLogPathPrefix does not move an existing name; only the next SetLogFile
    // uses the new prefix.
    SetLogFile(QString());
    // Another process of this program holding the lock makes this one the second.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The lock is tried only when a runtime folder is known and can be made; without one
    // SecondInstance stays false.
    if (!runtime.isEmpty() && QDir().mkpath(runtime)) {
        lock_ = std::make_unique<QLockFile>(runtime + QChar('/') + InstanceLockName());
        lock_->setStaleLockTime(0);
        // tryLock(0) answers at once. Only LockFailedError, another process holding the file,
        // marks this process the second instance; other errors do not. On any failure the lock
        // object is dropped, so lock_ is non-null only while this process owns the lock, and it
        // keeps it for its lifetime.
        if (!lock_->tryLock(0)) {
            secondInstance_ = lock_->error() == QLockFile::LockFailedError;
            lock_.reset();
        }
    }
    pool_ = std::make_unique<TStyTimerPool>(nullptr, 50);
    ini_ = std::make_unique<TStyIniCtrl>();
    // The check-box cell is read from the style only when a widget application exists; otherwise
    // it stays 13 x 13.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        checkWidth_ = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
        checkHeight_ = QApplication::style()->pixelMetric(QStyle::PM_IndicatorHeight);
    }
}

TStyApplication::~TStyApplication() = default;

// For example, a program file "/usr/bin/tool" gives the lock name "TOOL".
QString TStyApplication::InstanceLockName()
{
    return QFileInfo(ProgramPath()).fileName().toUpper();
}

void TStyApplication::SetLogFile(const QString& name)
{
    QString n = name;
    // A blank name gets the default. A name with no extension gains ".LOG", so "trace" becomes
    // "trace.LOG", while "trace.txt" is kept.
    if (StyIsBlank(n))
        n = ChangeFileExt(ProgramPath(), QStringLiteral(".LOG"));
    else if (QFileInfo(n).suffix().isEmpty())
        n += QStringLiteral(".LOG");
    // Only ppFixed keeps the folder of the given name. Any other prefix keeps just the file name,
    // so "/tmp/x.log" with ppProgram loses "/tmp/".
    if (logPrefix_ == ppFixed)
        logFile_ = n;
    else
        logFile_ = StyAnyPath(logPrefix_, true) + QFileInfo(n).fileName();
}

const QImage& TStyApplication::GetPatternBitmap(TColor color)
{
    if (!pattern_.isNull() && color == patternColor_)
        return pattern_;
    // White is filled only when the image is first made. Later calls overwrite only the cells
    // where x + y is odd, so the cells where it is even stay white across colour changes. The
    // returned reference is the cached member, and a call with another colour repaints it in
    // place.
    if (pattern_.isNull()) {
        pattern_ = QImage(8, 8, QImage::Format_RGB32);
        pattern_.fill(Qt::white);
    }
    const QRgb c = StyToQRgb(color);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2 == 1)
                pattern_.setPixel(x, y, c);
    patternColor_ = color;
    return pattern_;
}

// A stored true reports false while the style is unusable, and the stored value is kept.
bool TStyApplication::CtlXP() const { return ctlXP_ && StyThemesUsable(); }

// Unlike SetCtlXP, this sends no events to the forms.
void TStyApplication::RefreshThemes() { ctlXP_ = StyThemesUsable(); }

void TStyApplication::SetCtlXP(bool on)
{
    // Switching off is always taken. Switching on is ignored while the style is unusable, and no
    // change sends nothing.
    if (on == ctlXP_ || (on && !StyThemesUsable()))
        return;
    ctlXP_ = on;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Order: first the application gets StyleChange. Then, for each visible top-level form, its
    // direct widget children get StyThemeRefreshEvent, every descendant widget gets StyleChange,
    // and last the form itself gets StyleChange unless ThemeOption is set. Hidden forms are
    // skipped.
    QEvent appChange(QEvent::StyleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &appChange);
    for (QWidget* form : QApplication::topLevelWidgets()) {
        if (!form->isVisible())
            continue;
        for (QObject* o : form->children()) {
            if (o->isWidgetType()) {
                QEvent refresh(StyThemeRefreshEvent);
                QCoreApplication::sendEvent(o, &refresh);
            }
        }
        SendStyleChangeToChildren(form);
        if (!themeOption_) {
            QEvent e(QEvent::StyleChange);
            QCoreApplication::sendEvent(form, &e);
        }
    }
}

uint16_t TStyApplication::AddTimer(TStyTimerInterval interval, TNotifyEvent handler)
{
    // Takes the first free slot. Slot 0 gives ID 0xFD01 and the last slot gives 0xFD00 + 250. The
    // slot is marked only after the pool accepts the timer, so a refused interval leaves it free.
    int slot = 0;
    while (slot < TimerSlots && slots_[static_cast<size_t>(slot)])
        ++slot;
    if (slot == TimerSlots)
        return 0;
    const auto id = static_cast<uint16_t>(TimerIdBase + slot + 1);
    try {
        pool_->Add(id, interval, std::move(handler));
    } catch (const qv::Exception&) {
        return 0;
    }
    slots_[static_cast<size_t>(slot)] = true;
    return id;
}

void TStyApplication::RemoveTimer(uint16_t id)
{
    // IDs outside the application's range are ignored, so passing the 0 of a failed AddTimer does
    // nothing.
    if (id <= TimerIdBase || id > TimerIdBase + TimerSlots)
        return;
    pool_->Remove(id);
    slots_[static_cast<size_t>(id - TimerIdBase - 1)] = false;
}

TStyTimerItem* TStyApplication::TimerByID(uint16_t id) const { return pool_->ItemByID(id); }

// ---------------------------------------------------------------------------
// The program's objects

namespace {
struct LibraryObjects {
    std::unique_ptr<TStyApplication> app;
    std::unique_ptr<TStyXPThemeManager> themeManager;
    bool postRoutine = false;
};

LibraryObjects& Objects()
{
    static LibraryObjects objects;
    return objects;
}

// Freed with the application, while Qt can still stop their timers.
void FreeLibraryObjects()
{
    // The theme manager goes before the application object. Clearing the flag lets objects made
    // later register the routine again.
    Objects().themeManager.reset();
    Objects().app.reset();
    Objects().postRoutine = false;
}

void EnsurePostRoutine()
{
    // Registers at most once, and only once a core application exists. Objects made earlier
    // register on a later call.
    if (!Objects().postRoutine && QCoreApplication::instance()) {
        qAddPostRoutine(FreeLibraryObjects);
        Objects().postRoutine = true;
    }
}
} // namespace

TStyApplication* StyApplication()
{
    if (!Objects().app)
        Objects().app = std::make_unique<TStyApplication>();
    EnsurePostRoutine();
    return Objects().app.get();
}

TStyXPThemeManager* StyThemeManager()
{
    if (!Objects().themeManager)
        Objects().themeManager = std::make_unique<TStyXPThemeManager>();
    EnsurePostRoutine();
    return Objects().themeManager.get();
}

namespace {
// The library's start-up: the theme manager exists before any control
// paints. The application object follows on first use: it needs the
// widget application, which is not complete yet at this point.
void CreateThemeManager() { StyThemeManager(); }
} // namespace
// Runs when the core application is constructed, so the post routine is registered at that point
// too.
Q_COREAPP_STARTUP_FUNCTION(CreateThemeManager)

bool StyCheckOneInstance(QObject* owner, const QMetaObject* componentClass, bool allowDataModule)
{
    // Only a window widget counts as a form. A non-widget owner counts only with allowDataModule,
    // and a null owner counts as neither, giving true.
    auto* w = qobject_cast<QWidget*>(owner);
    const bool form = w && w->isWindow();
    const bool dataModule = allowDataModule && owner && !owner->isWidgetType();
    if (!form && !dataModule)
        return true;
    if (!componentClass)
        return false;
    // Counts the owner's direct children whose class inherits componentClass; two or more give
    // true.
    int n = 0;
    for (QObject* c : owner->children())
        if (c->metaObject()->inherits(componentClass))
            ++n;
    return n > 1;
}
