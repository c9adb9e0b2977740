/*
 * Connects the console to the configuration commands through a single task. Construction registers
 * the task under two names, Main then handles queued messages one by one, and each command line is
 * passed to cfg_command or cfgF_command according to its name. A shutdown message ends the loop,
 * and destruction unregisters the names.
 */
#include "foundation/cfgcmd/oslConfigTask.h"

#include <cctype>
#include <cstring>
#include <new>

#include "foundation/osl/oslSingleService.h"

#include "foundation/cfgcmd/cfgConsoleCommands.h"
#include "foundation/console/oslConsoleTask.h"

namespace {

oslSingleService<oslConfigTask> g_instance;

bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The cast keeps characters above 127 from reaching tolower as negative values, which it
        // does not accept.
        int ca = tolower(static_cast<unsigned char>(*a)), cb = tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

}  // namespace

oslConfigTask* oslConfigTask::GetInstance(oslStatus* status) {
    return g_instance.Get(status, [](oslStatus* made) { return new (std::nothrow) oslConfigTask(made); });
}

oslConfigTask::oslConfigTask(oslStatus* status)
    : oslThread(oslThread::PriorityNormal, 0, "oslConfigTask"), oslReceiver(status) {
    if (*status != OSL_OK) return;
    if (!GetControl()) {
        *status = OSL_OUT_OF_MEMORY;
        return;
    }
    oslStatus st = OSL_OK;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&st);
    if (st != OSL_OK || !console) {
        *status = st != OSL_OK ? st : OSL_OUT_OF_MEMORY;
        return;
    }
    m_console = console;
    st = console->RegisterApplication("cfg", true, this);
    if (st == OSL_OK) {
        st = console->RegisterApplication("cfgf", true, this);
        // Either both names are registered or none: if the second fails, the first is withdrawn,
        // and the destructor then has nothing to unregister.
        if (st != OSL_OK) console->UnregisterApplication(this);
    }
    *status = st;
    m_registered = st == OSL_OK;
}

oslConfigTask::~oslConfigTask() {
    if (m_registered && m_console) m_console->UnregisterApplication(this);
    g_instance.Forget(this);
}

oslStatus oslConfigTask::Start() { return StartTask(&m_stop); }

oslStatus oslConfigTask::End() { return EndTask(static_cast<ShutdownMsg::Receiver*>(this)); }

uint32_t oslConfigTask::Main() {
    while (!m_stop) ProcessNextMsg();
    return 0;
}

oslStatus oslConfigTask::Handle(ShutdownMsg* msg) {
    m_stop = true;
    delete msg;
    return OSL_OK;
}

oslStatus oslConfigTask::Handle(ConsoleCommandMsg* msg) {
    char* text = nullptr;
    msg->GetCommand(&text, false);
    oslStatus result = OSL_OK;
    const char* command = text ? text : "";
    if (EqualNoCase(msg->GetAppName(), "cfg")) {
        cfg_command(command);
    } else if (EqualNoCase(msg->GetAppName(), "cfgf")) {
        cfgF_command(command, static_cast<int>(strlen(command)));
    } else {
        result = OSL_CORRUPT_DATA;
    }
    // Deleted last, since the application name compared above comes from the message. An unknown
    // name also ends here, with OSL_CORRUPT_DATA.
    delete msg;
    return result;
}
