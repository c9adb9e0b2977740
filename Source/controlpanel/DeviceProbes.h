// What the applet knows of the device it runs on: the device model, the serial and printer ports (the port
// catalogue the Ports page lists, in an order the stored port settings depend on), and the optional devices and
// services that decide which settings the trees show. Every answer is computed on first use and kept while the
// applet stays loaded; all of it runs on the applet's dialog thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t kModelUnknown = 207;
constexpr int kMaxCataloguePorts = 20;
constexpr int kMaxBluetoothRecords = 20;

uint8_t GetDeviceModel();
// The model for the hardware-type word of the kernel (0xFFFFFFFF: not answered), or 207.
uint8_t ModelOfHardwareWord(uint32_t word);
// The model whose name or OEM prefix the table of device models gives (steps that read the model name and the
// OEM text), or 207.
uint8_t ModelOfName(const std::string& name);
uint8_t ModelOfOemInfo(const std::wstring& oem);

struct CataloguePort {
    uint32_t id; // 1-99 COMn, 100+n LPTn, 200+k Bluetooth, 301/302 custom
    std::wstring deviceName;   // at most 259 characters
    std::wstring friendlyName; // at most 31 characters
};

struct PortCatalogue {
    std::vector<CataloguePort> ports;
    int bluetoothAdded = 0; // Bluetooth entries appended so far
    void Append(uint32_t id, const std::wstring& deviceName, const std::wstring& friendlyName);
};

// The process-wide catalogue (built on the first query, with its Bluetooth entries).
const uint32_t* GetPortIds();
int GetPortCount();
void GetPortDeviceName(uint32_t id, std::wstring* text);
void GetPortFriendlyName(uint32_t id, std::wstring* text);

// The steps that build a catalogue, open for the tests: the fixed ports of a model, the registry's user ports
// (model 205), the two custom ports, and the Bluetooth entries.
void BuildPortCatalogue(PortCatalogue* catalogue, uint8_t model);
void AddBluetoothPorts(PortCatalogue* catalogue);
void AppendCataloguePort(PortCatalogue* catalogue, const std::wstring& deviceName, const std::wstring& friendlyName);

struct BluetoothRecord {
    std::wstring deviceName;
    std::wstring portName;
};
int BluetoothEnumerateDevices(BluetoothRecord* records, int max);
int BluetoothEnumeratePrinters(BluetoothRecord* records, int max);
bool GetBluetoothOutgoingPort(wchar_t* text, DWORD sizeBytes);

// Probes and tree predicates
bool IsBeeperPresent();
bool IsBeeperAbsent();
uint32_t GetAudioMethod();
bool IsWaveAudio();
bool IsBeeperAudio();
bool IsVibratorPresent();
bool IsSecurityServiceAbsent();
bool IsVoiceAddOnPresent();
bool ShowAlways();
bool ShowNever();

// 0 when the security service is open, 5 when it is not ready and wait is false, 1 on other failures.
uint32_t WaitSecurityServiceReady(bool wait);
