/*
 * Keeps the current security level in the configuration store, answers the rights questions from
 * it and runs the dialog that switches it. No level is cached here: SetLevel writes it, and
 * GetCurrentLevel reads it again for every question and passes it to the indicator bar. At the
 * start, Main copies the default level over the current one before Run first sets the launcher's
 * Restart entry from the exit right. In the dialog, OK leads through DialogProc to Accept, which
 * hands the typed text to SetLevel and lets the dialog close or stay by its answer. Restart is set
 * again once the dialog has closed.
 */
#include "frontend/SecurityPopUp.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/osl/oslSingleService.h"
#include "foundation/util/SecureWipe.h"
#include "foundation/audio/oslAudioTask.h"
#include "frontend/Indicators.h"
#include "frontend/MainWindow.h"
#include "frontend/resources/resource.h"

namespace {

oslSingleService<SecurityPopUp> g_instance;

// One setting read through the store by its dotted name; false when it cannot be read.
bool ReadUint(const char* name, uint32_t* value)
{
    cfgKey key;
    return cfg_parseKey(&key, name) && cfg_getUint(&key, value) == OSL_OK;
}

// A setting that cannot be read counts as false, so UserRight then refuses the right at the user
// level.
bool ReadBool(const char* name)
{
    cfgKey key;
    int32_t flag = 0;
    return cfg_parseKey(&key, name) && cfg_getBool(&key, &flag) == OSL_OK && flag != 0;
}

bool WriteLevel(uint32_t level)
{
    cfgKey key;
    return cfg_parseKey(&key, "system.security.current") && cfg_putUint(&key, level) == OSL_OK;
}

// The stored supervisor password into `out` (terminated); false when it cannot be read or does not fit.
bool ReadSupervisorPassword(char* out, uint32_t size)
{
    cfgKey key;
    if (!cfg_parseKey(&key, "hidden.security.supervisor.password"))
        return false;
    char* buffer = out;
    return cfg_getString(&key, &buffer, size) == OSL_OK;
}

uint32_t ReadLevel()
{
    uint32_t level = kSecurityUser;
    // The result of the read decides, not `level`, so whatever a failed read leaves there is
    // ignored and the caller gets the user level.
    return ReadUint("system.security.current", &level) ? level : kSecurityUser;
}

}  // namespace

// ---- the level operations -------------------------------------------------------------------------------------

namespace SecurityLevel {

bool SetLevel(uint32_t level, char* typed)
{
    // Measured before anything is wiped, with the terminator included; a null `typed` gives 0.
    const size_t typedSize = typed ? strlen(typed) + 1 : 0;
    bool done = false;
    if (level == kSecuritySupervisor) {
        // The setting holds at most 6 characters; room for more shows a longer stored value as different.
        char stored[2 * kSecurityPasswordChars + 2] = {};
        if (typed && ReadSupervisorPassword(stored, sizeof stored)) {
            char given[kSecurityPasswordChars + 1] = {};
            strncpy(given, typed, kSecurityPasswordChars);
            // Both texts are compared whole, without an early end that would tell how much was right.
            unsigned char diff = 0;
            // The loop covers all 14 bytes of `stored`, taking zeros beyond the 7 of `given`. A
            // stored "4829167" against a typed "482916" differs at index 6 ('7' against 0), and an
            // empty setting matches only empty text.
            for (size_t i = 0; i < sizeof stored; ++i)
                diff |= static_cast<unsigned char>(stored[i] ^ (i < sizeof given ? given[i] : 0));
            // The level is written only after a match, and a failed write also makes the switch
            // fail.
            done = diff == 0 && WriteLevel(kSecuritySupervisor);
            SecureWipe(given, sizeof given);
        }
        SecureWipe(stored, sizeof stored);
    } else if (level == kSecurityUser) {
        done = WriteLevel(kSecurityUser);
    }
    SecureWipe(typed, typedSize);
    if (done) {
        // The bar shows the new level through the reading every question makes.
        oslStatus status = OSL_OK;
        if (SecurityPopUp* service = SecurityPopUp::GetInstance(&status))
            service->GetCurrentLevel();
    }
    return done;
}

bool HasSupervisorPassword()
{
    char stored[2 * kSecurityPasswordChars + 2] = {};
    const bool set = ReadSupervisorPassword(stored, sizeof stored) && stored[0] != 0;
    SecureWipe(stored, sizeof stored);
    return set;
}

void ApplyStartLevel()
{
    uint32_t level = kSecuritySupervisor;
    ReadUint("system.security.default", &level);
    // The setting is written as it stands, not limited to 0 or 35: a default of 20 is stored as 20
    // and counts as user.
    WriteLevel(level);
}

}  // namespace SecurityLevel

// ---- the service ----------------------------------------------------------------------------------------------

SecurityPopUp* SecurityPopUp::GetInstance(oslStatus* status)
{
    return UiService_GetInstance<SecurityPopUp, OlvarenSecurityPopUp>(g_instance, status);
}

SecurityPopUp* SecurityPopUp::Create(SecurityPopUpImplementation* implementation)
{
    return new (std::nothrow) SecurityPopUp(implementation);
}

SecurityPopUp* SecurityPopUp::Peek()
{
    return g_instance.Existing();
}

SecurityPopUp::SecurityPopUp(SecurityPopUpImplementation* implementation) : UiService("SecurityPopUp", implementation)
{
}

SecurityPopUp::~SecurityPopUp()
{
    g_instance.Forget(this);
}

uint32_t SecurityPopUp::Main()
{
    // The start level must be written before the reading below, or the bar would first show the
    // level left in the store.
    SecurityLevel::ApplyStartLevel();
    GetCurrentLevel();
    return UiService::Main();
}

uint32_t SecurityPopUp::GetCurrentLevel()
{
    SecurityPopUpImplementation* implementation = GetSecurityImplementation();
    if (!implementation)
        return kSecurityUser;
    // The hook comes before the read, so that anything it changes in the store is already seen by
    // this reading.
    implementation->BeforeLevelRead();
    const uint32_t level = ReadLevel();
    Indicators::SetSecurityLevel(level);
    return level;
}

bool SecurityPopUp::UserRight(const char* setting)
{
    if (!GetSecurityImplementation())
        return false;
    // The supervisor level grants the right without looking at the setting. At level 34 the
    // setting alone decides.
    return IsSupervisorLevel(GetCurrentLevel()) || ReadBool(setting);
}

bool SecurityPopUp::HasExitRight() { return UserRight("system.security.user.exit"); }
bool SecurityPopUp::HasFontChangeRight() { return UserRight("system.security.user.fontchg"); }
bool SecurityPopUp::HasScreenSwitchRight() { return UserRight("system.security.user.screenswitch"); }

void SecurityPopUp::Show()
{
    if (SecurityPopUpImplementation* implementation = GetSecurityImplementation())
        implementation->Show();
}

// ---- the dialog -----------------------------------------------------------------------------------------------

namespace {

// Uses Peek so that updating the launcher never builds the service. Without an instance or the
// exit right the entry gets no text.
void FollowExitRight()
{
    SetLauncherEntry(kLauncherRestartEntry,
                     SecurityPopUp::Peek() && SecurityPopUp::Peek()->HasExitRight() ? "Restart" : nullptr);
}

// The label and the edit are usable only for the supervisor level with a password set.
void EnablePassword(HWND dialog, bool supervisor)
{
    const BOOL enable = supervisor && SecurityLevel::HasSupervisorPassword();
    EnableWindow(GetDlgItem(dialog, IDC_SECURITY_PASSWORD_LABEL), enable);
    EnableWindow(GetDlgItem(dialog, IDC_SECURITY_PASSWORD), enable);
}

}  // namespace

uint32_t OlvarenSecurityPopUp::Run()
{
    FollowExitRight();
    return m_runner.Run(L"OlvarenSecurityNotify", RunDialog, this);
}

void OlvarenSecurityPopUp::RunDialog(void* self)
{
    // The call returns only when the dialog has ended, so the level read for the Restart entry
    // below is the one the user left. `self` travels as the dialog's parameter and arrives in
    // WM_INITDIALOG.
    DialogBoxParamW(GetProgramInstance(), MAKEINTRESOURCEW(IDD_SECURITY), GetMainWindow(), DialogProc,
                    reinterpret_cast<LPARAM>(self));
    FollowExitRight();
}

bool OlvarenSecurityPopUp::Accept(HWND dialog)
{
    const uint32_t requested =
        IsDlgButtonChecked(dialog, IDC_SECURITY_SUPERVISOR) == BST_CHECKED ? kSecuritySupervisor : kSecurityUser;
    oslStatus status = OSL_OK;
    SecurityPopUp* service = SecurityPopUp::GetInstance(&status);
    // An unchanged level closes the dialog without asking for the password. A stray level of 20
    // shows as user but differs from 0, so OK then writes 0.
    if (!service || requested == service->GetCurrentLevel())
        return true;
    wchar_t wide[kSecurityPasswordChars + 1] = {};
    char typed[kSecurityPasswordChars + 1] = {};
    GetDlgItemTextW(dialog, IDC_SECURITY_PASSWORD, wide, kSecurityPasswordChars + 1);
    // Each character outside ASCII becomes one '?', which keeps the length. The last of the 7
    // zeroed bytes is never written and ends the text.
    for (uint32_t i = 0; i < kSecurityPasswordChars && wide[i]; ++i)
        typed[i] = wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
    SecureWipe(wide, sizeof wide);
    const bool done = SecurityLevel::SetLevel(requested, typed);   // wipes `typed`
    if (done) {
        SetDlgItemTextW(dialog, IDC_SECURITY_PASSWORD, L"");
        return true;
    }
    UiService_PlaySound(OSL_SOUND_ERROR);
    HWND edit = GetDlgItem(dialog, IDC_SECURITY_PASSWORD);
    // Selects the whole text, so the next attempt typed replaces the refused one.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
    return false;
}

INT_PTR CALLBACK OlvarenSecurityPopUp::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<OlvarenSecurityPopUp*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<OlvarenSecurityPopUp*>(lParam);
        // Later messages find the object through this slot.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        oslStatus status = OSL_OK;
        SecurityPopUp* service = SecurityPopUp::GetInstance(&status);
        const bool supervisor = service && SecurityPopUp::IsSupervisorLevel(service->GetCurrentLevel());
        // Clears every button in the identifier range from supervisor to user and checks one, so
        // the two identifiers must stay in that order with no other control between them.
        CheckRadioButton(dialog, IDC_SECURITY_SUPERVISOR, IDC_SECURITY_USER,
                         supervisor ? IDC_SECURITY_SUPERVISOR : IDC_SECURITY_USER);
        SendDlgItemMessageW(dialog, IDC_SECURITY_PASSWORD, EM_LIMITTEXT, kSecurityPasswordChars, 0);
        EnablePassword(dialog, supervisor);
        self->m_runner.DialogOpened(dialog);
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG find the slot still empty and get the default
    // handling.
    if (!self)
        return FALSE;
    if (PopupDialogRunner::HandleMessage(dialog, message))
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_SECURITY_SUPERVISOR:
    case IDC_SECURITY_USER:
        // The choice only enables or disables the password controls; the level itself changes on
        // OK.
        if (HIWORD(wParam) == BN_CLICKED)
            EnablePassword(dialog, LOWORD(wParam) == IDC_SECURITY_SUPERVISOR);
        return TRUE;
    case IDOK:
        // A refused switch leaves the dialog open for another try.
        if (self->Accept(dialog))
            self->m_runner.EndModal(dialog, IDOK);
        return TRUE;
    case IDCANCEL:
        SetDlgItemTextW(dialog, IDC_SECURITY_PASSWORD, L"");
        self->m_runner.EndModal(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}
