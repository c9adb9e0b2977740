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
            if (RmanProtocolTransport* transport = builder->GetTransport()) {
                m_transport = transport;
                m_inner = transport;
            }
        }
        delete builder;
    }

    // Ends the terminal thread and the emulation's network thread, forgets the inner protocol and deletes the
    // emulation (which deletes everything it built). An emulation with a thread that did not end is left in
    // memory, cut off from the session: the thread still uses it.
    ~EmulationProtocolFor() override
    {
        bool ended = EndStart();
        if (ended && m_emulation)
            ended = m_emulation->EndThreads();
        m_inner = nullptr;
        m_transport = nullptr;
        if (ended)
            delete m_emulation;
        m_emulation = nullptr;
    }

    // 0 when the emulation runs after its start (a host that could not be reached leaves it running, its
    // control session shows why); the start's code, or 1, when it does not.
    oslStatus Start() override
    {
        Emulation* emulation = m_emulation;
        if (!emulation)
            return OSL_INITIALIZING;
        const oslStatus r = emulation->Run(0, nullptr);
        if (emulation->IsRunning())
            return OSL_OK;
        return r != OSL_OK ? r : OSL_ERROR;
    }

    Emulation* GetEmulation() { return m_emulation; }

protected:
    void CutOffSession() override
    {
        if (m_transport)
            m_transport->CutOffSession();
    }

private:
    Emulation* m_emulation = nullptr;
    RmanProtocolTransport* m_transport = nullptr;  // the emulation's; not owned
};

// The radio manager's creation of the protocol (RmanEmulationCreateFn) for an emulation with its console id and
// name (an array of static storage).
template <class Emulation, class Builder, int ConsoleId, const char* Name>
RmanProtocol* CreateEmulationProtocol(int appIndex, RmanAPI_Receiver* receiver, uint8_t openFlags)
{
    return new (std::nothrow) EmulationProtocolFor<Emulation, Builder>(Name, ConsoleId, appIndex, receiver, openFlags);
}
