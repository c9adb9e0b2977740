#include "foundation/util/DeviceModel.h"

namespace {

struct ModelEntry {
    uint8_t code;
    const char* name;
};

// Deployment table: the two handheld names are what their platform writes as its model text.
const ModelEntry kModels[] = {
    {DEVICE_MODEL_HANDHELD_A, "VH-40"},
    {DEVICE_MODEL_HANDHELD_B, "VH-70"},
    {DEVICE_MODEL_DESKTOP_PC, "PC"},
};

}  // namespace

const char* GetModelName(uint32_t modelCode)
{
    const uint8_t code = static_cast<uint8_t>(modelCode);
    for (const ModelEntry& entry : kModels)
        if (entry.code == code)
            return entry.name;
    return "Unknown";
}
