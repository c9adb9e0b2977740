/*
 * Pairs a manual-reset Win32 event with a count that changes under a Win32 mutex. Signal raises
 * the count and sets the event; TakeCount and Reset zero a positive count and reset the event
 * within one hold of the mutex, so that the two stay in step. Wait looks at the event alone and
 * consumes nothing: until a TakeCount or Reset succeeds, further waits return at once.
 */
#include "foundation/osl/SharedCountingEventSemaphore.h"

#include "foundation/osl/oslPlatform.h"

#include <windows.h>

#include <cstring>
#include <new>

namespace {
const DWORD kMutexWaitMs = 1000;
// Room for 256 characters and the terminator.
const size_t kErrorTextSize = 257;
}  // namespace

SharedCountingEventSemaphore::SharedCountingEventSemaphore(bool initiallySignalled)
    : m_event(nullptr), m_mutex(nullptr), m_countPtr(nullptr), m_count(0), m_lastError(0),
      m_errorText(new (std::nothrow) char[kErrorTextSize])
{
    if (m_errorText != nullptr)
        m_errorText[0] = '\0';
    m_mutex = CreateMutexW(nullptr, FALSE, nullptr);
    if (m_mutex == nullptr) {
        m_lastError = ::GetLastError();
        return;
    }
    const DWORD taken = WaitForSingleObject(m_mutex, kMutexWaitMs);
    SECURITY_ATTRIBUTES attributes;
    const bool haveAttributes = osl_InitSecurityAttributes(&attributes) == OSL_OK;
    m_event = CreateEventW(haveAttributes ? &attributes : nullptr, TRUE, initiallySignalled ? TRUE : FALSE, nullptr);
    if (m_event == nullptr)
        m_lastError = ::GetLastError();
    // Freed only after the event's error code has been read, since LocalFree could change the
    // thread's last error.
    if (haveAttributes)
        LocalFree(attributes.lpSecurityDescriptor);
    if (m_event != nullptr) {
        // While this pointer is null, Signal, TakeCount and Reset answer OSL_INITIALIZING.
        m_countPtr = &m_count;
        // Matches the event created as set: the first TakeCount then yields 1 and resets it.
        if (initiallySignalled)
            m_count = 1;
    }
    // An abandoned wait also grants ownership, so it needs the same release as a normal one.
    if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED)
        ReleaseMutex(m_mutex);
}

SharedCountingEventSemaphore::~SharedCountingEventSemaphore()
{
    if (m_mutex != nullptr) {
        const DWORD taken = WaitForSingleObject(m_mutex, kMutexWaitMs);
        if (m_event != nullptr)
            CloseHandle(m_event);
        m_event = nullptr;
        if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED)
            ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
    } else if (m_event != nullptr) {
        CloseHandle(m_event);
    }
    delete[] m_errorText;
}

const char* SharedCountingEventSemaphore::GetErrorText()
{
    if (m_lastError == 0)
        return "No error.";
    if (m_errorText == nullptr)
        return "";
    // The size passed leaves one byte for the terminator. On failure the length is 0, so the text
    // becomes empty rather than keeping an older message.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        m_lastError, 0, m_errorText, kErrorTextSize - 1, nullptr);
    m_errorText[length < kErrorTextSize ? length : kErrorTextSize - 1] = '\0';
    return m_errorText;
}

oslStatus SharedCountingEventSemaphore::Signal()
{
    if (m_countPtr == nullptr || m_mutex == nullptr || m_event == nullptr)
        return OSL_INITIALIZING;
    const DWORD taken = WaitForSingleObject(m_mutex, kMutexWaitMs);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED)
        return OSL_TIMED_OUT;
    ++*m_countPtr;
    SetEvent(m_event);
    ReleaseMutex(m_mutex);
    return OSL_OK;
}

oslStatus SharedCountingEventSemaphore::TakeCount(int32_t* count)
{
    if (m_countPtr == nullptr || m_mutex == nullptr || m_event == nullptr)
        return OSL_INITIALIZING;
    const DWORD taken = WaitForSingleObject(m_mutex, kMutexWaitMs);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED)
        return OSL_TIMED_OUT;
    oslStatus result = OSL_ERROR;
    // Three Signals before one TakeCount give 3 in a single call; a second call finds 0 and
    // returns OSL_ERROR, leaving the event as it is.
    if (*m_countPtr > 0) {
        if (count != nullptr)
            *count = *m_countPtr;
        *m_countPtr = 0;
        ResetEvent(m_event);
        result = OSL_OK;
    }
    ReleaseMutex(m_mutex);
    return result;
}

oslStatus SharedCountingEventSemaphore::Reset()
{
    if (m_countPtr == nullptr || m_mutex == nullptr || m_event == nullptr)
        return OSL_INITIALIZING;
    const DWORD taken = WaitForSingleObject(m_mutex, kMutexWaitMs);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED)
        return OSL_TIMED_OUT;
    oslStatus result = OSL_ERROR;
    if (*m_countPtr > 0) {
        *m_countPtr = 0;
        ResetEvent(m_event);
        result = OSL_OK;
    }
    ReleaseMutex(m_mutex);
    return result;
}

oslStatus SharedCountingEventSemaphore::Wait(uint32_t ms)
{
    if (m_event == nullptr)
        return OSL_ERROR;
    // Waits without the mutex, because a waiter holding it would keep Signal from ever setting the
    // event. A timeout and a failed wait both give OSL_ERROR.
    return WaitForSingleObject(m_event, ms) == WAIT_OBJECT_0 ? OSL_OK : OSL_ERROR;
}
