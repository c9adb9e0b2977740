#include "controlpanel/CplPlatform.h"

namespace CplPlatform {

bool SipGetInfo(SipInfo* info)
{
    if (!info) return false;
    HMODULE core = GetModuleHandleW(L"coredll.dll");
    if (!core) return false;
    typedef BOOL(WINAPI * SipGetInfoFn)(SipInfo*);
    auto fn = reinterpret_cast<SipGetInfoFn>(reinterpret_cast<void*>(GetProcAddress(core, "SipGetInfo")));
    if (!fn) return false;
    ZeroMemory(info, sizeof(*info));
    info->cbSize = sizeof(*info);
    return fn(info) != FALSE;
}

bool AskSecurityService(const wchar_t* appletName, bool* allowed)
{
    // The service is a stream driver of the handheld, reached as a device name with a colon. The desktop has
    // no such name space: a name with a colon would be taken for a file stream, so nothing is opened here.
    (void)appletName;
    (void)allowed;
    return false;
}

const wchar_t* DialogClassName()
{
    return L"#32770";
}

DWORD NoDragExStyle()
{
    return 0;
}

} // namespace CplPlatform

namespace CplPlatform {

namespace {

typedef BOOL(WINAPI* KernelIoControlFn)(DWORD, void*, DWORD, void*, DWORD, DWORD*);

KernelIoControlFn FindKernelIoControl()
{
    HMODULE core = GetModuleHandleW(L"coredll.dll");
    if (!core) return nullptr;
    return reinterpret_cast<KernelIoControlFn>(reinterpret_cast<void*>(GetProcAddress(core, "KernelIoControl")));
}

} // namespace

bool HasKernelIoControl()
{
    return FindKernelIoControl() != nullptr;
}

bool KernelIoControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned)
{
    KernelIoControlFn fn = FindKernelIoControl();
    return fn && fn(code, in, inSize, out, outSize, returned) != FALSE;
}

std::wstring OemInfo()
{
    return L"";
}

HANDLE OpenDevice(const wchar_t*, DWORD, DWORD)
{
    // Stream devices are a name space of the handheld; on the desktop such a name would be a file.
    return INVALID_HANDLE_VALUE;
}

bool LedCount(DWORD*)
{
    return false;
}

bool LedCycleAdjust(DWORD, LONG*)
{
    return false;
}

} // namespace CplPlatform
