#include "app/adjustment_window.h"

#include "app/device_link.h"
#include "app/main_window.h"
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

TForm2* Form2 = nullptr;

namespace {
const QString kCommunicationError = QStringLiteral("Es trat ein Fehler wäherend der Kommunikation mit dem Gerät auf.")
                                    + QStringLiteral("\n\r") + QStringLiteral("Bitte starten Sie die Anwendung neu.");

bool SocketInUse(int k)
{
    const uint8_t mask = static_cast<uint8_t>(1u << (k - 1));
    return (Config & mask) == mask;
}
} // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Justierung"));
    setObjectName(QStringLiteral("Form2"));
    resize(500, 400);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    for (int k = 1; k <= 6; ++k) {
        auto* t = new QLabel(Panel1);
        t->setObjectName(QStringLiteral("StaticText%1").arg(k));
        t->setAlignment(Qt::AlignCenter);
        t->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        t->setAutoFillBackground(true);
        t->hide();
        StaticText[static_cast<size_t>(k - 1)] = t;
    }

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);

    if (!Form2)
        Form2 = this;
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

bool TForm2::Justierung(uint8_t mode)
{
    AdapterOutBuffer[0] = 0x4B;
    AdapterOutBuffer[1] = mode;
    WriteAdapter(2);
    // A silent device must not hold the program: the answer gets a deadline.
    linkFailed_ = WaitAdapterRx(1, ReplyTimeoutMs) != AdapterWait::Ready;
    if (linkFailed_)
        return false;
    ReadAdapter(1);
    const bool accepted = AdapterInBuffer[0] == 0xFD;
    Timer1->start();  // a refusal changes nothing visible: the poll runs anyway
    return accepted;
}

void TForm2::ConfigScreen()
{
    const int n = std::popcount(static_cast<unsigned>(Config & 0x3F));
    if (n == 0) {
        for (auto* t : StaticText)
            t->hide();
        return;
    }
    const int cw = width();
    const int ch = height();
    const int my = static_cast<int>(qv::Round(ch * 0.05));
    const int mx = static_cast<int>(qv::Round(cw * 0.05));
    const int h = (ch - 7 * my) / n;  // seven margins whatever n is
    int i = 0;
    for (int k = 1; k <= 6; ++k) {
        QLabel* t = StaticText[static_cast<size_t>(k - 1)];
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

QColor TForm2::BarColor(int socket) const
{
    return StaticText.at(static_cast<size_t>(socket - 1))->palette().color(QPalette::Window);
}

void TForm2::ShowStatus(uint8_t status)
{
    for (int k = 1; k <= 6; ++k) {
        if (!SocketInUse(k))
            continue;
        const uint8_t mask = static_cast<uint8_t>(1u << (k - 1));
        QLabel* t = StaticText[static_cast<size_t>(k - 1)];
        QPalette p = t->palette();
        p.setColor(QPalette::Window, (status & mask) ? kBarrierRed : kBarrierGreen);
        t->setPalette(p);
    }
}

bool TForm2::Poll()
{
    if (GetAdapterQueueStatus() != FT_OK)
        return false;
    // The last byte decides what stays on screen.
    for (uint32_t left = AdapterRxCount; left > 0; --left) {
        if (ReadAdapter(1) != 1)
            break;
        ShowStatus(AdapterInBuffer[0]);
    }
    return true;
}

void TForm2::Timer1Timer()
{
    if (!Poll())
        CommunicationError();
}

void TForm2::ShowCommunicationError()
{
    Timer1->stop();
    if (!commError_) {
        commError_ = true;
        qv::ShowMessage(kCommunicationError);
    }
}

void TForm2::CommunicationError()
{
    ShowCommunicationError();
    // Closed from the event loop: this may run while the window is being shown.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void TForm2::FormShow()
{
    open_ = true;
    commError_ = false;
    Justierung(1);
    ConfigScreen();
    if (linkFailed_)
        CommunicationError();
}

void TForm2::FormClose()
{
    open_ = false;
    // After a communication error the device is not asked again.
    if (!commError_) {
        // Status bytes waiting now would be read as the answer to "K" 0.
        Poll();
        if (Justierung(0)) {
            Poll();  // status bytes still waiting
        } else if (linkFailed_) {
            ShowCommunicationError();  // the device may still be in adjustment mode
        } else {
            // The byte read was a status byte sent just before the answer, and
            // more may follow: read on to the answer, so the next conversation
            // starts clean. A refusing device goes on sending: a deadline.
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 100 && WaitAdapterRx(1, 100) == AdapterWait::Ready
                   && ReadAdapter(1) == 1 && AdapterInBuffer[0] != 0xFD) {
            }
            PurgeAdapterRx();
        }
    }
    Timer1->stop();
}

void TForm2::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    FormShow();
}

void TForm2::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    Panel1->setGeometry(rect());
    ConfigScreen();
}

void TForm2::done(int r)
{
    if (open_)
        FormClose();
    QDialog::done(r);
}

void ShowJustierung(TForm1& mainForm)
{
    if (!mainForm.CheckHW())
        return;
    std::unique_ptr<TForm2> own;
    TForm2* form = Form2;
    if (!form) {
        own = std::make_unique<TForm2>(&mainForm);
        form = own.get();
    }
    form->exec();
}
