// Win32 oslBinarySemaphore: one auto-reset event, created not signalled.
#pragma once

#include "foundation/osl/oslBinarySemaphore.h"

#include <windows.h>

class oslWinBinarySemaphore : public oslBinarySemaphore {
public:
    oslWinBinarySemaphore();
    ~oslWinBinarySemaphore() override;
    bool IsValid() const { return m_event != nullptr; }
    oslStatus Wait() override;
    oslStatus Signal() override;

private:
    HANDLE m_event;
};
