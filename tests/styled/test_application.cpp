// The styled application object: log file name, checker pattern,
// application timers, the single-instance lock, and the one-instance check
// of components.
#include "platform/paths.h"
#include "styled/application.h"
#include "styled/errors.h"
#include "styled/timer_pool.h"
#include "styled/utilities.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStyle>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

TEST(StyApplication, Defaults)
{
    // StyApplication() returns one shared object, so every later call gives the same pointer; the
    // expected log file is the program's own file name plus .LOG in the executable's folder.
    TStyApplication* app = StyApplication();
    EXPECT_EQ(app, StyApplication()) << "one object";
    EXPECT_EQ(app->About, QStringLiteral("#tdl"));
    EXPECT_EQ(app->Options(), 0x36);
    EXPECT_EQ(app->EffectDelay(), 3);
    EXPECT_EQ(app->TimerPool()->MinInterval(), 50);
    EXPECT_NE(app->IniCtrl(), nullptr);
    EXPECT_EQ(app->CheckBoxCellWidth(), QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth));
    EXPECT_EQ(app->CheckBoxCellHeight(), QApplication::style()->pixelMetric(QStyle::PM_IndicatorHeight));
    EXPECT_EQ(app->LogFile(),
              qv::ExecutableFolder() + QFileInfo(QCoreApplication::applicationFilePath()).fileName() + ".LOG");
    EXPECT_NE(StyThemeManager(), nullptr);
    EXPECT_FALSE(StyThemeManager()->IsHooked()) << "made without an owner";
}

TEST(StyApplication, LogFileNames)
{
    // A local instance is used here, so changing its prefix and log name leaves the shared object
    // from StyApplication() as it was.
    TStyApplication app;
    struct Case {
        TStyPathPrefix prefix;
        QString name, expected;
    };
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The cases show these rules. ppProgram keeps only the file name of a given path. A blank name
    // falls back to the program's name. .LOG is added only when the name has no extension. ppFixed
    // keeps an absolute or relative path exactly as given.
    const Case cases[] = {
        {ppProgram, "trace", qv::ExecutableFolder() + "trace.LOG"},
        {ppProgram, "/elsewhere/trace.txt", qv::ExecutableFolder() + "trace.txt"},
        {ppProgram, "  ", qv::ExecutableFolder() + program + ".LOG"},
        {ppSystem, "run.log", "/usr/lib/run.log"},
        {ppWindows, "trace", StyAnyPath(ppWindows, true) + "trace.LOG"},
        {ppFixed, "/tmp/x/trace", "/tmp/x/trace.LOG"},
        {ppFixed, "rel.dat", "rel.dat"},
    };
    for (const Case& c : cases) {
        // The prefix is set before the name in each pass, and LogFile() is read after both, so
        // each expectation is built against the prefix already in place.
        app.SetLogPathPrefix(c.prefix);
        app.SetLogFile(c.name);
        EXPECT_EQ(app.LogFile(), c.expected) << c.name.toStdString();
    }
}

TEST(StyApplication, PatternBitmap)
{
    TStyApplication app;
    // The pattern is an 8 x 8 checkerboard. Pixels where x + y is odd take the requested colour
    // and the rest are white, so (0,0) is white and (1,0) is coloured.
    const QImage& p = app.GetPatternBitmap(clRed);
    ASSERT_EQ(p.size(), QSize(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(QColor(p.pixel(x, y)), (x + y) % 2 ? QColor(Qt::red) : QColor(Qt::white)) << x << "," << y;
    // Asking again for the same colour returns the same cached image, compared here by address.
    const QImage& again = app.GetPatternBitmap(clRed);
    EXPECT_EQ(&again, &p);
    const QImage& blue = app.GetPatternBitmap(clBlue);
    // For blue, (1,0) has x + y = 1 and so carries the colour, while (0,0) stays white.
    EXPECT_EQ(QColor(blue.pixel(1, 0)), QColor(Qt::blue));
    EXPECT_EQ(QColor(blue.pixel(0, 0)), QColor(Qt::white));
}

TEST(StyApplication, TimerSlots)
{
    TStyApplication app;
    const uint16_t a = app.AddTimer(100, nullptr);
    const uint16_t b = app.AddTimer(100, nullptr);
    // IDs are handed out in order, starting at 0xFD01.
    EXPECT_EQ(a, 0xFD01);
    EXPECT_EQ(b, 0xFD02);
    // A return of 0 marks a timer that was not added.
    EXPECT_EQ(app.AddTimer(75, nullptr), 0) << "refused by the pool";
    EXPECT_EQ(app.TimerByID(a)->Interval(), 100);
    app.RemoveTimer(0xFD00);  // below the range: ignored
    // Removing a timer frees its slot. TimerByID then returns null, and the next AddTimer takes
    // 0xFD01 again rather than 0xFD03.
    app.RemoveTimer(a);
    EXPECT_EQ(app.TimerByID(a), nullptr);
    EXPECT_EQ(app.AddTimer(200, nullptr), 0xFD01) << "the lowest free slot again";
}

TEST(StyApplication, SecondInstanceSeesTheLock)
{
    QTemporaryDir runtime;
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // The lock file is created under XDG_RUNTIME_DIR, so the variable points at a temporary
    // directory here and gets its old value back at the end.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    {
        // first is held in a unique_ptr so it can be destroyed in the middle of the scope,
        // releasing the lock before third is built.
        auto first = std::make_unique<TStyApplication>();
        EXPECT_FALSE(first->SecondInstance());
        EXPECT_TRUE(QFileInfo::exists(runtime.path() + "/" + TStyApplication::InstanceLockName()));
        // The lock name is the executable's file name in upper case.
        EXPECT_EQ(TStyApplication::InstanceLockName(),
                  QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUpper());
        TStyApplication second;
        EXPECT_TRUE(second.SecondInstance());
        first.reset();
        TStyApplication third;
        EXPECT_FALSE(third.SecondInstance()) << "the first one let go";
    }
    qputenv("XDG_RUNTIME_DIR", old);
}

TEST(StyOneInstance, OwnerAndCount)
{
    const QMetaObject* cls = &TStyTimerPool::staticMetaObject;
    // A true result reports a problem; a null owner is one, whatever the class.
    EXPECT_TRUE(StyCheckOneInstance(nullptr, cls, true));

    QWidget form;
    new TStyTimerPool(&form);
    // One pool on the form passes, and a null class is not counted against it.
    EXPECT_FALSE(StyCheckOneInstance(&form, cls, false));
    EXPECT_FALSE(StyCheckOneInstance(&form, nullptr, false));
    new TStyTimerPool(&form);
    // A second pool of the same class under the same form is reported.
    EXPECT_TRUE(StyCheckOneInstance(&form, cls, false));
    // A base class counts its descendants.
    EXPECT_TRUE(StyCheckOneInstance(&form, &TStyCustomComponent::staticMetaObject, false));

    auto* child = new QWidget(&form);
    EXPECT_TRUE(StyCheckOneInstance(child, cls, true)) << "not a form";
    QObject dataModule;
    new TStyTimerPool(&dataModule);
    // A plain QObject owner with one pool is reported when the last argument is false and passes
    // when it is true.
    EXPECT_TRUE(StyCheckOneInstance(&dataModule, cls, false));
    EXPECT_FALSE(StyCheckOneInstance(&dataModule, cls, true));

    // Code 0 gives the message about the owner or a second instance, and code 1 the
    // one-per-project message. Both start with the given class name and a carriage return.
    EXPECT_EQ(StyEOneInstError(0, "TStyBack").Message(),
              QStringLiteral("TStyBack:\rInvalid owner (<>TForm) or second instance on a form"));
    EXPECT_EQ(StyEOneInstError(1, "TStyBack").Message(),
              QStringLiteral("TStyBack:\rAlready one TStyBack control in this project!"));
}
