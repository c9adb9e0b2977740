// What the two serial services (the print server and the RF-modem bridge) share: a task with its own queue that
// takes ShutdownMsg and SerialMsg, the port index p it serves, a mutex, its settings branch serial.<p>.<leaf>,
// its Start and End, and its console lines ("<name> <p>: ...").
#pragma once

#include <cstdint>
#include <new>

#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"
#include "foundation/serial/oslSerialTask.h"

class oslBranch;
class oslMutex;

class SerialService : public oslThread, public oslReceiver, public ShutdownMsg::Receiver, public SerialMsg::Receiver {
public:
    ~SerialService() override;

    // Start clears the stop flag and starts the thread (17 while it runs); End sends the task a ShutdownMsg and
    // waits for its thread (17 when it does not run).
    oslStatus Start() override;
    oslStatus End() override;

    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(ShutdownMsg* msg) override;

    int GetPortIndex() const { return m_portIndex; }
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

protected:
    // The thread and the queue and the mutex; *status tells the first failure.
    SerialService(oslStatus* status, const char* threadName, int port);
    // Sets `branch` to the service's settings serial.<p>.<leaf>: 0, or the failure of the path.
    oslStatus SettingsBranch(oslBranch* branch, int32_t leaf) const;

    // A new service of class S made by S(status, port), or null with *error set.
    template <class S>
    static S* CreateService(uint32_t* error, int port)
    {
        oslStatus status = OSL_OK;
        S* service = new (std::nothrow) S(&status, port);
        if (service == nullptr) {
            *error = OSL_OUT_OF_MEMORY;
            return nullptr;
        }
        if (status != OSL_OK) {
            *error = status;
            delete service;
            return nullptr;
        }
        *error = OSL_OK;
        return service;
    }

    oslMutex* m_mutex = nullptr;
    bool m_stop = true;   // the task's own thread reads and sets it (Start clears it before the thread exists)
    const int m_portIndex;

private:
    const char* m_name;
};
