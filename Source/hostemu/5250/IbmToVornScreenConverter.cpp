/*
 * Turns a 5250 presentation space into the host screen record of one terminal: translated text,
 * HSR status flags, cursor and a list of attributes ascending by position. Both public conversions
 * run through Convert, which fills in text, status, cursor and attributes in that order, since the
 * attribute steps build on the status and cursor already in the record. A formatted screen gets
 * its attributes from the field records, each look worked out by LookOf; otherwise plain
 * unprotected fields are laid over the rows. The caller's status word is both input and output, as
 * bits may be cleared in it.
 */
#include "hostemu/5250/IbmToVornScreenConverter.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/console/DebugInterface.h"
#include "foundation/util/Ebcdic.h"
#include "foundation/util/oslStatus.h"
#include "hostemu/ConverterConsole.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/5250/Sess5250.h"

namespace {

// Switch double-byte text on and off inside passthrough data. On other screens CopyText gives them
// no special meaning and goes by the DBCS flag of the field records alone.
enum : uint8_t { SHIFT_OUT = 0x0E, SHIFT_IN = 0x0F };

}  // namespace

// Takes ownership of debug, or makes a default one so that m_debug is never null; library and cfg
// stay the caller's. The colour decision is made once here, so a terminal type changed later has
// no effect on this converter.
IbmToVornScreenConverter::IbmToVornScreenConverter(VornScreenConversionIntf* library, IbmScreenConverterCfg* cfg,
                                                   DebugBase* debug)
    : m_library(library), m_cfg(cfg), m_debug(debug ? debug : new DebugBase()),
      m_colour(cfg && cfg->GetTerminalType() && std::strcmp(cfg->GetTerminalType(), "IBM-3179-2") == 0)
{
}

IbmToVornScreenConverter::~IbmToVornScreenConverter()
{
    delete m_debug;
}

void IbmToVornScreenConverter::ConsoleCommand(const char* text)
{
    ConverterConsoleCommand(m_debug, text, "VORN screen converter debug level = %u.\n",
                            "Terminal Response Converter Commands", "------------------------------------");
}

// The cases cover 0x20 to 0x3F completely, so default is reached only by values outside that
// range. The four non-display values (low three bits set, such as 0x27) get no colour, whatever
// defaultGreen says.
uint8_t IbmToVornScreenConverter::ColourOf(uint8_t attribute, bool defaultGreen)
{
    switch (attribute) {
    case 0x20: case 0x21: case 0x24: case 0x25:
        return defaultGreen ? '2' : HSR_NO_COLOUR;
    case 0x22: case 0x23: case 0x26:
        return '7';
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E:
        return '1';
    case 0x27: case 0x2F: case 0x37: case 0x3F:
        return HSR_NO_COLOUR;
    case 0x30: case 0x31: case 0x34: case 0x35:
        return '6';
    case 0x32: case 0x33: case 0x36:
        return '3';
    case 0x38: case 0x39: case 0x3C: case 0x3D:
        return '5';
    case 0x3A: case 0x3B: case 0x3E:
        return '4';
    default:
        return defaultGreen ? '2' : HSR_NO_COLOUR;
    }
}

// Differs from ConvertHostScreen only in the cursor: the insert cursor is ignored here.
int32_t IbmToVornScreenConverter::ConvertControlScreen(uint16_t terminal, IBM5250_Screen* screen, uint32_t* status)
{
    return Convert(terminal, screen, status, false);
}

int32_t IbmToVornScreenConverter::ConvertHostScreen(uint16_t terminal, IBM5250_Screen* screen, uint32_t* status)
{
    return Convert(terminal, screen, status, true);
}

int32_t IbmToVornScreenConverter::Convert(uint16_t terminal, IBM5250_Screen* screen, uint32_t* status,
                                          bool hostScreen)
{
    // The size must match exactly because the record's text is filled cell by cell over the whole
    // screen.
    if (!screen || !status || screen->Size() != static_cast<uint32_t>(HOST_SCREEN_SIZE) || !screen->Plane(0)) {
        return OSL_BAD_PARAMETER;
    }
    HostScreenRecord* record = m_library ? m_library->GetHostScreen(terminal) : nullptr;
    if (!record) {
        m_debug->Oops("No host screen record for terminal %u\n", terminal);
        return OSL_NOT_FOUND;
    }
    CopyText(record, *screen);
    SetStatus(record, status);
    uint32_t cursor = screen->CursorOffset();
    // An insert cursor equal to the screen size means none is set, as after ResetFormatTable; the
    // buffer's own cursor then stands.
    if (hostScreen && screen->InsertCursor() < screen->Size()) {
        cursor = screen->InsertCursor();
    }
    record->cursor = static_cast<uint16_t>(cursor < screen->Size() ? cursor : 0);
    bool formatted = (*status & Sess5250::ST_FORM) != 0;
    if (formatted) {
        m_debug->Print(2, "CopyAttributes [formatted buffer]\n");
        // False means that no attribute was added. ST_FORM is then taken back, so that the caller
        // sees the screen as unformatted, and the fallback below supplies the fields.
        formatted = CopyAttributes(record, *screen);
        if (!formatted) {
            *status &= ~Sess5250::ST_FORM;
        }
    }
    if (!formatted) {
        UnformattedAttributes(record, *screen);
    }
    record->cursorColumn = static_cast<uint8_t>(screen->InsertColumn());
    record->cursorRow = static_cast<uint8_t>(screen->InsertRow());
    return OSL_OK;
}

void IbmToVornScreenConverter::CopyText(HostScreenRecord* record, IBM5250_Screen& screen)
{
    const uint8_t* plane0 = screen.Plane(0);
    const uint32_t size = screen.Size();
    const bool passthrough = m_cfg && m_cfg->IsPassthroughEnabled() && screen.IsPassthroughScreen();
    bool dbcs = false;
    bool shifted = false;
    IBM5250_Attr* next = screen.FirstField();
    for (uint32_t p = 0; p < size; ++p) {
        while (next && next->position < p) {
            next = next->Next();
        }
        // The flag holds from this record until the next one, so dbcs is deliberately not reset
        // for the cells between them.
        if (next && next->position == p) {
            dbcs = next->IsDbcs();
        }
        if (screen.IsAttributeCell(p)) {
            record->text[p] = 0;
            continue;
        }
        const uint8_t c = plane0[p];
        if (passthrough) {
            if (c == SHIFT_OUT) {
                shifted = true;
            } else if (c == SHIFT_IN) {
                shifted = false;
            }
        }
        // Double-byte cells are copied raw, since a single-byte translation would destroy them.
        // The shift-out itself is copied raw too, because shifted is already true when it gets
        // here.
        if (dbcs || shifted) {
            record->text[p] = c;
            continue;
        }
        uint8_t a = Ebcdic_ToAscii(c);
        // Control codes 1 to 31 become a question mark, except 12 (form feed). Zero passes
        // unchanged, and passthrough data keeps its control codes.
        if (!passthrough && a >= 1 && a <= 31 && a != 12) {
            m_debug->Oops("Bad ebcdic to ascii conversion @%04u=%02x", p, c);
            a = '?';
        }
        record->text[p] = a;
    }
}

void IbmToVornScreenConverter::SetStatus(HostScreenRecord* record, uint32_t* status)
{
    if (!m_cfg || m_cfg->IsTelnet()) {
        *status &= ~Sess5250::ST_PENDING_WRITE;
    }
    // Starts from the record's previous flags, so bits not set or cleared below survive the
    // update.
    uint32_t flags = record->status;
    auto set = [&flags](uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); };
    const bool alarm = (*status & Sess5250::ST_ALARM) != 0;
    set(HSR_LOCK, (*status & Sess5250::ST_LOCKED) != 0);
    set(HSR_QUEUE | HSR_PRINT | HSR_LOCAL, true);
    set(HSR_FLUSHQ | HSR_BELL, alarm);
    set(HSR_RCV, false);
    set(HSR_PASSTHRU, (*status & Sess5250::ST_PASSTHRU_UPDATE) != 0);
    record->status = flags;
}

// Collects the look of one field: HSA bits in word, up to two rendition codes and a colour. On a
// colour terminal the high-intensity and blink bits act through ColourOf instead of as bold and
// blink, except for the three blinking values tested below.
IbmToVornScreenConverter::FieldLook IbmToVornScreenConverter::LookOf(const IBM5250_Attr& field)
{
    FieldLook look{0, {0, 0, 0}, 0, HSR_NO_COLOUR};
    // Keeps the first two codes and drops later ones, so the order of the calls is the priority.
    // Without colour, 0x2B (reverse, high, blink) gives "32", and blink shows only in word.
    auto code = [&look](char c) {
        if (look.codeCount < 2) {
            look.codes[look.codeCount++] = c;
            look.codes[look.codeCount] = 0;
        }
    };
    uint32_t w = 0;
    const uint8_t a = field.attribute;
    if (field.IsDbcs()) {
        w |= HSA_DBCS;
    }
    if (field.IsInputField()) {
        if (!field.IsBypass()) {
            w |= HSA_EN;
            if (!(field.ffw[1] & IBM5250_Attr::FFW2_FIELD_EXIT_REQUIRED)) {
                w |= HSA_ATAB;
            }
            if (field.IsAutoEnter()) {
                w |= HSA_XMT;
            }
            const uint8_t type = field.FieldType();
            if (type == 2 || type == 3 || type == 5 || type == 7) {
                w |= HSA_NUM;
            }
            if (field.ffw[1] & IBM5250_Attr::FFW2_MANDATORY_ENTER) {
                w |= HSA_ME;
            }
        }
        // Fill applies to bypass fields too, unlike the entry flags above.
        if (field.Fill() == IBM5250_Attr::FILL_BLANK) {
            w |= HSA_RJ;
        } else if (field.Fill() == IBM5250_Attr::FILL_ZERO) {
            w |= HSA_RJ | HSA_ZF;
        }
    }
    // Non-display is the three low bits together, not reverse, high intensity and underline at once.
    const bool hidden = field.IsNonDisplay();
    // Needs HSA_EN settled first. With attribute 0x27 an entry field is NOECHO, so it can still be
    // typed into, while an output or bypass field is switched OFF.
    if (hidden) {
        w |= (w & HSA_EN) ? HSA_NOECHO : HSA_OFF;
    }
    if ((a & IBM5250_Attr::ATTR_REVERSE) && !hidden) {
        w |= HSA_RE;
        code('3');
    }
    if (!m_colour) {
        if ((a & IBM5250_Attr::ATTR_HIGH) && !hidden) {
            w |= HSA_BO;
            code('2');
        }
        if (a & IBM5250_Attr::ATTR_BLINK) {
            w |= HSA_BL;
            code('1');
        }
    } else if (a == 0x2A || a == 0x2B || a == 0x2E) {
        w |= HSA_BL;
        code('1');
    }
    if (field.IsMdt()) {
        w |= HSA_MDT;
    }
    if ((a & IBM5250_Attr::ATTR_UNDERLINE) && !hidden) {
        m_debug->Print(4, "Underline mapped to ");
        switch (m_cfg ? m_cfg->GetUnderlineRemap() : 0) {
        case 1:
            m_debug->Print(4, "Blink\n");
            w |= HSA_BL;
            break;
        case 2:
            m_debug->Print(4, "Bold\n");
            w |= HSA_BO;
            break;
        case 3:
            m_debug->Print(4, "Reverse\n");
            w |= HSA_RE;
            break;
        default:
            m_debug->Print(4, "nothing\n");
            break;
        }
        code('4');
    }
    // A lone code other than underline is dropped because its word bit already says the same: 0x21
    // leaves HSA_RE and no codes. Underline has no word bit of its own, so 0x24 keeps "4".
    if (look.codeCount == 1 && look.codes[0] != '4') {
        look.codeCount = 0;
        look.codes[0] = 0;
    }
    look.word = w;
    look.colour = m_colour ? ColourOf(a, !m_cfg || m_cfg->IsDefaultColourGreen()) : HSR_NO_COLOUR;
    if (m_colour && (a < 0x20 || a > 0x3F)) {
        m_debug->Print(2, "Illegal color number 0x%x. Normal Green will be used instead\n", a);
    }
    return look;
}

// Returns false when nothing was added, leaving the list for UnformattedAttributes to fill.
// HSR_MDT is raised in the record if a field has its MDT on.
bool IbmToVornScreenConverter::CopyAttributes(HostScreenRecord* record, IBM5250_Screen& screen)
{
    bool added = false;
    FieldLook last{0, {0, 0, 0}, 0, HSR_NO_COLOUR};
    for (IBM5250_Attr* f = screen.FirstField(); f; f = f->Next()) {
        if (f->position >= screen.Size()) {
            continue;
        }
        m_debug->Print(4, "@%04u:F#=%02u:R#=%02u:Sz=%04u:A=%02x:F1=%02x:F1=%02x,\n", f->position, f->number,
                       f->resequence, f->length, f->attribute, f->ffw[0], f->ffw[1]);
        const FieldLook look = LookOf(*f);
        if (look.word & HSA_MDT) {
            record->status |= HSR_MDT;
        }
        if (m_library->AddAttributeEx(record, static_cast<uint16_t>(f->position), look.word, look.colour,
                                      HSR_NO_COLOUR, look.codes, look.codeCount, 1)) {
            added = true;
        }
        last = look;
    }
    if (!added) {
        return false;
    }
    // The walk adds in ascending order and the library puts new attributes in front, so the list
    // must be turned round before its head can be taken as the lowest position. With records at
    // 100 and 111, the head is then 100 and the look of 111 is added at 0.
    Vorn::ReverseAttributes(record);
    if (record->attributes && record->attributes->position != 0) {
        // The last field wraps round the end of the buffer: its look also starts the screen.
        m_library->AddAttributeEx(record, 0, last.word, last.colour, HSR_NO_COLOUR, last.codes, last.codeCount, 0);
    }
    return true;
}

// Reads record->cursor, so Convert must have stored it first.
void IbmToVornScreenConverter::UnformattedAttributes(HostScreenRecord* record, IBM5250_Screen& screen)
{
    const uint32_t cursor = record->cursor;
    // Every row starts a field, and so does the cursor. The cells under a non-display attribute stay hidden
    // without a format table too: each run of them is a field of its own that does not echo, so the terminal
    // never shows what is typed there and the traces of the reply mask it.
    const std::vector<bool> hidden = screen.HiddenCells();
    const uint32_t size = screen.Size() < static_cast<uint32_t>(HOST_SCREEN_SIZE) ? screen.Size()
                                                                                  : static_cast<uint32_t>(HOST_SCREEN_SIZE);
    // Added from the end so that the list comes out ascending.
    for (uint32_t p = size; p-- > 0;) {
        // One test per cell, so a cursor in column 0 still adds a single field. With a non-display
        // record at 100 and the next at 106, cells 101 to 105 are hidden: fields start at 101 and
        // 106, and a row starting inside such a run stays hidden.
        const bool starts = p % HOST_SCREEN_COLUMNS == 0 || p == cursor || (p > 0 && hidden[p] != hidden[p - 1]);
        if (starts) {
            m_library->AddAttribute(record, static_cast<uint16_t>(p),
                                    hidden[p] ? HSA_UNPROTECTED | HSA_NOECHO : HSA_UNPROTECTED, 0);
        }
    }
}
