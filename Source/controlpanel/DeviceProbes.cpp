/*
 * Works out which device the code runs on and answers queries about its ports and optional
 * hardware. The model comes from the kernel's hardware word, its model name or the OEM text, and
 * picks the table the port list starts with; registry ports, custom ports and Bluetooth entries
 * follow. Queries by id pass through EnsureCatalogue, which builds the shared list once and
 * refreshes the id array. The beeper and vibrator probes keep their first answer, while the audio
 * setting is read again on each call.
 */
#include "controlpanel/DeviceProbes.h"

#include <cstdio>
#include <cwchar>

#include "controlpanel/CplPlatform.h"
#include "controlpanel/CplStore.h"
#include "controlpanel/PortsPage.h"

namespace {

// The table of device models: the model name the kernel reports, per model code; and the OEM prefix of 204.
struct DeviceModel {
    uint8_t code;
    const char* name;
};
const DeviceModel kModelNames[] = {{130, "OV-130"}, {135, "OV-135"}, {88, "OV-88"},  {91, "OV-91"},
                                   {125, "OV-125"}, {106, "OV-106"}, {108, "OV-108"}};
const wchar_t kOemPrefix204[] = L"Vandelor";
const wchar_t kOemPrefix205[] = L"Orrim";

constexpr DWORD kHardwareTypeCode = 0x01013FD4;
constexpr DWORD kModelNameCode = 0x01013FE8;

uint8_t g_model = kModelUnknown;

PortCatalogue g_catalogue;
bool g_catalogueBuilt = false;
bool g_bluetoothAdded = false;
std::vector<uint32_t> g_ids;

std::wstring Cut(const std::wstring& text, size_t max)
{
    return text.size() > max ? text.substr(0, max) : text;
}

bool BeginsWith(const std::wstring& text, const wchar_t* prefix)
{
    // A text shorter than the prefix compares unequal, so no length check is needed. Case matters.
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

// A string value of at most maxBytes bytes; empty when missing, of another type or longer.
std::wstring ReadString(HKEY key, const wchar_t* name, DWORD maxBytes)
{
    // Registry strings may be stored without a terminator, and the zeroed spare elements supply
    // one: with two-byte characters, 64 bytes give 34 elements, of which the call can fill 32.
    std::vector<wchar_t> text(maxBytes / sizeof(wchar_t) + 2, 0);
    DWORD size = maxBytes, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return L"";
    return text.data();
}

// Accepts nothing but a four-byte REG_DWORD. On false, *value may already hold bytes of a rejected
// value.
bool ReadDword(HKEY key, const wchar_t* name, DWORD* value)
{
    DWORD size = sizeof *value, type = 0;
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof *value;
}

struct FixedPort {
    uint32_t id;
    const wchar_t* device;
    const wchar_t* friendly;
};

// Appends the model's built-in ports in table order. Models without a table, such as 106, 205 or
// 207, add nothing.
void AddFixedPorts(PortCatalogue* catalogue, uint8_t model)
{
    static const FixedPort k120[] = {{3, L"COM3:", L"Console"},
                                     {5, L"COM5:", L"Serial A (Port Replicator)"},
                                     {6, L"COM6:", L"Serial B (Port Replicator)"}};
    static const FixedPort k75[] = {{3, L"COM3:", L"Console"}, {5, L"COM5:", L"USB Serial"}};
    static const FixedPort k92[] = {{1, L"COM1:", L"Serial"}};
    static const FixedPort k88[] = {{2, L"COM2:", L"Serial"}, {1, L"COM1:", L"Tether"}};
    static const FixedPort k125[] = {{5, L"COM5:", L"Serial A (Port Replicator)"},
                                     {6, L"COM6:", L"Serial B (Port Replicator)"},
                                     {7, L"COM7:", L"Serial C (Port Replicator)"},
                                     {1, L"COM1:", L"RS232 (Expansion)"},
                                     {9, L"COM9:", L"Infrared (Expansion)"},
                                     {101, L"LPT1:", L"USB Printer"}};
    static const FixedPort k130[] = {{3, L"COM3:", L"Console"},
                                     {1, L"COM1:", L"Tether"},
                                     {5, L"COM5:", L"RS232 (Port Replicator)"},
                                     {6, L"COM6:", L"Tether (Port Replicator)"}};
    const FixedPort* ports = nullptr;
    size_t count = 0;
    switch (model) {
    case 120: ports = k120, count = std::size(k120); break;
    case 75: ports = k75, count = std::size(k75); break;
    case 92: ports = k92, count = std::size(k92); break;
    case 88:
    case 91: ports = k88, count = std::size(k88); break;
    case 125: ports = k125, count = std::size(k125); break;
    case 130:
    case 135: ports = k130, count = std::size(k130); break;
    default: break;
    }
    for (size_t i = 0; i < count; ++i) catalogue->Append(ports[i].id, ports[i].device, ports[i].friendly);
}

// Turns shared keys under UserPorts into entries, using the driver key that the URI names. A key
// that is not shared is passed over; one that cannot be opened, has no URI or names a missing
// driver ends the walk, and the ports added so far stay.
void AddUserPorts(PortCatalogue* catalogue)
{
    HKEY root;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Drivers\\OrrimVandelor\\UserPorts", 0, KEY_READ, &root) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0; int(catalogue->ports.size()) < kMaxCataloguePorts; ++i) {
        wchar_t name[260];
        DWORD length = 260;
        if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY port;
        if (RegOpenKeyExW(root, name, 0, KEY_READ, &port) != ERROR_SUCCESS) break;
        DWORD shared = 0;
        // ReadDword may have stored a value of the wrong type here, so a failed read is forced
        // back to not shared.
        if (!ReadDword(port, L"Shared", &shared)) shared = 0;
        if (shared == 0) {
            RegCloseKey(port);
            continue;
        }
        const std::wstring friendly = ReadString(port, L"Friendly", 31 * sizeof(wchar_t) + sizeof(wchar_t));
        const std::wstring uri = ReadString(port, L"URI", 259 * sizeof(wchar_t) + sizeof(wchar_t));
        RegCloseKey(port);
        HKEY driver;
        if (uri.empty() || RegOpenKeyExW(HKEY_LOCAL_MACHINE, uri.c_str(), 0, KEY_READ, &driver) != ERROR_SUCCESS) break;
        DWORD index = 0;
        ReadDword(driver, L"Index", &index);
        std::wstring prefix = ReadString(driver, L"Prefix", 259 * sizeof(wchar_t) + sizeof(wchar_t));
        RegCloseKey(driver);
        if (prefix.empty()) prefix = L"COM";
        // LPT ports are moved up by 100 to keep them apart from COM ports: LPT3 gets 103, COM3
        // gets 3.
        const uint32_t id = prefix == L"LPT" ? index + 100 : index;
        wchar_t device[300];
        // Indexes up to 9 use the short form with a colon, such as COM6:, and larger ones the
        // $device form without it. The longest result, 8 + 259 + 10 characters, fits the buffer.
        swprintf(device, 300, L"%ls%ls%u%ls", index > 9 ? L"$device\\" : L"", prefix.c_str(), unsigned(index),
                 index > 9 ? L"" : L":");
        wchar_t label[300];
        swprintf(label, 300, L"%ls%u", prefix.c_str(), unsigned(index));
        catalogue->Append(id, device, friendly.empty() ? std::wstring(label) : friendly);
    }
    RegCloseKey(root);
}

// Runs before every lookup. The flags let each step run once; a second AddBluetoothPorts would
// list the same entries again under new ids. The model is read at the first build, and one found
// later does not change the list.
void EnsureCatalogue()
{
    if (!g_catalogueBuilt) {
        BuildPortCatalogue(&g_catalogue, GetDeviceModel());
        g_catalogueBuilt = true;
    }
    if (!g_bluetoothAdded) {
        AddBluetoothPorts(&g_catalogue);
        g_bluetoothAdded = true;
    }
    g_ids.clear();
    for (const CataloguePort& p : g_catalogue.ports) g_ids.push_back(p.id);
}

const CataloguePort* Find(uint32_t id)
{
    EnsureCatalogue();
    for (const CataloguePort& p : g_catalogue.ports)
        if (p.id == id) return &p;
    return nullptr;
}

} // namespace

// Applies the limits of 20 ports and of 259 and 31 characters here, so its callers need not. A
// full list drops the entry without telling the caller.
void PortCatalogue::Append(uint32_t id, const std::wstring& deviceName, const std::wstring& friendlyName)
{
    if (int(ports.size()) >= kMaxCataloguePorts) return;
    ports.push_back({id, Cut(deviceName, 259), Cut(friendlyName, 31)});
}

uint8_t ModelOfHardwareWord(uint32_t w)
{
    // Families are matched first, with the low four bits and everything above bit 15 masked off:
    // 0x5F becomes 0x50 and gives 125. Other words are then compared in full, so 0x4C gives 91 and
    // 0x4D gives 207.
    switch (w & 0xFFF0) {
    case 0x30:
    case 0x50: return 125;
    case 0x60: return 92;
    case 0x70: return 120;
    case 0x80: return 75;
    default: break;
    }
    switch (w) {
    case 0x00: case 0x44: case 0x47: return 130;
    case 0x01: case 0x02: case 0x41: case 0x48: return 135;
    case 0x10: case 0x42: case 0x45: case 0x49: case 0x4B: return 88;
    case 0x11: case 0x43: case 0x46: case 0x4A: case 0x4C: return 91;
    case 0x20: return 108;
    default: return kModelUnknown;
    }
}

uint8_t ModelOfName(const std::string& name)
{
    for (const DeviceModel& m : kModelNames)
        if (name == m.name) return m.code;
    return kModelUnknown;
}

uint8_t ModelOfOemInfo(const std::wstring& oem)
{
    if (BeginsWith(oem, kOemPrefix205)) return 205;
    if (BeginsWith(oem, kOemPrefix204)) return 204;
    return kModelUnknown;
}

// Caches only a known code, so an undetermined model is probed again on the next call. The model
// name is read when the hardware word stays all ones, which means no answer. The 205 prefix is
// tested only when the word was answered but unknown; the 204 prefix is the last resort in both
// cases.
uint8_t GetDeviceModel()
{
    if (g_model != kModelUnknown) return g_model;
    if (!CplPlatform::HasKernelIoControl()) return kModelUnknown; // tried again on the next call
    uint32_t word = 0xFFFFFFFFu;
    DWORD returned = 0;
    CplPlatform::KernelIoControl(kHardwareTypeCode, nullptr, 0, &word, sizeof word, &returned);
    uint8_t code = kModelUnknown;
    if (word == 0xFFFFFFFFu) {
        wchar_t name[64] = {};
        returned = 0;
        CplPlatform::KernelIoControl(kModelNameCode, nullptr, 0, name, sizeof name, &returned);
        if (returned > 0) {
            // The kernel may fill all 64 characters, so a terminator is forced before the
            // conversion. The narrow buffer likewise keeps one zero byte beyond the 128 it offers.
            name[63] = 0;
            char narrow[129] = {};
            WideCharToMultiByte(CP_ACP, 0, name, -1, narrow, 128, nullptr, nullptr);
            code = ModelOfName(narrow);
        }
    } else {
        code = ModelOfHardwareWord(word);
        if (code == kModelUnknown && BeginsWith(CplPlatform::OemInfo(), kOemPrefix205)) code = 205;
    }
    if (code == kModelUnknown && BeginsWith(CplPlatform::OemInfo(), kOemPrefix204)) code = 204;
    if (code != kModelUnknown) g_model = code;
    return code;
}

// Empties the list and restarts Bluetooth ids at 200, so a catalogue can be reused. Bluetooth
// entries are not included; AddBluetoothPorts has to follow to put them last.
void BuildPortCatalogue(PortCatalogue* catalogue, uint8_t model)
{
    catalogue->ports.clear();
    catalogue->bluetoothAdded = 0;
    AddFixedPorts(catalogue, model);
    if (model == 205) AddUserPorts(catalogue);
    for (int c = 0; c < 2 && int(catalogue->ports.size()) < kMaxCataloguePorts; ++c) {
        uint32_t id = 0;
        wchar_t name[261] = {};
        // A custom port is listed even when it has no name. A non-zero result sets the id by
        // position: 301 for Custom 1, 302 for Custom 2.
        if (GetCustomPortName(&id, name, c) != 0) id = 301 + c;
        wchar_t label[32];
        swprintf(label, 32, L"Custom %u", unsigned(c + 1));
        catalogue->Append(id, name, label);
    }
}

void AppendCataloguePort(PortCatalogue* catalogue, const std::wstring& deviceName, const std::wstring& friendlyName)
{
    // Tested before the counter moves, so an entry that does not fit uses up no id.
    if (int(catalogue->ports.size()) >= kMaxCataloguePorts) return;
    catalogue->Append(200 + catalogue->bluetoothAdded++, deviceName, friendlyName);
}

void AddBluetoothPorts(PortCatalogue* catalogue)
{
    BluetoothRecord records[kMaxBluetoothRecords];
    // Devices and printers share the 20 records. If devices fill them all, the printer call gets a
    // maximum of 0 and returns without writing.
    int n = BluetoothEnumerateDevices(records, kMaxBluetoothRecords);
    n += BluetoothEnumeratePrinters(records + n, kMaxBluetoothRecords - n);
    // The suffix takes 8 of the 31 characters, so a device name over 23 characters cuts into it.
    for (int i = 0; i < n; ++i) AppendCataloguePort(catalogue, records[i].portName, Cut(records[i].deviceName + L" Printer", 31));
    wchar_t outgoing[250] = {};
    if (GetBluetoothOutgoingPort(outgoing, sizeof outgoing)) AppendCataloguePort(catalogue, outgoing, L"BT Outgoing");
}

int BluetoothEnumerateDevices(BluetoothRecord* records, int max)
{
    if (!records || max <= 0) return 0;
    HKEY root;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Bluetooth\\qelDevice", 0, KEY_READ, &root) !=
        ERROR_SUCCESS)
        return 0;
    int filled = 0;
    for (DWORD i = 0; filled < max; ++i) {
        wchar_t name[512];
        DWORD length = 512;
        if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // This is the Bluetooth serial port service class; a device without its key is skipped and
        // takes up no record.
        const std::wstring service = std::wstring(name) + L"\\Services\\00001101-0000-1000-8000-00805f9b34fb";
        HKEY key;
        if (RegOpenKeyExW(root, service.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        DWORD enabled = 0, serialMode = 0;
        const bool qualifies = ReadDword(key, L"enabled", &enabled) && enabled == 1 &&
                               ReadDword(key, L"serialMode", &serialMode) && serialMode == 1;
        const std::wstring port = qualifies ? ReadString(key, L"portname", 250 * sizeof(wchar_t)) : L"";
        RegCloseKey(key);
        if (!qualifies) continue;
        HKEY device;
        if (RegOpenKeyExW(root, name, 0, KEY_READ, &device) != ERROR_SUCCESS) {
            char text[600];
            snprintf(text, sizeof text, "BluetoothEnumerateDevices: Failed to open '%ls'\r\n", name);
            OutputDebugStringA(text);
            continue;
        }
        records[filled].portName = port;
        records[filled].deviceName = ReadString(device, L"name", 250 * sizeof(wchar_t));
        RegCloseKey(device);
        ++filled;
    }
    RegCloseKey(root);
    return filled;
}

int BluetoothEnumeratePrinters(BluetoothRecord* records, int max)
{
    if (!records || max <= 0) return 0;
    HKEY root;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Bluetooth\\Device\\printer", 0, KEY_READ, &root) !=
        ERROR_SUCCESS)
        return 0;
    int filled = 0;
    for (DWORD i = 0; filled < max; ++i) {
        wchar_t name[50];
        DWORD length = 50;
        const LONG rc = RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A key name over 49 characters does not fit the buffer. Skipping it keeps later printers
        // reachable, while other errors, such as the end of the keys, stop the walk.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        HKEY key;
        if (RegOpenKeyExW(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        DWORD active = 0;
        if (ReadDword(key, L"active", &active) && active == 1) {
            records[filled].deviceName = ReadString(key, L"name", 502);
            records[filled].portName = ReadString(key, L"port_name", 502);
            ++filled;
        }
        RegCloseKey(key);
    }
    RegCloseKey(root);
    return filled;
}

// Takes the size in bytes. OptionsPort wins; OutgoingPort is read when the first is missing, empty
// or too long. With 500 bytes and two-byte characters, values of up to 498 bytes are accepted, so
// text gets at most 249 characters and a terminator.
bool GetBluetoothOutgoingPort(wchar_t* text, DWORD sizeBytes)
{
    if (!text || sizeBytes < sizeof(wchar_t)) return false;
    text[0] = 0;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Bluetooth", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    std::wstring value = ReadString(key, L"OptionsPort", sizeBytes - sizeof(wchar_t));
    if (value.empty()) value = ReadString(key, L"OutgoingPort", sizeBytes - sizeof(wchar_t));
    RegCloseKey(key);
    wcsncpy(text, value.c_str(), sizeBytes / sizeof(wchar_t) - 1);
    text[sizeBytes / sizeof(wchar_t) - 1] = 0;
    return !value.empty();
}

// Gives GetPortCount ids in list order. The array stays owned by this module and is refilled by
// the next query, so the caller must not free it.
const uint32_t* GetPortIds()
{
    EnsureCatalogue();
    return g_ids.data();
}

int GetPortCount()
{
    EnsureCatalogue();
    return int(g_catalogue.ports.size());
}

void GetPortDeviceName(uint32_t id, std::wstring* text)
{
    const CataloguePort* p = Find(id);
    *text = p ? p->deviceName : L"";
}

void GetPortFriendlyName(uint32_t id, std::wstring* text)
{
    const CataloguePort* p = Find(id);
    *text = p ? p->friendlyName : L"";
}

// A successful open is the whole test, and the handle is closed at once. The static keeps the
// answer, so a beeper that appears later goes unnoticed.
bool IsBeeperPresent()
{
    static const bool present = [] {
        HANDLE beeper = CplPlatform::OpenDevice(L"BEP1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (beeper == INVALID_HANDLE_VALUE) return false;
        CloseHandle(beeper);
        return true;
    }();
    return present;
}

bool IsBeeperAbsent()
{
    return !IsBeeperPresent();
}

uint32_t GetAudioMethod()
{
    uint32_t method = 0;
    CplStore::GetUint(&method, "system.sound.audiomethod");
    return method;
}

bool IsWaveAudio()
{
    return GetAudioMethod() == 2;
}

bool IsBeeperAudio()
{
    return GetAudioMethod() == 3 && IsBeeperPresent();
}

bool IsVibratorPresent()
{
    static const bool present = [] {
        DWORD count = 0;
        LONG adjust = 0;
        // The last LED counts as the vibrator when its cycle adjust is -1. The count is tested
        // first because count - 1 would wrap around at 0.
        return CplPlatform::LedCount(&count) && count > 0 && CplPlatform::LedCycleAdjust(count - 1, &adjust) &&
               adjust == -1;
    }();
    return present;
}

// Waits for the ready event, then opens SEC1: and keeps the handle, so later calls return 0 at
// once. After a failed open the next call tries again. With wait set, the calling thread blocks
// until the event is signalled.
uint32_t WaitSecurityServiceReady(bool wait)
{
    static HANDLE device = INVALID_HANDLE_VALUE;
    static HANDLE ready = nullptr;
    if (device != INVALID_HANDLE_VALUE) return 0;
    // CreateEventW opens the named event if it already exists, so either side may create it first.
    // Created here it is manual-reset, and waiting leaves it signalled.
    if (!ready) ready = CreateEventW(nullptr, TRUE, FALSE, L"KovSecurity-Ready");
    if (!ready) return 1;
    const DWORD waited = WaitForSingleObject(ready, wait ? INFINITE : 0);
    if (waited == WAIT_TIMEOUT) return 5;
    if (waited != WAIT_OBJECT_0) return 1;
    device = CplPlatform::OpenDevice(L"SEC1:", 0, 0);
    if (device == INVALID_HANDLE_VALUE) {
        OutputDebugStringA("Security service Open failed.");
        return 1;
    }
    return 0;
}

bool IsSecurityServiceAbsent()
{
    // Polls once without blocking and keeps that answer, even if the service becomes ready later.
    static const bool absent = WaitSecurityServiceReady(false) != 0;
    return absent;
}

bool IsVoiceAddOnPresent()
{
    return GetFileAttributesW(L"\\Windows\\VVMobTEInterface.dll") != INVALID_FILE_ATTRIBUTES;
}

bool ShowAlways()
{
    return true;
}

bool ShowNever()
{
    return false;
}
