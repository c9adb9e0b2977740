#include "foundation/util/SecureWipe.h"

#ifdef _WIN32
#include <windows.h>
#endif

void SecureWipe(void* data, size_t size)
{
    if (!data || size == 0) return;
#ifdef _WIN32
    SecureZeroMemory(data, size);
#else
    // Stores through a volatile pointer are observable behaviour and cannot be removed; the empty asm that
    // names the memory keeps a later free or return from being treated as making them dead.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) p[i] = 0;
    __asm__ __volatile__("" : : "r"(data) : "memory");
#endif
}
