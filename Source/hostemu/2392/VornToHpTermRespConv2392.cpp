/*
 * Turns the library's response record into changes of the 2392 model and traffic on the session.
 * ToHost fetches the record, lets CopyInput write modified fields into display memory and then
 * acts on the key. Enter in character mode goes through SendCharacterForm, which collects the
 * typed text as the model's reply. The other transmitting keys leave a request in the model, which
 * the session then serves directly or through the DC1/DC2 handshake. CopyInput must run before
 * SendCharacterForm, because the latter clears the modified flags that both select fields by.
 */
#include "hostemu/2392/VornToHpTermRespConv2392.h"

#include <cctype>
#include <cstdlib>

#include "foundation/console/DebugInterface.h"
#include "foundation/util/oslStatus.h"
#include "hostemu/ConverterConsole.h"
#include "hostemu/2392/Term2392.h"

namespace {

// A field counts only when it carries both flags; a modified field without HSA_EN is not treated
// as input.
bool IsModifiedInput(const AttributeNode* node)
{
    return (node->attr & HSA_EN) && (node->attr & HSA_MDT);
}

// Where the node's text ends: the next node's position, or the end of the screen.
int NodeEnd(const AttributeNode* node)
{
    const int end = node->next ? node->next->position : HOST_SCREEN_SIZE;
    return end < HOST_SCREEN_SIZE ? end : HOST_SCREEN_SIZE;
}

}  // namespace

// A null printer is replaced by a plain DebugBase, so the methods print through m_debug without
// testing it and the destructor has one object to delete in either case.
VornToHpTermRespConv2392::VornToHpTermRespConv2392(VornScreenChangeIntf* library, TermRespConverterCfg2392* cfg,
                                                   DebugBase* debug)
    : m_library(library), m_cfg(cfg), m_debug(debug ? debug : new DebugBase())
{
}

VornToHpTermRespConv2392::~VornToHpTermRespConv2392()
{
    delete m_debug;
}

void VornToHpTermRespConv2392::ConsoleCommand(const char* text)
{
    ConverterConsoleCommand(m_debug, text, "VORN response converter debug level = %u.\n", "Terminal Response Converter Commands",
                            "------------------------------------");
}

int32_t VornToHpTermRespConv2392::ResponseKey(uint32_t* key)
{
    // Only reads the key byte; the record's flags stay as they are, so a later ToHost still finds
    // the modified fields. On OSL_NOT_FOUND the caller's key is not written.
    HostScreenRecord* record = m_library ? m_library->GetResponseScreen() : nullptr;
    if (!record || !key) {
        return OSL_NOT_FOUND;
    }
    *key = static_cast<uint8_t>(record->key);
    return OSL_OK;
}

void VornToHpTermRespConv2392::CopyInput(HostScreenRecord* record, Term2392& model)
{
    // The record's own flag is tested first: without it no field is looked at, whatever the nodes
    // say.
    if (!(record->status & HSR_MDT)) {
        return;
    }
    const bool capitals = model.Capitals();
    for (const AttributeNode* node = record->attributes; node; node = node->next) {
        if (!IsModifiedInput(node)) {
            continue;
        }
        const int end = NodeEnd(node);
        for (int p = node->position; p < end; ++p) {
            const int line = model.Top() + p / HOST_SCREEN_COLUMNS;
            // Ends this field only. Positions rise within a field, so the rest of it would lie
            // below the window or memory as well.
            if (line > model.Bottom() || line > Term2392::kLastLine) {
                break;
            }
            uint8_t c = record->text[p];
            if (capitals) {
                c = static_cast<uint8_t>(std::toupper(c));
            }
            model.PutCharacter(line, p % HOST_SCREEN_COLUMNS, c);
        }
    }
}

void VornToHpTermRespConv2392::SendCharacterForm(HostScreenRecord* record, Term2392& model)
{
    m_debug->Print(1, "Send character mode\n");
    bool first = true;
    int previousEnd = -1;
    for (AttributeNode* node = record->attributes; node; node = node->next) {
        if (!IsModifiedInput(node)) {
            continue;
        }
        // Cleared in the record itself, even for a field that turns out empty, so the same input
        // is not taken as modified a second time.
        node->attr &= ~static_cast<uint32_t>(HSA_MDT);
        const int start = node->position;
        const int end = NodeEnd(node);
        int last = end;
        // Drops the nulls behind the typed text but keeps those inside it. A field from 10 to 19
        // holding "AB" and then nulls gives last = 12, so two bytes are sent.
        while (last > start && record->text[last - 1] == 0) {
            --last;
        }
        if (last == start) {
            continue;
        }
        if (first) {
            const int cursor = model.Row() * HOST_SCREEN_COLUMNS + model.Column();
            // The model's cursor is moved to the first field that has text, so it matches where
            // the input was typed.
            if (start != cursor) {
                m_debug->Print(1, "Send_ch_mode addr %d/%d\n", start, cursor);
                model.SetCursorScreen(start / HOST_SCREEN_COLUMNS, start % HOST_SCREEN_COLUMNS);
            }
            // Further fields are taken only while each starts exactly where the last one sent
            // ended, as when one input runs over several nodes. The first gap ends the collection.
            first = false;
        } else if (start != previousEnd) {
            m_debug->Print(1, "Send_ch_mode extra @%d\n", start);
            break;
        }
        model.AppendReply(record->text + start, static_cast<uint32_t>(last - start));
        // Uses the field's full end, not the trimmed one, so trailing nulls do not look like a
        // gap. A field skipped as empty does not advance it, so text behind such a field counts as
        // separate.
        previousEnd = end;
    }
    // Added even when no field was modified: Enter alone still sends a carriage return.
    model.AppendReply(static_cast<uint8_t>('\r'));
    if (model.AutoLineFeed()) {
        model.AppendReply(static_cast<uint8_t>('\n'));
    }
}

int32_t VornToHpTermRespConv2392::ToHost(uint16_t terminal, uint32_t* outKey, Term2392* model,
                                         Old2392Interface* session, bool controlSession)
{
    HostScreenRecord* record = m_library ? m_library->GetResponseScreen() : nullptr;
    if (!record) {
        m_debug->Oops("No host screen available!");
        return OSL_NOT_FOUND;
    }
    const uint32_t key = static_cast<uint8_t>(record->key);
    // Handed out before the model and session are checked, so the caller has the key even when
    // OSL_BAD_PARAMETER follows.
    if (outKey) {
        *outKey = key;
    }
    if (!model || !session) {
        return OSL_BAD_PARAMETER;
    }
    Term2392& m = *model;
    // Reset returns before any input is copied or the cursor is moved, so what was typed with it
    // is dropped.
    if (key == KEY_RESET && !controlSession) {
        m.Initialise();
        m.keyboardLocked = false;
        return OSL_OK;
    }
    // In character mode the host echoes what it wants shown: input sent at Enter is not written into the
    // display memory, so text the host does not echo (a password) never stays on the screen.
    if (controlSession || key != KEY_ENTER || m.BlockMode()) {
        CopyInput(record, m);
    }
    if (controlSession) {
        // The command line stays in the model's reply for the caller to pick up; nothing is sent
        // to the session here. Keys other than Enter only copy their input.
        if (key == KEY_ENTER) {
            m.keyboardLocked = false;
            SendCharacterForm(record, m);
            m.HomeUp();
        }
        return OSL_OK;
    }
    const int cursorRow = record->cursor / HOST_SCREEN_COLUMNS;
    m.SetCursorScreen(cursorRow, record->cursor % HOST_SCREEN_COLUMNS);
    m_debug->Print(3, "From kovscan %d, key = %d\n", terminal, key);
    // Only reported: the response is still processed as usual.
    if (m.keyboardLocked) {
        m_debug->Oops("Keyboard already locked\n");
    }
    // Locked by default; the keys that need no answer from the host release it again in their own
    // case.
    m.keyboardLocked = true;
    switch (key) {
    case KEY_ENTER:
        // In block mode Enter is only noted as a request and the keyboard stays locked; the
        // handshake code below the switch decides when the reply goes out.
        if (m.BlockMode()) {
            m.RequestEnter();
            break;
        }
        // Character mode needs no handshake: the reply is sent at once, then cleared so the next
        // one starts empty, and the code below the switch is skipped.
        m.keyboardLocked = false;
        SendCharacterForm(record, m);
        session->SendReply();
        m.ClearReply();
        return OSL_OK;
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
        m.RequestFunctionKey(static_cast<uint8_t>(key));
        break;
    case KEY_ESC_I:
        m.RequestFunctionKey('I');
        break;
    case KEY_ESC_V:
        m.RequestFunctionKey('V');
        break;
    // Key 11 requests 3 and key 14 requests 6, the same values that keys 3 to 6 pass themselves.
    case 11: case 12: case 13: case 14:
        m.RequestFunctionKey(static_cast<uint8_t>(key - 8));
        break;
    case KEY_SESSION:
        m.keyboardLocked = false;
        break;
    case KEY_HELP_SHOWN:
        break;
    case KEY_HELP:
        return OSL_OK;
    default:
        m.keyboardLocked = false;
        return OSL_OK;
    }
    session->ServiceWithoutHandshake();
    if (m.lineEndSeen || (m.Pending() & Term2392::XP_FUNCTION_KEY)) {
        m_debug->Print(3, "to_host - In DC1");
        if (m.dc2Sent) {
            // The host's DC1 that answers it triggers the reply.
            m_debug->Print(3, "DC2 sent before function key");
        } else if (session->NeedsDc2()) {
            m_debug->Print(3, "Send DC2 - function key\n");
            session->SendDc2();
            // Remembered so that a further key does not send a second DC2 while the host's answer
            // is outstanding.
            m.dc2Sent = true;
        } else if (session->ServiceOnDc1()) {
            session->SendReply();
            m.ClearReply();
        }
    }
    return OSL_OK;
}
