#pragma once
// tools/qvsim on a pseudo-terminal as the adapter "Rozizarudev" of the serial
// backend, for as long as this object lives: the whole road from the program
// through termios to a device in another process.
#include "app/device_link.h"
#include "platform/adapter_driver.h"
#include "tests/common/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace qvtest {

class QvsimDevice {
public:
    // `options` are qvsim's (an end after 300 s is added, should this test
    // program die without ending it); `otherAdapters` are
    // further "Description=/dev/..." pairs put before the simulator's own.
    explicit QvsimDevice(const QStringList& options, const QString& otherAdapters = QString())
    {
        sim_.start(QStringLiteral(QV_BINARY_DIR "/tools/qvsim/qvsim"),
                   options + QStringList{QStringLiteral("--exit-after"), QStringLiteral("300")});
        if (!sim_.waitForStarted(5000) || !sim_.waitForReadyRead(5000)) {
            ADD_FAILURE() << "qvsim did not start";
            return;
        }
        tty_ = QString::fromUtf8(sim_.readLine()).trimmed();
        if (!tty_.startsWith(QStringLiteral("/dev/"))) {
            ADD_FAILURE() << "qvsim printed no tty: " << tty_.toStdString();
            return;
        }
        qv::SetAdapterBackend(qv::MakeSerialBackend((otherAdapters + QStringLiteral("Rozizarudev=") + tty_).toStdString()));
    }
    ~QvsimDevice()
    {
        qv::SetAdapterBackend(nullptr);
        sim_.terminate();
        sim_.waitForFinished(3000);
    }
    QvsimDevice(const QvsimDevice&) = delete;
    QvsimDevice& operator=(const QvsimDevice&) = delete;

    bool Started() const { return tty_.startsWith(QStringLiteral("/dev/")); }
    QString Tty() const { return tty_; }
    // What qvsim printed after its tty so far, line by line (with --log: every
    // command the device understood).
    QStringList Lines()
    {
        sim_.waitForReadyRead(100);
        lines_ += QString::fromUtf8(sim_.readAllStandardOutput()).split(QChar('\n'), Qt::SkipEmptyParts);
        return lines_;
    }

private:
    QProcess sim_;
    QString tty_;
    QStringList lines_;
};

// Starts a run by `start` (a key or a click) until `running()` says it
// started, as a coach at the track does. qvsim has 100 ms for its handshake
// reply, and a busy machine may give it its turn later: the start then says
// "Fehler! Gerät wurde nicht erkannt (2)." and is made again once the late
// reply has come on `link` and is dropped (read as the next reply it would
// shift every one after it). Nothing of the run has happened by then; any
// other message fails.
inline bool StartWhenTheDeviceAnswers(const std::function<void()>& start, const std::function<bool()>& running,
                                      TDeviceLink& link)
{
    // What was asked before the start is told before it.
    QCoreApplication::processEvents();
    for (int attempt = 0; attempt < 50; ++attempt) {
        {
            MessageRecorder said;  // a box at the start is answered here
            start();
            if (running()) {
                EXPECT_EQ(said.texts(), QStringList()) << "a started run says nothing";
                return true;
            }
            if (said.texts() != QStringList{QStringLiteral("Fehler! Gerät wurde nicht erkannt (2).")}) {
                ADD_FAILURE() << "the start failed: " << said.texts().join(QChar('|')).toStdString();
                return false;
            }
        }
        std::cout << "qvsim answered the handshake late: the start is made again\n";
        // At least the identity of the late reply is still to come.
        QDeadlineTimer late(20000);
        while (!late.hasExpired() && (link.QueryQueue() != FT_OK || link.RxCount < 12))
            QTest::qWait(10);
        link.PurgeRx();
    }
    ADD_FAILURE() << "qvsim never answered a start's handshake in time";
    return false;
}

} // namespace qvtest
