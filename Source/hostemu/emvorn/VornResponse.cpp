// Terminal replies and response screens: a reply is applied to the terminal's current page and host screen,
// which then is the response the emulation reads; printing and pass-through screens end in a response too.
#include <cstring>
#include <string>

#include "hostemu/emvorn/Vorn.h"

namespace {
// One number as one byte, counted up from '0': 9 gives '9', 17 gives 'A'. The largest value that
// fits is 207, as 48 + 207 = 255.
uint8_t Num(int value)
{
    return static_cast<uint8_t>('0' + value);
}

// Takes both letter cases; -1 marks a character that is not a hex digit, which lets the caller
// tell a hex pair from an escaped literal.
int HexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
}  // namespace

// A reply as the traces show it: the data given for fields with hidden input masked, and all data of a local
// screen's input (its fields are not the current page's). Walks the reply as ApplyReply does.
std::string Vorn::TraceReply(const VornTerm* term, const uint8_t* p, uint32_t n) const
{
    // A null pointer gives an empty string, and n is then taken from the string, so the walk below
    // reads nothing.
    std::string out = p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
    n = static_cast<uint32_t>(out.size());
    const VornPageBlock* page = term->buffer ? term->buffer->page : nullptr;
    uint32_t i = 0;
    // A leading N is followed by a count and that many bytes, which are stepped over: "N3" moves
    // the start to 2 + 3 = 5.
    if (n >= 2 && p[0] == 'N')
        i = 2 + static_cast<uint32_t>(p[1] > '0' ? p[1] - '0' : 0);
    const bool local = i < n && p[i] == 'L';
    // Steps over the L and the byte after it; what follows has the form of an ordinary reply.
    if (local)
        i += 2;
    if (i >= n)
        return out;
    // Each step covers the reply letter, its key if it has one, and the cursor part: one byte for
    // a field number, two for row and column after f.
    switch (p[i]) {
    case '%':
        i += 2;
        break;
    case 'E':
    case 'F':
        i += 3;
        break;
    case 'f':
        i += 4;
        break;
    default:
        return out;
    }
    const int maxFields = page ? page->maxFields : term->maxFields;
    // The steps must equal those of ApplyReply, also for bad items. If they drifted apart, the
    // mask would fall on the wrong bytes and hidden input would show in the trace.
    while (i < n && p[i] == '=' && n - i > 2) {
        if (p[i + 1] == '/') {
            i += (p[i + 2] == '1' && i + 3 < n) ? 4 : 3;
            continue;
        }
        const int number = static_cast<int>(p[i + 1]) - '0';
        const int size = static_cast<int>(p[i + 2]) - '0';
        if (number < 0 || number >= maxFields) {
            i += 2;
            continue;
        }
        if (size < 0 || size > 80) {
            i += 3;
            continue;
        }
        const uint32_t count = static_cast<uint32_t>(size) <= n - i - 3 ? static_cast<uint32_t>(size) : n - i - 3;
        bool secret = local;
        for (const VornFieldNode* f = page ? page->fields : nullptr; f && !secret; f = f->next)
            secret = f->number == number && f->state != VS_DELETE && (f->s & 0x08);
        // The mask has the length of the data, so later positions in the string stay valid and the
        // trace keeps the reply's shape.
        if (secret)
            out.replace(i + 3, count, count, '*');
        i += 3 + count;
    }
    return out;
}

// Applies one reply to the current page and host record: first the key, then the cursor, then
// items of '=', field number, size and data. "F1/=34A1B7" is key 1, cursor left alone, and A1B7
// for field 3. True means that the record is now a response; local input and replies it cannot
// take give false.
bool Vorn::ApplyReply(VornTerm* term, const uint8_t* p, uint32_t n)
{
    if (n == 0) {
        Oops("Garbage from terminal - >%c< (0x%02x).", ' ', 0);
        return false;
    }
    // Local input belongs to a stored local screen, so it is handed on before the current page,
    // key or cursor is touched.
    if (p[0] == 'L') {
        LocalInput(term, p + 1, n - 1);
        return false;
    }
    HostScreenRecord* rec = &m_buffer->record;
    VornPageBlock* page = m_buffer->page;
    const uint8_t first = p[0];
    int key = 0;
    bool rowColumn = false;
    uint32_t i = 1;
    switch (first) {
    case '!':
    case '?':
    case 'M':
    case 'R':
        Oops("Unexpected return from terminal - >%c<", first);
        return false;
    case '%':
        break;
    case 'E':
        term->flags |= VT_ERRKEY;
        [[fallthrough]];
    case 'F':
    case 'f':
        if (n < 2) {
            Oops("Garbage from terminal - >%c< (0x%02x).", first, first);
            return false;
        }
        // The key is one byte counted from '0', so keys above 9 arrive as other characters; key 17
        // is sent as 'A'.
        key = static_cast<int>(p[1]) - '0';
        rowColumn = first == 'f';
        Trace(6, "Got %sfunction %d\n", (term->flags & VT_ERRKEY) ? "error " : "", key);
        if (m_settings.qwdo && p[1] == 'N' && term->setHost)
            term->setHost->status &= ~HSR_LOCK;
        i = 2;
        break;
    default:
        Oops("Garbage from terminal - >%c< (0x%02x).", first, first);
        return false;
    }
    term->flags |= VT_LOCKED;
    rec->statusLine[0] = 0;
    rec->key = static_cast<int8_t>(key);
    // The terminal counts rows from the top of its page, so topRow is added to get the host row.
    const uint8_t top = page ? page->topRow : 0;
    if (rowColumn) {
        if (i + 2 <= n) {
            const int row = static_cast<int>(p[i]) - '0' + top;
            const int column = static_cast<int>(p[i + 1]) - '0';
            // A place outside the screen leaves the cursor as it was. The cursor cell counts from
            // 0, but its row and column from 1: row 2, column 6 gives cell 166, stored as row 3,
            // column 7.
            if (row >= 0 && row < static_cast<int>(HOST_SCREEN_ROWS) && column >= 0 &&
                column < static_cast<int>(HOST_SCREEN_COLUMNS)) {
                rec->cursor = static_cast<uint16_t>(row * HOST_SCREEN_COLUMNS + column);
                rec->cursorRow = static_cast<uint8_t>(row + 1);
                rec->cursorColumn = static_cast<uint8_t>(column + 1);
            }
        }
        i += 2;
    } else {
        // A '/' means that no field is named. The cursor then stays, as it does for a number the
        // page does not have.
        if (i < n && p[i] != '/' && page) {
            const int number = static_cast<int>(p[i]) - '0';
            for (const VornFieldNode* f = page->fields; f; f = f->next) {
                if (f->number == number && f->state != VS_DELETE) {
                    rec->cursor = f->position;
                    rec->cursorRow = static_cast<uint8_t>(f->position / HOST_SCREEN_COLUMNS + 1);
                    rec->cursorColumn = static_cast<uint8_t>(f->position % HOST_SCREEN_COLUMNS + 1);
                    break;
                }
            }
        }
        i += 1;
    }
    const uint32_t maxFields = page ? page->maxFields : term->maxFields;
    while (i < n && p[i] == '=' && n - i > 2) {
        const uint8_t fc = p[i + 1];
        if (fc == '/') {
            // A milestone has size 1 and a single byte, which is kept in term->mack.
            if (p[i + 2] == '1' && i + 3 < n) {
                term->mack = p[i + 3];
                i += 4;
            } else {
                Oops("Milestone from %d too long", term->number);
                i += 3;
            }
            continue;
        }
        const int number = static_cast<int>(fc) - '0';
        if (number < 0 || number >= static_cast<int>(maxFields)) {
            Oops("Bad field %d from %d", number, term->number);
            // This steps to the size byte, so the loop ends there unless that byte happens to be
            // '='; the rest of the reply is then not applied.
            i += 2;
            continue;
        }
        const int size = static_cast<int>(p[i + 2]) - '0';
        if (size < 0 || size > 80) {
            Oops("Bad field size %d from %d", size, term->number);
            i += 3;
            continue;
        }
        const uint8_t* data = p + i + 3;
        // A size larger than what is left of the reply is cut down to the bytes present.
        const uint32_t count = static_cast<uint32_t>(size) <= n - i - 3 ? static_cast<uint32_t>(size) : n - i - 3;
        VornFieldNode* field = nullptr;
        for (VornFieldNode* f = page ? page->fields : nullptr; f; f = f->next)
            if (f->number == number && f->state != VS_DELETE)
                field = f;
        // An unknown field is skipped together with its data, so the items after it are still
        // applied.
        if (!field) {
            Oops("Bad field %d from %d", number, term->number);
            i += 3 + count;
            continue;
        }
        uint8_t* text = page->text + field->offset;
        const uint32_t fieldSize = field->size;
        // These two marks tell MarkResponse which fields to write into the host screen, and that
        // there are some.
        field->state |= VS_REPLIED;
        page->flags |= VP_MODIFIED;
        // Clearing first keeps the end of the old text from showing behind shorter input.
        std::memset(text, 0, fieldSize);
        if (count == 0) {
            field->dataLength = 0;
        } else if (count >= fieldSize) {
            std::memcpy(text, data, fieldSize);
            field->dataLength = static_cast<uint8_t>(fieldSize);
        } else if (field->s & 0x10) {
            const uint8_t pad = (field->match & VM_ZEROFILL) ? '0' : ' ';
            std::memset(text, pad, fieldSize - count);
            std::memcpy(text + fieldSize - count, data, count);
            field->dataLength = static_cast<uint8_t>(fieldSize);
        } else {
            std::memcpy(text, data, count);
            field->dataLength = static_cast<uint8_t>(count);
        }
        if (m_debug >= 7) {
            // Hidden input is traced masked.
            const std::string shown = (field->s & 0x08) ? std::string(count, '*')
                                                        : std::string(reinterpret_cast<const char*>(data), count);
            Print("data for field %d - '%s', %d bytes left.\n", number, shown.c_str(), static_cast<int>(n - i - 3 - count));
        }
        i += 3 + count;
    }
    MarkResponse(term);
    // Printing scans the host record, so it has to come after MarkResponse has written the typed
    // fields there.
    if (key == 17 && m_settings.remotePrint) {
        PrintPage(term);
        SendRecord();
    }
    return true;
}

// Status bits of a taken reply and the typed fields written into the host screen.
void Vorn::MarkResponse(VornTerm* term)
{
    HostScreenRecord* rec = &m_buffer->record;
    VornPageBlock* page = m_buffer->page;
    rec->status |= HSR_LOCK;
    rec->status &= ~HSR_QUEUE;
    if (term->flags & VT_ERRKEY)
        rec->status |= HSR_FLUSHQ;
    else
        rec->status &= ~HSR_FLUSHQ;
    if (page && (page->flags & VP_MODIFIED)) {
        rec->status |= HSR_MDT;
        AttributeNode* a = rec->attributes;
        // Fields and attributes are walked side by side and the attribute pointer never goes back,
        // so the fields must stand in ascending order of attrPosition.
        for (VornFieldNode* f = page->fields; f; f = f->next) {
            if (f->state == VS_DELETE)
                continue;
            while (a && a->position < f->attrPosition)
                a = a->next;
            if (!a) {
                if (m_debug >= 1) {
                    Print("Bad 'ap' for #%d\n", f->number);
                    PrintPageText(page);
                }
                break;
            }
            // The field's own attribute is not in the record. Page and record no longer agree, so
            // the walk stops here.
            if (a->position > f->attrPosition) {
                Oops("Field(@%d) < attr(@%d)", f->attrPosition, a->position);
                break;
            }
            if (!(f->state & VS_REPLIED))
                continue;
            // The whole field is copied, including the empty cells behind short input. A field
            // that would run past the screen, such as 4 cells from 1918, is not copied.
            if (f->position + f->size <= HOST_SCREEN_SIZE)
                std::memcpy(rec->text + f->position, page->text + f->offset, f->size);
            a->attr |= HSA_MDT;
            f->state &= static_cast<uint16_t>(~VS_REPLIED);
        }
        page->flags &= static_cast<uint8_t>(~VP_MODIFIED);
    }
    MoreLocalMarker(term, rec);
}

// m_responseScreen is set for the length of this call alone, so the emulation has to read the
// response before SendToEmulation returns.
void Vorn::SendResponse(VornTerm* term)
{
    m_responseScreen = &m_buffer->record;
    if (m_emulation)
        m_emulation->SendToEmulation(term->number);
    m_responseScreen = nullptr;
}

// ---- printing ----------------------------------------------------------------------------------------------

bool Vorn::PrintPage(VornTerm* term)
{
    if (m_settings.printFormLength == 0 || !(term->active & VF_PRINTER))
        return false;
    // Printing needs a page number of its own; with none free and no saved page to give one up,
    // there is nothing to try.
    if (term->freePages.Lowest() < 0 && !term->saved)
        return false;
    VornScreenBuffer* b = m_buffer;
    VornPageBlock* own = b->page;
    // The page on display is set aside while a second page is scanned from the same record for
    // printing. It is put back at the end, whether or not a number was found.
    b->page = nullptr;
    m_printing = true;
    VornPageBlock* page = ScanAttr(term, &b->record, true);
    if (page) {
        if (term->freePages.Lowest() < 0)
            DeleteOldestSaved(term);
        const int number = term->freePages.Lowest();
        if (number >= 0) {
            term->freePages.Clear(static_cast<uint32_t>(number));
            ++term->pagesInUse;
            page->number = static_cast<uint8_t>(number);
            page->flags |= VP_NEW;
            DoPage(term, page, true);
            // The command gives the rows printed and the rows left on the form. With 24 rows and a
            // form of 66 it is "pHZ", as '0' + 24 is H and '0' + 42 is Z; a form no longer than
            // the screen gives its own length and 0.
            if (m_settings.printFormLength > term->rows)
                Append("p%c%c", Num(term->rows), Num(static_cast<int>(m_settings.printFormLength - term->rows)));
            else
                Append("p%c0", Num(static_cast<int>(m_settings.printFormLength)));
            if (ProceduresActive(term))
                Append("s0");
            // The printed page goes the way of any page no longer shown, so if it is saved, a
            // later screen may reuse it.
            PutAway(term, page);
        } else {
            FreePage(page);
        }
    }
    m_printing = false;
    b->page = own;
    return page != nullptr;
}

// ---- pass-through screens ----------------------------------------------------------------------------------

bool Vorn::PassThrough(VornTerm* term)
{
    HostScreenRecord* rec = &m_buffer->record;
    if (std::memcmp(rec->text + 1, "PASSTHRU", 8) != 0)
        return false;
    // A second attribute inside the keyword, or further down inside the port and escape part,
    // means that these cells belong to more than one field, and the screen is treated as an
    // ordinary one.
    const AttributeNode* second = rec->attributes ? rec->attributes->next : nullptr;
    if (second && second->position < 9)
        return false;
    uint8_t port = 0;
    uint32_t start = 9;
    if (rec->text[9] == '0' || rec->text[9] == '1') {
        port = static_cast<uint8_t>(rec->text[9] - '0');
        start = 10;
    }
    uint8_t escape = 0;
    // In "PASSTHRU1=#" the port is 1, the '=' stands in cell 10, the escape character is '#' and
    // the data starts at 12. Without the '=' the escape stays 0, which turns decoding off.
    if (rec->text[start] == '=') {
        escape = rec->text[start + 1];
        start += 2;
    }
    if (second && second->position < start)
        return false;
    term->flags |= VT_LOCKED;
    // The key stays -2 when the host did not ask for data to be sent and becomes 0 once it was
    // sent. HSR_PASSTHRU is cleared then, so showing the same record again does not send it twice.
    rec->key = -2;
    if (rec->status & HSR_PASSTHRU) {
        uint32_t from = start;
        if (rec->attributes) {
            const uint32_t data = rec->attributes->position + (rec->attributes->occupiesCell ? 1u : 0u);
            if (data > from)
                from = data;
        }
        SendPassThroughData(term, from, port, escape);
        rec->status &= ~HSR_PASSTHRU;
        rec->key = 0;
    }
    SendResponse(term);
    return true;
}

// Sends the screen cells from start on as data commands for the port, each in its own record.
// Empty cells are left out, and the count is that of the bytes after escapes are decoded.
void Vorn::SendPassThroughData(VornTerm* term, uint32_t start, uint8_t port, uint8_t escape)
{
    const HostScreenRecord* rec = &m_buffer->record;
    m_current = term;
    SendRecord();
    uint8_t bytes[VORN_OUT_TEXT];
    uint32_t count = 0;
    bool shortForm = true;
    uint32_t limit = 80;
    auto flush = [&]() {
        if (!count)
            return;
        uint8_t header[6];
        uint32_t h = 0;
        header[h++] = '>';
        header[h++] = Num(port);
        header[h++] = '0';
        if (shortForm) {
            header[h++] = Num(static_cast<int>(count));
        } else {
            header[h++] = '!';
            // The long form gives the count in two digits of base 208, so each fits in one byte
            // after '0' is added: 500 is 2 and 84, as 2 * 208 + 84 = 500.
            header[h++] = Num(static_cast<int>(count / 208));
            header[h++] = Num(static_cast<int>(count % 208));
        }
        AppendBytes(header, h);
        AppendBytes(bytes, count);
        SendRecord();
        count = 0;
    };
    for (uint32_t i = start; i < HOST_SCREEN_SIZE; ++i) {
        if (count == 0) {
            // Each command is sized for what is left to scan when it starts.
            shortForm = term->version < 67 || HOST_SCREEN_SIZE - i < 208;
            // The long header takes 6 bytes, which are kept free beside the data.
            limit = shortForm ? 80 : VORN_OUT_TEXT - 6;
        }
        uint8_t c = rec->text[i];
        // Tested before decoding, so an empty cell is dropped but a zero byte written as a hex
        // escape is still sent.
        if (c == 0)
            continue;
        // With '#' as the escape, "#1B" sends the single byte 0x1B and "##" sends one '#'. An
        // escape in the last cell has nothing behind it and is sent as it stands.
        if (escape && c == escape && i + 1 < HOST_SCREEN_SIZE) {
            const int hi = HexDigit(rec->text[i + 1]);
            const int lo = i + 2 < HOST_SCREEN_SIZE ? HexDigit(rec->text[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                c = static_cast<uint8_t>(hi * 16 + lo);
                i += 2;
            } else {
                c = rec->text[i + 1];
                i += 1;
            }
        }
        bytes[count++] = c;
        if (count >= limit)
            flush();
    }
    flush();
}
