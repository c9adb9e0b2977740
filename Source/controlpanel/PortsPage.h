// The Ports tab: the device's serial ports from the port catalogue, what each is used for (serial.<n>.mode,
// n = the port's position in the list + 1), the names of the two custom ports, the port's settings tree, and a
// test that writes a known text to the port.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

#include "controlpanel/PageBase.h"

constexpr uint32_t kNoTreeHostType = 999;
constexpr uint32_t kCustomPortIdBase = 300;

class PortsPage : public PageBase {
public:
    BOOL OnInitDialog() override;
    INT_PTR OnCommand(int id, int code, HWND control) override;
    INT_PTR OnNotify(NMHDR* header) override;

    // The port test of port n on the device of that name. The message to show (empty when the whole text was
    // written) and whether it is an error. The text written is the 96 printable characters, '%' twice.
    static std::wstring PortTest(uint32_t n, const std::wstring& deviceName, uint32_t* written = nullptr);
    static const char kTestText[97];

private:
    void EditPort();
    static INT_PTR CALLBACK PortProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK AdvancedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void OpenAdvanced(HWND portDialog);
    void ShowStoredModes(HWND dialog);

    HWND m_list = nullptr;
    HIMAGELIST m_images = nullptr;
    std::wstring m_testName;             // the port's device name while the advanced dialog is open
    uint32_t m_treeHostType = kNoTreeHostType;
    const uint32_t* m_portIds = nullptr;
    int m_portCount = 0;
    int m_editPosition = -1;             // position of the port in the open port dialog
};

// Reads serial.custom.<index + 1>.name for custom index 0 or 1: sets *id to index + 301 and copies the name
// (at most 260 characters, empty when unreadable); 0. 1 for another index or a missing output.
uint32_t GetCustomPortName(uint32_t* id, wchar_t* name, uint32_t index);
