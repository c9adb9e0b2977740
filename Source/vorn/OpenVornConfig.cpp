// The Vorn session's settings: read once at start under app.<pid>.vorn, a few watched for changes, and the
// window geometry and fonts written back when the operator changes them.
#include <cstdio>
#include <cstring>

#include "foundation/config/cfgKeywords.h"
#include "foundation/config/cfgStore.h"
#include "foundation/config/oslBranch.h"
#include "foundation/config/oslKey.h"
#include "foundation/config/oslRepository.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/util/ByteBuffer.h"
#include "foundation/util/DeviceModel.h"
#include "vorn/OpenVorn.h"

namespace {

// Ties a key, written relative to app.<pid>.vorn, to the VornConfig member it fills. The pointer
// to member lets one loop in tpman_init read the whole table, so a new unsigned setting needs just
// one more row.
struct UintKey {
    const char* key;
    uint32_t VornConfig::*member;
};
// The same pairing for yes/no settings. It needs its own type because a pointer to member is bound
// to the member's type, and its own loop because cfg_getBool answers through an int32_t.
struct BoolKey {
    const char* key;
    bool VornConfig::*member;
};

// Members here must be uint32_t. The signed appparameter does not fit and is read on its own in
// tpman_init.
const UintKey kUintKeys[] = {
    {"termno", &VornConfig::termno},
    {"screen.colnum", &VornConfig::colnum},
    {"screen.rownum", &VornConfig::rownum},
    {"screen.pagessaved", &VornConfig::pagessaved},
    {"screen.fontsize.rownum", &VornConfig::fontRows},
    {"screen.fontsize.colnum", &VornConfig::fontCols},
    {"screen.fontsize.weight.normal", &VornConfig::fontWeightNormal},
    {"screen.fontsize.weight.bold", &VornConfig::fontWeightBold},
    {"screen.colour.default.foreground", &VornConfig::colourForeground},
    {"screen.colour.default.background", &VornConfig::colourBackground},
    {"screen.highlight.colour.foreground", &VornConfig::highlightForeground},
    {"screen.highlight.colour.background", &VornConfig::highlightBackground},
    {"screen.status.lockb.colour.foreground", &VornConfig::statusLockbForeground},
    {"screen.status.lockb.colour.background", &VornConfig::statusLockbBackground},
    {"screen.status.lockh.colour.foreground", &VornConfig::statusLockhForeground},
    {"screen.status.lockh.colour.background", &VornConfig::statusLockhBackground},
    {"screen.status.unlock.colour.foreground", &VornConfig::statusUnlockForeground},
    {"screen.status.unlock.colour.background", &VornConfig::statusUnlockBackground},
    {"screen.status.advisory.fkeyvalue", &VornConfig::advisoryKey},
    {"screen.status.advisory.colour.foreground", &VornConfig::advisoryForeground},
    {"screen.status.advisory.colour.background", &VornConfig::advisoryBackground},
    {"screen.status.heyyou.fkeyvalue", &VornConfig::heyyouKey},
    {"screen.status.heyyou.colour.foreground", &VornConfig::heyyouForeground},
    {"screen.status.heyyou.colour.background", &VornConfig::heyyouBackground},
    {"characters.charset", &VornConfig::charset},
    {"characters.vmatchchar", &VornConfig::vmatchchar},
    {"characters.hmatchchar", &VornConfig::hmatchchar},
    {"characters.fillchar", &VornConfig::fillchar},
    {"tests.autorepfn", &VornConfig::autorepfn},
    {"tests.autorepto", &VornConfig::autorepto},
    {"features.printer", &VornConfig::printer},
    {"serial.port", &VornConfig::serialPort},
    {"serial.si.mode", &VornConfig::serialSiMode},
    {"serial.si.prefix", &VornConfig::serialSiPrefix},
    {"serial.si.suffix", &VornConfig::serialSiSuffix},
    {"serial.si.fkeyvalue", &VornConfig::serialSiFkeyValue},
    {"fields.entrymode", &VornConfig::entryMode},
    {"anchorview.origin.x", &VornConfig::anchorX},
    {"anchorview.origin.y", &VornConfig::anchorY},
};

// Of these rows only anchorview.enabled is also watched by RegisterWatches. A change to another
// row is picked up here the next time tpman_init runs.
const BoolKey kBoolKeys[] = {
    {"screen.fontsize.lockh", &VornConfig::fontLockH},
    {"screen.scroll.origin", &VornConfig::scrollOrigin},
    {"screen.scroll.field", &VornConfig::scrollField},
    {"screen.highlight.enabled", &VornConfig::highlightEnabled},
    {"screen.status.unlock.enabled", &VornConfig::statusUnlockEnabled},
    {"characters.bidi.enabled", &VornConfig::bidiEnabled},
    {"characters.bidi.rtl", &VornConfig::bidiRtl},
    {"characters.uppercase", &VornConfig::uppercase},
    {"tests.pagetest", &VornConfig::pagetest},
    {"features.binaryprint", &VornConfig::binaryprint},
    {"features.queueing", &VornConfig::queueing},
    {"features.lclprocess", &VornConfig::lclprocess},
    {"features.lclprocess.saveonreset", &VornConfig::lclprocessSaveOnReset},
    {"features.sendmile", &VornConfig::sendmile},
    {"features.nextx", &VornConfig::nextx},
    {"features.kbdlocked", &VornConfig::kbdlocked},
    {"features.remappassthru", &VornConfig::remappassthru},
    {"features.disablebeep", &VornConfig::disablebeep},
    {"serial.out", &VornConfig::serialOut},
    {"serial.in", &VornConfig::serialIn},
    {"serial.si.crc", &VornConfig::serialSiCrc},
    {"serial.si.fkeyenable", &VornConfig::serialSiFkeyEnable},
    {"serial.so.crc", &VornConfig::serialSoCrc},
    {"scanner.contnextfield", &VornConfig::scannerContNextField},
    {"scanner.appendenter", &VornConfig::scannerAppendEnter},
    {"scanner.appendf0", &VornConfig::scannerAppendF0},
    {"scanner.mixedaiag", &VornConfig::scannerMixedAiag},
    {"scanner.rejectifalpha", &VornConfig::scannerRejectIfAlpha},
    {"scanner.beamlockout", &VornConfig::scannerBeamLockout},
    {"fields.fieldorder", &VornConfig::fieldOrder},
    {"fields.entertof0", &VornConfig::enterToF0},
    {"fields.enteronarrow", &VornConfig::enterOnArrow},
    {"fields.video", &VornConfig::fieldVideo},
    {"fields.allfieldvideo", &VornConfig::allFieldVideo},
    {"fields.openfkeyonly", &VornConfig::openFkeyOnly},
    {"fields.ignorebarcodefield", &VornConfig::ignoreBarcodeField},
    {"fields.editmode.enhanced", &VornConfig::editModeEnhanced},
    {"anchorview.enabled", &VornConfig::anchorEnabled},
};

// The position in this list is the index into hostColours and the name is the last part of the
// key: entry 4 reads screen.colour.host.blue into hostColours[4]. Reordering the names would move
// the settings to other slots.
const char* const kHostColours[16] = {"black",  "red",   "green",    "yellow",    "blue", "magenta",
                                      "cyan",   "white", "silver",   "gray",      "olive", "darkblue",
                                      "darkgreen", "teal", "maroon", "purple"};
// Ordered like VornConfig::video in the same way: entry 3 reads screen.video.reverse into
// video[3].
const char* const kVideo[6] = {"normal", "blink", "bold", "reverse", "underline", "outline"};

// The root number of a session's settings: its pid, 't' for pid 0.
uint32_t RootNumber(uint8_t pid)
{
    // The pid is a character code and enters the path as a decimal number: pid '5' gives
    // app.53.vorn. Pid 0 gives app.116.vorn, the same branch as pid 't'.
    return pid ? pid : 't';
}

// One key under app.<pid>.vorn parsed from its relative text.
cfgKey VornKey(uint8_t pid, const char* relative)
{
    // A text over 127 characters would be cut and so name a different key. The relative keys used
    // in this file stay well below that.
    char text[128];
    std::snprintf(text, sizeof text, "app.%u.vorn.%s", RootNumber(pid), relative);
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, text);
    return key;
}

// UTF-16 text of a unistring setting into out (at most max units, terminated); the unit count, or -1.
int32_t ReadUniText(const cfgKey& key, uint16_t* out, uint32_t max)
{
    // The buffer that cfg_getUniString hands back is freed here once its text is copied. When the
    // read fails, out is left untouched, so a caller's built-in text survives, and -1 tells this
    // apart from the 0 of an empty text.
    ByteBuffer* buffer = nullptr;
    if (cfg_getUniString(&key, &buffer) != OSL_OK)
        return -1;
    const uint8_t* data = ByteBuffer_Data(buffer);
    // The length counts bytes, two to a unit, so an odd last byte is dropped.
    uint32_t units = ByteBuffer_Length(buffer) / 2;
    uint32_t n = 0;
    for (; n < units && n < max; ++n) {
        // Units are stored low byte first: the bytes 0x41 0x00 give 0x0041. Putting them together
        // byte by byte makes the result independent of the buffer's alignment. SaveFontName writes
        // the same order.
        const uint16_t u = static_cast<uint16_t>(data[2 * n] | (data[2 * n + 1] << 8));
        if (u == 0)
            break;
        out[n] = u;
    }
    // n can have reached max here, so out must have room for max + 1 units.
    out[n] = 0;
    ByteBuffer_Free(buffer);
    return static_cast<int32_t>(n);
}

}  // namespace

void OpenVorn::tpman_init()
{
    VornConfig& c = m_cfg;
    // Starts from the built-in values, so a setting that cannot be read falls back to its default
    // and not to what an earlier call had loaded.
    c = VornConfig();
    const uint8_t model = osl_GetDeviceModel();
    c.modelDigit = static_cast<char>('0' + model);
    std::snprintf(c.modelName, sizeof c.modelName, "%.10s", GetModelName(model));

    oslStatus status = OSL_OK;
    oslRepository* repository = oslRepository::GetInstance(&status);
    // Without the repository the session keeps the built-in values, and as RegisterWatches is not
    // reached, no watches are set up either.
    if (repository == nullptr || status != OSL_OK) {
        Report("tpman_init", "Access to Repository not successfully initialized");
        return;
    }
    // Holds one name, so a later failure replaces an earlier one: if several keys cannot be read,
    // the report names the last of them.
    const char* failedKey = nullptr;
    for (const UintKey& k : kUintKeys) {
        const cfgKey key = VornKey(m_pid, k.key);
        // Reading into a local first means the member changes only when the read succeeds.
        uint32_t v = 0;
        if (cfg_getUint(&key, &v) == OSL_OK)
            c.*(k.member) = v;
        else
            failedKey = k.key;
    }
    int32_t app = 0;
    {
        const cfgKey key = VornKey(m_pid, "screen.appparameter");
        if (cfg_getInt(&key, &app) == OSL_OK)
            c.appparameter = app;
        else
            failedKey = "screen.appparameter";
    }
    for (const BoolKey& k : kBoolKeys) {
        const cfgKey key = VornKey(m_pid, k.key);
        int32_t v = 0;
        if (cfg_getBool(&key, &v) == OSL_OK)
            c.*(k.member) = v != 0;
        else
            failedKey = k.key;
    }
    char text[64];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(text, sizeof text, "screen.colour.host.%s", kHostColours[i]);
        const cfgKey key = VornKey(m_pid, text);
        if (cfg_getUint(&key, &c.hostColours[i]) != OSL_OK)
            failedKey = kHostColours[i];
    }
    for (int i = 0; i < 6; ++i) {
        std::snprintf(text, sizeof text, "screen.video.%s", kVideo[i]);
        const cfgKey key = VornKey(m_pid, text);
        if (cfg_getUint(&key, &c.video[i]) != OSL_OK)
            failedKey = kVideo[i];
    }
    // These names and the partners array below run in parallel: index 2 reads
    // characters.charset.sbcs.ibm935 into partners.ibm935.
    static const char* const sbcs[4] = {"ibm930", "ibm933", "ibm935", "ibm937"};
    uint16_t* partners[4] = {&c.partners.ibm930, &c.partners.ibm933, &c.partners.ibm935, &c.partners.ibm937};
    for (int i = 0; i < 4; ++i) {
        std::snprintf(text, sizeof text, "characters.charset.sbcs.%s", sbcs[i]);
        const cfgKey key = VornKey(m_pid, text);
        uint32_t v = 0;
        // The partner is a 16-bit number, so a larger value is skipped rather than cut: 0x10000
        // would otherwise become 0. A missing or skipped value keeps the built-in partner and is
        // not reported.
        if (cfg_getUint(&key, &v) == OSL_OK && v <= 0xFFFF)
            *partners[i] = static_cast<uint16_t>(v);
    }
    // Soft keys are numbered from 1 in the key names and from 0 in the arrays: softkeys.label.1
    // goes to softKeyLabels[0].
    for (uint32_t n = 1; n <= VORN_SOFTKEYS_CONFIGURED; ++n) {
        std::snprintf(text, sizeof text, "softkeys.fkeyvalue.%u", n);
        const cfgKey key = VornKey(m_pid, text);
        cfg_getUint(&key, &c.softKeyValues[n - 1]);
        std::snprintf(text, sizeof text, "softkeys.label.%u", n);
        const cfgKey label = VornKey(m_pid, text);
        // An empty label counts as not set, just like one that cannot be read.
        c.softKeyLabelSet[n - 1] = ReadUniText(label, c.softKeyLabels[n - 1], VORN_SOFTKEY_CHARS) > 0;
    }
    ReadUniText(VornKey(m_pid, "screen.fontsize.name"), c.fontName, VORN_FONT_NAME_CHARS);
    // One unit more than the limit, for the terminator ReadUniText adds.
    uint16_t taps[VORN_SCREENTAP_KEYS + 1];
    const int32_t tapCount = ReadUniText(VornKey(m_pid, "fields.screentaps.macros"), taps, VORN_SCREENTAP_KEYS);
    // A failed read answers -1, which must become 0 before it is used as an unsigned count. The
    // copy below then moves no bytes, and taps, which the failed read left unfilled, is not used.
    c.screenTapCount = tapCount > 0 ? static_cast<uint32_t>(tapCount) : 0;
    std::memcpy(c.screenTapMacros, taps, sizeof(uint16_t) * c.screenTapCount);
    // Text settings have targets of different sizes, so each is listed with its own size. The
    // value is read into a larger local buffer and then copied, cut to fit and terminated. A
    // failed read leaves the target at its built-in text.
    struct TextKey {
        const char* key;
        char* out;
        uint32_t size;
    } texts[] = {{"serial.so.prefix", c.serialSoPrefix, sizeof c.serialSoPrefix},
                 {"serial.so.suffix", c.serialSoSuffix, sizeof c.serialSoSuffix},
                 {"fields.validnumerics", c.validNumerics, sizeof c.validNumerics}};
    for (const TextKey& t : texts) {
        const cfgKey key = VornKey(m_pid, t.key);
        char value[64] = {};
        char* into = value;
        if (cfg_getString(&key, &into, sizeof value - 1) == OSL_OK) {
            value[sizeof value - 1] = 0;
            std::snprintf(t.out, t.size, "%s", value);
        }
    }
    if (failedKey)
        Report("tpman_init", "Could not read %s; its built-in value is kept", failedKey);
    // Comes last, so the watches start after the settings have been loaded and a change handled
    // later is not overwritten by this call's reads.
    RegisterWatches();
}

void OpenVorn::RegisterWatches()
{
    oslStatus status = OSL_OK;
    oslRepository* repository = oslRepository::GetInstance(&status);
    if (repository == nullptr)
        return;
    // Drops this session's earlier watches first, so that calling this again does not leave the
    // same key watched twice.
    repository->StopMonitoring(this);
    char path[64];
    // The leaf ID is also passed as the watch's own number. Handle(MonitorMsg) picks its case by
    // the leaf ID alone, without the branch, so a further watch on a leaf with the same ID, such
    // as another "enabled", would run the anchorview case.
    struct Watch {
        const char* branch;
        int32_t leaf;
    } watches[] = {{"tests", cfgID_autorepfn}, {"tests", cfgID_autorepto}, {"anchorview", cfgID_enabled},
                   {"characters", cfgID_charset}};
    for (const Watch& w : watches) {
        oslBranch branch(&status);
        std::snprintf(path, sizeof path, "app.%u.vorn.%s", RootNumber(m_pid), w.branch);
        // A branch that cannot be set loses its own watch; the remaining ones are still
        // registered.
        if (branch.SetPathString(path) != OSL_OK) {
            Report("tpman_init", "SetRoot to key cfgID_app %c cfgID_vorn failed", m_pid);
            continue;
        }
        oslKey key(&status, &branch, w.leaf);
        repository->MonitorKey(&key, static_cast<uint32_t>(w.leaf), this, false);
    }
    // The origin is watched as a branch, so a single registration covers both x and y, which
    // arrive in the handler under their own IDs.
    oslBranch origin(&status);
    std::snprintf(path, sizeof path, "app.%u.vorn.anchorview.origin", RootNumber(m_pid));
    if (origin.SetPathString(path) == OSL_OK)
        repository->MonitorBranch(&origin, true, static_cast<uint32_t>(cfgID_origin), this, false);
}

void OpenVorn::StopWatches()
{
    oslStatus status = OSL_OK;
    if (oslRepository* repository = oslRepository::GetInstance(&status))
        repository->StopMonitoring(this);
}

oslStatus OpenVorn::Handle(MonitorMsg* msg)
{
    // The run state is tested first, so outside state 1 the lock is not even tried. The handler
    // owns the message and deletes it on this path as well as at the end.
    if (m_runStateShared.load() != 1 || !LockSession("Handle(MonitorMsg)")) {
        delete msg;
        return OSL_ACCESS_DENIED;
    }
    oslKey* key = nullptr;
    int32_t id = 0;
    if (msg->GetKey(&key, false) != OSL_OK || key == nullptr || key->GetID(&id) != OSL_OK) {
        Report("Handle(MonitorMsg)", "Invalid parameters to GetID");
    } else {
        uint32_t u = 0;
        bool b = false;
        // Stays OSL_OK when a value was read but lies out of range. Such a value is ignored
        // without a report, and the setting in use stays.
        oslStatus r = OSL_OK;
        switch (id) {
        case cfgID_enabled:
            if ((r = key->GetValue(&b)) == OSL_OK) {
                m_cfg.anchorEnabled = b;
                if (b)
                    SetViewAnchor(m_cfg.anchorX, m_cfg.anchorY);
                else
                    ClearViewAnchor();
            }
            break;
        case cfgID_x:
        case cfgID_y:
            // The new coordinate is stored even while the anchor is off, so switching it on later
            // uses the latest origin. The window is told only while the anchor is on.
            if ((r = key->GetValue(&u)) == OSL_OK) {
                (id == cfgID_x ? m_cfg.anchorX : m_cfg.anchorY) = u;
                if (m_cfg.anchorEnabled)
                    SetViewAnchor(m_cfg.anchorX, m_cfg.anchorY);
            }
            break;
        case cfgID_charset:
            // ApplyCharset takes 16 bits, so the range is tested before the cast. A larger value
            // changes neither m_cfg nor the character set in use.
            if ((r = key->GetValue(&u)) == OSL_OK && u <= 0xFFFF) {
                m_cfg.charset = u;
                ApplyCharset(static_cast<uint16_t>(u));
            }
            break;
        case cfgID_autorepfn:
            // Accepts 0 to 63: 63 is stored, while 64 leaves the old number in force.
            if ((r = key->GetValue(&u)) == OSL_OK && u <= 63)
                m_cfg.autorepfn = u;
            break;
        case cfgID_autorepto:
            if ((r = key->GetValue(&u)) == OSL_OK && u <= 255)
                m_cfg.autorepto = u;
            break;
        default:
            break;
        }
        if (r != OSL_OK)
            Report("Handle(MonitorMsg)", "Could not read key %08x: %d", static_cast<uint32_t>(id), r);
    }
    UnlockSession();
    delete msg;
    return OSL_OK;
}

// ---- window changes written back ------------------------------------------------------------------------

void OpenVorn::SaveVisibleRowCol(uint32_t rows, uint32_t cols)
{
    // The store is written first and m_cfg follows only when both writes have succeeded, so the
    // rows and columns in memory change as a pair. These keys are not among those RegisterWatches
    // watches, so saving them does not come back as a MonitorMsg.
    const cfgKey r = VornKey(m_pid, "screen.fontsize.rownum");
    if (cfg_putUint(&r, rows) != OSL_OK) {
        Report("SaveVisibleRowCol", "SetValue for rownum failed.");
        return;
    }
    const cfgKey c = VornKey(m_pid, "screen.fontsize.colnum");
    if (cfg_putUint(&c, cols) != OSL_OK) {
        Report("SaveVisibleRowCol", "SetValue for colnum failed.");
        return;
    }
    m_cfg.fontRows = rows;
    m_cfg.fontCols = cols;
}

void OpenVorn::SaveFontName(const uint16_t* face, uint32_t length)
{
    if (face == nullptr || length == 0 || face[0] == 0) {
        Report("SaveFontName", "Found empty font name.");
        return;
    }
    ByteBuffer* buffer = ByteBuffer_New(nullptr, 0);
    if (buffer == nullptr)
        return;
    // Room for the longest name kept plus its terminator, two bytes a unit. The loop below stops
    // at length, at VORN_FONT_NAME_CHARS or at a zero unit, whichever comes first, so a longer
    // face name is stored cut.
    uint8_t units[2 * (VORN_FONT_NAME_CHARS + 1)];
    uint32_t n = 0;
    for (; n < length && n < VORN_FONT_NAME_CHARS && face[n]; ++n) {
        units[2 * n] = static_cast<uint8_t>(face[n]);
        units[2 * n + 1] = static_cast<uint8_t>(face[n] >> 8);
    }
    // The terminator is part of the stored value: a name of 5 characters is saved as 12 bytes.
    // ReadUniText stops at this zero when the name is loaded again.
    units[2 * n] = units[2 * n + 1] = 0;
    ByteBuffer_Insert(buffer, -1, units, 2 * (n + 1));
    const cfgKey key = VornKey(m_pid, "screen.fontsize.name");
    if (cfg_putUniString(&key, buffer) != OSL_OK) {
        Report("SaveFontName", "SetValue failed.");
    } else {
        // Copies the n units that were stored, so after a cut the name in memory matches the one
        // the next start will read.
        std::memcpy(m_cfg.fontName, face, n * sizeof(uint16_t));
        m_cfg.fontName[n] = 0;
    }
    ByteBuffer_Free(buffer);
}

void OpenVorn::SaveNormalFontWeight(uint32_t weight)
{
    // As with the other saved settings, the value in memory changes only after the store has taken
    // it; after a failed write m_cfg keeps the old weight.
    const cfgKey key = VornKey(m_pid, "screen.fontsize.weight.normal");
    if (cfg_putUint(&key, weight) != OSL_OK)
        Report("SaveNormalFontWeight", "SetValue failed.");
    else
        m_cfg.fontWeightNormal = weight;
}

void OpenVorn::SaveBoldFontWeight(uint32_t weight)
{
    const cfgKey key = VornKey(m_pid, "screen.fontsize.weight.bold");
    if (cfg_putUint(&key, weight) != OSL_OK)
        Report("SaveBoldFontWeight", "SetValue failed.");
    else
        m_cfg.fontWeightBold = weight;
}
