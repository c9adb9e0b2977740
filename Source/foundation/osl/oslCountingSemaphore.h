// Platform-neutral counting semaphore: Wait takes one unit (blocking until one is there), Signal adds one.
#pragma once

#include "foundation/util/oslStatus.h"

#include <cstdint>

class oslCountingSemaphore {
public:
    virtual ~oslCountingSemaphore() = default;
    virtual oslStatus Wait() = 0;
    virtual oslStatus Signal() = 0;

    // Status 2 and null when memory runs out or one of its parts cannot be made.
    static oslCountingSemaphore* Create(oslStatus* status, int32_t initialCount);
};
