// The device link: the adapter calls with their buffers and the reply wait.
#include "app/device_link.h"

#include "platform/dialogs.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// The login name the command must name: the account the program runs as.
QString LoginName()
{
    std::vector<char> buf(4096);
    passwd pw {};
    passwd* found = nullptr;
    if (getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("$USER") : user;
}

} // namespace

QString SwitchOffAndOnHint()
{
    return QStringLiteral("Das Gerät ist noch im Lademodus der Firmware. Bitte schalten Sie es aus und wieder ein, "
                          "bevor Sie messen.");
}

namespace {

// `word` as one word of a shell command, quoted where it needs to be.
QString ShellWord(const QString& word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    quoted.replace(QChar('\''), QStringLiteral("'\\''"));
    return QChar('\'') + quoted + QChar('\'');
}

} // namespace

QString TtyRefusedMessage(const qv::TtyAccessDenied& refused)
{
    const QString file = QString::fromLocal8Bit(refused.path.c_str());
    const QString intro = QStringLiteral("Das Gerät ist angeschlossen, aber die Schnittstelle \u201E%1\u201C darf von "
                                         "diesem Benutzer nicht geöffnet werden.\n\n")
                              .arg(file);
    if (refused.joiningGroupHelps) {
        const QString group = QString::fromLocal8Bit(refused.group.c_str());
        const QString user = LoginName();
        return intro + QStringLiteral("Dazu muss der Benutzer \u201E%1\u201C Mitglied der Gruppe \u201E%2\u201C sein, "
                                      "der die Datei gehört. Das geht in einem Terminal mit dem Befehl:\n\n"
                                      "    sudo usermod -aG %3 %4\n\n"
                                      "Danach einmal ab- und wieder anmelden.")
                           .arg(user, group, ShellWord(group),
                                user == QStringLiteral("$USER") ? QStringLiteral("\"$USER\"") : ShellWord(user));
    }
    // No group to join would open it (root's group, or one without the
    // rights): the program's udev rule gives the user at the desk the adapter.
    const QString rule = qv::ProgramDataFile(QString::fromLatin1(kAdapterRuleName));
    const QString where = rule.isEmpty()
                              ? QStringLiteral("Sie liegt im Quellordner des Programms unter scripts/%1. ")
                                    .arg(QString::fromLatin1(kAdapterRuleName))
                              : QString();
    const QString source = rule.isEmpty() ? QStringLiteral("scripts/") + QString::fromLatin1(kAdapterRuleName)
                                          : ShellWord(rule);
    return intro + QStringLiteral("Eine Gruppe, der der Benutzer beitreten könnte, gibt hier keinen Zugriff. Die "
                                  "udev-Regel des Programms erlaubt dem angemeldeten Benutzer, die Schnittstelle des "
                                  "Geräts zu öffnen. %1Sie wird in einem Terminal mit diesen Befehlen installiert:\n\n"
                                  "    sudo install -m 644 %2 /etc/udev/rules.d/\n"
                                  "    sudo udevadm control --reload-rules\n\n"
                                  "Danach das Gerät einmal ab- und wieder anstecken.")
                       .arg(where, source);
}

namespace {
// How the calls on an adapter that has gone fail: its tty hung up or vanished,
// or its handle closed under the link.
bool GoneStatus(FT_STATUS st) { return st == FT_IO_ERROR || st == FT_DEVICE_NOT_FOUND || st == FT_INVALID_HANDLE; }
} // namespace

FT_STATUS TDeviceLink::Checked(const char* name, FT_STATUS st)
{
    if (st != FT_OK)
        ReportError(name, st);
    if (open_ && GoneStatus(st))
        Lost();
    return st;
}

void TDeviceLink::Lost()
{
    // Kept open, a gone tty would answer every call with the same failure
    // after its full wait, and a replugged adapter would never be found.
    FT_Close(Handle);
    open_ = false;
    PortStatus = 1;
}

void TDeviceLink::CloseIfGone()
{
    if (!open_)
        return;
    // a write of nothing asks the adapter layer whether the tty is still there
    uint32_t written = 0;
    if (GoneStatus(FT_Write(Handle, OutBuffer.data(), 0, &written)))
        Lost();
}

FT_STATUS TDeviceLink::CountDevices()
{
    return Checked("GetFTDeviceCount", FT_ListDevices(&DeviceCount, nullptr, FT_LIST_NUMBER_ONLY));
}

void TDeviceLink::SetDescription(const char* text)
{
    size_t n = std::min<size_t>(std::strlen(text), Description.size() - 1);
    std::memcpy(Description.data(), text, n);
    Description[n] = '\0';
}

FT_STATUS TDeviceLink::OpenByDescription(const char* description)
{
    SetDescription(description);
    if (open_) {
        // one adapter at a time: the old handle would hold its tty for good
        FT_Close(Handle);
        open_ = false;
    }
    const FT_STATUS st = FT_OpenEx(Description.data(), FT_OPEN_BY_DESCRIPTION, &Handle);
    OpenRefused = st == FT_OK ? std::nullopt : qv::LastOpenAccessDenied();
    open_ = st == FT_OK;
    return Checked("Open_USB_Device_By_Device_Description", st);
}

FT_STATUS TDeviceLink::Close()
{
    const bool wasOpen = open_;
    open_ = false;
    const FT_STATUS st = FT_Close(Handle);
    // closing what was closed already is no failure worth a box
    if (wasOpen)
        ReportError("FT_Close", st);
    return st;
}
FT_STATUS TDeviceLink::Reset() { return Checked("FT_ResetDevice", FT_ResetDevice(Handle)); }
FT_STATUS TDeviceLink::PurgeRx() { return Checked("FT_Purge RX", FT_Purge(Handle, FT_PURGE_RX)); }
FT_STATUS TDeviceLink::SetBaudRate() { return Checked("FT_SetBaudRate", FT_SetBaudRate(Handle, Baud)); }

FT_STATUS TDeviceLink::SetDataCharacteristics()
{
    return Checked("FT_SetDataCharacteristics", FT_SetDataCharacteristics(Handle, WordLength, StopBits, Parity));
}

FT_STATUS TDeviceLink::SetTimeouts(uint32_t readMs, uint32_t writeMs)
{
    return Checked("FT_SetTimeouts", FT_SetTimeouts(Handle, readMs, writeMs));
}

FT_STATUS TDeviceLink::QueryQueue() { return Checked("FT_GetQueueStatus", FT_GetQueueStatus(Handle, &RxCount)); }

uint32_t TDeviceLink::Write(uint32_t n)
{
    uint32_t written = 0;
    n = std::min<uint32_t>(n, kBufferBytes);
    Status = FT_Write(Handle, OutBuffer.data(), n, &written);
    Checked("FT_Write", Status);
    return written;
}

uint32_t TDeviceLink::Read(uint32_t n)
{
    uint32_t read = 0;
    n = std::min<uint32_t>(n, kBufferBytes);
    Status = FT_Read(Handle, InBuffer.data(), n, &read);
    Checked("FT_Read", Status);
    return read;
}

void TDeviceLink::ReportError(const char* name, FT_STATUS status) const
{
    if (!ErrorReport || status == FT_OK)
        return;
    QString text;
    switch (status) {
    case 1: text = QString::fromUtf8(name) + QStringLiteral(" - USB Adapter nicht gefunden"); break;
    case 2: text = QString::fromUtf8(name) + QStringLiteral(" - kein Kabel angeschlossen...."); break;
    case 3: text = QString::fromUtf8(name) + QStringLiteral(" - Schnittstelle nicht geöffnet..."); break;
    case 4: text = QString::fromUtf8(name) + QStringLiteral(" - General IO Error..."); break;
    case 5: text = QString::fromUtf8(name) + QStringLiteral(" - Insufficient Resources..."); break;
    case 6: text = QString::fromUtf8(name) + QStringLiteral(" - Invalid Parameter ..."); break;
    default: break;  // other codes show an empty box
    }
    qv::MessageDlg(text, qv::MsgType::Error, qv::mbOK);
}

AdapterWait TDeviceLink::WaitRx(uint32_t count, int ms, const std::function<void()>& pump, bool failedQueryEnds)
{
    QElapsedTimer clock;  // monotonic: no tick-counter wrap can end or stretch a wait
    clock.start();
    for (;;) {
        if (QueryQueue() != FT_OK && (failedQueryEnds || !open_))
            return AdapterWait::QueryFailed;
        if (pump)
            pump();
        bool late = clock.elapsed() > ms;
        if (late)
            return AdapterWait::TimedOut;  // even when the bytes came in this last poll
        if (RxCount >= count)
            return AdapterWait::Ready;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
}
