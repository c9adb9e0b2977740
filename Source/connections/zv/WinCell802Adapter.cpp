// The adapter the 802.ZV link speaks through: its MAC address from the platform's IP helper.
#include <winsock2.h>
#include <iphlpapi.h>

#include <cstring>
#include <vector>

#include "connections/zv/Cell802Socket.h"

int GetAdapterMac(uint8_t mac[6], wchar_t* name, int capacity)
{
    ULONG size = 0;
    // Called first without a buffer, GetAdaptersInfo fails with ERROR_BUFFER_OVERFLOW and leaves
    // the needed byte count in size; another result, such as no adapters, ends in 4.
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0)
        return 4;
    std::vector<uint8_t> buffer(size);
    IP_ADAPTER_INFO* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(info, &size) != NO_ERROR)
        return 4;
    for (IP_ADAPTER_INFO* a = info; a; a = a->Next) {
        if (a->AddressLength != 6)
            continue;
        const int n = MultiByteToWideChar(CP_ACP, 0, a->AdapterName, -1, nullptr, 0);
        // The first adapter with a 6-byte address decides the result. n counts the terminator too,
        // and mac and name stay unwritten if the name does not fit.
        if (!name || n <= 0 || n > capacity)
            return 4;
        MultiByteToWideChar(CP_ACP, 0, a->AdapterName, -1, name, capacity);
        std::memcpy(mac, a->Address, 6);
        return 0;
    }
    return 4;
}
