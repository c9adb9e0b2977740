// A session's connection settings and the factory that makes its protocol object.
#pragma once

#include <cstdint>

#include "connections/RmanTask.h"

enum : int32_t {
    RMAN_CONN_TELNET = 0,
    RMAN_CONN_TCPDIRECT = 1,
    RMAN_CONN_802_UDP = 2,
    RMAN_CONN_802_NDIS = 10,
    RMAN_CONN_NARROWBAND = 11,
    RMAN_CONN_EMU_3270 = 100,
    RMAN_CONN_EMU_5250 = 101,
    RMAN_CONN_EMU_2392 = 102,
    RMAN_CONN_SSH = 103,
};

oslStatus ReadSessionConfig(int appIndex, int appType, uint16_t* terminal, int32_t* connType, uint8_t* group,
                            int32_t* rows, int32_t* columns);

// Null only when the object cannot be allocated, or (status 12) when the connection type has no protocol in this
// build. status receives 0, 2 or 12.
RmanProtocol* CreateProtocol(const RmanSessionEntry& entry, oslStatus* status);
