// The session's configuration: the template loaded from `app.<n>.ansi` (pman_init), the key-by-key reader
// also used for changes while the session runs (ReadParameter), the watches and their update actions.
#include "ansi/ANSITerm.h"

#include <cstddef>
#include <cstring>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgKeywords.h"
#include "foundation/config/oslBranch.h"
#include "foundation/config/oslKey.h"
#include "foundation/config/oslRepository.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/util/ByteBuffer.h"
#include "foundation/util/DeviceModel.h"
#include "foundation/util/SecureWipe.h"

namespace {

// Loads a terminal session's settings from the configuration store into a template, then carries
// later changes over to the page in use. One table maps key paths to template fields. pman_init
// walks it to load the keys, and ReadParameter searches it to store a single key, so both share
// the same conversions. pman_init puts the built-in values into m_pages.tmpl before reading,
// because ReadParameter writes straight into that member. RunUpdateAction works from the template
// alone, so a changed key has to pass through ReadParameter before its action runs.
constexpr int32_t kEnd = CFG_NO_COMPONENT;

// How a key's value is stored into the template.
enum class Store : uint8_t {
    // Narrowing keeps only the low bits without a range check: 300 stored as U8 becomes 44, since
    // 300 - 256 = 44.
    U8,       // number narrowed to a byte field
    U16,      // number narrowed to a 16-bit field
    U32,
    Flag8,    // bool into a byte field
    Flag32,   // bool into a 32-bit field
    // For the bit kinds the entry's `extra` is the mask and its `offset` is unused, because the
    // mode word is addressed by name in ReadParameter.
    BitA,     // bool into a bit of mode word A
    BitB,     // bool into a bit of mode word B
    NonZeroB, // any number other than 0 sets a bit of mode word B
    Text16,   // UTF-16 text into a slot of `size` units (the last stays 0)
    Text8,    // ASCII text into a slot of `size` bytes (the last stays 0)
};

// One row ties a key path to a template field. The store kind decides both which GetValue overload
// is called and how `offset` and `extra` are interpreted, so it must match the real type of the
// field: a U32 row on a 16-bit field would overwrite its neighbour.
struct Entry {
    // A path of four components fills the array and has no terminator, so walk it through
    // PathLength and not by looking for kEnd alone.
    int32_t path[4];      // components after app.<n>.ansi, kEnd-terminated
    Store store;
    uint16_t offset;      // of the field in ANSITemplate
    // Counted in 16-bit units for Text16 and in bytes for Text8, in both cases including the
    // closing zero. The plain number and flag kinds leave it 0.
    uint32_t extra;       // bit mask, or slot size
    // A key with 0 here gets no watch of its own in pman_init, which also places one watch on the
    // ansi root and one on the anchor's origin.
    uint32_t watch;       // 0, or the info of the key's own watch
    const char* subtree;  // the reader's name in traces
};

// The offset is kept in 16 bits, so a field used in the table must start within the first 65536
// bytes of ANSITemplate.
#define FIELD(f) static_cast<uint16_t>(offsetof(ANSITemplate, f))
// Taking the slot size from the field itself keeps the table right when an array in ANSITemplate
// is resized.
#define SLOT16(f) static_cast<uint32_t>(sizeof(ANSITemplate::f) / sizeof(uint16_t))

// In the order the loader reads them.
const Entry kEntries[] = {
    {{cfgID_termno, kEnd}, Store::U16, FIELD(termNo), 0, 0, "ReadParameter"},
    {{cfgID_screen, cfgID_pagenum, kEnd}, Store::U16, FIELD(screensPerPage), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_rownum, kEnd}, Store::U16, FIELD(rows), 0, ANSI_WATCH_PAGESIZE, "ScreenSubTree"},
    {{cfgID_screen, cfgID_colnum, kEnd}, Store::U16, FIELD(columns), 0, ANSI_WATCH_PAGESIZE, "ScreenSubTree"},
    {{cfgID_screen, cfgID_fontsize, cfgID_default, cfgID_rownum}, Store::U8, FIELD(visibleRows), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_fontsize, cfgID_default, cfgID_colnum}, Store::U8, FIELD(visibleColumns), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_fontsize, cfgID_col80, cfgID_rownum}, Store::U8, FIELD(rows80), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_fontsize, cfgID_col80, cfgID_colnum}, Store::U8, FIELD(columns80), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_fontsize, cfgID_col132, cfgID_rownum}, Store::U8, FIELD(rows132), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_fontsize, cfgID_col132, cfgID_colnum}, Store::U8, FIELD(columns132), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_fontsize, cfgID_name, kEnd}, Store::Text16, FIELD(fontName), SLOT16(fontName), 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_fontsize, cfgID_lockh, kEnd}, Store::Flag8, FIELD(lockFontSize), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_fontsize, cfgID_weight, cfgID_bold}, Store::U32, FIELD(boldWeight), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_fontsize, cfgID_weight, cfgID_normal}, Store::U32, FIELD(normalWeight), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_video, cfgID_normal, kEnd}, Store::U16, FIELD(videoNormal), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_video, cfgID_bold, kEnd}, Store::U16, FIELD(videoBold), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_video, cfgID_blink, kEnd}, Store::U16, FIELD(videoBlink), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_video, cfgID_reverse, kEnd}, Store::U16, FIELD(videoReverse), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_video, cfgID_underline, kEnd}, Store::U16, FIELD(videoUnderline), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_scroll, cfgID_origin, kEnd}, Store::Flag32, FIELD(scrollOrigin), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_colour, cfgID_default, cfgID_foreground}, Store::U32, FIELD(defaultForeground), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_colour, cfgID_default, cfgID_background}, Store::U32, FIELD(defaultBackground), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_colour, cfgID_default, cfgID_lockcolours}, Store::Flag8, FIELD(lockColours), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_colour, cfgID_host, cfgID_black}, Store::U32, FIELD(hostColours[0]), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_colour, cfgID_host, cfgID_red}, Store::U32, FIELD(hostColours[1]), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_colour, cfgID_host, cfgID_green}, Store::U32, FIELD(hostColours[2]), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_colour, cfgID_host, cfgID_yellow}, Store::U32, FIELD(hostColours[3]), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_colour, cfgID_host, cfgID_blue}, Store::U32, FIELD(hostColours[4]), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_colour, cfgID_host, cfgID_magenta}, Store::U32, FIELD(hostColours[5]), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_colour, cfgID_host, cfgID_cyan}, Store::U32, FIELD(hostColours[6]), 0, 0, "ScreenSubTree"},
    {{cfgID_screen, cfgID_colour, cfgID_host, cfgID_white}, Store::U32, FIELD(hostColours[7]), 0, 0, "ScreenSubTree"},
    {{cfgID_xmitmode, cfgID_xmitcount, kEnd}, Store::U16, FIELD(xmitCount), 0, 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_xmitwait, kEnd}, Store::U16, FIELD(xmitWait), 0, ANSI_WATCH_XMITWAIT, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_devattr, kEnd}, Store::Text8, FIELD(devAttr), sizeof(ANSITemplate::devAttr), 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_autoanswer, kEnd}, Store::Text16, FIELD(answerback), SLOT16(answerback), 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID__7bit, kEnd}, Store::BitA, 0, ANSI_MODE_7BIT, 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_editmode, kEnd}, Store::U32, FIELD(editMode), 0, 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_blockmode, cfgID_kbdlock, kEnd}, Store::BitA, 0, ANSI_MODE_KBDLOCK, 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_blockmode, cfgID_xmitkey, kEnd}, Store::BitA, 0, ANSI_MODE_XMITKEY, 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_blockmode, cfgID_fetm, kEnd}, Store::BitA, 0, ANSI_MODE_FETM, 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_blockmode, cfgID_gatm, kEnd}, Store::BitA, 0, ANSI_MODE_GATM, 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_blockmode, cfgID_matm, kEnd}, Store::BitA, 0, ANSI_MODE_MATM, 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_blockmode, cfgID_satm, kEnd}, Store::BitA, 0, ANSI_MODE_SATM, 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_blockmode, cfgID_ttm, kEnd}, Store::BitA, 0, ANSI_MODE_TTM, 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_blockmode, cfgID_eolchars, kEnd}, Store::Text16, FIELD(eolChars), SLOT16(eolChars), 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_blockmode, cfgID_eobchars, kEnd}, Store::Text16, FIELD(eobChars), SLOT16(eobChars), 0, "XmitModeSubTree"},
    {{cfgID_xmitmode, cfgID_blockmode, cfgID_fldoverlap, kEnd}, Store::Flag8, FIELD(fieldOverlap), 0, 0, "XmitModeSubTree"},
    {{cfgID_kbdmode, cfgID_arrowmode, kEnd}, Store::U8, FIELD(arrowMode), 0, 0, "KbdModeSubTree"},
    {{cfgID_kbdmode, cfgID_echomode, kEnd}, Store::U16, FIELD(echoMode), 0, 0, "KbdModeSubTree"},
    {{cfgID_kbdmode, cfgID_delkey, kEnd}, Store::U16, FIELD(delKey), 0, 0, "KbdModeSubTree"},
    {{cfgID_kbdmode, cfgID_bkspkey, kEnd}, Store::U16, FIELD(bkspKey), 0, 0, "KbdModeSubTree"},
    {{cfgID_kbdmode, cfgID_prtscrkey, kEnd}, Store::U8, FIELD(printScreenKey), 0, 0, "KbdModeSubTree"},
    {{cfgID_kbdmode, cfgID_xmitenter, kEnd}, Store::BitB, 0, ANSI_MODEB_XMITENTER, 0, "KbdModeSubTree"},
    {{cfgID_kbdmode, cfgID_insert, kEnd}, Store::BitA, 0, ANSI_MODE_IRM, 0, "KbdModeSubTree"},
    {{cfgID_kbdmode, cfgID_newline, kEnd}, Store::BitA, 0, ANSI_MODE_LNM, 0, "KbdModeSubTree"},
    {{cfgID_kbdmode, cfgID_disablekbd, kEnd}, Store::BitA, 0, ANSI_MODE_KAM, 0, "KbdModeSubTree"},
    {{cfgID_kbdmode, cfgID_kammode, kEnd}, Store::U32, FIELD(kamMode), 0, 0, "KbdModeSubTree"},
    {{cfgID_kbdmode, cfgID_decckm, kEnd}, Store::NonZeroB, 0, ANSI_MODEB_DECCKM, 0, "KbdModeSubTree"},
    {{cfgID_editmode, cfgID_autowrap, kEnd}, Store::BitA, 0, ANSI_MODE_DECAWM, ANSI_WATCH_AUTOWRAP, "EditModeSubTree"},
    {{cfgID_editmode, cfgID_erasuremode, kEnd}, Store::BitA, 0, ANSI_MODE_ERM, 0, "EditModeSubTree"},
    {{cfgID_editmode, cfgID_tabstopmode, kEnd}, Store::BitA, 0, ANSI_MODE_TSM, 0, "EditModeSubTree"},
    {{cfgID_editmode, cfgID_editextent, kEnd}, Store::U16, FIELD(editExtent), 0, 0, "EditModeSubTree"},
    {{cfgID_editmode, cfgID_dispcontrols, kEnd}, Store::BitA, 0, ANSI_MODE_CRM, 0, "EditModeSubTree"},
    {{cfgID_serial, 1, kEnd}, Store::U32, FIELD(printerP), 0, 0, "SerialSubTree"},
    {{cfgID_serial, 2, kEnd}, Store::U32, FIELD(printerS), 0, 0, "SerialSubTree"},
    {{cfgID_serial, cfgID_asyncin, kEnd}, Store::BitB, 0, ANSI_MODEB_ASYNCIN, ANSI_WATCH_ASYNCIN, "SerialSubTree"},
    {{cfgID_serial, cfgID_start, kEnd}, Store::U8, FIELD(serialStart), 0, 0, "SerialSubTree"},
    {{cfgID_serial, cfgID_end, kEnd}, Store::U8, FIELD(serialEnd), 0, 0, "SerialSubTree"},
    {{cfgID_host, cfgID_charset, kEnd}, Store::U16, FIELD(hostCharset), 0, 0, "ReadParameter"},
    {{cfgID_host, cfgID_uppercharset, kEnd}, Store::U16, FIELD(upperCharset), 0, 0, "ReadParameter"},
    {{cfgID_host, cfgID_lockcharset, kEnd}, Store::Flag8, FIELD(lockCharset), 0, 0, "ReadParameter"},
    {{cfgID_host, cfgID_bidi, cfgID_enabled, kEnd}, Store::Flag8, FIELD(bidiOn), 0, 0, "ReadParameter"},
    {{cfgID_host, cfgID_bidi, cfgID_rtl, kEnd}, Store::Flag8, FIELD(bidiRtl), 0, 0, "ReadParameter"},
    {{cfgID_anchorview, cfgID_enabled, kEnd}, Store::Flag8, FIELD(anchorOn), 0, ANSI_WATCH_ANCHOR, "AnchorViewSubTree"},
    {{cfgID_anchorview, cfgID_origin, cfgID_x, kEnd}, Store::U8, FIELD(anchorColumn), 0, 0, "AnchorViewSubTree"},
    {{cfgID_anchorview, cfgID_origin, cfgID_y, kEnd}, Store::U8, FIELD(anchorRow), 0, 0, "AnchorViewSubTree"},
};

#undef FIELD
#undef SLOT16

// Counts components up to kEnd or the end of the array. {screen, rownum, kEnd} gives 2, and
// screen.fontsize.default.rownum gives 4 by running into the bound.
int PathLength(const Entry& e)
{
    int n = 0;
    // The bound is tested first, so path[4] is never read for a full path.
    while (n < 4 && e.path[n] != kEnd)
        ++n;
    return n;
}

// The entry of a key app.<n>.ansi.<path>, or null.
const Entry* FindEntry(const cfgKey& key)
{
    // Component 1, the session, is deliberately left out of the comparison: a key of any session
    // matches, and the caller must pass keys of its own session. At least four components are
    // needed before components[3] can be looked at.
    if (key.count < 4 || key.components[0] != cfgID_app || key.components[2] != cfgID_ansi)
        return nullptr;
    // A linear search where the first match wins, so a second row with the same path would never
    // be reached.
    for (const Entry& e : kEntries) {
        const int n = PathLength(e);
        // The three components app, <n> and ansi precede the table path. For screen.rownum the key
        // must therefore have 3 + 2 = 5 components, and comparing lengths first keeps a shorter
        // path from matching as a mere prefix.
        if (key.count != 3 + n)
            continue;
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = key.components[3 + i] == e.path[i];
        if (same)
            return &e;
    }
    return nullptr;
}

// Whether the key lies in a subtree the reader handles (then an unknown leaf gives 4).
bool InHandledSubtree(const cfgKey& key)
{
    if (key.count < 4 || key.components[0] != cfgID_app || key.components[2] != cfgID_ansi)
        return false;
    // Keys directly under ansi such as termno, and those under host, are not listed here. An
    // unknown key there is ignored by ReadParameter instead of being reported as not found.
    const int32_t top = key.components[3];
    return top == cfgID_screen || top == cfgID_anchorview || top == cfgID_xmitmode || top == cfgID_kbdmode ||
           top == cfgID_editmode || top == cfgID_serial;
}

// A UTF-16 value into a slot of units (the last stays 0); *units returns the units stored.
oslStatus ReadText16(oslKey* key, uint16_t* slot, uint32_t units)
{
    // GetValue hands over a buffer that this function frees once the text is copied. On a failed
    // read it returns before touching the slot, so the previous text survives.
    ByteBuffer* value = nullptr;
    oslStatus status = key->GetValue(&value);
    if (status != OSL_OK)
        return status;
    // Clearing the whole slot removes the tail of a longer earlier text and provides the closing
    // zero for the loop below.
    memset(slot, 0, units * sizeof(uint16_t));
    // The length is in bytes, so an odd last byte is dropped: 7 bytes give 3 units.
    const uint32_t have = ByteBuffer_Length(value) / 2;
    const uint8_t* data = ByteBuffer_Data(value);
    // The condition i + 1 < units reserves the last unit. With a slot of 21 units, i stops at 19,
    // so at most 20 units are stored and slot[20] stays 0. Longer text is cut off.
    for (uint32_t i = 0; i < have && i + 1 < units; ++i) {
        uint16_t u;
        // Copying the bytes avoids reading a 16-bit value through a byte pointer that may not be
        // aligned. The unit is taken in the machine's own byte order.
        memcpy(&u, data + 2 * i, 2);
        if (u == 0)
            break;
        slot[i] = u;
    }
    ByteBuffer_Free(value);
    return OSL_OK;
}

// Reads through a local buffer so that a failed GetValue leaves the slot as it was. The caller
// passes the full slot size, terminator included.
oslStatus ReadText8(oslKey* key, char* slot, uint32_t size)
{
    char buffer[128] = {};
    // On input this tells GetValue how much room the buffer has.
    uint32_t length = sizeof buffer;
    oslStatus status = key->GetValue(buffer, &length);
    if (status != OSL_OK)
        return status;
    // strncpy writes at most size - 1 bytes, so the last byte keeps the zero set here even when
    // the text is cut off.
    memset(slot, 0, size);
    strncpy(slot, buffer, size - 1);
    return OSL_OK;
}

}  // namespace

// Stores one key's current value into the template in two stages: the first switch fetches it with
// the right type, the second converts and writes it. A failed fetch returns in between, so the
// field keeps its earlier value. An unknown key gives OSL_NOT_FOUND inside a handled subtree and
// OSL_OK elsewhere. The current page is not changed here; that is left to RunUpdateAction.
oslStatus ANSITerm::ReadParameter(oslKey* key)
{
    if (key == nullptr)
        return OSL_BAD_PARAMETER;
    const cfgKey& full = key->GetFullKey();
    const Entry* e = FindEntry(full);
    if (e == nullptr)
        return InHandledSubtree(full) ? OSL_NOT_FOUND : OSL_OK;
    // Table offsets are relative to the template's start, so it is addressed as raw bytes.
    uint8_t* base = reinterpret_cast<uint8_t*>(&m_pages.tmpl);
    oslStatus status = OSL_OK;
    uint32_t number = 0;
    bool flag = false;
    // Each kind needs the GetValue overload for its type. A new Store value has to be added to
    // this switch and to the one below.
    switch (e->store) {
    case Store::U8:
    case Store::U16:
    case Store::U32:
    case Store::NonZeroB:
        status = key->GetValue(&number);
        break;
    case Store::Flag8:
    case Store::Flag32:
    case Store::BitA:
    case Store::BitB:
        status = key->GetValue(&flag);
        break;
    // Text is written to its slot here, not in the second switch, because the text readers already
    // change the slot only after a successful read.
    case Store::Text16:
        status = ReadText16(key, reinterpret_cast<uint16_t*>(base + e->offset), e->extra);
        break;
    case Store::Text8:
        status = ReadText8(key, reinterpret_cast<char*>(base + e->offset), e->extra);
        break;
    }
    if (status != OSL_OK) {
        // The index is valid because FindEntry accepts only keys with at least four components.
        // The mask drops the top bit of the component so that it is logged as a positive number.
        Log(e->subtree, "GetValue for key %d failed", static_cast<int>(full.components[full.count - 1] & 0x7FFFFFFF));
        return status;
    }
    switch (e->store) {
    case Store::U8: base[e->offset] = static_cast<uint8_t>(number); break;
    // Only the low 16 bits are kept, so 70000 would be stored as 70000 - 65536 = 4464. memcpy
    // writes the field through the byte pointer without a cast to a wider type.
    case Store::U16: {
        const uint16_t v = static_cast<uint16_t>(number);
        memcpy(base + e->offset, &v, sizeof v);
        break;
    }
    case Store::U32: memcpy(base + e->offset, &number, sizeof number); break;
    case Store::Flag8: base[e->offset] = flag ? 1 : 0; break;
    case Store::Flag32: {
        const uint32_t v = flag ? 1 : 0;
        memcpy(base + e->offset, &v, sizeof v);
        break;
    }
    // Only the bits in `extra` change. With modeA 0x05 and a mask of 0x04, false gives 0x01 and
    // true gives 0x05 again, so keys sharing the word can be read in any order.
    case Store::BitA: m_pages.tmpl.modeA = flag ? (m_pages.tmpl.modeA | e->extra) : (m_pages.tmpl.modeA & ~e->extra); break;
    case Store::BitB: m_pages.tmpl.modeB = flag ? (m_pages.tmpl.modeB | e->extra) : (m_pages.tmpl.modeB & ~e->extra); break;
    case Store::NonZeroB:
        m_pages.tmpl.modeB = number != 0 ? (m_pages.tmpl.modeB | e->extra) : (m_pages.tmpl.modeB & ~e->extra);
        break;
    // Already stored by the first switch.
    case Store::Text16:
    case Store::Text8:
        break;
    }
    return OSL_OK;
}

// Builds the template for the session named by `letter`: built-in values first, then the table's
// keys with their watches, then the model name, key remaps and soft keys. No failure stops the
// sequence. Whatever cannot be read is logged or skipped, and the later parts are still tried.
void ANSITerm::pman_init(char letter)
{
    const char* op = "pman_init";
    // Built-in values; they stay only where a key cannot be read.
    ANSITemplate t;
    t.modeA = ANSI_MODE_7BIT | ANSI_MODE_SATM | ANSI_MODE_TTM;
    t.editExtent = 2;
    t.echoMode = 2;
    t.termNo = 0;
    t.screensPerPage = 4;
    t.rows = 24;
    t.columns = 80;
    t.xmitCount = 99;
    t.xmitWait = 100;
    t.delKey = 127;
    t.bkspKey = 8;
    // The string has 12 characters, and the 13th byte copied is its terminating zero.
    memcpy(t.devAttr, "\x1b[?62;1;2;6c", 13);
    t.modeB = ANSI_MODEB_XMITENTER;
    t.visibleRows = 10;
    t.visibleColumns = 26;
    t.videoNormal = 0;
    t.videoBold = 0x40;
    t.videoBlink = 0x20;
    t.videoReverse = 0xFF80;
    t.videoUnderline = 0;
    t.printScreenKey = 16;
    t.rows80 = t.rows132 = 10;
    t.columns80 = t.columns132 = 26;
    t.anchorColumn = t.anchorRow = 1;
    t.hostCharset = 97;
    t.upperCharset = 1;
    t.defaultForeground = 0x000000;
    t.defaultBackground = 0xFFFFFF;
    t.printerP = t.printerS = 1;
    t.kamMode = 3;
    t.bidiOn = 1;
    t.fieldOverlap = 1;
    // Same order as the host colour rows of the table, black to white. Red sits in the low byte
    // and blue in the high one: entry 1, red, is 0x0000FF and entry 4, blue, is 0xFF0000.
    const uint32_t colours[8] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    memcpy(t.hostColours, colours, sizeof colours);
    // This must come before the keys are read. ReadParameter writes to m_pages.tmpl and not to
    // `t`, so assigning later would overwrite the loaded values.
    m_pages.tmpl = t;
    // Both remaps start switched off and are turned on below only if their enable key reads as
    // true.
    m_remaps = ANSIRemaps{};

    // The character code itself is the path component, so 'A' selects app.65.ansi. Going through
    // uint8_t keeps codes above 127 from turning negative where char is signed.
    const int32_t n = static_cast<uint8_t>(letter);
    oslStatus status = OSL_OK;
    oslBranch branch(&status);
    int errors = 0, pathErrors = 0;
    // Without this root no table key can be reached, so the built-in values stand and no watches
    // are placed.
    if (branch.SetRoot(cfgID_app, n, cfgID_ansi, kEnd) != OSL_OK) {
        Log(op, "SetRoot to key cfgID_app,%c,cfgID_ansi failed", letter);
        Log(op, "Error Reading %d parameters, and %d paths", 0, 1);
    } else {
        oslRepository* repository = oslRepository::GetInstance(&status);
        // Registered while the branch still points at the ansi root, since the loop below moves
        // the same branch object to each key's parent. Without a repository the keys are still
        // read, only unwatched.
        if (repository != nullptr &&
            repository->MonitorBranch(&branch, true, ANSI_WATCH_TEMPLATE, this, false) == OSL_OK)
            m_monitoring = true;
        for (const Entry& e : kEntries) {
            const int length = PathLength(e);
            cfgKey path;
            cfg_initKey(&path);
            // The table path is split into parent and leaf. For screen.fontsize.default.rownum the
            // branch is set to the first three components and the key's ID becomes rownum.
            path.count = length - 1;
            for (int i = 0; i + 1 < length; ++i)
                path.components[i] = e.path[i];
            // A single component such as termno has no parent below the root, so the path is left
            // empty and the key is read directly under app.<n>.ansi.
            if (length == 1)
                path.components[0] = kEnd, path.count = 0;
            if (branch.SetPathRecord(path) != OSL_OK) {
                ++pathErrors;
                Log(op, "SetPath to key %d failed", static_cast<int>(e.path[0] & 0x7FFFFFFF));
                // With the parent missing, neither the read nor the key's own watch is attempted,
                // and the field keeps its built-in value.
                continue;
            }
            oslStatus keyStatus = OSL_OK;
            oslKey key(&keyStatus, &branch);
            if (key.SetID(e.path[length - 1]) != OSL_OK) {
                Log(op, "SetID for key %d failed", static_cast<int>(e.path[length - 1] & 0x7FFFFFFF));
                continue;
            }
            // Goes through the same lookup as a later change, so the key is matched to its table
            // row again by its full path.
            if (ReadParameter(&key) != OSL_OK)
                ++errors;
            // The watch is placed whether or not the read succeeded, so a key that could not be
            // read now can still be watched for changes.
            if (e.watch != 0 && repository != nullptr && repository->MonitorKey(&key, e.watch, this, false) == OSL_OK)
                m_monitoring = true;
        }
        // The anchor's origin: one watch on the whole path.
        if (repository != nullptr && branch.SetPath(cfgID_anchorview, cfgID_origin, kEnd) == OSL_OK &&
            repository->MonitorBranch(&branch, true, ANSI_WATCH_ANCHOR_ORIGIN, this, false) == OSL_OK)
            m_monitoring = true;
        if (errors > 0 || pathErrors > 0)
            Log(op, "Error Reading %d parameters, and %d paths", errors, pathErrors);
    }

    const uint8_t model = osl_GetDeviceModel();
    // At most 8 characters of the name are taken, and snprintf also limits the result to the field
    // and terminates it.
    snprintf(m_pages.tmpl.modelName, sizeof m_pages.tmpl.modelName, "%.8s", GetModelName(model));
    // Turns the model number into its digit character, so model 3 gives '3'.
    m_pages.tmpl.modelChar = static_cast<uint8_t>('0' + model);

    // The remaps: read only here; the strings only when their remap is on.
    oslBranch host(&status);
    // This root is app.<n>.host, beside ansi and not beneath it, so FindEntry matches none of
    // these keys.
    if (host.SetRoot(cfgID_app, n, cfgID_host, kEnd) == OSL_OK) {
        oslStatus keyStatus = OSL_OK;
        oslKey key(&keyStatus, &host);
        bool on = false;
        if (key.GetValue(cfgID_fkremapenable, &on) == OSL_OK && on) {
            m_remaps.functionKeysOn = true;
            if (host.SetPath(cfgID_fkremapstrings, kEnd) == OSL_OK) {
                // IDs run from 1 to 30 and array indexes from 0 to 29. The first string that
                // cannot be read ends the loop, and those after it stay as the reset of m_remaps
                // left them.
                for (int i = 1; i <= 30; ++i) {
                    if (key.SetID(i) != OSL_OK ||
                        ReadText8(&key, m_remaps.functionKeys[i - 1], sizeof m_remaps.functionKeys[0]) != OSL_OK)
                        break;
                }
            }
            // The key works relative to the branch, so the path has to go back to the host root
            // before akremapenable is looked up.
            host.SetPath(kEnd);
        }
        on = false;
        if (key.GetValue(cfgID_akremapenable, &on) == OSL_OK && on) {
            m_remaps.arrowKeysOn = true;
            if (host.SetPath(cfgID_akremapstrings, kEnd) == OSL_OK) {
                // The position in this list is the index into m_remaps.arrowKeys: up 0, down 1,
                // right 2, left 3. Reordering it would swap the remapped keys.
                const int32_t arrows[4] = {cfgID_arrowup, cfgID_arrowdown, cfgID_arrowright, cfgID_arrowleft};
                for (int i = 0; i < 4; ++i) {
                    if (key.SetID(arrows[i]) != OSL_OK ||
                        ReadText8(&key, m_remaps.arrowKeys[i], sizeof m_remaps.arrowKeys[0]) != OSL_OK)
                        break;
                }
            }
        }
    }

    // The soft keys (labels and the key codes they send).
    oslBranch soft(&status);
    // Soft keys are not in the table and are loaded only here. ReadParameter returns OSL_OK for
    // such a key without storing anything.
    if (soft.SetRoot(cfgID_app, n, cfgID_ansi, cfgID_softkeys, cfgID_label, kEnd) != OSL_OK) {
        Log(op, "SetPath to key %d,%d failed", static_cast<int>(cfgID_softkeys & 0x7FFFFFFF),
            static_cast<int>(cfgID_label & 0x7FFFFFFF));
    } else {
        oslStatus keyStatus = OSL_OK;
        oslKey key(&keyStatus, &soft);
        for (int i = 1; i <= 24; ++i) {
            // 21 units hold 20 characters and the closing zero. Unlike the remap strings, a label
            // that fails is logged and the loop goes on to the next one.
            if (key.SetID(i) != OSL_OK || ReadText16(&key, m_pages.tmpl.softKeyLabels[i - 1], 21) != OSL_OK)
                Log("GetSoftkeyParams", "GetValue for label %d failed", i);
        }
    }
    // The same branch is re-rooted from the labels to the key codes, and a new key object is made
    // for it.
    if (soft.SetRoot(cfgID_app, n, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, kEnd) == OSL_OK) {
        oslStatus keyStatus = OSL_OK;
        oslKey key(&keyStatus, &soft);
        for (int i = 1; i <= 24; ++i) {
            uint32_t value = 0;
            // Cleared first so that a code that cannot be read ends up as 0.
            m_pages.tmpl.softKeyValues[i - 1] = 0;
            if (key.GetValue(i, &value) == OSL_OK)
                m_pages.tmpl.softKeyValues[i - 1] = static_cast<uint16_t>(value);
            else
                Log("GetSoftkeyParams", "GetValue for fkeyvalue %d failed", i);
        }
    }
}

// Copies settings from the template into the current page's own configuration; other pages are not
// touched. It is a chosen subset: rows and columns are left out, a page size change being handled
// by MarkScreenForSetup, and the anchor fields are copied by their own actions. A new template
// field reaches the page only if it is added here or to an action.
void ANSITerm::ApplyTemplateToPage()
{
    ANSIPage* page = m_pages.current;
    if (page == nullptr)
        return;
    ANSITemplate& p = page->config;
    const ANSITemplate& t = m_pages.tmpl;
    // The whole mode word is replaced, so any bit that differed in the page's copy takes the
    // template's value, even when another key caused the update. The same holds for modeB.
    p.modeA = t.modeA;
    p.editExtent = t.editExtent;
    p.echoMode = t.echoMode;
    p.termNo = t.termNo;
    p.xmitCount = t.xmitCount;
    p.xmitWait = t.xmitWait;
    p.delKey = t.delKey;
    p.modeB = t.modeB;
    p.visibleRows = t.visibleRows;
    p.visibleColumns = t.visibleColumns;
    p.arrowMode = t.arrowMode;
    memcpy(p.eobChars, t.eobChars, sizeof p.eobChars);
    memcpy(p.eolChars, t.eolChars, sizeof p.eolChars);
    memcpy(p.devAttr, t.devAttr, sizeof p.devAttr);
    memcpy(p.answerback, t.answerback, sizeof p.answerback);
    p.serialStart = t.serialStart;
    p.serialEnd = t.serialEnd;
    p.videoNormal = t.videoNormal;
    p.videoBold = t.videoBold;
    p.videoBlink = t.videoBlink;
    p.videoReverse = t.videoReverse;
    p.videoUnderline = t.videoUnderline;
    p.printScreenKey = t.printScreenKey;
    p.rows80 = t.rows80;
    p.columns80 = t.columns80;
    p.rows132 = t.rows132;
    p.columns132 = t.columns132;
    p.hostCharset = t.hostCharset;
    p.defaultForeground = t.defaultForeground;
    p.defaultBackground = t.defaultBackground;
    memcpy(p.hostColours, t.hostColours, sizeof p.hostColours);
}

// Carries out what a change needs beyond the template, chosen by the number given when the watch
// was registered in pman_init.
void ANSITerm::RunUpdateAction(uint32_t info)
{
    ANSIPage* page = m_pages.current;
    switch (info) {
    case ANSI_WATCH_TEMPLATE:
        ApplyTemplateToPage();
        break;
    case ANSI_WATCH_AUTOWRAP:
        ApplyTemplateToPage();
        // The flag is taken from the template, so this also works when there is no current page
        // and the copy above did nothing.
        m_controls.SetAutowrap((m_pages.tmpl.modeA & ANSI_MODE_DECAWM) != 0);
        break;
    case ANSI_WATCH_XMITWAIT:
        // The new wait time is copied to the page before xmit_mkt is called.
        ApplyTemplateToPage();
        xmit_mkt();
        break;
    case ANSI_WATCH_PAGESIZE:
        // The page's configuration is not updated here; the screen is only marked.
        m_controls.MarkScreenForSetup();
        break;
    case ANSI_WATCH_ASYNCIN:
        ApplyTemplateToPage();
        // Acts only when the setting and the state of port 0 disagree, so a repeated notification
        // neither opens an open input nor closes a closed one.
        if (AsyncInputOn() && !m_printPorts[0].input)
            print_open(0, ANSI_PRINT_INPUT);
        else if (!AsyncInputOn() && m_printPorts[0].input)
            print_close(0, ANSI_PRINT_INPUT);
        break;
    case ANSI_WATCH_ANCHOR_ORIGIN:
        // The position is stored even while the anchor is off, so that switching it on later uses
        // the latest origin.
        if (page != nullptr) {
            page->config.anchorColumn = m_pages.tmpl.anchorColumn;
            page->config.anchorRow = m_pages.tmpl.anchorRow;
            if (page->config.anchorOn)
                SetViewAnchor(page->config.anchorColumn, page->config.anchorRow);
        }
        break;
    case ANSI_WATCH_ANCHOR:
        if (page != nullptr) {
            page->config.anchorOn = m_pages.tmpl.anchorOn;
            // Uses the page's own column and row, which the origin action above keeps up to date,
            // and not the template's.
            if (page->config.anchorOn)
                SetViewAnchor(page->config.anchorColumn, page->config.anchorRow);
            else
                ClearViewAnchor();
        }
        break;
    default:
        break;
    }
}
