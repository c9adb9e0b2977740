// The rights questions of the main window, the launcher and the presentation manager, answered by the security
// service (SecurityPopUp.h). Each reads the current level afresh; without the service every right is refused.
#pragma once

#include <cstdint>

#include "frontend/SecurityPopUp.h"

// The current level; 0 when it cannot be read.
uint32_t Security_GetCurrentLevel();
// The supervisor level (35 or more).
bool Security_IsSupervisor();
// The right to close and restart the program: supervisor, or `system.security.user.exit` at the user level.
bool Security_HasExitRight();
// The rights to switch sessions (launcher key, session keys, split screens) and to change fonts: supervisor, or
// `system.security.user.screenswitch` / `system.security.user.fontchg` at the user level.
bool Security_HasScreenSwitchRight();
bool Security_HasFontChangeRight();
// At the start of the system: the current level becomes `system.security.default`, and the launcher's Restart
// entry follows the exit right.
void Security_ApplyStartLevel();
