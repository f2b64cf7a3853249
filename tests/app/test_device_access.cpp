// An adapter whose tty exists but refuses the user's rights: starting a run,
// "Kommunikation prüfen" and the firmware window tell the user which file,
// which group and the command that mends it; every other failure keeps its
// own message.
#include "app/firmware_window.h"
#include "tests/app/main_window_fixture.h"
#include "tests/common/pseudo_terminal.h"
#include "tests/common/unprivileged.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void UseTty(const std::string& tty) { qv::SetAdapterBackend(qv::MakeSerialBackend("Rozizarudev=" + tty)); }

QString RefusedText(const std::string& tty)
{
    const QString group = QFileInfo(QString::fromStdString(tty)).group();
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    return QStringLiteral("Das Gerät ist angeschlossen, aber die Schnittstelle \u201E%1\u201C darf von diesem Benutzer "
                          "nicht geöffnet werden.\n\n"
                          "Dazu muss der Benutzer \u201E%2\u201C Mitglied der Gruppe \u201E%3\u201C sein, der die Datei "
                          "gehört. Das geht in einem Terminal mit dem Befehl:\n\n"
                          "    sudo usermod -aG %3 %2\n\n"
                          "Danach einmal ab- und wieder anmelden.")
        .arg(QString::fromStdString(tty), user, group);
}

} // namespace

TEST_F(MainWindowTest, ATtyWithoutRightsTellsTheUserHowToGetThem)
{
    bool here = false;
    qvtest::RunUnprivileged(&here);
    if (!here)
        return;
    qvtest::PseudoTerminal tty;
    ASSERT_FALSE(tty.Tty().empty());
    ASSERT_EQ(::chmod(tty.Tty().c_str(), 0), 0);
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    Show();
    UseTty(tty.Tty());
    const QString refused = RefusedText(tty.Tty());
    ASSERT_FALSE(QFileInfo(QString::fromStdString(tty.Tty())).group().isEmpty());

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
        const QTemporaryDir none;  // a tty path that is not there, in a folder of the test's own
        UseTty(QFile::encodeName(none.filePath(QStringLiteral("ttyUSB0"))).toStdString());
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
