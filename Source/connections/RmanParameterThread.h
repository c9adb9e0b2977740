// Watch of the three radio settings whose change stops the radio manager until the program starts again:
// radio.dot11.cellular802, cellular802.autoid and cellular802.radioaddr. A task of its own (idle priority):
// the configuration repository sends it a MonitorMsg after each commit that changes a watched setting, and the
// radio manager's thread reads the changed flag once per pass.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/config/MonitorMsg.h"
#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"

class RmanParameterThread : public oslThread,
                            public oslReceiver,
                            public MonitorMsg::Receiver,
                            public ShutdownMsg::Receiver {
public:
    explicit RmanParameterThread(oslStatus* status);
    // Stops the thread when it still runs.
    ~RmanParameterThread() override;

    oslStatus Start() override;
    // 15 when the thread is not running; else a ShutdownMsg to itself and the join.
    oslStatus End() override;
    uint32_t Main() override;

    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(MonitorMsg* msg) override;
    oslStatus Handle(ShutdownMsg* msg) override;

    // Set once a watched setting differs from its value at start; never cleared.
    bool Changed() const { return m_changed.load(); }

private:
    oslStatus Subscribe();

    bool m_stop = true;
    bool m_startAutoid = false;
    int32_t m_startRadioAddr = 0;
    bool m_startCellular = false;
    std::atomic<bool> m_changed{false};
};
