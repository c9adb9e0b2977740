/*
 * Delivers key codes and touch positions to the registered receivers, rewriting keyboard codes by
 * the key-map rules on the way. SendKey acts on the mapping toggle itself, passes keyboard keys
 * through MapKey and leaves delivery to Broadcast, which walks the receiver list under m_mutex
 * while SendTo makes one message per receiver. The static calls hold g_instanceLock around this
 * work, so the order is g_instanceLock first, then m_mutex. Creation loads the key map and
 * registers the `kbrd` command, whose text comes back through QueueMsg, Handle and KbrdCommand
 * into the same SendKey and SendTouch.
 */
#include "frontend/keyboard/KeyboardMgr.h"

#include "foundation/osl/oslPlatform.h"

#include <windows.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "foundation/charmap/WStr.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/util/ByteBuffer.h"
#include "foundation/util/StringUtil.h"
#include "sessionwindow/KeyCodes.h"
#include "frontend/keyboard/KeyEcho.h"
#include "frontend/keyboard/KeyMapReader.h"
#include "frontend/pmgr/PresentationMgr.h"

namespace {

// Guards g_instance; held through SendToCurrent and DeregisterFromCurrent, so a deletion waits for them.
std::mutex g_instanceLock;
KeyboardMgr* g_instance = nullptr;

// Both hooks live outside the singleton, so they can be installed before it exists; creation
// already reports the lamp state when it opens a key map.
std::atomic<KeyboardMgr::KeyMapLampHook> g_lampHook{nullptr};
std::atomic<KeyboardMgr::SupervisorQuery> g_supervisorQuery{nullptr};

constexpr const char kAppName[] = "kbrd";
constexpr const char kKeyMapName[] = "OpenJXMap.txt";
constexpr const wchar_t kFlashDiskKeyMap[] = L"\\Flash Disk\\OpenJXMap.txt";

// A new message of type M to one receiver (none: nothing to do). 2 when it cannot be allocated; an unsent
// message is deleted here and the send's code returned.
template <class M, class... Args>
oslStatus SendTo(typename M::Receiver* receiver, Args... args)
{
    // Success rather than an error, because Broadcast stops at the first failure: a pair with only
    // a touch receiver must not keep a key from the receivers after it.
    if (receiver == nullptr)
        return OSL_OK;
    M* msg = new (std::nothrow) M(args...);
    if (msg == nullptr)
        return OSL_OUT_OF_MEMORY;
    const oslStatus sent = msg->Send(receiver);
    if (sent != OSL_OK)
        delete msg;
    return sent;
}

}  // namespace

KeyboardMgr* KeyboardMgr::GetInstance(oslStatus* status)
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (g_instance != nullptr) {
        if (status)
            *status = OSL_OK;
        return g_instance;
    }
    oslStatus created = OSL_OK;
    KeyboardMgr* manager = new (std::nothrow) KeyboardMgr(&created);
    if (manager == nullptr)
        created = OSL_OUT_OF_MEMORY;
    // Stored even when created holds an error. The caller has to look at the status and delete the
    // object if it does not want it, which clears g_instance again.
    g_instance = manager;
    if (status)
        *status = created;
    return manager;
}

KeyboardMgr* KeyboardMgr::Peek()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    return g_instance;
}

KeyboardMgr::KeyboardMgr(oslStatus* status) : oslReceiver(status)
{
    // The base class could not be set up: no mutex is made, no key map is read and `kbrd` is not
    // registered.
    if (*status != OSL_OK)
        return;
    oslStatus mutexStatus = OSL_OK;
    m_mutex = oslMutex::Create(&mutexStatus);
    if (m_mutex == nullptr || mutexStatus != OSL_OK) {
        delete m_mutex;
        m_mutex = nullptr;
        *status = mutexStatus != OSL_OK ? mutexStatus : OSL_OUT_OF_MEMORY;
    } else {
        // opened starts as false, so a missing path and a file that does not open both lead to the
        // flash disk. A file that opens but holds no rules still counts, and the second place is
        // not tried.
        KeyMapFileResult read;
        if (const wchar_t* path = GetKeyMapPath())
            read = ReadKeyMapFile(path);
        if (!read.opened)
            ReadKeyMapFile(kFlashDiskKeyMap);
    }
    // Console trouble is kept out of *status: the manager then works without the `kbrd` command.
    oslStatus consoleStatus = OSL_OK;
    m_console = oslConsoleTask::GetInstance(&consoleStatus);
    if (m_console != nullptr && consoleStatus == OSL_OK)
        m_kbrdRegistered = m_console->RegisterApplication(kAppName, true, this) == OSL_OK;
    else
        m_console = nullptr;
}

KeyboardMgr::~KeyboardMgr()
{
    {
        // Comes first, so that a static call under way finishes on a whole object and later ones
        // find null and answer OSL_NOT_FOUND. The lock is given back before the rest is torn down.
        std::lock_guard<std::mutex> lock(g_instanceLock);
        if (g_instance == this)
            g_instance = nullptr;
    }
    // The console registered with may be gone already (a manager can outlive it): only the one that exists now
    // is told.
    if (m_kbrdRegistered && oslConsoleTask::IsCurrent(m_console))
        m_console->UnregisterApplication(this);
    {
        // The inner block ends this lock before the mutex itself is deleted below.
        oslMutexLock lock(m_mutex);
        while (oslListItem* item = m_receivers.First()) {
            m_receivers.Remove(item);
            delete item;
        }
    }
    delete m_mutex;
    m_mutex = nullptr;
    while (oslListItem* rule = m_rules.First()) {
        m_rules.Remove(rule);
        delete rule;
    }
}

// Only the pointers are kept, so a receiver must live until it is deregistered or the manager is
// gone. Duplicates are not looked for: a receiver registered twice gets each key twice and needs
// two deregistrations.
oslStatus KeyboardMgr::RegisterReceiver(KeyMsg::Receiver* keyReceiver, TouchMsg::Receiver* touchReceiver)
{
    oslMutexLock lock(m_mutex);
    if (!lock.Locked())
        return lock.Status();
    ReceiverItem* item = new (std::nothrow) ReceiverItem(keyReceiver, touchReceiver);
    if (item == nullptr)
        return OSL_OUT_OF_MEMORY;
    m_receivers.Append(item);
    return OSL_OK;
}

oslStatus KeyboardMgr::DeregisterFromCurrent(KeyMsg::Receiver* keyReceiver)
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    return g_instance != nullptr ? g_instance->DeregisterReceiver(keyReceiver) : OSL_NOT_FOUND;
}

oslStatus KeyboardMgr::SendToCurrent(uint16_t code, bool keyboardKey)
{
    // g_instanceLock is not recursive and stays held while the receivers queue the message. A
    // receiver's QueueMsg must therefore not call Peek, GetInstance, SendToCurrent or
    // DeregisterFromCurrent on this thread, or it would wait for itself.
    std::lock_guard<std::mutex> lock(g_instanceLock);
    return g_instance != nullptr ? g_instance->SendKey(code, keyboardKey) : OSL_NOT_FOUND;
}

KeyboardMgr::ReceiverItem* KeyboardMgr::FindReceiverLocked(const KeyMsg::Receiver* keyReceiver)
{
    // The list is a ring: the last item's next is the head again. Hence the null test for an empty
    // list and the do-while that ends on returning to the head; the other walks in this class work
    // the same way.
    oslListItem* head = m_receivers.Head();
    if (head == nullptr)
        return nullptr;
    oslListItem* item = head;
    do {
        ReceiverItem* r = static_cast<ReceiverItem*>(item);
        if (r->keyReceiver == keyReceiver)
            return r;
        item = item->next;
    } while (item != head);
    return nullptr;
}

oslStatus KeyboardMgr::DeregisterReceiver(KeyMsg::Receiver* keyReceiver)
{
    // Waits for a broadcast running on another thread, so the item is not deleted while that
    // thread is using it.
    oslMutexLock lock(m_mutex);
    if (!lock.Locked())
        return lock.Status();
    ReceiverItem* r = FindReceiverLocked(keyReceiver);
    if (r == nullptr)
        return OSL_NOT_FOUND;
    m_receivers.Remove(r);
    delete r;
    return OSL_OK;
}

bool KeyboardMgr::HasReceiver(const KeyMsg::Receiver* keyReceiver)
{
    oslMutexLock lock(m_mutex);
    // Also false when the mutex cannot be taken, so false does not prove that the receiver is
    // absent.
    return lock.Locked() && FindReceiverLocked(keyReceiver) != nullptr;
}

uint16_t KeyboardMgr::MapKey(uint16_t code) const
{
    if (!IsMappingActive())
        return code;
    oslListItem* head = m_rules.Head();
    if (head == nullptr)
        return code;
    const oslListItem* item = head;
    do {
        const MappingRule* rule = static_cast<const MappingRule*>(item);
        // The first match in file order wins. With the rules 5 to 6, 6 to 7 and 5 to 8, code 5
        // becomes 6, not 7 or 8.
        if (rule->from == code)
            return rule->to;  // one pass: the result is not looked up again
        item = item->next;
    } while (item != head);
    return code;
}

uint32_t KeyboardMgr::GetRuleCount() const
{
    uint32_t n = 0;
    oslListItem* head = m_rules.Head();
    if (head == nullptr)
        return 0;
    const oslListItem* item = head;
    do {
        ++n;
        item = item->next;
    } while (item != head);
    return n;
}

template <class Send>
oslStatus KeyboardMgr::Broadcast(Send send)
{
    oslMutexLock lock(m_mutex);
    if (!lock.Locked())
        return lock.Status();
    oslListItem* head = m_receivers.Head();
    if (head == nullptr)
        return OSL_OK;
    oslListItem* item = head;
    do {
        // On a failure the receivers earlier in the list have already been given their message;
        // nothing is taken back.
        const oslStatus status = send(static_cast<ReceiverItem*>(item));
        if (status != OSL_OK)
            return status;
        // The link is read after send returns, so send must not remove the item it was given.
        item = item->next;
    } while (item != head);
    return OSL_OK;
}

oslStatus KeyboardMgr::SendKey(uint16_t code, bool keyboardKey)
{
    if (code == IKEY_KEYMAP_TOGGLE) {
        // Tested before mapping, so a rule for this code cannot take the toggle away. The
        // supervisor level is asked for only if the key map does not allow the toggle, and a
        // refusal is silent: the caller still gets OSL_OK.
        if (!IsToggleAllowed() && !IsSupervisor())
            return OSL_OK;
        const bool on = !m_mappingActive.load(std::memory_order_acquire);
        m_mappingActive.store(on, std::memory_order_release);
        ShowKeyMapLamp(on);
        return OSL_OK;
    }
    if (keyboardKey)
        code = MapKey(code);

    return Broadcast([code](ReceiverItem* r) { return SendTo<KeyMsg>(r->keyReceiver, code); });
}

oslStatus KeyboardMgr::SendTouch(int32_t x, int32_t y)
{
    return Broadcast([x, y](ReceiverItem* r) { return SendTo<TouchMsg>(r->touchReceiver, x, y); });
}

const wchar_t* KeyboardMgr::GetKeyMapPath()
{
    // Computed once; a function-local static is initialised by one thread only.
    static const std::wstring path = [] {
        std::wstring name;
        // Widening char by char is enough because the name is plain ASCII.
        for (const char* c = kKeyMapName; *c; ++c)
            name += static_cast<wchar_t>(*c);
        return osl_PathBesideProgram(name.c_str());
    }();
    // The static string is never changed after its creation, so the returned pointer stays valid
    // for callers to keep.
    return path.empty() ? nullptr : path.c_str();
}

KeyboardMgr::KeyMapFileResult KeyboardMgr::ReadKeyMapFile(const wchar_t* path)
{
    KeyMapFileResult result;
    if (path == nullptr)
        return result;
    FILE* file = _wfopen(path, L"r");
    if (file == nullptr)
        return result;
    result = ReadKeyMapStream(file);
    std::fclose(file);
    // Set after the rules are in the list: a thread that sees the flag through the acquire load in
    // IsMappingActive also sees those rules. An opened file without rules switches mapping on too.
    m_mappingActive.store(true, std::memory_order_release);
    ShowKeyMapLamp(true);
    return result;
}

// Neither closes the file nor switches mapping on; ReadKeyMapFile does both for a file it opened.
KeyboardMgr::KeyMapFileResult KeyboardMgr::ReadKeyMapStream(FILE* file)
{
    KeyMapFileResult result;
    if (file == nullptr)
        return result;
    const KeyMapStatements statements = KeyMap_ReadStatements(file, IsToggleAllowed());
    result.opened = true;
    result.skippedLines = statements.skippedLines;
    for (const KeyMapRule& r : statements.rules) {
        MappingRule* rule = new (std::nothrow) MappingRule(r.from, r.to);
        // A rule that cannot be allocated is left out and the reading goes on; result.rules counts
        // just the rules appended.
        if (rule != nullptr) {
            m_rules.Append(rule);
            ++result.rules;
        }
    }
    result.toggleAllowed = statements.toggleAllowed;
    m_toggleAllowed.store(result.toggleAllowed, std::memory_order_release);
    return result;
}

void KeyboardMgr::SetKeyMapLampHook(KeyMapLampHook hook) { g_lampHook.store(hook, std::memory_order_release); }

void KeyboardMgr::SetSupervisorQuery(SupervisorQuery query)
{
    g_supervisorQuery.store(query, std::memory_order_release);
}

void KeyboardMgr::ShowKeyMapLamp(bool on)
{
    // Runs on the thread that toggled or created the manager, often with g_instanceLock held, so
    // the hook must not call the manager's static functions.
    if (KeyMapLampHook hook = g_lampHook.load(std::memory_order_acquire))
        hook(on);
}

bool KeyboardMgr::IsSupervisor()
{
    // An installed query decides alone; the configuration is then not read.
    if (SupervisorQuery query = g_supervisorQuery.load(std::memory_order_acquire))
        return query();
    cfgKey* key = cfg_newKey();
    if (key == nullptr)
        return false;
    uint32_t level = 0;
    const bool read = cfg_parseKey(key, "system.security.current") != nullptr && cfg_getUint(key, &level) == OSL_OK;
    cfg_freeKey(key);
    return read && level != 0;
}

oslStatus KeyboardMgr::QueueMsg(oslMessage* msg)
{
    // Queued, then handled at once on the sending thread: the manager has no thread of its own.
    const oslStatus queued = oslReceiver::QueueMsg(msg);
    // A message that was not queued is not handled either and stays with the sender, as SendTo
    // expects when it deletes an unsent one. The OSL_OK below speaks only of the queueing, not of
    // how the command went.
    if (queued != OSL_OK)
        return queued;
    ProcessNextMsg();
    return OSL_OK;
}

oslStatus KeyboardMgr::Handle(ConsoleCommandMsg* msg)
{
    if (msg == nullptr)
        return OSL_BAD_PARAMETER;
    char* text = nullptr;
    msg->GetCommand(&text, false);
    // A missing text runs as an empty command, which matches no letter and prints the help. The
    // message belongs to this method and is deleted only after the command has run.
    KbrdCommand(text != nullptr ? text : "");
    delete msg;
    return OSL_OK;
}

void KeyboardMgr::Print(const char* format, ...)
{
    // Asked at each print, because the console can be gone before the manager is.
    if (!oslConsoleTask::IsCurrent(m_console))
        return;
    va_list args;
    va_start(args, format);
    m_console->VPrint(format, args);
    va_end(args);
}

void KeyboardMgr::KbrdCommand(const char* text)
{
    if (text == nullptr)
        text = "";
    // Skips the command letter; for an empty text it stays on the terminator instead of stepping
    // past it.
    const char* rest = text[0] != 0 ? text + 1 : text;
    switch (text[0]) {
    case 'k':
    case 'K': {
        ByteBuffer* units = WStr_FromEscapedAscii(nullptr, rest);
        // Keys for a session that takes secret input (a password, a hidden field) are never shown in clear.
        PresentationMgr* presentation = PresentationMgr::Peek();
        const bool secret = presentation != nullptr && presentation->ActiveTakesSecretInput();
        Print("sending keyboard input: %s", secret ? KEY_ECHO_MASK : rest);
        if (units == nullptr)
            return;
        const uint16_t* data = reinterpret_cast<const uint16_t*>(ByteBuffer_Data(units));
        // The length is in bytes and a key code takes two: a buffer of 6 bytes gives three sends.
        const uint32_t count = ByteBuffer_Length(units) / 2;
        // false keeps the key-map rules away from these codes, though the toggle code still
        // toggles. m_mutex is taken anew for each code, so keys from other threads can come in
        // between.
        for (uint32_t i = 0; i < count; ++i)
            SendKey(data[i], false);
        ByteBuffer_Free(units);
        return;
    }
    case 't':
    case 'T': {
        unsigned x = 0, y = 0;
        // Both numbers must be read: "t10,20" sends x=10, y=20, while "t10" yields one number and
        // prints the usage line.
        if (std::sscanf(rest, "%u,%u", &x, &y) == 2) {
            Print("sending touch screen input: x=%d,y=%d", static_cast<int>(x), static_cast<int>(y));
            SendTouch(static_cast<int32_t>(x), static_cast<int32_t>(y));
        } else {
            Print("%s", "t[xPosition],[yPosition] - insert touch screen input");
        }
        return;
    }
    default:
        Print("%s", "k[string] - insert key into keystream - \\uUUUU inserts hex code");
        Print("%s", "t[xPosition],[yPosition] - insert touch screen input");
        return;
    }
}
