// The keyboard manager: the single entry for key codes and touch positions. It rewrites keyboard key codes
// through the rules of the key-map file OpenJXMap.txt, lets the user switch that rewriting on and off, and sends
// a KeyMsg or TouchMsg to every registered receiver (in practice the presentation manager).
//
// Unlike the queued tasks it does its work on the caller's thread (a window thread, a key-pad or bar dialog,
// the console thread). m_mutex guards the receiver list and is held while a key or touch is sent, so keys and
// touches from different threads reach the receivers one at a time and in one order. The rule list is written
// only during creation; the two flags are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "foundation/osl/Messages.h"
#include "foundation/osl/oslList.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/osl/oslReceiver.h"

class oslConsoleTask;

class KeyboardMgr : public oslReceiver, public ConsoleCommandMsg::Receiver {
public:
    // One registered receiver pair; either may be null.
    class ReceiverItem : public oslListItem {
    public:
        ReceiverItem(KeyMsg::Receiver* key, TouchMsg::Receiver* touch) : keyReceiver(key), touchReceiver(touch) {}
        KeyMsg::Receiver* keyReceiver;
        TouchMsg::Receiver* touchReceiver;
    };

    // One key-map rule: a keyboard key `from` becomes `to`.
    class MappingRule : public oslListItem {
    public:
        MappingRule(uint16_t f, uint16_t t) : from(f), to(t) {}
        uint16_t from;
        uint16_t to;
    };

    // The result of reading a key-map file.
    struct KeyMapFileResult {
        bool opened = false;         // a file was found and read
        bool toggleAllowed = false;  // the file said "ToggleOn" (and no later "ToggleOff")
        uint32_t rules = 0;          // rules appended
        uint32_t skippedLines = 0;   // lines of 126 or more characters
    };

    // Creates the singleton on the first call (status 2 when memory runs out; another creation status is
    // reported and the object still returned); later calls return it with status 0.
    static KeyboardMgr* GetInstance(oslStatus* status);
    // The singleton when it exists, else null; never creates it.
    static KeyboardMgr* Peek();

    // Clears the singleton, unregisters `kbrd`, deletes the receiver items, the mutex and the rules.
    ~KeyboardMgr() override;

    // Appends a receiver pair under the mutex: 2 when the item cannot be allocated, the mutex's error when it
    // cannot be taken.
    oslStatus RegisterReceiver(KeyMsg::Receiver* keyReceiver, TouchMsg::Receiver* touchReceiver);
    // Removes and deletes the first item whose key receiver is the argument; 4 when there is none.
    oslStatus DeregisterReceiver(KeyMsg::Receiver* keyReceiver);
    // The same on the singleton as it is now (4 when there is none): for a receiver that outlives the manager it
    // registered with (the keyboard handler deletes its manager when it is released). A manager being deleted
    // waits until the call is over.
    static oslStatus DeregisterFromCurrent(KeyMsg::Receiver* keyReceiver);
    // SendKey on the singleton as it is now (4 when there is none), for senders that hold no pointer to it.
    static oslStatus SendToCurrent(uint16_t code, bool keyboardKey);

    // IKEY_KEYMAP_TOGGLE toggles mapping (toggle allowed, or the supervisor level) and is never sent on. Otherwise a
    // keyboard key is rewritten by the first matching rule (one pass) while mapping is active, and a KeyMsg
    // goes to every key receiver in list order; the first failure stops the broadcast and is returned (2 when
    // a message cannot be allocated).
    oslStatus SendKey(uint16_t code, bool keyboardKey);
    // Whether keyReceiver is registered now (a receiver registers from its own thread, after it started).
    bool HasReceiver(const KeyMsg::Receiver* keyReceiver);
    // A TouchMsg (x, y) to every touch receiver in list order; stops at the first failure.
    oslStatus SendTouch(int32_t x, int32_t y);

    // The code a keyboard key becomes under the current rules (the code itself when mapping is off or no rule
    // matches).
    uint16_t MapKey(uint16_t code) const;

    bool IsMappingActive() const { return m_mappingActive.load(std::memory_order_acquire); }
    bool IsToggleAllowed() const { return m_toggleAllowed.load(std::memory_order_acquire); }
    uint32_t GetRuleCount() const;

    // The key-map file's path: the program file's directory followed by "OpenJXMap.txt" (computed once); null
    // when the program file's path cannot be obtained (the current directory is never searched).
    static const wchar_t* GetKeyMapPath();
    // Reads the rules of one key-map file into the rule list (appended in file order) and sets toggle allowed
    // from it; when the file opens, mapping becomes active and the lamp shows it. Creation reads GetKeyMapPath
    // and, when that does not open, "\Flash Disk\OpenJXMap.txt".
    KeyMapFileResult ReadKeyMapFile(const wchar_t* path);
    // The statements of an open file, read line by line; shared by ReadKeyMapFile and the tests.
    KeyMapFileResult ReadKeyMapStream(FILE* file);

    // The indicator bar's key-map lamp, installed by whoever owns the bar; without it the state is only kept.
    typedef void (*KeyMapLampHook)(bool on);
    static void SetKeyMapLampHook(KeyMapLampHook hook);
    // The level question for the mapping toggle: true when the terminal is at a level other than user (0).
    // Without a hook the level is read from `system.security.current` (unreadable counts as user).
    typedef bool (*SupervisorQuery)();
    static void SetSupervisorQuery(SupervisorQuery query);

    // ConsoleCommandMsg::Receiver: queueing handles the message at once on the sending thread.
    oslStatus QueueMsg(oslMessage* msg) override;
    oslStatus Handle(ConsoleCommandMsg* msg) override;

    // The `kbrd` command on its own (argument text after the command name).
    void KbrdCommand(const char* text);

private:
    explicit KeyboardMgr(oslStatus* status);

    // Calls send for every item in list order under the mutex; stops at the first failure and returns it.
    template <class Send>
    oslStatus Broadcast(Send send);
    // The item of keyReceiver, or null; m_mutex held.
    ReceiverItem* FindReceiverLocked(const KeyMsg::Receiver* keyReceiver);
    void ShowKeyMapLamp(bool on);
    static bool IsSupervisor();
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    oslList m_receivers;  // ReceiverItem, guarded by m_mutex
    oslMutex* m_mutex = nullptr;
    oslList m_rules;      // MappingRule in file order; written only during creation and ReadKeyMapFile
    std::atomic<bool> m_mappingActive{false};
    std::atomic<bool> m_toggleAllowed{false};
    oslConsoleTask* m_console = nullptr;  // the console `kbrd` was registered with; used only while it is current
    bool m_kbrdRegistered = false;
};
