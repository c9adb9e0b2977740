/*
 * Registers a factory with the radio manager, so that a connection of type RMAN_CONN_EMU_2392 gets
 * an Emulation2392 together with its own terminal communication builder.
 */
#include "hostemu/2392/EmulationProtocol2392.h"

#include "connections/RmanSessionConfig.h"
#include "hostemu/EmulationProtocolFor.h"
#include "hostemu/2392/Emulation2392.h"
#include "hostemu/2392/TerminalCommunicationBuilder2392.h"

namespace {

// The emulation's console name.
constexpr char kName[] = "2392";

}  // namespace

void EmulationProtocol2392_Register()
{
    // kName is a named array because a string literal cannot be a template argument.
    RmanRegisterEmulationFactory(
        RMAN_CONN_EMU_2392, &CreateEmulationProtocol<Emulation2392, TerminalCommunicationBuilder2392_QAV, 50, kName>);
}
