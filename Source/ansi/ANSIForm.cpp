/*
 * Parses form definitions, keeps the resulting forms in a small store and writes the replies that
 * carry their contents back. ANSIParseForm splits the text at colons, has each braced piece parsed
 * and fitted to the page, and sorts the fields by position; ANSIFormStore::Install then takes the
 * parsed form over and acts on its flags. ANSIFormReplyText reads the form after editing and
 * clears the modified marks it reports. Failures come back as error codes, and ANSIParseForm and
 * Install also turn a failed allocation into one.
 */
#include "ansi/ANSIForm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "foundation/charmap/WStr.h"

namespace {

// The masks overlap at 0x20, which is ANSI_FORM_VIEW in a form and ANSI_FF_INPUT in a field, so a
// flag word must be read against its own set.
constexpr uint32_t kFormFlagMask = 0x3F;
constexpr uint32_t kFieldFlagMask = 0xFFFFE0;
constexpr char16_t kCSI = 0x9B;

// Text handed out by the WStr calls is released with free, not delete.
struct FreeText {
    void operator()(wchar_t* p) const { free(p); }
};
using Text = std::unique_ptr<wchar_t, FreeText>;

// Converts unit by unit without joining surrogate pairs, so Narrow gives back exactly the same
// units.
std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

// Takes an explicit length so that zero units inside the text survive.
std::u16string Narrow(const wchar_t* s, size_t n)
{
    std::u16string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<char16_t>(s[i]));
    return out;
}

std::u16string Narrow(const wchar_t* s) { return s != nullptr ? Narrow(s, WStr_Length(s)) : std::u16string(); }

// One piece of a ':'-separated list. `rest` becomes null at the end of the text. The piece is null when it is
// empty; *failed tells that apart from a lack of memory.
Text NextPiece(const wchar_t** rest, bool* noMemory)
{
    // The start is saved because the call moves *rest on. A null piece is merely empty if the text
    // began with a colon or its end; otherwise the allocation failed. *rest must not be null on
    // entry, so callers test it before asking for an optional piece.
    const wchar_t* text = *rest;
    Text piece(WStr_NextField(text, rest));
    *noMemory = piece == nullptr && text[0] != 0 && text[0] != ':';
    return piece;
}

// The letters that name form flags. The letter table is shared with the field flags, where E and V mean other
// bits; only these six may reach it.
uint32_t FormFlags(const wchar_t* text)
{
    std::wstring letters;
    for (const wchar_t* p = text; p != nullptr && *p != 0; ++p) {
        // Lower-case letters count as upper-case ones; any letter outside the six is dropped
        // without an error, and null text gives no flags.
        const wchar_t up = (*p >= 'a' && *p <= 'z') ? static_cast<wchar_t>(*p - 32) : *p;
        if (up == 'U' || up == 'L' || up == 'R' || up == 'D' || up == 'M' || up == 'V')
            letters.push_back(up);
    }
    uint32_t flags = 0;
    WStr_ParseFlagLetters(&flags, letters.c_str(), kFormFlagMask);
    return flags;
}

int32_t Number(const wchar_t* text) { return WStr_ToLong(text, nullptr, 10); }

// Takes 64-bit input so that callers can compare before narrowing; low and high must themselves
// fit in 16 bits.
int16_t Clamp16(int64_t v, int64_t low, int64_t high)
{
    return static_cast<int16_t>(v < low ? low : v > high ? high : v);
}

}  // namespace

// Reads NAME:ROW:COLUMN:LENGTH:FLAGS:VALUE:DEFAULT. The name may be empty but row and column may
// not, even for a field to be deleted, because the flags are only read after them. N:2:5:10:E:abc
// is an input field of 10 cells at row 2, column 5, holding abc.
int ANSIParseFormField(const std::u16string& insideText, uint32_t rows, uint32_t columns, ANSIFormField* field)
{
    *field = ANSIFormField{};
    const std::wstring inside = Wide(insideText);
    const wchar_t* rest = inside.c_str();
    bool noMemory = false;
    const int64_t cells = static_cast<int64_t>(rows) * columns;

    Text name = NextPiece(&rest, &noMemory);
    if (noMemory)
        return ANSI_FORM_ERR_MEMORY;
    if (name != nullptr)
        field->name = Narrow(name.get()).substr(0, ANSI_FORM_FIELD_NAME_UNITS);
    if (rest == nullptr)
        return ANSI_FORM_ERR_NOTHING_AFTER_FIELD_NAME;
    Text row = NextPiece(&rest, &noMemory);
    if (row == nullptr)
        return noMemory ? ANSI_FORM_ERR_MEMORY : ANSI_FORM_ERR_EMPTY_ROW;
    if (rest == nullptr)
        return ANSI_FORM_ERR_NOTHING_AFTER_ROW;
    Text column = NextPiece(&rest, &noMemory);
    if (column == nullptr)
        return noMemory ? ANSI_FORM_ERR_MEMORY : ANSI_FORM_ERR_EMPTY_COLUMN;
    if (rest == nullptr)
        return ANSI_FORM_ERR_NOTHING_AFTER_COLUMN;
    // Only narrowed here, and clamped to the page during validation. Without this, 70000 would
    // wrap to 4464 instead of ending up at the page's edge.
    field->row = Clamp16(Number(row.get()), -32768, 32767);
    field->column = Clamp16(Number(column.get()), -32768, 32767);

    Text length = NextPiece(&rest, &noMemory);
    if (noMemory)
        return ANSI_FORM_ERR_MEMORY;
    if (length != nullptr) {
        const int64_t n = Number(length.get());
        // A negative length, or one larger than the page, counts as not given, so validation takes
        // it from the value: on 24 x 80, 2000 becomes 0 while 1920 is kept for now.
        field->length = n < 0 || n > cells ? 0 : static_cast<int16_t>(n > 32767 ? 32767 : n);
    }
    if (rest != nullptr) {
        Text flags = NextPiece(&rest, &noMemory);
        if (noMemory)
            return ANSI_FORM_ERR_MEMORY;
        if (flags != nullptr)
            WStr_ParseFlagLetters(&field->flags, flags.get(), kFieldFlagMask);
    }
    for (std::u16string* target : {&field->value, &field->defaultText}) {
        if (rest == nullptr)
            break;
        Text piece = NextPiece(&rest, &noMemory);
        if (noMemory)
            return ANSI_FORM_ERR_MEMORY;
        // An empty value is skipped but the default text after it is still read; hasValue then
        // stays false.
        if (piece == nullptr)
            continue;
        uint32_t count = 0;
        // The count from the unescape is used instead of a terminator, so an escaped zero unit
        // does not cut the text short.
        Text plain(WStr_Unescape(piece.get(), &count, 0));
        if (plain == nullptr)
            return ANSI_FORM_ERR_MEMORY;
        *target = Narrow(plain.get(), count);
        if (target == &field->value)
            field->hasValue = true;
    }
    // Comes last because the checks weigh position, length, flags and value against each other.
    return ANSIValidateFormField(field, rows, columns);
}

// Fits a field to the page in a fixed order: position, then the length that fits from there, then
// the value cut to that length, then the cursor within the value.
int ANSIValidateFormField(ANSIFormField* f, uint32_t rows, uint32_t columns)
{
    // A deletion is matched by name alone in Install, so it needs a name, and its position and
    // length are left unchecked.
    if (f->flags & ANSI_FF_DELETE)
        return f->name.empty() ? ANSI_FORM_ERR_UNNAMED_DELETE : 0;
    // An empty page counts as one cell, which keeps the upper bounds below from going under 0.
    const int64_t R = rows > 0 ? rows : 1, C = columns > 0 ? columns : 1;
    f->row = Clamp16(f->row, 0, R - 1);
    f->column = Clamp16(f->column, 0, C - 1);
    // Cells from the field's start to the end of the page, at least 1: at (23, 70) on 24 x 80 that
    // is 1920 - 1910 = 10. A field may run over row ends but not past the page.
    const int64_t room = R * C - (static_cast<int64_t>(f->row) * C + f->column);
    if (f->length < 0)
        f->length = 0;
    if (f->length > room)
        f->length = static_cast<int16_t>(room);
    if (f->length == 0) {
        if (!f->hasValue || f->value.empty())
            return ANSI_FORM_ERR_NO_LENGTH;  // a value that unescapes to nothing gives no length either
        // Without a usable length the field is as long as its value, up to the room left.
        f->length = Clamp16(static_cast<int64_t>(f->value.size()), 0, room > 32767 ? 32767 : room);
    }
    if (f->value.size() > static_cast<size_t>(f->length))
        f->value.resize(static_cast<size_t>(f->length));
    if ((f->flags & ANSI_FF_INPUT) != 0 && !f->hasValue)
        f->hasValue = true;  // an empty value to type into
    // A right-hand field starts with the cursor after its value, at index 2 for "12"; others start
    // at 0.
    f->cursor = (f->flags & ANSI_FF_RIGHT) ? static_cast<int16_t>(f->value.size()) : 0;
    f->modified = (f->flags & ANSI_FF_ALWAYS) != 0;
    return 0;
}

void ANSISortFormFields(ANSIForm* form, uint32_t columns)
{
    // The key is the row-major cell number, so columns must be the width of the page the form was
    // parsed for. Fields with the same start keep their order.
    std::stable_sort(form->fields.begin(), form->fields.end(), [columns](const ANSIFormField& a, const ANSIFormField& b) {
        return static_cast<int64_t>(a.row) * columns + a.column < static_cast<int64_t>(b.row) * columns + b.column;
    });
}

int ANSIParseForm(const std::u16string& definition, uint32_t rows, uint32_t columns, ANSIForm* form)
{
    // The string and vector work below can throw; the handler empties the form so that no
    // half-built one is left. The other error returns leave in it what was parsed so far.
    try {
        *form = ANSIForm{};
        if (definition.empty())
            return ANSI_FORM_ERR_NO_NAME;
        const std::wstring text = Wide(definition);
        const wchar_t* rest = text.c_str();
        bool noMemory = false;
        Text name = NextPiece(&rest, &noMemory);
        if (name == nullptr)
            return noMemory ? ANSI_FORM_ERR_MEMORY : ANSI_FORM_ERR_EMPTY_NAME;
        // Names are cut before they are stored or compared, so two names sharing their first 31
        // units mean the same form.
        form->name = Narrow(name.get()).substr(0, ANSI_FORM_NAME_UNITS);
        if (rest == nullptr)
            return ANSI_FORM_ERR_NOTHING_AFTER_NAME;
        Text flags = NextPiece(&rest, &noMemory);
        if (noMemory)
            return ANSI_FORM_ERR_MEMORY;
        form->flags = FormFlags(flags.get());
        // These act on a name alone, so whatever follows the flags is ignored and no field is
        // required.
        if (form->flags & (ANSI_FORM_RECALL | ANSI_FORM_DELETE | ANSI_FORM_M))
            return 0;
        if (rest == nullptr)
            return ANSI_FORM_ERR_NO_FIELD;
        // One bad field rejects the whole definition with that field's error code.
        while (rest != nullptr) {
            Text piece = NextPiece(&rest, &noMemory);
            if (piece == nullptr)
                return noMemory ? ANSI_FORM_ERR_MEMORY : ANSI_FORM_ERR_EMPTY_FIELD;
            const wchar_t* inside = WStr_Unbrace(piece.get());
            if (inside == nullptr)
                return ANSI_FORM_ERR_NOT_BRACED;
            ANSIFormField field;
            const int error = ANSIParseFormField(Narrow(inside), rows, columns, &field);
            if (error != 0)
                return error;
            form->fields.push_back(std::move(field));
        }
        // Done after the fields are validated, so a former input field keeps the empty value it
        // was given there but can no longer be typed into.
        if (form->flags & ANSI_FORM_VIEW) {
            for (ANSIFormField& f : form->fields)
                f.flags &= ~ANSI_FF_INPUT;
        }
        ANSISortFormFields(form, columns);
        return 0;
    } catch (const std::bad_alloc&) {
        *form = ANSIForm{};
        return ANSI_FORM_ERR_MEMORY;
    }
}

// ---- the store ---------------------------------------------------------------------------------------------

ANSIForm* ANSIFormStore::Find(const std::u16string& name)
{
    // Names must match exactly, including case. Finding a form does not change its place in the
    // list.
    for (ANSIForm& f : m_forms)
        if (f.name == name)
            return &f;
    return nullptr;
}

std::vector<std::u16string> ANSIFormStore::Names() const
{
    std::vector<std::u16string> names;
    for (const ANSIForm& f : m_forms)
        names.push_back(f.name);
    return names;
}

void ANSIFormStore::PutAtHead(ANSIForm&& form)
{
    // Makes room before adding, which keeps the count at ten or less. The dropped form is
    // destroyed, so a pointer to it from an earlier Install or Find is no longer valid.
    if (m_forms.size() >= ANSI_FORM_MAX_STORED)
        m_forms.pop_back();  // the least recently used
    m_forms.push_front(std::move(form));
}

// The flags are tried in a fixed order and the first that applies decides: delete, M, update,
// load, recall, and without any of them store and show. A form with both delete and update is
// therefore just deleted.
int ANSIFormStore::Install(ANSIForm&& form, uint32_t columns, ANSIForm** show)
{
    *show = nullptr;
    if (form.name.empty())
        return ANSI_FORM_ERR_NO_NAME;
    try {
        auto stored = std::find_if(m_forms.begin(), m_forms.end(), [&](const ANSIForm& f) { return f.name == form.name; });
        const bool have = stored != m_forms.end();
        if (form.flags & ANSI_FORM_DELETE) {
            if (!have)
                return ANSI_FORM_ERR_NOT_STORED;
            m_forms.erase(stored);
            return 0;
        }
        if (form.flags & ANSI_FORM_M)
            return 0;
        if (form.flags & ANSI_FORM_UPDATE) {
            if (!have)
                return ANSI_FORM_ERR_NOT_STORED;
            // Each incoming field first removes the stored field of its name, if there is one, and
            // is then added unless it is a deletion. Deleting an unknown name does nothing, and of
            // two incoming fields with one name the later wins.
            for (ANSIFormField& f : form.fields) {
                auto& fields = stored->fields;
                auto same = std::find_if(fields.begin(), fields.end(), [&](const ANSIFormField& g) { return g.name == f.name; });
                if (same != fields.end())
                    fields.erase(same);
                if ((f.flags & ANSI_FF_DELETE) == 0)
                    fields.push_back(f);
            }
            // Changed fields were appended at the end, so the position order must be restored.
            ANSISortFormFields(&*stored, columns);
            // Update with load changes the stored form in place: it is neither shown nor moved to
            // the front.
            if (form.flags & ANSI_FORM_LOAD)
                return 0;
            // Moves the list node itself, so the form is not copied and pointers to it stay valid.
            m_forms.splice(m_forms.begin(), m_forms, stored);
            *show = &m_forms.front();
            return 0;
        }
        if (form.flags & ANSI_FORM_LOAD) {
            PutAtHead(std::move(form));
            return 0;
        }
        if (form.flags & ANSI_FORM_RECALL) {
            if (!have)
                return ANSI_FORM_ERR_NOT_STORED;
            *show = &*stored;
            return 0;
        }
        // Removing the old form of this name first also frees its slot, so replacing a form in a
        // full store does not push out another one.
        if (have)
            m_forms.erase(stored);
        PutAtHead(std::move(form));
        *show = &m_forms.front();
        return 0;
    } catch (const std::bad_alloc&) {
        return ANSI_FORM_ERR_MEMORY;
    }
}

// ---- replies -----------------------------------------------------------------------------------------------

namespace {

void AppendNumber(std::u16string* out, long value)
{
    // Room for the longest 64-bit value: 20 characters with the sign, and the terminator.
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%ld", value);
    for (int i = 0; i < n; ++i)
        out->push_back(static_cast<char16_t>(text[i]));
}

void AppendAscii(std::u16string* out, const char* text)
{
    for (; *text != 0; ++text)
        out->push_back(static_cast<char16_t>(*text));
}

// The C0 controls, DEL and the C1 controls, among them the CSI that opens the replies; unescaped,
// they could be taken for control functions inside a reply.
bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

// Builds NAME:row:col, then one braced part for each field that is modified or always sent. Since
// it clears the modified marks, a second call gives a shorter text; build it once per reply and
// keep the result.
std::u16string ANSIFormReplyText(ANSIForm* form, uint32_t cursorRow, uint32_t cursorColumn)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::u16string out = form->name;
    out.push_back(':');
    AppendNumber(&out, static_cast<long>(cursorRow));
    out.push_back(':');
    AppendNumber(&out, static_cast<long>(cursorColumn));
    bool first = true;
    for (size_t i = 0; i < form->fields.size(); ++i) {
        ANSIFormField& f = form->fields[i];
        if (!f.modified && (f.flags & ANSI_FF_ALWAYS) == 0)
            continue;
        // The first field gets one colon more than the others: F:3:7::{A:x}:{B:y}.
        if (first)
            out.push_back(':');
        first = false;
        AppendAscii(&out, ":{");
        out += f.name;
        const bool withValue = !f.value.empty();
        if (withValue) {
            out.push_back(':');
            for (char16_t c : f.value) {
                // Written as two hex digits, so a tab becomes \x09. A colon gets a backslash
                // instead, as it would otherwise end the value.
                if (IsControl(c) || c > 0x80) {
                    out.push_back('\\');
                    out.push_back('x');
                    out.push_back(static_cast<char16_t>(kHex[(c >> 4) & 0xF]));
                    out.push_back(static_cast<char16_t>(kHex[c & 0xF]));
                } else if (c == ':') {
                    out.push_back('\\');
                    out.push_back(':');
                } else {
                    out.push_back(c);
                }
            }
        }
        // The current field also carries its cursor, as in {A:abc:2}. An empty value keeps its
        // place with an extra colon, {A::0}, so the number is not read as the value. With current
        // at -1 no field matches.
        if (static_cast<int>(i) == form->current) {
            if (!withValue)
                out.push_back(':');
            out.push_back(':');
            AppendNumber(&out, f.cursor);
        }
        out.push_back('}');
        f.modified = false;
    }
    return out;
}

// Function 0 is left out: length 12 gives CSI > 12 f, and with function 3 CSI > 12 ; 3 f.
std::u16string ANSIFormReplyHeader(size_t length, int16_t function)
{
    std::u16string out;
    out.push_back(kCSI);
    out.push_back('>');
    AppendNumber(&out, static_cast<long>(length));
    if (function != 0) {
        out.push_back(';');
        AppendNumber(&out, function);
    }
    out.push_back('f');
    return out;
}

// The 0 stands where a reply has its length. A reply text has at least four units, so a zero there
// tells an error report from a reply: code 14 gives CSI > 0 ; 14 f.
std::u16string ANSIFormErrorReport(int code)
{
    std::u16string out;
    out.push_back(kCSI);
    AppendAscii(&out, ">0;");
    AppendNumber(&out, code);
    out.push_back('f');
    return out;
}
