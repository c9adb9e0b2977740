// The 5250 emulation's debug console: the library, transport, converter and telnet consoles behind their
// letters, debug levels for the emulation and its terminals, the emulation's data and key table, and the
// commands on one session (status bits, fields, buffer, read queue).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/console/DebugInterface.h"
#include "foundation/util/Ebcdic.h"
#include "hostemu/EmulationEntry.h"
#include "hostemu/TerminalBase.h"
#include "hostemu/TerminalTransportIntf.h"
#include "hostemu/5250/Emulation5250.h"
#include "hostemu/5250/IbmToVornScreenConverter.h"
#include "hostemu/5250/Sess5250Telnet.h"
#include "hostemu/5250/VornToIbmTermRespConverter.h"
#include "hostemu/5250/ibm5250TelnetHost.h"

namespace {

using TakenTerminal = TakenSessionTerminal<Sess5250Telnet>;

// The order fixes the order of the names in the session information, and the loop there runs over
// exactly these ten entries, so both must change together.
const uint32_t kStatusBits[] = {
    Sess5250::ST_LOCKED,      Sess5250::ST_ALARM,        Sess5250::ST_MASTER_MDT,    Sess5250::ST_FORM,
    Sess5250::ST_ALLDATA,     Sess5250::ST_PENDING_READ, Sess5250::ST_PENDING_WRITE, Sess5250::ST_UPDATE,
    Sess5250::ST_PENDING_RM,  Sess5250::ST_OUTPUT_ONLY,
};

// The console's "sS" letters and the status bit each sets (upper case) or clears (lower case).
struct StatusLetter {
    // Kept in lower case, because the typed letter is lowered before the comparison.
    char letter;
    uint32_t bit;
};
// Both a and b stand for the alarm bit. The letter d has no entry because the status command uses
// it for the AID.
const StatusLetter kStatusLetters[] = {
    {'a', Sess5250::ST_ALARM},         {'b', Sess5250::ST_ALARM},       {'f', Sess5250::ST_FORM},
    {'l', Sess5250::ST_LOCKED},        {'m', Sess5250::ST_MASTER_MDT},  {'r', Sess5250::ST_PENDING_READ},
    {'w', Sess5250::ST_PENDING_WRITE}, {'p', Sess5250::ST_PENDING_RM},
};

const char* YesNo(bool value)
{
    return value ? "Yes" : "No";
}

// A decimal number at *text, moving past it; -1 when there is none.
long Number(const char** text)
{
    // Tested first because strtol would also accept leading blanks and a sign; "-5" therefore
    // gives -1 and leaves the pointer where it was.
    if (!std::isdigit(static_cast<unsigned char>(**text))) {
        return -1;
    }
    char* end = nullptr;
    const long value = std::strtol(*text, &end, 10);
    *text = end;
    return value;
}

}  // namespace

// Dispatches on the first letter and ignores the length, so the text must be zero-terminated.
void Emulation5250::OwnConsole(const char* text, int)
{
    switch (text[0]) {
    case 'D':
    case 'd':
        // Gets the text with its letter, since upper and lower case mean different things there;
        // the other handlers get what follows the letter.
        DebugCommand(text);
        break;
    case 'E':
        if (m_cfg) {
            m_cfg->ToggleInternationalEbcdic();
            // The translation layout must follow the toggled setting, or text would still be
            // converted with the former one.
            Ebcdic_SelectBangLayout(m_cfg->IsInternationalEbcdic() ? 1 : 0);
        }
        // Prints the new state by way of the display command.
        EmulationCommand("e");
        break;
    case 'e':
        EmulationCommand(text + 1);
        break;
    case 's':
        SessionCommand(text + 1);
        break;
    default: {
        static const char* const kHelp[] = {
            "5250 Debugging Commands",
            "T...    (V)orn/H(T)ML Library Debugging Commands",
            "P...    trans(P)ort Library Debugging Commands",
            "N...    Scree(N) Convertion Library Debugging Commands",
            "R...    Terminal (R)esponse Library Debugging Commands",
            "C...    Telnet Library Debugging Commands",
            "e,E...  Emulation-specific Debugging Commands",
            "s...    Session-specific Debugging Commands",
            "d#      Change Emulation Debug Level",
            "D#t#,#  Change Terminal Debug Level for one or more terminals",
            "        [Set debug level to # for terminals # to #]",
            "vV      Version/Date Code",
            "t       Toggle Timestamping",
            "h,H,?   This message",
        };
        for (const char* line : kHelp) {
            m_debug->Printf("%s\n", line);
        }
        break;
    }
    }
}

// "d3" sets the emulation's level to 3 and "d" alone shows it. "D3" also sets the level for the
// whole terminal table, while "D3t5,8" touches terminals 5 to 8 and leaves the emulation's level
// alone.
void Emulation5250::DebugCommand(const char* text)
{
    const bool terminals = text[0] == 'D';
    const char* p = text + 1;
    const long level = Number(&p);
    // Without a number both forms only report the emulation's level.
    if (level < 0) {
        m_debug->Printf("Emulation Debug Level = %u\n", m_debug->GetLevel());
        return;
    }
    if (!terminals) {
        m_debug->SetLevel(static_cast<uint32_t>(level));
        m_debug->Printf("Emulation Debug Level Set To %ld\n", level);
        return;
    }
    if (!m_manager) {
        return;
    }
    const long tableFirst = m_manager->GetFirstTerminal();
    const long tableLast = m_manager->GetLastTerminal();
    long first = tableFirst;
    long last = tableLast;
    const bool range = *p == 't';
    if (range) {
        ++p;
        first = Number(&p);
        // Zero stands for no last terminal, so "D3t5" and "D3t5,0" both mean terminal 5 alone.
        last = 0;
        if (*p == ',') {
            ++p;
            last = Number(&p);
        }
        // The first terminal must lie within the table, whereas a last one that is too high is
        // merely cut back below.
        if (first < tableFirst || first > tableLast) {
            m_debug->Printf("First Tnum (%ld) out of range [%ld, %ld] for the Host\n", first, tableFirst, tableLast);
            return;
        }
        if (last != 0 && last < tableFirst) {
            m_debug->Printf("Last Tnum (%ld) out of range [%ld, %ld] for the Host\n", last, tableFirst, tableLast);
            return;
        }
        // Turns the zero into a range of one terminal; this must come after the range check, which
        // lets zero through.
        if (last <= 0) {
            last = first;
        }
        // With a table ending at 10, "D3t5,20" covers 5 to 10.
        if (last > tableLast) {
            last = tableLast;
        }
    } else {
        m_debug->SetLevel(static_cast<uint32_t>(level));
    }
    // The first argument tells whether the command named no range; first and last then still span
    // the table.
    SetTerminalLevels(!range, static_cast<uint32_t>(first), static_cast<uint32_t>(last),
                      static_cast<uint32_t>(level));
}

// Takes the text after the leading e, so "ei" arrives as "i" and a bare "e" arrives empty and
// prints the help.
void Emulation5250::EmulationCommand(const char* text)
{
    if (!m_cfg) {
        return;
    }
    switch (text[0]) {
    case 'e':
        m_debug->Printf("International EBCDIC = %s\n", YesNo(m_cfg->IsInternationalEbcdic()));
        break;
    case 'i':
    case 'I':
        m_debug->Printf("Emulation Data:\n");
        // Both ends are included, hence the 1 added: terminals 5 to 8 make 4.
        m_debug->Printf("First terminal: %d. Number of Terminals: %d.\n", m_cfg->GetFirstTerminal(),
                        m_cfg->GetLastTerminal() - m_cfg->GetFirstTerminal() + 1);
        m_debug->Printf("Telnet Connection: %s. WEC: %s. Default Colour: %s\n", YesNo(m_cfg->IsTelnet()),
                        m_cfg->IsEnhancedWec() ? "Screen" : "VORN Advisory",
                        m_cfg->IsDefaultColourGreen() ? "Green" : "Olvaren Defined");
        m_debug->Printf("Active Telnet Negotiations: %s\n", YesNo(m_cfg->IsActiveNegotiations()));
        m_debug->Printf("Maximum Sessions/Terminal: %d.\n", m_cfg->GetSessionsPerTerminal());
        break;
    case 'k':
        // Five keys to a line: the break follows keys 4, 9 and so on up to 69, so the table ends
        // with a finished line.
        for (uint32_t k = 0; k < 70; ++k) {
            m_debug->Printf("<FK%02u = 0x%02x> %s", k, m_cfg->GetAid(static_cast<uint8_t>(k)), k % 5 == 4 ? "\n" : "");
        }
        break;
    case 'W':
        m_debug->Printf("Enhanced WEC on\n");
        m_cfg->SetEnhancedWec(1);
        break;
    case 'w':
        m_debug->Printf("Enhanced WEC off\n");
        m_cfg->SetEnhancedWec(0);
        break;
    default:
        m_debug->Printf("5250 Emulation Debugging Commands\n");
        m_debug->Printf("e,E     International EBCDIC (E toggles it)\n");
        m_debug->Printf("i,I     Emulation data\n");
        m_debug->Printf("k       Function key table\n");
        m_debug->Printf("w       Enhanced WEC off\n");
        m_debug->Printf("W       Enhanced WEC on\n");
        m_debug->Printf("h,H,?   This message\n");
        break;
    }
}

// For "s3s1v" the text here is "3s1v": terminal 3, session 1, letter v.
void Emulation5250::SessionCommand(const char* text)
{
    // <terminal>s<session><letter>...
    const char* p = text;
    const long terminal = Number(&p);
    // Stays -1 when the second s is absent, so an incomplete command falls into the help below.
    long session = -1;
    if (*p == 's') {
        ++p;
        session = Number(&p);
    }
    // Sessions are numbered in an int8_t, so anything above 127 would change value in the cast.
    if (terminal < 0 || session < 0 || session > 127) {
        m_debug->Printf("5250 Session Debugging Commands\n");
        m_debug->Printf("s#s#c   close   s#s#o   connect   s#s#d#   debug level   s#s#s   information\n");
        m_debug->Printf("s#s#S?  status bits   s#s#a   attributes   s#s#b[a]   read queue   s#s#v[#]   buffer\n");
        return;
    }
    // Must outlive the uses of s below; it holds the terminal until the function returns.
    TakenTerminal taken(m_manager, static_cast<uint16_t>(terminal));
    Sess5250Telnet* s = taken.Session(static_cast<int8_t>(session));
    if (!s) {
        m_debug->Printf("Terminal %ld Session %ld Not Available [Error-%d]\n", terminal, session, OSL_NOT_FOUND);
        return;
    }
    Sess5250& stream = s->Stream();
    const char letter = *p;
    switch (letter) {
    case 'c':
        SendClose(static_cast<uint16_t>(terminal), static_cast<int8_t>(session));
        break;
    case 'o':
        SendConnect(static_cast<uint16_t>(terminal), static_cast<int8_t>(session));
        break;
    case 'd':
    case 'D': {
        ++p;
        // With no digits the level stays as it is and is only shown.
        const long level = Number(&p);
        if (level >= 0) {
            stream.SetDebugLevel(static_cast<uint32_t>(level));
        }
        m_debug->Printf("Debug Level for Terminal %ld = %u\n", terminal, stream.DebugLevel());
        break;
    }
    case 's': {
        const char* names[10];
        for (int i = 0; i < 10; ++i) {
            // A bit that is off, or one without a name, becomes an empty string, because the
            // format below needs ten valid pointers.
            const char* name = (stream.m_status & kStatusBits[i]) ? Sess5250::StatusName(kStatusBits[i]) : nullptr;
            names[i] = name ? name : "";
        }
        m_debug->Printf("Session Information [Term:%ld, Sess:%ld]\n", terminal, session);
        m_debug->Printf("Debug Level [for session]: %u\n", stream.DebugLevel());
        m_debug->Printf("Status: %s %s %s %s %s %s %s %s %s %s\n", names[0], names[1], names[2], names[3], names[4],
                        names[5], names[6], names[7], names[8], names[9]);
        // Bits 0x08 and 0x04 of the second control byte are read separately: 0x0C prints UNLOCK,
        // ALARM and 0x08 prints UNLOCK, NO ALARM.
        m_debug->Printf("Aid: 0x%02x. Control Bytes: 0x%02x 0x%02x (%s, %s).\n", stream.m_aid, stream.m_cc1,
                        stream.m_cc2, (stream.m_cc2 & 0x08) ? "UNLOCK" : "LOCK",
                        (stream.m_cc2 & 0x04) ? "ALARM" : "NO ALARM");
        break;
    }
    case 'S':
        SessionStatusCommand(s, p + 1);
        break;
    case 'a': {
        m_debug->Printf(" Screen Attributes:\n");
        for (IBM5250_Attr* f = stream.m_screen.FirstField(); f; f = f->Next()) {
            char markers[128];
            f->Markers(markers, sizeof markers);
            m_debug->Printf("\nAt Location [%u]:%s", f->position, markers);
        }
        m_debug->Printf("\n");
        break;
    }
    case 'b': {
        // What was typed into a non-display field never reaches the read queue: it holds host data only.
        const ByteBuffer* queue = stream.m_readQueue;
        // "ba" dumps the queue as text; b followed by anything else dumps it in hex.
        if (p[1] == 'a') {
            m_debug->TextDump(ByteBuffer_Data(queue), ByteBuffer_Length(queue), true);
        } else {
            m_debug->HexDump(ByteBuffer_Data(queue), ByteBuffer_Length(queue), true);
        }
        break;
    }
    case 'v':
        ShowBuffer(s, p + 1);
        break;
    default:
        m_debug->Printf("5250 Session Debugging Commands\n");
        break;
    }
}

// Changes the stream's status by letter: "L" sets the keyboard lock and "l" clears it. An unknown
// or missing letter changes nothing and prints the help.
void Emulation5250::SessionStatusCommand(Sess5250Telnet* s, const char* text)
{
    Sess5250& stream = s->Stream();
    const char letter = text[0];
    bool known = false;
    if (letter == 'd' || letter == 'D') {
        // The AID is read as hex and kept to one byte: "dF1" gives 0xF1, "d1F1" gives 0xF1 as
        // well, and "d" without digits gives 0.
        stream.m_aid = static_cast<uint32_t>(std::strtoul(text + 1, nullptr, 16)) & 0xFF;
        known = true;
    }
    for (const StatusLetter& l : kStatusLetters) {
        if (std::tolower(static_cast<unsigned char>(letter)) == l.letter && letter != 'd' && letter != 'D') {
            if (std::isupper(static_cast<unsigned char>(letter))) {
                stream.m_status |= l.bit;
            } else {
                stream.m_status &= ~l.bit;
            }
            known = true;
        }
    }
    if (!known) {
        m_debug->Printf("5250 Session Status Commands\n");
        m_debug->Printf("aA bB alarm  fF formatted  lL keyboard lock  mM master MDT  rR pending read\n");
        m_debug->Printf("wW pending write  pP pending read-modified  d<hex> AID\n");
        return;
    }
    // The library is told of the change only for the active session; for another one the bits
    // change without a notice.
    if (s->IsActive()) {
        HostScreenChanged(s->GetTerminalNumber(), nullptr, 0);
    }
}

// Prints a window of up to 75 columns of each row, starting at the column given in the text.
void Emulation5250::ShowBuffer(Sess5250Telnet* s, const char* text)
{
    IBM5250_Screen& screen = s->Stream().m_screen;
    // An empty text gives 0, and a column outside the screen also falls back to 0.
    int32_t start = std::atoi(text);
    if (start < 0 || start >= screen.Columns()) {
        start = 0;
    }
    m_debug->Printf("Buffer Dimensions: (%dx%d)\n", screen.Columns(), screen.Rows());
    m_debug->Printf("Buffer Address: %u, Cursor Address: %u IC Addr: %u\n", screen.BufferAddress(),
                    screen.CursorOffset(), screen.InsertCursor());
    // On 80 columns, start 0 shows <0-74>, while start 10 would reach 84 and is cut to <10-79>.
    m_debug->Printf("Display Range: <%d-%d>\n", start, start + 74 < screen.Columns() ? start + 74 : screen.Columns() - 1);
    // What was typed into a non-display field never shows.
    bool secret = false;
    // The secret flag is declared outside the loops because a field can run on into the next row;
    // only an attribute cell changes it.
    for (int32_t row = 0; row < screen.Rows(); ++row) {
        char line[82] = {};
        int32_t n = 0;
        // Scans from column 0 even when the window starts further right, so that an attribute to
        // the left of the window still sets the flag for the cells shown.
        for (int32_t c = 0; c < screen.Columns(); ++c) {
            // Cells are numbered row by row: row 2, column 5 on 80 columns is cell 165.
            const uint32_t p = static_cast<uint32_t>(row * screen.Columns() + c);
            char shown;
            if (screen.IsAttributeCell(p)) {
                IBM5250_Attr* f = screen.FindFieldAt(p);
                // An attribute cell with no field found ends the masking, just as a displayable
                // field does.
                secret = f && f->IsNonDisplay();
                shown = '#';
            } else {
                const uint8_t b = screen.CharAt(p);
                const uint8_t a = Ebcdic_ToAscii(b);
                // In a non-display field only cells with content turn into stars; nulls and EBCDIC
                // blanks (0x40) take the ordinary path. Elsewhere whatever is not printable ASCII
                // becomes a dot, so control codes cannot upset the console.
                shown = secret && b != 0 && b != 0x40 ? '*' : (a >= 0x20 && a < 0x7F ? static_cast<char>(a) : '.');
            }
            // At most 75 characters enter the zero-filled line, so it stays terminated without a
            // further step.
            if (c >= start && n < 75) {
                line[n++] = shown;
            }
        }
        m_debug->Printf("|%s|\n", line);
    }
}
