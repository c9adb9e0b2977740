/*
 * Builds the 5250 configuration in two stages, from built-in values and then from the settings
 * store. The Cfg_5250 constructor fills the whole key table and the print markers first, then
 * overwrites what the store supplies, including the device names. The Cfg5250_QAV constructor runs
 * after it and adds the terminal type, the application keys and the funcToAid settings. Without a
 * prefix in m_values both stop early, and the built-in key table stays in force.
 */
#include "hostemu/5250/Cfg5250.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// One choice of the key list. Its position is the number a funcToAid setting holds, so moving an
// entry would change the meaning of stored settings.
struct NamedAid {
    const char* name;
    uint32_t aid;
};

// The keys a funcToAid setting chooses from, by value.
const NamedAid kKeyList[Cfg_5250::KEY_LIST_SIZE] = {
    {"ENTER", 0xF1}, {"NONE", 0x60},   {"F1", 0x31},       {"F2", 0x32},    {"F3", 0x33},     {"F4", 0x34},
    {"F5", 0x35},    {"F6", 0x36},     {"F7", 0x37},       {"F8", 0x38},    {"F9", 0x39},     {"F10", 0x3A},
    {"F11", 0x3B},   {"F12", 0x3C},    {"F13", 0xB1},      {"F14", 0xB2},   {"F15", 0xB3},    {"F16", 0xB4},
    {"F17", 0xB5},   {"F18", 0xB6},    {"F19", 0xB7},      {"F20", 0xB8},   {"F21", 0xB9},    {"F22", 0xBA},
    {"F23", 0xBB},   {"F24", 0xBC},    {"ATTN", 0x02},     {"CLEAR", 0xBD}, {"DOWN", 0xF4},   {"HELP", 0xF3},
    {"HSTRST", 0x05}, {"PRINT", 0xF6}, {"RBS", 0xF8},      {"RESET", 0x06}, {"SELECTOR", 0xF1}, {"SESS", 0x01},
    {"SYSREQ", 0x03}, {"TSTREQ", 0x04}, {"UP", 0xF5},      {"DISABLED", 0x00},
};

// The table the emulation starts from, as key-list indexes; keys 70 and up are ENTER. Keys 0 to 39 are
// replaced by the funcToAid settings whenever the store can be read.
enum : uint8_t {
    // These are positions in kKeyList and have to follow its order. The function keys lie in
    // sequence there, so F1 + 12 is 14, the entry F13 with the AID 0xB1.
    ENTER = 0, F1 = 2, ATTN = 26, CLEAR = 27, DOWN = 28, HELP = 29, HSTRST = 30, PRINT = 31, RBS = 32, RESET = 33,
    SESS = 35, SYSREQ = 36, TSTREQ = 37, UP = 38,
};
const uint8_t kBuiltIn[70] = {
    ENTER, F1, F1 + 1, F1 + 2, F1 + 3, F1 + 4, F1 + 5,                      // 0-6: ENTER, F1-F6
    SESS, F1 + 7, F1 + 8, F1 + 9, F1 + 10, F1 + 11,                         // 7-12: SESS, F8-F12
    F1 + 12, F1 + 13, F1 + 14, CLEAR, PRINT, HELP,                          // 13-18: F13-F15
    F1 + 18, F1 + 19, F1 + 20, F1 + 21, F1 + 22,                            // 19-23: F19-F23
    HSTRST, DOWN, SYSREQ, TSTREQ, ATTN, UP, RESET,                          // 24-30
    ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER,          // 31-39
    ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER,                 // 40-47
    HSTRST, SESS, TSTREQ, CLEAR, ENTER, ENTER, ENTER, ENTER,                // 48-55
    RBS, PRINT, HELP, DOWN, UP, SYSREQ, ATTN, RESET,                        // 56-63
    ENTER, ENTER, ENTER, ENTER, ENTER, ENTER,                               // 64-69
};

void SetEntry(KeyEntry5250& entry, uint32_t listIndex)
{
    // The name is cut to the entry's array if need be and is always terminated.
    std::snprintf(entry.name, sizeof entry.name, "%s", Cfg_5250::KeyListName(listIndex));
    entry.aid = Cfg_5250::KeyListAid(listIndex);
}

void UpperCase(char* text)
{
    // The cast matters because toupper is undefined for the negative values a plain char can have.
    for (; *text; ++text) {
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
    }
}

// PRN: and :PRN in EBCDIC.
const uint8_t kAltPrintStart[] = {0xD7, 0xD9, 0xD5, 0x7A};
const uint8_t kAltPrintEnd[] = {0x7A, 0xD7, 0xD9, 0xD5};

}  // namespace

// An index past the list gives entry 0, ENTER, as in KeyListAid, so name and AID still belong
// together.
const char* Cfg_5250::KeyListName(uint32_t index)
{
    return kKeyList[index < KEY_LIST_SIZE ? index : 0].name;
}

uint32_t Cfg_5250::KeyListAid(uint32_t index)
{
    return kKeyList[index < KEY_LIST_SIZE ? index : 0].aid;
}

Cfg_5250::Cfg_5250(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal)
    : EmulationCfgFor(application, firstTerminal, lastTerminal),
      m_altPrintStartLength(sizeof kAltPrintStart),
      m_altPrintEndLength(sizeof kAltPrintEnd)
{
    std::memcpy(m_altPrintStart, kAltPrintStart, sizeof kAltPrintStart);
    std::memcpy(m_altPrintEnd, kAltPrintEnd, sizeof kAltPrintEnd);
    for (uint32_t i = 0; i < KEY_TABLE_SIZE; ++i) {
        SetEntry(m_keys[i], i < sizeof kBuiltIn ? kBuiltIn[i] : ENTER);
    }
    // Without the prefix none of the keys under it can be read: everything keeps its built-in value.
    m_values.SetSessionsPerTerminal(4);
    if (!m_values.HasPrefix()) {
        return;
    }
    // Each member is assigned only after a successful read, so a missing setting leaves its
    // initial value.
    bool flag = false;
    if (m_values.ReadBool("ibm5250.isInternationalEbcdic", &flag)) {
        m_internationalEbcdic = flag;
    }
    if (m_values.ReadBool("vorn.passthru", &flag)) {
        m_passthrough = flag;
    }
    if (m_values.ReadBool("vorn.passthru.altprint", &flag)) {
        m_altPrint = flag;
    }
    if (m_altPrint) {
        ReadAltPrint();
    }
    m_values.ReadTcpipKeys(true);
    ReadDeviceNames();
    // Pushes out the messages that ReadDeviceNames may have printed.
    std::fflush(stdout);
}

Cfg_5250::~Cfg_5250() = default;

void Cfg_5250::ReadAltPrint()
{
    uint32_t value = 0;
    // Without a setting the marker is looked for at row 2, column 0.
    m_altPrintRow = m_values.ReadUint("vorn.passthru.altprint.start.rownum", &value) ? static_cast<int32_t>(value) : 2;
    m_altPrintColumn =
        m_values.ReadUint("vorn.passthru.altprint.start.colnum", &value) ? static_cast<int32_t>(value) : 0;
    struct Marker {
        const char* key;
        uint8_t* bytes;
        uint32_t* length;
    };
    const Marker markers[] = {
        {"vorn.passthru.altprint.start", m_altPrintStart, &m_altPrintStartLength},
        {"vorn.passthru.altprint.end", m_altPrintEnd, &m_altPrintEndLength},
    };
    // The built-in marker stays unless its own setting can be read, so start and end can be
    // replaced separately. No terminator is copied; the length alone tells where a marker ends.
    for (const Marker& m : markers) {
        char text[64] = {};
        if (m_values.ReadString(m.key, text, sizeof text)) {
            // A longer stored value is cut to the marker's size.
            const uint32_t n = static_cast<uint32_t>(strnlen(text, MARKER_SIZE));
            std::memcpy(m.bytes, text, n);
            *m.length = n;
        }
    }
}

// Chooses between one fixed device name and names for each terminal. The fixed name wins: once it
// is read, neither the prefix nor the terminals' own names are looked up.
void Cfg_5250::ReadDeviceNames()
{
    bool enabled = false;
    if (!m_values.ReadBool("protocol.tcpip.virtualDeviceEnabled", &enabled)) {
        std::printf("TN_UseVDNames lookup failed!\n");
        return;
    }
    if (!enabled) {
        return;
    }
    uint32_t maxLength = DEVICE_NAME_CHARS;
    bool letter = false;
    if (m_values.ReadBool("protocol.tcpip.virtualDeviceSessionLetter", &letter)) {
        m_deviceNameLetter = letter;
    }
    if (m_deviceNameLetter) {
        maxLength = DEVICE_NAME_CHARS - 1;  // one place stays free for the session letter
    }
    m_deviceNamesEnabled = true;

    char text[64] = {};
    if (m_values.ReadString("protocol.tcpip.virtualDeviceName", text, sizeof text)) {
        UpperCase(text);
        // A fixed name that is too long is cut to maxLength, while a terminal's own name is
        // rejected below.
        std::snprintf(m_deviceName, sizeof m_deviceName, "%.*s", static_cast<int>(maxLength), text);
        return;
    }
    // Cleared so that the test of text[0] cannot see anything left from the lookup before.
    text[0] = 0;
    if (m_values.ReadString("protocol.tcpip.virtualDevicePrefix", text, sizeof text) && text[0]) {
        UpperCase(text);
        std::snprintf(m_devicePrefix, sizeof m_devicePrefix, "%.*s", static_cast<int>(DEVICE_PREFIX_CHARS), text);
    } else {
        std::snprintf(m_devicePrefix, sizeof m_devicePrefix, "OVDEV");
    }

    const uint16_t first = m_values.GetFirstTerminal();
    if (!m_deviceNames.Make(first, m_values.GetLastTerminal())) {
        return;
    }
    m_deviceNames.SetPrefix(m_devicePrefix, false);
    // Entry k belongs to terminal first + k - 1: with a first terminal of 100, entry 1 is terminal
    // 100 and entry 3 is terminal 102. Entry 0 is not set here.
    for (uint32_t k = 1; k < m_deviceNames.Count(); ++k) {
        const uint32_t terminal = first + k - 1;
        char relative[48];
        std::snprintf(relative, sizeof relative, "ibm5250.terminal.%u.name", terminal);
        char name[64] = {};
        m_values.ReadString(relative, name, sizeof name);
        const size_t length = std::strlen(name);
        // A name that is too long or holds a blank is reported and emptied, and the loop goes on,
        // so one bad setting does not cost the other terminals their names.
        if (length > 0 && (length > maxLength || std::strchr(name, ' '))) {
            std::printf("VD Name misconfigured for Terminal %u!\n", terminal);
            name[0] = 0;
        }
        UpperCase(name);
        // The name buffer ends with each pass of the loop, so SetName is given a heap copy. An
        // empty name is passed as an empty string, a failed allocation as null.
        char* kept = new (std::nothrow) char[std::strlen(name) + 1];
        if (kept) {
            std::memcpy(kept, name, std::strlen(name) + 1);
        }
        m_deviceNames.SetName(k, kept);
    }
}

// The marker has no terminator, so a caller needs the length to read it; length may be null. The
// pointer leads into this object and is valid only as long as it lives.
const uint8_t* Cfg_5250::GetAltPrintStart(uint32_t* length)
{
    if (length) {
        *length = m_altPrintStartLength;
    }
    return m_altPrintStart;
}

const uint8_t* Cfg_5250::GetAltPrintEnd(uint32_t* length)
{
    if (length) {
        *length = m_altPrintEndLength;
    }
    return m_altPrintEnd;
}

// Finds the lowest key with exactly this name, case included. In the built-in table SESS gives 7,
// although key 49 has it too. A null or unknown name gives 0, which cannot be told from a match at
// key 0.
uint32_t Cfg_5250::FindKey(const char* name)
{
    if (name) {
        for (uint32_t i = 0; i < KEY_TABLE_SIZE; ++i) {
            if (std::strcmp(m_keys[i].name, name) == 0) {
                return i;
            }
        }
    }
    return 0;
}

bool Cfg_5250::AllowNullInFields()
{
    // Looked up in the store at each call and not kept in a member; a setting that cannot be read
    // counts as false.
    bool allow = false;
    return m_values.ReadBool("ibm5250.field.allowNull", &allow) && allow;
}

const char* Cfg5250_QAV::TerminalTypeOf(uint32_t selector)
{
    switch (selector) {
    case 1:
        return "IBM-5555-B01";
    case 2:
        return "IBM-3179-2";
    // Covers 0 and every selector without a case of its own.
    default:
        return "IBM-5251-11";
    }
}

Cfg5250_QAV::Cfg5250_QAV(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal)
    : Cfg_5250(application, firstTerminal, lastTerminal)
{
    uint32_t value = 0;
    // Any value other than 0 turns this on; a setting that cannot be read leaves it off.
    m_enhancedWec = m_values.ReadUint("ibm5250.wec", &value) && value != 0;
    if (m_values.ReadUint("ibm5250.remapUnderlineTo", &value)) {
        m_underlineRemap = value;
    }
    m_values.ReadApplicationKeys(m_values.HasPrefix() ? "ibm5250" : nullptr, "5250");
    m_terminalType = TerminalTypeOf(m_values.GetTerminalTypeSelector());
    if (!m_values.HasPrefix()) {
        return;  // the store cannot be read: the built-in table stays
    }
    for (uint32_t k = 0; k < FUNC_TO_AID_KEYS; ++k) {
        char relative[32];
        std::snprintf(relative, sizeof relative, "ibm5250.funcToAid.%u", k);
        // A missing or out-of-range setting makes the key ENTER and does not keep the built-in
        // choice: without ibm5250.funcToAid.7, key 7 changes from SESS to ENTER. A value of 26
        // gives ATTN with the AID 0x02.
        if (!m_values.ReadUint(relative, &value) || value >= KEY_LIST_SIZE) {
            value = 0;
        }
        SetEntry(m_keys[k], value);
    }
}
