#include "hostemu/3270/EmulationProtocol3274.h"

#include <new>

#include "connections/RmanSessionConfig.h"
#include "hostemu/EmulationProtocolFor.h"
#include "hostemu/3270/Emulation3274.h"
#include "hostemu/3270/TerminalCommunicationBuilder3274.h"

namespace {

using EmulationProtocol3274 = EmulationProtocolFor<Emulation3274, TerminalCommunicationBuilder3274_QAV>;

// The emulation's console id and name.
constexpr int kConsoleId = 52;

RmanProtocol* Create(int appIndex, RmanAPI_Receiver* receiver, uint8_t openFlags)
{
    return new (std::nothrow) EmulationProtocol3274("3274", kConsoleId, appIndex, receiver, openFlags);
}

}  // namespace

void EmulationProtocol3274_Register()
{
    RmanRegisterEmulationFactory(RMAN_CONN_EMU_3270, &Create);
}
