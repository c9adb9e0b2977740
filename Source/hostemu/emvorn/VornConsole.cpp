// The library's debug console: terminal states, screens, pages, fields, debug level and output file; behind
// 'T' the screen editor's commands (VornEditor.cpp).
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/util/DeviceModel.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/emvorn/VornRecordCells.h"

namespace {

// Answers one-line debug commands by printing the state of the library's terminals. DebugCommand
// takes the first character as the command and the rest as its argument. Commands for one terminal
// pass that argument through ConsoleTerminal, which prints the error itself, so callers just
// return on null. The status, definition and page helpers only read what they show, and hidden
// input is masked where screen, page or field text is printed. A few commands change state: the
// debug level, the debug file, the current terminal, or a terminal through what is sent to it.
// Text after 'T' goes on to EditorCommand untouched.
const struct {
    uint32_t bit;
    const char* name;
} kStatusNames[] = {{HSR_LOCK, " LOCK"}, {HSR_FRESH, " FRESH"}, {HSR_BELL, " BELL"},   {HSR_MDT, " MDT"},
                    {HSR_PRINT, " PRINT"}, {HSR_QUEUE, " QUEUE"}, {HSR_FLUSHQ, " FLUSHQ"}, {HSR_RCV, " RCV"}};

// True for a leading slash or backslash and for a drive letter with a colon, so "C:x" counts as
// absolute too. An empty path is false, and path[1] is read only after a letter, so the test stays
// inside the string.
bool IsAbsolute(const char* path)
{
    return path[0] == '/' || path[0] == '\\' || (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':');
}

// Writes the names into the caller's buffer and returns that same buffer, so the call can stand
// directly in a Print argument. The longest result, all three names, is 25 characters and the
// terminator.
const char* Features(uint8_t f, char* out, size_t size)
{
    std::snprintf(out, size, "%s%s%s%s", (f & VF_PRINTER) ? " PRINTER" : "", (f & VF_VIDEO) ? " VIDEO" : "",
                  (f & VF_PROCEDURES) ? " PROCEDURES" : "", (f & (VF_PRINTER | VF_VIDEO | VF_PROCEDURES)) ? "" : " NONE");
    return out;
}

}  // namespace

void Vorn::ConsoleCommand(const char* text)
{
    // A null text becomes the empty command, which ends in the help listing.
    DebugCommand(text ? text : "");
}

// The terminal named by the digits at `text`: null (with the console's message) when there is none.
VornTerm* Vorn::ConsoleTerminal(const char* text, int* number)
{
    // atoi stops at the first character that is not a digit, so "1 5" gives terminal 1 and leaves
    // the page number to the caller. Text without digits gives 0, which the range check below
    // refuses.
    const int n = std::atoi(text);
    if (number)
        *number = n;
    // The range is checked on the int, before the cast to 16 bits could fold a large number onto a
    // valid terminal.
    if (n < 1 || n > m_termCount) {
        Print("Bad terminal %d\n", n);
        return nullptr;
    }
    VornTerm* term = Terminal(static_cast<uint16_t>(n));
    if (!term)
        Print("Terminal %d not initialized\n", n);
    return term;
}

void Vorn::PrintScreenStatus(const HostScreenRecord* rec)
{
    Print("Screen status: (0x%04x)", rec->status);
    // Bits without an entry in the table show up only in the hex value printed before the names.
    for (const auto& s : kStatusNames)
        if (rec->status & s.bit)
            Print("%s", s.name);
    Print(" @: %d, F: %d\n", rec->cursor, rec->key);
}

void Vorn::PrintTerminalStatus(const VornTerm* term)
{
    if (!(term->flags & VT_ONLINE)) {
        Print("Terminal %d is not online\n", term->number);
        return;
    }
    Print("Terminal %d status: (0x%02x)", term->number, term->flags);
    const struct {
        uint8_t bit;
        const char* name;
    } names[] = {{VT_ONLINE, " ONLINE"}, {VT_PARAM, " PARAM"}, {VT_LOCKED, " LOCKED"},
                 {VT_ERRKEY, " ERRKEY"}, {VT_RECOV, " RECOV"},  {VT_RKB, " RKB"}};
    for (const auto& n : names)
        if (term->flags & n.bit)
            Print("%s", n.name);
    // The milestone and mack characters are printed only when set; a zero would put a NUL into the
    // output.
    if (term->milestone)
        Print(" MILE:%c", term->milestone);
    if (term->mack)
        Print(" MACK:%c", term->mack);
    Print(" pm: ");
    // Two hex digits for each byte of the page bitmap, in array order.
    for (uint8_t b : term->freePages.bits)
        Print("%02x", b);
    Print("\n");
}

void Vorn::PrintTerminalDefinition(const VornTerm* term)
{
    if (!(term->flags & VT_ONLINE)) {
        Print("Terminal %d is not online\n", term->number);
        return;
    }
    // Reached only by 'c': 'C' leaves out offline terminals and those in parameter mode before it
    // calls this.
    if (term->flags & VT_PARAM) {
        Print("Terminal %d is in parameter mode\n", term->number);
        return;
    }
    char features[48];
    // The version is held as ten times its value: 69 prints as V6.9.
    Print("Terminal %d: %s V%d.%d\n\n", term->number, GetModelName(term->type), term->version / 10, term->version % 10);
    Print("                     Page size: %d x %d\n       Maximum fields per page: %d\n           Maximum saved pages: %d\n",
          term->columns, term->rows, term->maxFields, term->maxPages);
    Print("         Application parameter: %d\n", term->appParameter);
    // Both feature lines share one buffer, so they need separate Print calls; in a single call the
    // second Features would overwrite the first one's text.
    Print("            Supported features:%s\n", Features(term->supported, features, sizeof features));
    Print("              Enabled features:%s\n", Features(term->enabled, features, sizeof features));
}

void Vorn::PrintPageText(const VornPageBlock* page)
{
    // The text of fields with hidden input is shown masked.
    std::string secret(static_cast<size_t>(page->rows) * page->columns, 0);
    // Marks the cells of each field whose 0x08 bit is set, over the field's full size and not just
    // its data. The second bound keeps a field that runs past the page from writing beyond the
    // map.
    for (const VornFieldNode* f = page->fields; f; f = f->next)
        if (f->s & 0x08)
            for (uint32_t i = f->offset; i < static_cast<uint32_t>(f->offset) + f->size && i < secret.size(); ++i)
                secret[i] = 1;
    for (uint32_t row = 0; row < page->rows; ++row) {
        char line[260];
        uint32_t n = 0;
        // A row longer than 259 columns is cut, which leaves room for the terminator.
        for (uint32_t c = 0; c < page->columns && n < sizeof line - 1; ++c) {
            const uint32_t at = row * page->columns + c;
            const uint8_t ch = page->text[at];
            // Only characters above the blank are masked, so empty cells of a hidden field still
            // look empty. Control characters and NULs print as blanks to keep the columns aligned.
            line[n++] = ch > ' ' && secret[at] ? static_cast<char>(vorncells::kSecretMask) : (ch >= 0x20 ? static_cast<char>(ch) : ' ');
        }
        line[n] = 0;
        Print(" |%s|\n", line);
    }
}

void Vorn::DebugCommand(const char* text)
{
    const char command = text[0];
    // For an empty command the argument stays on the terminator instead of stepping past it.
    const char* argument = text[0] ? text + 1 : text;
    int number = 0;
    switch (command) {
    case 's':
    case 'S': {
        VornTerm* term = ConsoleTerminal(argument, &number);
        if (!term || !term->buffer)
            return;
        const HostScreenRecord* rec = &term->buffer->record;
        bool secret[vorncells::kArea];
        vorncells::SecretCells(rec, secret);
        // 's' shows the part of the host screen that fits the terminal, 'S' the whole of it.
        // Clipping to the host's size keeps both the record and the line buffer within bounds when
        // the terminal is larger.
        const uint32_t rows = command == 'S' ? HOST_SCREEN_ROWS : (term->rows < HOST_SCREEN_ROWS ? term->rows : HOST_SCREEN_ROWS);
        const uint32_t columns = command == 'S' ? HOST_SCREEN_COLUMNS : (term->columns < HOST_SCREEN_COLUMNS ? term->columns : HOST_SCREEN_COLUMNS);
        for (uint32_t row = 0; row < rows; ++row) {
            char line[HOST_SCREEN_COLUMNS + 1];
            for (uint32_t c = 0; c < columns; ++c) {
                // The record's rows are HOST_SCREEN_COLUMNS apart even when fewer columns are
                // shown.
                const uint32_t p = row * HOST_SCREEN_COLUMNS + c;
                const uint8_t ch = rec->text[p];
                line[c] = ch > ' ' && secret[p] ? vorncells::kSecretMask : (ch >= 0x20 ? static_cast<char>(ch) : ' ');
            }
            line[columns] = 0;
            Print(" |%s|\n", line);
        }
        PrintScreenStatus(rec);
        // The status line is printed with a bounded length, so it need not end in a NUL.
        Print("%.*s\n", static_cast<int>(strnlen(rec->statusLine, HOST_STATUS_LINE_SIZE)), rec->statusLine);
        return;
    }
    case 'h': {
        VornTerm* term = ConsoleTerminal(argument, &number);
        if (term && term->buffer)
            PrintScreenStatus(&term->buffer->record);
        return;
    }
    case 'a': {
        VornTerm* term = ConsoleTerminal(argument, &number);
        if (!term || !term->buffer)
            return;
        int index = 0;
        for (const AttributeNode* a = term->buffer->record.attributes; a; a = a->next, ++index) {
            const uint32_t w = a->attr;
            Print("%2d: @=%4d, (0x%04x)", index, a->position, w);
            if (!(w & HSA_NOCLASS))
                Print("%s", (w & HSA_EN) ? " EN" : " FX");
            const struct {
                uint32_t bit;
                const char* name;
            } names[] = {{HSA_MDT, " MDT"}, {HSA_XMT, " XMT"}, {HSA_RJ, " RJ"},   {HSA_NUM, " NUM"},   {HSA_OFF, " OFF"},
                         {HSA_ATAB, " ATAB"}, {HSA_BL, " BL"}, {HSA_BO, " BO"},   {HSA_RE, " RE"},     {HSA_VM, " VM"},
                         {HSA_HM, " HM"},   {HSA_DBCS, " DBCS"}, {HSA_MTXT, " MTXT"}, {HSA_ME, " ME"}};
            for (const auto& n : names) {
                // ECHO stands for the absence of a bit, so it cannot be a table entry; testing it
                // at the RJ entry puts it between XMT and RJ.
                if (n.bit == HSA_RJ && !(w & HSA_NOECHO))
                    Print(" ECHO");
                if (w & n.bit)
                    Print("%s", n.name);
            }
            Print("\n");
        }
        return;
    }
    case 'f': {
        VornTerm* term = ConsoleTerminal(argument, &number);
        if (!term)
            return;
        const VornPageBlock* page = term->buffer ? term->buffer->page : nullptr;
        if (!page) {
            Print("No current page for host screen\n");
            return;
        }
        for (const VornFieldNode* f = page->fields; f; f = f->next) {
            Print("%2d: @=%2d,%2d, (%c%c)", f->number, f->row, f->column, f->s, f->f);
            // Both low bits must be set for an entry field; any other combination prints as FX.
            // For example, s = 'C' (0x43) gives EN, ECHO and ALPHA, since 0x04, 0x08, 0x10 and
            // 0x20 are clear.
            Print("%s", (f->s & 0x03) == 0x03 ? " EN" : " FX");
            if (f->s & 0x04)
                Print(" XMT");
            if (!(f->s & 0x08))
                Print(" ECHO");
            if (f->s & 0x10)
                Print(" RJ");
            Print("%s", (f->s & 0x20) ? " NUM" : " ALPHA");
            if (f->f & 0x01)
                Print(" MDT");
            if (f->f & 0x02)
                Print(" OFF");
            if (f->f & 0x08)
                Print(" ATAB");
            if (f->f & 0x04)
                Print(" BCO");
            static const char* const video[] = {" NORM", " BL", " BO", " RE"};
            // Two bits select the name, so the index stays within 0 to 3: f = 'H' (0x48) shifts to
            // 4, and 4 & 3 is 0, NORM.
            Print("%s", video[(f->f >> 4) & 3]);
            if (f->e & 0x01)
                Print(" SIO");
            if (f->e & 0x02)
                Print(" DBCS");
            if (f->e & 0x08)
                Print(" ME");
            if (f->match & VM_ZEROFILL)
                Print(" ZF");
            if (f->match & VM_VISIBLE)
                Print(" VM");
            if (f->match & VM_HIDDEN)
                Print(" HM");
            if (f->match & VM_AIAG)
                Print(" AIAG");
            // Hidden input is shown masked.
            const std::string text(reinterpret_cast<const char*>(page->text + f->offset), f->dataLength);
            Print(" s=%d, '%s'\n", f->size, (f->s & 0x08) ? std::string(text.size(), '*').c_str() : text.c_str());
        }
        return;
    }
    case 'p': {
        VornTerm* term = ConsoleTerminal(argument, &number);
        if (!term)
            return;
        // Without a blank the command lists the pages; with one it shows a page. A blank with
        // nothing after it reads as page 0.
        const char* space = std::strchr(argument, ' ');
        const VornPageBlock* current = term->buffer ? term->buffer->page : nullptr;
        if (!space) {
            // 255 stands for "no current page" in this listing.
            Print("cpage %d:%02x ", current ? current->number : 255, current ? current->flags : 0);
            Print("spages");
            for (const VornPageBlock* p = term->saved; p; p = p->next)
                Print(" %d:%02x", p->number, p->flags);
            Print("\n");
            return;
        }
        const int wanted = std::atoi(space + 1);
        if (wanted < 0 || wanted >= static_cast<int>(VORN_LIB_MAX_PAGES)) {
            Print("?illegal page number %d\n", wanted);
            return;
        }
        // The current page wins over a saved page of the same number; the saved list is searched
        // only when it does not match.
        const VornPageBlock* page = (current && current->number == wanted) ? current : nullptr;
        for (const VornPageBlock* p = term->saved; p && !page; p = p->next)
            if (p->number == wanted)
                page = p;
        if (!page) {
            Print("Page %d not saved\n", wanted);
            return;
        }
        Print("Page %d:%02x ==>\n", page->number, page->flags);
        PrintPageText(page);
        return;
    }
    case 'e':
    case 'c': {
        VornTerm* term = ConsoleTerminal(argument, &number);
        if (term) {
            if (command == 'e')
                PrintTerminalStatus(term);
            else
                PrintTerminalDefinition(term);
        }
        return;
    }
    case 'E':
    case 'C':
        for (uint16_t i = 1; i <= m_termCount; ++i) {
            VornTerm* term = Terminal(i);
            // Terminals that are missing or offline are passed over without a message, unlike in
            // the single-terminal commands.
            if (!term || !(term->flags & VT_ONLINE))
                continue;
            if (command == 'E')
                PrintTerminalStatus(term);
            else if (!(term->flags & VT_PARAM))
                PrintTerminalDefinition(term);
        }
        return;
    case 'i': {
        // The terminal itself is not needed here; the call checks the number and fills it in for
        // SendControl.
        if (ConsoleTerminal(argument, &number))
            SendControl('A', static_cast<uint16_t>(number));
        return;
    }
    case 'm': {
        VornTerm* term = ConsoleTerminal(argument, &number);
        if (!term)
            return;
        const char* commands = std::strchr(argument, ' ');
        if (!commands)
            return;
        // AppendBytes and SendRecord take no terminal, so the current one is set first. It stays
        // selected after the command.
        m_current = term;
        AppendBytes(reinterpret_cast<const uint8_t*>(commands + 1), static_cast<uint32_t>(std::strlen(commands + 1)));
        SendRecord();
        return;
    }
    case 'd':
        // Only one digit is read: "d12" sets level 1. Without a digit the level is shown
        // unchanged.
        if (std::isdigit(static_cast<unsigned char>(argument[0])))
            m_debug = argument[0] - '0';
        Print("Debug level = %d\n", m_debug);
        return;
    case '@': {
        // The old file is closed before anything else, so "@" alone, "@stdout" and a failed open
        // all leave no debug file set.
        if (m_debugFile) {
            std::fclose(m_debugFile);
            m_debugFile = nullptr;
        }
        if (!argument[0] || std::strcmp(argument, "stdout") == 0)
            return;
        // A relative name lies in the program's data directory, never in the current directory.
        std::string path = argument;
        if (!IsAbsolute(argument)) {
            if (m_dataDirectory.empty()) {
                Print("File open err=%d\n", 2);
                return;
            }
            path = m_dataDirectory + "/" + argument;
        }
        // Mode "w" empties an existing file, so naming the same file again discards its earlier
        // output.
        m_debugFile = std::fopen(path.c_str(), "w");
        if (!m_debugFile)
            Print("File open err=%d\n", errno);
        return;
    }
    case 'T':
        EditorCommand(argument);
        return;
    default:
        break;
    }
    // Reached only through the default case, since every known command returns.
    Print("EMVORN Debug commands:\n");
    Print("        s#     - host screen of terminal # as the terminal shows it.\n");
    Print("        S#     - whole host screen of terminal #.\n");
    Print("        h#     - screen status of terminal #.\n");
    Print("        a#     - attributes of the host screen of terminal #.\n");
    Print("        f#     - fields of the current page of terminal #.\n");
    Print("        p# [p] - pages of terminal # (page p).\n");
    Print("        e#     - status of terminal #; E - of every online terminal.\n");
    Print("        c#     - definition of terminal #; C - of every online terminal.\n");
    Print("        i#     - abort terminal #.\n");
    Print("        m# cmd - send the commands to terminal #.\n");
    Print("        d#     - debug level.\n");
    Print("        @file  - debug output to the file; @ - back to the console.\n");
    Print("        Pxv    - parameter update - value 'v' for parameter 'x'.\n");
}
