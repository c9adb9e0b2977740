/*
 * Receives print data over TCP on one thread and writes it to a serial printer on another. The
 * listener reads a block from its client, copies it into a SerialMsg and sends that to the server
 * task, whose Handle writes it through WriteToPrinter. The atomic m_queuedBlocks links the two:
 * the listener raises it for each block, Handle lowers it, and at kMaxQueuedBlocks the listener
 * stops reading. Main opens the printer before it starts the listener and ends the listener before
 * it closes the printer.
 */
#include "serialservices/PrintServer.h"

#include <cstring>
#include <new>

#include "connections/WinCESocket.h"
#include "foundation/config/cfgKeywords.h"
#include "foundation/config/oslBranch.h"
#include "foundation/config/oslKey.h"
#include "foundation/osl/oslPlatform.h"

// ---- the server task ---------------------------------------------------------------------------------------

PrintServer::PrintServer(oslStatus* status, int port) : SerialService(status, "PrintServer", port)
{
    if (*status != OSL_OK)
        return;
    oslStatus st = OSL_OK;
    oslBranch branch(&st);  // an empty branch is no path yet: only the root's status counts
    *status = SettingsBranch(&branch, cfgID_printer);
    if (*status != OSL_OK)
        return;
    oslKey key(&st, &branch, cfgID_port);
    uint32_t value = 0;
    // The range is tested before the cast, because 70000 would otherwise turn into port 4464. If
    // the key gives no usable value, the constructor still succeeds and m_tcpPort stays 0, which
    // Main takes as no listener.
    if (st == OSL_OK && key.GetValue(&value) == OSL_OK && value >= 1 && value <= 65535)
        m_tcpPort = static_cast<uint16_t>(value);
}

PrintServer::~PrintServer()
{
    // The task must have ended before the members go, since Main works with m_printer and
    // m_listener.
    if (IsRunning())
        End();
    delete m_listener;
}

uint32_t PrintServer::Main()
{
    oslStatus status = m_printer.Create(static_cast<uint32_t>(m_portIndex), true);
    if (status == OSL_OK)
        status = m_printer.Open(OSL_SERIAL_WRITE);
    // Returning before the listener exists means no client is accepted for a printer that cannot
    // be opened.
    if (status != OSL_OK) {
        Log("the printer cannot be opened: %s", oslStatusName(status));
        return 1;
    }
    m_bufferSize = m_printer.BufferSize();
    if (m_tcpPort == 0) {
        // The task keeps running without a listener and still handles messages until it is
        // stopped; the same holds when the listener fails to start.
        Log("no TCP port configured");
    } else {
        m_listener = new (std::nothrow) PrintServerListener(this, m_tcpPort, m_bufferSize);
        status = m_listener != nullptr ? m_listener->Start() : OSL_OUT_OF_MEMORY;
        if (status != OSL_OK)
            Log("the listener cannot be started: %s", oslStatusName(status));
    }
    while (!m_stop)
        ProcessNextMsg();
    // End joins the thread, so the listener no longer touches itself or this object when it is
    // deleted.
    if (m_listener != nullptr)
        m_listener->End();
    delete m_listener;
    m_listener = nullptr;
    m_printer.Close();
    return 0;
}

oslStatus PrintServer::Handle(SerialMsg* msg)
{
    const int32_t command = msg->GetCommand();
    oslStatus result = OSL_OK;
    if (command == SerialMsg::Write) {
        // Lowered as soon as the block is taken, not after printing, so up to 32 blocks can wait
        // while one more is being written. Whoever sends a Write must have added one first, as the
        // listener does.
        m_queuedBlocks.fetch_sub(1);
        uint8_t* data = nullptr;
        const uint32_t length = msg->GetLength();
        // A null pointer with a length above 0 makes WriteToPrinter answer OSL_BAD_PARAMETER, so
        // the block is counted and logged as failed.
        if (msg->GetData(&data, false) != OSL_OK)
            data = nullptr;
        uint32_t written = 0;
        result = WriteToPrinter(data, length, &written);
        if (result != OSL_OK) {
            // Never counted as printed: the rest of this block is dropped, and the log says so.
            m_failedBlocks.fetch_add(1);
            Log("%u of %u bytes printed, the rest dropped: %s", static_cast<unsigned>(written),
                static_cast<unsigned>(length), oslStatusName(result));
        }
    } else if (command != SerialMsg::Open && command != SerialMsg::Close) {
        result = OSL_BAD_DATA;
    }
    // Handle owns the message and frees it whatever the result; data must not be used after this.
    delete msg;
    return result;
}

oslStatus PrintServer::WriteToPrinter(const uint8_t* data, uint32_t length, uint32_t* written)
{
    *written = 0;
    // Tested before the null check, so an empty block without data succeeds; it is not counted as
    // printed.
    if (length == 0)
        return OSL_OK;
    if (data == nullptr)
        return OSL_BAD_PARAMETER;
    if (!m_printer.Exists())
        return OSL_SERVICE_UNAVAILABLE;
    const oslStatus result = m_printer.Write(data, length, written);
    // Bytes count even when the write fails part way: 200 of 500 bytes add 200 here but nothing to
    // m_blocksPrinted.
    m_bytesPrinted.fetch_add(*written);
    if (result == OSL_OK) {
        m_blocksPrinted.fetch_add(1);
        uint32_t largest = m_largestBlock.load();
        // A failed exchange reloads largest, so the loop ends once length is stored or a larger
        // value is there. With 300 stored and length 512 it stores 512; if 600 appears meanwhile,
        // it stops.
        while (length > largest && !m_largestBlock.compare_exchange_weak(largest, length)) {
        }
    }
    return result;
}

// ---- the listener ------------------------------------------------------------------------------------------

PrintServer::PrintServerListener::PrintServerListener(PrintServer* owner, uint16_t port, uint32_t bufferSize)
    : oslThread(oslThread::PriorityNormal, 0, "PrintServerListener"), m_owner(owner), m_port(port),
      m_bufferSize(bufferSize > 0 ? bufferSize : 2048)
{
}

PrintServer::PrintServerListener::~PrintServerListener()
{
    if (IsRunning())
        End();
    delete m_socket;
}

oslStatus PrintServer::PrintServerListener::Start()
{
    if (GetControl() == nullptr)
        return OSL_OUT_OF_MEMORY;
    // Checked before the socket is replaced, because a running thread is using it.
    if (IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    // Frees the socket that a Main which could not bind or listen left behind.
    delete m_socket;
    m_socket = nullptr;
    const oslStatus made = WinCESocket::Create(&m_socket, WinCESocket::TCP_SERVER);
    if (made != OSL_OK)
        return made;
    // The flag starts as true and is true again after End; it must be cleared before the thread
    // starts, or Main would leave its loop at once.
    m_stop.store(false);
    return GetControl()->Start(this);
}

oslStatus PrintServer::PrintServerListener::End()
{
    if (GetControl() == nullptr || !IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    // Set before the join, which would otherwise wait for a thread that has no reason to end.
    m_stop.store(true);
    return GetControl()->Join();
}

uint32_t PrintServer::PrintServerListener::Main()
{
    oslStatus status = m_socket->Bind(m_port);
    if (status == OSL_OK)
        status = m_socket->Listen();
    if (status != OSL_OK) {
        m_owner->Log("cannot listen on TCP port %u: %s", static_cast<unsigned>(m_port), oslStatusName(status));
        return 1;
    }
    // m_bufferSize is never 0, since the constructor replaces 0 with 2048.
    uint8_t* buffer = new (std::nothrow) uint8_t[m_bufferSize];
    if (buffer == nullptr) {
        m_owner->Log("no memory for the receive buffer");
        return 1;
    }
    m_listening.store(true);
    while (!m_stop.load()) {
        const oslStatus ready = m_socket->WaitReadable(kPollMs);
        if (ready == OSL_TIMED_OUT)
            continue;
        WinCESocket* client = ready == OSL_OK ? m_socket->Accept() : nullptr;
        if (client == nullptr) {
            // Pauses for about a second in five steps of 200 ms, so a lasting socket error does
            // not spin the thread and a stop is still noticed between steps.
            for (uint32_t waited = 0; waited < 1000 && !m_stop.load(); waited += kPollMs)
                osl_Sleep(kPollMs);
            continue;
        }
        m_clientConnected.store(true);
        while (client->IsConnected() && !m_stop.load()) {
            if (m_owner->m_queuedBlocks.load() >= kMaxQueuedBlocks) {
                osl_Sleep(10);  // the printer is behind: the client waits in TCP
                continue;
            }
            if (client->WaitReadable(kPollMs) == OSL_TIMED_OUT)
                continue;
            uint32_t received = 0;
            if (client->Recv(buffer, m_bufferSize, &received) != OSL_OK || received == 0)
                continue;  // a closed connection shows as not connected
            uint8_t* block = new (std::nothrow) uint8_t[received];
            SerialMsg* msg = block != nullptr ? new (std::nothrow) SerialMsg(SerialMsg::Write, block) : nullptr;
            if (msg == nullptr) {
                delete[] block;
                m_owner->Log("no memory for a received block: %u bytes dropped", static_cast<unsigned>(received));
                // Ends both loops: the client is dropped and the listener finishes, while the
                // server task runs on.
                m_stop.store(true);
                break;
            }
            // The block needs its own copy, because the next Recv overwrites buffer while the task
            // may still be printing.
            memcpy(block, buffer, received);
            msg->SetLength(received);
            // Raised before Send, because the task may handle the message and lower the count
            // before Send returns; from 0 the unsigned count would wrap.
            m_owner->m_queuedBlocks.fetch_add(1);
            const oslStatus sent = msg->Send(static_cast<SerialMsg::Receiver*>(m_owner));
            if (sent != OSL_OK) {
                m_owner->m_queuedBlocks.fetch_sub(1);
                m_owner->Log("a received block cannot be queued: %s", oslStatusName(sent));
                // A refused message still belongs to the listener; one that was sent is deleted by
                // Handle.
                delete msg;
            }
        }
        delete client;
        m_clientConnected.store(false);
    }
    m_listening.store(false);
    delete[] buffer;
    delete m_socket;
    // Cleared so that neither Start nor the destructor frees the socket again.
    m_socket = nullptr;
    return 0;
}
