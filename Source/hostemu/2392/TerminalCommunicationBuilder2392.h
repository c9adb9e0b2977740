// Builds the chain that links the Vorn session to the HP 2392 emulation: the radio manager's transport, the Vorn
// library and the two 2392 converters. The builder never deletes what it built: the emulation takes all four.
#pragma once

#include <cstdint>

#include "hostemu/RmanProtocolTransport.h"

class Cfg_2392;
class Console;
class HpScreenConverter2392;
class RmanAPI_Receiver;
class TermRespConverter2392;
class Vorn;

class TerminalCommunicationBuilder2392 {
public:
    virtual ~TerminalCommunicationBuilder2392() = default;
    // The library named "HTML": not built in this system (0, nothing made).
    virtual int32_t BuildHtml(Cfg_2392* cfg, Console* console) { return 0; }
    // The Vorn library and its chain; the base builds nothing.
    virtual int32_t Build(Cfg_2392* cfg, Console* console) { return 0; }

    // Picks the build by the configuration's protocol library name.
    int32_t BuildFor(Cfg_2392* cfg, Console* console);

    RmanProtocolTransport* GetTransport() const { return m_transport; }
    Vorn* GetTerminalProtocol() const { return m_library; }
    HpScreenConverter2392* GetScreenConverter() const { return m_screenConverter; }
    TermRespConverter2392* GetResponseConverter() const { return m_responseConverter; }

protected:
    RmanProtocolTransport* m_transport = nullptr;
    Vorn* m_library = nullptr;
    HpScreenConverter2392* m_screenConverter = nullptr;
    TermRespConverter2392* m_responseConverter = nullptr;
};

class TerminalCommunicationBuilder2392_QAV : public TerminalCommunicationBuilder2392 {
public:
    TerminalCommunicationBuilder2392_QAV(RmanAPI_Receiver* receiver, uint8_t openFlags)
        : m_receiver(receiver), m_openFlags(openFlags)
    {
    }
    // Transport, library, screen converter, response converter; an allocation failure ends the build with 0 and
    // leaves what was made to the emulation. Otherwise the result of linking the library to the transport.
    int32_t Build(Cfg_2392* cfg, Console* console) override;

private:
    RmanAPI_Receiver* m_receiver;
    uint8_t m_openFlags;
};
