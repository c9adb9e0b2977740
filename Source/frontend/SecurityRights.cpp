/*
 * Answers each rights question from the SecurityPopUp instance, fetched anew per call; a null
 * instance counts as the user level and has none of the rights.
 */
#include "frontend/SecurityRights.h"

#include "frontend/MainWindow.h"

namespace {

SecurityPopUp* Service()
{
    oslStatus status = OSL_OK;
    return SecurityPopUp::GetInstance(&status);
}

}  // namespace

uint32_t Security_GetCurrentLevel()
{
    SecurityPopUp* service = Service();
    return service ? service->GetCurrentLevel() : kSecurityUser;
}

bool Security_IsSupervisor()
{
    return SecurityPopUp::IsSupervisorLevel(Security_GetCurrentLevel());
}

bool Security_HasExitRight()
{
    SecurityPopUp* service = Service();
    return service && service->HasExitRight();
}

bool Security_HasScreenSwitchRight()
{
    SecurityPopUp* service = Service();
    return service && service->HasScreenSwitchRight();
}

bool Security_HasFontChangeRight()
{
    SecurityPopUp* service = Service();
    return service && service->HasFontChangeRight();
}

void Security_ApplyStartLevel()
{
    SecurityLevel::ApplyStartLevel();
    Security_GetCurrentLevel();
    // Runs after the start level is set, because the exit right depends on that level; without the
    // right the entry gets null instead of a label.
    SetLauncherEntry(kLauncherRestartEntry, Security_HasExitRight() ? "Restart" : nullptr);
}
