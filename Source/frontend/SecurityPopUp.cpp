#include "frontend/SecurityPopUp.h"

#include <cstring>
#include <new>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/osl/oslSingleService.h"
#include "foundation/util/SecureWipe.h"
#include "frontend/MainWindow.h"

namespace {

oslSingleService<SecurityPopUp> g_instance;

// One setting read through the store by its dotted name; false when it cannot be read.
bool ReadUint(const char* name, uint32_t* value)
{
    cfgKey key;
    return cfg_parseKey(&key, name) && cfg_getUint(&key, value) == OSL_OK;
}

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
    return ReadUint("system.security.current", &level) ? level : kSecurityUser;
}

}  // namespace

// ---- the level operations -------------------------------------------------------------------------------------

namespace SecurityLevel {

bool SetLevel(uint32_t level, char* typed)
{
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
            for (size_t i = 0; i < sizeof stored; ++i)
                diff |= static_cast<unsigned char>(stored[i] ^ (i < sizeof given ? given[i] : 0));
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
    WriteLevel(level);
}

}  // namespace SecurityLevel

// ---- the service ----------------------------------------------------------------------------------------------

SecurityPopUp* SecurityPopUp::GetInstance(oslStatus* status)
{
    return g_instance.Get(status, [](oslStatus* made) -> SecurityPopUp* {
        auto* implementation = new (std::nothrow) SecurityPopUpImplementation();
        if (!implementation) {
            *made = OSL_OUT_OF_MEMORY;
            return nullptr;
        }
        auto* service = new (std::nothrow) SecurityPopUp(implementation);
        if (!service)
            delete implementation;
        return service;
    });
}

SecurityPopUp* SecurityPopUp::Peek()
{
    return g_instance.Existing();
}

SecurityPopUp::SecurityPopUp(SecurityPopUpImplementation* implementation)
    : oslThread(PriorityNormal, 0, "SecurityPopUp"), m_implementation(implementation)
{
}

SecurityPopUp::~SecurityPopUp()
{
    delete m_implementation;
    g_instance.Forget(this);
}

oslStatus SecurityPopUp::Start()
{
    if (!GetControl())
        return OSL_OUT_OF_MEMORY;
    if (IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    if (m_implementation)
        m_implementation->Rearm();
    return GetControl()->Start(this);
}

oslStatus SecurityPopUp::End()
{
    if (!IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    if (m_implementation)
        m_implementation->Stop();
    return GetControl()->Join();
}

uint32_t SecurityPopUp::Main()
{
    SecurityLevel::ApplyStartLevel();
    GetCurrentLevel();
    return m_implementation ? m_implementation->Run() : 0;
}

uint32_t SecurityPopUp::GetCurrentLevel()
{
    if (!m_implementation)
        return kSecurityUser;
    m_implementation->BeforeLevelRead();
    return ReadLevel();
}

bool SecurityPopUp::UserRight(const char* setting)
{
    if (!m_implementation)
        return false;
    return IsSupervisorLevel(GetCurrentLevel()) || ReadBool(setting);
}

bool SecurityPopUp::HasExitRight() { return UserRight("system.security.user.exit"); }
bool SecurityPopUp::HasFontChangeRight() { return UserRight("system.security.user.fontchg"); }
bool SecurityPopUp::HasScreenSwitchRight() { return UserRight("system.security.user.screenswitch"); }

void SecurityPopUp::Show()
{
    if (m_implementation)
        m_implementation->Show();
}
