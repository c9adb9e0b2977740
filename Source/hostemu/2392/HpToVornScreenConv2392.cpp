/*
 * Turns the visible part of a Term2392's memory into a host screen record: cell text, a list of
 * attribute nodes, the cursor and status flags. Both public conversions run through Convert and
 * differ only in whether the help display may replace the screen. Convert walks the cells row by
 * row, keeps the current attribute word up to date from the line's marks and adds a node where the
 * word changes or a node is forced. The finished list is then put in screen order and adjusted. A
 * conversion also changes the model, since it uses up a pending bell.
 */
#include "hostemu/2392/HpToVornScreenConv2392.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/console/DebugInterface.h"
#include "foundation/util/oslStatus.h"
#include "hostemu/ConverterConsole.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/2392/Term2392.h"

namespace {

// Record flags the converter sets.
constexpr uint32_t kBlockOrFormatFlags = HSR_QUEUE | HSR_FRESH | HSR_PRINT | HSR_LOCAL;  // 0x192

// The attribute word a mark with an enhancement or field type gives, from the unprotected bits of the run.
uint32_t MarkWord(uint32_t current, uint16_t flags)
{
    // Only the protection state is carried over, so a mark replaces the enhancements before it and
    // does not add to them. A mark without enhancement bits ends the highlighting, and flags 0x5
    // in an unprotected run give HSA_UNPROTECTED, HSA_BL and HSA_BO.
    uint32_t word = current & HSA_UNPROTECTED;
    if (flags & 0x1) {
        word |= HSA_BL;
    }
    if (flags & 0x2) {
        word |= HSA_RE;
    }
    if (flags & 0x4) {
        word |= HSA_BO;
    }
    if (flags & Term2392::MK_SECURITY) {
        word |= HSA_NOECHO;
    }
    if (flags & Term2392::MK_PERMANENT_MODIFIED) {
        word |= HSA_MDT;
    }
    // Justification counts only together with numeric; MK_JUSTIFY alone sets nothing.
    if ((flags & Term2392::MK_JUSTIFY) && (flags & Term2392::MK_NUMERIC)) {
        word |= HSA_RJ;
    }
    if (flags & (Term2392::MK_NUMERIC | Term2392::MK_CONSTANT)) {
        word |= HSA_NUM;
    }
    return word;
}

}  // namespace

// Takes ownership of debug and puts a plain DebugBase in place of null, so m_debug can be used
// unchecked. The library and cfg are not deleted here, and a null library is caught in Convert.
HpToVornScreenConv2392::HpToVornScreenConv2392(VornScreenConversionIntf* library, HpScreenConverterCfg2392* cfg,
                                               DebugBase* debug)
    : m_library(library), m_cfg(cfg), m_debug(debug ? debug : new DebugBase())
{
}

HpToVornScreenConv2392::~HpToVornScreenConv2392()
{
    delete m_debug;
}

void HpToVornScreenConv2392::ConsoleCommand(const char* text)
{
    ConverterConsoleCommand(m_debug, text, "VORN screen converter debug level = %u.\n", "VORN screen converter commands",
                            "------------------------------");
}

// The control screen is converted as it is, even while the model has its help display on.
int32_t HpToVornScreenConv2392::ConvertControlScreen(uint16_t terminal, Term2392* model)
{
    return Convert(terminal, model, false);
}

int32_t HpToVornScreenConv2392::ConvertHostScreen(uint16_t terminal, Term2392* model)
{
    return Convert(terminal, model, true);
}

// Fills the terminal's record in place. A missing record and a null model both return
// OSL_OUT_OF_MEMORY.
int32_t HpToVornScreenConv2392::Convert(uint16_t terminal, Term2392* model, bool withHelp)
{
    HostScreenRecord* record = m_library ? m_library->GetHostScreen(terminal) : nullptr;
    if (!record) {
        m_debug->Oops("ConvertTelnetScreen: out of memory.\n");
        return OSL_OUT_OF_MEMORY;
    }
    if (!model) {
        m_debug->Oops("bp is NULL.\n");
        return OSL_OUT_OF_MEMORY;
    }
    Term2392& m = *model;
    if (withHelp && m.helpDisplay) {
        HelpScreen(record, m);
        return OSL_OK;
    }
    m_debug->Print(5, "Create, tnum = %d\n", terminal);
    // A node at position 0 exists from the start. The first cell then finds it and sets its word
    // instead of adding a second one.
    m_library->AddAttribute(record, 0, 0, 0);
    // Cell index of the cursor in the record: with 80 columns, row 2 and column 5 give 165.
    const int cursor = m.Row() * HOST_SCREEN_COLUMNS + m.Column();
    const bool format = m.formatMode;
    const bool blockPage = m.BlockPageMode();
    uint32_t runWord = 0;  // the word of the run the last node started
    for (int row = 0; row < HOST_SCREEN_ROWS; ++row) {
        uint8_t* text = record->text + row * HOST_SCREEN_COLUMNS;
        const int line = m.Top() + row;
        // Screen rows past the end of the model's memory are blanked and get no nodes, so the run
        // before them simply continues.
        if (line > m.Bottom() || line > Term2392::kLastLine) {
            std::memset(text, 0, HOST_SCREEN_COLUMNS);
            continue;
        }
        const Term2392::Line& l = m.MemoryLine(line);
        // The line as traced: what stands in a security field (a password the operator typed) shows as '*'.
        char traced[HOST_SCREEN_COLUMNS + 1];
        // Each row starts afresh: protected in format mode, unprotected otherwise. Enhancements of
        // the row above do not carry over.
        uint32_t word = format ? 0 : HSA_UNPROTECTED;
        int markIndex = 0;
        for (int column = 0; column < HOST_SCREEN_COLUMNS; ++column) {
            // Marks are consumed in step with the columns, so they must be sorted by column with
            // at most one per column. An index left on a passed column would match nothing more in
            // the row.
            if (markIndex < l.markCount && l.marks[markIndex].column == column) {
                const uint16_t flags = l.marks[markIndex].flags;
                ++markIndex;
                m_debug->Print(5, " Attr %02x @%d\n", flags, column);
                if (flags & Term2392::MK_ATTRIBUTE) {
                    word = MarkWord(word, flags);
                }
                // The field bits come after MarkWord, which only carries the old protection along.
                // A mark with both start and end leaves the cells protected, as the end is applied
                // last.
                if (format && (flags & Term2392::MK_FIELD_START)) {
                    word |= HSA_UNPROTECTED;
                }
                if (format && (flags & Term2392::MK_FIELD_END)) {
                    word &= ~HSA_UNPROTECTED;
                }
            }
            const int position = row * HOST_SCREEN_COLUMNS + column;
            // A node is forced at each row start and at the cursor even if the word is unchanged.
            // Outside format mode the margins get one too, the right margin only when it is not
            // the last column.
            const bool forced = column == 0 || position == cursor ||
                                (!format && (column == m.LeftMargin() ||
                                             (column == m.RightMargin() && m.RightMargin() != Term2392::kLastColumn)));
            if ((forced || word != runWord) && position < HOST_SCREEN_SIZE) {
                AttributeNode* last = record->attributes;
                // The head of the list is the newest node. If it already stands at this cell its
                // word is replaced, so a position does not get two nodes.
                if (last && last->position == position) {
                    last->attr = word;
                } else if (!m_library->AddAttribute(record, static_cast<uint16_t>(position), word, 0)) {
                    m_debug->Oops("ConvertTelnetScreen: no attribute nodes left\n");
                }
                runWord = word;
            }
            const uint8_t c = l.text[column];
            // The block separator goes out as an empty cell.
            text[column] = c == m.blockSeparator ? 0 : c;
            traced[column] = static_cast<char>((word & HSA_NOECHO) && c != 0 ? '*' : c);
        }
        traced[HOST_SCREEN_COLUMNS] = 0;
        m_debug->Print(4, "Line %d: %.80s\n", row, traced);
    }
    // The nodes were added newest first. The reversal puts them in screen order, which the loop
    // below relies on to find the last one on the screen.
    Vorn::ReverseAttributes(record);
    if (!blockPage) {
        // No automatic tab from the end of a row into the next one, nor from the end of the screen.
        AttributeNode* last = nullptr;
        for (AttributeNode* node = record->attributes; node; node = node->next) {
            if (node->position % HOST_SCREEN_COLUMNS == 0) {
                node->attr &= ~static_cast<uint32_t>(HSA_ATAB);
            }
            last = node;
        }
        if (last) {
            last->attr &= ~static_cast<uint32_t>(HSA_ATAB);
        }
    }
    record->cursor = static_cast<uint16_t>(cursor);
    // The separate column and row count from 1, while record->cursor counts from 0.
    record->cursorColumn = static_cast<uint8_t>(m.Column() + 1);
    record->cursorRow = static_cast<uint8_t>(m.Row() + 1);
    // Starts from the record's present status, so bits not handled below stay as they were.
    uint32_t flags = record->status;
    flags = m.keyboardLocked ? flags | HSR_LOCK : flags & ~static_cast<uint32_t>(HSR_LOCK);
    // The pending bell is cleared once it is passed on, so it rings for one record; the next
    // conversion takes the flag away again.
    if (m.bellPending) {
        flags |= HSR_BELL;
        m.bellPending = false;
    } else {
        flags &= ~static_cast<uint32_t>(HSR_BELL);
    }
    flags |= HSR_PASSTHRU;
    flags = (m.BlockMode() || format) ? flags | kBlockOrFormatFlags : flags & ~kBlockOrFormatFlags;
    record->status = flags;
    return OSL_OK;
}

// Draws the eight key labels as two blocks of three rows: two rows of label text and one of key
// names. Only rows 0 to 5 of the text are written here.
void HpToVornScreenConv2392::HelpScreen(HostScreenRecord* record, Term2392& m)
{
    m_library->AddAttribute(record, 0, 0, 0);
    auto row = [record](int r, const char* text) {
        uint8_t* out = record->text + r * HOST_SCREEN_COLUMNS;
        std::memset(out, 0, HOST_SCREEN_COLUMNS);
        // Copies without the terminating zero and no more than one row, so a long line cannot run
        // into the next.
        std::memcpy(out, text, std::strlen(text) < HOST_SCREEN_COLUMNS ? std::strlen(text) : HOST_SCREEN_COLUMNS);
    };
    for (int half = 0; half < 2; ++half) {
        const int k = half * 4;
        for (int part = 0; part < 2; ++part) {
            char line[96];
            // A label is 16 characters shown as two halves of 8. The precision in %8.8s stops the
            // read after 8, so the first half does not run on into the second.
            std::snprintf(line, sizeof line, " %8.8s  %8.8s  %8.8s  %8.8s ", m.Key(k).label + part * 8,
                          m.Key(k + 1).label + part * 8, m.Key(k + 2).label + part * 8, m.Key(k + 3).label + part * 8);
            // Block 1, part 1 lands on row 1 * 3 + 1 = 4, and its key names follow on row 5.
            row(half * 3 + part, line);
        }
        row(half * 3 + 2, half == 0 ? " ^- F1 -^  ^- F2 -^  ^- F3 -^  ^- F4 -^ "
                                    : " ^- F5 -^  ^- F6 -^  ^- F7 -^  ^- F8 -^ ");
    }
    // Unlocked whatever the model's keyboard state is, so that the operator can press the key that
    // takes the help away.
    record->status &= ~static_cast<uint32_t>(HSR_LOCK);
    record->status |= HSR_FRESH;
}
