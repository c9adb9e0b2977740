// Pages and fields of the Vorn terminal: the field commands of the host, the advisory and hey-you lines, the
// cursor commands, the system date and time fields and the console dumps. Every handler reads its parameters
// from the command view; numbers out of range are logged and change nothing, and every count from the host is
// held to what the screen can show.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "foundation/util/DateUtil.h"
#include "vorn/VornFieldOps.h"
#include "vorn/VornPageOps.h"
#include "vorn/VornTerminal.h"

namespace {

// Reads a field number; logs and answers false when it is not 0 to 207.
bool FieldNumber(VornTerminal* t, VornPacket* cmd, const char* tag, int32_t* n)
{
    *n = VornPacketHandler::GetNumber(cmd);
    // `*n` holds the number read even when it is refused, so the log can show it. A caller must
    // test the result before using it as an index into the field table.
    if (*n < 0 || *n >= VORN_FIELDS_PER_PAGE) {
        t->Report(tag, "Illegal field number: %d", *n);
        return false;
    }
    return true;
}

// Seconds since 1970 of a calendar date and time (proleptic Gregorian, no time zone).
int64_t CivilSeconds(int year, int month, int day, int hour, int minute, int second)
{
    // The year is counted from March, so January and February belong to the year before and the
    // leap day falls at the very end.
    int y = year - (month <= 2);
    // Rounds down for negative years as well, which keeps the year within the 400-year era at 0 to
    // 399.
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970.
    // For that January day: era 4, year 369 of the era, day 306, so 584388 + 135080 - 719468 = 0.
    int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

uint32_t Clamp(int32_t v, uint32_t max)
{
    // The sign is tested before the cast; otherwise -1 would turn into a huge unsigned value and
    // come out as `max` instead of 0.
    if (v < 0) {
        return 0;
    }
    return static_cast<uint32_t>(v) > max ? max : static_cast<uint32_t>(v);
}

} // namespace

// ---- pages ------------------------------------------------------------------------------------------------

VornPage* VornTerminal::GetPage(int32_t number) const
{
    // Two limits apply: the size of the page table and the number of pages in use. A valid number
    // can still give null, because pages are created on demand by AllocatePage.
    if (number < 0 || number >= VORN_MAX_PAGES || static_cast<uint32_t>(number) >= m_pageCount) {
        return nullptr;
    }
    return m_pages[number];
}

// The advisory and hey-you numbers are resolved before the page is looked at, so they work with a
// null page. Either may give null when that line is not open.
VornField* VornTerminal::GetField(VornPage* page, int32_t number) const
{
    if (number == VORN_FIELD_ADVISORY) {
        return m_advisory;
    }
    if (number == VORN_FIELD_HEYYOU) {
        return m_heyyou;
    }
    if (!page || number < 0 || number >= VORN_FIELDS_PER_PAGE) {
        return nullptr;
    }
    return page->fields[number];
}

// Creates the page on first use and returns the existing one afterwards. The terminal owns it
// until FreePage or FreeAllPages.
VornPage* VornTerminal::AllocatePage(int32_t number)
{
    if (number < 0 || number >= VORN_MAX_PAGES || static_cast<uint32_t>(number) >= m_pageCount) {
        return nullptr;
    }
    if (!m_pages[number]) {
        VornPage* page = new (std::nothrow) VornPage;
        if (!page) {
            Fatal("out of memory");
            return nullptr;
        }
        page->number = static_cast<uint32_t>(number);
        for (uint32_t i = 0; i < VORN_SOFTKEYS_CONFIGURED; ++i) {
            if (m_cfg.softKeyLabelSet[i]) {
                // The size comes from the page's label slot, so the configured label array must be
                // at least that large. Keys without a configured label keep what a new page holds.
                std::memcpy(page->softKeys[i], m_cfg.softKeyLabels[i], sizeof page->softKeys[i]);
            }
        }
        m_pages[number] = page;
    }
    return m_pages[number];
}

// The number is used as an index unchecked, so the caller must keep it within the page table. The
// page owns its fields, which go first.
void VornTerminal::FreePage(int32_t number)
{
    VornPage* page = m_pages[number];
    if (!page) {
        return;
    }
    for (VornField*& f : page->fields) {
        delete f;
        f = nullptr;
    }
    delete page;
    m_pages[number] = nullptr;
}

bool VornTerminal::OnDisplayedPage(const VornField* field) const
{
    // Must come first: a closed advisory or hey-you line is a null pointer, and a null field would
    // compare equal to it and count as displayed.
    if (!field) {
        return false;
    }
    if (field == m_advisory || field == m_heyyou) {
        return true;
    }
    const VornPage* page = DisplayedPage();
    // Compares the pointer, not just the number, because the same field number can exist on
    // several pages.
    return page && field->number >= 0 && field->number < VORN_FIELDS_PER_PAGE && page->fields[field->number] == field;
}

// Draws nothing for a field on a hidden page, so commands can call it after any change to the work
// page without asking which page is shown.
void VornTerminal::DrawField(VornField* field)
{
    if (!OnDisplayedPage(field)) {
        return;
    }
    const VornPage* page = DisplayedPage();
    bool current = page && GetField(const_cast<VornPage*>(page), page->currentField) == field;
    VornField_Draw(field, m_rows, m_columns, current);
}

// Video attribute and colours are reset first so that the blanks are written with the defaults.
// Rows 0 to m_rows - 1 are cleared; the advisory and hey-you lines sit on row m_rows and are not
// touched.
void VornTerminal::ClearWindow()
{
    DefaultVideoAttribute();
    DefaultColours();
    for (uint32_t r = 0; r < m_rows; ++r) {
        SetWritePosition(0, r);
        WriteRepeatedChar(' ', m_columns);
    }
}

void VornTerminal::DrawPage()
{
    ClearWindow();
    VornPage* page = DisplayedPage();
    if (!page) {
        return;
    }
    for (VornField* f : page->fields) {
        if (f) {
            DrawField(f);
        }
    }
    for (uint32_t i = 0; i < VORN_SOFTKEY_LABELS; ++i) {
        // The label table counts from 0, the keys from 1.
        ShowSoftKeyLabel(i + 1, page->softKeys[i]);
    }
    // Comes last because drawing the fields may leave the cursor elsewhere; it draws the current
    // field once more to set the caret.
    UpdateCursor();
}

void VornTerminal::FreeAllPages()
{
    for (int32_t i = 0; i < VORN_MAX_PAGES; ++i) {
        FreePage(i);
        // What local mode kept aside goes too: clearing the terminal replaces it.
        VornPage* saved = m_localSavedPages[i];
        m_localSavedPages[i] = nullptr;
        if (saved) {
            for (VornField* f : saved->fields) {
                delete f;
            }
            delete saved;
        }
    }
    delete m_advisory;
    delete m_heyyou;
    delete m_localSavedAdvisory;
    delete m_localSavedHeyyou;
    // A null pointer is also how IsAdvisoryShown and IsHeyYouOpen know that a line is closed, so
    // clearing these ends both states.
    m_advisory = m_heyyou = m_localSavedAdvisory = m_localSavedHeyyou = nullptr;
}

// Back to page 0 with the cursor at the top left. No page is created here; AllocatePage does that
// when a command next needs one.
void VornTerminal::ErasePages()
{
    FreeAllPages();
    m_workPage = m_displayPage = 0;
    m_cursorColumn = m_cursorRow = 0;
    ClearWindow();
}

// Empties the work page but keeps the page object and its soft key labels. The window is cleared
// only when that page is the one on display.
void VornTerminal::EraseWorkPage()
{
    VornPage* page = WorkPage();
    if (!page) {
        return;
    }
    for (VornField*& f : page->fields) {
        delete f;
        f = nullptr;
    }
    // The current field has just been deleted, and its number must not make a later field in the
    // same slot current by accident.
    page->currentField = -1;
    if (m_workPage == m_displayPage) {
        ClearWindow();
    }
}

void VornTerminal::ApplyCharset(uint16_t code)
{
    // The terminal's own pair is changed for fields still to come, since ReplaceField copies it
    // into new ones. Existing fields hold their own pair and are therefore visited one by one.
    SetCharsetPair(code, m_cfg.partners);
    for (VornPage* page : m_pages) {
        if (!page) {
            continue;
        }
        for (VornField* f : page->fields) {
            if (f) {
                f->SetCharsetPair(code, m_cfg.partners);
            }
        }
    }
    if (m_advisory) {
        m_advisory->SetCharsetPair(code, m_cfg.partners);
    }
    if (m_heyyou) {
        m_heyyou->SetCharsetPair(code, m_cfg.partners);
    }
}

// A new field n on the work page in place of the old one (blanked first when shown). Null when memory runs out.
VornField* VornTerminal::ReplaceField(int32_t n, int32_t row, int32_t column, uint32_t length)
{
    // The page is created if the host defines a field before selecting one. `n` must already be
    // checked, as it indexes the table directly. The page's current field number is left alone, so
    // a replaced current field stays current.
    VornPage* page = AllocatePage(m_workPage);
    if (!page) {
        return nullptr;
    }
    // No field is longer than the screen has cells: at 24 by 80 a length of 5000 becomes 1920.
    uint32_t limit = m_rows * m_columns;
    if (length > limit) {
        length = limit;
    }
    VornField* old = page->fields[n];
    if (old) {
        if (OnDisplayedPage(old)) {
            // The old field is wiped while its position and length are still known; the new one
            // may lie elsewhere or be shorter.
            VornField_Blank(old, m_rows, m_columns);
        }
        delete old;
        // Leaves the slot empty rather than dangling if the allocation below fails.
        page->fields[n] = nullptr;
    }
    // The row is held to the last screen row, the column only to 16 bits. The test of m_rows
    // avoids 0 - 1 wrapping round, and a length of 0 becomes 1.
    VornField* f = new (std::nothrow) VornField(this, n, Clamp(row, m_rows ? m_rows - 1 : 0), Clamp(column, 0xFFFF),
                                                length ? length : 1);
    if (!f) {
        Fatal("out of memory");
        return nullptr;
    }
    f->SetCharsets(GetFirstCharset(), GetSecondCharset());
    f->foreground = m_cfg.colourForeground;
    f->background = m_cfg.colourBackground;
    f->attributes = VORN_ATTR_COMP;
    page->fields[n] = f;
    return f;
}

// Changes only the page that later field commands work on; nothing is drawn. Like the other
// command handlers here, it returns 1 for refused input as well.
int VornTerminal::do_select(VornPacket* cmd)
{
    int32_t n = GetNumber(cmd);
    if (!GetPageNumberOk(n)) {
        return 1;
    }
    if (AllocatePage(n)) {
        m_workPage = n;
    }
    return 1;
}

int VornTerminal::do_display(VornPacket* cmd)
{
    int32_t n = GetNumber(cmd);
    if (!GetPageNumberOk(n)) {
        return 1;
    }
    if (AllocatePage(n)) {
        // Set before drawing, because DrawPage asks for the displayed page. The work page stays as
        // it was.
        m_displayPage = n;
        DrawPage();
    }
    return 1;
}

// Serves both do_select and do_display, so a bad display number is also logged under "select".
bool VornTerminal::GetPageNumberOk(int32_t n)
{
    if (n < 0 || static_cast<uint32_t>(n) >= m_pageCount || n >= VORN_MAX_PAGES) {
        Report("select", "Select bad page: %d", n);
        return false;
    }
    return true;
}

// ---- defining fields -------------------------------------------------------------------------------------

int VornTerminal::do_fixed(VornPacket* cmd)
{
    int32_t n;
    bool ok = FieldNumber(this, cmd, "do_fixed", &n);
    int32_t row = GetNumber(cmd);
    int32_t column = GetNumber(cmd);
    int32_t len = GetLength(cmd);
    const uint8_t* data = PeekBytes(cmd, static_cast<uint32_t>(len));
    if (!ok || !data) {
        return 1;
    }
    // Starts with length 1, because the real length is known only once the host text has been
    // converted into cells.
    VornField* f = ReplaceField(n, row, column, 1);
    if (!f) {
        return 1;
    }
    if (!VornField_SetHostText(f, data, static_cast<uint32_t>(len))) {
        Fatal("aloc");
        return 1;
    }
    // The length comes from the display width of the converted text, not from the byte count,
    // which can differ in multi-byte character sets. Empty text still gets one cell.
    uint32_t width = f->text ? f->text->WidthTotal() : 0;
    f->length = width ? width : 1;
    VornField_SetSF(f, VORN_TYPE_FIXED, 0);
    DrawField(f);
    return 1;
}

int VornTerminal::do_item(VornPacket* cmd)
{
    int32_t n;
    bool ok = FieldNumber(this, cmd, "do_item", &n);
    int32_t row = GetNumber(cmd);
    int32_t column = GetNumber(cmd);
    uint8_t s = GetByte(cmd);
    uint8_t fb = GetByte(cmd);
    int32_t length = GetLength(cmd);
    // A command cut off in the middle is dropped before ReplaceField, so the existing field
    // survives.
    if (!ok || cmd->shortRead) {
        return 1;
    }
    VornField* f = ReplaceField(n, row, column, static_cast<uint32_t>(length > 0 ? length : 1));
    if (!f) {
        return 1;
    }
    // Uses the field's own length, already held to the screen size, not the number the host sent.
    if (!VornField_GrowText(f, f->length)) {
        Fatal("aloc");
        return 1;
    }
    SetAttributes(f, s, fb);
    return 1;
}

int VornTerminal::do_set_attr(VornPacket* cmd)
{
    VornField* f = CommandField(cmd, "do_set_attr");
    // Both bytes are read even when the field was not found, so the read position ends up the same
    // either way.
    uint8_t s = GetByte(cmd);
    uint8_t fb = GetByte(cmd);
    if (f) {
        SetAttributes(f, s, fb);
    }
    return 1;
}

// S and F bytes of a field; a system field takes the date or time at once.
void VornTerminal::SetAttributes(VornField* f, uint8_t s, uint8_t fb)
{
    VornField_SetSF(f, s, fb);
    // Follows the new S and F bytes because FillSystemField looks at the echo attribute to choose
    // between date and time.
    if (f->IsSystem()) {
        FillSystemField(f);
    }
    DrawField(f);
}

// Reads a field number and finds the field on the work page; logs under `tag` when there is none.
VornField* VornTerminal::CommandField(VornPacket* cmd, const char* tag)
{
    // The number is consumed even when it is refused, so the caller can go on to read its other
    // parameters. A missing work page ends in the same "Bad field" log as an empty slot.
    int32_t n;
    if (!FieldNumber(this, cmd, tag, &n)) {
        return nullptr;
    }
    VornField* f = GetField(WorkPage(), n);
    if (!f) {
        Report(tag, "Bad field: %d", n);
    }
    return f;
}

int VornTerminal::do_bits(VornPacket* cmd)
{
    VornField* f = CommandField(cmd, "do_bits");
    uint8_t e = GetByte(cmd);
    if (!f) {
        return 1;
    }
    // The E byte sits in bits 16 to 23, above F and S. E = 05 replaces just those bits with
    // 0x00050000 and leaves the rest alone.
    f->attributes = (f->attributes & ~0x00FF0000u) | (static_cast<uint32_t>(e) << 16);
    if ((e & 1) && !f->IsEntry()) {
        f->serialOutput = true;
    }
    DrawField(f);
    return 1;
}

int VornTerminal::do_clr_field(VornPacket* cmd)
{
    VornField* f = CommandField(cmd, "do_clr_field");
    if (f) {
        VornField_Clear(f);
        DrawField(f);
    }
    return 1;
}

int VornTerminal::do_clear_entries(VornPacket* cmd)
{
    VornPage* page = WorkPage();
    if (!page) {
        return 1;
    }
    // Takes every entry field of the work page; fixed and system fields keep their text.
    for (VornField* f : page->fields) {
        if (f && f->IsEntry()) {
            VornField_Clear(f);
            DrawField(f);
        }
    }
    return 1;
}

int VornTerminal::do_erase_field(VornPacket* cmd)
{
    VornField* f = CommandField(cmd, "do_erase_field");
    if (!f) {
        return 1;
    }
    VornPage* page = WorkPage();
    // The field must still be in its slot here: OnDisplayedPage looks it up there and would
    // otherwise answer false, leaving the old text on the screen.
    if (OnDisplayedPage(f)) {
        VornField_Blank(f, m_rows, m_columns);
    }
    if (page->currentField == f->number) {
        page->currentField = -1;
    }
    page->fields[f->number] = nullptr;
    delete f;
    return 1;
}

int VornTerminal::do_erase_all(VornPacket* cmd)
{
    EraseWorkPage();
    return 1;
}

int VornTerminal::do_kopy(VornPacket* cmd)
{
    int32_t sn = GetNumber(cmd);
    int32_t dn = GetNumber(cmd);
    VornPage* page = WorkPage();
    // GetField also answers for the advisory and hey-you numbers; the range test confines the copy
    // to numbered fields of the page.
    VornField* src = sn >= 0 && sn < VORN_FIELDS_PER_PAGE ? GetField(page, sn) : nullptr;
    VornField* dst = dn >= 0 && dn < VORN_FIELDS_PER_PAGE ? GetField(page, dn) : nullptr;
    if (!src) {
        Report("do_kopy", "Bad source field: %d", sn);
        return 1;
    }
    if (!dst) {
        Report("do_kopy", "Bad dest field: %d", dn);
        return 1;
    }
    // ReplaceField deletes the destination first, so copying a field onto itself would destroy the
    // source.
    if (src == dst) {
        return 1;
    }
    // Position is read before ReplaceField deletes `dst`. The copy keeps the destination's place
    // and takes length, attributes, text and mask from the source.
    uint32_t row = dst->row, column = dst->column;
    VornField* f = ReplaceField(dn, static_cast<int32_t>(row), static_cast<int32_t>(column), src->length);
    if (!f) {
        return 1;
    }
    f->attributes = src->attributes;
    f->aiagFlags = src->aiagFlags;
    f->foreground = src->foreground;
    f->background = src->background;
    f->button = src->button;
    f->videoAttribute = src->videoAttribute;
    f->SetCharsets(src->GetFirstCharset(), src->GetSecondCharset());
    // A scrolling field can hold more text than its visible length, so the size is taken from the
    // source's buffer. It is requested again after the text is set to make sure the full capacity
    // is there.
    bool ok = VornField_GrowText(f, src->text ? src->text->capacity : f->length);
    if (ok && src->text) {
        ok = VornField_SetTextCells(f, src->text, VORN_TEXT_HOST) && VornField_GrowText(f, src->text->capacity);
    }
    if (ok && src->mask) {
        // The mask is copied cell by cell into a buffer of its own, since each field owns its
        // mask.
        f->mask = VornCellBuffer::New(src->mask->capacity);
        ok = f->mask != nullptr;
        for (uint32_t i = 0; ok && i < src->mask->capacity; ++i) {
            f->mask->cells[i] = src->mask->cells[i];
        }
    }
    if (!ok) {
        Fatal("aloc");
        return 1;
    }
    DrawField(f);
    return 1;
}

// ---- text and masks ---------------------------------------------------------------------------------------

// Reads field number and data; the field (or null, logged) and the data bytes.
VornField* VornTerminal::FieldAndData(VornPacket* cmd, const char* tag, const uint8_t** data, uint32_t* count,
                                      uint8_t* extra)
{
    // The order of reads is the order in the packet: field number, the optional extra byte,
    // length, data. `data` points into the packet and is valid only as long as the packet is.
    VornField* f = CommandField(cmd, tag);
    if (extra) {
        *extra = GetByte(cmd);
    }
    int32_t len = GetLength(cmd);
    *data = PeekBytes(cmd, static_cast<uint32_t>(len));
    *count = *data ? static_cast<uint32_t>(len) : 0;
    // Null also when the field exists but its data is incomplete, so the callers need to test just
    // the returned field.
    return *data ? f : nullptr;
}

bool VornTerminal::SetFieldTextFromHost(VornField* f, const uint8_t* data, uint32_t count)
{
    return VornField_SetHostText(f, data, count);
}

int VornTerminal::do_update(VornPacket* cmd)
{
    const uint8_t* data;
    uint32_t count;
    VornField* f = FieldAndData(cmd, "do_update", &data, &count, nullptr);
    if (!f) {
        return 1;
    }
    // The lead character decides: hidden mask, visible mask with text, or plain text.
    VornCellBuffer* cells = f->vorn_conv_host_to_field_data(f->GetFirstCharset(), f->GetSecondCharset(), data,
                                                            count, 0, this);
    if (!cells) {
        Fatal("aloc");
        return 1;
    }
    uint16_t lead = cells->capacity && cells->cells[0].ch ? cells->cells[0].ch : 0;
    // The lead character may take more than one host byte. Its raw byte count is what has to be
    // skipped: a two-byte lead in ten bytes leaves eight for the mask.
    uint32_t leadBytes = lead ? cells->cells[0].rawCount : 0;
    // The cells served only to find the lead character, whose value and size are already copied
    // out.
    VornCellBuffer::Free(cells);
    bool ok;
    // A configured match character of 0 switches that form off. The hidden form sets just the mask
    // and leaves the field's text as it is.
    if (lead && m_cfg.hmatchchar && lead == m_cfg.hmatchchar) {
        ok = VornField_SetMask(f, data + leadBytes, count - leadBytes, VORN_MATCH_HIDDEN);
    } else if (lead && m_cfg.vmatchchar && lead == m_cfg.vmatchchar) {
        ok = VornField_SetMask(f, data + leadBytes, count - leadBytes, VORN_MATCH_VISIBLE) &&
             SetFieldTextFromHost(f, data + leadBytes, count - leadBytes);
    } else {
        ok = SetFieldTextFromHost(f, data, count);
        // Plain text removes a hidden or visible mask, but an AIAG mask stays in force across
        // updates.
        if (ok && f->MatchKind() != VORN_MATCH_AIAG) {
            ok = VornField_SetMask(f, nullptr, 0, VORN_MATCH_NONE);
        }
    }
    if (!ok) {
        Fatal("aloc");
        return 1;
    }
    DrawField(f);
    return 1;
}

int VornTerminal::do_vmatch(VornPacket* cmd)
{
    const uint8_t* data;
    uint32_t count;
    VornField* f = FieldAndData(cmd, "do_vmatch", &data, &count, nullptr);
    // Text and mask come from the same bytes. Unlike do_update, the command itself says which kind
    // of mask it is, so no lead character is stripped.
    if (f && (!SetFieldTextFromHost(f, data, count) || !VornField_SetMask(f, data, count, VORN_MATCH_VISIBLE))) {
        Fatal("aloc");
        return 1;
    }
    if (f) {
        DrawField(f);
    }
    return 1;
}

int VornTerminal::do_wmatch(VornPacket* cmd)
{
    const uint8_t* data;
    uint32_t count;
    VornField* f = FieldAndData(cmd, "do_wmatch", &data, &count, nullptr);
    // Only the mask changes, so the field is not redrawn.
    if (f && !VornField_SetMask(f, data, count, VORN_MATCH_HIDDEN)) {
        Fatal("aloc");
    }
    return 1;
}

int VornTerminal::do_aiag(VornPacket* cmd)
{
    const uint8_t* data;
    uint32_t count;
    uint8_t flags = 0;
    // The flag byte comes between the field number and the length, hence the extra parameter.
    VornField* f = FieldAndData(cmd, "do_aiag", &data, &count, &flags);
    if (!f) {
        return 1;
    }
    f->aiagFlags = flags;
    if (!VornField_SetMask(f, data, count, VORN_MATCH_AIAG)) {
        Fatal("aloc");
    }
    return 1;
}

// ---- sub-commands of 'g' ----------------------------------------------------------------------------------

int VornTerminal::do_button(VornPacket* cmd)
{
    VornField* f = CommandField(cmd, "do_button");
    // In these sub-commands the letter follows the field number; it is read only to get past it.
    // The arguments are read before the field is tested.
    GetByte(cmd);  // 'B'
    int32_t k = GetNumber(cmd);
    if (!f) {
        return 1;
    }
    if (f->IsEntry()) {
        Report("do_button", "Cannot make field %d a button.", f->number);
        return 1;
    }
    // With this bit VornField_TakesCursor accepts the field, unless it is switched off or serial.
    // Entry fields were refused above.
    f->attributes |= VORN_ATTR_BUTTON;
    // Any negative key number is stored as -1.
    f->button = k < 0 ? -1 : k;
    DrawField(f);
    return 1;
}

int VornTerminal::do_colour(VornPacket* cmd)
{
    VornField* f = CommandField(cmd, "do_colour");
    GetByte(cmd);  // 'C'
    uint8_t fg = GetByte(cmd);
    uint8_t bg = GetByte(cmd);
    if (!f) {
        return 1;
    }
    // The sixteen characters '0' to '?' stand for indexes 0 to 15, as '?' is 63 and '0' is 48.
    // Anything else selects the configured default colour.
    f->foreground = fg >= '0' && fg <= '?' ? m_cfg.hostColours[fg - '0'] : m_cfg.colourForeground;
    f->background = bg >= '0' && bg <= '?' ? m_cfg.hostColours[bg - '0'] : m_cfg.colourBackground;
    DrawField(f);
    return 1;
}

int VornTerminal::do_scrolling(VornPacket* cmd)
{
    VornField* f = CommandField(cmd, "do_scrolling");
    GetByte(cmd);  // 'S'
    int32_t length = GetLength(cmd);
    if (!f || cmd->shortRead) {
        return 1;
    }
    uint32_t limit = m_rows * m_columns;
    // Enlarges the text buffer, at most to the number of screen cells, while the visible length
    // stays the same.
    uint32_t capacity = static_cast<uint32_t>(length) > limit ? limit : static_cast<uint32_t>(length);
    if (!VornField_GrowText(f, capacity)) {
        Fatal("aloc");
        return 1;
    }
    DrawField(f);
    return 1;
}

int VornTerminal::do_videoattr(VornPacket* cmd)
{
    VornField* f = CommandField(cmd, "do_videoattr");
    GetByte(cmd);  // 'V'
    int32_t len = GetLength(cmd);
    const uint8_t* data = PeekBytes(cmd, static_cast<uint32_t>(len));
    if (!f || !data) {
        return 1;
    }
    uint32_t word = 0;
    for (int32_t i = 0; i < len; ++i) {
        // Digits '0' to '8' each add one table entry; '9' and other characters are ignored. "14"
        // combines entries 1 and 4, and neither order nor repeats matter. The result replaces the
        // former attribute.
        if (data[i] < '9' && data[i] >= '0') {
            word |= VideoTableEntry(static_cast<uint32_t>(data[i] - '0'));
        }
    }
    f->videoAttribute = word;
    DrawField(f);
    return 1;
}

// ---- cursor -----------------------------------------------------------------------------------------------

void VornTerminal::UpdateCursor()
{
    VornPage* page = DisplayedPage();
    VornField* f = page ? GetField(page, page->currentField) : nullptr;
    if (f) {
        DrawField(f);  // puts the caret in it
        return;
    }
    // A stored position outside the screen falls back to 0 for that coordinate instead of the
    // nearest edge.
    uint32_t row = m_cursorRow < m_rows ? m_cursorRow : 0;
    uint32_t column = m_cursorColumn < m_columns ? m_cursorColumn : 0;
    SetCursor(row, column);
}

bool VornTerminal::MakeCurrent(VornPage* page, int32_t target)
{
    VornField* old = GetField(page, page->currentField);
    VornField* f = GetField(page, target);
    // A field left in the middle of editing is restored before the current field changes.
    if (old && old != f && old->IsBeingEdited()) {
        VornField_Restore(old);
    }
    // Must precede the drawing: DrawField compares against this number, so the old field is drawn
    // as not current and the new one as current.
    page->currentField = target;
    if (old && old != f) {
        DrawField(old);
    }
    if (f) {
        // Right-justified fields start with the caret after the existing text, others in front of
        // it.
        f->caret = f->Has(VORN_ATTR_JUST_R) ? VornField_TextCount(f) : 0;
        m_cursorRow = f->row;
        m_cursorColumn = f->column;
        DrawField(f);
    }
    return true;
}

bool VornTerminal::MoveCursorToField(int32_t n, const char* tag)
{
    // While a hey-you line is open it is the current field, and the host must not take the cursor
    // away from it.
    if (IsHeyYouOpen()) {
        return false;
    }
    VornPage* page = WorkPage();
    if (!page) {
        return false;
    }
    // The stored position is reset before the target is checked, so a refused field leaves it at
    // 0,0.
    m_cursorColumn = m_cursorRow = 0;
    // A negative number asks for the first field, by position or by number as configured. The host
    // sends it as '/', which reads as -1.
    int32_t target = n < 0 ? VornPage_FirstField(page, m_cfg.fieldOrder) : n;
    if (n >= 0 && !VornField_TakesCursor(GetField(page, n))) {
        Report(tag, "Field %d can't accept cursor.", n);
        return false;
    }
    if (target < 0) {
        return false;
    }
    return MakeCurrent(page, target);
}

int VornTerminal::do_move_cursor(VornPacket* cmd)
{
    MoveCursorToField(GetNumber(cmd), "do_move_cursor");
    return 1;
}

int VornTerminal::do_cursor_unlock(VornPacket* cmd)
{
    MoveCursorToField(GetNumber(cmd), "do_cursor_unlock");
    // The keyboard is unlocked even when the cursor move was refused.
    if (m_lock != VORN_UNLOCKED) {
        SetLock(VORN_UNLOCKED);
    }
    return 1;
}

int VornTerminal::do_goto(VornPacket* cmd)
{
    int32_t row = GetNumber(cmd);
    int32_t column = GetNumber(cmd);
    m_cursorRow = Clamp(row, m_rows ? m_rows - 1 : 0);
    m_cursorColumn = Clamp(column, m_columns ? m_columns - 1 : 0);
    VornPage* page = WorkPage();
    if (page && !IsHeyYouOpen()) {
        VornField* at = VornPage_FieldAt(page, m_cursorRow, m_cursorColumn);
        // Enhanced editing takes the field under the addressed cell, if it accepts the cursor;
        // otherwise the first field of the page is chosen whatever the cell. TakesCursor is false
        // for null, so `at` is not read when no field is there.
        int32_t target = m_cfg.editModeEnhanced ? (VornField_TakesCursor(at) ? at->number : -1)
                                                : VornPage_FirstField(page, m_cfg.fieldOrder);
        if (target >= 0) {
            // MakeCurrent moves the stored cursor to the start of the field, so the addressed cell
            // is kept aside and put back below.
            uint32_t r = m_cursorRow, c = m_cursorColumn;
            MakeCurrent(page, target);
            VornField* f = GetField(page, target);
            if (f->row == r && c >= f->column && c < f->column + f->length) {
                uint32_t caret = c - f->column;
                uint32_t used = VornField_TextCount(f);
                // The caret may not stand beyond the text: in a field at column 10 holding two
                // characters, column 13 gives offset 3, which is cut to 2.
                f->caret = caret < used ? caret : used;
                DrawField(f);
            }
            m_cursorRow = r;
            m_cursorColumn = c;
        }
    }
    if (m_lock != VORN_UNLOCKED) {
        SetLock(VORN_UNLOCKED);
    }
    UpdateCursor();
    return 1;
}

// ---- advisory and hey-you lines ---------------------------------------------------------------------------

bool VornTerminal::IsAdvisoryShown() const { return m_advisory != nullptr; }
bool VornTerminal::IsHeyYouOpen() const { return m_heyyou != nullptr; }

void VornTerminal::SetAdvisoryLine(const uint8_t* bytes, uint32_t count)
{
    delete m_advisory;
    // Row m_rows is the one directly below the page. The length 1 is provisional until the text's
    // width is known.
    m_advisory = new (std::nothrow) VornField(this, VORN_FIELD_ADVISORY, m_rows, 0, 1);
    if (!m_advisory) {
        return;
    }
    m_advisory->SetCharsets(GetFirstCharset(), GetSecondCharset());
    if (!VornField_SetHostText(m_advisory, bytes, count)) {
        delete m_advisory;
        // On failure the pointer must be null again, as that is what marks the line as not shown.
        m_advisory = nullptr;
        return;
    }
    uint32_t width = m_advisory->text ? m_advisory->text->WidthTotal() : 0;
    m_advisory->length = width ? width : 1;
    VornField_SetSF(m_advisory, VORN_TYPE_FIXED, 0x10);
    m_advisory->foreground = m_cfg.advisoryForeground;
    m_advisory->background = m_cfg.advisoryBackground;
    VornField_Draw(m_advisory, m_rows, m_columns, false);
}

void VornTerminal::OpenHeyYou(uint32_t length)
{
    delete m_heyyou;
    // The entry begins right after the advisory text, so SetAdvisoryLine has to run before this
    // method.
    uint32_t column = m_advisory ? m_advisory->length : 0;
    if (length > m_columns) {
        length = m_columns;
    }
    m_heyyou = new (std::nothrow) VornField(this, VORN_FIELD_HEYYOU, m_rows, column, length ? length : 1);
    if (!m_heyyou) {
        return;
    }
    m_heyyou->SetCharsets(GetFirstCharset(), GetSecondCharset());
    VornField_SetSF(m_heyyou, VORN_TYPE_ENTRY, 0);
    VornField_GrowText(m_heyyou, m_heyyou->length);
    m_heyyou->foreground = m_cfg.heyyouForeground;
    m_heyyou->background = m_cfg.heyyouBackground;
    if (VornPage* page = AllocatePage(m_displayPage)) {
        // Remembers the page's current field for RemoveAdvisoryLines. An earlier hey-you line must
        // have been removed first, or its own number would be saved here.
        m_heyyouSavedCurrent = page->currentField;
        page->currentField = VORN_FIELD_HEYYOU;
    }
    VornField_Draw(m_heyyou, m_rows, m_columns, true);
}

void VornTerminal::RemoveAdvisoryLines()
{
    VornPage* page = DisplayedPage();
    // The former field is put back only if the hey-you line is still current; a change made in
    // between is kept.
    if (m_heyyou && page && page->currentField == VORN_FIELD_HEYYOU) {
        page->currentField = m_heyyouSavedCurrent;
    }
    delete m_advisory;
    delete m_heyyou;
    m_advisory = m_heyyou = nullptr;
}

// What showing an advisory or hey-you line does around drawing it.
void VornTerminal::ShowLines()
{
    if (m_cfg.scannerBeamLockout) {
        // With the lockout configured, the scanner works during a hey-you entry and is off for a
        // plain advisory. The hey-you line must therefore be open or closed already when this
        // runs.
        EnableScanner(IsHeyYouOpen());
    }
    RedrawStatusLine();
    // The beep is counted first and the count cleared once it has sounded; with beeps disabled it
    // stays pending.
    ++m_pendingBeeps;
    if (!m_cfg.disablebeep) {
        PlaySound(VORN_SOUND_ERROR);
        m_pendingBeeps = 0;
    }
}

int VornTerminal::do_advise(VornPacket* cmd)
{
    int32_t n = GetNumber(cmd);
    int32_t len = GetLength(cmd);
    const uint8_t* text = PeekBytes(cmd, static_cast<uint32_t>(len));
    if (!text) {
        return 1;
    }
    // Here -1 leaves the cursor where it is; other negative numbers go to the first field. An open
    // hey-you line blocks the move, as it is not removed until the next step.
    if (n != -1) {
        MoveCursorToField(n, "do_advise");
    }
    RemoveAdvisoryLines();
    StatusAreaClear();
    SetAdvisoryLine(text, static_cast<uint32_t>(len));
    SetLock(VORN_UNLOCKED);
    ShowLines();
    return 1;
}

int VornTerminal::do_heyyou(VornPacket* cmd)
{
    int32_t length = GetNumber(cmd);
    int32_t len = GetLength(cmd);
    const uint8_t* text = PeekBytes(cmd, static_cast<uint32_t>(len));
    if (!text) {
        return 1;
    }
    // A negative number means that no entry is wanted. The lines already on the screen stay, and
    // the new text is not shown.
    if (length < 0) {
        // No entry: the answer goes at once, with empty text.
        SendHeyYouAnswer(nullptr, 0);
        return 1;
    }
    RemoveAdvisoryLines();
    StatusAreaClear();
    SetAdvisoryLine(text, static_cast<uint32_t>(len));
    // Comes after the advisory text because the entry is placed behind it.
    OpenHeyYou(static_cast<uint32_t>(length));
    ShowLines();
    return 1;
}

// ---- date, time and system fields -------------------------------------------------------------------------

void VornTerminal::FillSystemField(VornField* f)
{
    // The offset is 0 or what date_bro worked out, so the field follows the host's clock rather
    // than the local one.
    int64_t now = static_cast<int64_t>(time(nullptr)) + m_clockOffset;
    struct tm t{};
    if (Date_LocalTime(&now, &t) != OSL_OK) {
        return;
    }
    if (t.tm_isdst > 0 && !m_clockOffsetSet) {
        int64_t later = now + 3600;
        Date_LocalTime(&later, &t);
    }
    char text[16];
    // The echo attribute selects the date, such as 07-Mar-25; without it the field shows the time,
    // such as 14:05.
    if (f->Has(VORN_ATTR_ECHO_N)) {
        const char* month = Date_MonthAbbrev(static_cast<uint32_t>(t.tm_mon + 1));
        snprintf(text, sizeof text, "%02d-%.3s-%02d", t.tm_mday, month ? month : "???", t.tm_year % 100);
    } else {
        snprintf(text, sizeof text, "%02d:%02d", t.tm_hour, t.tm_min);
    }
    uint16_t units[16];
    uint32_t n = 0;
    for (; text[n] && n < 16; ++n) {
        // Plain ASCII is widened to UTF-16; going through uint8_t keeps a negative char from being
        // sign-extended.
        units[n] = static_cast<uint8_t>(text[n]);
    }
    if (SetFieldText(f, units, n, VORN_TEXT_HOST)) {
        // SetFieldText sets these bits only for text that is not from the host, so they are added
        // here.
        f->attributes |= VORN_ATTR_MDT | VORN_ATTR_COMP;
    }
}

void VornTerminal::RefreshSystemFields()
{
    VornPage* page = DisplayedPage();
    if (!page) {
        return;
    }
    for (VornField* f : page->fields) {
        if (f && f->IsSystem()) {
            FillSystemField(f);
            DrawField(f);
        }
    }
    int64_t now = static_cast<int64_t>(time(nullptr)) + m_clockOffset;
    // Seconds to the next full minute, always 1 to 60: at 14:05:45 the timer runs 15 seconds. The
    // double modulo also holds when the offset makes `now` negative.
    int64_t rest = 60 - (now % 60 + 60) % 60;
    StartTimer(VORN_TIMER_DATE, rest > 0 && rest <= 60 ? static_cast<uint32_t>(rest * 1000) : VORN_DATE_MS);
}

bool VornTerminal::SetFieldText(VornField* field, const uint16_t* text, uint32_t count, uint8_t state)
{
    uint8_t* bytes = nullptr;
    uint32_t n = 0;
    // The text goes to host bytes first and from there to cells, so that the cells are built from
    // the field's own host character set, as they are for text sent by the host.
    if (!field->vorn_conv_from_unicode(text, count, field->GetFirstCharset(), &bytes, &n)) {
        return false;
    }
    VornCellBuffer* cells = field->vorn_conv_host_to_field_data(field->GetFirstCharset(), VORN_CHARSET_NONE, bytes, n,
                                                                0, this);
    delete[] bytes;
    if (!cells) {
        return false;
    }
    bool ok = VornField_SetTextCells(field, cells, state);
    VornCellBuffer::Free(cells);
    // Text from any source but the host marks the field as modified and complete.
    if (ok && state != VORN_TEXT_HOST) {
        field->attributes |= VORN_ATTR_MDT | VORN_ATTR_COMP;
    }
    return ok;
}

int VornTerminal::date_bro(VornPacket* cmd)
{
    // Eleven characters without a terminator: year, month name, day, hour, minute. "25Mar071405"
    // is 7 March 2025, 14:05.
    char d[11];
    for (char& c : d) {
        c = static_cast<char>(GetByte(cmd));
    }
    auto pair = [](const char* p) {
        // Anything but two digits counts as 0. For the day that leads to refusal below; for year,
        // hour and minute 0 is a valid value.
        return p[0] >= '0' && p[0] <= '9' && p[1] >= '0' && p[1] <= '9' ? (p[0] - '0') * 10 + (p[1] - '0') : 0;
    };
    int yy = pair(d);
    // Two-digit years below 70 belong to 2000 and later: 69 is 2069, 70 is 1970.
    int year = yy < 70 ? 2000 + yy : 1900 + yy;
    static const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (std::strncmp(d + 2, months[i], 3) == 0) {
            month = i + 1;
        }
    }
    if (month == 0) {
        Report("date_bro", "Unknown month");
    }
    int day = pair(d + 5), hour = pair(d + 7), minute = pair(d + 9);
    static const int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The test for month 0 must stand first, since it keeps days[month - 1] from being read at
    // index -1. February allows 29 in the table, and the leap year test narrows it.
    if (month == 0 || day < 1 || day > days[month - 1] || (month == 2 && day == 29 && !leap) || hour > 23 ||
        minute > 59) {
        Report("date_bro", "Illegal date: y%04d-m%02d-d%02d, %02d:%02d", year, month, day, hour, minute);
        return 1;
    }
    // Offset = host time minus the local clock, both as calendar seconds.
    int64_t host = CivilSeconds(year, month, day, hour, minute, 0);
    int64_t now = static_cast<int64_t>(time(nullptr));
    struct tm t{};
    // If the local time cannot be had, the raw clock value is used in its place.
    int64_t localNow = now;
    if (Date_LocalTime(&now, &t) == OSL_OK) {
        localNow = CivilSeconds(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    }
    // Added to the system clock, it makes the local time read as the host's: host 14:05:00 against
    // local 14:03:30 gives 90 seconds.
    m_clockOffset = host - localNow;
    m_clockOffsetSet = true;
    // Shows the new time at once and restarts the timer for the new minute boundary.
    RefreshSystemFields();
    return 1;
}

// ---- console dumps ----------------------------------------------------------------------------------------

namespace {

// The attribute lets the compiler check the arguments against the format string.
void Out(VornTerminal* t, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Out(VornTerminal* t, const char* format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    // Longer output is cut to 511 characters, a closing newline included.
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    t->ConsoleText(buf);
}

void DumpLine(VornTerminal* t, const char* kind, const VornField* f)
{
    uint32_t a = f->attributes;
    Out(t, "%s (%d,%d) S=%02X F=%02X E=%02X VA=%04X FC=%06X BC=%06X len=%d\n", kind, f->row, f->column, a & 0xFF,
        (a >> 8) & 0xFF, (a >> 16) & 0xFF, f->videoAttribute, f->foreground, f->background, f->length);
}

// Skips empty cells and shows characters outside ASCII as '?'. A null buffer gives an empty
// string.
std::string Ascii(const VornCellBuffer* b)
{
    std::string s;
    for (uint32_t i = 0; b && i < b->capacity; ++i) {
        if (b->cells[i].ch) {
            s.push_back(b->cells[i].ch < 0x80 ? static_cast<char>(b->cells[i].ch) : '?');
        }
    }
    return s;
}

} // namespace

void VornTerminal::DumpPage(int32_t n)
{
    if (n > 15) {
        Out(this, "Bad page#\n");
        return;
    }
    // A negative number means the displayed page. The advisory and hey-you lines are listed with
    // whichever page is dumped, as they belong to the terminal.
    VornPage* page = n < 0 ? DisplayedPage() : GetPage(n);
    if (!page) {
        Out(this, "Page not allocated\n");
        return;
    }
    Out(this, "Page # %d\n", page->number);
    for (VornField* f : page->fields) {
        if (!f) {
            continue;
        }
        uint32_t a = f->attributes;
        Out(this, "%02d. (%d,%d) S=%02X F=%02X E=%02X VA=%04X FC=%06X BC=%06X AIAG=%02X len=%d\n", f->number, f->row,
            f->column, a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF, f->videoAttribute, f->foreground, f->background,
            f->aiagFlags, f->length);
    }
    if (m_advisory) {
        DumpLine(this, "Advisory", m_advisory);
    }
    if (m_heyyou) {
        DumpLine(this, "Heyyou", m_heyyou);
    }
    Out(this, "Cursor at (%d,%d) in field %d.\n", m_cursorRow, m_cursorColumn, page->currentField);
}

void VornTerminal::DumpField(int32_t n)
{
    // Looks on the displayed page, not the work page; the advisory and hey-you numbers work here
    // too.
    VornField* f = GetField(DisplayedPage(), n);
    if (!f) {
        Out(this, "No such field\n");
        return;
    }
    uint32_t a = f->attributes;
    // Indexed by the two lowest attribute bits, so four entries cover every value. The video names
    // below are indexed by the video bits in the same way.
    static const char* types[4] = {"BADTYPE", "FIXED", "SYSTEM", "ENTRY"};
    static const char* video[4] = {"NORMAL", "BLINK", "BOLD", "REVERSE"};
    bool echoOff = f->Has(VORN_ATTR_ECHO_N);
    Out(this, "Field # %d (%d,%d) len=%d\n", f->number, f->row, f->column, f->length);
    Out(this, "%s %s %s %s %s\n", types[a & 3], f->Has(VORN_ATTR_XMIT) ? "XMIT=Y" : "XMIT=N",
        echoOff ? "ECHO=N" : "ECHO=Y", f->Has(VORN_ATTR_JUST_R) ? "JUST=R" : "JUST=L",
        f->Has(VORN_ATTR_NUM) ? "NUM" : "ALPHA");
    Out(this, "%s %s\n", f->Has(VORN_ATTR_MDT) ? "MDT=Y" : "MDT=N", f->Has(VORN_ATTR_FIELD_OFF) ? "FIELD=OFF" : "FIELD=ON");
    Out(this, "%s %s %s %s\n", f->Has(VORN_ATTR_BCODE) ? "BCODE=Y" : "BCODE=N", f->Has(VORN_ATTR_ATAB) ? "ATAB=Y" : "ATAB=N",
        video[(a & VORN_ATTR_VIDEO_MASK) >> VORN_ATTR_VIDEO_SHIFT], f->Has(VORN_ATTR_SERIAL) ? "SERIAL=Y" : "SERIAL=N");
    Out(this, "%s\n", f->Has(VORN_ATTR_MAND) ? "MAND=Y" : "MAND=N");
    Out(this, "COMP=%c BUTTON=%c\n", f->IsComplete() ? 'Y' : 'N', f->Has(VORN_ATTR_BUTTON) ? 'Y' : 'N');
    Out(this, "VIDEOATTR=%04x\nFORECOLOUR=%06x\nBACKCOLOUR=%06x\n", f->videoAttribute, f->foreground, f->background);
    std::string mask = Ascii(f->mask);
    switch (f->MatchKind()) {
    case VORN_MATCH_HIDDEN: Out(this, "MATCH=HID(%.*s)\n\r", (int)mask.size(), mask.c_str()); break;
    case VORN_MATCH_VISIBLE: Out(this, "MATCH=VIS(%.*s)\n\r", (int)mask.size(), mask.c_str()); break;
    case VORN_MATCH_AIAG:
        Out(this, "MATCH=AIAG(%.*s) %s %s %s %s %s\n\r", (int)mask.size(), mask.c_str(),
            f->aiagFlags & VORN_AIAG_DISP_N ? "DISP=N" : "DISP=Y", f->aiagFlags & VORN_AIAG_SEND_N ? "SEND=N" : "SEND=Y",
            f->aiagFlags & VORN_AIAG_TX ? "TX=Y" : "TX=N", f->aiagFlags & VORN_AIAG_OVR ? "OVR=Y" : "OVR=N",
            f->aiagFlags & VORN_AIAG_SP ? "SP=Y" : "SP=N");
        break;
    default: break;
    }
    // Hidden text stays hidden in the dump as it does on the screen.
    std::string text = echoOff ? std::string(VornField_TextCount(f), '*') : Ascii(f->text);
    Out(this, "Host Text %s\n", text.empty() ? "No data" : text.c_str());
    std::string raw = "Host Data ";
    // The raw bytes would reveal what the asterisks above conceal, so they are left out
    // altogether.
    if (echoOff) {
        raw += "(masked)";
    } else {
        for (uint8_t b : VornField_RawText(f)) {
            char hex[8];
            snprintf(hex, sizeof hex, "(%02x)", b);
            raw += hex;
        }
    }
    Out(this, "%s\n", raw.c_str());
    std::string uni = "Unicode Data ";
    for (uint16_t u : VornField_Text(f)) {
        char hex[8];
        // For a field without echo each unit is printed as (002a), the code of '*', so only the
        // number of characters shows.
        snprintf(hex, sizeof hex, "(%04x)", echoOff ? '*' : u);
        uni += hex;
    }
    Out(this, "%s\n", uni.c_str());
}
