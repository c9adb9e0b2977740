// A session's handle on its host connection: open with the application index, type and receiver, send, close.
#pragma once

#include <cstdint>

#include "connections/RmanAPI_Receiver.h"
#include "connections/RmanTask.h"

class RmanSession {
public:
    RmanSession() = default;
    // Does not close: a session closes explicitly before it goes away.
    ~RmanSession() = default;

    void Init();
    oslStatus Open(int appIndex, int appType, uint8_t openFlags, RmanAPI_Receiver* receiver);
    oslStatus Close();
    oslStatus Send(int type, const char* data, int length);

    RmanHandle GetHandle() const { return m_handle; }
    uint8_t GetOpenFlags() const { return m_openFlags; }
    oslStatus GetError() const { return m_error; }

private:
    RmanTask* m_task = nullptr;
    RmanHandle m_handle = 0;
    uint8_t m_openFlags = 4;
    oslStatus m_error = OSL_ERROR;
};
