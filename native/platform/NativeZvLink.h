// The 802.ZV link's platform answers in the native build: a stack whose parts the caller builds itself (no
// settings store, no timer threads), a clock the caller sets, an adapter MAC the caller chooses, and the link
// socket from the factory the caller installs.
#pragma once

#include <cstdint>

void NativeZv_SetTick(uint32_t ms);
void NativeZv_SetAdapterMac(const uint8_t mac[6]);
