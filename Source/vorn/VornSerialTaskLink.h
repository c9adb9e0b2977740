// The Vorn terminal's ports over the serial task: printers and serial devices of the task's two lists. Input
// of a port opened for reading reaches the given receiver as serial input messages (the session window).
#pragma once

#include "foundation/osl/Messages.h"
#include "vorn/VornPorts.h"

class oslSerialTask;

class VornSerialTaskLink : public VornPortLink {
public:
    // Neither is owned; the task must outlive the link.
    VornSerialTaskLink(oslSerialTask* task, SerialInputMsg::Receiver* receiver) : m_task(task), m_receiver(receiver) {}
    oslStatus GetPortCount(uint32_t list, uint32_t* count) override;
    oslStatus GetPortCharset(uint32_t list, uint32_t port, uint16_t* charset) override;
    oslStatus OpenPort(uint32_t list, uint32_t port, uint32_t access, uint32_t* handle) override;
    oslStatus Write(uint32_t handle, const uint8_t* bytes, uint32_t count) override;
    oslStatus ClosePort(uint32_t handle) override;
    void Sleep(uint32_t ms) override;

private:
    oslSerialTask* m_task;
    SerialInputMsg::Receiver* m_receiver;
};
