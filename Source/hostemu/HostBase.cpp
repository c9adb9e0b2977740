/*
 * Gives the emulations their common start-up, teardown and host lock. The constructor reads the
 * terminal range from the settings. RunStartup then fills the terminal table, connects the
 * terminal side, opens the host connection and begins receiving, holding the host lock from its
 * first step to its last. The running flag links the threads: RunStartup sets it just before
 * opening the host connection, which releases WaitUntilRunning, and the destructor clears it.
 * EndThreads has to succeed before the object is deleted, because the destructor frees the
 * connection and the lock.
 */
#include "hostemu/HostBase.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "foundation/console/DebugInterface.h"
#include "foundation/console/QAVConsole.h"
#include "foundation/osl/oslLockOrder.h"
#include "hostemu/ConnectBase.h"
#include "hostemu/HostMarkTime.h"
#include "hostemu/TerminalBase.h"
#include "hostemu/TerminalManagerBase.h"
#include "hostemu/TerminalProtocolIntf.h"
#include "hostemu/TerminalTransportIntf.h"
#include "hostemu/cfgByText.h"

// Builds each key from the prefix pattern, so application 44 with the pattern "app.%d.host.%s"
// reads "app.44.host.firstTerminal". A setting that cannot be read leaves its end of the range at
// 0, and without a usable prefix both ends stay 0. That failure goes to standard output because
// the console is created only further down.
HostBase::HostBase(int consoleId, const char* name, uint8_t application) : m_application(application)
{
    osl_CreateUnownedMutex(&m_mutex);
    osl_CreateEventSem(1, &m_event);
    char prefix[CFG_HOST_PREFIX_SIZE];
    if (cfg_getHostPrefix(prefix, sizeof(prefix)) != OSL_OK) {
        std::printf("Host emulation configuration prefix not available!\n");
        std::fflush(stdout);
    } else {
        char key[96];
        uint32_t value = 0;
        if (cfg_formatHostKey(prefix, application, "firstTerminal", key, sizeof(key)) &&
            cfg_getUintByText(key, &value) == OSL_OK)
            m_firstTerminal = static_cast<uint16_t>(value);
        if (cfg_formatHostKey(prefix, application, "lastTerminal", key, sizeof(key)) &&
            cfg_getUintByText(key, &value) == OSL_OK)
            m_lastTerminal = static_cast<uint16_t>(value);
    }
    QAVConsole* console = QAVConsole::Create(consoleId, name, 0, this);
    if (console)
        console->Register();
    m_console = console;
}

HostBase::~HostBase()
{
    m_running.store(0);
    // Set before the members go, so that a thread in WaitUntilRunning leaves its loop although the
    // running flag will not be set any more.
    m_destroying.store(true);
    if (m_console) {
        m_console->Unregister();
        delete m_console;
        // Print tests this pointer, so text printed during the rest of the teardown is dropped.
        m_console = nullptr;
    }
    delete m_connection;
    m_connection = nullptr;
    if (m_mutex)
        osl_CloseHandle(m_mutex);
    m_mutex = nullptr;
    if (m_event)
        osl_DeleteEventSem(m_event);
    m_event = nullptr;
    EndMarkTime();
}

// May be called twice: an emulation calls it from its own destructor and the base destructor calls
// it again, which then deletes null.
void HostBase::EndMarkTime()
{
    delete m_markTime;
    m_markTime = nullptr;
}

void HostBase::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (m_console)
        m_console->VPrintf(format, args);
    va_end(args);
}

void HostBase::SignalEvent()
{
    if (m_event)
        osl_SignalEventSem(m_event);
}

void HostBase::WaitEvent()
{
    if (m_event)
        osl_WaitEventSem(m_event, OSL_WAIT_FOREVER);
}

const char* HostBase::GetHolderLabel() const { return m_holder.load(); }

oslStatus HostBase::SemaphoreTake(const char* label)
{
    if (!m_mutex)
        return OSL_OK;  // no lock to wait for (creation failed): nothing to serialise against
    // The take is entered in the lock order before the wait, so a take that fails has to withdraw
    // its entry below.
    oslLockOrder_Enter(m_mutex, OSL_LOCK_HOST, "emulation host lock");
    if (osl_TakeMutex(m_mutex, m_lockWaitMs) != OSL_OK) {
        oslLockOrder_Leave(m_mutex);
        m_lockFailures.fetch_add(1);
        uint32_t thread = 0;
        osl_GetThreadId(&thread);
        // Read without holding the lock, which is why the label is atomic. The holder may change
        // between the timeout and this line.
        const char* holder = m_holder.load();
        Print("%s(\"%s\"): T%u. Failed after %u ms. Owner=\"%s\")\n", "SemaphoreTake", label ? label : "", thread,
              static_cast<unsigned>(m_lockWaitMs), holder ? holder : "NOBODY");
        return OSL_TIMED_OUT;
    }
    // Only the pointer is kept, so the label must outlive the hold; string literals do.
    m_holder.store(label);
    return OSL_OK;
}

void HostBase::SemaphoreGive(const char* label)
{
    if (!m_mutex)
        return;
    // Cleared while the mutex is still held. Cleared after the give, it could wipe the label that
    // the next holder has just stored.
    m_holder.store(nullptr);
    if (osl_GiveMutex(m_mutex) != OSL_OK) {
        uint32_t thread = 0;
        osl_GetThreadId(&thread);
        Print("%s(\"%s\") T%u. Failed.\n", "SemaphoreGive", label ? label : "", thread);
        return;
    }
    oslLockOrder_Leave(m_mutex);
}

// The result is 1 in both cases, so a caller that must tell a running host from one being
// destroyed has to ask IsRunning. The flags are looked at once a second.
int HostBase::WaitUntilRunning()
{
    while (!m_running.load() && !m_destroying.load())
        osl_Sleep(1000);
    return 1;
}

bool HostBase::EndThreads() { return !m_connection || m_connection->EndReceiving(); }

void HostBase::GetTerminalRange(uint16_t* first, uint16_t* last) const
{
    if (first)
        *first = m_firstTerminal;
    if (last)
        *last = m_lastTerminal;
}

oslStatus HostBase::RunStartup(const HostRunParts& parts, int argc, char** argv)
{
    static const char* const kRun = "Run";
    DebugBase silent;
    DebugBase* debug = parts.debug ? parts.debug : &silent;
    if (SemaphoreTake(kRun) != OSL_OK)
        return OSL_TIMED_OUT;
    // The first argument is the debug level in decimal; text that is no number gives 0.
    if (argc > 0 && argv && argv[0])
        debug->SetLevel(static_cast<uint32_t>(std::strtoul(argv[0], nullptr, 10)));

    TerminalManagerBase* manager = parts.manager;
    const uint16_t first = manager ? manager->GetFirstTerminal() : m_firstTerminal;
    const uint16_t last = manager ? manager->GetLastTerminal() : m_lastTerminal;
    debug->Print(1, "Creating sessions for terminals %u to %u ...\n", first, last);
    if (manager) {
        // The counter is wider than a terminal number, so the loop also ends when the last
        // terminal is 65535.
        for (uint32_t t = first; t <= last; ++t) {
            const uint16_t terminalNumber = static_cast<uint16_t>(t);
            TerminalBase* terminal = nullptr;
            if (manager->TakeTerminal(terminalNumber, &terminal) != OSL_OK || !terminal) {
                debug->Oops("Could not take terminal %d", terminalNumber);
                continue;
            }
            SessionBase* session = CreateTerminalSession(terminalNumber);
            if (!session) {
                // The emulation has said why (a configuration without telnet, or no memory).
                manager->GiveTerminal(terminalNumber);
                SemaphoreGive(kRun);
                return OSL_ERROR;
            }
            if (LookupSess* named = dynamic_cast<LookupSess*>(session))
                named->SetActive(true);
            if (terminal->AddSession(session) != OSL_OK) {
                debug->Oops("Could not add session %d for terminal %d", 1, terminalNumber);
                // The terminal did not accept the session, so it is still owned here. The start
                // goes on with the next terminal.
                delete session;
            }
            manager->GiveTerminal(terminalNumber);
        }
        if (debug->GetLevel() > 0) {
            for (uint32_t t = first; t <= last; ++t) {
                TerminalBase* terminal = nullptr;
                if (manager->TakeTerminal(static_cast<uint16_t>(t), &terminal) != OSL_OK || !terminal)
                    continue;
                for (SingleListElement* e = terminal->Head(); e; e = e->link)
                    SetSessionDebugLevel(static_cast<SessionBase*>(e), debug->GetLevel());
                manager->GiveTerminal(static_cast<uint16_t>(t));
            }
        }
    }

    TerminalTransportIntf* transport = parts.transport;
    const char* transportName = transport ? transport->GetName() : "";
    debug->Print(1, "Connecting to %s ... ", transportName);
    bool connected = false;
    // Up to ten tries with a second between them, so a terminal side that never answers costs at
    // least nine seconds under the host lock. Without a transport the loop is skipped and the
    // start fails.
    for (int attempt = 0; transport && attempt < 10; ++attempt) {
        if (attempt > 0)
            osl_Sleep(1000);
        if (transport->Connect() == OSL_OK) {
            connected = true;
            break;
        }
    }
    debug->Print(1, connected ? "connection established\n" : "connection failed\n");
    if (!connected) {
        debug->Print(0, parts.noConnectionText ? parts.noConnectionText : "\nNo Connection to %s\n", transportName);
        SemaphoreGive(kRun);
        return OSL_CONNECTION_ATTEMPT_FAILED;
    }

    if (parts.library) {
        parts.library->Initialize(parts.title ? parts.title : "", "Initializing...");
        for (uint32_t t = first; t <= last; ++t)
            parts.library->AbortTerminal(static_cast<uint16_t>(t - first + 1));
    }
    if (parts.startedText)
        debug->Print(1, "%s", parts.startedText);

    ConnectBase* connection = CreateConnection();
    if (!connection) {
        debug->Oops("Could not create the host connection object");
        SemaphoreGive(kRun);
        return OSL_OUT_OF_MEMORY;
    }
    // A further start replaces the connection of the one before; on the first start this deletes
    // null.
    delete m_connection;
    m_connection = connection;
    debug->Print(1, "Host connection object created.\n");

    // Set before the open and not taken back if the open fails. The emulation then counts as
    // running although this method returns OSL_ERROR, and EmulationProtocolFor::Start relies on
    // that to answer OSL_OK.
    m_running.store(1);
    const char* name = GetConnectionName();
    const int opened = connection->Open(name ? name : "");
    debug->Print(1, "Host connection for %s terminals opened (host #%d).\n", name ? name : "", m_application);
    osl_Sleep(HOST_START_PAUSE_MS);
    connection->StartReceiving();
    debug->Print(1, "Host connection is running.\n");
    SemaphoreGive(kRun);
    if (parts.printEmulationStarted)
        debug->Print(1, "Emulation started.\n");
    return opened ? OSL_OK : OSL_ERROR;
}
