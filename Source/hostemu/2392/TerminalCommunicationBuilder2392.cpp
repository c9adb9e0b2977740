/*
 * Creates the transport, the library object and the two converters in order of dependency, keeps
 * each in a member and joins them at the end. Both converters work on the same library object
 * through different interfaces, so it must exist before either. BuildFor picks the chain by the
 * configured library name. A part that cannot be created ends Build with 0; otherwise the result
 * is that of SetTransport.
 */
#include "hostemu/2392/TerminalCommunicationBuilder2392.h"

#include <cstring>
#include <new>

#include "foundation/console/ConsoleDebug.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/emvorn/VornForEmulation.h"
#include "hostemu/2392/Cfg2392.h"
#include "hostemu/2392/HpToVornScreenConv2392.h"
#include "hostemu/2392/VornToHpTermRespConv2392.h"

namespace {

DebugBase* NewPrinter(Console* console)
{
    return new (std::nothrow) ConsoleDebug(console, 0, 80, 15);
}

}  // namespace

int32_t TerminalCommunicationBuilder2392::BuildFor(Cfg_2392* cfg, Console* console)
{
    // A null configuration falls through to Build, where the QAV form answers 0. The comparison is
    // exact, so "html" in small letters goes to Build too.
    const char* name = cfg ? cfg->GetProtocolLibraryName() : nullptr;
    if (name && std::strcmp(name, "HTML") == 0) {
        return BuildHtml(cfg, console);
    }
    return Build(cfg, console);
}

int32_t TerminalCommunicationBuilder2392_QAV::Build(Cfg_2392* cfg, Console* console)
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
    m_screenConverter = new (std::nothrow) HpToVornScreenConv2392(
        static_cast<VornScreenConversionIntf*>(m_library), static_cast<HpScreenConverterCfg2392*>(cfg),
        NewPrinter(console));
    if (!m_screenConverter) {
        return 0;
    }
    m_responseConverter = new (std::nothrow) VornToHpTermRespConv2392(
        static_cast<VornScreenChangeIntf*>(m_library), static_cast<TermRespConverterCfg2392*>(cfg),
        NewPrinter(console));
    if (!m_responseConverter) {
        return 0;
    }
    // Links both directions: the transport learns whom to call back first, then the library learns
    // what to send through.
    m_transport->RegisterCallback(static_cast<TerminalTransportCbIntf*>(m_library));
    return m_library->SetTransport(m_transport);
}
