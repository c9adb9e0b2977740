// Builds the chain that links the Vorn session to the 3270 emulation: the radio manager's transport, the Vorn
// library and the two 3270 converters. The builder never deletes what it built: the emulation takes all four.
#pragma once

#include <cstdint>

#include "hostemu/RmanProtocolTransport.h"

class Cfg3274_QAV;
class Console;
class IbmScreenConverter3274;
class RmanAPI_Receiver;
class TermRespConverter3274;
class Vorn;

class TerminalCommunicationBuilder3274 {
public:
    virtual ~TerminalCommunicationBuilder3274() = default;
    virtual int32_t Build(Cfg3274_QAV* cfg, Console* console) = 0;

    RmanProtocolTransport* GetTransport() const { return m_transport; }
    Vorn* GetLibrary() const { return m_library; }
    IbmScreenConverter3274* GetScreenConverter() const { return m_screenConverter; }
    TermRespConverter3274* GetResponseConverter() const { return m_responseConverter; }

protected:
    RmanProtocolTransport* m_transport = nullptr;
    Vorn* m_library = nullptr;
    IbmScreenConverter3274* m_screenConverter = nullptr;
    TermRespConverter3274* m_responseConverter = nullptr;
};

class TerminalCommunicationBuilder3274_QAV : public TerminalCommunicationBuilder3274 {
public:
    TerminalCommunicationBuilder3274_QAV(RmanAPI_Receiver* receiver, uint8_t openFlags)
        : m_receiver(receiver), m_openFlags(openFlags)
    {
    }
    int32_t Build(Cfg3274_QAV* cfg, Console* console) override;

private:
    RmanAPI_Receiver* m_receiver;
    uint8_t m_openFlags;
};
