// The front end's UI services (calculator, custom-character picker, security pop-up, indicator bar): each is a
// single thread object that owns an implementation and runs that implementation's dialog on its own thread.
//
// UiService: End asks the implementation to stop (it closes its dialog by posting to it) and then waits for the
// thread with the usual bound; Main runs the implementation's Run. The implementation is deleted with the
// service.
//
// PopupDialogRunner: the loop of the pop-up tools that are woken through a named event. Run creates the event
// (manual reset, not signalled) and, until stopped, waits for it, resets it and runs the modal dialog when a
// show was requested. Stop and Show run on any other thread and reach an open dialog only through posted
// messages, so no thread ever waits for the dialog's thread or is killed.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include <new>

#include "foundation/osl/oslSingleService.h"
#include "foundation/osl/oslThread.h"
#include "foundation/util/oslStatus.h"

class UiService : public oslThread {
public:
    class Implementation {
    public:
        virtual ~Implementation() = default;
        virtual uint32_t Run() { return 0; }
        virtual void Stop() {}
        // Called by Start before the thread starts: a service stopped before runs again.
        virtual void Rearm() {}
    };

    ~UiService() override;

    oslStatus Start() override;
    // 17 while no thread runs; else the implementation's Stop, then the bounded join (5 when it did not end).
    oslStatus End() override;
    uint32_t Main() override;

protected:
    // Thread of normal priority and default stack; `name` must outlive the thread object. Takes the
    // implementation (may be null: the service then runs nothing).
    UiService(const char* name, Implementation* implementation);
    Implementation* GetImplementation() const { return m_implementation; }

private:
    Implementation* m_implementation;
};

// The GetInstance of a UI service: the service built on first use with a new Implementation (the service's
// constructor takes it), status 2 when either cannot be allocated or the service has no thread control.
template <class Service, class Implementation>
Service* UiService_GetInstance(oslSingleService<Service>& single, oslStatus* status)
{
    return single.Get(status, [](oslStatus* made) -> Service* {
        auto* implementation = new (std::nothrow) Implementation();
        if (!implementation)
            return nullptr;
        Service* service = Service::Create(implementation);
        if (!service) {
            delete implementation;
            return nullptr;
        }
        *made = service->GetControl() ? OSL_OK : OSL_OUT_OF_MEMORY;
        return service;
    });
}

// Posted to an open pop-up dialog: come to the front and take the focus (its own thread does it).
constexpr UINT WM_OLV_POPUP_FRONT = WM_APP + 40;

class PopupDialogRunner {
public:
    // Runs on the service's thread until Stop: 0 when it ended after a stop, 1 when the event could not be
    // created. `runDialog(context)` runs the modal dialog and returns when it has closed.
    uint32_t Run(const wchar_t* eventName, void (*runDialog)(void* context), void* context);
    // stop = 1, show requested = 0, an open dialog is told to cancel, the event is set. Any thread.
    void Stop();
    // An open dialog is brought to the front; otherwise show requested = 1 and the event is set. Any thread.
    void Show();

    // The dialog's procedure reports its window (at WM_INITDIALOG) and its end (null). A dialog that opens after
    // a stop closes at once.
    void DialogOpened(HWND dialog);
    void DialogClosed();
    // Ends the modal dialog with `result` and forgets it; the dialog's thread.
    void EndModal(HWND dialog, INT_PTR result)
    {
        DialogClosed();
        EndDialog(dialog, result);
    }
    // Before the service's thread starts again: clears the stop flag.
    void Rearm() { m_stop.store(false); }
    // For the dialog's procedure: handles WM_OLV_POPUP_FRONT; true when the message was this runner's.
    static bool HandleMessage(HWND dialog, UINT message);

    bool IsDialogOpen() const { return m_dialog.load(std::memory_order_acquire) != nullptr; }
    HWND GetDialog() const { return m_dialog.load(std::memory_order_acquire); }
    bool IsStopped() const { return m_stop.load(std::memory_order_acquire); }

private:
    void Wake();

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_showRequested{false};
    std::mutex m_eventLock;   // guards m_event: set, closed and signalled under it
    HANDLE m_event = nullptr;
    std::atomic<HWND> m_dialog{nullptr};
};

// What the services do with their results: a key on the road of keys that are not typed on the keyboard (menu
// commands, soft keys, pop-up tools), and a sound through the audio task (skipped while it is busy).
oslStatus UiService_SendKey(uint16_t code);
void UiService_PlaySound(int32_t sound);
