// The page cache: the page the terminal shows and the earlier pages it still holds, and for each new host
// screen the cheapest way there (repeat nothing, update the current page, update an earlier page, or define a
// new one), chosen by a compatibility test of field layouts and an estimate of the command bytes.
#include <cstring>

#include "hostemu/emvorn/Vorn.h"

namespace {
// Text of two fields equal, where a blank of the new page matches an empty cell of the other.
bool SameText(const uint8_t* n, const uint8_t* c, uint32_t size)
{
    // The test is one-sided: a new blank over an empty cell passes, but a new empty cell over an
    // old blank counts as a difference.
    for (uint32_t i = 0; i < size; ++i)
        if (n[i] != c[i] && !(n[i] == ' ' && c[i] == 0))
            return false;
    return true;
}

// First text offset past the field. With offset 10 and size 4 it is 14, so a field that starts at
// 14 does not overlap this one.
uint32_t End(const VornFieldNode* f)
{
    return static_cast<uint32_t>(f->offset) + f->size;
}
}  // namespace

// Gives a page number back to the terminal's free set. A number out of range or already free
// changes nothing, so a second release cannot lower pagesInUse twice.
void Vorn::ReleasePageNumber(VornTerm* term, uint8_t number)
{
    if (number < VORN_LIB_MAX_PAGES && !term->freePages.Test(number)) {
        term->freePages.Set(number);
        if (term->pagesInUse > 0)
            --term->pagesInUse;
    }
}

bool Vorn::ProceduresActive(const VornTerm* term) const
{
    return m_settings.proceduresForTerminal && (term->active & VF_PROCEDURES);
}

// True when both field lists run in step to their ends with equal fields. Bit 0x01 of e and f is
// left out of the comparison, and so are the alarm and the font, which ShowScreen carries over
// itself after a match.
bool Vorn::ExactMatch(const VornPageBlock* n, const VornPageBlock* p) const
{
    const VornFieldNode* a = n->fields;
    const VornFieldNode* b = p->fields;
    for (; a && b; a = a->next, b = b->next) {
        if (a->number != b->number || a->position != b->position || a->offset != b->offset || a->size != b->size ||
            a->dataLength != b->dataLength || a->s != b->s || (a->e & ~0x01) != (b->e & ~0x01) ||
            a->match != b->match || a->fg != b->fg || a->bg != b->bg || a->validLength != b->validLength ||
            std::memcmp(a->valid, b->valid, a->validLength) != 0 || (a->f & ~0x01) != (b->f & ~0x01) ||
            !SameText(n->text + a->offset, p->text + b->offset, a->size))
            return false;
    }
    return !a && !b;
}

// Takes over a page that is no longer shown; the caller must not use it afterwards unless it holds
// its own claim through the saved list. The page is either freed or pushed at the head of
// term->saved, which keeps that list ordered from newest to oldest.
void Vorn::PutAway(VornTerm* term, VornPageBlock* page)
{
    m_lastPage = page->number;
    // A stored page is freed without releasing its number, which therefore stays taken.
    if (ProceduresActive(term) && (page->flags & VP_STORED)) {
        Trace(4, "page %d freed\n", page->number);
        FreePage(page);
    } else if (!page->fields) {
        // A page without fields could never pass Compatible, which asks for at least one equal
        // field, so it is not worth saving and its number is released.
        Trace(4, "page %d freed(no flds)\n", page->number);
        ReleasePageNumber(term, page->number);
        FreePage(page);
    } else {
        Trace(4, "page %d saved\n", page->number);
        page->next = term->saved;
        term->saved = page;
    }
}

// Decides whether c can be turned into n by walking both field lists by offset. It counts equal
// extents (e), same start with another end (p), and fields found on one side (nn new, nc current).
// At least one equal extent is needed; then it is enough that one side has no extra fields, or
// that the differences do not outnumber the equal ones. With e 5, p 1, nn 2 and nc 2 the page
// passes, as 5 <= 5; with e 4 it fails.
bool Vorn::Compatible(const VornPageBlock* n, const VornPageBlock* c) const
{
    if (m_settings.pages < 2)
        return false;
    uint8_t e = 0, p = 0, nn = 0, nc = 0;
    const VornFieldNode* a = n->fields;
    const VornFieldNode* b = c->fields;
    while (a && b) {
        if (End(b) <= a->offset) {
            ++nc;
            b = b->next;
        } else if (End(a) <= b->offset) {
            ++nn;
            a = a->next;
        } else if (a->offset == b->offset && End(a) == End(b)) {
            ++e;
            a = a->next;
            b = b->next;
        } else if (a->offset == b->offset) {
            // The shorter field is passed, and the longer one stays as long as the next field on
            // the other side still starts inside it. With a current field over offsets 0 to 9 and
            // new fields at 0 to 3 and 4 to 7, the current one is kept for the second comparison.
            ++p;
            if (End(a) < End(b)) {
                const uint32_t cEnd = End(b);
                a = a->next;
                if (a && a->offset >= cEnd)
                    b = b->next;
            } else {
                const uint32_t nEnd = End(a);
                b = b->next;
                if (b && b->offset >= nEnd)
                    a = a->next;
            }
        } else if (a->offset < b->offset) {
            // A field lying wholly inside the other is counted as extra, but a partial overlap,
            // such as offsets 0 to 9 against 5 to 14, rules the page out at once.
            if (End(a) < End(b))
                return false;
            ++nc;
            b = b->next;
        } else {
            if (End(b) < End(a))
                return false;
            ++nn;
            a = a->next;
        }
    }
    for (; a; a = a->next)
        ++nn;
    for (; b; b = b->next)
        ++nc;
    return e > 0 && (nn == 0 || nc == 0 || nc + p + nn <= e);
}

// Estimates the command bytes that turn c into n and, on the way, marks each field of c with what
// must happen to it. BringUpToDate later acts on these marks, so the two walks must pair fields in
// the same way. An equal extent with changed attributes and 5 new characters costs 4 + 5 + 3 = 12;
// a field to be defined with 5 characters costs 5 + 6 = 11.
uint16_t Vorn::UpdateCost(const VornPageBlock* n, VornPageBlock* c) const
{
    uint32_t cost = 0;
    const VornFieldNode* a = n->fields;
    VornFieldNode* b = c->fields;
    while (a && b) {
        if (a->offset >= End(b)) {
            b->state = VS_DELETE;
            cost += 2;
            b = b->next;
        } else if (b->offset >= End(a)) {
            cost += a->dataLength + 6u;
            a = a->next;
        } else if (a->offset == b->offset && a->size == b->size) {
            uint16_t state = VS_SAME;
            // The length is compared before the valid bytes, so memcmp runs over a length both
            // fields share. Bit 0x01 of the new f forces the attributes out even when nothing
            // differs.
            if (a->s != b->s || a->f != b->f || a->fg != b->fg || a->bg != b->bg || a->validLength != b->validLength ||
                std::memcmp(a->valid, b->valid, a->validLength) != 0 || (a->f & 0x01)) {
                state |= VS_ATTR;
                cost += 4;
            }
            if (a->dataLength != b->dataLength || !SameText(n->text + a->offset, c->text + b->offset, a->size)) {
                state |= VS_DATA;
                if (a->dataLength)
                    cost += a->dataLength + 3u;
            } else if (a->match != b->match) {
                // The data command also sets the match mask; the estimate counts it with the data.
                state |= VS_DATA;
            }
            if (a->e != b->e)
                state |= VS_EBYTE;
            // Dropping VM_AIAG takes a step of its own, and VS_DATA goes with it so that the data
            // command also sets the new match mask.
            if ((b->match & VM_AIAG) && !(a->match & VM_AIAG)) {
                state |= VS_AIAGOFF | VS_DATA;
                cost += 3;
            }
            if ((a->e & 0x01) && (a->s & 0x03) == 0x01 && !(state & VS_DATA))
                state |= VS_EBYTE;
            b->state = state;
            a = a->next;
            b = b->next;
        } else {
            // The extents overlap but differ, so the old node is redefined in place. BringUpToDate
            // then gives it the new position, offset and size.
            b->state = VS_DEFINE;
            cost += a->dataLength + 6u;
            a = a->next;
            b = b->next;
        }
    }
    for (; b; b = b->next) {
        b->state = VS_DELETE;
        cost += 2;
    }
    for (; a; a = a->next)
        cost += a->dataLength + 6u;
    // The cap keeps the estimate of a compatible page below the value that stands for an
    // incompatible one.
    return static_cast<uint16_t>(cost >= VORN_COST_INCOMPATIBLE ? VORN_COST_INCOMPATIBLE - 1 : cost);
}

// Drops the last eligible page of the saved list. Pages are pushed at the head, also when
// ChoosePage reuses one, so the last is the one unused for longest. While procedures are active,
// pages marked local are passed over; false means that nothing could be dropped.
bool Vorn::DeleteOldestSaved(VornTerm* term)
{
    VornPageBlock** oldest = nullptr;
    const bool procedures = ProceduresActive(term);
    for (VornPageBlock** p = &term->saved; *p; p = &(*p)->next)
        if (!(procedures && (*p)->local))
            oldest = p;
    if (!oldest)
        return false;
    VornPageBlock* page = *oldest;
    *oldest = page->next;
    ReleasePageNumber(term, page->number);
    FreePage(page);
    return true;
}

// Drops saved pages across the terminals, the longest lists first. The limit starts at the current
// terminal's saved count, but at least 8, and falls by one per round until a round deletes
// something or the limit passes zero.
void Vorn::CleanPages(VornTerm* current)
{
    int limit = 0;
    for (VornPageBlock* p = current ? current->saved : nullptr; p; p = p->next)
        ++limit;
    if (limit < 8)
        limit = 8;
    int deleted = 0;
    while (limit >= 0 && deleted == 0) {
        for (uint16_t i = 0; m_terms && i < m_termCount; ++i) {
            VornTerm* term = m_terms[i];
            if (!term)
                continue;
            int count = 0;
            for (VornPageBlock* p = term->saved; p; p = p->next)
                ++count;
            // With 10 saved pages and a limit of 8, the test holds for 10 and 9 and stops at 8, so
            // two pages go.
            while (count-- > limit && DeleteOldestSaved(term))
                ++deleted;
        }
        if (deleted == 0)
            --limit;
    }
    Trace(4, "clean_pages:%dmax,%d del'd\n", limit - 1, deleted);
}

// Picks the entry field for the cursor: the last in the list that starts at or before it, else the
// first, else 255 when the page has none. With entry fields at 166 and 246, cursor 200 gives the
// field at 166, and so does cursor 10.
uint8_t Vorn::CursorField(const VornPageBlock* page, uint16_t cursor) const
{
    const VornFieldNode* first = nullptr;
    const VornFieldNode* last = nullptr;
    for (const VornFieldNode* f = page->fields; f; f = f->next) {
        if ((f->s & 0x03) != 0x03 || (f->e & 0x01) || f->state == VS_DELETE)
            continue;
        if (!first)
            first = f;
        if (f->position <= cursor)
            last = f;
    }
    if (last)
        return last->number;
    return first ? first->number : 255;
}

// Changes r into n, guided by the states UpdateCost left in r's fields, so UpdateCost must have
// run on r against this same n. The states stay set afterwards, and n is only read.
void Vorn::BringUpToDate(VornPageBlock* r, const VornPageBlock* n)
{
    // Fields to delete are set aside; a new field may take one of them over (erase, then define).
    VornFieldNode* aside = nullptr;
    VornFieldNode** asideTail = &aside;
    for (VornFieldNode** p = &r->fields; *p;) {
        if ((*p)->state == VS_DELETE) {
            VornFieldNode* f = *p;
            *p = f->next;
            f->next = nullptr;
            *asideTail = f;
            asideTail = &f->next;
        } else {
            p = &(*p)->next;
        }
    }
    VornFieldNode** link = &r->fields;
    for (const VornFieldNode* nf = n->fields; nf; nf = nf->next) {
        VornFieldNode* f = *link;
        // No old field reaches this new one, so a node is inserted before f: first one set aside
        // for deletion, whose old field must be erased before the new one is defined, else one
        // from the free list.
        if (!f || f->offset >= End(nf)) {
            VornFieldNode* node = aside;
            if (node) {
                aside = node->next;
                // The last node set aside has been taken, so the tail must point back at the list
                // head. Otherwise the closing write through asideTail would cut the field list
                // behind the reused node.
                if (!aside)
                    asideTail = &aside;
                node->state = VS_ERASE | VS_DEFINE;
            } else {
                node = r->freeNodes;
                if (!node) {
                    Oops("Too many vorn fields");
                    continue;
                }
                r->freeNodes = node->next;
                node->state = VS_DEFINE;
            }
            node->next = *link;
            *link = node;
            f = node;
        }
        const uint16_t state = f->state;
        // Taken over even for an unchanged field, because MarkResponse looks up the host attribute
        // by this position when a reply comes in.
        f->attrPosition = nf->attrPosition;
        f->match = nf->match;
        if (state & VS_DEFINE) {
            f->position = nf->position;
            f->offset = nf->offset;
            f->size = nf->size;
            f->row = nf->row;
            f->column = nf->column;
        }
        if (state & (VS_DEFINE | VS_ATTR)) {
            f->s = nf->s;
            f->f = nf->f;
            f->fg = nf->fg;
            f->bg = nf->bg;
            f->validLength = nf->validLength;
            std::memcpy(f->valid, nf->valid, sizeof f->valid);
        }
        if (state & (VS_DEFINE | VS_EBYTE))
            f->e = nf->e;
        // This must follow the copy of the offset above, since a redefined field's text goes to
        // its new place.
        if (state & (VS_DEFINE | VS_DATA)) {
            f->dataLength = nf->dataLength;
            std::memcpy(r->text + f->offset, n->text + nf->offset, nf->size);
        }
        link = &f->next;
    }
    // What was not taken over stays at the end, to be erased.
    *link = nullptr;
    *asideTail = nullptr;
    *link = aside;
    r->topRow = n->topRow;
    // Every entry field either gets new data or is emptied: one clear-all command does the emptying.
    bool hasEntry = false, unchangedEntry = false, emptied = false;
    for (const VornFieldNode* f = r->fields; f; f = f->next) {
        // An entry field that keeps its text would lose it to the clear-all command, so a single
        // unchanged one rules the command out.
        if ((f->s & 0x03) != 0x03 || f->state == VS_DELETE)
            continue;
        hasEntry = true;
        if (!(f->state & (VS_DATA | VS_DEFINE)))
            unchangedEntry = true;
        else if (f->dataLength == 0)
            emptied = true;
    }
    if (hasEntry && !unchangedEntry && emptied)
        r->flags |= VP_CLEARENTRIES;
}

// Returns the page to show, or null when no page number or copy can be had. It takes over n and
// previous: n is freed unless it becomes the page itself, and previous is freed unless it wins.
VornPageBlock* Vorn::ChoosePage(VornTerm* term, VornPageBlock* n, VornPageBlock* previous)
{
    Trace(5, "new_page (%d)\n", n->wholeCost);
    VornPageBlock* best = nullptr;
    uint16_t bestCost = n->wholeCost;
    if (previous) {
        previous->matchCost = Compatible(n, previous) ? UpdateCost(n, previous) : VORN_COST_INCOMPATIBLE;
        Trace(5, "try_match = %d(%d)\n", previous->number, previous->matchCost);
        // The current page wins a tie with a new definition, while a saved page must be strictly
        // cheaper. At a whole cost of 60, a current page at 60 is updated and a saved one needs
        // 59.
        if (previous->matchCost <= bestCost) {
            best = previous;
            bestCost = previous->matchCost;
        }
    }
    for (VornPageBlock* s = term->saved; s; s = s->next) {
        s->matchCost = Compatible(n, s) ? UpdateCost(n, s) : VORN_COST_INCOMPATIBLE;
        Trace(5, "try_match = %d(%d)\n", s->number, s->matchCost);
        if (s->matchCost < bestCost) {
            best = s;
            bestCost = s->matchCost;
        }
    }
    const bool procedures = ProceduresActive(term);
    if (previous && best != previous) {
        if (!(previous->flags & VP_STORED))
            ReleasePageNumber(term, previous->number);
        FreePage(previous);
        previous = nullptr;
    }
    if (!best) {
        // With no number free, the oldest saved page is deleted to release one.
        if (term->freePages.Lowest() < 0 && !DeleteOldestSaved(term)) {
            FatalPrint("Delete page failed for T%d\n", term->number);
            FreePage(n);
            return nullptr;
        }
        const int number = term->freePages.Lowest();
        if (number < 0) {
            FreePage(n);
            return nullptr;
        }
        term->freePages.Clear(static_cast<uint32_t>(number));
        ++term->pagesInUse;
        n->number = static_cast<uint8_t>(number);
        n->flags |= VP_NEW;
        Trace(4, "new_page = %d(%d)\n", n->number, n->wholeCost);
        m_lastPage = 255;
        return n;
    }
    VornPageBlock* r = best;
    if (best == previous) {
        Trace(4, "match_page = current(%d)\n", best->number);
        r->flags |= VP_STORED | VP_SHOWN;
    } else {
        for (VornPageBlock** p = &term->saved; *p; p = &(*p)->next) {
            if (*p == best) {
                *p = best->next;
                break;
            }
        }
        best->next = nullptr;
        Trace(4, "match_page = %d(%d)\n", best->number, best->matchCost);
        // With procedures active the saved page stays unchanged at the head of the list, and a
        // copy takes the changes. It is put back before the copy is checked, so a failed copy does
        // not lose it.
        if (procedures) {
            VornPageBlock* copy = CopyPage(best);
            best->next = term->saved;
            term->saved = best;
            if (!copy) {
                FreePage(n);
                return nullptr;
            }
            r = copy;
            r->flags |= VP_REUSED | VP_STORED;
        } else {
            r->flags |= VP_REUSED;
        }
    }
    // Marks of an earlier showing must go before BringUpToDate runs, as it may set VP_CLEARENTRIES
    // anew. The alarm comes from the new screen alone.
    r->flags &= static_cast<uint8_t>(~(VP_NEW | VP_CLEARENTRIES | VP_ALARM));
    r->flags |= n->flags & VP_ALARM;
    r->font = n->font;
    BringUpToDate(r, n);
    FreePage(n);
    return r;
}

// Brings the host record of the terminal onto its display. Pass-through and local screens are
// tried first and end the work there; otherwise the record is scanned into a page and compared
// with the current one. Returns 0 when handled and 2 when there is no buffer, no scanned page or
// no page to show.
int Vorn::ShowScreen(VornTerm* term)
{
    m_current = term;
    if (!SelectBuffer(term))
        return 2;
    VornScreenBuffer* b = m_buffer;
    HostScreenRecord* rec = &b->record;
    if (m_settings.passthru && PassThrough(term))
        return 0;
    if (LocalScreen(term))
        return 0;
    VornPageBlock* previous = b->page;
    // The page is detached while the record is scanned, and put back if the scan fails.
    b->page = nullptr;
    VornPageBlock* n = ScanAttr(term, rec, false);
    if (!n) {
        b->page = previous;
        return 2;
    }
    // With equal fields no page update is needed: the old page stays, and the alarm, font, cursor
    // field and status are renewed.
    if (previous && ExactMatch(n, previous)) {
        previous->flags = static_cast<uint8_t>((previous->flags & ~VP_ALARM) | (n->flags & VP_ALARM));
        previous->font = n->font;
        FreePage(n);
        b->page = previous;
        previous->cursorField = CursorField(previous, rec->cursor);
        Trace(4, "Exact match with previous page %d\n", previous->number);
        StatusAndCursor(term, previous);
        SendRecord();
        return 0;
    }
    if (previous && !previous->fields) {
        if (!(previous->flags & VP_STORED))
            ReleasePageNumber(term, previous->number);
        FreePage(previous);
        previous = nullptr;
    }
    // Without procedures the current page joins the saved list before the choice. It stands at the
    // head there, so it is tried first and wins ties against older pages.
    if (previous && !ProceduresActive(term)) {
        PutAway(term, previous);
        previous = nullptr;
    }
    VornPageBlock* page = ChoosePage(term, n, previous);
    if (!page)
        return 2;
    b->page = page;
    page->cursorField = CursorField(page, rec->cursor);
    DoPage(term, page, false);
    // Looks for PRINT at column 1 of row 12, counted from 0. The page is printed after DoPage and
    // before SendRecord.
    if (m_settings.hostPrint && std::memcmp(rec->text + 12 * HOST_SCREEN_COLUMNS + 1, "PRINT", 5) == 0)
        PrintPage(term);
    SendRecord();
    return 0;
}
