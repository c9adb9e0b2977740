/*
 * Builds the 3270 configuration in two stages. The Cfg_3274 constructor fills the whole key table
 * with built-in names and, when there is a host prefix, reads the emulation's settings and the
 * device names. Cfg3274_QAV then replaces entries 0 to 39 from the funcToAid settings and chooses
 * the terminal type. GetKeyName, FindKey and GetAid afterwards answer from that table, while
 * AllowNullInFields goes back to the store.
 */
#include "hostemu/3270/Cfg3274.h"

#include <cstdio>
#include <cstring>
#include <new>
#include "foundation/util/StringUtil.h"

#include "hostemu/cfgByText.h"

namespace {

// The names a funcToAid setting picks, by value.
const char* const kKeyNames[] = {
    "ENTER", "NONE", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14",
    "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", "PA1", "PA2", "PA3", "PA4", "ATTN",
    "CLEAR", "RESET", "SELECTOR", "SESS", "SYSREQ", "DISABLED",
};
// There are 37 names, so settings 0 to 36 are valid and 37 is the first that falls back to ENTER.
constexpr uint32_t kKeyNameCount = sizeof kKeyNames / sizeof kKeyNames[0];
constexpr uint32_t kFuncToAidKeys = 40;

struct NamedAid {
    const char* name;
    uint32_t aid;
};
// Several names share an AID (PA4 and CLEAR, NONE and DISABLED), so a name cannot be recovered
// from its AID.
const NamedAid kAids[] = {
    {"ENTER", 0x7D}, {"NONE", 0x00}, {"F1", 0xF1}, {"F2", 0xF2}, {"F3", 0xF3}, {"F4", 0xF4}, {"F5", 0xF5},
    {"F6", 0xF6}, {"F7", 0xF7}, {"F8", 0xF8}, {"F9", 0xF9}, {"F10", 0x7A}, {"F11", 0x7B}, {"F12", 0x7C},
    {"F13", 0xC1}, {"F14", 0xC2}, {"F15", 0xC3}, {"F16", 0xC4}, {"F17", 0xC5}, {"F18", 0xC6}, {"F19", 0xC7},
    {"F20", 0xC8}, {"F21", 0xC9}, {"F22", 0x4A}, {"F23", 0x4B}, {"F24", 0x4C}, {"PA1", 0x6C}, {"PA2", 0x6E},
    {"PA3", 0x6B}, {"PA4", 0x6D}, {"CLEAR", 0x6D}, {"SELECTOR", 0x7E}, {"SYSREQ", 0xF0}, {"SESS", 0x01},
    {"ATTN", 0x02}, {"RESET", 0x06}, {"DISABLED", 0x00},
};

// Entries 40 to 70 of the built-in table (0 to 39 always come from the funcToAid settings).
const char* const kStaticNames[31] = {
    "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER",  // 40-48
    "SESS", "SYSREQ", "CLEAR", "PA3", "PA2", "PA1",                                  // 49-54
    "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER",                   // 55-61
    "SYSREQ", "ATTN", "RESET",                                                       // 62-64
    "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER",                            // 65-70
};

// Sets name and AID together so they cannot disagree. The name is cut to 11 characters and a
// terminator if longer, while the AID is looked up from the full text.
void SetEntry(Cfg_3274::KeyEntry& entry, const char* name)
{
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.aid = Cfg_3274::AidOfName(name);
}

// A device name is kept when it has 1 to maxLength characters and no blank.
char* KeptName(const char* text, size_t maxLength)
{
    // Returns a new[] copy that the caller hands to the device name table. Null means either a
    // refused name or a failed allocation.
    const size_t length = std::strlen(text);
    if (length == 0 || length > maxLength || std::strchr(text, ' ')) {
        return nullptr;
    }
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

}  // namespace

uint32_t Cfg_3274::AidOfName(const char* name)
{
    if (name) {
        for (const NamedAid& a : kAids) {
            if (Str_CompareNoCase(a.name, name) == 0) {
                return a.aid;
            }
        }
    }
    return 0x7D;
}

Cfg_3274::Cfg_3274(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal)
    : EmulationCfgFor(application, firstTerminal, lastTerminal)
{
    for (uint32_t i = 0; i < KEY_TABLE_SIZE; ++i) {
        // The first and last built-in names belong to entries 40 and 70, hence the offset: entry
        // 49 takes kStaticNames[9], "SESS". Entries 0 to 39 get ENTER here so the table is
        // complete before a derived class changes it.
        SetEntry(m_keys[i], i >= 40 && i <= 70 ? kStaticNames[i - 40] : "ENTER");
    }
    // Without a host prefix none of the settings below can be addressed, so the members keep their
    // initial values.
    if (!m_values.HasPrefix()) {
        return;
    }
    bool flag = false;
    // The flag is used only after a successful read; this is what lets a failed read keep the
    // built-in value.
    if (m_values.ReadBool("ibm3274.isFujitsu", &flag)) {
        m_fujitsu = flag;
    }
    m_ignoreNop = true;
    if (m_values.ReadBool("ibm3274.ignoreNop", &flag)) {
        m_ignoreNop = flag;
    }
    if (m_values.ReadBool("ibm3274.isInternationalEbcdic", &flag)) {
        m_internationalEbcdic = flag;
    }
    if (m_values.ReadBool("protocol.tcpip.useIPForSysReq", &flag)) {
        m_useIpForSysReq = flag;
    }
    if (m_values.ReadBool("protocol.tcpip.useBRKForAttn", &flag)) {
        m_useBrkForAttn = flag;
    }
    m_values.ReadTcpipKeys(true);
    ReadDeviceNames();
    // Pushes out the lookup messages that ReadDeviceNames may have printed.
    std::fflush(stdout);
}

Cfg_3274::~Cfg_3274() = default;

void Cfg_3274::ReadDeviceNames()
{
    bool enabled = false;
    if (!m_values.ReadBool("protocol.tcpip.virtualDeviceEnabled", &enabled)) {
        std::printf("TN_UseLuNames lookup failed!\n");
        return;
    }
    // Switched off is a normal state and stays silent, unlike the failed lookup above. Either way
    // the name table is not made.
    if (!enabled) {
        return;
    }
    const uint16_t first = m_values.GetFirstTerminal();
    const uint16_t last = m_values.GetLastTerminal();
    if (!m_deviceNames.Make(first, last)) {
        return;
    }
    m_deviceNames.SetPrefix(KeptName(m_values.GetVirtualDevicePrefix(), 5), true);
    // The 32-bit counter lets the loop end even when the last terminal is 65535, where a 16-bit
    // one would wrap to 0. Terminals 5 to 7 fill entries 1 to 3, and the count check keeps the
    // index inside the table.
    for (uint32_t t = first; t <= last && t - first + 1 < m_deviceNames.Count(); ++t) {
        char relative[48];
        std::snprintf(relative, sizeof relative, "ibm3274.terminal.%u.name", t);
        // Holds more than the 10 characters KeptName accepts, so an 11-character name is seen as
        // too long and refused instead of being shortened.
        char name[16] = {};
        if (!m_values.ReadString(relative, name, sizeof name)) {
            std::printf("LU Name lookup failed for Terminal %u!\n", t);
            continue;
        }
        m_deviceNames.SetName(t - first + 1, KeptName(name, 10));
    }
}

const char* Cfg_3274::GetKeyName(uint32_t index)
{
    // Out of range gives an empty text, never null, so the result can be compared or printed
    // directly.
    return index < KEY_TABLE_SIZE ? m_keys[index].name : "";
}

uint32_t Cfg_3274::FindKey(const char* name)
{
    if (name) {
        // Names may repeat in the table and the lowest index wins: with PA1 in entries 13 and 54
        // the answer is 13.
        for (uint32_t i = 0; i < KEY_TABLE_SIZE; ++i) {
            if (std::strcmp(m_keys[i].name, name) == 0) {
                return i;
            }
        }
    }
    return 0;
}

uint32_t Cfg_3274::GetAid(uint32_t index)
{
    // An index outside the table sends the same AID as ENTER.
    return index < KEY_TABLE_SIZE ? m_keys[index].aid : 0x7D;
}

bool Cfg_3274::AllowNullInFields()
{
    bool allow = false;
    // A setting that cannot be read counts as not allowed.
    return m_values.ReadBool("ibm3274.field.allowNull", &allow) && allow;
}

Cfg3274_QAV::Cfg3274_QAV(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal)
    : Cfg_3274(application, firstTerminal, lastTerminal)
{
    m_values.ReadApplicationKeys(m_values.HasPrefix() ? "ibm3274" : nullptr, "3274");
    // The -E suffix announces support for the extended 3270 data stream; any selector other than 1
    // gives the plain type.
    m_terminalType = m_values.GetTerminalTypeSelector() == 1 ? "IBM-3278-2-E" : "IBM-3278-2";
    // Keys 0 to 39 follow the funcToAid settings; one that cannot be read, or names no key, is ENTER.
    for (uint32_t k = 0; k < kFuncToAidKeys; ++k) {
        char relative[32];
        std::snprintf(relative, sizeof relative, "ibm3274.funcToAid.%u", k);
        uint32_t value = 0;
        // Value 0 is ENTER, so resetting to it covers both the failed read and the number beyond
        // the list.
        if (!m_values.ReadUint(relative, &value) || value >= kKeyNameCount) {
            value = 0;
        }
        SetEntry(m_keys[k], kKeyNames[value]);
    }
}
