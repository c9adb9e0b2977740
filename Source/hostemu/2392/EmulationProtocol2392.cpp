#include "hostemu/2392/EmulationProtocol2392.h"

#include <new>

#include "connections/RmanSessionConfig.h"
#include "hostemu/EmulationProtocolFor.h"
#include "hostemu/2392/Emulation2392.h"
#include "hostemu/2392/TerminalCommunicationBuilder2392.h"

namespace {

using EmulationProtocol2392 = EmulationProtocolFor<Emulation2392, TerminalCommunicationBuilder2392_QAV>;

// The emulation's console id.
constexpr int kConsoleId = 50;

RmanProtocol* Create(int appIndex, RmanAPI_Receiver* receiver, uint8_t openFlags)
{
    return new (std::nothrow) EmulationProtocol2392("2392", kConsoleId, appIndex, receiver, openFlags);
}

}  // namespace

void EmulationProtocol2392_Register()
{
    RmanRegisterEmulationFactory(RMAN_CONN_EMU_2392, &Create);
}
