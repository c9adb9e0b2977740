// The two security levels as the main window and the launcher need them: the current level from
// `system.security.current` (0 user, any other value supervisor; unreadable counts as user) and the exit right.
// The security service with its dialog builds on these.
#pragma once

#include <cstdint>

constexpr uint32_t kSecurityUser = 0;
constexpr uint32_t kSecuritySupervisor = 35;

// The current level; 0 when it cannot be read.
uint32_t Security_GetCurrentLevel();
// Any level other than user.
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
