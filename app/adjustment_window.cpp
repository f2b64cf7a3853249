// The adjustment window: the "K" conversation and the status-byte poll.
#include "app/adjustment_window.h"

#include "app/device_link.h"
#include "app/measurement_settings.h"
#include "platform/dialogs.h"
#include "platform/round.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QShowEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <memory>

namespace {
const QString kCommunicationError = QStringLiteral("Es trat ein Fehler wäherend der Kommunikation mit dem Gerät auf.")
                                    + QStringLiteral("\n\r") + QStringLiteral("Bitte starten Sie die Anwendung neu.");
} // namespace

TAdjustmentWindow::TAdjustmentWindow(TDeviceLink& link, const TMeasurementSettings& settings, QWidget* parent)
    : QDialog(parent), link_(link), settings_(settings)
{
    setWindowTitle(QStringLiteral("Justierung"));
    setObjectName(QStringLiteral("AdjustmentWindow"));
    resize(500, 400);

    BarPanel = new QFrame(this);
    BarPanel->setObjectName(QStringLiteral("BarPanel"));
    for (int k = 1; k <= 6; ++k) {
        auto* t = new QLabel(BarPanel);
        t->setObjectName(QStringLiteral("Bar%1").arg(k));
        t->setAlignment(Qt::AlignCenter);
        t->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        t->setAutoFillBackground(true);
        t->hide();
        Bars[static_cast<size_t>(k - 1)] = t;
    }

    StatusTimer = new QTimer(this);
    StatusTimer->setInterval(100);
    connect(StatusTimer, &QTimer::timeout, this, &TAdjustmentWindow::StatusTick);
}

TAdjustmentWindow::~TAdjustmentWindow() = default;

bool TAdjustmentWindow::SwitchAdjustmentMode(uint8_t mode)
{
    link_.OutBuffer[0] = 0x4B;
    link_.OutBuffer[1] = mode;
    link_.Write(2);
    // A silent device must not hold the program: the answer gets a deadline.
    linkFailed_ = link_.WaitRx(1, ReplyTimeoutMs) != AdapterWait::Ready;
    if (linkFailed_)
        return false;
    link_.Read(1);
    const bool accepted = link_.InBuffer[0] == 0xFD;
    StatusTimer->start();  // a refusal changes nothing visible: the poll runs anyway
    return accepted;
}

bool TAdjustmentWindow::SocketInUse(int k) const
{
    const uint8_t mask = static_cast<uint8_t>(1u << (k - 1));
    return (settings_.Config & mask) == mask;
}

void TAdjustmentWindow::ConfigScreen()
{
    const int n = std::popcount(static_cast<unsigned>(settings_.Config & 0x3F));
    if (n == 0) {
        for (auto* t : Bars)
            t->hide();
        return;
    }
    const int cw = width();
    const int ch = height();
    const int my = qv::RoundInt(ch * 0.05);
    const int mx = qv::RoundInt(cw * 0.05);
    const int h = (ch - 7 * my) / n;  // seven margins whatever n is
    int i = 0;
    for (int k = 1; k <= 6; ++k) {
        QLabel* t = Bars[static_cast<size_t>(k - 1)];
        if (!SocketInUse(k)) {
            t->hide();
            continue;
        }
        ++i;
        t->setText(QStringLiteral("Buchse %1").arg(k));
        t->setGeometry(mx, i * my + (i - 1) * h, cw - 2 * mx, std::max(h, 0));
        QFont f = t->font();
        f.setPointSize(std::max(h / 4, 1));  // a tiny window still gets a valid font
        t->setFont(f);
        t->show();
    }
}

QColor TAdjustmentWindow::BarColor(int socket) const
{
    return Bars.at(static_cast<size_t>(socket - 1))->palette().color(QPalette::Window);
}

void TAdjustmentWindow::ShowStatus(uint8_t status)
{
    for (int k = 1; k <= 6; ++k) {
        if (!SocketInUse(k))
            continue;
        const uint8_t mask = static_cast<uint8_t>(1u << (k - 1));
        QLabel* t = Bars[static_cast<size_t>(k - 1)];
        QPalette p = t->palette();
        p.setColor(QPalette::Window, (status & mask) ? kBarrierRed : kBarrierGreen);
        t->setPalette(p);
    }
}

bool TAdjustmentWindow::Poll()
{
    if (link_.QueryQueue() != FT_OK)
        return false;
    // The last byte decides what stays on screen.
    for (uint32_t left = link_.RxCount; left > 0; --left) {
        if (link_.Read(1) != 1)
            break;
        ShowStatus(link_.InBuffer[0]);
    }
    return true;
}

void TAdjustmentWindow::StatusTick()
{
    if (!Poll())
        CommunicationError();
}

void TAdjustmentWindow::ShowCommunicationError()
{
    StatusTimer->stop();
    if (!commError_) {
        commError_ = true;
        qv::ShowMessage(kCommunicationError);
    }
}

void TAdjustmentWindow::CommunicationError()
{
    ShowCommunicationError();
    // Closed from the event loop: this may run while the window is being shown.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void TAdjustmentWindow::FormShow()
{
    open_ = true;
    commError_ = false;
    SwitchAdjustmentMode(1);
    ConfigScreen();
    if (linkFailed_)
        CommunicationError();
}

void TAdjustmentWindow::FormClose()
{
    open_ = false;
    // After a communication error the device is not asked again.
    if (!commError_) {
        // Status bytes waiting now would be read as the answer to "K" 0.
        Poll();
        if (SwitchAdjustmentMode(0)) {
            Poll();  // status bytes still waiting
        } else if (linkFailed_) {
            ShowCommunicationError();  // the device may still be in adjustment mode
        } else {
            // The byte read was a status byte sent just before the answer, and
            // more may follow: read on to the answer, so the next conversation
            // starts clean. A refusing device goes on sending: a deadline.
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 100 && link_.WaitRx(1, 100) == AdapterWait::Ready
                   && link_.Read(1) == 1 && link_.InBuffer[0] != 0xFD) {
            }
            link_.PurgeRx();
        }
    }
    StatusTimer->stop();
}

void TAdjustmentWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    FormShow();
}

void TAdjustmentWindow::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    BarPanel->setGeometry(rect());
    ConfigScreen();
}

void TAdjustmentWindow::done(int r)
{
    if (open_)
        FormClose();
    QDialog::done(r);
}

void ShowAdjustmentWindow(TAdjustmentWindow* form, TDeviceLink& link, const TMeasurementSettings& settings,
                          QWidget* parent)
{
    std::unique_ptr<TAdjustmentWindow> own;
    if (!form) {
        own = std::make_unique<TAdjustmentWindow>(link, settings, parent);
        form = own.get();
    }
    form->exec();
}
