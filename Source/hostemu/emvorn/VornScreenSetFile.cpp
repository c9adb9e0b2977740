// Screen-set files: a byte stream of control codes and text describing the local screen, the host screens and
// under each host screen its terminal screens, each a 24 x 80 text (and the status line) with attributes.
// Files are named by full path in the program's data directory; a damaged file is an error, never a write
// past a record.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "hostemu/emvorn/Vorn.h"
#include "hostemu/emvorn/VornRecordCells.h"

namespace {

// Turns a set of screens into a compact byte stream and back. Bytes from 32 up are text, the codes
// below 32 are commands, and 1 to 8 are kept free because they give the length of an attribute
// name. Both directions share one idea: a running cell position that text, empties and cell-taking
// attributes advance, and that newline and address codes move. ReadScreenSet builds the linked
// screens from this stream, and WriteScreenSet must track the position exactly as the reader will,
// or everything after a slip lands in the wrong cells.
enum : uint8_t {
    QWX_LOCAL = 15,
    QWX_HOST = 18,
    QWX_TERMINAL = 20,
    QWX_COLOUR = 14,
    QWX_NEWLINE = 10,
    QWX_CURSOR = 23,
    QWX_STATUS = 24,
    QWX_ADDRESS = 25,
    QWX_EMPTY = 26,
    QWX_WORD1 = 28,
    QWX_WORD6 = 29,
    QWX_WORD12 = 30,
    QWX_WORD24 = 31,
    QWX_COLOUR_ONE = 12,
    QWX_COLOUR_ZERO = 11,
};

using vorncells::kArea;
// Negative, so that a caller can tell these two from the positive errno values the same functions
// return.
constexpr int kBadFile = -12;
constexpr int kNoMemory = -10;

// The bounds-checked reader of a set file.
struct SetReader {
    // Borrowed: the reader never closes it, ReadScreenSet does.
    FILE* file;
    int Next() { return std::fgetc(file); }
    // A value byte written as value + 64 (six bits); -1 at the end or for a byte outside 64 .. 127.
    int Six()
    {
        const int c = Next();
        return (c >= 64 && c < 128) ? c - 64 : -1;
    }
};

constexpr auto PutCell = vorncells::Put;
constexpr auto CellAt = vorncells::Get;

}  // namespace

// Reduces any name to its bare stem and puts that in the data directory, so "dir/abc.txt" becomes
// abc.qwx there. An empty result means that no data directory is set.
std::string Vorn::SetFilePath(const char* name) const
{
    std::string base = (name && *name) ? name : "qwddata";
    // Both separators are cut on every platform, and before the dot is looked for, so a dot in a
    // directory name cannot shorten the stem.
    const size_t slash = base.find_last_of("\\/");
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos)
        base = base.substr(0, dot);
    // Reached by names such as "dir/" or ".qwx", of which nothing is left after the cuts.
    if (base.empty())
        base = "qwddata";
    if (m_dataDirectory.empty())
        return std::string();
#ifdef _WIN32
    return m_dataDirectory + "\\" + base + ".qwx";
#else
    return m_dataDirectory + "/" + base + ".qwx";
#endif
}

// Returns 0, an errno value or one of the negative codes above. The old set is released first. A
// read that fails midway keeps the screens read so far in the set, and the caller still has to
// free them.
int Vorn::ReadScreenSet(const char* path, VornSetScreen** set)
{
    FreeScreenSet(set);
    VornSetScreen* local = new (std::nothrow) VornSetScreen();
    if (!local)
        return kNoMemory;
    ClearRecord(&local->record);
    std::strcpy(local->name, "local");
    *set = local;
    // The local screen was handed over before this check, so a missing path or file still leaves
    // the caller a set of one cleared screen.
    if (!path || !*path)
        return ENOENT;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return errno ? errno : ENOENT;
    SetReader r{file};
    int c = r.Next();
    // Bytes ahead of the first start code are skipped. A file without any start code therefore
    // reads as the local screen alone, with result 0.
    while (c != EOF && c != QWX_LOCAL && c != QWX_HOST && c != QWX_TERMINAL)
        c = r.Next();
    VornSetScreen* host = local;
    VornSetScreen* lastHost = local;
    // Terminal screens that come before any host screen hang under the local screen and take its
    // host number.
    VornSetScreen** terminalTail = &local->terminals;
    int16_t hostNumber = 0;
    int result = 0;
    while (c != EOF && result == 0) {
        VornSetScreen* screen = local;
        if (c == QWX_HOST || c == QWX_TERMINAL) {
            screen = new (std::nothrow) VornSetScreen();
            if (!screen) {
                result = kNoMemory;
                break;
            }
            ClearRecord(&screen->record);
            char name[8] = {};
            for (int i = 0; i < 7; ++i) {
                const int b = r.Next();
                if (b == EOF) {
                    result = kBadFile;
                    break;
                }
                name[i] = static_cast<char>(b);
            }
            // Names are padded to seven bytes in the file: "ABC" and four blanks comes back as
            // "ABC", and seven blanks as no name.
            for (int i = 6; i >= 0 && (name[i] == ' ' || name[i] == 0); --i)
                name[i] = 0;
            std::memcpy(screen->name, name, 8);
            if (c == QWX_HOST) {
                screen->number = ++hostNumber;
                screen->hostNumber = static_cast<uint16_t>(hostNumber);
                // The screen is linked before a name cut short by the end of the file is acted on,
                // so it is freed with the set rather than lost.
                lastHost->next = screen;
                lastHost = screen;
                host = screen;
                terminalTail = &screen->terminals;
            } else {
                int16_t lowest = 0;
                // Terminal screens count downwards from -1 under each host, so the last in the
                // list has the lowest number: after -1 and -2 the next gets -3.
                for (VornSetScreen* t = host->terminals; t; t = t->next)
                    lowest = t->number;
                screen->number = static_cast<int16_t>(lowest - 1);
                screen->hostNumber = host->hostNumber;
                *terminalTail = screen;
                terminalTail = &screen->next;
            }
            if (result)
                break;
        }
        // The screen's content, up to the next start code or the end.
        HostScreenRecord* rec = &screen->record;
        AttributeNode** attrTail = &rec->attributes;
        // A second local section in the file adds to the local screen's existing attributes,
        // though its position starts at 0 again.
        while (*attrTail)
            attrTail = &(*attrTail)->next;
        AttributeNode* last = nullptr;
        bool afterAttribute = false;
        uint32_t position = 0;
        for (c = r.Next(); c != EOF && c != QWX_LOCAL && c != QWX_HOST && c != QWX_TERMINAL && result == 0; c = r.Next()) {
            // True for just the one byte after an attribute word or colour. Even a byte that
            // otherwise means nothing, such as a carriage return, ends it.
            const bool justAttribute = afterAttribute;
            afterAttribute = false;
            if (c >= 32) {
                PutCell(rec, position, static_cast<uint8_t>(c));
                // Wrapping keeps the position below kArea, so text longer than the record runs on
                // at the first cell instead of past the end.
                position = (position + 1) % kArea;
                continue;
            }
            int64_t word = -1;
            switch (c) {
            case QWX_EMPTY:
                PutCell(rec, position, 0);
                position = (position + 1) % kArea;
                break;
            case QWX_NEWLINE:
                // Goes to the start of the next row: with 80 columns, position 85 becomes 160.
                position = ((position / HOST_SCREEN_COLUMNS + 1) * HOST_SCREEN_COLUMNS) % kArea;
                break;
            case QWX_ADDRESS: {
                const int row = r.Next(), column = r.Next();
                // The end of the file arrives as -1 and fails the first tests. With 80 columns,
                // row '2' and column 'A' mean 2 * 80 + 17 = 177.
                if (row < '0' || column < '0' || column - '0' >= HOST_SCREEN_COLUMNS ||
                    static_cast<uint32_t>((row - '0') * HOST_SCREEN_COLUMNS + (column - '0')) >= kArea) {
                    result = kBadFile;
                    break;
                }
                position = static_cast<uint32_t>((row - '0') * HOST_SCREEN_COLUMNS + (column - '0'));
                break;
            }
            case QWX_CURSOR:
                // A cursor beyond the screen proper, on the status line, is stored as 0, while the
                // row and column, counted from 1, keep the real place.
                rec->cursor = static_cast<uint16_t>(position < static_cast<uint32_t>(HOST_SCREEN_SIZE) ? position : 0);
                rec->cursorRow = static_cast<uint8_t>(position / HOST_SCREEN_COLUMNS + 1);
                rec->cursorColumn = static_cast<uint8_t>(position % HOST_SCREEN_COLUMNS + 1);
                break;
            case QWX_STATUS: {
                // High six bits first, unlike the attribute words below: bytes 66 and 65 give 2 *
                // 64 + 1 = 129.
                const int a = r.Six(), b = r.Six();
                if (a < 0 || b < 0) {
                    result = kBadFile;
                    break;
                }
                rec->status = static_cast<uint32_t>(a * 64 + b);
                break;
            }
            case QWX_WORD1:
                word = 1;
                break;
            case QWX_WORD6: {
                const int a = r.Six();
                word = a;
                break;
            }
            case QWX_WORD12: {
                const int a = r.Six(), b = r.Six();
                // Low six bits first: bytes 72 and 67 give 8 + 64 * 3 = 200.
                word = (a < 0 || b < 0) ? -1 : a + 64 * b;
                if (word < 0)
                    result = kBadFile;
                break;
            }
            case QWX_WORD24: {
                int64_t w = 0;
                for (int i = 0; i < 4; ++i) {
                    const int six = r.Six();
                    if (six < 0) {
                        w = -1;
                        break;
                    }
                    w |= static_cast<int64_t>(six) << (6 * i);
                }
                word = w;
                if (word < 0)
                    result = kBadFile;
                break;
            }
            case QWX_COLOUR: {
                // A colour belongs to the attribute directly before it; anywhere else the file
                // counts as damaged.
                if (!justAttribute || !last) {
                    result = kBadFile;
                    break;
                }
                uint8_t colour = 0;
                // Eight separate bytes, lowest bit first, so '0' (binary 00110000) is four zeros,
                // two ones and two zeros.
                for (int bit = 0; bit < 8; ++bit) {
                    const int b = r.Next();
                    if (b != QWX_COLOUR_ONE && b != QWX_COLOUR_ZERO) {
                        result = kBadFile;
                        break;
                    }
                    if (b == QWX_COLOUR_ONE)
                        colour |= static_cast<uint8_t>(1u << bit);
                }
                last->fg = colour;
                afterAttribute = true;
                break;
            }
            default:
                // The code is itself the length of the name, which goes to the latest attribute of
                // this screen. Other bytes may stand between the two, unlike with a colour.
                if (c >= 1 && c <= 8) {
                    if (!last) {
                        result = kBadFile;
                        break;
                    }
                    // Clears what a longer, earlier name for the same attribute would leave
                    // behind.
                    std::memset(last->name, 0, sizeof last->name);
                    for (int i = 0; i < c; ++i) {
                        const int b = r.Next();
                        if (b == EOF) {
                            result = kBadFile;
                            break;
                        }
                        last->name[i] = static_cast<char>(b);
                    }
                }
                // Any other control byte (the carriage returns of a text file among them) means nothing.
                break;
            }
            if ((c == QWX_WORD6 && word < 0)) {
                result = kBadFile;
                break;
            }
            // The word stays -1 for codes that are not attributes, so only the four word codes get
            // here with a value; 0 is a valid word.
            if (word >= 0 && result == 0) {
                AttributeNode* node = AllocAttributeNode();
                if (!node) {
                    result = kNoMemory;
                    break;
                }
                const uint32_t w = static_cast<uint32_t>(word);
                node->attr = w;
                // An attribute placed on the status line is pulled back to the last cell of the
                // screen proper.
                node->position = static_cast<uint16_t>(position < static_cast<uint32_t>(HOST_SCREEN_SIZE) ? position : HOST_SCREEN_SIZE - 1);
                node->occupiesCell = (w & HSA_SS_CELL) ? 1 : 0;
                node->terminalSide = (w & HSA_SS_TERMINAL) ? 1 : 0;
                node->fg = HSR_NO_COLOUR;
                // The file has no code for a background, so it keeps this value.
                node->bg = HSR_NO_COLOUR;
                *attrTail = node;
                attrTail = &node->next;
                last = node;
                afterAttribute = true;
                // Only an attribute that takes a cell moves the position; any other shares its
                // cell with the text that follows.
                if (node->occupiesCell) {
                    PutCell(rec, position, 0);
                    position = (position + 1) % kArea;
                }
            }
        }
        // The cell an attribute takes holds no text, even where the file wrote some there afterwards: that is
        // how the set is written back.
        for (const AttributeNode* a = rec->attributes; a; a = a->next) {
            if (a->occupiesCell)
                PutCell(rec, a->position, 0);
        }
    }
    std::fclose(file);
    if (result == kBadFile)
        Print("Screen set %s is damaged: reading stopped.\n", path);
    return result;
}

// Returns 0 or an errno value. An existing file is emptied as soon as it is opened, so a later
// failure does not bring the old contents back.
int Vorn::WriteScreenSet(const char* path, const VornSetScreen* set)
{
    if (!path || !*path)
        return ENOENT;
    // Where text mode expands a newline to carriage return and line feed, the reader, which opens
    // the file as binary, ignores the added byte.
    FILE* file = std::fopen(path, "w");
    if (!file)
        return errno ? errno : EACCES;
    // Results are not looked at here: a failed write marks the stream, and the check at the end
    // finds it.
    auto put = [&](int c) { std::fputc(c, file); };
    auto writeScreen = [&](const VornSetScreen* s, bool isLocal, bool isHost) {
        if (isLocal) {
            put(QWX_LOCAL);
        } else {
            put(isHost ? QWX_HOST : QWX_TERMINAL);
            char name[16];
            if (s->name[0])
                std::snprintf(name, sizeof name, "%-7.7s", s->name);
            else
                std::snprintf(name, sizeof name, isHost ? "hscr%02d " : "tscr%02d ", s->number < 0 ? -s->number : s->number);
            for (int i = 0; i < 7; ++i)
                put(name[i] ? name[i] : ' ');
        }
        const HostScreenRecord* rec = &s->record;
        if (rec->status) {
            // Two six-bit bytes hold no more than 12 bits.
            const uint32_t status = rec->status & 0xFFF;
            put(QWX_STATUS);
            put(static_cast<int>(status / 64 + 64));
            put(static_cast<int>(status % 64 + 64));
        }
        // Where the reader will stand after the bytes written so far.
        uint32_t position = 0;
        // Moves the reader with few bytes: at most one newline, then one or two empties, else a
        // three-byte address. With 80 columns, 75 to 82 is a newline and two empties, and 75 to
        // 161 a newline and an address. Empties clear cells, which does no harm because the text
        // cells ahead of the position are still to be written.
        auto moveTo = [&](uint32_t target) {
            if (target / HOST_SCREEN_COLUMNS > position / HOST_SCREEN_COLUMNS && target < kArea) {
                put(QWX_NEWLINE);
                position = (position / HOST_SCREEN_COLUMNS + 1) * HOST_SCREEN_COLUMNS;
            }
            if (target == position)
                return;
            if (target > position && target - position <= 2) {
                while (position < target) {
                    put(QWX_EMPTY);
                    ++position;
                }
                return;
            }
            // Also the only way back, needed when a second attribute sits on a cell that the first
            // one took.
            put(QWX_ADDRESS);
            put(static_cast<int>('0' + target / HOST_SCREEN_COLUMNS));
            put(static_cast<int>('0' + target % HOST_SCREEN_COLUMNS));
            position = target;
        };
        // In position order, whatever order the list holds (a file may give its attributes in any order): an
        // attribute left behind by one out of order would never be written.
        std::vector<const AttributeNode*> ordered;
        for (const AttributeNode* n = rec->attributes; n; n = n->next)
            ordered.push_back(n);
        // Stable, so attributes on the same cell keep their list order and a set read back writes
        // the same bytes again.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const AttributeNode* x, const AttributeNode* y) { return x->position < y->position; });
        size_t next = 0;
        for (uint32_t cell = 0; cell < kArea; ++cell) {
            while (next < ordered.size() && ordered[next]->position == cell) {
                const AttributeNode* a = ordered[next];
                moveTo(cell);
                uint32_t w = a->attr & 0xFFFFFF;
                if (a->occupiesCell)
                    w |= HSA_SS_CELL;
                if (a->terminalSide)
                    w |= HSA_SS_TERMINAL;
                // The shortest form that fits: 5 takes two bytes, 200 three and 5000 five, the
                // last as six-bit groups 8, 14, 1 and 0.
                if (w == 1) {
                    put(QWX_WORD1);
                } else if (w < 64) {
                    put(QWX_WORD6);
                    put(static_cast<int>(w + 64));
                } else if (w < 4096) {
                    put(QWX_WORD12);
                    put(static_cast<int>(w % 64 + 64));
                    put(static_cast<int>(w / 64 + 64));
                } else {
                    put(QWX_WORD24);
                    for (int i = 0; i < 4; ++i)
                        put(static_cast<int>(((w >> (6 * i)) & 63) + 64));
                }
                // Must come straight after the word and before the name, as the reader refuses a
                // colour anywhere else. A value below '0' is left out and reads back as
                // HSR_NO_COLOUR.
                if (a->fg >= '0') {
                    put(QWX_COLOUR);
                    for (int bit = 0; bit < 8; ++bit)
                        put((a->fg >> bit) & 1 ? QWX_COLOUR_ONE : QWX_COLOUR_ZERO);
                }
                const size_t nameLength = strnlen(a->name, sizeof a->name);
                if (nameLength) {
                    put(static_cast<int>(nameLength));
                    for (size_t i = 0; i < nameLength; ++i)
                        put(static_cast<uint8_t>(a->name[i]));
                }
                // Matches the step the reader takes past such a cell.
                if (a->occupiesCell)
                    ++position;
                ++next;
            }
            const uint8_t ch = CellAt(rec, cell);
            // An attribute's own cell was written with the attribute.
            if (ch < 32 || position > cell)
                continue;
            moveTo(cell);
            put(ch);
            ++position;
        }
        // The code carries no place of its own but marks where the position stands, so the move
        // comes first. Cursor 0 is not written.
        if (rec->cursor) {
            moveTo(rec->cursor);
            put(QWX_CURSOR);
        }
    };
    for (const VornSetScreen* h = set; h; h = h->next) {
        // Only a head screen numbered 0 goes out as the local one. Terminal screens directly
        // follow their host, since the reader hangs them under the latest host it saw.
        writeScreen(h, h == set && h->number == 0, true);
        for (const VornSetScreen* t = h->terminals; t; t = t->next)
            writeScreen(t, false, false);
    }
    // Flushing before the check brings out errors on bytes still in the buffer, such as a full
    // disk.
    const bool ok = std::fflush(file) == 0 && !std::ferror(file);
    std::fclose(file);
    if (!ok)
        return EIO;
    Print("System saved as: %s\n", path);
    return 0;
}
