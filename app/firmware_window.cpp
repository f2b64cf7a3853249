// The firmware window: the image, the loader conversation, write and verify.
#include "app/firmware_window.h"

#include "app/device_session.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/regular_file.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// The loader answers each command that succeeds with this byte; ReadCR compares the single reply
// byte against it.
constexpr uint8_t CR = 0x0D;
// The largest sum a 64-byte page can reach, so a page sums to it exactly when every byte is 0xFF;
// that is the test for a blank page in FindPages and WritePages.
constexpr int kBlankSum = 0xFF * kFlashPageBytes;  // 16320
constexpr uint32_t kNormalBaud = 115200;
constexpr uint32_t kLoaderBaud = 19200;

// Adds the kFlashPageBytes bytes at `data`, so the caller must pass a whole page; the largest
// result, 16320, fits easily in an int.
int ByteSum(const uint8_t* data)
{
    int s = 0;
    for (int i = 0; i < kFlashPageBytes; ++i)
        s += data[i];
    return s;
}

// Opens the adapter by its description at `baud`, 8N1, 500 ms time-outs.
FT_STATUS OpenLink(TDeviceLink& link, uint32_t baud)
{
    link.ErrorReport = false;
    link.Baud = baud;
    // Cleared first so that a refusal kept from an earlier open is not reported for this attempt;
    // EnterLoader reads it after a failed open.
    link.OpenRefused.reset();
    link.CountDevices();
    // With no adapter counted, the open is not even tried.
    if (link.DeviceCount == 0)
        return FT_DEVICE_NOT_FOUND;
    FT_STATUS st = link.OpenByDescription(kAdapterDescription);
    if (st != FT_OK)
        return st;
    link.WordLength = FT_BITS_8;
    link.StopBits = FT_STOP_BITS_1;
    link.Parity = FT_PARITY_NONE;
    // The steps run in order and stop at the first failure; the link is then closed and that
    // step's status returned, so a caller never gets a link that is open but not fully set up.
    if ((st = link.Reset()) != FT_OK || (st = link.SetDataCharacteristics()) != FT_OK
        || (st = link.SetBaudRate()) != FT_OK || (st = link.SetTimeouts(500, 500)) != FT_OK) {
        link.Close();
        return st;
    }
    return FT_OK;
}

} // namespace

// Marks the window busy for the lifetime of the scope; the destructor also runs when qv::Abort or
// another exception leaves the transfer, so the buttons always come back.
TFirmwareWindow::BusyScope::BusyScope(TFirmwareWindow& f) : f_(f)
{
    f_.busy_ = true;
    f_.EnableButtons(false);
}

TFirmwareWindow::BusyScope::~BusyScope()
{
    f_.busy_ = false;
    f_.EnableButtons(true);
}

TFirmwareWindow::TFirmwareWindow(TDeviceSession& session, QWidget* parent)
    : QDialog(parent), session_(session), link_(session.Link)
{
    setObjectName(QStringLiteral("FirmwareWindow"));
    setWindowTitle(QStringLiteral("Firmware"));
    resize(420, 320);

    ButtonLoad = new QPushButton(QStringLiteral("Load"), this);
    ButtonWrite = new QPushButton(QStringLiteral("Write"), this);
    ButtonVerify = new QPushButton(QStringLiteral("Verify"), this);
    // No image is loaded yet, so only Load starts enabled.
    ButtonWrite->setEnabled(false);
    ButtonVerify->setEnabled(false);
    Progress = new QProgressBar(this);
    Progress->setRange(0, kFlashPageCount);
    Progress->setValue(0);
    Log = new QPlainTextEdit(this);
    Log->setReadOnly(true);
    Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonLoad);
    buttons->addWidget(ButtonWrite);
    buttons->addWidget(ButtonVerify);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Progress);
    layout->addWidget(Log);

    connect(ButtonLoad, &QPushButton::clicked, this, &TFirmwareWindow::LoadClick);
    connect(ButtonWrite, &QPushButton::clicked, this, &TFirmwareWindow::WriteClick);
    connect(ButtonVerify, &QPushButton::clicked, this, &TFirmwareWindow::VerifyClick);
}

TFirmwareWindow::~TFirmwareWindow() = default;

void TFirmwareWindow::EnableButtons(bool enable)
{
    // Write and Verify need an image as well as the permission `enable`.
    const bool loaded = !FlashImage.isEmpty();
    ButtonLoad->setEnabled(enable);
    ButtonWrite->setEnabled(enable && loaded);
    ButtonVerify->setEnabled(enable && loaded);
}

// ---------------------------------------------------------------- image

int TFirmwareWindow::BlockCount() const
{
    // Page numbers are bytes: never more blocks than the flash has pages.
    return static_cast<int>(
        std::min<qsizetype>((FlashImage.size() + kFlashPageBytes - 1) / kFlashPageBytes, kFlashPageCount));
}

TFlashBlock TFirmwareWindow::Block(int page) const
{
    TFlashBlock b;
    b.fill(0xFF);
    // A page past the image end gives n = 0 and an all-0xFF block; e.g. a 130-byte image, page 2:
    // from = 128, n = 2, bytes 2..63 stay 0xFF.
    const qsizetype from = static_cast<qsizetype>(page) * kFlashPageBytes;
    const qsizetype n = std::clamp<qsizetype>(FlashImage.size() - from, 0, kFlashPageBytes);
    std::copy_n(reinterpret_cast<const uint8_t*>(FlashImage.constData()) + from, n, b.begin());
    return b;
}

void TFirmwareWindow::FindPages()
{
    // Appends without clearing, so LoadImage clears FlashPages before calling this.
    for (int p = 0; p < BlockCount(); ++p)
        if (ByteSum(Block(p).data()) != kBlankSum)
            FlashPages.push_back(static_cast<uint8_t>(p));
}

void TFirmwareWindow::LoadClick()
{
    // The waits of a running transfer process window messages, so a click can arrive mid-transfer;
    // it is ignored then.
    if (busy_)
        return;
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("Firmware (*.bin);;All files (*)"));
    if (!path.isEmpty())
        LoadImage(path);
}

bool TFirmwareWindow::LoadImage(const QString& path)
{
    constexpr qint64 flashBytes = kFlashPageCount * kFlashPageBytes;
    // At most one byte more than the flash holds is read: a device or a fifo
    // has no size to check beforehand. A refused file leaves the image
    // loaded before it as it was.
    qv::TFileRead r = qv::ReadRegularFile(path, flashBytes);
    // Missing and Failed raise qv::Exception; the other refusals show a message and return false.
    switch (r.status) {
    case qv::FileStatus::Ok:
        break;
    case qv::FileStatus::NotRegular:
        qv::ShowMessage(QStringLiteral("\"%1\" is not a regular file; it was not loaded.").arg(path));
        return false;
    case qv::FileStatus::TooLarge:
        qv::ShowMessage(QStringLiteral("The file \"%1\" has %2 bytes, more than the %3 bytes of the flash "
                                       "(%4 pages of %5 bytes); it was not loaded.")
                            .arg(path)
                            .arg(r.size)
                            .arg(flashBytes)
                            .arg(kFlashPageCount)
                            .arg(kFlashPageBytes));
        return false;
    case qv::FileStatus::Missing:
    case qv::FileStatus::Failed:
        throw qv::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, r.error));
    }
    const QByteArray data = std::move(r.bytes);
    if (data.isEmpty()) {
        qv::ShowMessage(QStringLiteral("The file \"%1\" is empty; it was not loaded.").arg(path));
        return false;
    }
    // The image and its page list are replaced only after every check has passed.
    FlashImage = data;
    FlashPages.clear();  // a new image, a new page list
    FindPages();
    Progress->setValue(0);
    // While a transfer runs the buttons stay off; BusyScope turns them on again at its end.
    EnableButtons(!busy_);
    return true;
}

// ---------------------------------------------------------------- link

bool TFirmwareWindow::SendByte(uint8_t b)
{
    link_.OutBuffer[0] = b;
    // True only when the adapter reports the one byte written.
    return link_.Write(1) == 1;
}

void TFirmwareWindow::CommandPause()
{
    if (CommandPauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(CommandPauseMs));
}

bool TFirmwareWindow::WaitBytes(uint32_t count)
{
    // Waits up to ReplyTimeoutMs for `count` received bytes, processing window messages meanwhile.
    return link_.WaitRx(count, ReplyTimeoutMs, [] { QCoreApplication::processEvents(); }) == AdapterWait::Ready;
}

bool TFirmwareWindow::Fail(const QString& text)
{
    qv::ShowMessage(text);
    return false;
}

bool TFirmwareWindow::EnterLoader()
{
    // Once the loader has answered, later Write and Verify clicks skip the handover until done()
    // clears this flag.
    if (loaderReady_)
        return true;
    link_.ErrorReport = false;
    // an adapter unplugged since the main window used it is found afresh
    link_.CloseIfGone();
    // PortStatus 0 means open; any other value triggers a fresh open at the normal speed, whose FT
    // status is stored there and then reduced to 1 on failure.
    if (link_.PortStatus != 0) {
        link_.PortStatus = static_cast<int32_t>(OpenLink(link_, kNormalBaud));
        if (link_.PortStatus != 0) {
            link_.PortStatus = 1;
            if (link_.OpenRefused)
                return Fail(TtyRefusedMessage(*link_.OpenRefused));
            return Fail(QStringLiteral("The timing device's USB adapter was not found."));
        }
    }
    // The running program hands the device over to its loader. A device that
    // already runs its loader (after an interrupted update) does not answer
    // here, but its loader does below.
    link_.PurgeRx();
    link_.OutBuffer[0] = 'X';
    link_.OutBuffer[1] = 'Z';
    link_.Write(2);
    // The three-byte reply is awaited but its content is not checked; a device already in its
    // loader sends nothing, and that is no failure here.
    const bool handedOver = WaitBytes(3) && link_.Read(3) == 3;
    if (handedOver)
        session_.DeviceInLoader = true;

    // The link belongs to the loader from now on: the main window opens it
    // again at its own speed.
    link_.Close();
    // The link is closed and marked so before reopening at the loader's speed, so a failed reopen
    // leaves it marked closed.
    link_.PortStatus = 1;
    if (OpenLink(link_, kLoaderBaud) != FT_OK)
        return Fail(QStringLiteral("The USB adapter could not be opened again at 19200 baud."));
    // From here a failure hands the link back closed, so a retry opens it afresh.
    auto FailClosed = [this](const QString& text) {
        link_.Close();
        link_.PortStatus = 1;
        return Fail(text);
    };
    link_.PurgeRx();

    // The loader answers '?' with two bytes, the first 'F'; the message depends on whether the
    // running program accepted the handover.
    if (!SendByte('?') || !WaitBytes(2) || link_.Read(2) != 2 || link_.InBuffer[0] != 'F')
        return FailClosed(handedOver ? QStringLiteral("The device's loader does not answer. Nothing was written.")
                               : QStringLiteral("The device answers neither as timing device nor as loader. "
                                                "Nothing was written."));
    // Set here too because the loader answered even when the handover reply did not come.
    session_.DeviceInLoader = true;
    if (!SendByte('i') || !WaitBytes(2) || link_.Read(2) != 2)
        return FailClosed(QStringLiteral("The loader did not send its identity. Nothing was written."));
    // Low byte first: bytes 0x34, 0x12 give 0x1234, logged as 4660.
    const unsigned id = link_.InBuffer[0] + 256u * link_.InBuffer[1];
    Log->appendPlainText(QStringLiteral("Downloader Ready! ID:%1").arg(id));
    if (!SendByte('I') || !WaitBytes(7) || link_.Read(7) != 7)
        return FailClosed(QStringLiteral("The loader did not send its information record. Nothing was written."));
    // Without a factor every page would be addressed as page 0.
    if (link_.InBuffer[4] == 0)
        return FailClosed(QStringLiteral("The loader reports a page factor of 0. Nothing was written."));
    // Byte 4 of the seven-byte information record; SetPage multiplies every page number by it.
    FlashPageFactor = link_.InBuffer[4];
    loaderReady_ = true;
    return true;
}

bool TFirmwareWindow::ReadCR() { return WaitBytes(1) && link_.Read(1) == 1 && link_.InBuffer[0] == CR; }

bool TFirmwareWindow::CheckCRC(const uint8_t* data)
{
    // The loader's checksum is the low byte of the page sum: a page of 64 bytes 0x01 sums to 64,
    // so 0x40 is expected.
    return WaitBytes(1) && link_.Read(1) == 1 && link_.InBuffer[0] == static_cast<uint8_t>(ByteSum(data) & 0xFF);
}

bool TFirmwareWindow::SendCommand(uint8_t letter)
{
    if (!SendByte(letter))
        return false;
    CommandPause();
    return true;
}

bool TFirmwareWindow::CommandWithCR(uint8_t letter) { return SendCommand(letter) && ReadCR(); }

bool TFirmwareWindow::SetPage(uint8_t page)
{
    // Truncated to 16 bits; e.g. factor 32 and page 3 give 96, sent as low byte 0x60 then high
    // byte 0x00.
    const uint16_t address = static_cast<uint16_t>((FlashPageFactor * page) & 0xFFFF);
    // The letter and the low byte are each followed by the command pause, the high byte is not;
    // the loader then confirms with CR.
    return SendCommand('A') && SendCommand(static_cast<uint8_t>(address & 0xFF))
           && SendByte(static_cast<uint8_t>(address >> 8)) && ReadCR();
}

bool TFirmwareWindow::ErasePage() { return CommandWithCR('E'); }

bool TFirmwareWindow::WritePage(const uint8_t* data)
{
    if (!SendCommand('D'))
        return false;
    // Each data byte is followed by DataBytePauseUs before the next; a failed write stops at once
    // without reading the checksum.
    for (int i = 0; i < kFlashPageBytes; ++i) {
        if (!SendByte(data[i]))
            return false;
        if (DataBytePauseUs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(DataBytePauseUs));
    }
    return CheckCRC(data);
}

bool TFirmwareWindow::ProgFlashPage() { return CommandWithCR('P'); }

bool TFirmwareWindow::ReadFlashPage() { return CommandWithCR('R'); }

bool TFirmwareWindow::ReadFlash(uint8_t* buffer)
{
    // "U" returns the page read by "R": 64 bytes, then the checksum byte that CheckCRC compares.
    if (!SendByte('U') || !WaitBytes(kFlashPageBytes) || link_.Read(kFlashPageBytes) != kFlashPageBytes)
        return false;
    std::copy_n(link_.InBuffer.begin(), kFlashPageBytes, buffer);
    return CheckCRC(buffer);
}

// ---------------------------------------------------------------- write, verify

void TFirmwareWindow::InLoaderSession(void (TFirmwareWindow::*pages)())
{
    // Nothing happens while a transfer runs or when no image is loaded.
    if (busy_ || FlashImage.isEmpty())
        return;
    BusyScope busy(*this);
    // EnterLoader has already shown its message on failure.
    if (!EnterLoader())
        return;
    // The loader has no command to start the timing program again: however
    // the pages end, the user is told.
    try {
        (this->*pages)();
    } catch (...) {
        // The hint is shown before the exception, such as qv::Abort, continues to the caller.
        qv::ShowMessage(SwitchOffAndOnHint());
        throw;
    }
    qv::ShowMessage(SwitchOffAndOnHint());
}

void TFirmwareWindow::WriteClick() { InLoaderSession(&TFirmwareWindow::WritePages); }

void TFirmwareWindow::WritePages()
{
    link_.PurgeRx();
    // Always the whole image from its start, its last block included.
    const int blocks = BlockCount();
    // Runs over every block of the image, blank ones included, so blank pages below the loader are
    // still erased.
    for (int p = 0; p < blocks; ++p) {
        Progress->setValue(p);
        const TFlashBlock block = Block(p);
        const uint8_t page = static_cast<uint8_t>(p);
        // Pages from kFirstLoaderPage on are never addressed; any failed address or erase step
        // aborts the whole write.
        if (p < kFirstLoaderPage && !(SetPage(page) && ErasePage()))
            qv::Abort();
        // A blank block is left erased; an all-zero block is written like any other.
        if (ByteSum(block.data()) == kBlankSum)
            continue;
        // Page kLastProgramPage and above are not written; e.g. three blocks with a blank middle
        // one: pages 0, 1 and 2 are erased, only 0 and 2 are written.
        if (p < kLastProgramPage && !(WritePage(block.data()) && ProgFlashPage()))
            qv::Abort();
    }
    Log->appendPlainText(QStringLiteral("Ende erreicht"));
}

void TFirmwareWindow::VerifyClick() { InLoaderSession(&TFirmwareWindow::VerifyPages); }

void TFirmwareWindow::VerifyPages()
{
    link_.PurgeRx();
    // Only pages listed by FindPages are read back; blank pages are not checked.
    for (uint8_t q : FlashPages) {
        Progress->setValue(q);
        if (q >= kFirstLoaderPage)
            continue;
        TFlashBlock read{};
        // A failed step shows its message and the comparison still runs, so a failed read usually
        // ends in a mismatch too.
        if (!SetPage(q))
            qv::ShowMessage(QStringLiteral("Fehler SetPage 0"));
        if (!ReadFlashPage())
            qv::ShowMessage(QStringLiteral("Fehler ReadFlashPage"));
        if (!ReadFlash(read.data()))
            qv::ShowMessage(QStringLiteral("Fehler ReadPage"));
        // The whole block is compared, the 0xFF fill of a short last block included; the first
        // mismatch ends the verify.
        if (read != Block(q)) {
            Log->appendPlainText(QStringLiteral("Fehler in Page%1").arg(q));
            return;
        }
    }
    Log->appendPlainText(QStringLiteral("GooD"));
}

void TFirmwareWindow::done(int r)
{
    // Closing is refused while a transfer uses the link.
    if (busy_)
        return;  // a transfer is running on the link
    // The main window opens the link again at its own speed.
    link_.ErrorReport = false;
    // The link is closed and marked closed, and loaderReady_ cleared, so the next Write or Verify
    // hands the device over and reopens afresh.
    link_.PortStatus = 1;
    link_.Close();
    loaderReady_ = false;
    QDialog::done(r);
}

void ShowFirmware(TFirmwareWindow* form, TDeviceSession& session, QWidget* parent)
{
    std::unique_ptr<TFirmwareWindow> own;
    // Without a given window a temporary one is created; it is destroyed when exec() returns.
    if (!form) {
        own = std::make_unique<TFirmwareWindow>(session, parent);
        form = own.get();
    }
    form->exec();
}
