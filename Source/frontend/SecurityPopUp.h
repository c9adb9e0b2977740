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

#include "foundation/osl/oslThread.h"
#include "foundation/util/oslStatus.h"

constexpr uint32_t kSecurityUser = 0;
constexpr uint32_t kSecuritySupervisor = 35;
// The longest supervisor password the dialog accepts and compares.
constexpr uint32_t kSecurityPasswordChars = 6;

class SecurityPopUp : public oslThread {
public:
    // What the platform provides: the dialog and its thread loop. The interface's own bodies do nothing;
    // Query answers 0.
    class SecurityPopUpImplementation {
    public:
        virtual ~SecurityPopUpImplementation() = default;
        virtual uint32_t Run() { return 0; }
        // Closes an open dialog (by posting to it) and wakes the thread so that Run returns. Any thread.
        virtual void Stop() {}
        // Opens the dialog, or brings an open one to the front. Any thread.
        virtual void Show() {}
        virtual uint32_t Query() { return 0; }
        // Called before each reading of the level.
        virtual void BeforeLevelRead() {}
        // Before the thread starts again: a stopped implementation runs once more.
        virtual void Rearm() {}
    };

    // Built on first use with the desktop implementation; never starts the thread.
    static SecurityPopUp* GetInstance(oslStatus* status);
    // The instance when it exists; never creates one.
    static SecurityPopUp* Peek();
    ~SecurityPopUp() override;

    oslStatus Start() override;
    // 17 while no thread runs; else the implementation's Stop and the bounded join.
    oslStatus End() override;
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

    SecurityPopUpImplementation* GetImplementation() const { return m_implementation; }

private:
    SecurityPopUp(SecurityPopUpImplementation* implementation);
    bool UserRight(const char* setting);

    SecurityPopUpImplementation* m_implementation;  // owned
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
