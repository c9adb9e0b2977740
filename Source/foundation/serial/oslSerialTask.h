// The serial task lends the configured serial printers (list 0) and serial devices (list 1) to the sessions:
// a session opens a port by list and number, gets a handle, writes through it and closes it. Every open,
// close and write of a port runs on the task's own thread; print data is collected per port and sent after a
// pause in writing; data read from a port goes to the session that opened it for reading.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/osl/Messages.h"
#include "foundation/osl/oslList.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"
#include "foundation/osl/oslTimer.h"
#include "foundation/serial/oslSerialPort.h"

// Request to the serial task's own thread: open (port, access), close (port) or write (port, owned data).
class SerialMsg : public oslMessageOf<SerialMsg> {
public:
    enum : int32_t { Open = 0, Close = 1, Write = 2 };
    // Takes ownership of data (allocated with new[]; null allowed). Port, access and length start at 0.
    SerialMsg(int32_t command, uint8_t* data) : m_command(command), m_data(data) {}
    ~SerialMsg() override { delete[] m_data; }
    int32_t GetCommand() const { return m_command; }
    oslSerialPort* GetPort() const { return m_port; }
    void SetPort(oslSerialPort* port) { m_port = port; }
    uint32_t GetAccess() const { return m_access; }
    void SetAccess(uint32_t access) { m_access = access; }
    uint32_t GetLength() const { return m_length; }
    void SetLength(uint32_t length) { m_length = length; }
    // 15 when the message holds no data (out-parameter untouched); with release the caller now frees it.
    oslStatus GetData(uint8_t** data, bool release) {
        if (!m_data) return OSL_ACCESS_DENIED;
        *data = m_data;
        if (release) m_data = nullptr;
        return OSL_OK;
    }

private:
    int32_t m_command;
    oslSerialPort* m_port = nullptr;
    uint32_t m_access = 0;
    uint32_t m_length = 0;
    uint8_t* m_data;
};

// What the serial task needs of the front end: the message box, the presentation manager (receiver of data
// from shared ports) and the system monitor's low-memory test. The front end installs its implementation;
// until then every question is answered with 17 "Service Unavailable": no answer given.
class oslSerialTaskLinks {
public:
    virtual ~oslSerialTaskLinks() = default;
    // kind 0 retry/cancel, 4 yes/no with no preselected. 0 for retry or yes, 26 for cancel or no.
    virtual oslStatus MessagePopup(const char* text, uint32_t length, uint32_t kind) { return OSL_SERVICE_UNAVAILABLE; }
    // The presentation manager's receiver, which passes the data on to the active session.
    virtual SerialInputMsg::Receiver* GetSharedPortReceiver(oslStatus* status) {
        *status = OSL_SERVICE_UNAVAILABLE;
        return nullptr;
    }
    // 0 with the answer in *low; anything else leaves the task's low-memory flag as it was.
    virtual oslStatus IsLowMemory(bool* low) { return OSL_SERVICE_UNAVAILABLE; }
};

class oslSerialTask : public oslThread,
                      public oslReceiver,
                      public SerialMsg::Receiver,
                      public oslSerialPort::SerialPortInputMsg::Receiver,
                      public ShutdownMsg::Receiver,
                      public oslTimer::TimeoutMsg::Receiver {
public:
    enum : uint32_t { kPrinters = 0, kSerialDevices = 1 };

    // One registered port.
    class PortDataItem : public oslListItem {
    public:
        PortDataItem(oslStatus* status, oslSerialPort* port, uint32_t charset, uint32_t delay,
                     oslTimer::TimeoutMsg::Receiver* timerReceiver);
        ~PortDataItem() override;

        oslSerialPort* port;
        uint32_t charset;
        uint32_t openCount = 0;
        SerialInputMsg::Receiver* inputReceiver = nullptr;
        uint8_t* buffer = nullptr;
        uint32_t buffered = 0;
        oslTimer* bufferTimer = nullptr;
        uint32_t bufferSize = 0;
        uint32_t delay;
        oslTimer* closeDelayTimer = nullptr;
    };

    // One open handle.
    class PortHandleItem : public oslListItem {
    public:
        PortHandleItem(uint32_t h, PortDataItem* i, uint32_t a) : handle(h), item(i), access(a) {}
        uint32_t handle;
        PortDataItem* item;
        uint32_t access;
    };

    // The single serial task, with the status its constructor gave (kept for every later call, like every other
    // single service); creating it does not start its thread.
    static oslSerialTask* GetInstance(oslStatus* status);
    ~oslSerialTask() override;

    // The front end's links; null puts back the answers "no answer given". Not owned.
    static void SetLinks(oslSerialTaskLinks* links);
    // The front end's message box (the serial services ask their write-error question through it too).
    static oslStatus MessagePopup(const char* text, uint32_t length, uint32_t kind);

    oslStatus Start() override;
    // Closes every open handle, sends out what is still buffered, then stops the thread.
    oslStatus End() override;
    uint32_t Main() override;

    // 17 while the task runs. The task owns the port from now on.
    oslStatus RegisterPort(oslSerialPort* port, uint32_t list, uint32_t charset, uint32_t closeDelaySeconds);
    oslStatus GetPortCount(uint32_t list, uint32_t* count);
    oslStatus GetPortCharset(uint32_t list, uint32_t number, uint16_t* charset);
    oslStatus GetCharset(uint32_t handle, uint16_t* charset);
    oslStatus OpenPort(uint32_t list, uint32_t number, uint32_t access, uint32_t* handle,
                       SerialInputMsg::Receiver* receiver);
    oslStatus Write(uint32_t handle, const uint8_t* bytes, uint32_t length);
    oslStatus WriteByte(uint32_t handle, uint8_t byte);
    oslStatus ClosePort(uint32_t handle);

    // Asks the front end whether memory is low and sets the low-memory flag from its answer (no answer leaves the
    // flag as it was). The periodic timer runs it every 2000 ms; tests may run it at once.
    void CheckLowMemory();
    // Bytes of print data and port input dropped while memory was low.
    uint32_t GetDroppedBytes() const { return m_droppedBytes.load(); }
    bool IsLowMemoryFlagSet() const { return m_lowMemory.load() != 0; }

    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(SerialMsg* msg) override;
    oslStatus Handle(oslSerialPort::SerialPortInputMsg* msg) override;
    oslStatus Handle(ShutdownMsg* msg) override;
    oslStatus Handle(oslTimer::TimeoutMsg* msg) override;

private:
    explicit oslSerialTask(oslStatus* status);

    PortDataItem* FindPort(uint32_t list, uint32_t number);
    PortHandleItem* FindHandle(uint32_t handle);
    PortDataItem* FindItemOfPort(oslSerialPort* port);
    oslStatus QueueRequest(int32_t command, oslSerialPort* port, uint32_t access, uint8_t* data, uint32_t length);
    oslStatus QueueBuffered(PortDataItem* item);
    oslStatus OpenNow(oslSerialPort* port, uint32_t access);
    void CloseNow(oslSerialPort* port);
    oslStatus WritePrintJob(oslSerialPort* port, const uint8_t* data, uint32_t length);

    // m_mutex guards the three lists, the counts and every port item.
    oslList m_ports[2];
    uint32_t m_portCounts[2] = {0, 0};
    oslList m_handles;
    oslMutex* m_mutex = nullptr;
    bool m_stop = true;
    std::atomic<int32_t> m_lowMemory{0};
    // One low-memory check at a time, so that an older answer never overwrites a newer one.
    std::mutex m_checkLock;
    oslTimer* m_periodic = nullptr;
    std::atomic<uint32_t> m_droppedBytes{0};
};
