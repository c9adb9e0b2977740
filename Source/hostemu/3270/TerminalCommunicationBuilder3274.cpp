/*
 * Wires up the Vorn side of the 3270 emulation in the order the parts depend on each other. The
 * transport and the library come first, because both converters take the library in their
 * constructors. The last step links transport and library in both directions, so neither hears
 * from the other until the converters exist.
 */
#include "hostemu/3270/TerminalCommunicationBuilder3274.h"

#include <cstring>
#include <new>

#include "foundation/console/ConsoleDebug.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/emvorn/VornForEmulation.h"
#include "hostemu/3270/Cfg3274.h"
#include "hostemu/3270/IbmToVornScreenConv3274.h"
#include "hostemu/3270/VornToIbmTermRespConv3274.h"

namespace {

// Makes a separate printer for each part: VornToIbmTermRespConv3274 deletes the one it is given,
// so one shared between the parts would be deleted under the others.
DebugBase* NewPrinter(Console* console)
{
    return new (std::nothrow) ConsoleDebug(console, 0, 80, 15);
}

}  // namespace

int32_t TerminalCommunicationBuilder3274_QAV::Build(Cfg3274_QAV* cfg, Console* console)
{
    if (!cfg) {
        return OSL_OK;
    }
    m_transport = new (std::nothrow) RmanProtocolTransport(m_receiver, m_openFlags, NewPrinter(console),
                                                           cfg->GetFirstTerminal());
    if (!m_transport) {
        return OSL_OK;
    }
    m_library = Vorn_NewForEmulation(static_cast<TerminalProtocolCfg*>(cfg));
    if (!m_library) {
        return OSL_OK;
    }
    m_screenConverter = new (std::nothrow) IbmToVornScreenConv3274(
        static_cast<VornScreenConversionIntf*>(m_library), static_cast<IbmScreenConverterCfg3274*>(cfg),
        NewPrinter(console));
    if (!m_screenConverter) {
        return OSL_OK;
    }
    m_responseConverter = new (std::nothrow) VornToIbmTermRespConv3274(
        static_cast<VornScreenChangeIntf*>(m_library), static_cast<TermRespConverterCfg3274*>(cfg),
        NewPrinter(console));
    if (!m_responseConverter) {
        return OSL_OK;
    }
    // The library gets the transport's callbacks first and the transport itself second; what
    // SetTransport returns becomes the result of Build.
    m_transport->RegisterCallback(static_cast<TerminalTransportCbIntf*>(m_library));
    return m_library->SetTransport(m_transport);
}
