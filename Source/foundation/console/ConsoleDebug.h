// A levelled debug printer whose output goes through a Console connection.
#pragma once

#include "foundation/console/Console.h"
#include "foundation/console/DebugInterface.h"

class ConsoleDebug : public DebugInterface {
public:
    // The console is not owned. The host emulations use level 0, width 80 and 15 bytes per row.
    ConsoleDebug(Console* console, uint32_t level, uint32_t lineWidth, uint32_t bytesPerRow)
        : DebugInterface(level, lineWidth, bytesPerRow), console_(console) {}
    ConsoleDebug(const ConsoleDebug& other) = default;

    int Printf(const char* format, ...) override;
    int VPrintf(const char* format, va_list args) override;
    DebugBase* Clone() override;

private:
    Console* console_;
};
