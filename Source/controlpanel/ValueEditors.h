// The value editors: one small modal dialog per kind of setting, opened by the settings tree with the node as
// its parameter. Each reads the setting, checks what the user typed against the store's bounds and writes it
// into the store's cache; only a page's OK commits.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct SettingNode;

INT_PTR CALLBACK TextEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK UniTextEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NumberEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK HexNumberEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ChoiceEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FontEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ByteRowEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColourEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RowsColumnsEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK UniCharEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The library whose templates and strings the node's editor uses.
HINSTANCE CplInstanceOf(const SettingNode* node);
// A choice's value: read as jx_uint, else int, else bool.
bool ReadChoiceValue(const char* key, uint32_t* value);
// "0x%02x", "0x%04x" or "0x%08x" for a maximum below 256, below 65536, or larger; with ": " before it.
const wchar_t* HexFormatFor(uint32_t maximum, bool withColon);
// The font names the font editor offers: "Default", then the TrueType families (with the program's own
// fonts), at most 300. Built once per process.
const std::vector<std::wstring>& FontList(HINSTANCE instance);
