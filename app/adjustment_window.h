#pragma once
// The adjustment window: while it is open the device is in adjustment mode
// and reports its barrier inputs; one bar per socket in use shows red
// (beam interrupted) or green.
#include <QColor>
#include <QDialog>

#include <array>
#include <cstdint>

class QFrame;
class QLabel;
class QTimer;
class TDeviceLink;
struct TMeasurementSettings;

// The dialog "Justierung".
class TAdjustmentWindow : public QDialog {
    Q_OBJECT
public:
    // Talks over `link`, the device session's, which must be open; shows
    // the sockets `settings` use.
    TAdjustmentWindow(TDeviceLink& link, const TMeasurementSettings& settings, QWidget* parent = nullptr);
    ~TAdjustmentWindow() override;

    // Sends "K" with the mode byte; true iff the device answers 0xFD.
    bool SwitchAdjustmentMode(uint8_t mode);
    // Lays the bars of the sockets in use (Config) out over the window.
    void ConfigScreen();
    // Colour of the bar of socket 1..6.
    QColor BarColor(int socket) const;

    QFrame* BarPanel = nullptr;
    std::array<QLabel*, 6> Bars{};  // one per socket, shown for the sockets in use
    QTimer* StatusTimer = nullptr;  // 100 ms status poll

    // How long the device may take to answer "K".
    int ReplyTimeoutMs = 1000;

public slots:
    // Reads the status bytes; a failed queue query ends the window with the error message.
    void StatusTick();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void done(int r) override;

private:
    void FormShow();
    void FormClose();
    // Reads the waiting status bytes; false when the queue query failed.
    bool Poll();
    void ShowStatus(uint8_t status);
    void ShowCommunicationError();
    void CommunicationError();  // message, then the window closes

    // Socket k (1..6) is in use.
    bool SocketInUse(int k) const;

    TDeviceLink& link_;
    const TMeasurementSettings& settings_;
    bool linkFailed_ = false;   // the last "K" got no answer
    bool commError_ = false;    // the error message has been shown in this session
    bool open_ = false;         // between show and close
};

// The adjustment window `form`, or one of its own on `link`, modally; the
// caller has checked the device.
void ShowAdjustmentWindow(TAdjustmentWindow* form, TDeviceLink& link, const TMeasurementSettings& settings,
                          QWidget* parent);

// The colours of a barrier bar.
inline const QColor kBarrierRed{0xFF, 0x00, 0x00};
inline const QColor kBarrierGreen{0x00, 0x80, 0x00};
