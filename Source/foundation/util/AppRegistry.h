// DWORD values under the program's own per-user registry key, HKEY_CURRENT_USER\Software\Vandelor\<app>,
// where <app> is "Unknown" until the program names itself.
#pragma once

#include <cstdint>

// Sets the application sub key name (null or empty text restores "Unknown").
void Reg_SetAppSubKey(const wchar_t* name);

// Reads a REG_DWORD value from the application key (+ "\" + subKey when subKey is not empty):
// 0 with the value; 4 when the key cannot be opened for reading; 1 when the value cannot be read or is no
// 4-byte DWORD (the output is then left alone).
int Reg_ReadAppDword(const wchar_t* subKey, const wchar_t* valueName, uint32_t* value);

// Writes a REG_DWORD value, creating the key when missing: 0, or 1 when the key cannot be created or opened
// for writing or the value cannot be written.
int Reg_WriteAppDword(const wchar_t* subKey, const wchar_t* valueName, uint32_t value);
