// Timed events of an emulation: each one waits until its emulation runs, then calls the emulation's
// OnMarkTime on the mark-time thread.
#pragma once

#include <atomic>

#include "foundation/osl/MarkTime.h"

class HostBase;

class HostMarkTime : public MarkTime {
public:
    explicit HostMarkTime(HostBase* host);
    // Stops the service first, releasing an expiry that still waits for the emulation to run.
    ~HostMarkTime() override;

    void Expired(int32_t userValue, int32_t id) override;

private:
    HostBase* m_host;  // not owned
    std::atomic<bool> m_stopping{false};
};
