/*
 * Carries a terminal's answer from the library's host screen record into the 5250 screen.
 * ApplyResponse hands out the function key, places the cursor and, when the record is flagged as
 * modified, has CopyModifiedFields translate the changed text to EBCDIC and mark the matching
 * fields. The trace output masks hidden input.
 */
#include "hostemu/5250/VornToIbmTermRespConverter.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/console/DebugInterface.h"
#include "foundation/util/Ebcdic.h"
#include "foundation/util/oslStatus.h"
#include "hostemu/ConverterConsole.h"
#include "hostemu/5250/Sess5250.h"

// Takes ownership of debug, which the destructor deletes; a null one is replaced, so m_debug is
// used without checks. The library and cfg are not deleted here.
VornToIbmTermRespConverter::VornToIbmTermRespConverter(VornScreenChangeIntf* library, TermRespConverterCfg* cfg,
                                                       DebugBase* debug)
    : m_library(library), m_cfg(cfg), m_debug(debug ? debug : new DebugBase())
{
}

VornToIbmTermRespConverter::~VornToIbmTermRespConverter()
{
    delete m_debug;
}

void VornToIbmTermRespConverter::ConsoleCommand(const char* text)
{
    ConverterConsoleCommand(m_debug, text, "VORN response converter debug level = %u.\n",
                            "Terminal Response Converter Commands", "------------------------------------");
}

int32_t VornToIbmTermRespConverter::ApplyResponse(uint16_t terminal, uint32_t* functionKey, IBM5250_Screen* screen,
                                                  uint32_t* status)
{
    HostScreenRecord* record = m_library ? m_library->GetResponseScreen() : nullptr;
    // Checked before anything is written, so on OSL_NOT_FOUND the key, the status and the screen
    // are unchanged.
    if (!record || !screen || !status || !functionKey || !screen->Plane(0)) {
        m_debug->Oops("No host screen available!");
        return OSL_NOT_FOUND;
    }
    *functionKey = static_cast<uint8_t>(record->key);
    screen->ClearErrorText();
    if (record->status & HSR_MDT) {
        m_debug->Print(1, "Modified fields seen.");
        CopyModifiedFields(record, *screen);
        *status |= Sess5250::ST_MASTER_MDT;
    }
    // A cursor outside the screen goes to 0: with a size of 1920, 1919 is kept and 1920 becomes 0.
    const uint32_t cursor = record->cursor < screen->Size() ? record->cursor : 0;
    screen->SetCursor(cursor);
    m_debug->Print(3, "Cursor placed @%u.", cursor);
    return OSL_OK;
}

void VornToIbmTermRespConverter::CopyModifiedFields(HostScreenRecord* record, IBM5250_Screen& screen)
{
    // The smaller of the two sizes bounds each index used below.
    const uint32_t size = screen.Size() < static_cast<uint32_t>(HOST_SCREEN_SIZE) ? screen.Size()
                                                                                  : static_cast<uint32_t>(HOST_SCREEN_SIZE);
    uint8_t* plane0 = screen.Plane(0);
    const std::vector<bool> hidden = screen.HiddenCells();
    IBM5250_Attr* field = screen.FirstField();
    for (AttributeNode* node = record->attributes; node; node = node->next) {
        const uint32_t position = node->position;
        if (position >= size) {
            continue;
        }
        // Both lists are walked once, in step, which relies on ascending positions: a field passed
        // here is not looked at again.
        while (field && field->position < position) {
            m_debug->Print(8, "Skipping attr @%u\n", field->position);
            field = field->Next();
        }
        if (!(node->attr & HSA_MDT)) {
            continue;
        }
        // An attribute that occupies a cell is not part of the text. With such nodes at 100 and
        // 111, the text is cells 101 to 110; the last node's text runs to the end of the screen.
        const uint32_t start = position + (node->occupiesCell ? 1 : 0);
        uint32_t end = size;
        if (node->next && node->next->position > position && node->next->position < size) {
            end = node->next->position;
        }
        m_debug->Print(4, "[Mod.Attr @ %u, TA=0x%08x]\n", position, node->attr);
        // What was typed into a hidden field never reaches a trace. On a screen that is not formatted the
        // terminal's row fields say nothing of the host's attributes: the cells' own attributes decide.
        if (node->attr & (HSA_NOECHO | HSA_OFF)) {
            m_debug->Print(6, "[Data = %s]\n", "********");
        } else {
            std::string shown(reinterpret_cast<const char*>(record->text + start), end > start ? end - start : 0);
            for (uint32_t p = start; p < end; ++p) {
                if (hidden[p]) {
                    shown[p - start] = '*';
                }
            }
            m_debug->Print(6, "[Data = %.*s]\n", static_cast<int>(shown.size()), shown.c_str());
        }
        for (uint32_t p = start; p < end; ++p) {
            // The 5250 screen's own attribute cells stay as they are.
            if (screen.IsAttributeCell(p)) {
                continue;
            }
            const uint8_t c = record->text[p];
            // 0x11 bypasses the table and is stored as 0x40, the EBCDIC blank.
            plane0[p] = c == 0x11 ? 0x40 : Ebcdic_FromAscii(c);
        }
        // Only a field at exactly this position is marked; without one the text is still copied,
        // but no field gets its MDT.
        if (field && field->position == position) {
            field->SetMdt(true);
            m_debug->Print(6, "MDT @%u", position);
            field = field->Next();
        }
    }
}
