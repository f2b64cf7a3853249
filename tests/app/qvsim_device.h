#pragma once
// tools/qvsim on a pseudo-terminal as the adapter "Rozizarudev" of the serial
// backend, for as long as this object lives: the whole road from the program
// through termios to a device in another process.
#include "app/device_link.h"
#include "platform/adapter_driver.h"
#include "tests/common/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace qvtest {

class QvsimDevice {
public:
    // `options` are qvsim's (an end after 300 s is added, should this test
    // program die without ending it); `otherAdapters` are further "Description=/dev/..." pairs put before the simulator's own.
    // With `link` (a path in the test's temporary folder) the adapter is
    // found through a symbolic link there, which stays where it is when the
    // device is unplugged and plugged in again.
    explicit QvsimDevice(const QStringList& options, const QString& otherAdapters = QString(),
                         const QString& link = QString())
        : options_(options), link_(link)
    {
        if (!Start())
            return;
        const QString path = link_.isEmpty() ? tty_ : link_;
        qv::SetAdapterBackend(qv::MakeSerialBackend((otherAdapters + QStringLiteral("Rozizarudev=") + path).toStdString()));
    }
    ~QvsimDevice()
    {
        qv::SetAdapterBackend(nullptr);
        for (auto& sim : sims_) {
            sim->terminate();
            sim->waitForFinished(60000);
        }
    }
    QvsimDevice(const QvsimDevice&) = delete;
    QvsimDevice& operator=(const QvsimDevice&) = delete;

    bool Started() const { return tty_.startsWith(QStringLiteral("/dev/")); }
    QString Tty() const { return tty_; }
    // What the device plugged in last printed after its tty so far, line by
    // line (with --log: every command the device understood).
    QStringList Lines()
    {
        if (sims_.empty())
            return lines_;
        QProcess& sim = *sims_.back();
        sim.waitForReadyRead(100);
        lines_ += QString::fromUtf8(sim.readAllStandardOutput()).split(QChar('\n'), Qt::SkipEmptyParts);
        return lines_;
    }
    // The plug is pulled: the device ends and its tty goes; the link stays,
    // naming a tty that is not there. (Left at the old tty's name, it would
    // reach whatever device another test's qvsim got under that name next.)
    void Unplug()
    {
        if (sims_.empty())
            return;
        if (!link_.isEmpty()) {
            QFile::remove(link_);
            EXPECT_TRUE(QFile::link(link_ + QStringLiteral(".tty-gone"), link_));
        }
        sims_.back()->terminate();
        EXPECT_TRUE(sims_.back()->waitForFinished(60000));
    }
    // A device plugged in at the link: a new qvsim with the same options, its
    // tty in the link's place. A device still running there keeps running,
    // reached by its old tty only.
    bool Plug()
    {
        if (link_.isEmpty() || !Start())
            return false;
        QFile::remove(link_);
        return QFile::link(tty_, link_);
    }

private:
    bool Start()
    {
        lines_.clear();
        tty_.clear();
        sims_.push_back(std::make_unique<QProcess>());
        QProcess& sim = *sims_.back();
        sim.start(QStringLiteral(QV_BINARY_DIR "/tools/qvsim/qvsim"),
                  options_ + QStringList{QStringLiteral("--exit-after"), QStringLiteral("300")});
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
            ADD_FAILURE() << "qvsim did not start";
            return false;
        }
        const QString tty = QString::fromUtf8(sim.readLine()).trimmed();
        if (!tty.startsWith(QStringLiteral("/dev/"))) {
            ADD_FAILURE() << "qvsim printed no tty: " << tty.toStdString();
            return false;
        }
        tty_ = tty;
        if (!link_.isEmpty() && sims_.size() == 1 && !QFile::link(tty_, link_)) {
            ADD_FAILURE() << "no link to the tty at " << link_.toStdString();
            return false;
        }
        return true;
    }

    QStringList options_;
    QString link_;
    std::vector<std::unique_ptr<QProcess>> sims_;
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
