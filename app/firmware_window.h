#pragma once
// The firmware window: loads a binary image, hands the device over to its
// flash loader, writes the image's non-blank pages and verifies them.
#include <QByteArray>
#include <QDialog>

#include <array>
#include <cstdint>
#include <vector>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TDeviceLink;
class TDeviceSession;

constexpr int kFlashPageCount = 128;
constexpr int kFlashPageBytes = 64;
// Pages from here on hold the loader: never erased, written or verified.
constexpr int kFirstLoaderPage = 120;
// This page is erased but never written.
constexpr int kLastProgramPage = 119;
using TFlashBlock = std::array<uint8_t, kFlashPageBytes>;

class TFirmwareWindow : public QDialog {
    Q_OBJECT
public:
    // Talks over the session's link, which the main window opens again after it.
    explicit TFirmwareWindow(TDeviceSession& session, QWidget* parent = nullptr);
    ~TFirmwareWindow() override;

    // "Load": the file dialog, then LoadImage. Read errors raise.
    void LoadClick();
    bool LoadImage(const QString& path);
    // "Write": every page of the image from its start; a failed page
    // operation ends it with the silent abort.
    void WriteClick();
    // "Verify": reads back the listed pages and compares them with the image.
    void VerifyClick();

    void FindPages();
    // Hands the device to its loader at 19200 baud and reads its identity and
    // page factor; a failure shows a message and returns false.
    bool EnterLoader();
    bool LoaderReady() const { return loaderReady_; }

    bool SetPage(uint8_t page);
    bool ErasePage();
    bool WritePage(const uint8_t* data);
    bool ProgFlashPage();
    bool ReadFlashPage();
    bool ReadFlash(uint8_t* buffer);
    bool ReadCR();
    bool CheckCRC(const uint8_t* data);

    // The image's block of page p, a short last block filled up with 0xFF.
    TFlashBlock Block(int page) const;
    int BlockCount() const;

    QByteArray FlashImage;           // the loaded image file
    std::vector<uint8_t> FlashPages; // page numbers of its non-blank blocks, in file order
    uint8_t FlashPageFactor = 0;     // address = factor * page; 0 until the loader told it

    QPushButton* ButtonLoad = nullptr;
    QPushButton* ButtonWrite = nullptr;
    QPushButton* ButtonVerify = nullptr;
    QProgressBar* Progress = nullptr;
    QPlainTextEdit* Log = nullptr;

    // Pauses that give the loader time to take in a byte at 19200 baud.
    int CommandPauseMs = 1;     // after a command letter and each address byte
    int DataBytePauseUs = 1000; // after each data byte of "D"
    int ReplyTimeoutMs = 1000;

protected:
    void done(int r) override;

private:
    bool SendByte(uint8_t b);
    bool SendCommand(uint8_t letter);    // the byte, then the pause
    bool CommandWithCR(uint8_t letter);  // a command answered by CR
    void CommandPause();
    bool WaitBytes(uint32_t count);
    bool Fail(const QString& text);
    // The pages of Write and Verify, on a link the loader answers.
    void WritePages();
    void VerifyPages();
    // Runs `pages` with the loader entered, then tells the user that the
    // device stays in its loader until switched off and on.
    void InLoaderSession(void (TFirmwareWindow::*pages)());
    void EnableButtons(bool enable);

    // Keeps the buttons off and the window open while a transfer runs: the
    // waits process window messages.
    class BusyScope {
    public:
        explicit BusyScope(TFirmwareWindow& f);
        ~BusyScope();

    private:
        TFirmwareWindow& f_;
    };

    TDeviceSession& session_;
    TDeviceLink& link_;
    bool loaderReady_ = false;
    bool busy_ = false;
};

// The "Firmware" action: the firmware window `form`, or one of its own, modally.
void ShowFirmware(TFirmwareWindow* form, TDeviceSession& session, QWidget* parent);
