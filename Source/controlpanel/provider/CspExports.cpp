// The COM class-object exports of OlvarenCpl.cpl, through which the device-management configuration manager
// creates the provisioning provider.
#include "controlpanel/provider/CspServer.h"

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** out)
{
    return CspGetClassObject(classId, iid, out);
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow()
{
    return CspCanUnloadNow();
}
