/*
 * Turns an application's settings into a connection type, terminal, group and screen size, and
 * builds the protocol object for a session entry that carries such values. Telnet, TCP Direct and
 * NarrowBand are built here; SSH, 802 and the emulations come from factories registered at run
 * time, and without one the type is not supported.
 */
#include "connections/RmanSessionConfig.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "connections/EmulationProtocol.h"
#include "connections/NarrowBandProtocol.h"
#include "connections/RmanConfig.h"
#include "connections/RmanSshFactory.h"
#include "connections/TCPDirectProtocol.h"
#include "connections/TelnetDirectProtocol.h"

namespace {
std::atomic<RmanSshCreateFn> g_sshFactory{nullptr};
}

// Returns the factory registered before, so a caller can put it back later.
RmanSshCreateFn RmanRegisterSshFactory(RmanSshCreateFn fn) { return g_sshFactory.exchange(fn); }
RmanSshCreateFn RmanGetSshFactory() { return g_sshFactory.load(); }

namespace {
std::atomic<Rman802CreateFn> g_802Factory{nullptr};
}
Rman802CreateFn RmanRegister802Factory(Rman802CreateFn fn) { return g_802Factory.exchange(fn); }
Rman802CreateFn RmanGet802Factory() { return g_802Factory.load(); }

// The results are written only after the last setting was read, so a failure leaves the caller's
// variables untouched.
oslStatus ReadSessionConfig(int n, int appType, uint16_t* terminal, int32_t* connType, uint8_t* group,
                            int32_t* rows, int32_t* columns)
{
    bool cellular802 = false;
    oslStatus r = RmanCfg_GetBool("radio.dot11.cellular802", &cellular802);
    if (r != OSL_OK)
        return r;
    // Host and application settings lie in separate trees. Type 2 with n = 170 reads
    // "app.170.host" and "app.170.ansi"; type 7 with n = 1 reads "serial.1.rfmodem.host" and
    // "serial.1.rfmodem".
    char hostTree[48], appTree[48];
    switch (appType) {
    case 1:
        std::snprintf(hostTree, sizeof(hostTree), "app.%d.host", n);
        std::snprintf(appTree, sizeof(appTree), "app.%d.vorn", n);
        break;
    case 2:
        std::snprintf(hostTree, sizeof(hostTree), "app.%d.host", n);
        std::snprintf(appTree, sizeof(appTree), "app.%d.ansi", n);
        break;
    case 7:
        std::snprintf(hostTree, sizeof(hostTree), "serial.%d.rfmodem.host", n);
        std::snprintf(appTree, sizeof(appTree), "serial.%d.rfmodem", n);
        break;
    default:
        return OSL_BAD_PARAMETER;
    }
    char key[96];
    int32_t hostType = 0;
    std::snprintf(key, sizeof(key), "%s.type", hostTree);
    if ((r = RmanCfg_GetInt(key, &hostType)) != OSL_OK)
        return r;
    int32_t conn;
    switch (hostType) {
    case 0: case 1: case 11: case 100: case 101: case 102: case 103: conn = hostType; break;
    // Both host types mean an 802 connection; the cellular802 setting, not the host type, picks
    // which of the two kinds it is.
    case 2: case 10: conn = cellular802 ? RMAN_CONN_802_NDIS : RMAN_CONN_802_UDP; break;
    default: return OSL_BAD_PARAMETER;
    }
    // The terminal number and autoid are read for every connection type, so a failed read ends the
    // call even where the value would be replaced below.
    int32_t termno = 1;
    std::snprintf(key, sizeof(key), "%s.termno", appTree);
    if ((r = RmanCfg_GetInt(key, &termno)) != OSL_OK)
        return r;
    bool autoid = false;
    std::snprintf(key, sizeof(key), "%s.autoid.enabled", appTree);
    if ((r = RmanCfg_GetBool(key, &autoid)) != OSL_OK)
        return r;
    uint8_t grp = 0;
    // With autoid the group stands in for the terminal number: termno 12 and groupnum 3 give
    // terminal 0 and group 3. Other connection types ignore autoid and keep group 0.
    if ((conn == RMAN_CONN_802_UDP || conn == RMAN_CONN_802_NDIS || conn == RMAN_CONN_NARROWBAND) && autoid) {
        int32_t g = 1;
        std::snprintf(key, sizeof(key), "%s.autoid.groupnum", appTree);
        if ((r = RmanCfg_GetInt(key, &g)) != OSL_OK)
            return r;
        grp = static_cast<uint8_t>(g);
        termno = 0;
    } else if (conn == RMAN_CONN_TELNET || conn >= RMAN_CONN_EMU_3270) {
        // These types do not use the configured number. The comparison relies on numbering, so a
        // new type numbered above RMAN_CONN_EMU_3270 would get terminal 1 too.
        termno = 1;
    }
    int32_t rowCount = 0, columnCount = 0;
    // Only type 2 has screen settings here; the others report 0 rows and 0 columns.
    if (appType == 2) {
        std::snprintf(key, sizeof(key), "%s.screen.rownum", appTree);
        if ((r = RmanCfg_GetInt(key, &rowCount)) != OSL_OK)
            return r;
        std::snprintf(key, sizeof(key), "%s.screen.colnum", appTree);
        if ((r = RmanCfg_GetInt(key, &columnCount)) != OSL_OK)
            return r;
    }
    *terminal = static_cast<uint16_t>(termno);
    *connType = conn;
    *group = grp;
    *rows = rowCount;
    *columns = columnCount;
    return OSL_OK;
}

// A null result comes with a status other than OSL_OK, either not supported or out of memory; an
// object comes with OSL_OK.
RmanProtocol* CreateProtocol(const RmanSessionEntry& e, oslStatus* status)
{
    RmanProtocol* p = nullptr;
    *status = OSL_OK;
    switch (e.connType) {
    case RMAN_CONN_TELNET:
        p = new (std::nothrow) TelnetDirectProtocol(e.appIndex, e.openFlags, e.rows, e.columns, e.receiver);
        break;
    case RMAN_CONN_TCPDIRECT:
        p = new (std::nothrow) TCPDirectProtocol(e.appIndex, e.terminal, e.appType, e.openFlags, e.receiver);
        break;
    case RMAN_CONN_NARROWBAND:
        p = new (std::nothrow) NarrowBandProtocol();
        break;
    case RMAN_CONN_SSH: {
        // Loaded once into a local, so the pointer tested is the one called even if another thread
        // registers a different factory in between.
        RmanSshCreateFn fn = RmanGetSshFactory();
        if (!fn) {
            *status = OSL_NOT_SUPPORTED;
            return nullptr;
        }
        p = fn(e.appIndex, e.openFlags, e.rows, e.columns, e.receiver);
        break;
    }
    case RMAN_CONN_802_UDP:
    case RMAN_CONN_802_NDIS: {
        Rman802CreateFn fn = RmanGet802Factory();
        if (!fn) {
            *status = OSL_NOT_SUPPORTED;
            return nullptr;
        }
        // This factory gets the terminal and group already worked out, and no application index to
        // read settings by.
        p = fn(e.terminal, e.group, e.appType, e.openFlags, e.receiver);
        break;
    }
    case RMAN_CONN_EMU_3270:
    case RMAN_CONN_EMU_5250:
    case RMAN_CONN_EMU_2392: {
        // The host emulations come with their own subsystem, which registers them.
        RmanEmulationCreateFn fn = RmanGetEmulationFactory(e.connType);
        if (!fn) {
            *status = OSL_NOT_SUPPORTED;
            return nullptr;
        }
        p = fn(e.appIndex, e.receiver, e.openFlags);
        break;
    }
    default:
        *status = OSL_NOT_SUPPORTED;
        return nullptr;
    }
    // Covers a failed allocation above and a factory that returned null alike.
    if (!p)
        *status = OSL_OUT_OF_MEMORY;
    return p;
}
