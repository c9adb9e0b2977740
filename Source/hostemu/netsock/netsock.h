// Thin layer over the platform's socket interface: every call answers 0 (success) or -1 (failure), and
// addresses travel in host byte order with their length (4 for IPv4). Keeps no state; any thread may call.
// The address conversions are shared with the foundation and live below it.
#pragma once

#include "foundation/netconv/netsockConversions.h"
