// Passes the platform's resume-from-suspend notice to the one component that must react to it (the radio
// stack). A single manager exists from Create to Destroy; at most one receiver is registered at a time.
#pragma once

#include "foundation/util/oslStatus.h"

class oslPowerMessageManager {
public:
    class Receiver {
    public:
        // The device resumed from suspend.
        virtual oslStatus Resume() = 0;
        // Unregisters the receiver first.
        virtual ~Receiver();

        // 6 when already registered or the manager holds another receiver; 17 when there is no manager.
        oslStatus Register();
        // 17 when not registered; 4 when the manager holds another receiver (this one forgets it anyway).
        oslStatus Unregister();
        bool IsRegistered() const { return m_manager != nullptr; }

    protected:
        Receiver() : m_manager(nullptr) {}

    private:
        friend class oslPowerMessageManager;
        oslPowerMessageManager* m_manager;
    };

    // 6 when the manager exists; 2 when it cannot be made.
    static oslStatus Create();
    // Unregisters the receiver (if any) and deletes the manager.
    static void Destroy();
    // 17 without a manager; otherwise calls the registered receiver's Resume (if any) and returns 0.
    static oslStatus NotifyResume();

private:
    oslPowerMessageManager() : m_receiver(nullptr) {}
    Receiver* m_receiver;
};
