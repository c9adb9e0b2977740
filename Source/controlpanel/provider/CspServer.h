// The in-process COM server of the provisioning provider: the class factory of TerminalSettingsProvider and the
// two library exports the manager calls (their bodies; CspExports.cpp exports them from OlvarenCpl.cpl).
#pragma once

#include <windows.h>

HRESULT CspGetClassObject(REFCLSID classId, REFIID iid, void** out);
HRESULT CspCanUnloadNow();
