// The few platform calls the portable core makes, as the native build answers them. The Win32 answers live
// in the OS layer (oslWinLocks.cpp) and beside their callers (DataFilePath.cpp).
#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/chmapInternal.h"
#include "foundation/osl/oslMutex.h"

#include <cstring>
#include <mutex>
#include <new>

namespace {

class NativeMutex : public oslMutex {
public:
    oslStatus Lock() override
    {
        m_mutex.lock();
        return OSL_OK;
    }
    oslStatus Unlock() override
    {
        m_mutex.unlock();
        return OSL_OK;
    }

private:
    std::recursive_mutex m_mutex;  // re-entrant, as the platform's mutex is
};

}  // namespace

oslMutex* oslMutex::Create(oslStatus* status)
{
    oslMutex* mutex = new (std::nothrow) NativeMutex();
    if (status)
        *status = mutex ? OSL_OK : OSL_OUT_OF_MEMORY;
    return mutex;
}

// The native build has no program directory of its own: a caller names the data file with DataFile_SetPath.
bool DataFile_DefaultPath(char* path, size_t size)
{
    if (path && size)
        path[0] = '\0';
    return false;
}

// The library's messages about damaged maps: a fuzz run would drown in them, and they carry no verdict.
void chmap_PlatformMessage(const char* text) {}
