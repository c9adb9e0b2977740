#include "hostemu/5250/EmulationProtocol5250.h"

#include <new>

#include "connections/RmanSessionConfig.h"
#include "hostemu/EmulationProtocolFor.h"
#include "hostemu/5250/Emulation5250.h"
#include "hostemu/5250/TerminalCommunicationBuilder5250.h"

namespace {

using EmulationProtocol5250 = EmulationProtocolFor<Emulation5250, TerminalCommunicationBuilderQAV>;

// The emulation's console id and name.
constexpr int kConsoleId = 53;

RmanProtocol* Create(int appIndex, RmanAPI_Receiver* receiver, uint8_t openFlags)
{
    return new (std::nothrow) EmulationProtocol5250("5250", kConsoleId, appIndex, receiver, openFlags);
}

}  // namespace

void EmulationProtocol5250_Register()
{
    RmanRegisterEmulationFactory(RMAN_CONN_EMU_5250, &Create);
}
