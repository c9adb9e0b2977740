// The one wipe for memory that held a secret (a password, an automatic-login answer, text typed in password
// mode, a key or its protect/unprotect buffer). Unlike memset, the compiler may not drop it as a dead store
// before the memory is freed or goes out of scope. Portable: callers include no platform headers.
#pragma once

#include <cstddef>

// Sets size bytes at data to zero; a null data pointer or a size of 0 does nothing.
void SecureWipe(void* data, size_t size);
