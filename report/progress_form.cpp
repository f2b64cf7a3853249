/*
 * Builds a dialog that shows a printer's progress and lets the user cancel it. Progress arrives as
 * a posted event: event() unpacks it and passes it to UpdateProgress, which moves the gauge and
 * the percentage text. The Cancel button calls the printer's Cancel. A static registration gives
 * the engine a factory that makes and shows this form for a printer.
 */
#include "report/progress_form.h"

#include "report/resource_strings.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// The printer is held by reference and used by the Cancel connection, so it must outlive the form.
TBRProgressForm::TBRProgressForm(TBRPrinter& printer, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint), printer_(printer)
{
    setWindowTitle(QString::fromUtf8(SBRProgressCaption));
    auto* layout = new QVBoxLayout(this);
    gauge_ = new QProgressBar(this);
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    gauge_->setTextVisible(false);
    info_ = new QLabel(this);
    info_->setAlignment(Qt::AlignCenter);
    cancel_ = new QPushButton(QString::fromUtf8(SBRProgressCancel), this);
    layout->addWidget(gauge_);
    layout->addWidget(info_);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    connect(cancel_, &QPushButton::clicked, this, [this] { printer_.Cancel(); });
    // Width is fixed at 300 pixels and height comes from the layout; the form is then centred on
    // the primary screen's free area, or left in place when there is no screen.
    resize(300, sizeHint().height());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TBRProgressForm::UpdateProgress(int percent)
{
    // Only every fifth percent is drawn: 37 returns at once, while 40 moves the gauge to 40 and
    // sets the text to "40%  Completed".
    if (percent % 5 != 0)
        return;
    gauge_->setValue(std::clamp(percent, 0, 100));
    info_->setText(QString::fromUtf8(SBRProgressCompleted).arg(percent));
    // Generation keeps the event loop busy; the form shows the value now.
    gauge_->repaint();
    info_->repaint();
}

bool TBRProgressForm::event(QEvent* e)
{
    BRTakeEvents();
    if (e->type() == static_cast<QEvent::Type>(BR_PROGRESS)) {
        UpdateProgress(static_cast<int>(static_cast<TBRMessage*>(e)->wParam));
        return true;
    }
    return QDialog::event(e);
}

namespace {

// The printer's own printing of stored pages shows this form too.
const bool Registered = [] {
    // Runs once at static initialisation; the caller owns the returned form, which is already
    // shown and not modal.
    SetBRProgressFormClass([](TBRPrinter& printer) -> std::unique_ptr<QObject> {
        auto form = std::make_unique<TBRProgressForm>(printer);
        form->show();
        return form;
    });
    return true;
}();

} // namespace
