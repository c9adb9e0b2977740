// Win32 oslMutex: one critical section (re-entrant by nature).
#pragma once

#include "foundation/osl/oslMutex.h"

#include <windows.h>

class oslWinMutex : public oslMutex {
public:
    oslWinMutex();
    ~oslWinMutex() override;
    oslStatus Lock() override;
    oslStatus Unlock() override;

private:
    CRITICAL_SECTION m_section;
};
