#pragma once
// Drives dialogs that run their own event loops: the steps of a script run
// from a timer inside whatever loop is running, each once its condition
// holds. A script that stalls fails the test and closes every dialog, so a
// broken dialog never hangs the test program.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace brtest {

class DialogScript {
public:
    explicit DialogScript(int timeoutMs = 10000) : timeoutMs_(timeoutMs)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    ~DialogScript() { timer_.stop(); }

    // Waits until `ready` holds, then runs `act`.
    DialogScript& When(std::string what, std::function<bool()> ready, std::function<void()> act)
    {
        steps_.push_back({std::move(what), std::move(ready), std::move(act)});
        return *this;
    }
    // Runs `act` at the next tick.
    DialogScript& Then(std::string what, std::function<void()> act)
    {
        return When(std::move(what), [] { return true; }, std::move(act));
    }

    void Start()
    {
        clock_.start();
        timer_.start();
    }
    bool Finished() const { return next_ >= steps_.size(); }

private:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    void Tick()
    {
        if (Finished()) {
            timer_.stop();
            return;
        }
        if (clock_.elapsed() > timeoutMs_) {
            ADD_FAILURE() << "dialog script stalled before: " << steps_[next_].what;
            timer_.stop();
            for (QWidget* w : QApplication::allWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->reject();
            return;
        }
        const Step& s = steps_[next_];
        if (!s.ready())
            return;
        ++next_;
        // Run from a posted event, not from the timer: a step that opens a
        // dialog loop returns only when it ends, and Qt does not fire a timer
        // again while its own handler runs. The steps after it run inside
        // that loop.
        QMetaObject::invokeMethod(qApp, s.act, Qt::QueuedConnection);
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    int timeoutMs_;
    QTimer timer_;
    QElapsedTimer clock_;
};

// The visible dialog of type T that shows no other visible T inside it: the
// innermost embedded one, or the top modal one.
template <class T>
T* Innermost()
{
    T* found = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* d = dynamic_cast<T*>(w);
        if (!d || !d->isVisible())
            continue;
        bool hasInner = false;
        for (QWidget* c : d->template findChildren<QWidget*>())
            hasInner = hasInner || (dynamic_cast<T*>(c) && c->isVisible());
        if (!hasInner)
            found = d;
    }
    return found;
}

} // namespace brtest
