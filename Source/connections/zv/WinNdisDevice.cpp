// The protocol driver's device: its path, its four control codes and their buffer layouts, whole frames by
// ReadFile and WriteFile.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "connections/zv/NdisDevice.h"

namespace {

constexpr DWORD IOCTL_NDISIO_OPEN_DEVICE = 0x12C800;
constexpr DWORD IOCTL_NDISIO_QUERY_OID_VALUE = 0x12C804;
constexpr DWORD IOCTL_NDISIO_QUERY_BINDING = 0x12C80C;
constexpr DWORD IOCTL_NDISIO_BIND_WAIT = 0x12C810;
constexpr DWORD OID_802_3_CURRENT_ADDRESS = 0x01010102;

// The query-binding control's record: the index asked for, then where the reply's names lie (byte offsets
// from the record's start, lengths in bytes).
struct QueryBinding {
    ULONG index;
    ULONG deviceNameOffset;
    ULONG deviceNameLength;
    ULONG descriptionOffset;
    ULONG descriptionLength;
};
// Five 4-byte ULONGs make 20; padding or an added field would move the offsets that the driver
// fills in.
static_assert(sizeof(QueryBinding) == 20, "the driver's record");

#pragma pack(push, 1)
// Packing keeps the size at 4 + 10 = 14; with normal alignment it would be rounded up to 16.
struct QueryOid {
    ULONG oid;
    UCHAR data[10];
};
#pragma pack(pop)
static_assert(sizeof(QueryOid) == 14, "the driver's record");

// The calls build on each other: OpenFile gets the handle, GetDeviceName keeps the name of one
// binding, and OpenNdisDevice passes that name to the same handle. The object owns the handle and
// closes it when destroyed.
class WinNdisDevice : public NdisDevice {
public:
    explicit WinNdisDevice(const char* path)
    {
        // A null path becomes an empty one, and a path over 255 characters is cut.
        std::snprintf(m_path, sizeof(m_path), "%s", path ? path : "");
    }
    ~WinNdisDevice() override { Close(); }

    bool OpenFile() override
    {
        // A second OpenFile would otherwise lose the earlier handle without closing it.
        Close();
        m_handle = CreateFileA(m_path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE) {
            std::printf("Creating file failed, error %lx\n", GetLastError());
            return false;
        }
        DWORD bytes = 0;
        if (!DeviceIoControl(m_handle, IOCTL_NDISIO_BIND_WAIT, nullptr, 0, nullptr, 0, &bytes, nullptr)) {
            std::printf("IOCTL_NDISIO_BIND_WAIT failed, error %lx\n", GetLastError());
            // Closing here means that a failed OpenFile leaves no handle open.
            Close();
            return false;
        }
        return true;
    }

    int GetDeviceName(int index) override
    {
        // One buffer serves as request and reply: the record goes in at its start, and the names
        // come back behind it.
        alignas(QueryBinding) uint8_t reply[1024] = {};
        QueryBinding* q = reinterpret_cast<QueryBinding*>(reply);
        q->index = static_cast<ULONG>(index);
        DWORD bytes = 0;
        if (!DeviceIoControl(m_handle, IOCTL_NDISIO_QUERY_BINDING, q, sizeof(QueryBinding), reply, sizeof(reply),
                             &bytes, nullptr)) {
            const DWORD e = GetLastError();
            // 4 marks the end of the bindings and 1 an error, so a caller can count index up until
            // it gets 4.
            if (e == ERROR_NO_MORE_ITEMS)
                return 4;
            std::printf("GetDeviceName: terminated abnormally, error %lu\n", e);
            return 1;
        }
        // The name must lie inside what the driver wrote.
        if (q->deviceNameOffset < sizeof(QueryBinding) || q->deviceNameOffset > bytes ||
            q->deviceNameLength > bytes - q->deviceNameOffset)
            return 1;
        const wchar_t* name = reinterpret_cast<const wchar_t*>(reply + q->deviceNameOffset);
        const int chars = static_cast<int>(q->deviceNameLength / sizeof(wchar_t));
        // The length arrives in bytes: 40 bytes are 20 characters. m_name takes at most 255 of
        // them, and m_nameChars holds its length.
        m_nameChars = chars < 255 ? chars : 255;
        std::memcpy(m_name, name, static_cast<size_t>(m_nameChars) * sizeof(wchar_t));
        const int n = WideCharToMultiByte(CP_ACP, 0, name, m_nameChars, m_binding, sizeof(m_binding) - 1, nullptr,
                                          nullptr);
        // The conversion was given one byte less than m_binding holds, so the terminator fits; a
        // failed conversion gives an empty string.
        m_binding[n > 0 ? n : 0] = 0;
        return 0;
    }

    bool OpenNdisDevice() override
    {
        DWORD bytes = 0;
        // The name goes out with its length in bytes and without a terminator, so GetDeviceName
        // must have succeeded before.
        if (!DeviceIoControl(m_handle, IOCTL_NDISIO_OPEN_DEVICE, m_name,
                             static_cast<DWORD>(m_nameChars * sizeof(wchar_t)), nullptr, 0, &bytes, nullptr)) {
            std::printf("OpenNdisDevice: DeviceIoControl failed: %lu\n", GetLastError());
            return false;
        }
        return true;
    }

    bool GetSrcMac(uint8_t mac[6]) override
    {
        QueryOid q = {};
        q.oid = OID_802_3_CURRENT_ADDRESS;
        DWORD bytes = 0;
        // The same record is sent and received: oid says what is wanted, and the address comes
        // back in data, of which the first 6 bytes are used.
        if (!DeviceIoControl(m_handle, IOCTL_NDISIO_QUERY_OID_VALUE, &q, sizeof(q), &q, sizeof(q), &bytes,
                             nullptr)) {
            std::printf("GetSrcMac: IoControl failed: %lu\n", GetLastError());
            return false;
        }
        std::memcpy(mac, q.data, 6);
        return true;
    }

    void Close() override
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        // Resetting the handle makes a repeated Close harmless, which OpenFile and the destructor
        // rely on.
        m_handle = INVALID_HANDLE_VALUE;
    }

protected:
    int ReadFrame(uint8_t* buffer, int size, int* length) override
    {
        DWORD n = 0;
        // On failure *length is left as it was, so the caller must look at the result first.
        if (!ReadFile(m_handle, buffer, static_cast<DWORD>(size), &n, nullptr)) {
            std::printf("read: ReadFile failed on Handle %p, error %lx\n", m_handle, GetLastError());
            return 1;
        }
        *length = static_cast<int>(n);
        return 0;
    }
    int WriteFrame(const uint8_t* frame, int length) override
    {
        DWORD n = 0;
        if (!WriteFile(m_handle, frame, static_cast<DWORD>(length), &n, nullptr)) {
            std::printf("write: WriteFile failed on Handle %p\n", m_handle);
            return 1;
        }
        return 0;
    }
    const char* Path() const override { return m_path; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    char m_path[256];
    wchar_t m_name[256] = {};
    int m_nameChars = 0;
};

}  // namespace

// Gives null when memory runs out instead of throwing; otherwise the caller owns the device.
NdisDevice* CreateWinNdisDevice(const char* path) { return new (std::nothrow) WinNdisDevice(path); }
