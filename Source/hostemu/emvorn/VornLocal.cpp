// Local screens: host screens that the terminal stores as local procedures, filled by the operator at any
// time and answered to the host at once with the input gathered meanwhile (or function key 9 when none).
#include <cstring>
#include <new>

#include "hostemu/emvorn/Vorn.h"

namespace {
uint8_t Num(int value)
{
    return static_cast<uint8_t>('0' + value);
}

uint32_t DataStart(const AttributeNode* a)
{
    return a->position + (a->occupiesCell ? 1u : 0u);
}

bool SameScreen(const HostScreenRecord* a, const HostScreenRecord* b)
{
    if (std::memcmp(a->text, b->text, sizeof a->text) != 0)
        return false;
    const AttributeNode* x = a->attributes;
    const AttributeNode* y = b->attributes;
    for (; x && y; x = x->next, y = y->next)
        if (x->position != y->position || x->attr != y->attr)
            return false;
    return !x && !y;
}

// The terminal's byte for a local screen's procedure.
uint8_t ProcedureByte(const VornLocalScreen* l)
{
    return static_cast<uint8_t>(l->procedureId + '0');
}
}  // namespace

bool Vorn::LocalScreen(VornTerm* term)
{
    HostScreenRecord* rec = &m_buffer->record;
    m_buffer->headerFlags = 0;
    const bool candidate = m_settings.localScreenEntry && term->reported && (rec->status & HSR_LOCAL);
    rec->status &= ~HSR_LOCAL;
    if (!candidate)
        return false;
    for (AttributeNode* a = rec->attributes; a; a = a->next) {
        if (DataStart(a) < 78)
            continue;
        if (DataStart(a) == 78 && (a->attr & (HSA_EN | HSA_NUM)) == (HSA_EN | HSA_NUM) && !(a->attr & HSA_NOCLASS)) {
            m_buffer->headerFlags |= 0x04;
            a->attr |= HSA_OFF;
        }
        break;
    }
    const uint8_t number = rec->text[76];
    const bool local = number >= '1' && number <= '8' && std::memcmp(rec->text + 70, "LOCAL", 5) == 0 &&
                       rec->attributes && DataStart(rec->attributes) == 1;
    if (!local) {
        if (m_buffer->headerFlags & 0x04)
            Trace(4, "More_local field!\n");
        return false;
    }
    m_buffer->headerFlags |= 0x02;
    const uint8_t k = static_cast<uint8_t>(number - '0');

    // 1. The local screen of that number, new or changed.
    VornLocalScreen* l = term->locals;
    while (l && l->number != k)
        l = l->next;
    if (l && !SameScreen(&l->record, rec)) {
        CopyRecord(&l->record, rec);
        FreePage(l->page);
        l->page = nullptr;
        while (l->pending) {
            VornReplyText* r = l->pending;
            l->pending = r->next;
            delete r;
        }
    } else if (!l) {
        l = new (std::nothrow) VornLocalScreen();
        if (!l)
            return true;
        l->record.key = -1;
        l->number = k;
        CopyRecord(&l->record, rec);
        l->next = term->locals;
        term->locals = l;
    }
    // 2. The current page is put away: the local screen's page takes its place in the buffer.
    if (m_buffer->page) {
        PutAway(term, m_buffer->page);
        m_buffer->page = nullptr;
    }
    // 3. Defined on the terminal once; a terminal without local procedures only gets the page built.
    VornPageBlock* page = nullptr;
    if (!(term->active & VF_PROCEDURES) || !(term->active & VF_LOCALPROC)) {
        Trace(4, "do_local%d: ignored\n", k);
        page = ScanAttr(term, rec, false);
    } else if (l->page) {
        Trace(4, "do_local%d: oldP%d\n", k, l->procedureId);
        page = CopyPage(l->page);
    } else {
        DefineLocal(term, l);
        SendRecord();
        page = l->page ? CopyPage(l->page) : nullptr;
    }
    // 4. The answer: the oldest input gathered at the terminal, else function key 9 with the cursor unchanged.
    m_buffer->page = page;
    const uint8_t locked = term->flags & VT_LOCKED;
    std::string reply = "F9/";
    if (l->pending) {
        VornReplyText* r = l->pending;
        l->pending = r->next;
        reply = r->text;
        delete r;
        Trace(5, "hostlocal%d<%d>\n", k, static_cast<int>(reply.size()));
    }
    const bool taken = ApplyReply(term, reinterpret_cast<const uint8_t*>(reply.data()), static_cast<uint32_t>(reply.size()));
    term->flags = static_cast<uint8_t>((term->flags & ~VT_LOCKED) | locked);
    if (!taken)
        MarkResponse(term);
    if (rec->key > 12)
        rec->key = 0;
    // 5. The marker names this screen while it has more input waiting.
    if (l->pending && (m_buffer->headerFlags & 0x04)) {
        for (AttributeNode* a = rec->attributes; a; a = a->next) {
            if (DataStart(a) == 78) {
                a->attr |= HSA_MDT;
                rec->status |= HSR_MDT;
                rec->text[78] = Num(k);
                break;
            }
        }
    }
    // 6. The built page goes; the response goes to the emulation at once.
    FreePage(page);
    m_buffer->page = nullptr;
    SendResponse(term);
    return true;
}

void Vorn::DefineLocal(VornTerm* term, VornLocalScreen* l)
{
    m_current = term;
    VornPageBlock* own = m_buffer ? m_buffer->page : nullptr;
    if (m_buffer)
        m_buffer->page = nullptr;
    VornPageBlock* page = ScanAttr(term, &l->record, false);
    if (m_buffer)
        m_buffer->page = own;
    if (!page)
        return;
    page->local = true;
    // The clock rule: an entry field from position 34 to the attribute at 39 becomes the system field.
    for (const AttributeNode* a = l->record.attributes; a; a = a->next) {
        const bool entry = !(a->attr & HSA_NOCLASS) && (a->attr & HSA_EN) && !(a->attr & HSA_NUM);
        if (entry && DataStart(a) == 34 && a->next && a->next->position == 39) {
            for (VornFieldNode* f = page->fields; f; f = f->next) {
                if (f->position == 34) {
                    f->s = 'F';
                    if (a->attr & HSA_NOECHO)
                        f->f |= 0x02;
                }
            }
        }
    }
    if (l->procedureId) {
        Append("P%cB", ProcedureByte(l));
        term->procReleased.Set(static_cast<uint32_t>(l->procedureId - '@'));
    }
    if (term->procFree.Lowest() < 0) {
        term->procFree = term->procReleased;
        std::memset(&term->procReleased, 0, sizeof term->procReleased);
    }
    const int n = term->procFree.Lowest();
    if (n < 0) {
        FreePage(page);
        return;
    }
    term->procFree.Clear(static_cast<uint32_t>(n));
    l->procedureId = static_cast<uint8_t>('@' + n);
    Trace(4, "do_local%d: newP%d\n", l->number, n);
    page->cursorField = CursorField(page, l->record.cursor);
    Append("P%cE", ProcedureByte(l));
    FieldDefinitions(term, page);
    DataPass(page);
    Append("o%cB", Num(page->cursorField));
    // The title: row 0 from column 1 up to the first control character, as long as the local menu shows.
    uint8_t title[24];
    uint32_t length = 0;
    while (length < 20 && 1 + length < static_cast<uint32_t>(HOST_SCREEN_COLUMNS) && l->record.text[1 + length] >= 0x20) {
        title[length] = l->record.text[1 + length];
        ++length;
    }
    uint8_t c[28] = {'L', ProcedureByte(l), Num(l->number), Num(static_cast<int>(length))};
    std::memcpy(c + 4, title, length);
    AppendBytes(c, 4 + length);
    FreePage(l->page);
    l->page = page;
}

void Vorn::LocalInput(VornTerm* term, const uint8_t* p, uint32_t length)
{
    if (length == 0)
        return;
    VornLocalScreen* l = term->locals;
    while (l && !(l->procedureId && ProcedureByte(l) == p[0]))
        l = l->next;
    Trace(4, "local_in P%d %s\n", static_cast<int>(p[0]) - '0', l ? "" : "no match!!");
    if (!l)
        return;
    VornReplyText* r = new (std::nothrow) VornReplyText();
    if (!r)
        return;
    r->text.assign(reinterpret_cast<const char*>(p + 1), length - 1);
    // The terminal ends a local reply with 'B'; the rest is an ordinary reply.
    if (!r->text.empty() && r->text.back() == 'B')
        r->text.pop_back();
    VornReplyText** tail = &l->pending;
    while (*tail)
        tail = &(*tail)->next;
    *tail = r;
}

void Vorn::MoreLocalMarker(VornTerm* term, HostScreenRecord* rec)
{
    if (!m_buffer || !(m_buffer->headerFlags & 0x04))
        return;
    for (AttributeNode* a = rec->attributes; a; a = a->next) {
        if (DataStart(a) != 78)
            continue;
        uint8_t number = 0;
        for (const VornLocalScreen* l = term->locals; l; l = l->next) {
            if (l->pending) {
                number = l->number;
                break;
            }
        }
        a->attr |= HSA_MDT;
        rec->status |= HSR_MDT;
        rec->text[78] = Num(number);
        Trace(5, "more_local%d\n", number);
        return;
    }
}

void Vorn::RedefineLocals(VornTerm* term)
{
    const bool procedures = (term->active & VF_PROCEDURES) && (term->active & VF_LOCALPROC);
    for (VornLocalScreen* l = term->locals; l; l = l->next) {
        l->procedureId = 0;
        FreePage(l->page);
        l->page = nullptr;
    }
    if (!procedures || !term->locals)
        return;
    for (VornLocalScreen* l = term->locals; l; l = l->next)
        DefineLocal(term, l);
    SendRecord();
}

void Vorn::FreeLocals(VornTerm* term, bool screensToo)
{
    VornLocalScreen* l = term->locals;
    while (l) {
        VornLocalScreen* following = l->next;
        FreePage(l->page);
        l->page = nullptr;
        if (screensToo) {
            while (l->pending) {
                VornReplyText* r = l->pending;
                l->pending = r->next;
                delete r;
            }
            FreeAttributeList(&l->record);
            delete l;
        }
        l = following;
    }
    if (screensToo)
        term->locals = nullptr;
}
