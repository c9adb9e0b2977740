// The operations of EmulationFrame. Included by each emulation's .cpp, which has the complete classes of its
// traits and instantiates the frame: template class EmulationFrame<Traits>.
#pragma once

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "foundation/console/ConsoleDebug.h"
#include "hostemu/ConnectBase.h"
#include "hostemu/EmulationFrame.h"
#include "hostemu/RmanProtocolTransport.h"
#include "hostemu/TerminalBase.h"
#include "hostemu/netsock/netsock.h"

// Connects the terminals' host sessions with the Vorn library through one terminal table and one
// host lock. BuildTerminalCommunication comes before Run, as it fills the members that Run passes
// to RunStartup. Telnet events enter at OnHost, which finds or attaches the session and lets
// Dispatch hand the event to its data stream. The library enters at ReceiveFromEmulation and
// SendToEmulation, which take the lock and leave the conversion to the emulation. Console commands
// go through ForwardConsole first and then to OwnConsole. EndEmulation takes everything down
// again, the connection first.
template <class Traits>
EmulationFrame<Traits>::EmulationFrame(int consoleId, const char* name, uint8_t application)
    : HostBase(consoleId, name, application)
{
    netsock_startup();
    // A failed allocation here only leaves a null pointer, since a constructor has no status to
    // answer; BuildTerminalCommunication checks both objects before it uses them.
    m_debug = new (std::nothrow) ConsoleDebug(GetConsole(), 0, 80, 15);
    m_cfg = new (std::nothrow) Cfg(application, m_firstTerminal, m_lastTerminal);
}

template <class Traits>
EmulationFrame<Traits>::~EmulationFrame()
{
    EndEmulation();
}

// Every pointer is cleared as soon as its object is deleted, so a second call deletes nothing
// twice.
template <class Traits>
void EmulationFrame<Traits>::EndEmulation()
{
    delete m_connection;
    m_connection = nullptr;
    // Points to the same object as m_connection, which was just deleted, so it is cleared and not
    // deleted again.
    m_telnet = nullptr;
    // The library holds this object as its callback. It is unregistered before the converters and
    // terminals go, so that it does not call into an emulation that is half taken down.
    if (m_library) {
        m_library->UnregisterCallback();
    }
    delete m_responseConverter;
    m_responseConverter = nullptr;
    delete m_screenConverter;
    m_screenConverter = nullptr;
    delete m_library;
    m_library = nullptr;
    // Deleted as the concrete class, so the transport a builder supplies has to be an
    // RmanProtocolTransport.
    delete static_cast<RmanProtocolTransport*>(m_transport);
    m_transport = nullptr;
    delete m_manager;
    m_manager = nullptr;
    delete m_cfg;
    m_cfg = nullptr;
    delete m_debug;
    m_debug = nullptr;
}

template <class Traits>
oslStatus EmulationFrame<Traits>::BuildTerminalCommunication(Builder* builder)
{
    const EmulationTexts& texts = Traits::TEXTS;
    // The mark-time service is required only of an emulation that has a notReady text; the others
    // start without it.
    if (!m_cfg || !m_debug || !GetConsole() || (texts.notReady && !GetMarkTime())) {
        if (texts.notReady) {
            Print("%s", texts.notReady);
        }
        return OSL_ERROR;
    }
    if (!builder) {
        return OSL_ERROR;
    }
    m_debug->Print(1, "Creating terminal protocol and related objects ...\n");
    if (texts.buildByLibraryName) {
        builder->BuildFor(m_cfg, GetConsole());
    } else {
        builder->Build(m_cfg, GetConsole());
    }
    // The parts go into the members before they are checked, so when one is missing, EndEmulation
    // still frees those that did arrive.
    m_transport = builder->GetTransport();
    m_library = builder->GetLibrary();
    m_screenConverter = builder->GetScreenConverter();
    m_responseConverter = builder->GetResponseConverter();
    if (!m_transport || !m_library || !m_screenConverter || !m_responseConverter) {
        return OSL_ERROR;
    }
    m_library->RegisterCallback(this);

    // The library counts terminals from 1, so the base is one below the first number. With
    // terminals 101 to 110 the base is 100, terminal 101 has library index 1, and the count below
    // is 10.
    m_terminalBase = static_cast<uint16_t>(m_cfg->GetFirstTerminal() - 1);
    const uint16_t first = m_cfg->GetFirstTerminal();
    const uint16_t count = static_cast<uint16_t>(m_cfg->GetLastTerminal() - first + 1);
    // One more than configured, for control session 0. Four sessions per terminal give 5, and ten
    // such terminals ask for a lookup capacity of 50. The sum has to fit an int8_t, so at most 126
    // can be configured.
    const int8_t maxSessions = static_cast<int8_t>(m_cfg->GetSessionsPerTerminal() + 1);
    m_debug->Print(1, "Creating terminal manager ...\n");
    m_manager = new (std::nothrow) Manager(static_cast<Emulation*>(this),
                                           static_cast<uint32_t>(count) * static_cast<uint32_t>(maxSessions), first,
                                           count, maxSessions);
    if (!m_manager) {
        m_debug->Oops("Memory Allocation Error");
        return OSL_OUT_OF_MEMORY;
    }
    m_debug->Print(1, "Creating terminal objects ...\n");
    // Counted in 32 bits: a range ending at terminal 65535 would wrap a 16-bit counter to 0 and
    // the loop would not end.
    for (uint32_t t = first; t < static_cast<uint32_t>(first) + count; ++t) {
        TerminalBase* terminal = new (std::nothrow) TerminalBase(static_cast<uint16_t>(t), maxSessions, m_manager);
        // A terminal that cannot be made or added is reported and left out; the others are still
        // made and the build still answers OSL_OK. After a failed add the object still belongs to
        // this loop, hence the delete.
        if (!terminal || m_manager->AddTerminal(static_cast<uint16_t>(t), terminal) != OSL_OK) {
            m_debug->Oops(texts.addTerminalError, t);
            delete terminal;
        }
    }
    OnTerminalsMade();
    m_debug->Print(1, "Initialization complete.\n");
    return OSL_OK;
}

template <class Traits>
oslStatus EmulationFrame<Traits>::Run(int argc, char** argv)
{
    const EmulationTexts& texts = Traits::TEXTS;
    const HostRunParts parts = {m_manager,    m_transport,   m_library,          m_debug,
                                texts.title,  texts.started, texts.noConnection, texts.printEmulationStarted};
    return RunStartup(parts, argc, argv);
}

template <class Traits>
oslStatus EmulationFrame<Traits>::OnHost(uint16_t terminal, int8_t session, HostEvent event, const uint8_t* data,
                                         uint32_t length)
{
    // Declared before the taken terminal and so destroyed after it: the terminal is given back
    // while the host lock is still held.
    HostLock lock(this, "OnHost");
    if (!lock.Held()) {
        return OSL_TIMED_OUT;
    }
    Taken taken(m_manager, terminal);
    if (!taken.get()) {
        return OSL_NOT_FOUND;
    }
    const EmulationTexts& texts = Traits::TEXTS;
    if (texts.stampBeforeLookup) {
        Stamp("OnHost(start)");
    }
    Session* s = taken.Session(session);
    if (!s) {
        // A dropped event answers OSL_OK, not an error. With stampBeforeLookup it has already
        // printed its start stamp and gets no end stamp.
        if (event != HostEvent::Attach || !UsesTelnet()) {
            return OSL_OK;
        }
        const oslStatus made = AttachSession(taken, terminal, session, &s);
        if (made != OSL_OK) {
            return made;
        }
    }
    if (!texts.stampBeforeLookup) {
        Stamp("OnHost(start)");
    }
    // A detach may delete the session in here, so s must not be used after this call.
    Dispatch(taken, terminal, session, *s, event, data, length);
    Stamp(texts.stampEnd);
    return OSL_OK;
}

template <class Traits>
oslStatus EmulationFrame<Traits>::AttachSession(Taken& taken, uint16_t terminal, int8_t session, Session** made)
{
    const EmulationTexts& texts = Traits::TEXTS;
    Session* s = NewSession(terminal, session, taken.get());
    if (!s) {
        return OSL_OUT_OF_MEMORY;
    }
    // Without a trace level for the copy from session 0, the emulation's own level applies; at
    // level 0 the stream keeps the level it was made with.
    if (texts.sessionLevelTraceLevel == 0 && m_debug->GetLevel() != 0) {
        s->Stream().SetDebugLevel(m_debug->GetLevel());
    }
    // The terminal has the session only once this succeeds; until then it must be deleted here.
    if (taken.get()->AddSession(s) != OSL_OK) {
        m_debug->Oops(texts.maxSessions, terminal);
        delete s;
        return OSL_OUT_OF_SPACE;
    }
    if (texts.sessionLevelTraceLevel != 0) {
        if (Session* zero = taken.Session(0)) {
            s->Stream().SetDebugLevel(zero->Stream().DebugLevel());
            m_debug->Print(texts.sessionLevelTraceLevel, "Session debug level=%d\n",
                           static_cast<int>(zero->Stream().DebugLevel()));
        }
    }
    *made = s;
    return OSL_OK;
}

// The event indexes a table of six levels, so this is called only from the known cases of
// Dispatch, not from its default branch.
template <class Traits>
void EmulationFrame<Traits>::Trace(HostEvent event, const char* name, uint16_t terminal, int8_t session)
{
    m_debug->Print(Traits::TEXTS.eventTraceLevel[static_cast<int>(event)], "[OnHost-%s T%d S%d]%s", name, terminal,
                   session, Traits::TEXTS.eventTraceEnd);
}

template <class Traits>
void EmulationFrame<Traits>::Dispatch(Taken& taken, uint16_t terminal, int8_t session, Session& s, HostEvent event,
                                      const uint8_t* data, uint32_t length)
{
    switch (event) {
    case HostEvent::Data:
        Trace(event, "Data", terminal, session);
        s.OnData(data, length);
        break;
    case HostEvent::Attach:
        Trace(event, "Attach", terminal, session);
        // The 3270 stream takes the attach's word (an SCS session or not).
        if constexpr (requires { s.Stream().OnConnected(data, length); }) {
            s.Stream().OnConnected(data, length);
        } else {
            s.Stream().OnConnected();
        }
        taken.get()->SetActiveSession(session);
        break;
    case HostEvent::Detach:
        Trace(event, "Detach", terminal, session);
        s.Stream().OnClose();
        if (session != 0) {
            // A user session goes; when it was the one shown, the control session is shown again.
            const bool wasActive = s.IsActive();
            // The session is gone after this, which is why IsActive was asked before. Session 0
            // does not come here: a detach closes its stream but leaves the session in place.
            taken.get()->DeleteSession(session);
            if (wasActive) {
                taken.get()->SetActiveSession(0);
                if (Session* control = taken.Session(0)) {
                    control->Stream().OnRefresh();
                }
            }
        }
        break;
    case HostEvent::Refresh:
        Trace(event, "Refresh", terminal, session);
        taken.get()->SetActiveSession(session);
        s.Stream().OnRefresh();
        break;
    case HostEvent::Status:
        Trace(event, "Status", terminal, session);
        s.Stream().OnStatus(data, length);
        break;
    case HostEvent::Error:
        Trace(event, "Error", terminal, session);
        // Chosen at compile time by what the session's stream offers, so each stream class needs
        // only one form of OnError.
        if constexpr (requires { s.Stream().OnError(data, length); }) {
            s.Stream().OnError(data, length);
        } else {
            s.Stream().OnError();
        }
        break;
    default:
        m_debug->Oops("%s", Traits::TEXTS.unknownEvent);
        break;
    }
}

template <class Traits>
void EmulationFrame<Traits>::Stamp(const char* operation)
{
    if (!m_timestamping) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    // The text of ctime is 24 characters and a newline; the precision of 24 in the format cuts the
    // newline off.
    if (Traits::TEXTS.stampAsDate) {
        const char* text = std::ctime(&now);
        m_debug->Printf("%s-Timestamp:%.24s\n", operation, text ? text : "");
    } else {
        m_debug->Printf("%s-Timestamp:%ld\n", operation, static_cast<long>(now));
    }
}

template <class Traits>
int EmulationFrame<Traits>::OnConsole(const char* command, int length)
{
    HostLock lock(this, "OnConsole");
    if (!lock.Held()) {
        return OSL_TIMED_OUT;
    }
    const char* text = command ? command : "";
    if (Traits::TEXTS.traceConsole) {
        m_debug->Print(1, "OnConsole (%d bytes): %s\n", length, text);
    }
    if (!ForwardConsole(text, length)) {
        OwnConsole(text, length);
    }
    return 0;
}

template <class Traits>
void EmulationFrame<Traits>::SetTerminalLevels(bool allTerminals, uint32_t first, uint32_t last, uint32_t level)
{
    // Each terminal is held only for its own pass, and one that cannot be taken is skipped without
    // a message. The numbers have to fit 16 bits, as the take narrows them.
    for (uint32_t t = first; t <= last; ++t) {
        Taken taken(m_manager, static_cast<uint16_t>(t));
        for (SingleListElement* e = taken.get() ? taken.get()->Head() : nullptr; e; e = e->link) {
            static_cast<Session&>(static_cast<SessionBase&>(*e)).Stream().SetDebugLevel(level);
        }
    }
    if (allTerminals) {
        m_debug->Printf("Emulation and all Terminal Debug Levels Set To %u\n", level);
    } else if (first == last) {
        m_debug->Printf("Terminal %u Debug Level Set To %u\n", first, level);
    } else {
        m_debug->Printf("Terminals %u-%u Debug Level Set To %u\n", first, last, level);
    }
}

// Letters are case-sensitive: T goes to the library, t toggles the stamps. The screen converter's
// letter is tested after C, P and R, so it has to differ from them. A command whose part is
// missing still answers true and does not reach OwnConsole.
template <class Traits>
bool EmulationFrame<Traits>::ForwardConsole(const char* text, int length)
{
    const char* rest = text + 1;
    const char letter = text[0];
    if (letter == 'C') {
        if (m_telnet && UsesTelnet()) {
            // The letter is taken off the length too: "Cabc" with length 4 passes "abc" with 3. A
            // length of 0 or less is replaced by the measured one.
            m_telnet->ConsoleCommand(rest, length > 0 ? length - 1 : static_cast<int>(std::strlen(rest)));
        }
    } else if (letter == 'P') {
        if (m_transport) {
            m_transport->ConsoleCommand(rest);
        }
    } else if (letter == 'R') {
        if (m_responseConverter) {
            m_responseConverter->ConsoleCommand(rest);
        }
    } else if (letter == Traits::TEXTS.screenConsoleLetter) {
        if (m_screenConverter) {
            m_screenConverter->ConsoleCommand(rest);
        }
    } else if (letter == 'T') {
        if (m_library) {
            m_library->ConsoleCommand(rest);
        }
    } else if (letter == 'V' || letter == 'v') {
        m_debug->Printf("Version: %u.%u.%u.%u\n", 5u, 2u, 21209u, 0u);
    } else if (letter == 't') {
        m_timestamping = !m_timestamping;
    } else {
        return false;
    }
    return true;
}

// The session returned belongs to the terminal, so it may be used only while taken still holds
// that terminal.
template <class Traits>
typename EmulationFrame<Traits>::Session* EmulationFrame<Traits>::ReplySession(Taken& taken, uint16_t terminal)
{
    if (!taken.get()) {
        m_debug->Oops("Terminal #%u not found [SendToEmulation]", terminal);
        return nullptr;
    }
    Session* s = taken.Active();
    if (!s) {
        taken.get()->SetActiveSession(0);
        s = taken.Active();
    }
    if (!s) {
        m_debug->Oops("No active session for terminal %u\n", terminal);
    }
    return s;
}

template <class Traits>
void EmulationFrame<Traits>::ToControlSession(Taken& taken, uint16_t terminal, int8_t session, const char* command)
{
    if (taken.get()) {
        taken.get()->SetActiveSession(0);
    }
    // Session pointers obtained through taken are no longer valid from here on. The command is
    // sent even when the terminal had not been taken.
    taken.Give();
    if (m_connection) {
        m_connection->DataFromTerminal(terminal, session, command);
    }
}

template <class Traits>
bool EmulationFrame<Traits>::UsesTelnet()
{
    // A configuration class without a UsesTelnet member counts as telnet only, decided at compile
    // time.
    if constexpr (requires(Cfg& cfg) { cfg.UsesTelnet(); }) {
        return m_cfg && m_cfg->UsesTelnet();
    } else {
        return true;
    }
}

template <class Traits>
const char* EmulationFrame<Traits>::GetName()
{
    return Traits::TEXTS.name;
}

template <class Traits>
const char* EmulationFrame<Traits>::GetApplicationName()
{
    return m_cfg && m_cfg->GetApplicationName() ? m_cfg->GetApplicationName() : Traits::TEXTS.name;
}

template <class Traits>
oslStatus EmulationFrame<Traits>::ReceiveFromEmulation(uint16_t index)
{
    HostLock lock(this, "ReceiveFromEmulation");
    if (!lock.Held()) {
        return OSL_TIMED_OUT;
    }
    return HostScreenToVorn(index);
}

template <class Traits>
oslStatus EmulationFrame<Traits>::SendToEmulation(uint16_t index)
{
    HostLock lock(this, "SendToEmulation");
    if (!lock.Held()) {
        return OSL_TIMED_OUT;
    }
    return VornReplyToHost(index);
}

template <class Traits>
oslStatus EmulationFrame<Traits>::TerminalClosed(uint16_t terminal)
{
    Taken taken(m_manager, terminal);
    if (!taken.get()) {
        m_debug->Oops("Could not take terminal %d", terminal);
        return OSL_ERROR;
    }
    if (UsesTelnet()) {
        if (m_connection) {
            m_connection->CloseAllSessions(terminal);
        }
        // The host side is closed first, while the sessions still exist. The control session
        // stays, so it can be made active below.
        taken.get()->DeleteAllUserSession();
        if (Traits::TEXTS.controlActiveWhenClosed) {
            taken.get()->SetActiveSession(0);
        }
    }
    return OSL_OK;
}

template <class Traits>
oslStatus EmulationFrame<Traits>::LockLibrary()
{
    // This is the same semaphore the entries take through HostLock, so the library's locked
    // sections and the entries exclude each other. The status goes back to the library, since a
    // take that timed out must not be followed by UnlockLibrary.
    return SemaphoreTake("TerminalProtocolLibrary");
}

template <class Traits>
oslStatus EmulationFrame<Traits>::UnlockLibrary()
{
    SemaphoreGive("TerminalProtocolLibrary");
    return OSL_OK;
}

template <class Traits>
SessionBase* EmulationFrame<Traits>::CreateTerminalSession(uint16_t terminal)
{
    if (!UsesTelnet()) {
        m_debug->Oops("%s", Traits::TEXTS.noTelnet ? Traits::TEXTS.noTelnet : "");
        return nullptr;
    }
    Taken taken(m_manager, terminal);
    // The session is only made here and handed to the caller, unlike in AttachSession, which also
    // adds it to the terminal.
    return NewSession(terminal, 0, taken.get());
}

template <class Traits>
void EmulationFrame<Traits>::SetSessionDebugLevel(SessionBase* session, uint32_t level)
{
    static_cast<Session*>(session)->Stream().SetDebugLevel(level);
}

template <class Traits>
ConnectBase* EmulationFrame<Traits>::CreateConnection()
{
    m_telnet = Traits::MakeTelnet(*static_cast<Emulation*>(this), m_application);
    if (m_telnet) {
        m_telnet->SetOutput(GetConsole());
    }
    return m_telnet;
}

template <class Traits>
const char* EmulationFrame<Traits>::GetConnectionName()
{
    return m_cfg ? m_cfg->GetTerminalType() : Traits::TEXTS.defaultTerminalType;
}

template <class Traits>
typename EmulationFrame<Traits>::Session* EmulationFrame<Traits>::NewSession(uint16_t terminal, int8_t session,
                                                                             TerminalBase* terminalObject)
{
    Session* s = Traits::MakeSession(*static_cast<Emulation*>(this), terminal, session, terminalObject);
    // A session can exist and still have a stream that failed to set up; it is deleted here, so
    // callers need to test only for null. AttachSession answers OSL_OUT_OF_MEMORY in both cases.
    if (s && s->Stream().Status() != OSL_OK) {
        if (Traits::TEXTS.sessionFailed) {
            m_debug->Oops("%s", Traits::TEXTS.sessionFailed);
        }
        delete s;
        return nullptr;
    }
    return s;
}
