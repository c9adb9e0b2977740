// The screen editor on a PC, behind the console's 'T': it reads and writes screen sets, fetches screens of the
// editor's set and of the terminals, watches one terminal's host screens (intercept, monitor, new-data test)
// and sends screens, screen sets and host answers back as encoded lines. Everything the editor sends is
// outside input: every number is bounded before it indexes a record, and a damaged line is dropped.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/util/StringUtil.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/emvorn/VornRecordCells.h"

namespace {

using vorncells::IsEntry;
using vorncells::kArea;
constexpr auto PutCell = vorncells::Put;

// The most the editor may send in one transfer; a screen set of several hundred screens fits many times.
constexpr size_t kMaxTransfer = 4u << 20;
// Reading stops after this many lines in a row without what it looks for.
constexpr int kIdleLines = 5;

// The mode bytes of a watched terminal: bit 7 matches against the editor's set, bit 0 blocks showing.
enum : uint8_t { QWD_INTERCEPT = 0x01, QWD_NEWDATA = 0x80, QWD_MONITOR = 0xC0 };

// A decimal number at p (blanks and a sign before it), within the signed 32-bit range; false when there is
// none.
bool ReadNumber(const char*& p, long* value)
{
    const char* start = p;
    const int32_t v = Str_ParseDecimal(&p);
    if (p == start)
        return false;
    *value = v;
    return true;
}

// The lines of a transfer, one at a time; a line is marked when it holds caret + 'T' and a letter after it.
class TransferLines {
public:
    explicit TransferLines(const std::string& text) : m_text(text) {}
    bool Next(std::string* line)
    {
        if (m_at >= m_text.size())
            return false;
        size_t end = m_text.find('\n', m_at);
        if (end == std::string::npos)
            end = m_text.size();
        line->assign(m_text, m_at, end - m_at);
        m_at = end + 1;
        while (!line->empty() && (line->back() == '\r' || line->back() == '\n'))
            line->pop_back();
        return true;
    }
    // The letter after the marker and the text after the letter; false for a line without the marker.
    static bool Marked(const std::string& line, char* letter, const char** rest)
    {
        const size_t at = line.find("^T");
        if (at == std::string::npos || at + 2 >= line.size())
            return false;
        *letter = line[at + 2];
        *rest = line.c_str() + at + 3;
        return true;
    }

private:
    const std::string& m_text;
    size_t m_at = 0;
};

void SetCursor(HostScreenRecord* rec, long position)
{
    rec->cursor = static_cast<uint16_t>(position);
    rec->cursorRow = static_cast<uint8_t>(position / HOST_SCREEN_COLUMNS + 1);
    rec->cursorColumn = static_cast<uint8_t>(position % HOST_SCREEN_COLUMNS + 1);
}

// The data of a 'D' line from `at` on: pairs of hex digits, '!' + c repeating the last character (c - 32)
// times, '#' + four hex digits repeating it that many times. Stops at the end of the record's 2,000 cells and
// at the first damaged piece.
void DecodeData(HostScreenRecord* rec, uint32_t at, const char* p, uint8_t* last)
{
    auto repeat = [&](uint32_t count) {
        for (; count && at < kArea; --count)
            PutCell(rec, at++, *last);
    };
    while (*p && at < kArea) {
        if (*p == '!') {
            const uint8_t c = static_cast<uint8_t>(p[1]);
            if (c < 32)
                return;
            repeat(c - 32u);
            p += 2;
        } else if (*p == '#') {
            uint32_t count = 0;
            for (int i = 1; i <= 4; ++i) {
                const int h = Str_HexDigitValue(static_cast<unsigned char>(p[i]));
                if (h < 0)
                    return;
                count = count * 16 + static_cast<uint32_t>(h);
            }
            repeat(count);
            p += 5;
        } else {
            const int byte = Str_HexByteValue(p);
            if (byte < 0)
                return;
            *last = static_cast<uint8_t>(byte);
            PutCell(rec, at++, *last);
            p += 2;
        }
    }
}

}  // namespace

// ---- screens to the editor ---------------------------------------------------------------------------------

void Vorn::SendScreenToEditor(char kind, const char* name, const HostScreenRecord* rec, const VornTerm* term,
                              bool maskSecrets)
{
    bool secret[kArea];
    vorncells::SecretCells(rec, secret);
    Print("^B%c%.8s\n", kind, name ? name : "");
    for (const AttributeNode* a = rec->attributes; a; a = a->next) {
        if (a->name[0]) {
            unsigned long hi = 0, lo = 0;
            for (int i = 0; i < 4; ++i) {
                hi = (hi << 8) | static_cast<uint8_t>(a->name[i]);
                lo = (lo << 8) | static_cast<uint8_t>(a->name[4 + i]);
            }
            Print("^BB%u %ld %u %u %08lx%08lx\n", a->position, static_cast<long>(a->attr), a->occupiesCell ? 1u : 0u,
                  a->terminalSide ? 1u : 0u, hi, lo);
        } else {
            Print("^BA%u %ld %u %u %c\n", a->position, static_cast<long>(a->attr), a->occupiesCell ? 1u : 0u,
                  a->terminalSide ? 1u : 0u, a->fg);
        }
    }
    Print("^BC%04x\n", rec->status);
    Print("^BD%d\n", rec->cursor);
    Print("^BE%d\n", rec->key);
    if (term)
        Print("^BG%d %d %d %d\n", term->type, term->version, term->columns, term->rows);
    // The 2,000 cells as hex pairs; a character repeated right after itself is counted.
    std::string line = "^BF";
    auto cell = [&](uint32_t i) -> uint8_t {
        const uint8_t c = vorncells::Get(rec, i);
        return (maskSecrets && secret[i] && c > ' ') ? vorncells::kSecretMask : c;
    };
    for (uint32_t i = 0; i < kArea;) {
        const uint8_t c = cell(i);
        char piece[16];
        std::snprintf(piece, sizeof piece, "%02x", c);
        line += piece;
        uint32_t repeat = 0;
        while (i + 1 + repeat < kArea && cell(i + 1 + repeat) == c)
            ++repeat;
        if (repeat > 0) {
            if (repeat <= 94)
                std::snprintf(piece, sizeof piece, "!%c", static_cast<char>(repeat + 32));
            else
                std::snprintf(piece, sizeof piece, "#%04x", repeat);
            line += piece;
        }
        i += 1 + repeat;
        if (line.size() > 70) {
            Print("%s\n", line.c_str());
            line = "^BF";
        }
    }
    if (line.size() > 3)
        Print("%s\n", line.c_str());
    Print("\n^B*\n");
}

// ---- watch modes -------------------------------------------------------------------------------------------

void Vorn::ResetLocalRecord(VornTerm* term, const VornSetScreen* set)
{
    if (!term->setLocal)
        return;
    if (set)
        CopyRecord(term->setLocal, &set->record);
    else
        ClearRecord(term->setLocal);
}

// A terminal whose host screens the editor intercepts shows this screen, locked, in their place.
void Vorn::ShowTestScreen(VornTerm* term)
{
    if (!(term->flags & VT_ONLINE) || (term->flags & VT_PARAM) || !SelectBuffer(term))
        return;
    HostScreenRecord* rec = &m_buffer->record;
    ClearRecord(rec);
    static const char kText[] = "QWD/O Test";
    std::memcpy(rec->text, kText, sizeof kText - 1);
    rec->status = HSR_LOCK;
    if (AttributeNode* a = AllocAttributeNode()) {
        // Fixed text from the screen's first cell on.
        a->fg = HSR_NO_COLOUR;
        a->bg = HSR_NO_COLOUR;
        rec->attributes = a;
    }
    m_buffer->present = true;
    ShowScreen(term);
}

void Vorn::StartWatch(char letter, const char* argument)
{
    const int n = std::atoi(argument);
    if (m_editTerminal) {
        Print("QWD is already active!\n");
        return;
    }
    VornTerm* term = (n >= 1 && n <= m_termCount) ? Terminal(static_cast<uint16_t>(n)) : nullptr;
    if (!term || !term->setHost || !term->setPresent) {
        Print("No host screen for terminal %d\n", n);
        return;
    }
    m_editTerminal = static_cast<uint16_t>(n);
    m_editMode = letter;
    m_editHeld = false;
    term->qwdMode = letter == 'i' ? QWD_INTERCEPT : letter == 'm' ? QWD_MONITOR : QWD_NEWDATA;
    term->setMatch = nullptr;
    term->setShown = nullptr;
    ResetLocalRecord(term, m_editorSet);
    m_current = term;
    if (SelectBuffer(term))
        ShowSetScreen(term);
}

void Vorn::EndWatch()
{
    VornTerm* term = m_editTerminal ? Terminal(m_editTerminal) : nullptr;
    m_editTerminal = 0;
    m_editMode = 0;
    m_editHeld = false;
    if (!term)
        return;
    term->qwdMode = 0;
    term->setMatch = nullptr;
    term->setShown = nullptr;
    ResetLocalRecord(term, m_loadedSet);
    m_current = term;
    if (term->setPresent && SelectBuffer(term))
        ShowSetScreen(term);
}

// Monitor mode: a completed response goes to the editor and waits there for 'p' before it reaches the host.
void Vorn::HoldResponse(VornTerm* term, bool lockAsItGoes)
{
    SendScreenToEditor('h', "", term->setHost, nullptr);
    m_editHeld = true;
    m_editHeldLocks = lockAsItGoes;
}

void Vorn::PassHeldScreen()
{
    VornTerm* term = m_editTerminal ? Terminal(m_editTerminal) : nullptr;
    if (!term || !m_editHeld || !term->setHost) {
        Print("Radio terminal has not sent a screen yet.\n");
        return;
    }
    m_editHeld = false;
    HostScreenRecord* h = term->setHost;
    if (m_editHeldLocks)
        h->status |= HSR_LOCK;
    m_responseScreen = h;
    if (m_emulation)
        m_emulation->SendToEmulation(term->number);
    m_responseScreen = nullptr;
}

// The watched terminal's match and shown screen may point into the editor's set: forgotten before the set
// changes, so the next reply takes the road of an unmatched screen.
void Vorn::ForgetEditorSetScreens()
{
    VornTerm* term = m_editTerminal ? Terminal(m_editTerminal) : nullptr;
    if (term && (term->qwdMode & QWD_NEWDATA)) {
        term->setMatch = nullptr;
        term->setShown = nullptr;
    }
}

// ---- transfers from the editor -----------------------------------------------------------------------------

void Vorn::Transfer(char letter, const char* argument)
{
    const char* p = argument;
    long terminal = 0;
    if (letter == 'r') {
        ReadNumber(p, &terminal);
        while (*p == ' ')
            ++p;
    }
    if (m_transfer != letter) {
        // The first command of a transfer; one of another kind still open is given up.
        m_transfer = letter;
        m_receive.clear();
        Print("^B!\n");
        return;
    }
    if (*p != '^') {
        if (letter != 'r')
            Print("^B!\n");
        return;
    }
    std::string lines;
    lines.swap(m_receive);
    m_transfer = 0;
    if (letter == 'r')
        ReceiveHostScreen(static_cast<uint16_t>(terminal < 0 || terminal > 65535 ? 0 : terminal), lines);
    else
        ReceiveScreens(lines, letter == 'u');
}

void Vorn::TransferLine(const char* line)
{
    if (!m_transfer)
        return;
    const size_t n = std::strlen(line);
    if (m_receive.size() + n + 1 > kMaxTransfer) {
        m_transfer = 0;
        std::string().swap(m_receive);
        Print("^B?%d\n", 7);
        return;
    }
    m_receive.append(line, n);
    m_receive += '\n';
    Print("^B!\n");
}

// The editor's answer to the host for a terminal: the terminal's host screen with the editor's texts, cursor
// and key, handed to the emulation as the response.
void Vorn::ReceiveHostScreen(uint16_t index, const std::string& lines)
{
    VornTerm* term = Terminal(index);
    if (!term || !term->reported) {
        Print("Error: _tp->tk_hfnc == NULL\n");
        return;
    }
    if (!term->setHost || !term->setPresent) {
        Print("No host screen for terminal %d\n", index);
        return;
    }
    HostScreenRecord* h = term->setHost;
    // The editor was shown the hidden fields masked (SendScreenToEditor): a mask character it sends back into
    // one of their cells stands for the real character, which stays and reaches the host; anything else it
    // writes there is its own answer and is taken.
    bool secret[kArea];
    vorncells::SecretCells(h, secret);
    TransferLines reader(lines);
    std::string line;
    int idle = 0;
    while (idle < kIdleLines && reader.Next(&line)) {
        char letter = 0;
        const char* rest = nullptr;
        if (!TransferLines::Marked(line, &letter, &rest)) {
            ++idle;
            continue;
        }
        long value = 0;
        if (std::isdigit(static_cast<unsigned char>(letter))) {
            const char* p = rest - 1;
            ReadNumber(p, &value);
            if (value >= static_cast<long>(kArea))
                break;
            if (*p)
                ++p;  // the separator
            for (uint32_t at = static_cast<uint32_t>(value); *p && at < kArea; ++p, ++at) {
                const uint8_t c = static_cast<uint8_t>(*p);
                if (!(secret[at] && c == vorncells::kSecretMask))
                    PutCell(h, at, c);
            }
            idle = 0;
            continue;
        }
        ++idle;
        if (letter == 'D' && ReadNumber(rest, &value) && value >= 0 && value < HOST_SCREEN_SIZE)
            SetCursor(h, value);
        else if (letter == 'F' && ReadNumber(rest, &value) && value >= -128 && value <= 127)
            h->key = static_cast<int8_t>(value);
    }
    h->status |= HSR_LOCK | HSR_MDT;
    for (AttributeNode* a = h->attributes; a; a = a->next)
        if (IsEntry(a))
            a->attr |= HSA_MDT;
    m_responseScreen = h;
    if (m_emulation)
        m_emulation->SendToEmulation(term->number);
    m_responseScreen = nullptr;
}

// Screens from the editor into its set ('u' replaces same-named screens, 'v' only appends).
void Vorn::ReceiveScreens(const std::string& lines, bool replace)
{
    ForgetEditorSetScreens();
    TransferLines reader(lines);
    std::string line;
    VornSetScreen* screen = nullptr;  // the screen being received
    uint8_t last = 0;
    int idle = 0;
    auto drop = [&]() {
        if (screen) {
            FreeAttributeList(&screen->record);
            delete screen;
            screen = nullptr;
        }
    };
    bool done = false;
    while (!done && idle < kIdleLines && reader.Next(&line)) {
        char letter = 0;
        const char* rest = nullptr;
        if (!TransferLines::Marked(line, &letter, &rest)) {
            ++idle;
            continue;
        }
        idle = 0;
        if (!screen) {
            screen = new (std::nothrow) VornSetScreen();
            if (!screen)
                break;
            ClearRecord(&screen->record);
            screen->number = 1;
            std::strcpy(screen->name, "void");
            last = 0;
        }
        HostScreenRecord* rec = &screen->record;
        long value = 0;
        switch (letter) {
        case 'T':
            if (ReadNumber(rest, &value))
                screen->number = static_cast<int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
            break;
        case 'N': {
            std::memset(screen->name, 0, sizeof screen->name);
            for (size_t i = 0; i < sizeof screen->name - 1 && rest[i]; ++i)
                screen->name[i] = rest[i];
            for (int i = static_cast<int>(sizeof screen->name) - 2; i >= 0 && screen->name[i] == ' '; --i)
                screen->name[i] = 0;
            break;
        }
        case 'C':
            if (ReadNumber(rest, &value) && value >= 0 && value < HOST_SCREEN_SIZE)
                SetCursor(rec, value);
            break;
        case 'H':
            if (ReadNumber(rest, &value) && value >= 0)
                rec->status = static_cast<uint32_t>(value);
            break;
        case 'A': {
            long word = 0;
            const char* p = rest;
            if (!ReadNumber(p, &value) || value < 0 || value >= HOST_SCREEN_SIZE || !ReadNumber(p, &word) ||
                word < 0)
                break;  // a damaged attribute is left out
            while (*p == ' ')
                ++p;
            uint8_t colour = HSR_NO_COLOUR;
            if (static_cast<uint8_t>(*p) >= 'P')
                colour = static_cast<uint8_t>(*p++ - 32);
            while (*p == ' ')
                ++p;
            AttributeNode* a = AllocAttributeNode();
            if (!a) {
                done = true;
                break;
            }
            a->position = static_cast<uint16_t>(value);
            a->attr = static_cast<uint32_t>(word);
            a->occupiesCell = (a->attr & HSA_SS_CELL) ? 1 : 0;
            a->terminalSide = (a->attr & HSA_SS_TERMINAL) ? 1 : 0;
            a->fg = colour;
            a->bg = HSR_NO_COLOUR;
            for (size_t i = 0; i < sizeof a->name && static_cast<uint8_t>(p[i]) > ' '; ++i)
                a->name[i] = p[i];
            // Kept in position order, after attributes of the same position.
            AttributeNode** at = &rec->attributes;
            while (*at && (*at)->position <= a->position)
                at = &(*at)->next;
            a->next = *at;
            *at = a;
            break;
        }
        case 'D': {
            const char* p = rest;
            if (!ReadNumber(p, &value) || value < 0 || value >= static_cast<long>(kArea))
                break;
            while (*p == ' ')
                ++p;
            DecodeData(rec, static_cast<uint32_t>(value), p, &last);
            break;
        }
        case '!':
        case '*':
            PlaceReceivedScreen(screen, replace);
            screen = nullptr;
            done = letter == '*';
            break;
        default:
            break;
        }
    }
    // A screen without its end line is not taken.
    drop();
    if (m_editorSet)
        NumberCopyRules(m_editorSet);
}

void Vorn::PlaceReceivedScreen(VornSetScreen* screen, bool replace)
{
    const int kind = screen->number == 0 ? 0 : (screen->number > 0 ? 1 : -1);
    auto discard = [&]() {
        FreeAttributeList(&screen->record);
        delete screen;
    };
    VornSetScreen* local = (m_editorSet && m_editorSet->number == 0) ? m_editorSet : nullptr;
    if (replace && m_editorSet) {
        VornSetScreen* same = kind == 0 ? local : nullptr;
        for (VornSetScreen* h = m_editorSet; h && kind != 0 && !same; h = h->next) {
            if (kind > 0 && h != local && std::strncmp(h->name, screen->name, sizeof h->name) == 0)
                same = h;
            for (VornSetScreen* t = h->terminals; t && kind < 0 && !same; t = t->next)
                if (std::strncmp(t->name, screen->name, sizeof t->name) == 0)
                    same = t;
        }
        if (same) {
            // The screen keeps its place and number and takes over the received record.
            FreeAttributeList(&same->record);
            same->record = screen->record;
            same->record.copyRules = nullptr;
            screen->record.attributes = nullptr;
            delete screen;
            return;
        }
    }
    if (kind == 0) {
        FreeScreenSet(&m_editorSet);
        screen->hostNumber = 0;
        m_editorSet = screen;
        return;
    }
    if (!m_editorSet) {
        m_editorSet = new (std::nothrow) VornSetScreen();
        if (!m_editorSet) {
            discard();
            return;
        }
        ClearRecord(&m_editorSet->record);
        std::strcpy(m_editorSet->name, "local");
    }
    VornSetScreen* lastHost = m_editorSet;
    while (lastHost->next)
        lastHost = lastHost->next;
    if (kind > 0) {
        if (lastHost->number >= 32767) {
            Print("Error: host screen number %hd out of range.\n", static_cast<short>(lastHost->number));
            discard();
            return;
        }
        screen->number = static_cast<int16_t>(lastHost->number + 1);
        screen->hostNumber = static_cast<uint16_t>(screen->number);
        lastHost->next = screen;
        return;
    }
    VornSetScreen** tail = &lastHost->terminals;
    int16_t lowest = 0;
    while (*tail) {
        lowest = (*tail)->number;
        tail = &(*tail)->next;
    }
    if (lowest < -32766) {
        Print("Error: term screen number %hd out of range.\n", static_cast<short>(lowest));
        discard();
        return;
    }
    screen->number = static_cast<int16_t>(lowest - 1);
    screen->hostNumber = lastHost->hostNumber;
    *tail = screen;
}

// ---- the editor's commands ---------------------------------------------------------------------------------

void Vorn::EditorCommand(const char* text)
{
    if (!m_settings.qwdo) {
        Print("No QWD/O!!\n");
        return;
    }
    const char letter = text[0];
    const char* argument = letter ? text + 1 : text;
    while (*argument == ' ')
        ++argument;
    switch (letter) {
    case 'a': {
        ForgetEditorSetScreens();
        const std::string path = SetFilePath(argument);
        int result = path.empty() ? 2 : ReadScreenSet(path.c_str(), &m_editorSet);
        if (result == 0)
            NumberCopyRules(m_editorSet);
        Print("^B?%d\n", result);
        return;
    }
    case 'w': {
        const std::string path = SetFilePath(argument);
        Print("^B?%d\n", path.empty() ? 2 : WriteScreenSet(path.c_str(), m_editorSet));
        return;
    }
    case 'd': {
        Print("^Bd\n");
        for (const VornSetScreen* h = m_editorSet; h; h = h->next) {
            Print("^BH'%s' %d\n", h->name, h->number);
            for (const VornSetScreen* t = h->terminals; t; t = t->next)
                Print("^BH'%s' %d\n", t->name, t->number);
        }
        Print("^B*\n");
        return;
    }
    case 'c': {
        int wanted = std::atoi(argument);
        for (const VornSetScreen* h = m_editorSet; h && wanted >= 0; h = h->next) {
            if (wanted-- == 0) {
                SendScreenToEditor('h', h->name, &h->record, nullptr, false);
                return;
            }
            for (const VornSetScreen* t = h->terminals; t; t = t->next) {
                if (wanted-- == 0) {
                    SendScreenToEditor('t', t->name, &t->record, nullptr, false);
                    return;
                }
            }
        }
        Print("^Bh-ERROR-\n");
        Print("^BF30#00505A504944\n");
        Print("^B*\n");
        return;
    }
    case 'h':
    case 'l':
    case 't': {
        const int n = std::atoi(argument);
        VornTerm* term = (n >= 1 && n <= m_termCount) ? Terminal(static_cast<uint16_t>(n)) : nullptr;
        if (letter == 'h' && !(term && term->setHost)) {
            Print("No host screen for terminal %d\n", n);
            return;
        }
        if (letter == 'l' && !(term && term->setLocal)) {
            Print("No local screen for tk%d\n", n);
            return;
        }
        if (letter == 't' && !(term && term->buffer && term->buffer->present)) {
            Print("No host screen for terminal %d\n", n);
            return;
        }
        if (letter == 'h')
            SendScreenToEditor('h', "", term->setHost, nullptr);
        else if (letter == 'l')
            SendScreenToEditor('l', "", term->setLocal, nullptr);
        else
            SendScreenToEditor('t', "", &term->buffer->record, term);
        return;
    }
    case 'i':
    case 'm':
    case 'n':
        StartWatch(letter, argument);
        return;
    case 'e':
        EndWatch();
        return;
    case 'p':
        PassHeldScreen();
        return;
    case 'r':
    case 'u':
    case 'v':
        Transfer(letter, argument);
        return;
    case 'D':
        TransferLine(argument);
        return;
    default:
        break;
    }
    Print("--- Internal commands - do not enter, encoded data expected ---\n");
    Print("        Ta name  - read a screen set.\n");
    Print("        Tw name  - write the screen set.\n");
    Print("        Td       - send the screen tree.\n");
    Print("        Tc #     - send screen #.\n");
    Print("        Th #, Tl #, Tt # - send the terminal's host, local or shown screen.\n");
    Print("        Ti #, Tm #, Tn # - intercept, monitor or new-data test of terminal #; Te - end.\n");
    Print("        Tp       - pass the held host screen to the host.\n");
    Print("        Tr #, Tu, Tv - receive a host screen, replace or append screens; TD line - one line.\n");
    Print("EMVORN editor interface V1.0\n");
}
