/*
 * Creates the transport, the library and then the two converters, which both work on that library
 * through different interfaces. Each step is checked at once, so the first failure returns 0 and
 * leaves the objects made so far in the members.
 */
#include "hostemu/5250/TerminalCommunicationBuilder5250.h"

#include <new>

#include "foundation/console/ConsoleDebug.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/emvorn/VornForEmulation.h"
#include "hostemu/5250/Cfg5250.h"
#include "hostemu/5250/IbmToVornScreenConverter.h"
#include "hostemu/5250/VornToIbmTermRespConverter.h"

namespace {

// Gives null when memory runs out; VornToIbmTermRespConverter then falls back to a plain
// DebugBase.
DebugBase* NewPrinter(Console* console)
{
    return new (std::nothrow) ConsoleDebug(console, 0, 80, 15);
}

}  // namespace

int32_t TerminalCommunicationBuilderQAV::DoBuild(Cfg5250_QAV* cfg, Console* console)
{
    if (!cfg) {
        return 0;
    }
    m_transport = new (std::nothrow) RmanProtocolTransport(m_receiver, m_openFlags, NewPrinter(console),
                                                           cfg->GetFirstTerminal());
    if (!m_transport) {
        return 0;
    }
    m_library = Vorn_NewForEmulation(static_cast<TerminalProtocolCfg*>(cfg));
    if (!m_library) {
        return 0;
    }
    m_screenConverter = new (std::nothrow) IbmToVornScreenConverter(
        static_cast<VornScreenConversionIntf*>(m_library), static_cast<IbmScreenConverterCfg*>(cfg),
        NewPrinter(console));
    if (!m_screenConverter) {
        return 0;
    }
    m_responseConverter = new (std::nothrow) VornToIbmTermRespConverter(
        static_cast<VornScreenChangeIntf*>(m_library), static_cast<TermRespConverterCfg*>(cfg), NewPrinter(console));
    if (!m_responseConverter) {
        return 0;
    }
    // Joined only after all four objects exist, so an earlier failure leaves no callback
    // registered. The result of SetTransport is the result of the build.
    m_transport->RegisterCallback(static_cast<TerminalTransportCbIntf*>(m_library));
    return m_library->SetTransport(m_transport);
}
