// The terminal's two security levels, user (0) and supervisor (35), kept in `system.security.current`.
//
// SecurityPopUp is a UI service: its thread sets the start level from `system.security.default`, keeps the
// launcher's Restart entry in step with the exit right and, when asked, runs the security dialog in which the
// user switches between the levels (the supervisor level needs the supervisor password). The rights questions
// run on the caller's thread; every one reads the level afresh and shows it on the indicator bar.
//
// The supervisor rights need the supervisor level itself (35 or more), the same bar the configuration store's
// console changes use; a stray level between 1 and 34 counts as user.
#pragma once

#include <cstdint>

#include "frontend/UiService.h"

constexpr uint32_t kSecurityUser = 0;
constexpr uint32_t kSecuritySupervisor = 35;
// The longest supervisor password the dialog accepts and compares.
constexpr uint32_t kSecurityPasswordChars = 6;

class SecurityPopUp : public UiService {
public:
    // What the platform provides beyond Run and Stop: the dialog. The interface's own bodies do nothing; Query
    // answers 0.
    class SecurityPopUpImplementation : public UiService::Implementation {
    public:
        // Opens the dialog, or brings an open one to the front. Any thread.
        virtual void Show() {}
        virtual uint32_t Query() { return 0; }
        // Called before each reading of the level.
        virtual void BeforeLevelRead() {}
    };

    // Built on first use with the desktop implementation; never starts the thread.
    static SecurityPopUp* GetInstance(oslStatus* status);
    // The instance when it exists; never creates one.
    static SecurityPopUp* Peek();
    // For UiService_GetInstance: a service around the implementation (null without memory).
    static SecurityPopUp* Create(SecurityPopUpImplementation* implementation);
    ~SecurityPopUp() override;

    // The start level, the bar's icon, then the implementation's Run.
    uint32_t Main() override;

    // The current level (0 when it cannot be read), shown on the indicator bar. 0 without an implementation.
    uint32_t GetCurrentLevel();
    // Supervisor, or at the user level `system.security.user.exit` / `.fontchg` / `.screenswitch`.
    bool HasExitRight();
    bool HasFontChangeRight();
    bool HasScreenSwitchRight();
    // The level counts as supervisor from 35 on.
    static bool IsSupervisorLevel(uint32_t level) { return level >= kSecuritySupervisor; }
    void Show();

    SecurityPopUpImplementation* GetSecurityImplementation() const
    {
        return static_cast<SecurityPopUpImplementation*>(GetImplementation());
    }

private:
    explicit SecurityPopUp(SecurityPopUpImplementation* implementation);
    bool UserRight(const char* setting);
};

// The desktop implementation: dialog 400 ("Olvaren Security") run modally on the service's thread, woken by the
// named event "OlvarenSecurityNotify". The launcher's Restart entry follows the exit right whenever the thread
// starts waiting (at the start and after each dialog).
class OlvarenSecurityPopUp : public SecurityPopUp::SecurityPopUpImplementation {
public:
    uint32_t Run() override;
    void Stop() override { m_runner.Stop(); }
    void Show() override { m_runner.Show(); }
    void Rearm() override { m_runner.Rearm(); }
    uint32_t Query() override { return 1; }
    HWND GetDialog() const { return m_runner.GetDialog(); }

private:
    static void RunDialog(void* self);
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    // OK: true when the dialog may close.
    bool Accept(HWND dialog);

    PopupDialogRunner m_runner;
};

// The desktop implementation's level operations, also used by its dialog.
namespace SecurityLevel {
// Level 35: `typed` (at most 6 characters are compared) must equal `hidden.security.supervisor.password`
// exactly; then the current level becomes 35. Level 0 always succeeds. Any other level, or a wrong password,
// changes nothing: false. The level is written to the store without a commit. The typed text is wiped in place
// (its whole terminated length) before SetLevel returns, whatever the outcome; the stored password is read
// only into a buffer of its own that is wiped as well.
bool SetLevel(uint32_t level, char* typed);
// The supervisor password setting is not empty.
bool HasSupervisorPassword();
// `system.security.current` := `system.security.default`.
void ApplyStartLevel();
}  // namespace SecurityLevel
