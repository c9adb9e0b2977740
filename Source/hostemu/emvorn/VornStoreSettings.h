// The library's settings from the configuration store: app.<n>.host.vorn.* through the emulation key pattern.
#pragma once

#include "hostemu/emvorn/Vorn.h"

class VornStoreSettings : public VornSettingsSource {
public:
    void Read(uint8_t app, VornLibSettings* settings) override;
};
