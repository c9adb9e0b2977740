// Builds the chain that links the Vorn session to the 5250 emulation: the radio manager's transport, the Vorn
// library and the two 5250 converters. The builder never deletes what it built: the emulation takes all four.
#pragma once

#include <cstdint>

#include "hostemu/RmanProtocolTransport.h"

class Cfg5250_QAV;
class Console;
class IbmScreenConverter;
class RmanAPI_Receiver;
class TermRespConverter;
class Vorn;

class TerminalCommunicationBuilder {
public:
    virtual ~TerminalCommunicationBuilder() = default;
    // Builds through DoBuild; its result is the library's transport setter's (0 when something is missing).
    virtual int32_t Build(Cfg5250_QAV* cfg, Console* console) { return DoBuild(cfg, console); }
    virtual int32_t DoBuild(Cfg5250_QAV* cfg, Console* console) { return 0; }

    RmanProtocolTransport* GetTransport() const { return m_transport; }
    Vorn* GetLibrary() const { return m_library; }
    IbmScreenConverter* GetScreenConverter() const { return m_screenConverter; }
    TermRespConverter* GetResponseConverter() const { return m_responseConverter; }

protected:
    RmanProtocolTransport* m_transport = nullptr;
    Vorn* m_library = nullptr;
    IbmScreenConverter* m_screenConverter = nullptr;
    TermRespConverter* m_responseConverter = nullptr;
};

class TerminalCommunicationBuilderQAV : public TerminalCommunicationBuilder {
public:
    TerminalCommunicationBuilderQAV(RmanAPI_Receiver* receiver, uint8_t openFlags)
        : m_receiver(receiver), m_openFlags(openFlags)
    {
    }
    int32_t DoBuild(Cfg5250_QAV* cfg, Console* console) override;

private:
    RmanAPI_Receiver* m_receiver;
    uint8_t m_openFlags;
};
