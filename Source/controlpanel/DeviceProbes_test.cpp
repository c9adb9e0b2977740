/*
 * Checks the probes against real registry keys and the settings store. Helpers write the keys a
 * probe reads, the test builds its own catalogue, and Describe turns it into one line of text so
 * that ids, names and order are compared together. The fixture clears keys and store around each
 * test, but the process-wide catalogue and the cached probe answers live on between tests. The
 * tests need write access to HKEY_LOCAL_MACHINE.
 */
#include "controlpanel/DeviceProbes.h"

#include <string>
#include <vector>

#include "controlpanel/CplTestSupport.h"

using namespace cpltest;

namespace {

// The registry the probes read, written by the tests and removed after each.
class DeviceProbesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshStore();
        // Cleared before the test as well as after it, since an aborted run may have left keys
        // behind.
        Clear();
    }
    void TearDown() override
    {
        Clear();
        FreshStore();
    }
    static void Clear()
    {
        // The result is ignored because a path that a test never wrote does not exist.
        for (const wchar_t* path : {L"Drivers\\OrrimVandelor", L"Drivers\\OlvTestPorts", L"SOFTWARE\\Microsoft\\Bluetooth"})
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, path);
    }
    // Creates missing parent keys too. The caller closes the handle, which is null if the key
    // could not be created.
    static HKEY Key(const std::wstring& path)
    {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        return key;
    }
    static void SetDword(const std::wstring& path, const wchar_t* name, DWORD value)
    {
        HKEY key = Key(path);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    static void SetText(const std::wstring& path, const wchar_t* name, const std::wstring& text)
    {
        HKEY key = Key(path);
        // The size is in bytes and includes the terminator: with two-byte characters, COM is
        // stored as 8 bytes.
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       DWORD((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    // A user port: its key under UserPorts and the driver key its URI names.
    static void UserPort(const wchar_t* name, DWORD shared, const wchar_t* friendly, DWORD index, const wchar_t* prefix)
    {
        const std::wstring port = std::wstring(L"Drivers\\OrrimVandelor\\UserPorts\\") + name;
        const std::wstring driver = std::wstring(L"Drivers\\OlvTestPorts\\") + name;
        // 0xFFFFFFFF stands for no Shared value at all, and a null friendly name or prefix is
        // likewise left out, so the fallbacks can be tested.
        if (shared != 0xFFFFFFFFu) SetDword(port, L"Shared", shared);
        if (friendly) SetText(port, L"Friendly", friendly);
        SetText(port, L"URI", driver);
        SetDword(driver, L"Index", index);
        if (prefix) SetText(driver, L"Prefix", prefix);
    }
    // Writes entries in list order, for example 1 COM1: "Serial"; with a space after it.
    // Characters are narrowed one by one, which suits the plain ASCII names used here.
    static std::string Describe(const PortCatalogue& c)
    {
        std::string text;
        for (const CataloguePort& p : c.ports)
            text += std::to_string(p.id) + " " + std::string(p.deviceName.begin(), p.deviceName.end()) + " \"" +
                    std::string(p.friendlyName.begin(), p.friendlyName.end()) + "\"; ";
        return text;
    }
};

TEST_F(DeviceProbesTest, TheHardwareWordNamesTheModel)
{
    struct Case {
        uint32_t word;
        uint8_t model;
    };
    // 0x5F and 0x64 show that the low four bits do not matter within a family, while 0x4C and 0x4D
    // sit on either side of the last word that is matched in full.
    for (const Case& c : {Case{0x30, 125}, Case{0x5F, 125}, Case{0x64, 92}, Case{0x70, 120}, Case{0x8A, 75},
                          Case{0x00, 130}, Case{0x01, 135}, Case{0x02, 135}, Case{0x10, 88}, Case{0x11, 91},
                          Case{0x20, 108}, Case{0x41, 135}, Case{0x44, 130}, Case{0x4C, 91}, Case{0x4D, 207},
                          Case{0x12, 207}, Case{0xFFFFFFFFu, 207}}) {
        EXPECT_EQ(ModelOfHardwareWord(c.word), c.model) << std::hex << c.word;
    }
    EXPECT_EQ(ModelOfOemInfo(L"Orrim HX"), 205);
    EXPECT_EQ(ModelOfOemInfo(L"Someone else"), 207);
    // The desktop has no kernel I/O control: the model is not determined, and no narrow band is offered.
    EXPECT_EQ(GetDeviceModel(), 207);
}

TEST_F(DeviceProbesTest, TheCatalogueHoldsTheModelsPortsThenTheCustomPorts)
{
    // Only the first custom port gets a name, so port 302 appears with an empty device name, seen
    // as two spaces in the expected text.
    StorePut("serial.custom.1.name", "COM1");
    StoreCommit();
    struct Case {
        uint8_t model;
        const char* ports;
    };
    for (const Case& c : {
             // Model 207 has no fixed ports, so the custom ports stand alone. Model 91 uses the
             // table of 88, which puts COM2 before COM1.
             Case{207, "301 COM1 \"Custom 1\"; 302  \"Custom 2\"; "},
             Case{92, "1 COM1: \"Serial\"; 301 COM1 \"Custom 1\"; 302  \"Custom 2\"; "},
             Case{91, "2 COM2: \"Serial\"; 1 COM1: \"Tether\"; 301 COM1 \"Custom 1\"; 302  \"Custom 2\"; "},
             Case{75, "3 COM3: \"Console\"; 5 COM5: \"USB Serial\"; 301 COM1 \"Custom 1\"; 302  \"Custom 2\"; "},
         }) {
        PortCatalogue catalogue;
        BuildPortCatalogue(&catalogue, c.model);
        EXPECT_EQ(Describe(catalogue), c.ports) << int(c.model);
    }
}

TEST_F(DeviceProbesTest, UserPortsOfTheRegistryAreListedWhenShared)
{
    // Index 12 needs the $device form, and without a friendly name the label becomes COM12. The
    // LPT port with index 3 gets id 103.
    UserPort(L"a", 1, nullptr, 12, L"COM");
    UserPort(L"b", 1, nullptr, 3, L"LPT");
    // The two ports that are not shared stand before the last one, which shows that skipping a
    // port does not end the walk. The last one has no prefix and falls back to COM.
    UserPort(L"c", 0, L"Hidden", 4, nullptr);
    UserPort(L"d", 0xFFFFFFFFu, L"No Shared value", 5, nullptr);
    UserPort(L"e", 1, L"Scanner", 6, nullptr);
    PortCatalogue catalogue;
    BuildPortCatalogue(&catalogue, 205);
    EXPECT_EQ(Describe(catalogue), "12 $device\\COM12 \"COM12\"; 103 LPT3: \"LPT3\"; 6 COM6: \"Scanner\"; "
                                   "301  \"Custom 1\"; 302  \"Custom 2\"; ");
}

TEST_F(DeviceProbesTest, BluetoothDevicesPrintersAndTheOutgoingPortFollowAndTheCatalogueStopsAtTwenty)
{
    const std::wstring spp = L"\\Services\\00001101-0000-1000-8000-00805f9b34fb";
    const std::wstring devices = L"SOFTWARE\\Microsoft\\Bluetooth\\qelDevice\\";
    SetText(devices + L"dock", L"name", L"Dock");
    SetDword(devices + L"dock" + spp, L"enabled", 1);
    SetDword(devices + L"dock" + spp, L"serialMode", 1);
    SetText(devices + L"dock" + spp, L"portname", L"COM8:");
    SetText(devices + L"off", L"name", L"Off");
    // Serial mode is on but the service is disabled, so this device must not be listed.
    SetDword(devices + L"off" + spp, L"enabled", 0);
    SetDword(devices + L"off" + spp, L"serialMode", 1);
    const std::wstring printers = L"SOFTWARE\\Microsoft\\Bluetooth\\Device\\printer\\";
    SetDword(printers + L"p1", L"active", 1);
    SetText(printers + L"p1", L"name", L"Label");
    SetText(printers + L"p1", L"port_name", L"BSP1:");
    // An inactive printer uses up no id, so the outgoing port follows the first printer directly
    // with 202.
    SetDword(printers + L"p2", L"active", 0);
    SetText(printers + L"p2", L"name", L"Sleeping");
    // OptionsPort is not written, so this value is reached through the fallback.
    SetText(L"SOFTWARE\\Microsoft\\Bluetooth", L"OutgoingPort", L"COM9:");

    PortCatalogue catalogue;
    BuildPortCatalogue(&catalogue, 207);
    AddBluetoothPorts(&catalogue);
    EXPECT_EQ(Describe(catalogue), "301  \"Custom 1\"; 302  \"Custom 2\"; 200 COM8: \"Dock Printer\"; "
                                   "201 BSP1: \"Label Printer\"; 202 COM9: \"BT Outgoing\"; ");

    // 25 qualifying devices: 20 records are read, and the catalogue never holds more than 20 ports.
    for (int i = 0; i < 25; ++i) {
        const std::wstring d = devices + L"dev" + std::to_wstring(100 + i);
        // These devices get no port name; they qualify all the same, with an empty one.
        SetText(d, L"name", L"D" + std::to_wstring(i));
        SetDword(d + spp, L"enabled", 1);
        SetDword(d + spp, L"serialMode", 1);
    }
    BluetoothRecord records[kMaxBluetoothRecords];
    EXPECT_EQ(BluetoothEnumerateDevices(records, kMaxBluetoothRecords), 20);
    // Reusing the catalogue also shows that a build empties it. Model 130 brings 4 fixed and 2
    // custom ports, which leaves room for 14 of the 20 Bluetooth records.
    BuildPortCatalogue(&catalogue, 130);
    AddBluetoothPorts(&catalogue);
    EXPECT_EQ(catalogue.ports.size(), 20u);
    EXPECT_EQ(catalogue.ports[0].id, 3u) << "the model's own ports come first";
}

TEST_F(DeviceProbesTest, TheProcessCatalogueAnswersUnknownIdsWithNothing)
{
    // Starts non-empty to prove that an unknown id clears the text instead of leaving it alone.
    std::wstring text = L"x";
    GetPortDeviceName(999, &text);
    EXPECT_EQ(text, L"");
    GetPortFriendlyName(999, &text);
    EXPECT_EQ(text, L"");
    // An assertion that stops the test, because the next step reads the first element of the id
    // array.
    ASSERT_GE(GetPortCount(), 2);
    GetPortFriendlyName(GetPortIds()[0], &text);
    // The model is unknown on the desktop, so no fixed ports come before the first custom one.
    EXPECT_EQ(text, L"Custom 1");
}

TEST_F(DeviceProbesTest, TheDesktopHasNoBeeperVibratorSecurityServiceOrVoiceAddOn)
{
    EXPECT_FALSE(IsBeeperPresent());
    EXPECT_TRUE(IsBeeperAbsent());
    EXPECT_FALSE(IsVibratorPresent());
    EXPECT_FALSE(IsVoiceAddOnPresent());
    // The service's ready event is not signalled at the first query; the answer stays for the applet's life.
    EXPECT_TRUE(IsSecurityServiceAbsent());
    // Opens the same named event that the query above created, so setting and resetting it here is
    // seen by the probe.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"KovSecurity-Ready");
    SetEvent(ready);
    EXPECT_TRUE(IsSecurityServiceAbsent());
    EXPECT_EQ(WaitSecurityServiceReady(false), 1u) << "signalled, but the device cannot be opened here";
    // The event is manual-reset and would stay signalled; after the reset the probe reports 5 for
    // not ready instead of 1 for a failed open.
    ResetEvent(ready);
    EXPECT_EQ(WaitSecurityServiceReady(false), 5u);
    CloseHandle(ready);

    StorePut("system.sound.audiomethod", 2u);
    EXPECT_TRUE(IsWaveAudio());
    // The audio method is not cached, so a second value can be tested in the same process.
    StorePut("system.sound.audiomethod", 3u);
    EXPECT_FALSE(IsWaveAudio());
    EXPECT_FALSE(IsBeeperAudio()) << "no beeper";
}

} // namespace
