// The messages between an ANSI session's session thread and its host thread.
#pragma once

#include "foundation/osl/oslMessage.h"

#include <cstdint>

// Start request for the host thread; the value is 0 when sent.
class ANSIStartupMsg : public oslMessageOf<ANSIStartupMsg> {
public:
    explicit ANSIStartupMsg(int32_t value = 0) : m_value(value) {}
    int32_t GetValue() const { return m_value; }

private:
    int32_t m_value;
};

// Stop request for the session's threads; the thread-stopping operation sends reason 2.
class ANSIShutdownMsg : public oslMessageOf<ANSIShutdownMsg> {
public:
    explicit ANSIShutdownMsg(int32_t reason) : m_reason(reason) {}
    int32_t GetReason() const { return m_reason; }

private:
    int32_t m_reason;
};

// The host connection was (re)initialised.
class ANSIInitMsg : public oslMessageOf<ANSIInitMsg> {
public:
    ANSIInitMsg() = default;
};

// The host connection reset the session.
class ANSIResetMsg : public oslMessageOf<ANSIResetMsg> {
public:
    ANSIResetMsg() = default;
};
