// The HP 2392 emulation's debug console: the emulation's own commands (information, the terminals' models shown
// and changed) and the consoles of the parts it is made of.
#include "hostemu/2392/Emulation2392.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/console/DebugInterface.h"
#include "hostemu/EmulationEntry.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/2392/HpToVornScreenConv2392.h"
#include "hostemu/2392/Sess2392Telnet.h"
#include "hostemu/2392/VornToHpTermRespConv2392.h"
#include "hostemu/2392/hp2392TelnetHost.h"

namespace {

using Taken = TakenSessionTerminal<Sess2392Telnet>;

// The highest terminal number a command may name.
constexpr long kMaxTerminal = 3840;

// What a matched command does. SetCommand concerns the whole emulation and names no terminal; the
// others act on the terminal number parsed from the input.
enum class Action { ShowScreen, ShowStatus, ShowFunctions, SetCommand, SetMode, SetBlockSep, SetFieldSep,
                    SetLocked, SetDc1, SetDc2, SetPending };

struct CommandSyntax {
    const char* syntax;
    const char* hint;
    Action action;
};

// In a syntax, the letters before '*' are the shortest accepted abbreviation of a word, '#' a terminal number
// and %l, %n, %s a parameter (yes/no/on/off, a number, a text) given after '=' or a blank.
const CommandSyntax kCommands[] = {
    {"sh*ow t*erm# sc*reen", nullptr, Action::ShowScreen},
    {"sh*ow t*erm# st*atus", nullptr, Action::ShowStatus},
    {"sh*ow t*erm# f*unction", nullptr, Action::ShowFunctions},
    {"se*t c*ommand%l", "<Yes, No>", Action::SetCommand},
    {"se*t t*erm# m*ode%s", "<character,block,line,page,<no>forms,<no>insert\n\t\t,<no>inh,<no>idc2,<no>auto_lf>",
     Action::SetMode},
    {"se*t t*erm# blk*sep%n", "<0-127, default=30>", Action::SetBlockSep},
    {"se*t t*erm# fld*sep%n", "<0-127, default=31>", Action::SetFieldSep},
    {"se*t t*erm# lo*cked%l", "<Yes, No>", Action::SetLocked},
    {"se*t t*erm# dc1%l", "<Yes, No>", Action::SetDc1},
    {"se*t t*erm# dc2%l", "<Yes, No>", Action::SetDc2},
    {"se*t t*erm# xp*end%n", nullptr, Action::SetPending},
};

// What one syntax took from the input. The kind tells which value was filled in: flag for 'l',
// number for 'n', text for 's'. A failed match may leave some members already set, so a fresh
// object is needed for each syntax tried.
struct Parsed {
    bool hasTerminal = false;
    long terminal = 0;
    char kind = 0;  // 'l', 'n', 's' or 0
    bool flag = false;
    long number = 0;
    char text[128] = {};
};

// No means the words don't fit, so another syntax may. The last three mean the words fitted up to
// a number or parameter that was absent or wrong, which makes a better message than "Invalid
// command".
enum class Match { Yes, No, NeedNumber, NeedParameter, BadSyntax };

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    return p;
}

// Matches one word of a syntax (up to a blank or its end) at *input.
Match MatchWord(const char*& pattern, const char*& input, Parsed& out)
{
    char word[24] = {};
    size_t length = 0;
    size_t minimum = 0;
    bool star = false;
    // Splits the pattern word into its letters and its shortest form: "sh*ow" gives the word
    // "show" and a minimum of 2.
    while (*pattern && *pattern != ' ' && *pattern != '#' && *pattern != '%') {
        if (*pattern == '*') {
            minimum = length;
            star = true;
        } else if (length + 1 < sizeof word) {
            word[length++] = *pattern;
        }
        ++pattern;
    }
    // A word without a star must be typed in full, as with "dc1", whose minimum is 3.
    if (!star) {
        minimum = length;
    }
    input = SkipBlanks(input);
    size_t k = 0;
    // Only the input is lowered, so the words in the syntax table must be written in lower case.
    while (k < length && input[k] && std::tolower(static_cast<unsigned char>(input[k])) == word[k]) {
        ++k;
    }
    // A letter after the matched part means a different word: "shox" matches three letters of
    // "show" and is refused at the 'x'. A digit may follow, which lets "t5" stand for "term 5".
    if (k < minimum || k == 0 || std::isalpha(static_cast<unsigned char>(input[k]))) {
        return Match::No;
    }
    input += k;
    if (*pattern == '#') {
        ++pattern;
        input = SkipBlanks(input);
        char* end = nullptr;
        // Base 0 lets the prefix choose the base: "t16" and "t0x10" both name terminal 16, while a
        // leading zero means octal, so "t010" is terminal 8.
        const long n = std::strtol(input, &end, 0);
        if (end == input) {
            return Match::NeedNumber;
        }
        out.hasTerminal = true;
        out.terminal = n;
        input = end;
    }
    if (*pattern == '%') {
        out.kind = pattern[1];
        // Steps over the kind letter as well, but not past the end of a syntax that stops at the
        // '%'.
        pattern += pattern[1] ? 2 : 1;
        input = SkipBlanks(input);
        // The equals sign is optional and may have blanks around it, so "dc1=yes", "dc1 = yes" and
        // "dc1 yes" read the same.
        if (*input == '=') {
            input = SkipBlanks(input + 1);
        }
        if (!*input) {
            return Match::NeedParameter;
        }
        switch (out.kind) {
        case 'l': {
            char value[8] = {};
            size_t n = 0;
            // Collects up to seven characters in lower case, which is ample for the four accepted
            // words; longer input can't equal one of them.
            while (input[n] && input[n] != ' ' && n + 1 < sizeof value) {
                value[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(input[n])));
                ++n;
            }
            if (!std::strcmp(value, "yes") || !std::strcmp(value, "on")) {
                out.flag = true;
            } else if (!std::strcmp(value, "no") || !std::strcmp(value, "off")) {
                out.flag = false;
            } else {
                return Match::NeedParameter;
            }
            input += std::strlen(input);
            break;
        }
        case 'n': {
            char* end = nullptr;
            // Base 0 again, so a separator can be given as 30 or as 0x1e.
            out.number = std::strtol(input, &end, 0);
            if (end == input) {
                return Match::NeedNumber;
            }
            input = end;
            break;
        }
        case 's':
            // Takes the whole rest of the line, blanks and commas included, because SetModeCommand
            // splits the list itself. At most 127 characters are kept.
            std::snprintf(out.text, sizeof out.text, "%s", input);
            input += std::strlen(input);
            break;
        default:
            return Match::BadSyntax;
        }
    }
    return Match::Yes;
}

// Matches the syntax word by word and stops at the first word that doesn't give Yes. With "sh t5
// st", the status syntax matches with terminal 5, while the screen syntax fails because "st"
// shares only one letter with "sc*reen", which needs two. "show t" gives NeedNumber.
Match MatchCommand(const char* syntax, const char* input, Parsed& out)
{
    const char* pattern = syntax;
    while (*pattern) {
        const Match m = MatchWord(pattern, input, out);
        if (m != Match::Yes) {
            return m;
        }
        pattern = SkipBlanks(pattern);
    }
    // Input left over after the last word means the command is a different one, or not valid.
    return *SkipBlanks(input) ? Match::No : Match::Yes;
}

// The syntax as the help shows it: '*' removed, '#' as "<number>", a parameter as "=" and its hint.
void ShowSyntax(DebugBase* debug, const CommandSyntax& c)
{
    char line[256];
    size_t n = 0;
    // Keeps 40 characters in reserve, enough for "<number>" and the closing zero after the loop.
    for (const char* p = c.syntax; *p && n + 40 < sizeof line; ++p) {
        if (*p == '*') {
            continue;
        }
        if (*p == '#') {
            n += static_cast<size_t>(std::snprintf(line + n, sizeof line - n, "<number>"));
        } else if (*p == '%' && p[1]) {
            // A hint from the table goes before the general text for the kind. So "se*t
            // c*ommand%l" is shown as "set command=<Yes, No>", and "xp*end%n", which has no hint,
            // as "xpend=value".
            const char* shown = c.hint ? c.hint : p[1] == 'n' ? "value" : p[1] == 's' ? "string" : "<Yes,No,On,Off>";
            n += static_cast<size_t>(std::snprintf(line + n, sizeof line - n, "=%s", shown));
            // Skips the kind letter, which would otherwise be shown as part of the syntax.
            ++p;
        } else {
            line[n++] = *p;
        }
    }
    line[n] = 0;
    debug->Printf("%s\n", line);
}

const char* YesNo(bool b)
{
    return b ? "Yes" : "No";
}

// Whether the comma-separated word names the keyword, abbreviated to at least `minimum` letters.
bool IsWord(const char* word, size_t length, const char* keyword, size_t minimum)
{
    // The upper limit also keeps the loop within the keyword. With a minimum of 2, "bl" names
    // "block" but "b" does not.
    if (length < minimum || length > std::strlen(keyword)) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(word[i])) != keyword[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Acts on the first character: 'E' or 'e' passes the rest on to EmulationCommand, and 'd' sets the
// trace level. Other input that arrives here, an empty line included, prints the list of commands.
void Emulation2392::OwnConsole(const char* text, int)
{
    switch (text[0]) {
    case 'E':
    case 'e':
        EmulationCommand(text + 1);
        break;
    case 'd': {
        // strtoul gives 0 when no digits follow, so a bare "d" sets level 0.
        const unsigned level = static_cast<unsigned>(std::strtoul(text + 1, nullptr, 10));
        m_debug->SetLevel(level);
        m_debug->Printf("Emulation Debug Level Set To:%d\n", level);
        break;
    }
    default:
        m_debug->Printf("\n");
        m_debug->Printf("2392 Debugging Commands\n");
        m_debug->Printf("T...    (V)orn/H(T)ML Library Debugging Commands\n");
        m_debug->Printf("P...    trans(P)ort Library Debugging Commands\n");
        m_debug->Printf("S...    (S)creen Convertion Library Debugging Commands\n");
        m_debug->Printf("R...    Terminal (R)esponse Library Debugging Commands\n");
        m_debug->Printf("C...    Telnet Library Debugging Commands\n");
        m_debug->Printf("E...    Emulation specific command\n");
        m_debug->Printf("d#      Change Emulation Debug Level\n");
        m_debug->Printf("vV      Version/Date Code\n");
        m_debug->Printf("t       Toggle Timestamping\n");
        m_debug->Printf("h,H,?   This message\n");
        break;
    }
}

// Tries the information and help requests first, then each row of the syntax table in order; the
// first row that matches is carried out and ends the command. If none matches, the message comes
// from the first row that got as far as a number or parameter.
void Emulation2392::EmulationCommand(const char* text)
{
    text = SkipBlanks(text);
    // The letter counts only when it stands alone; with more text behind it, the input goes on to
    // the syntax table.
    if ((text[0] == 'i' || text[0] == 'I') && !*SkipBlanks(text + 1)) {
        m_debug->Printf("Emulation Data:\n");
        m_debug->Printf("First terminal: %d. Number of Terminals: %d.\n", m_cfg->GetFirstTerminal(),
                        m_cfg->GetLastTerminal() - m_cfg->GetFirstTerminal() + 1);
        m_debug->Printf("Telnet Connection: %s. \n", YesNo(m_cfg->UsesTelnet()));
        m_debug->Printf("Active Telnet Negotiations: %s\n", YesNo(m_cfg->UsesActiveNegotiations()));
        m_debug->Printf("Maximum Sessions/Terminal: %d.\n", m_cfg->GetSessionsPerTerminal());
        m_debug->Printf("Terminal Display Timeout: %d.\n", m_displayTimeout);
        return;
    }
    if (text[0] == '?') {
        m_debug->Printf("\n\n");
        m_debug->Printf("[2392 Emulation Debugging Commands]\n");
        m_debug->Printf("i,I               Emulation Information\n");
        // The help is made from the table the parser uses, so a new row appears in both without
        // further work.
        for (const CommandSyntax& c : kCommands) {
            ShowSyntax(m_debug, c);
        }
        return;
    }
    Match best = Match::No;
    for (const CommandSyntax& c : kCommands) {
        Parsed p;
        const Match m = MatchCommand(c.syntax, text, p);
        if (m == Match::Yes) {
            // Handled before the range check because this syntax has no '#': its terminal stays 0
            // and could be refused as invalid.
            if (c.action == Action::SetCommand) {
                m_commandTrace = p.flag;
                m_debug->Printf("Command trace = %s\n", YesNo(p.flag));
                return;
            }
            // Terminal 0 stands for the whole configured range here, so "show term 0 status" gives
            // an entry for each terminal, also for those without a session.
            if (c.action == Action::ShowStatus && p.terminal == 0) {
                for (uint32_t t = m_cfg->GetFirstTerminal(); t <= m_cfg->GetLastTerminal(); ++t) {
                    ShowStatus(static_cast<uint16_t>(t), true);
                }
                return;
            }
            // The check is made on the long value, before it is narrowed to 16 bits. Otherwise
            // 65541 would turn into 5 and the command would act on the wrong terminal.
            if (p.terminal < m_cfg->GetFirstTerminal() || p.terminal > m_cfg->GetLastTerminal() ||
                p.terminal > kMaxTerminal) {
                m_debug->Printf("Invalid terminal number %d\n", static_cast<int>(p.terminal));
                return;
            }
            const uint16_t terminal = static_cast<uint16_t>(p.terminal);
            Taken taken(m_manager, terminal);
            Sess2392Telnet* s = taken.Active();
            // The control session is refused too, so the commands below work on the model of a
            // host session.
            if (!s || s->GetSessionNumber() == 0) {
                m_debug->Printf("Terminal not initialized.\n");
                return;
            }
            Term2392& model = s->Model();
            switch (c.action) {
            case Action::ShowScreen:
                ShowScreenCommand(terminal);
                break;
            case Action::ShowStatus:
                ShowStatus(terminal, false);
                break;
            case Action::ShowFunctions:
                ShowFunctions(terminal);
                break;
            case Action::SetMode:
                SetModeCommand(terminal, p.text);
                break;
            case Action::SetBlockSep:
            case Action::SetFieldSep:
                // Both separators share the range check. The message prints the row's hint with
                // %s, so these two rows of the table must keep a hint.
                if (p.number < 0 || p.number > 127) {
                    m_debug->Printf("Invalid value %ld %s\n", p.number, c.hint);
                } else if (c.action == Action::SetBlockSep) {
                    model.blockSeparator = static_cast<uint8_t>(p.number);
                    m_debug->Printf("Block separator = %d\n", model.blockSeparator);
                } else {
                    model.fieldSeparator = static_cast<uint8_t>(p.number);
                    m_debug->Printf("Field separator = %d\n", model.fieldSeparator);
                }
                break;
            case Action::SetLocked:
                model.keyboardLocked = p.flag;
                m_debug->Printf("Locked = %s\n", YesNo(p.flag));
                break;
            case Action::SetDc1:
                // The flag shown to the operator as Dc1 is the model's lineEndSeen; ShowStatus
                // reports it under the same label.
                model.lineEndSeen = p.flag;
                m_debug->Printf("Dc1 = %s\n", YesNo(p.flag));
                break;
            case Action::SetDc2:
                model.dc2Sent = p.flag;
                m_debug->Printf("DC2 = %s\n", YesNo(p.flag));
                break;
            case Action::SetPending:
                // Only the low 16 bits are passed on. The message reads the value back from the
                // model, so the operator sees what is now pending.
                model.SetPending(static_cast<uint16_t>(p.number));
                m_debug->Printf("Xmit pending = 0x%x\n", model.Pending());
                break;
            // Already carried out above; the case is here so that the switch names every Action.
            case Action::SetCommand:
                break;
            }
            return;
        }
        // Keeps the first informative failure; later ones don't replace it. For "set t5 dc1" the
        // dc1 row gives NeedParameter, and the rows that follow can't hide that.
        if (m != Match::No && best == Match::No) {
            best = m;
        }
    }
    switch (best) {
    case Match::NeedNumber:
        m_debug->Printf("expecting a number\n");
        break;
    case Match::NeedParameter:
        m_debug->Printf("Need a parameter.\n");
        break;
    case Match::BadSyntax:
        m_debug->Printf("Invalid syntax definition %%%c.\n", '?');
        break;
    default:
        m_debug->Printf("Invalid command\n");
        break;
    }
}

// Prints the lines of display memory from Top to Bottom, numbered from 0 relative to Top, and
// under each line its attribute marks with column and flags in hexadecimal.
void Emulation2392::ShowScreenCommand(uint16_t terminal)
{
    Taken taken(m_manager, terminal);
    Sess2392Telnet* s = taken.Active();
    if (!s) {
        return;
    }
    Term2392& model = s->Model();
    for (int line = model.Top(); line <= model.Bottom(); ++line) {
        const Term2392::Line& l = model.MemoryLine(line);
        char text[Term2392::kColumns + 1];
        for (int c = 0; c < Term2392::kColumns; ++c) {
            const uint8_t b = l.text[c];
            // Control bytes and those from 0x7F up become blanks. A zero byte in a cell would
            // otherwise end the printed line early, and the columns would no longer line up.
            text[c] = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : ' ';
        }
        text[Term2392::kColumns] = 0;
        m_debug->Printf("%d:%s\n", line - model.Top(), text);
        for (int m = 0; m < l.markCount; ++m) {
            m_debug->Printf("Attr: @%d %08x\n", l.marks[m].column, l.marks[m].flags);
        }
    }
}

// Takes the terminal itself instead of relying on the caller, since the listing calls it for
// terminals that may have no session. In a listing, the message names the terminal, as the
// operator didn't type its number.
void Emulation2392::ShowStatus(uint16_t terminal, bool listing)
{
    Taken taken(m_manager, terminal);
    Sess2392Telnet* s = taken.Active();
    if (!s || s->GetSessionNumber() == 0) {
        if (listing) {
            m_debug->Printf("Terminal %d not initialized.\n", terminal);
        } else {
            m_debug->Printf("Terminal not initialized.\n");
        }
        return;
    }
    Term2392& m = s->Model();
    m_debug->Printf("Term%d: %s, %s, Inh=%s, IDC2=%s\n", terminal, m.BlockMode() ? "Block" : "Character",
                    m.PageStrap() ? "Page" : "Line", YesNo(m.InhibitHandshake()), YesNo(m.InhibitDc2()));
    m_debug->Printf("\tForms=%s, Fldsep=%02x, Blksep=%02x%s%s\n", YesNo(m.formatMode), m.fieldSeparator,
                    m.blockSeparator, m.insertMode ? ", Insert" : "", m.Capitals() ? ", CAPS" : "");
    // The x value is the low byte of the pending word; the whole word appears as Xpend in the last
    // line.
    m_debug->Printf("\tAuto LF=%s, Send Cursor=%s, Flags k=%02x, s=%02x, x=%02x\n", YesNo(m.AutoLineFeed()),
                    YesNo(m.sendCursor), m.ModeFlags(), m.Straps(), m.Pending() & 0xFF);
    m_debug->Printf("\tRow=%d, Col=%d, LM=%d, RM=%d, Top=%d, Bot=%d\n", m.Row(), m.Column(), m.LeftMargin(),
                    m.RightMargin(), m.Top(), m.Bottom());
    m_debug->Printf("\tFkey=%d, DC1=%s, DC2=%s, Locked=%s, Xpend=%04x\n", m.FunctionKey(), YesNo(m.lineEndSeen),
                    YesNo(m.dc2Sent), YesNo(m.keyboardLocked), m.Pending());
}

void Emulation2392::ShowFunctions(uint16_t terminal)
{
    Taken taken(m_manager, terminal);
    Sess2392Telnet* s = taken.Active();
    if (!s) {
        return;
    }
    Term2392& m = s->Model();
    for (int k = 0; k < Term2392::kUserKeys; ++k) {
        const Term2392::UserKey& key = m.Key(k);
        // The string as text: escapes and other control characters as '^' and a letter.
        char shown[2 * Term2392::kKeyStringMax + 1];
        size_t n = 0;
        // The second limit holds the loop inside the string, and so inside the buffer above,
        // whatever length the key carries.
        for (uint8_t i = 0; i < key.length && i < Term2392::kKeyStringMax; ++i) {
            const uint8_t b = key.string[i];
            if (b < 0x20 || b >= 0x7F) {
                shown[n++] = '^';
                // Adding '@' turns a control code into its usual letter: escape, 0x1B, becomes
                // 0x5B and is shown as "^[". Bytes from 0x7F up are all shown as "^?".
                shown[n++] = static_cast<char>(b < 0x20 ? b + '@' : '?');
            } else {
                shown[n++] = static_cast<char>(b);
            }
        }
        shown[n] = 0;
        // The key's digit is made by adding to '1', which gives one digit for up to nine keys. The
        // precision of 16 limits the label, so it needs no closing zero when it fills that width.
        m_debug->Printf("F%c %d \"%.16s\" '%s'\n", '1' + k, key.attribute, key.label, shown);
    }
}

// Applies the words of the list from left to right, so with "block,char" the later word wins. An
// unknown word is reported and skipped without undoing the earlier ones, and the resulting status
// is shown at the end.
void Emulation2392::SetModeCommand(uint16_t terminal, const char* words)
{
    Taken taken(m_manager, terminal);
    Sess2392Telnet* s = taken.Active();
    if (!s) {
        return;
    }
    Term2392& m = s->Model();
    const char* p = words;
    while (*p) {
        p = SkipBlanks(p);
        const char* end = p;
        // A word ends at a comma or a blank, so "bl,page" and "bl page" are the same list.
        while (*end && *end != ',' && *end != ' ') {
            ++end;
        }
        const size_t n = static_cast<size_t>(end - p);
        // The model takes the flags as a whole word, so the present value is read and one bit
        // changed; the other modes stay as they are. setStrap does the same for the straps.
        auto setMode = [&m](uint16_t bit, bool on) {
            m.SetModeFlags(static_cast<uint16_t>(on ? m.ModeFlags() | bit : m.ModeFlags() & ~bit));
        };
        auto setStrap = [&m](uint16_t bit, bool on) {
            m.SetStraps(static_cast<uint16_t>(on ? m.Straps() | bit : m.Straps() & ~bit));
        };
        if (IsWord(p, n, "character", 2)) {
            setMode(Term2392::KF_BLOCK, false);
        } else if (IsWord(p, n, "block", 2)) {
            setMode(Term2392::KF_BLOCK, true);
        } else if (IsWord(p, n, "line", 2)) {
            setStrap(Term2392::SF_PAGE, false);
        } else if (IsWord(p, n, "page", 2)) {
            setStrap(Term2392::SF_PAGE, true);
        } else if (IsWord(p, n, "noinh", 5)) {
            setStrap(Term2392::SF_INHIBIT_HANDSHAKE, false);
        } else if (IsWord(p, n, "inh", 3)) {
            setStrap(Term2392::SF_INHIBIT_HANDSHAKE, true);
        } else if (IsWord(p, n, "noidc2", 6)) {
            setStrap(Term2392::SF_INHIBIT_DC2, false);
        } else if (IsWord(p, n, "idc2", 4)) {
            setStrap(Term2392::SF_INHIBIT_DC2, true);
        } else if (IsWord(p, n, "noforms", 4)) {
            m.formatMode = false;
        } else if (IsWord(p, n, "forms", 2)) {
            m.formatMode = true;
        } else if (IsWord(p, n, "noinsert", 4)) {
            m.insertMode = false;
        } else if (IsWord(p, n, "insert", 2)) {
            m.insertMode = true;
        } else if (IsWord(p, n, "noauto_lf", 4)) {
            setMode(Term2392::KF_AUTO_LF, false);
        } else if (IsWord(p, n, "auto_lf", 2)) {
            // An empty word, as left by two commas in a row or a trailing blank, is passed over
            // without a message.
            setMode(Term2392::KF_AUTO_LF, true);
        } else if (n > 0) {
            m_debug->Printf("Unknown mode '%.*s'\n", static_cast<int>(n), p);
        }
        // Steps over the separator, but stays on the closing zero so that the loop ends there.
        p = *end ? end + 1 : end;
    }
    ShowStatus(terminal, false);
}
