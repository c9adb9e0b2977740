// The calling thread's last socket error code (the Winsock numbers the engine's texts are keyed by).
#pragma once

#include <cstdint>

int32_t tel_lastSocketError();
