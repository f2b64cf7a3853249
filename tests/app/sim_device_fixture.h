#pragma once
// The in-process device model as the adapter for as long as this object
// lives; the adapter is gone again afterwards, so no test leaks it into the next.
#include "platform/adapter_driver.h"
#include "platform/simulated_device.h"

#include <memory>

namespace qvtest {

class ScopedSimDevice {
public:
    enum class Clock { Real, Manual };

    explicit ScopedSimDevice(Clock clock = Clock::Real) : dev_(std::make_shared<devsim::SimDevice>())
    {
        if (clock == Clock::Manual)
            dev_->SetManualClock(true);
        qv::SetAdapterBackend(qv::MakeSimulatorBackend(dev_));
    }
    ~ScopedSimDevice() { qv::SetAdapterBackend(nullptr); }
    ScopedSimDevice(const ScopedSimDevice&) = delete;
    ScopedSimDevice& operator=(const ScopedSimDevice&) = delete;

    devsim::SimDevice* operator->() const { return dev_.get(); }
    // For a backend of the test's own on the same device.
    const std::shared_ptr<devsim::SimDevice>& Shared() const { return dev_; }

private:
    std::shared_ptr<devsim::SimDevice> dev_;
};

} // namespace qvtest
