#include "connections/EmulationProtocol.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "connections/RmanSessionConfig.h"

namespace {
std::atomic<RmanEmulationCreateFn> g_emulationFactories[3] = {nullptr, nullptr, nullptr};

std::atomic<RmanEmulationCreateFn>* FactorySlot(int32_t connType)
{
    if (connType < RMAN_CONN_EMU_3270 || connType > RMAN_CONN_EMU_2392)
        return nullptr;
    return &g_emulationFactories[connType - RMAN_CONN_EMU_3270];
}
}  // namespace

RmanEmulationCreateFn RmanRegisterEmulationFactory(int32_t connType, RmanEmulationCreateFn fn)
{
    std::atomic<RmanEmulationCreateFn>* slot = FactorySlot(connType);
    return slot ? slot->exchange(fn) : nullptr;
}

RmanEmulationCreateFn RmanGetEmulationFactory(int32_t connType)
{
    std::atomic<RmanEmulationCreateFn>* slot = FactorySlot(connType);
    return slot ? slot->load() : nullptr;
}

EmulationProtocol::EmulationProtocol(RmanAPI_Receiver* receiver, uint8_t openFlags)
    : m_receiver(receiver), m_openFlags(openFlags)
{
}

EmulationProtocol::~EmulationProtocol() { EndStart(); }

void EmulationProtocol::EndStart()
{
    if (m_startThread.joinable())
        m_startThread.join();
}

void EmulationProtocol::EmulationName(const char* baseName, int appIndex, char* out, int size)
{
    if (!out || size <= 0)
        return;
    std::snprintf(out, size, "%s", baseName ? baseName : "");
    size_t n = std::strlen(out);
    if (n == 0 || out[n - 1] < '0' || out[n - 1] > '9')
        return;
    int digit = (out[n - 1] - '0' + (appIndex - 116)) % 10;
    if (digit < 0)
        digit += 10;
    out[n - 1] = static_cast<char>('0' + digit);
}

bool EmulationProtocol::HasStarted()
{
    std::lock_guard<std::mutex> lock(m_keptLock);
    return m_started && !m_delivering;
}

oslStatus EmulationProtocol::Poll()
{
    if (!m_inner)
        return OSL_INITIALIZING;
    if (!m_started) {
        m_started = true;
        try {
            m_startThread = std::thread(&EmulationProtocol::StartThreadMain, this);
        } catch (...) {
            // No thread: start here, as the emulation would without one.
            StartThreadMain();
        }
        return OSL_OK;
    }
    if (!HasStarted())
        return OSL_OK;
    return m_inner->Poll();
}

void EmulationProtocol::StartThreadMain()
{
    Start();
    m_inner->Send(nullptr, 0, RMAN_MSG_INIT);
    for (;;) {
        Kept next;
        {
            std::lock_guard<std::mutex> lock(m_keptLock);
            if (m_kept.empty()) {
                m_delivering = false;
                return;
            }
            next = std::move(m_kept.front());
            m_kept.pop_front();
            m_keptBytes -= static_cast<uint32_t>(next.data.size());
        }
        // The confirmation of a kept send was given when it was kept.
        m_inner->Send(next.data.data(), static_cast<int>(next.data.size()), next.type | RMAN_SEND_NO_CONFIRM);
    }
}

oslStatus EmulationProtocol::Send(const char* data, int length, int type)
{
    if (!m_inner)
        return OSL_INITIALIZING;
    if (length < 0 || (length > 0 && !data))
        return OSL_BAD_PARAMETER;
    if (type & ~0xFF)
        return OSL_BAD_PARAMETER;  // the flag bits are the start thread's own
    {
        std::unique_lock<std::mutex> lock(m_keptLock);
        if (m_delivering) {
            if (m_keptBytes + static_cast<uint32_t>(length) > START_QUEUE_LIMIT)
                return OSL_OUT_OF_SPACE;
            try {
                m_kept.push_back(Kept{type, std::string(data ? data : "", static_cast<size_t>(length))});
            } catch (...) {
                return OSL_OUT_OF_MEMORY;
            }
            m_keptBytes += static_cast<uint32_t>(length);
            lock.unlock();
            if (type == RMAN_MSG_SESSION && (m_openFlags & RMAN_OPEN_CONFIRM) && m_receiver)
                m_receiver->ToSession(RMAN_MSG_SESSION, nullptr, 0);
            return OSL_OK;
        }
    }
    return m_inner->Send(data, length, type);
}

void EmulationProtocol::SendNullPollResponse()
{
    if (m_inner)
        m_inner->SendNullPollResponse();
}
void EmulationProtocol::OnInitMessage()
{
    if (m_inner)
        m_inner->OnInitMessage();
}
void EmulationProtocol::Reserved5()
{
    if (m_inner)
        m_inner->Reserved5();
}
void EmulationProtocol::OnHostMessage()
{
    if (m_inner)
        m_inner->OnHostMessage();
}
void EmulationProtocol::OnResetMessage()
{
    if (m_inner)
        m_inner->OnResetMessage();
}
void EmulationProtocol::OnBMessage()
{
    if (m_inner)
        m_inner->OnBMessage();
}

oslStatus EmulationProtocol::GetStatistics(char* buffer, int size, int zero)
{
    return m_inner ? m_inner->GetStatistics(buffer, size, zero) : OSL_INITIALIZING;
}

oslStatus EmulationProtocol::GetStatusText(char* buffer, int size)
{
    return m_inner ? m_inner->GetStatusText(buffer, size) : OSL_INITIALIZING;
}
