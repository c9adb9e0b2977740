// Platform-neutral auto-reset semaphore: a Signal releases one Wait.
#pragma once

#include "foundation/util/oslStatus.h"

class oslBinarySemaphore {
public:
    virtual ~oslBinarySemaphore() = default;
    // Blocks until signalled; 0, or non-zero on failure.
    virtual oslStatus Wait() = 0;
    virtual oslStatus Signal() = 0;

    // Status 2 and null when memory runs out or the event cannot be created.
    static oslBinarySemaphore* Create(oslStatus* status);
};
