/*
 * Instantiates the shared protocol factory with the 3270 emulation, its communication builder, the
 * number 52 and the console name, and registers it for the 3270 connection type.
 */
#include "hostemu/3270/EmulationProtocol3274.h"

#include "connections/RmanSessionConfig.h"
#include "hostemu/EmulationProtocolFor.h"
#include "hostemu/3270/Emulation3274.h"
#include "hostemu/3270/TerminalCommunicationBuilder3274.h"

namespace {

// The emulation's console name.
constexpr char kName[] = "3274";

}  // namespace

void EmulationProtocol3274_Register()
{
    RmanRegisterEmulationFactory(RMAN_CONN_EMU_3270,
                                 &CreateEmulationProtocol<Emulation3274, TerminalCommunicationBuilder3274_QAV, 52, kName>);
}
