// The write rule the serial services (the print server, the RF-modem bridge) share: all bytes of a block go to
// the port; a write that times out with part written goes on with the rest while fewer attempts than the port's
// retries setting were made; any other failure, or the retries used up, closes the port, asks "Error writing to
// serial port." (retry or cancel) and opens the port again. Portable: the port and the question are behind a
// seam, so the rule can be tested and fuzzed on its own.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

// What the rule needs of a port and of the operator.
class SerialWriteTarget {
public:
    // One write of the bytes not yet written: 0 when they all went, 5 when the output timed out (*written may
    // say part went), another code for a failure. *written may be given larger than length; it is cut.
    virtual oslStatus WriteOnce(const uint8_t* data, uint32_t length, uint32_t* written) = 0;
    // The port's retries setting.
    virtual uint32_t Retries() = 0;
    // Before the question: the port is closed.
    virtual void CloseForQuestion() = 0;
    // The question: 0 retry, 26 cancel, or the failure of the message box.
    virtual oslStatus AskWriteError() = 0;
    // After the question: the port is opened again.
    virtual void ReopenAfterQuestion() = 0;

protected:
    ~SerialWriteTarget() = default;
};

// 0 once everything is written (*written = length); else the answer that ended it (26 for cancel), with
// *written the bytes that did go out. Never 0 for bytes that were not written. 3 without data.
oslStatus Serial_WriteWithRetries(SerialWriteTarget& target, const uint8_t* data, uint32_t length, uint32_t* written);
