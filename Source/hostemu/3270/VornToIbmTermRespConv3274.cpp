/*
 * Turns the response screen held by the Vorn library into changes of the 3270 session's screen and
 * status bits. VornReplyToScreen fetches the record, sets the key, the cursor and the status bits,
 * and only for a modified record with a key that carries data goes on to CopyModifiedFields. That
 * step converts the text into plane 0 of the screen and sets the modified data tags there. The
 * record belongs to the library, but its status is rewritten in place when the connect screen was
 * showing.
 */
#include "hostemu/3270/VornToIbmTermRespConv3274.h"

#include <cstdlib>

#include "foundation/console/DebugInterface.h"
#include "foundation/util/Ebcdic.h"
#include "foundation/util/oslStatus.h"
#include "hostemu/ConverterConsole.h"
#include "hostemu/3270/Sess3274.h"

// A null printer is replaced by a plain DebugBase, so the methods use m_debug without a check; the
// library and the configuration may be null and are checked at each use.
VornToIbmTermRespConv3274::VornToIbmTermRespConv3274(VornScreenChangeIntf* library, TermRespConverterCfg3274* cfg,
                                                     DebugBase* debug)
    : m_library(library), m_cfg(cfg), m_debug(debug ? debug : new DebugBase())
{
}

VornToIbmTermRespConv3274::~VornToIbmTermRespConv3274()
{
    delete m_debug;
}

void VornToIbmTermRespConv3274::ConsoleCommand(const char* text)
{
    ConverterConsoleCommand(m_debug, text, "VORN response converter debug level = %u.\n",
                            "Terminal Response Converter Commands", "------------------------------------");
}

int32_t VornToIbmTermRespConv3274::VornReplyToScreen(uint16_t terminal, uint32_t* key, IBM3274_Screen* screen, uint32_t* status)
{
    HostScreenRecord* record = m_library ? m_library->GetResponseScreen() : nullptr;
    if (!record || !screen || !status || !key) {
        m_debug->Oops("No host screen available!\n");
        return OSL_NOT_FOUND;
    }
    *key = static_cast<uint8_t>(record->key);
    // *key keeps the key index from the record; the AID is only used for the decisions below.
    // Without a configuration every key counts as Enter.
    const uint32_t aid = m_cfg ? m_cfg->GetAid(*key) : static_cast<uint32_t>(Sess3274::AID_ENTER);
    // A session with ST_SCS set gets neither a cursor nor the lock.
    if (!(*status & Sess3274::ST_SCS)) {
        // A cursor outside the screen goes to 0: with 1920 cells, 1919 is kept and 1920 becomes 0.
        const uint32_t cursor = record->cursor < screen->Size() ? record->cursor : 0;
        screen->SetCursor(cursor);
        m_debug->Print(5, "Cursor placed @%u.", cursor);
        if (aid != Sess3274::AID_SESSION_KEY && aid != Sess3274::AID_ATTN && aid != Sess3274::AID_SYSREQ) {
            *status |= Sess3274::ST_LOCKED;
        }
    }
    if (record->status & 0x002) {
        *status |= Sess3274::ST_RESPONSE_MARK;
    } else {
        *status &= ~static_cast<uint32_t>(Sess3274::ST_RESPONSE_MARK);
    }
    // The connect screen takes back the lock that may just have been set, and returns before any
    // field is copied or ST_MODIFIED is set.
    if (*status & Sess3274::ST_PRESS_ENTER) {
        m_debug->Print(3, "Connect screen seen.");
        *status &= ~Sess3274::ST_LOCKED;
        const bool alarm = (*status & Sess3274::ST_ALARM) != 0;
        // Bits 0x004 and 0x008 come back only with the alarm: a status of 0x04D becomes 0x182
        // without it and 0x18E with it.
        uint32_t flags = record->status & ~(0x001u | 0x004u | 0x008u | 0x040u);
        flags |= 0x002 | 0x080 | 0x100;
        if (alarm) {
            flags |= 0x004 | 0x008;
        }
        record->status = flags;
        return OSL_OK;
    }
    if (!(record->status & HSR_MDT)) {
        return OSL_OK;
    }
    // These are the PA keys and Clear, which in 3270 send the AID without field data, so the
    // fields stay uncopied.
    if (aid >= 0x6B && aid <= 0x6E) {
        return OSL_OK;
    }
    *status |= Sess3274::ST_MODIFIED;
    CopyModifiedFields(record, *screen);
    return OSL_OK;
}

// Walks the record's attribute nodes and the screen's own attributes side by side. The screen
// position only moves forward, so the nodes have to come in ascending order.
void VornToIbmTermRespConv3274::CopyModifiedFields(HostScreenRecord* record, IBM3274_Screen& screen)
{
    m_debug->Print(5, "CopyModifiedFields ");
    const uint32_t size = screen.Size();
    uint8_t* plane0 = screen.Plane(0);
    uint32_t current = screen.NextAttribute(0);
    for (AttributeNode* node = record->attributes; node; node = node->next) {
        const uint32_t position = node->position;
        if (position >= size) {
            continue;
        }
        while (current < size && current < position) {
            current = screen.NextAttribute(current + 1);
        }
        if (!(node->attr & HSA_MDT)) {
            continue;
        }
        m_debug->Print(7, "[Mod.Attr @ %u, TA=0x%08x] ", position, node->attr);
        // An attribute that occupies a cell has its text one cell later. With such a node at 80
        // and the next at 100, cells 81 to 99 are copied; without a usable next node the copy runs
        // to the end of the screen.
        const uint32_t start = position + (node->occupiesCell ? 1 : 0);
        uint32_t end = size;
        if (node->next && node->next->position > position && node->next->position < size) {
            end = node->next->position;
        }
        for (uint32_t p = start; p < end; ++p) {
            // The 3270 buffer's own attributes stay whatever the record holds there.
            if (screen.IsAttribute(p)) {
                continue;
            }
            // A 0x11 in the record's text is stored as 0x40, the EBCDIC blank.
            const uint8_t c = record->text[p];
            plane0[p] = c == 0x11 ? 0x40 : Ebcdic_FromAscii(c);
        }
        // The tag goes to the screen attribute at exactly the node's position, and the walk then
        // steps past it; if the screen has none there, the attribute from LastAttribute is tagged
        // instead.
        if (current < size) {
            if (current == position) {
                screen.SetMdt(current, true);
                m_debug->Print(7, "MDT @%u", current);
                current = screen.NextAttribute(current + 1);
            } else {
                const uint32_t owner = screen.LastAttribute();
                screen.SetMdt(owner, true);
                m_debug->Print(7, "MDT Set for position %u", owner);
            }
        }
    }
}
