// Read before every source of the SSH client in the native build. The C library of the build machine
// declares arc4random() of its own (glibc 2.36 and later), which the client's generator of the same name
// would clash with; the Windows C library has none. The C library's declaration is read first and the
// client's generator renamed for this build only, so both can stand.
#pragma once

#include <cstdlib>

#define arc4random olv_ssh_arc4random
