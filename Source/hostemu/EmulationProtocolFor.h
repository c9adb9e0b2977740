// The radio manager's protocol for one kind of emulation: creates the emulation and its terminal side, keeps
// the transport as its inner protocol and starts the emulation on the first poll (EmulationProtocol).
//   Emulation: a HostBase with a constructor (console id, emulation name, application index) and
//              BuildTerminalCommunication(Builder*) (0 on success);
//   Builder:   constructed with (receiver, open flags); GetTransport() -> RmanProtocolTransport*.
#pragma once

#include <new>

#include "connections/EmulationProtocol.h"
#include "hostemu/RmanProtocolTransport.h"

template <class Emulation, class Builder>
class EmulationProtocolFor : public EmulationProtocol {
public:
    // The emulation is named after baseName and the Vorn parameter set (EmulationProtocol::EmulationName).
    EmulationProtocolFor(const char* baseName, int consoleId, int appIndex, RmanAPI_Receiver* receiver,
                         uint8_t openFlags)
        : EmulationProtocol(receiver, openFlags)
    {
        char name[16];
        EmulationName(baseName, appIndex, name, sizeof(name));
        m_emulation = new (std::nothrow) Emulation(consoleId, name, appIndex);
        if (!m_emulation)
            return;
        Builder* builder = new (std::nothrow) Builder(receiver, openFlags);
        if (!builder)
            return;
        if (m_emulation->BuildTerminalCommunication(builder) == 0) {
            if (RmanProtocolTransport* transport = builder->GetTransport())
                m_inner = transport;
        }
        delete builder;
    }

    // Forgets the inner protocol and deletes the emulation (which deletes everything it built).
    ~EmulationProtocolFor() override
    {
        EndStart();
        m_inner = nullptr;
        delete m_emulation;
        m_emulation = nullptr;
    }

    oslStatus Start() override { return m_emulation ? m_emulation->Run(0, nullptr) : OSL_INITIALIZING; }

    Emulation* GetEmulation() { return m_emulation; }

private:
    Emulation* m_emulation = nullptr;
};
