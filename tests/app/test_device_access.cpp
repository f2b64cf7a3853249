// An adapter whose tty exists but refuses the user's rights: starting a run,
// "Kommunikation prüfen" and the firmware window tell the user which file and
// how to mend it: the group to join where that opens the file, else the udev
// rule; every other failure keeps its own message.
#include "app/device_link.h"
#include "app/firmware_window.h"
#include "tests/app/main_window_fixture.h"
#include "tests/common/pseudo_terminal.h"
#include "tests/common/unprivileged.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void UseTty(const std::string& tty) { qv::SetAdapterBackend(qv::MakeSerialBackend("Rozizarudev=" + tty)); }

// What a tty the user cannot open and whose group would not open it either
// tells, with the rule where `rule` says (in the sources when empty).
QString RuleText(const std::string& tty, const QString& rule = {})
{
    return QStringLiteral("Das Gerät ist angeschlossen, aber die Schnittstelle \u201E%1\u201C darf von diesem Benutzer "
                          "nicht geöffnet werden.\n\n"
                          "Eine Gruppe, der der Benutzer beitreten könnte, gibt hier keinen Zugriff. Die udev-Regel des "
                          "Programms erlaubt dem angemeldeten Benutzer, die Schnittstelle des Geräts zu öffnen. %2"
                          "Sie wird in einem Terminal mit diesen Befehlen installiert:\n\n"
                          "    sudo install -m 644 %3 /etc/udev/rules.d/\n"
                          "    sudo udevadm control --reload-rules\n\n"
                          "Danach das Gerät einmal ab- und wieder anstecken.")
        .arg(QString::fromStdString(tty),
             rule.isEmpty() ? QStringLiteral("Sie liegt im Quellordner des Programms unter "
                                             "scripts/70-quorvelstange-adapter.rules. ")
                            : QString(),
             rule.isEmpty() ? QStringLiteral("scripts/70-quorvelstange-adapter.rules") : rule);
}

QString UserName() { return QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name); }

} // namespace

TEST_F(MainWindowTest, ATtyWithoutRightsTellsTheUserHowToGetThem)
{
    bool here = false;
    qvtest::RunUnprivileged(&here);
    if (!here)
        return;
    // no installed rule anywhere: the message names the one in the sources
    QTemporaryDir nowhere;
    qvtest::ScopedEnv home("XDG_DATA_HOME", QFile::encodeName(nowhere.path()));
    qvtest::ScopedEnv dirs("XDG_DATA_DIRS", QFile::encodeName(nowhere.path()));
    // the user's own tty without rights: only the owner's rights count for
    // its owner, so no group would open it
    qvtest::PseudoTerminal tty;
    ASSERT_FALSE(tty.Tty().empty());
    ASSERT_EQ(::chmod(tty.Tty().c_str(), 0), 0);
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    Show();
    UseTty(tty.Tty());
    const QString refused = RuleText(tty.Tty());

    {
        SCOPED_TRACE("Enter starts a run");
        qvtest::MessageRecorder rec;
        QApplication::setActiveWindow(form);
        QTest::keyClick(form, Qt::Key_Return);
        EXPECT_FALSE(form->Running());
        EXPECT_EQ(rec.texts(), QStringList{refused});
    }
    {
        SCOPED_TRACE("Kommunikation prüfen");
        qvtest::MessageRecorder rec;
        form->Actions.CheckDevice->trigger();
        EXPECT_EQ(rec.texts(), QStringList{refused});
    }
    {
        SCOPED_TRACE("the firmware window");
        TDeviceSession session;
        TFirmwareWindow firmware(session);
        qvtest::MessageRecorder rec;
        EXPECT_FALSE(firmware.EnterLoader());
        EXPECT_EQ(rec.texts(), QStringList{refused});
    }

    // Only the refusal is told this way: a missing tty, and a tty that opens
    // but where no device answers, keep their short messages.
    {
        UseTty("/dev/quorvel-no-such-tty");
        qvtest::MessageRecorder rec;
        form->Actions.CheckDevice->trigger();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Fehler! Gerät wurde nicht erkannt (1).")});
    }
    {
        ASSERT_EQ(::chmod(tty.Tty().c_str(), 0600), 0);
        UseTty(tty.Tty());
        qvtest::MessageRecorder rec;
        form->Actions.CheckDevice->trigger();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Fehler! Gerät wurde nicht erkannt (2).")});
    }
}

// The advice follows what would open the tty: the group with the command that
// joins it, or the udev rule, found where the program is installed, with
// commands a shell takes whatever the path holds. Never root's group.
TEST(TtyRefusedMessage, NamesAGroupOnlyWhereJoiningItOpensTheTty)
{
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("my data"));
    qvtest::ScopedEnv home("XDG_DATA_HOME", QFile::encodeName(data));
    qvtest::ScopedEnv dirs("XDG_DATA_DIRS", QFile::encodeName(root.filePath(QStringLiteral("none"))));
    const std::string tty = "/dev/ttyUSB0";

    const QString joined = TtyRefusedMessage(qv::TtyAccessDenied{tty, "dialout", true});
    EXPECT_TRUE(joined.contains(QStringLiteral("Mitglied der Gruppe \u201Edialout\u201C"))) << joined.toStdString();
    EXPECT_TRUE(joined.contains(QStringLiteral("    sudo usermod -aG dialout %1\n").arg(UserName()))) << joined.toStdString();
    EXPECT_FALSE(joined.contains(QStringLiteral("udev")));

    struct Case {
        const char* what;
        qv::TtyAccessDenied refused;
    };
    const Case cases[] = {
        {"root's group", {tty, "root", false}},
        {"a group without the rights", {tty, "dialout", false}},
        {"a group without a name", {tty, "54321", false}},
        {"the file's status unknown", {tty, "", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // in the sources only
        EXPECT_EQ(TtyRefusedMessage(c.refused), RuleText(tty));
        EXPECT_FALSE(TtyRefusedMessage(c.refused).contains(QStringLiteral("usermod")));
    }
    // installed: the rule's own file, quoted for the shell
    QDir().mkpath(data + QStringLiteral("/quorvelstange"));
    const QString rule = data + QStringLiteral("/quorvelstange/70-quorvelstange-adapter.rules");
    ASSERT_TRUE(qvtest::WriteFile(rule, "SUBSYSTEM==\"tty\"\n"));
    EXPECT_EQ(TtyRefusedMessage(cases[0].refused), RuleText(tty, QChar('\'') + rule + QChar('\'')));
}
