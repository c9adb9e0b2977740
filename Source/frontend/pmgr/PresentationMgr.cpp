/*
 * Keeps the table of session windows and serial services, decides which session is shown and
 * active, and passes input to the active one. The constructor reads the settings; Start runs Main,
 * which registers for input, fills the table through InitApps and serves the message queue until a
 * ShutdownMsg arrives. Hot keys become view changes or keys for the session, and view changes go
 * out as queued WindowingMsg objects. The table lock, taken through TableGuard, covers the slots,
 * m_active and m_split, and methods ending in Locked expect it to be held. Changed settings arrive
 * as MonitorMsg.
 */
#include "frontend/pmgr/PresentationMgr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ansi/ANSITerm.h"
#include "ansi/PrintServer.h"
#include "ansi/RfModem.h"
#include "foundation/charmap/chmap.h"
#include "foundation/config/cfgKeywords.h"
#include "foundation/config/oslBranch.h"
#include "foundation/config/oslKey.h"
#include "foundation/config/oslRepository.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/util/ByteBuffer.h"
#include "frontend/MainWindow.h"
#include "frontend/SecurityRights.h"
#include "connections/stats/RmanStatisticsApplication.h"
#include "frontend/scanner/Scanner.h"
#include "frontend/Calculator.h"
#include "frontend/CustomCharacters.h"
#include "frontend/apps/ConsoleApplication.h"
#include "frontend/apps/MapTestApplication.h"
#include "frontend/apps/MorvashApplication.h"
#include "vorn/OpenVorn.h"
#include "frontend/keyboard/KeyboardMgr.h"

namespace {

// Ends the variable-length list of components given to SetRoot and SetPath; as the sole argument
// of SetPath it leaves an empty relative path.
constexpr int32_t kEnd = CFG_NO_COMPONENT;

// Held by GetInstance for the whole construction, so code that runs inside the constructor must
// use Peek: a second GetInstance on the same thread would lock this mutex twice.
std::mutex s_instanceLock;  // the process-wide creation mutex
std::atomic<PresentationMgr*> s_instance{nullptr};
// The result of the construction, kept so that later GetInstance callers also learn that the
// existing manager failed to set itself up.
oslStatus s_instanceStatus = OSL_OK;

// Uses Peek, not GetInstance: the hook is installed while the constructor still runs under
// s_instanceLock, and a recording change must not create a manager.
void RecordingHook(bool recording)
{
    if (PresentationMgr* mgr = PresentationMgr::Peek())
        mgr->SetScriptRecording(recording);
}

// Reads one unsigned setting at branch.leaf.
oslStatus ReadUint(oslBranch* branch, int32_t leaf, uint32_t* value)
{
    oslStatus status = OSL_OK;
    oslKey key(&status, branch, leaf);
    // If the key cannot be formed, *value keeps what the caller had in it.
    if (status != OSL_OK)
        return status;
    return key.GetValue(value);
}

oslStatus ReadBool(oslBranch* branch, int32_t leaf, bool* value)
{
    oslStatus status = OSL_OK;
    oslKey key(&status, branch, leaf);
    if (status != OSL_OK)
        return status;
    return key.GetValue(value);
}

// A text setting into a caller's buffer of size bytes (terminated).
oslStatus ReadText(oslBranch* branch, int32_t leaf, char* buffer, uint32_t size)
{
    oslStatus status = OSL_OK;
    oslKey key(&status, branch, leaf);
    if (status != OSL_OK)
        return status;
    uint32_t n = size;
    buffer[0] = 0;
    status = key.GetValue(buffer, &n);
    // Covers a text that fills the buffer: with size 64 at most 63 characters remain. The size
    // must be at least 1.
    buffer[size - 1] = 0;
    return status == OSL_OUT_OF_SPACE ? OSL_OK : status;  // a longer name is cut, as the fields are fixed
}

// Rejects -1, the value for no session, as well as the slots of the serial services.
bool IsSessionSlot(int32_t index)
{
    return index >= PresentationMgr::kFirstSessionSlot && index <= PresentationMgr::kLastSessionSlot;
}

}  // namespace

// Holds the table lock. A request to give the focus to the main window made under it is carried out once the
// outermost guard has let go: the main window's focus handling calls back into the table.
class PresentationMgr::TableGuard {
public:
    explicit TableGuard(PresentationMgr* mgr) : m_mgr(mgr)
    {
        m_mgr->m_tableLock.lock();
        // Counts nested guards and is changed only with the lock held, so the destructor can tell
        // whether it is the outermost one.
        ++m_mgr->m_lockDepth;
    }
    ~TableGuard()
    {
        bool launch = false;
        // The pending flag is taken and cleared before the unlock, so one request leads to one
        // focus call. The call itself comes after the unlock, when the main window can call back
        // without meeting a held table.
        if (--m_mgr->m_lockDepth == 0) {
            launch = m_mgr->m_launcherPending;
            m_mgr->m_launcherPending = false;
        }
        m_mgr->m_tableLock.unlock();
        if (launch)
            RequestMainWindowFocus();
    }
    TableGuard(const TableGuard&) = delete;
    TableGuard& operator=(const TableGuard&) = delete;

private:
    PresentationMgr* m_mgr;
};

// ---- Macro ---------------------------------------------------------------------------------------------------

Macro::Macro(PresentationMgr* owner, oslStatus* status) : m_owner(owner)
{
    *status = OSL_OK;
    oslBranch branch(nullptr);
    if (branch.SetRoot(cfgID_system, cfgID_keyboard, cfgID_macros, kEnd) != OSL_OK) {
        m_owner->Log("Macro::Macro", "Failed SetRoot for Macro acquisition");
        *status = branch.GetStatus();
        return;
    }
    *status = GetMacros();
    // GetMacros reports a failure if even one macro cannot be read. The constructor then ends
    // without a watch, and the manager takes over this status and refuses to start.
    if (*status != OSL_OK)
        return;
    oslRepository* repository = oslRepository::GetInstance(status);
    if (repository == nullptr || *status != OSL_OK) {
        m_owner->Log("Macro::Macro", "Access to Repository not successfully initialized");
        // No repository together with an OK status must still end as a failure, or the caller
        // would believe that the watch exists.
        if (*status == OSL_OK)
            *status = OSL_SERVICE_UNAVAILABLE;
        return;
    }
    *status = repository->MonitorBranch(&branch, false, PresentationMgr::kInfoMacros, m_owner, false);
    if (*status != OSL_OK)
        m_owner->Log("Macro::Macro", "MonitorBranch request failed for current level");
}

Macro::~Macro() = default;

// Reads macros 1 to kCount into m_texts[0] to m_texts[kCount - 1]. One that cannot be read is
// logged and becomes empty while the rest are still read; the result is the last failure, or OK if
// there was none.
oslStatus Macro::GetMacros()
{
    oslStatus last = OSL_OK;
    oslBranch branch(nullptr);
    branch.SetRoot(cfgID_system, cfgID_keyboard, cfgID_macros, kEnd);
    for (int n = 1; n <= kCount; ++n) {
        // Built outside m_lock, so a GetMacro on another thread waits for a move of the string and
        // not for the repository.
        std::u16string text;
        oslStatus status = OSL_OK;
        oslKey key(&status, &branch, n);
        ByteBuffer* value = nullptr;
        if (status == OSL_OK)
            status = key.GetValue(&value);
        if (status == OSL_OK && value != nullptr) {
            const uint8_t* data = ByteBuffer_Data(value);
            // The length is in bytes and a unit takes two, low byte first: 41 00 gives 0x0041. An
            // odd last byte is dropped by the division, and a zero unit ends the text early.
            const uint32_t units = ByteBuffer_Length(value) / 2;
            for (uint32_t i = 0; i < units; ++i) {
                char16_t unit = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
                if (unit == 0)
                    break;
                text.push_back(unit);
            }
        } else {
            m_owner->Log("GetMacros", "GetValue failed for macro %d", n);
            last = status != OSL_OK ? status : OSL_NOT_FOUND;
        }
        ByteBuffer_Free(value);
        std::lock_guard<std::mutex> hold(m_lock);
        m_texts[n - 1] = std::move(text);
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_loaded = true;
    return last;
}

// Reloads the whole set, whichever macro changed. The message stays with the caller,
// PresentationMgr::Handle(MonitorMsg*), which deletes it.
oslStatus Macro::Handle(MonitorMsg* msg)
{
    if (msg == nullptr || msg->GetInfo() != PresentationMgr::kInfoMacros)
        return OSL_NOT_SUPPORTED;
    oslBranch branch(nullptr);
    // Tried first so that the texts in use stay as they are when the branch cannot be reached;
    // GetMacros would go on to replace them.
    if (branch.SetRoot(cfgID_system, cfgID_keyboard, cfgID_macros, kEnd) != OSL_OK) {
        m_owner->Log("Macro Handle", "Failed SetRoot for Macro acquisition");
        return branch.GetStatus();
    }
    return GetMacros();
}

// *found says that the code lies in the macro range, not that there is a text: a macro that could
// not be read gives true and an empty string.
std::u16string Macro::GetMacro(uint16_t code, bool* found) const
{
    if (code < kFirstCode || code > kLastCode) {
        *found = false;
        return std::u16string();
    }
    *found = true;
    std::lock_guard<std::mutex> hold(m_lock);
    // kFirstCode gives index 0. The string is copied under the lock, so a reload cannot change it
    // while the caller sends it.
    return m_texts[code - (kFirstCode - 1) - 1];
}

// ---- creation and thread --------------------------------------------------------------------------------------

PresentationMgr* PresentationMgr::GetInstance(oslStatus* status)
{
    std::lock_guard<std::mutex> hold(s_instanceLock);
    PresentationMgr* mgr = s_instance.load();
    if (mgr == nullptr) {
        oslStatus created = OSL_OK;
        mgr = new (std::nothrow) PresentationMgr(&created);
        if (mgr == nullptr) {
            if (status)
                *status = OSL_OUT_OF_MEMORY;
            return nullptr;
        }
        // The constructor has already stored the object in s_instance. A manager that failed to
        // set up stays there, and later callers get the same object with the same status.
        s_instanceStatus = created;
    }
    if (status)
        *status = s_instanceStatus;
    return mgr;
}

PresentationMgr* PresentationMgr::Peek()
{
    return s_instance.load();
}

PresentationMgr::PresentationMgr(oslStatus* status)
    : oslThread(oslThread::PriorityNormal, 0, "PresentationMgr"), oslReceiver(status), m_status(*status)
{
    // Published before the settings are read: the watches registered below may already deliver, and the
    // console's recording hook looks the manager up.
    s_instance.store(this);
    if (m_status != OSL_OK) {
        *status = m_status;
        return;
    }
    oslStatus st = OSL_OK;
    m_console = oslConsoleTask::GetInstance(&st);
    oslConsoleTask::SetRecordingHook(RecordingHook);

    // Each step runs only if the one before succeeded, so m_status keeps the first failure and
    // Start returns it instead of starting a half-built manager.
    m_status = ParametersInit();
    if (m_status == OSL_OK) {
        m_macros = new (std::nothrow) Macro(this, &m_status);
        if (m_macros == nullptr)
            m_status = OSL_OUT_OF_MEMORY;
    }
    if (m_status == OSL_OK) {
        oslStatus keyboard = OSL_OK;
        if (KeyboardMgr::GetInstance(&keyboard) == nullptr && keyboard == OSL_OK)
            keyboard = OSL_OUT_OF_MEMORY;
        m_status = keyboard;
    }
    *status = m_status;
}

// The watches and the recording hook go first, so that nothing new is delivered to a manager being
// taken apart. Peek keeps finding it until the sessions are closed. End is not called here, so the
// thread that runs Main has to be finished before.
PresentationMgr::~PresentationMgr()
{
    oslStatus st = OSL_OK;
    if (oslRepository* repository = oslRepository::GetInstance(&st))
        repository->StopMonitoring(this);
    oslConsoleTask::SetRecordingHook(nullptr);
    CloseAllSessions();
    delete m_macros;
    s_instance.store(nullptr);
}

oslStatus PresentationMgr::Start()
{
    if (m_status != OSL_OK)
        return m_status;
    oslStatus status = StartTask(&m_stop);
    if (status != OSL_OK)
        Log("PresentationMgr::Start", "Start failed");
    return status;
}

// Stops the thread through its own queue, so that the message being handled is finished first, and
// then waits for it. It must not be called on the manager's own thread, which would wait for
// itself.
oslStatus PresentationMgr::End()
{
    if (!IsRunning())
        return OSL_ACCESS_DENIED;
    ShutdownMsg* msg = new (std::nothrow) ShutdownMsg();
    if (msg == nullptr) {
        Log("PresentationMgr::End", "Error allocating ShutdownMsg");
        return OSL_OUT_OF_MEMORY;
    }
    oslStatus status = msg->Send(static_cast<ShutdownMsg::Receiver*>(this));
    // A message that Send accepts belongs to the receiver; a refused one is still the sender's and
    // has to be deleted here. The other senders in this code keep to the same rule.
    if (status != OSL_OK) {
        delete msg;
        Log("PresentationMgr::End", "Error sending ShutdownMsg");
        return status;
    }
    return GetControl()->Join();
}

uint32_t PresentationMgr::Main()
{
    const char* op = "PresentationMgr::Main";
    oslStatus st = OSL_OK;
    KeyboardMgr* keyboard = KeyboardMgr::GetInstance(&st);
    // Passed twice because keys and touches are registered as separate receivers; both come to
    // this object's queue.
    if (keyboard == nullptr || keyboard->RegisterReceiver(this, this) != OSL_OK)
        Log(op, "Error registering with KeyBoardMgr");
    if (m_console != nullptr)
        m_console->RegisterApplication("PMGR", true, this);
    // Scans come here and go on to the active session; the scanners take them from now on.
    ScannerTask* scanners = ScannerTask::GetInstance();
    if (RegisterScanReceiver(this) != OSL_OK)
        Log(op, "Error registering as the scan receiver");
    if (scanners != nullptr) {
        scanners->Open();
        scanners->Ready();
    }
    // A failure is logged and no more: the manager goes on serving whatever sessions it has.
    if (InitApps() != OSL_OK)
        Log(op, "Error starting applications");
    while (!m_stop) {
        if (ProcessNextMsg() != OSL_OK)
            Log(op, "Error in processing a message");
    }
    // The scanners are closed before the sessions are. A key queued between here and the
    // deregistration below is no longer served, since the loop has ended.
    if (scanners != nullptr)
        scanners->Close();
    ReleaseScanReceiver(this);
    CloseAllSessions();
    if (m_console != nullptr)
        m_console->UnregisterApplication(this);
    // The manager registered with above may be gone by now (the keyboard handler was released first).
    if (keyboard == nullptr || KeyboardMgr::DeregisterFromCurrent(this) != OSL_OK)
        Log(op, "Error Deregistering with the Keyboard");
    return 0;
}

// ---- applications -------------------------------------------------------------------------------------------

oslStatus PresentationMgr::InitApps()
{
    // May run more than once: an occupied slot is skipped before its settings are read, and a
    // service made for an occupied serial slot is deleted again unstarted.
    const char* op = "InitApps";
    oslStatus status = OSL_OK;
    oslBranch branch(&status);
    // A local application made for a slot: started, logged when that fails, and put in the slot.
    auto StartLocalApplication = [&](auto* app, int32_t slot, const char* title, const char* what) {
        if (app == nullptr)
            return;
        const oslStatus started = app->Start();
        if (started != OSL_OK)
            Log(op, "Starting %s failed: %s", what, oslStatusName(started));
        // Done even if the start failed: the object needs an owner, and CloseAllSessions deletes
        // what is in the table. CreateANSI differs here and deletes a terminal that does not
        // start.
        AddToSlot(slot, app, SessionReceiversOf(app));
        SetSessionName(slot, title);
    };
    if (branch.SetRoot(cfgID_app, kEnd) == OSL_OK) {
        for (int32_t i = kFirstSessionSlot; i <= kLastSessionSlot; ++i) {
            {
                // The lock covers this look and not the creation that follows; AddToSlot checks
                // the slot again when the new object goes in.
                TableGuard hold(this);
                if (m_table[i].object != nullptr)
                    continue;  // already there (a second InitApps adds only what is missing)
            }
            uint32_t type = 0;
            if (branch.SetPath(i, kEnd) != OSL_OK)
                continue;
            status = ReadUint(&branch, cfgID_type, &type);
            // Type 0 marks a slot that is not in use.
            if (status != OSL_OK || type == 0)
                continue;
            char name[64];
            status = ReadText(&branch, cfgID_name, name, sizeof name);
            if (status != OSL_OK)
                continue;
            // The substitute name serves the local applications. CreateANSI and CreateVORN read
            // the name again for themselves and refuse an empty one.
            if (name[0] == 0)
                strcpy(name, "<unknown>");
            switch (type) {
            case 1:
                CreateANSI(&branch, &status, i);
                if (status != OSL_OK)
                    Log(op, "Creating Ansi failed: %d", status);
                break;
            case 2:
                CreateVORN(&branch, &status, i);
                if (status != OSL_OK)
                    Log(op, "Creating Vorn failed: %d", status);
                break;
            case 7:
                StartLocalApplication(ConsoleApplication::Factory(&status, i, name), i, name, "Console");
                break;
            case 8:
                StartLocalApplication(RmanStatisticsApplication::Create(&status, i, name), i, name, "RadioStats");
                break;
            case 3:
                StartLocalApplication(MorvashApplication::Factory(&status, i, name), i, name, "MorVash");
                break;
            case 4:
                StartLocalApplication(MapTestApplication::Factory(&status, i, name), i, name, "MapTest");
                break;
            default:
                status = OSL_BAD_DATA;
                Log(op, "Unknown Application type %d", static_cast<int>(type));
                break;
            }
        }
    }

    if (branch.SetRoot(cfgID_serial, kEnd) == OSL_OK) {
        for (int32_t p = 1; p <= kSerialPortCount; ++p) {
            uint32_t mode = 0;
            if (branch.SetPath(p, kEnd) != OSL_OK)
                continue;
            status = ReadUint(&branch, cfgID_mode, &mode);
            if (status != OSL_OK)
                continue;
            if (mode != 4 && mode != 5)
                continue;  // the other modes were set up with the serial ports at start-up
            const char* what = mode == 4 ? "RfModem" : "PrintServer";
            uint32_t error = OSL_OK;
            oslThread* service = nullptr;
            if (mode == 4)
                service = RfModem::Create(&error, p);
            else
                service = PrintServer::Create(&error, p);
            if (service == nullptr) {
                status = static_cast<oslStatus>(error);
                Log(op, "Creating %s failed: %s", what, oslStatusName(status));
                continue;
            }
            {
                TableGuard hold(this);
                // Port 1 belongs in slot kFirstSerialSlot, port 2 in the next one, and so on.
                if (m_table[kFirstSerialSlot - 1 + p].object != nullptr) {
                    delete service;  // already there (a second InitApps adds only what is missing)
                    continue;
                }
            }
            // The service goes in with empty receivers, so it cannot be shown, hidden or given
            // input. It is in the table so that CloseAllSessions ends and deletes it, even if the
            // start below fails.
            AddToSlot(kFirstSerialSlot - 1 + p, service, SessionReceivers{});
            status = service->Start();
            if (status != OSL_OK)
                Log(op, "Starting %s failed: %s", what, oslStatusName(status));
        }
    }

    // The start view is one higher than the slot it names: 2 shows slot 1 and 9 shows slot 8. The
    // value 0 asks for the first session, and 1 or anything above 9 shows none.
    const uint32_t start = m_startView;
    if (start == 0) {
        int32_t first = GetFirstSession();
        if (first > 0)
            ShowSessionFull(first);
    } else if (start >= 2 && start <= 9) {
        ShowSessionFull(static_cast<int32_t>(start) - 1);
    }
    return status;
}

// An ANSI terminal session for the slot: made from the slot's name and pid, started, and put in its slot.
oslThread* PresentationMgr::CreateANSI(oslBranch* branch, oslStatus* status, int32_t slot)
{
    SessionParams params;
    if (!ReadSessionParams(branch, status, slot, "CreateANSI", "ansi", &params))
        return nullptr;
    uint32_t error = 0;
    ANSITerm* term = new (std::nothrow) ANSITerm(&error, &params);
    if (term == nullptr) {
        *status = OSL_OUT_OF_MEMORY;
        return nullptr;
    }
    if (error != 0) {
        delete term;
        *status = static_cast<oslStatus>(error);
        return nullptr;
    }
    *status = term->Start();
    // A terminal that does not run is deleted here, so the slot stays empty and a later InitApps
    // tries again.
    if (*status != OSL_OK) {
        Log("CreateANSI", "Session %d (%s): start failed: %s", slot, params.name, oslStatusName(*status));
        delete term;
        return nullptr;
    }
    // From here the table owns the terminal, so the caller must not delete the returned pointer.
    AddToSlot(slot, term, SessionReceiversOf(term));
    SetSessionName(slot, params.name);
    return term;
}

// The Vorn terminal reads its configuration here first, as it will when it exists; until then the session is
// not created and the log says so.
oslThread* PresentationMgr::CreateVORN(oslBranch* branch, oslStatus* status, int32_t slot)
{
    SessionParams params;
    if (!ReadSessionParams(branch, status, slot, "CreateVORN", "vorn", &params))
        return nullptr;
    // The session is built from the settings just read, and one whose constructor fails is
    // deleted. A failed start is only logged: the session still takes its slot and *status stays
    // OK.
    OpenVorn* session = new (std::nothrow) OpenVorn(status, params);
    if (session == nullptr) {
        *status = OSL_OUT_OF_MEMORY;
        return nullptr;
    }
    if (*status != OSL_OK) {
        delete session;
        return nullptr;
    }
    const oslStatus started = session->Start();
    if (started != OSL_OK)
        Log("CreateVORN", "Starting Vorn failed: %s", oslStatusName(started));
    AddToSlot(slot, session, SessionReceiversOf(session));
    SetSessionName(slot, params.name);
    return session;
}

// Name and pid of a terminal session at `branch` (set to app.<slot>). The ANSI terminal refuses an empty name
// before it reads the pid and logs the pid; the Vorn terminal reads the pid first.
bool PresentationMgr::ReadSessionParams(oslBranch* branch, oslStatus* status, int32_t slot, const char* op,
                                        const char* kind, SessionParams* params)
{
    // The first letter of kind decides: "ansi" gives true and "vorn" gives false.
    const bool ansi = kind[0] == 'a';
    char name[64];
    *status = ReadText(branch, cfgID_name, name, sizeof name);
    if (*status != OSL_OK) {
        Log(op, "Error %d reading name from respository", *status);
        return false;
    }
    // *status is still OK from reading the name, so this refusal shows up as a null session and
    // this one log line, without the caller's second message. The empty Vorn name below ends the
    // same way.
    if (ansi && name[0] == 0) {
        Log(op, "Cannot create unnamed %s session", kind);
        return false;
    }
    uint32_t pid = 0;
    *status = ReadUint(branch, cfgID_pid, &pid);
    if (*status != OSL_OK) {
        Log(op, "Error %d reading pid from respository", *status);
        return false;
    }
    if (ansi) {
        Log(op, "ansi pid(%d)", static_cast<int>(pid));
    } else if (name[0] == 0) {
        Log(op, "Cannot create unnamed %s session", kind);
        return false;
    }
    // The value keeps its low 8 bits, so a setting of 300 would give 44. The name is cut to 18
    // characters on the next line.
    params->pid = static_cast<uint8_t>(pid);
    snprintf(params->name, sizeof params->name, "%.18s", name);
    params->slot = slot;
    return true;
}

oslStatus PresentationMgr::AddToSlot(int32_t index, oslThread* object, const SessionReceivers& receivers)
{
    // Slot 0 is never filled, which is why the loops over the table begin at 1.
    if (index < 1 || index >= kSlotCount || object == nullptr)
        return OSL_BAD_PARAMETER;
    TableGuard hold(this);
    // An occupied slot keeps its object, and the one offered remains the caller's.
    if (m_table[index].object != nullptr)
        return OSL_ACCESS_DENIED;
    m_table[index].object = object;
    m_table[index].receivers = receivers;
    return OSL_OK;
}

// Empties the slot and hands its object to the caller, who has to end and delete it. Clearing
// m_active and m_first with it keeps input and views from pointing at an empty slot.
oslThread* PresentationMgr::TakeFromSlot(int32_t index)
{
    if (index < 1 || index >= kSlotCount)
        return nullptr;
    // Once the receivers are cleared under the lock, no sender can reach the object any more.
    TableGuard hold(this);
    oslThread* object = m_table[index].object;
    m_table[index] = Slot();
    if (m_active == index)
        m_active = -1;
    if (m_first == index)
        m_first = -1;
    return object;
}

void PresentationMgr::CloseAllSessions()
{
    for (int32_t i = 1; i < kSlotCount; ++i) {
        if (oslThread* object = TakeFromSlot(i)) {
            // Called without the table lock: End waits for the session's thread, and a thread that
            // was itself waiting for the lock could never finish.
            object->End();
            // An object with a live thread is left in memory on purpose, because deleting it would
            // take the memory away from under that thread. Its slot is empty by now, so the second
            // call of this method, from the destructor, does not meet it again.
            if (object->HasLiveThreads()) {
                Log("PresentationMgr::CloseAllSessions", "slot %d: a thread of the session did not end; it is kept",
                    static_cast<int>(i));
                continue;
            }
            delete object;
        }
    }
}

oslThread* PresentationMgr::GetSlotObject(int32_t index)
{
    if (index < 0 || index >= kSlotCount)
        return nullptr;
    TableGuard hold(this);
    // The lock ends with the return, so the pointer stays good only as long as nobody closes that
    // session.
    return m_table[index].object;
}

int32_t PresentationMgr::GetFirstSession()
{
    TableGuard hold(this);
    return m_first;
}

void PresentationMgr::SetSessionName(int32_t index, const char* name)
{
    if (index >= 1 && index <= 8)
        SetLauncherEntry(static_cast<uint32_t>(index), name);
}

// ---- views ----------------------------------------------------------------------------------------------------

bool PresentationMgr::CanShowLocked(int32_t index) const
{
    // The range test has to come first, because index may be -1 or a view digit without a slot. An
    // object that takes no window commands fails the second test.
    return IsSessionSlot(index) && m_table[index].receivers.windowing != nullptr;
}

oslStatus PresentationMgr::SendWindowingLocked(int32_t index, int32_t command, int32_t x, int32_t y, int32_t w,
                                               int32_t h)
{
    // The index is used unchecked, so callers test it first. The message is queued with the table
    // lock held, so the session cannot be taken out and deleted between the look-up and Send. OK
    // means queued, not that the window has already changed.
    WindowingMsg::Receiver* receiver = m_table[index].receivers.windowing;
    if (receiver == nullptr)
        return OSL_ERROR;
    WindowingMsg* msg = new (std::nothrow) WindowingMsg(command, x, y, w, h);
    if (msg == nullptr)
        return OSL_ERROR;
    if (msg->Send(receiver) != OSL_OK) {
        delete msg;
        return OSL_ERROR;
    }
    return OSL_OK;
}

oslStatus PresentationMgr::HideAllLocked()
{
    oslStatus result = OSL_OK;
    // Input has no target from here until ShowLocked names a session again. A session that refuses
    // the message does not keep the others from being hidden.
    m_active = -1;
    for (int32_t i = 1; i < kSlotCount; ++i) {
        m_table[i].shown = false;
        if (m_table[i].receivers.windowing != nullptr && SendWindowingLocked(i, WindowingMsg::Hide) != OSL_OK)
            result = OSL_ERROR;
    }
    return result;
}

oslStatus PresentationMgr::ShowLocked(int32_t index)
{
    // A negative index stands for the main window. The guard that holds the lock asks for its
    // focus when it lets go.
    if (index < 0) {
        m_launcherPending = true;
        return OSL_OK;
    }
    if (!CanShowLocked(index))
        return OSL_ERROR;
    // m_active changes only after the session has accepted the message, so a refusal leaves the
    // former session active.
    if (SendWindowingLocked(index, WindowingMsg::Show) != OSL_OK)
        return OSL_ERROR;
    m_table[index].shown = true;
    m_active = index;
    return OSL_OK;
}

oslStatus PresentationMgr::MoveFullLocked(int32_t index)
{
    // With no session to show, hiding them is the whole job and counts as success.
    if (index < 0) {
        HideAllLocked();
        return OSL_OK;
    }
    if (!CanShowLocked(index))
        return OSL_ERROR;
    // Comes after the check, so a request for an empty slot leaves the screen alone. The chosen
    // session gets the Hide too and then the MoveResize that shows it again; m_active stays -1
    // until ShowLocked sets it.
    HideAllLocked();
    int32_t x = 0, y = 0, w = 0, h = 0;
    GetSessionArea(&x, &y, &w, &h);
    const oslStatus status = SendWindowingLocked(index, WindowingMsg::MoveResize, x, y, w, h);
    if (status == OSL_OK)
        m_table[index].shown = true;   // the move shows the window
    return status;
}

oslStatus PresentationMgr::MovePartLocked(int32_t index, int32_t position)
{
    // The position is used below as an index into parts, so PartTopHalf to PartBottomRight must
    // stay 0 to 7 in the order of that table.
    if (!CanShowLocked(index) || position < PartTopHalf || position > PartBottomRight)
        return OSL_ERROR;
    int32_t x = 0, y = 0, w = 0, h = 0;
    GetSessionArea(&x, &y, &w, &h);
    // Whole halves: a width of 101 gives two parts of 50, and the last column belongs to neither.
    const int32_t hw = w / 2, hh = h / 2;
    struct Rect { int32_t x, y, w, h; };
    const Rect parts[8] = {
        {x, y, w, hh},           {x, y + hh, w, hh},       {x, y, hw, h},       {x + hw, y, hw, h},
        {x, y, hw, hh},          {x + hw, y, hw, hh},      {x, y + hh, hw, hh}, {x + hw, y + hh, hw, hh},
    };
    const Rect& r = parts[position];
    const oslStatus status = SendWindowingLocked(index, WindowingMsg::MoveResize, r.x, r.y, r.w, r.h);
    if (status == OSL_OK)
        m_table[index].shown = true;
    return status;
}

oslStatus PresentationMgr::ShowFullLocked(int32_t index)
{
    // For a negative index the move hides the sessions and ShowLocked then asks for the main
    // window.
    oslStatus status = MoveFullLocked(index);
    if (status != OSL_OK)
        return status;
    return ShowLocked(index);
}

oslStatus PresentationMgr::HideAllSessions()
{
    TableGuard hold(this);
    return HideAllLocked();
}

oslStatus PresentationMgr::ShowSession(int32_t index)
{
    TableGuard hold(this);
    return ShowLocked(index);
}

oslStatus PresentationMgr::ShowActiveSession()
{
    TableGuard hold(this);
    // With no active session m_active is -1, which brings up the main window.
    return ShowLocked(m_active);
}

oslStatus PresentationMgr::MoveSessionFull(int32_t index)
{
    TableGuard hold(this);
    return MoveFullLocked(index);
}

oslStatus PresentationMgr::MoveSessionPart(int32_t index, int32_t position)
{
    TableGuard hold(this);
    return MovePartLocked(index, position);
}

oslStatus PresentationMgr::ShowSessionFull(int32_t index)
{
    TableGuard hold(this);
    return ShowFullLocked(index);
}

void PresentationMgr::SetActiveSession(int32_t index)
{
    // A negative index is let through and means that no session is active. This sets the target of
    // input and sends nothing to the windows.
    if (index > kLastSessionSlot)
        return;
    TableGuard hold(this);
    m_active = index;
}

void PresentationMgr::SessionTookFocus(int32_t index)
{
    if (!IsSessionSlot(index))
        return;
    TableGuard hold(this);
    // The shown flag filters out late reports: a session that was hidden after it took the focus,
    // but before it said so, must not become the target of input again.
    if (m_table[index].object != nullptr && m_table[index].shown)
        m_active = index;
}

int32_t PresentationMgr::GetActiveSession()
{
    TableGuard hold(this);
    return m_active;
}

bool PresentationMgr::IsSplit()
{
    TableGuard hold(this);
    return m_split;
}

oslStatus PresentationMgr::ShowLauncher()
{
    RequestMainWindowFocus();
    return OSL_OK;
}

// The leading :: picks the free function of the same name; without it the method would call
// itself. GetSessionArea below does the same.
oslStatus PresentationMgr::GetDesktopArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    ::GetDesktopArea(x, y, width, height);
    return OSL_OK;
}

oslStatus PresentationMgr::GetSessionArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    ::GetSessionArea(x, y, width, height);
    return OSL_OK;
}

// ---- split screens --------------------------------------------------------------------------------------------

int32_t PresentationMgr::GetViewId(int32_t view) const
{
    // A view without a session gives -1 as well, so callers treat a bad view number and an
    // unassigned view alike.
    if (view < 0 || view > 3)
        return -1;
    return m_viewIds[view].load(std::memory_order_relaxed);
}

void PresentationMgr::ToggleSplit()
{
    TableGuard hold(this);
    ToggleSplitLocked();
}

void PresentationMgr::ToggleSplitLocked()
{
    m_split = !m_split;
    // Leaving the split brings the active session to full size; if there is none, the sessions are
    // hidden and the main window gets the focus.
    if (!m_split) {
        ShowFullLocked(m_active);
        return;
    }
    const uint32_t type = GetSplitType();
    // Layouts 0 to 6 are in the table below and 7 is the single view. For a higher number m_split
    // has changed, but no window is touched.
    if (type > 7)
        return;
    if (type == 7) {
        ShowFullLocked(GetViewId(0));
        return;
    }
    // view -> position for each layout; -1 ends a layout.
    static const int8_t layouts[7][4] = {
        {0, 1, -1, -1}, {2, 3, -1, -1}, {4, 5, 1, -1}, {2, 5, 7, -1},
        {4, 3, 6, -1},  {0, 6, 7, -1},  {4, 5, 6, 7},
    };
    const int32_t active = m_active;
    HideAllLocked();  // clears the active index; it is set again below
    bool activePlaced = false;
    // Type 2, {4, 5, 1, -1}, puts view 0 at the top left, view 1 at the top right and view 2 in
    // the bottom half. A view without a session fails in MovePartLocked, and its area stays empty.
    for (int32_t view = 0; view < 4 && layouts[type][view] >= 0; ++view) {
        const int32_t id = GetViewId(view);
        if (MovePartLocked(id, layouts[type][view]) == OSL_OK && id == active)
            activePlaced = true;
    }
    // The former session stays active if it has a place in this layout. Otherwise view 0 takes
    // over, and if that view is unassigned its -1 brings up the main window.
    ShowLocked(activePlaced ? active : GetViewId(0));
}

void PresentationMgr::Relayout()
{
    TableGuard hold(this);
    // Flipped here so that the flip inside ToggleSplitLocked restores the old value; the net
    // effect is to lay out the present mode again, for instance with a new split type.
    m_split = !m_split;
    ToggleSplitLocked();
}

void PresentationMgr::NextSession()
{
    StepSession(+1);
}

void PresentationMgr::PreviousSession()
{
    StepSession(-1);
}

void PresentationMgr::StepSession(int32_t direction)
{
    TableGuard hold(this);
    if (!m_split) {
        const int32_t count = kLastSessionSlot;
        // Taken before the loop, because ShowFullLocked may clear m_active on the way. Without an
        // active session the start lies just outside the range, so that the first step forward
        // gives slot 1 and the first step back gives the last slot.
        const int32_t base = IsSessionSlot(m_active) ? m_active : (direction > 0 ? 0 : count + 1);
        for (int32_t n = 1; n <= count; ++n) {
            // Slots count from 1 and the remainder from 0. With 8 slots, forward from 8 gives (8 -
            // 1 + 1) % 8 + 1 = 1. Adding count before the second remainder keeps a step back from
            // going negative.
            const int32_t index = ((base - 1 + direction * n) % count + count) % count + 1;
            if (ShowFullLocked(index) == OSL_OK)
                return;
        }
        return;
    }
    // Stands for view 3 and for an active session that is in no view, so the loop tests the first
    // three views. A step forward from 3 comes to view 0.
    int32_t position = 3;
    for (int32_t view = 0; view < 3; ++view) {
        if (GetViewId(view) == m_active && m_active >= 0) {
            position = view;
            break;
        }
    }
    // An empty position is passed over: showing it would give the focus to the main window, which hands it
    // straight back to the active session, and the walk would never get past it.
    for (int32_t n = 1; n <= 4; ++n) {
        // Back from view 0 gives ((0 - 1) % 4 + 4) % 4 = 3. The fourth round comes back to the
        // starting view, so the focus stays put if no other view can be shown.
        const int32_t next = ((position + direction * n) % 4 + 4) % 4;
        const int32_t id = GetViewId(next);
        if (CanShowLocked(id) && ShowLocked(id) == OSL_OK)
            return;
    }
}

// ---- input ----------------------------------------------------------------------------------------------------

oslStatus PresentationMgr::SendKeyToActive(uint16_t code)
{
    TableGuard hold(this);
    // Without an active session, or with one that takes no keys, the key is dropped and the caller
    // gets OSL_ERROR.
    if (m_active < 0 || m_active >= kSlotCount)
        return OSL_ERROR;
    KeyMsg::Receiver* receiver = m_table[m_active].receivers.key;
    if (receiver == nullptr)
        return OSL_ERROR;
    KeyMsg* msg = new (std::nothrow) KeyMsg(code);
    if (msg == nullptr)
        return OSL_ERROR;
    if (msg->Send(receiver) != OSL_OK) {
        delete msg;
        return OSL_ERROR;
    }
    return OSL_OK;
}

bool PresentationMgr::ActiveTakesSecretInput()
{
    TableGuard hold(this);
    if (m_active < 0 || m_active >= kSlotCount)
        return false;
    const std::function<bool()>& secret = m_table[m_active].receivers.secretInput;
    // Calls into the session with the table lock held, so the function must not wait for a thread
    // that needs the table. A session that supplied no function counts as taking ordinary input.
    return secret && secret();
}

namespace {

// Passes msg on to the receiver chosen under the table lock; a message nobody takes is deleted here, so it
// never outlives its handler.
template <class M, class R>
oslStatus ForwardTo(R* receiver, M* msg)
{
    // The message is used up whatever the result, so callers must not touch or delete it
    // afterwards.
    if (msg == nullptr)
        return OSL_ERROR;
    if (receiver == nullptr || msg->Send(receiver) != OSL_OK) {
        delete msg;
        return OSL_ERROR;
    }
    return OSL_OK;
}

}  // namespace

oslStatus PresentationMgr::ForwardTouch(TouchMsg* msg)
{
    TableGuard hold(this);
    // With no active session the receiver is null, and ForwardTo deletes the message. Scans and
    // serial input take the same way below.
    TouchMsg::Receiver* receiver = m_active >= 0 ? m_table[m_active].receivers.touch : nullptr;
    return ForwardTo(receiver, msg);
}

oslStatus PresentationMgr::ForwardScan(ScannerMsg* msg)
{
    TableGuard hold(this);
    ScannerMsg::Receiver* receiver = m_active >= 0 ? m_table[m_active].receivers.scanner : nullptr;
    return ForwardTo(receiver, msg);
}

oslStatus PresentationMgr::ForwardSerialInput(SerialInputMsg* msg)
{
    TableGuard hold(this);
    SerialInputMsg::Receiver* receiver = m_active >= 0 ? m_table[m_active].receivers.serial : nullptr;
    return ForwardTo(receiver, msg);
}

void PresentationMgr::HandleHotKey(uint16_t code)
{
    // A code handled here is used up even if the user lacks the right for it: the key is dropped
    // and not passed to the session. Codes without a case, outside the two ranges below, go to the
    // active session.
    switch (code) {
    case 0xE041:
        if (Security_HasScreenSwitchRight()) {
            TableGuard hold(this);
            m_split = false;
            HideAllLocked();
            // The focus request is carried out when hold goes out of scope, after the sessions
            // have been told to hide.
            m_launcherPending = true;
        }
        return;
    case 0xE042:
    case 0xE09F:
        if (Security_IsSupervisor())
            SendKeyToActive(code);
        return;
    case 0xE044:
        if (Security_HasScreenSwitchRight())
            PreviousSession();
        return;
    case 0xE045:
        if (Security_HasScreenSwitchRight())
            NextSession();
        return;
    case 0xE046:
        if (Security_HasScreenSwitchRight()) {
            TableGuard hold(this);
            m_split = false;
            ShowFullLocked(1);
        }
        return;
    case 0xE047:
        if (Security_HasScreenSwitchRight())
            ToggleSplit();
        return;
    // The character picker, the calculator and the security window are looked up with Peek, so the
    // key does nothing if the window does not exist.
    case 0xE048:
        if (CustomCharacters* picker = CustomCharacters::Peek())
            picker->Show();
        return;
    case 0xE07D:
        if (Calculator* calculator = Calculator::Peek())
            calculator->Show();
        return;
    case 0xE0AA:
        if (SecurityPopUp* security = SecurityPopUp::Peek())
            security->Show();
        return;
    case 0xE07F:
        ToggleKeyPad();
        return;
    case 0xE0A9:
        if (Security_HasFontChangeRight())
            SendKeyToActive(code);
        return;
    default:
        break;
    }
    // 0xE0A1 shows slot 2 and 0xE0A8 slot 9; slot 1 has its own code, 0xE046. A slot without a
    // session leaves the windows alone, although the split mode is off by then.
    if (code >= 0xE0A1 && code <= 0xE0A8) {
        if (Security_HasScreenSwitchRight()) {
            TableGuard hold(this);
            m_split = false;
            ShowFullLocked(code - 0xE0A1 + 2);
        }
        return;
    }
    // The text goes out unit by unit straight to the active session and not back through
    // HandleHotKey, so a code inside a macro cannot switch screens or start another macro.
    if (code >= Macro::kFirstCode && code <= Macro::kLastCode) {
        bool found = false;
        const std::u16string text = m_macros ? m_macros->GetMacro(code, &found) : std::u16string();
        for (char16_t unit : text)
            SendKeyToActive(unit);
        return;
    }
    SendKeyToActive(code);
}

// ---- message handlers -----------------------------------------------------------------------------------------

oslStatus PresentationMgr::Handle(KeyMsg* msg)
{
    // The code is copied out first, because the message is deleted before the key is acted on.
    const uint16_t code = msg->GetKey();
    delete msg;
    HandleHotKey(code);
    return OSL_OK;
}

oslStatus PresentationMgr::Handle(TouchMsg* msg)
{
    if (msg == nullptr)
        return OSL_ERROR;
    // The result is not passed on: the touch has been used up even if no session took it.
    ForwardTouch(msg);
    return OSL_OK;
}

// A scan that reached the active session sounds good; one without text or without an active session to take it
// sounds bad. Either way the scanners are ready for the next scan.
oslStatus PresentationMgr::Handle(ScannerMsg* msg)
{
    const bool hasText = msg != nullptr && msg->GetData() != nullptr && msg->GetLength() > 0;
    oslStatus status = OSL_BAD_PARAMETER;
    // ForwardScan uses the message up whether it succeeds or not, so from here on the status alone
    // decides the sound.
    if (hasText)
        status = ForwardScan(msg);
    else
        delete msg;
    if (ScannerTask* scanners = ScannerTask::GetInstance()) {
        if (status == OSL_OK)
            scanners->GoodScanSound();
        else
            scanners->BadScanSound();
        scanners->Ready();
    }
    return status;
}

oslStatus PresentationMgr::Handle(SerialInputMsg* msg)
{
    if (msg == nullptr)
        return OSL_BAD_PARAMETER;
    if (msg->GetLength() == 0) {
        delete msg;
        return OSL_BAD_PARAMETER;
    }
    ForwardSerialInput(msg);
    return OSL_OK;
}

oslStatus PresentationMgr::Handle(ShutdownMsg* msg)
{
    // Main tests this flag after the handler returns and leaves its loop.
    m_stop = true;
    delete msg;
    return OSL_OK;
}

oslStatus PresentationMgr::Handle(MonitorMsg* msg)
{
    oslStatus result = OSL_OK;
    switch (msg->GetInfo()) {
    case kInfoDefault:
        ResetViewSettings();
        break;
    case kInfoViewMgr:
        HandleViewMgrChanges(msg);
        break;
    case kInfoMacros:
        if (m_macros != nullptr)
            result = m_macros->Handle(msg);
        break;
    default:
        Log("PresentationMgr::Handle(MonitorMsg)", "Unsupported key %d", static_cast<int>(msg->GetInfo()));
        result = OSL_NOT_SUPPORTED;
        break;
    }
    // Deleted here for every kind of change, so the methods called above read the message and
    // leave it alone.
    delete msg;
    return result;
}

oslStatus PresentationMgr::Handle(ConsoleCommandMsg* msg)
{
    char* text = nullptr;
    msg->GetCommand(&text, false);
    ConsoleCommand(text != nullptr ? text : "");
    // Comes after ConsoleCommand, which still reads the text taken from this message.
    delete msg;
    return OSL_OK;
}

void PresentationMgr::Log(const char* operation, const char* format, ...)
{
    if (m_console == nullptr)
        return;
    // A longer message is cut to 511 characters, and vsnprintf sets the terminator. Without a
    // console the message is dropped above.
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    m_console->Print("%s> %s: %s\n", "PMGR", operation, message);
}

// ---- view settings --------------------------------------------------------------------------------------------

void PresentationMgr::ResetViewSettings()
{
    m_shift = 1;
    m_cursorBlock = 1;
    m_incrementX = 1;
    m_incrementY = 1;
    m_screenTaps = 0;
    // Type 7 lets a split show view 0 alone at full size, which needs no layout.
    m_splitType = 7;
    for (auto& id : m_viewIds)
        id = -1;
    // The two font lists are plain arrays with a count, so they need the lock, whereas the values
    // above are set without it. A count of 0 is enough to empty a list.
    std::lock_guard<std::mutex> hold(m_viewLock);
    m_fontSizeCount = 0;
    m_fontChangeCount = 0;
}

void PresentationMgr::SetViewIds(const char* text, uint32_t length)
{
    // The text "12" gives the slots 1, 2, -1 and -1: a missing character or one that is not a
    // digit leaves its view without a session. Characters after the fourth are ignored.
    for (uint32_t view = 0; view < 4; ++view) {
        const char c = view < length ? text[view] : 0;
        m_viewIds[view] = (c >= '0' && c <= '9') ? c - '0' : -1;
    }
}

oslStatus PresentationMgr::ParametersInit()
{
    const char* op = "PresentationMgr::ParametersInit";
    // The defaults go in first. The first setting that cannot be read ends the method with an
    // error, and the constructor then skips the macros and the keyboard manager.
    ResetViewSettings();
    oslStatus status = OSL_OK;
    oslRepository* repository = oslRepository::GetInstance(&status);
    if (repository == nullptr || status != OSL_OK) {
        Log(op, "Access to Repository not successfully initialized");
        return status != OSL_OK ? status : OSL_SERVICE_UNAVAILABLE;
    }

    oslBranch branch(nullptr);
    auto root = [&](int32_t id) {
        // A new root starts with no relative path: the numbered entries leave theirs behind.
        branch.SetPath(kEnd);
        if (branch.SetRoot(cfgID_viewmgr, id, kEnd) != OSL_OK) {
            Log(op, "SetRoot to key %d failed", id);
            return false;
        }
        return true;
    };
    // With kEnd as second the path is the first component alone; the label is there for the log.
    auto path = [&](int32_t label, int32_t first, int32_t second) {
        if (branch.SetPath(first, second, kEnd) != OSL_OK) {
            Log(op, "SetPath to key %d failed", label);
            return false;
        }
        return true;
    };
    // Leaves its result in the shared status. The returns below rely on that: a failed read gives
    // status, while a failed SetRoot or SetPath leaves status OK and the reason in the branch.
    auto uintAt = [&](int32_t leaf, uint32_t* value, int32_t label) {
        status = ReadUint(&branch, leaf, value);
        if (status != OSL_OK)
            Log(op, "GetValue for key %d failed", label);
        return status == OSL_OK;
    };
    auto boolAt = [&](int32_t leaf, std::atomic<int32_t>* target) {
        bool value = false;
        status = ReadBool(&branch, leaf, &value);
        if (status != OSL_OK) {
            Log(op, "GetValue for key %d failed", leaf);
            return false;
        }
        *target = value ? 1 : 0;
        return true;
    };

    uint32_t value = 0;
    if (branch.SetRoot(cfgID_viewmgr, kEnd) != OSL_OK) {
        Log(op, "SetRoot to key %d failed", cfgID_viewmgr);
        return branch.GetStatus();
    }
    if (!root(cfgID_display) || !boolAt(cfgID_shift, &m_shift) || !boolAt(cfgID_cursorblock, &m_cursorBlock) ||
        !uintAt(cfgID_start, &m_startView, cfgID_start))
        return status != OSL_OK ? status : branch.GetStatus();
    if (!root(cfgID_increment) || !uintAt(cfgID_x, &value, cfgID_x))
        return status != OSL_OK ? status : branch.GetStatus();
    m_incrementX = value;
    if (!uintAt(cfgID_y, &value, cfgID_y))
        return status;
    m_incrementY = value;
    if (!root(cfgID_panning) || !boolAt(cfgID_screentaps, &m_screenTaps))
        return status != OSL_OK ? status : branch.GetStatus();
    if (!root(cfgID_splitscreen) || !uintAt(cfgID_type, &value, cfgID_type))
        return status != OSL_OK ? status : branch.GetStatus();
    m_splitType = value;
    {
        char ids[33] = {0};
        status = ReadText(&branch, cfgID_viewids, ids, sizeof ids);
        if (status != OSL_OK) {
            Log(op, "GetValue for key %d failed", cfgID_viewids);
            return status;
        }
        SetViewIds(ids, static_cast<uint32_t>(strlen(ids)));
    }

    // Both lists are collected locally and copied under the lock at the end, so a reader sees the
    // old list or the new one and not a mixture.
    FontSize sizes[5] = {};
    uint32_t sizeCount = 0;
    if (!root(cfgID_fontsize) || !uintAt(cfgID_integer, &sizeCount, cfgID_integer))
        return status != OSL_OK ? status : branch.GetStatus();
    for (uint32_t n = 0; n < sizeCount && n < 5; ++n) {
        // Entry n holds its input value at n.in and its size at n.out.rownum and n.out.colnum,
        // which is why the path is set twice in a round.
        if (!path(n, n, kEnd) || !uintAt(cfgID_in, &sizes[n].in, n))
            return status != OSL_OK ? status : branch.GetStatus();
        if (!path(n, n, cfgID_out) || !uintAt(cfgID_rownum, &sizes[n].rows, n) ||
            !uintAt(cfgID_colnum, &sizes[n].columns, n))
            return status != OSL_OK ? status : branch.GetStatus();
    }
    FontChange changes[5] = {};
    uint32_t changeCount = 0;
    if (!root(cfgID_fontchg) || !uintAt(cfgID_integer, &changeCount, cfgID_integer))
        return status != OSL_OK ? status : branch.GetStatus();
    for (uint32_t n = 0; n < changeCount && n < 5; ++n) {
        if (!path(n, n, kEnd) || !uintAt(cfgID_rownum, &changes[n].rows, n) ||
            !uintAt(cfgID_colnum, &changes[n].columns, n))
            return status != OSL_OK ? status : branch.GetStatus();
    }
    {
        std::lock_guard<std::mutex> hold(m_viewLock);
        // The setting may name more entries than the five that the arrays hold, so the count is
        // capped like the loop above: 8 becomes 5.
        m_fontSizeCount = sizeCount < 5 ? sizeCount : 5;
        std::memcpy(m_fontSizes, sizes, sizeof sizes);
        m_fontChangeCount = changeCount < 5 ? changeCount : 5;
        std::memcpy(m_fontChanges, changes, sizeof changes);
    }

    // Registered last, so that a read that fails above leaves no watch behind. Later changes
    // arrive with kInfoViewMgr and go to HandleViewMgrChanges.
    oslBranch watched(nullptr);
    watched.SetRoot(cfgID_viewmgr, kEnd);
    status = repository->MonitorBranch(&watched, true, kInfoViewMgr, this, false);
    if (status != OSL_OK) {
        Log(op, "MonitorBranch request failed");
        return status;
    }
    return OSL_OK;
}

void PresentationMgr::HandleViewMgrChanges(MonitorMsg* msg)
{
    const char* op = "PresentationMgr::HandleViewMgrChanges";
    oslKey* key = nullptr;
    if (msg->GetKey(&key, false) != OSL_OK || key == nullptr) {
        Log(op, "GetKey() failed");
        return;
    }
    int32_t leaf = 0;
    if (key->GetID(&leaf) != OSL_OK) {
        Log(op, "Monitor message key does not exist");
        return;
    }
    oslStatus status = OSL_OK;
    uint32_t value = 0;
    bool flag = false;
    // The last component of the key alone selects the case, not the whole path. The new value is
    // stored and the windows stay as they are; a new split type shows at the next layout.
    switch (leaf) {
    case cfgID_type:
        if ((status = key->GetValue(&value)) == OSL_OK)
            m_splitType = value;
        break;
    case cfgID_x:
        if ((status = key->GetValue(&value)) == OSL_OK)
            m_incrementX = value;
        break;
    case cfgID_y:
        if ((status = key->GetValue(&value)) == OSL_OK)
            m_incrementY = value;
        break;
    case cfgID_viewids: {
        // Room for the four views and a terminator. A longer text is accepted and cut, so "12345"
        // sets the views to 1, 2, 3 and 4.
        char ids[5] = {0};
        uint32_t size = sizeof ids;
        status = key->GetValue(ids, &size);
        if (status == OSL_OUT_OF_SPACE)
            status = OSL_OK;
        ids[4] = 0;
        if (status == OSL_OK)
            SetViewIds(ids, static_cast<uint32_t>(strlen(ids)));
        break;
    }
    case cfgID_shift:
        if ((status = key->GetValue(&flag)) == OSL_OK)
            m_shift = flag ? 1 : 0;
        break;
    case cfgID_cursorblock:
        if ((status = key->GetValue(&flag)) == OSL_OK)
            m_cursorBlock = flag ? 1 : 0;
        break;
    case cfgID_screentaps:
        if ((status = key->GetValue(&flag)) == OSL_OK)
            m_screenTaps = flag ? 1 : 0;
        break;
    default:
        return;  // the start view and the font lists take effect at the next start
    }
    if (status != OSL_OK)
        Log(op, "GetValue for key %d failed", leaf);
}

bool PresentationMgr::GetFontSizePreset(uint32_t value, uint32_t* rows, uint32_t* columns)
{
    std::lock_guard<std::mutex> hold(m_viewLock);
    // The first entry with the value decides, even if a later one has the same value.
    for (uint32_t n = 0; n < m_fontSizeCount; ++n) {
        if (m_fontSizes[n].in == value) {
            if (rows)
                *rows = m_fontSizes[n].rows;
            if (columns)
                *columns = m_fontSizes[n].columns;
            // An entry with 0 rows or columns is no usable size: the two numbers are still
            // written, but the result is false.
            return m_fontSizes[n].rows != 0 && m_fontSizes[n].columns != 0;
        }
    }
    return false;
}

oslStatus PresentationMgr::NextFontChange(uint32_t* index, uint32_t* rows, uint32_t* columns)
{
    if (index == nullptr || rows == nullptr || columns == nullptr)
        return OSL_BAD_PARAMETER;
    std::lock_guard<std::mutex> hold(m_viewLock);
    const uint32_t count = m_fontChangeCount;
    // An index past the end becomes count, a value no step can have, so that the walk leaves
    // nothing out.
    const uint32_t current = *index < count ? *index : count;
    // The steps after the current one, cyclic, the current one itself last and left out; from past the end
    // the walk starts at step 0.
    for (uint32_t n = 1; n <= count; ++n) {
        // With three steps and current 1, the order is 2, 0 and then 1, which is skipped. With an
        // index of 7, current is 3 and the order is 0, 1, 2. If no other step has both numbers
        // set, *index stays unchanged.
        const uint32_t step = current < count ? (current + n) % count : n - 1;
        if (step == current)
            continue;
        if (m_fontChanges[step].rows != 0 && m_fontChanges[step].columns != 0) {
            *index = step;
            *rows = m_fontChanges[step].rows;
            *columns = m_fontChanges[step].columns;
            return OSL_OK;
        }
    }
    return OSL_NOT_FOUND;
}

// ---- console command ------------------------------------------------------------------------------------------

void PresentationMgr::ConsoleCommand(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    auto print = [this](const char* line) {
        if (m_console != nullptr)
            m_console->Print("%s\n", line);
    };
    // The D must be a capital and a digit must follow it directly, whereas the switch words below
    // match in either case.
    if (text[0] == 'D' && text[1] >= '0' && text[1] <= '9') {
        const uint16_t id = static_cast<uint16_t>(strtoul(text + 1, nullptr, 10));
        for (int byte = 0; byte < 256; ++byte) {
            uint8_t in = static_cast<uint8_t>(byte);
            // Set to 0 for each byte, so that a conversion that writes nothing does not print the
            // character of the byte before. The bytes are converted one at a time, as one-byte
            // texts.
            uint16_t out = 0;
            CharsetBuffer source = {id, 1, 1, 0, &in};
            CharsetBuffer destination = {CHMAP_UTF16, 2, 0, 0, reinterpret_cast<uint8_t*>(&out)};
            const int result = CharConvert(&source, &destination, CHMAP_MODE_KEEP);
            if (m_console != nullptr)
                m_console->Print("%d -> %d U+%04x\n", byte, result, out);
        }
        return;
    }
    struct Switch {
        const char* on;
        const char* off;
        std::atomic<bool>* flag;
        const char* what;
    };
    const Switch switches[] = {
        {"Son", "Soff", &m_scannerDebug, "scanner"},
        {"Kon", "Koff", &m_keyboardDebug, "keyboard"},
        {"Ton", "Toff", &m_touchDebug, "touch screen"},
    };
    // A copy, so that blanks and line ends after the word can be cut off; the comparison below is
    // with the whole word.
    std::string word(text);
    while (!word.empty() && (word.back() == ' ' || word.back() == '\r' || word.back() == '\n'))
        word.pop_back();
    for (const Switch& s : switches) {
        // Also serves as the new value: if the word is not the on word but matches the off word,
        // on is false and the flag is cleared.
        const bool on = strcasecmp(word.c_str(), s.on) == 0;
        if (on || strcasecmp(word.c_str(), s.off) == 0) {
            s.flag->store(on);
            if (m_console != nullptr)
                m_console->Print("%s debug output is %s\n", s.what, on ? "on" : "off");
            return;
        }
    }
    // Reached with an empty text or an unknown word, for which the command list is the answer.
    print("D[id]  dump conversion to Unicode of charset id");
    print("Ton    turn touch screen debug on");
    print("Toff   turn touch screen debug off");
    print("Kon    turn keyboard debug on");
    print("Koff   turn keyboard debug off");
    print("Son    turn scanner debug on");
    print("Soff   turn scanner debug off");
}
