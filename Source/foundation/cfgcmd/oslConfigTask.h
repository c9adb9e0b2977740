// The configuration task gives the configuration store its place on the debug console: it registers the
// console applications "cfg" and "cfgf" and runs each of their command lines on its own thread.
#pragma once

#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"

class oslConsoleTask;

class oslConfigTask : public oslThread,
                      public oslReceiver,
                      public ConsoleCommandMsg::Receiver,
                      public ShutdownMsg::Receiver {
public:
    // The single configuration task and its kept creation status.
    static oslConfigTask* GetInstance(oslStatus* status);
    // Unregisters from the console task (when it was registered) and clears the instance.
    ~oslConfigTask() override;

    oslStatus Start() override;
    oslStatus End() override;
    uint32_t Main() override;

    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(ConsoleCommandMsg* msg) override;
    oslStatus Handle(ShutdownMsg* msg) override;

private:
    explicit oslConfigTask(oslStatus* status);

    oslConsoleTask* m_console = nullptr;
    bool m_stop = true;
    bool m_registered = false;
};
