// Win32 oslThread::ThreadControl.
#pragma once

#include "foundation/osl/oslThread.h"

#include <atomic>

class WinThreadControl : public oslThread::ThreadControl {
public:
    WinThreadControl(int32_t priorityClass, uint32_t stackSize, const char* name);
    // Releases the handle; the thread itself is not stopped.
    ~WinThreadControl() override;

    // 15 when running, 3 for a priority class outside 0..3, 2 when the thread cannot be created or resumed,
    // 21 when the priority could not be set (the thread runs all the same).
    oslStatus Start(oslThread* thread) override;
    using ThreadControl::Join;
    oslStatus Join(uint32_t waitMs) override;
    void Exit() override;
    oslStatus IsCurrentThread(bool* isCurrent) override;
    bool IsRunning() override { return m_threadId.load() != 0; }

    const char* GetName() const { return m_name; }

private:
    const char* m_name;
    // Written by Start, Join and Exit; read from any thread.
    std::atomic<void*> m_handle;
    std::atomic<uint32_t> m_threadId;
};
