/*
 * Fills the library's host screen record from a 3270 session's screen in one pass: text first,
 * then the status flags, then the list of field attributes, then the cursor. A formatted buffer
 * yields one attribute word per 3270 field, while an unformatted one gets a made-up unprotected
 * field for each row. The record belongs to the library and is changed in place, so bits and cells
 * that a step does not set keep what they held. The session's status word is read for the flags
 * and loses its formatted bit when the buffer has no attributes.
 */
#include "hostemu/3270/IbmToVornScreenConv3274.h"

#include <cstdlib>

#include "foundation/console/DebugInterface.h"
#include "foundation/util/Ebcdic.h"
#include "foundation/util/oslStatus.h"
#include "hostemu/ConverterConsole.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/3270/Sess3274.h"

namespace {

// Tells whether a converted character is unfit for the record. Null and form feed (0x0C) pass,
// since both may stand in the text; the other codes below 0x20 and 0x7F do not.
bool IsControl(uint8_t c)
{
    return (c < 0x20 || c == 0x7F) && c != 0x00 && c != 0x0C;
}

}  // namespace

// Without a printer the converter makes its own, so the other methods can use m_debug without a
// null test.
IbmToVornScreenConv3274::IbmToVornScreenConv3274(VornScreenConversionIntf* library, IbmScreenConverterCfg3274* cfg,
                                                 DebugBase* debug)
    : m_library(library), m_cfg(cfg), m_debug(debug ? debug : new DebugBase())
{
}

IbmToVornScreenConv3274::~IbmToVornScreenConv3274()
{
    delete m_debug;
}

void IbmToVornScreenConv3274::ConsoleCommand(const char* text)
{
    ConverterConsoleCommand(m_debug, text, "VORN screen converter debug level = %u.\n", "VORN screen converter commands",
                            "------------------------------");
}

int32_t IbmToVornScreenConv3274::ControlScreenToVorn(uint16_t terminal, IBM3274_Screen* screen, uint32_t* status)
{
    HostScreenRecord* record = m_library ? m_library->GetHostScreen(terminal) : nullptr;
    // The size test guards the loops below: CopyText runs to HOST_SCREEN_SIZE over both the record
    // and the planes, so a screen of another size must not get past here.
    if (!record || !screen || !status || screen->Size() != static_cast<uint32_t>(HOST_SCREEN_SIZE)) {
        return OSL_OUT_OF_MEMORY;
    }
    CopyText(record, *screen);
    SetHostScreenStatus(record, *screen, *status);
    if (screen->IsFormatted()) {
        m_debug->Print(5, "CopyAttributes [formatted buffer]\n");
        if (!CopyAttributes(record, *screen)) {
            m_debug->Oops("CopyAttributes: no attribute nodes left\n");
        }
    } else {
        *status &= ~Sess3274::ST_FORMATTED;
        m_debug->Print(5, "Unformatted Buffer\n");
        UnformattedAttributes(record, *screen);
    }
    const uint32_t cursor = screen->CursorOffset();
    // The record holds the cursor twice, as an offset from 0 and as row and column from 1: offset
    // 85 becomes row 2, column 6.
    record->cursor = static_cast<uint16_t>(cursor);
    record->cursorColumn = static_cast<uint8_t>(cursor % HOST_SCREEN_COLUMNS + 1);
    record->cursorRow = static_cast<uint8_t>(cursor / HOST_SCREEN_COLUMNS + 1);
    return OSL_OK;
}

// Converts the text cell by cell. Attribute positions are skipped, so the record's cell there is
// left as it was.
void IbmToVornScreenConv3274::CopyText(HostScreenRecord* record, IBM3274_Screen& screen)
{
    const uint8_t* plane0 = screen.Plane(0);
    const bool fujitsu = m_cfg && m_cfg->IsFujitsu();
    // The positions before the first attribute belong to the last field, which wraps around the end.
    bool dbcsField = screen.IsFormatted() && screen.IsDbcs(screen.LastAttribute());
    for (uint32_t p = 0; p < static_cast<uint32_t>(HOST_SCREEN_SIZE); ++p) {
        if (screen.IsAttribute(p)) {
            dbcsField = screen.IsDbcs(p);
            // With the Fujitsu setting, a marked position that is also extended and not
            // double-byte carries a character of its own, so it is converted like text.
            if (!(fujitsu && screen.IsExtended(p) && !dbcsField)) {
                continue;
            }
        }
        // Double-byte text takes two cells a character, so its bytes are copied raw; the
        // single-byte table would garble them.
        if (dbcsField) {
            record->text[p] = plane0[p];
            continue;
        }
        uint8_t c = Ebcdic_ToAscii(plane0[p]);
        if (IsControl(c)) {
            m_debug->Print(3, "from_host: bad ebcdic to ascii conversion @%04u=%02x\n", p, plane0[p]);
            c = '?';
        }
        record->text[p] = c;
    }
}

// Starts from the record's present flags and changes just the bits named here, so the others
// survive the conversion.
void IbmToVornScreenConv3274::SetHostScreenStatus(HostScreenRecord* record, IBM3274_Screen& screen, uint32_t status)
{
    m_debug->Print(7, "SetHostScreenStatus\n");
    uint32_t flags = record->status;
    auto set = [&flags](uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); };
    const bool alarm = (status & Sess3274::ST_ALARM) != 0;
    set(0x001, (status & Sess3274::ST_LOCKED) != 0);
    // In SCS mode bit 0x004 is set whatever the alarm says; otherwise it follows the alarm, as
    // 0x008 does in both modes.
    if (status & Sess3274::ST_SCS) {
        set(0x002 | 0x080 | 0x100, false);
        set(0x004, true);
    } else {
        set(0x002 | 0x080 | 0x100, true);
        set(0x004, alarm);
    }
    set(0x008, alarm);
    set(0x010, screen.Cleared() != 0);
    set(0x200, screen.m_writeHadData != 0);
    if (!screen.m_writeHadData) {
        m_debug->Print(5, "W or EW command without Data [pass attribute will not be set]\n");
    }
    set(0x040, false);
    record->status = flags;
}

// Builds the word in two steps: first the kind of field, then the display bits ORed on top. A
// protected field of normal display stays 0. Attribute 0x0C gives HSA_UNPROTECTED with HSA_NOECHO,
// and 0x2C gives HSA_OFF with HSA_NOECHO.
uint32_t IbmToVornScreenConv3274::AttributeWord(IBM3274_Screen& screen, uint32_t p, uint32_t previous)
{
    uint32_t word = 0;
    if (screen.IsDbcs(p)) {
        word = (previous & ~0x002u) | HSA_DBCS;
    } else if (!screen.IsProtected(p)) {
        word = screen.IsNumeric(p) ? HSA_UNPROTECTED_NUM : HSA_UNPROTECTED;
    } else if (screen.IsNonDisplay(p)) {
        word = HSA_OFF;
    }
    if (screen.IsIntensified(p)) {
        word |= HSA_EMPH | HSA_BO;
    } else if (screen.IsDetectable(p)) {
        word |= HSA_EMPH | HSA_BL;
    } else if (screen.IsNonDisplay(p)) {
        word |= HSA_NOECHO;
    }
    if (screen.IsReverse(p)) {
        word |= HSA_RE;
    }
    if (screen.IsBlink(p)) {
        word |= HSA_BL;
    }
    if (screen.IsDbcs(p)) {
        word |= HSA_DBCS;
    }
    return word;
}

// Adds one node per attribute in ascending order, handing each word on as the next one's previous.
// A failed addition is remembered in ok, but the walk goes on, so later fields still get their
// chance.
bool IbmToVornScreenConv3274::CopyAttributes(HostScreenRecord* record, IBM3274_Screen& screen)
{
    const bool fujitsu = m_cfg && m_cfg->IsFujitsu();
    const uint32_t size = screen.Size();
    uint32_t previous = 0;
    uint32_t first = size;
    bool ok = true;
    for (uint32_t p = screen.NextAttribute(0); p < size; p = screen.NextAttribute(p + 1)) {
        const uint32_t word = AttributeWord(screen, p, previous);
        const bool fujitsuDbcs = fujitsu && screen.IsDbcs(p);
        const int8_t occupies = screen.IsDetectable(p) || !fujitsuDbcs ? 1 : 0;
        ok = m_library->AddAttribute(record, static_cast<uint16_t>(p), word, occupies) != nullptr && ok;
        previous = word;
        if (first == size) {
            first = p;
        }
    }
    // Additions go to the front of the list, so the ascending walk leaves it backwards. It has to
    // be turned before the node for position 0 is added, which then lands at the head.
    Vorn::ReverseAttributes(record);
    if (first != 0 && first < size) {
        // The last field wraps around the end of the buffer: its word also starts the screen.
        ok = m_library->AddAttribute(record, 0, previous, 0) != nullptr && ok;
    }
    return ok;
}

// Gives an unformatted screen 24 unprotected row fields. A cursor inside a row starts one more
// field there: with the cursor at 85, row 1 has nodes at 80 and 85. At column 0 the row's own node
// already serves.
void IbmToVornScreenConv3274::UnformattedAttributes(HostScreenRecord* record, IBM3274_Screen& screen)
{
    const uint32_t cursor = screen.CursorOffset();
    const bool cursorField = cursor % HOST_SCREEN_COLUMNS != 0 && cursor < static_cast<uint32_t>(HOST_SCREEN_SIZE);
    // Added from the end so that the list comes out ascending.
    for (int row = HOST_SCREEN_ROWS - 1; row >= 0; --row) {
        const uint32_t start = static_cast<uint32_t>(row) * HOST_SCREEN_COLUMNS;
        if (cursorField && cursor / HOST_SCREEN_COLUMNS == static_cast<uint32_t>(row)) {
            m_library->AddAttribute(record, static_cast<uint16_t>(cursor), HSA_UNPROTECTED, 0);
        }
        m_library->AddAttribute(record, static_cast<uint16_t>(start), HSA_UNPROTECTED, 0);
    }
}
