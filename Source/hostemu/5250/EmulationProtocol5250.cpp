/*
 * Connects the 5250 emulation to the radio manager by registering, under its connection type, a
 * factory built from the emulation class, its communication builder and the console name.
 */
#include "hostemu/5250/EmulationProtocol5250.h"

#include "connections/RmanSessionConfig.h"
#include "hostemu/EmulationProtocolFor.h"
#include "hostemu/5250/Emulation5250.h"
#include "hostemu/5250/TerminalCommunicationBuilder5250.h"

namespace {

// The emulation's console name.
constexpr char kName[] = "5250";

}  // namespace

void EmulationProtocol5250_Register()
{
    RmanRegisterEmulationFactory(RMAN_CONN_EMU_5250,
                                 &CreateEmulationProtocol<Emulation5250, TerminalCommunicationBuilderQAV, 53, kName>);
}
