// Host-defined forms in the session: the download on the host thread (which then holds the host stream back
// while the form is shown), showing and drawing a form, its keys on the session thread, the reply and the
// error report. Both threads hold the session mutex here; the host thread gives it up while it waits for the
// form to end.
#include "ansi/ANSITerm.h"

#include <string>

#include "ansi/ANSIFields.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/osl/oslBinarySemaphore.h"
#include "foundation/osl/oslMutex.h"

namespace {

// Takes a form definition out of the host stream, has it parsed and installed, and paints it over
// a snapshot of the screen. Keys then go through FormKey to one current field, and the small code
// a field returns either moves to another field or submits the form. Submitting sends the reply
// first and closes second, because closing drops m_form and puts back the old screen and cursor.
// The forms belong to m_forms; m_form is only a borrowed pointer, set while a form is up. Closing
// also signals the semaphore on which the host thread sleeps.
constexpr uint16_t kScanStart = 0xE041, kScanEnd = 0xE042;
constexpr uint16_t kLeft = 0xE073, kRight = 0xE074, kUp = 0xE075, kDown = 0xE076;
constexpr uint16_t kShiftLeft = 0xE077, kShiftRight = 0xE078, kShiftUp = 0xE079, kShiftDown = 0xE07A;
constexpr uint16_t kDelete = 0xE07B, kBackspace = 0x7F;
constexpr uint16_t kF1 = 0xE001, kF30 = 0xE01E;

bool IsControlCharacter(uint16_t u) { return u < 0x20 || (u >= 0x7F && u <= 0x9F); }
bool IsSpecialKey(uint16_t u) { return u >= 0xE000 && u <= 0xE0F3; }

}  // namespace

// Falls back to 24 rows when there is no current page or its size is zero, so the products and the
// modulo taken with FormColumns never work with zero. Parsing, clipping and cursor placement must
// all use the same pair.
uint32_t ANSITerm::FormRows() const
{
    return m_pages.current != nullptr && m_pages.current->config.rows > 0 ? m_pages.current->config.rows : 24;
}

uint32_t ANSITerm::FormColumns() const
{
    return m_pages.current != nullptr && m_pages.current->config.columns > 0 ? m_pages.current->config.columns : 80;
}

void ANSITerm::FormError(int code)
{
    const std::u16string report = ANSIFormErrorReport(code);
    SendUnicode(reinterpret_cast<const uint16_t*>(report.data()), report.size());
}

// CSI > Pn f: Pn characters of definition text follow in the host stream (host thread).
void ANSITerm::HostDefinedForm(int32_t length)
{
    if (length < 1 || length > ANSI_FORM_MAX_DEFINITION)
        return;
    // The whole announced length is read before anything is checked, so a definition that fails to
    // parse has still been taken out of the stream and none of its text reaches the screen.
    std::string bytes;
    bytes.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        const int c = m_source.get_cfh();
        if (c == ANSI_HOST_STOPPED)
            return;
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    std::u16string text;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    uint32_t left = static_cast<uint32_t>(bytes.size());
    while (left > 0) {
        uint16_t units[256];
        uint32_t count = 256, before = left;
        const int result = ConvertFromHost(&p, &left, units, &count, DisplayCharset());
        text.append(reinterpret_cast<const char16_t*>(units), count);
        // Every pass must shorten the input or the loop would not end. When the converter consumed
        // nothing, one byte is skipped by hand, unless it is waiting for the rest of a sequence
        // that will not come.
        if (left == before) {
            if (result == CHMAP_INCOMPLETE && count == 0)
                break;  // an incomplete sequence at the end
            ++p;        // a byte the charset cannot convert is left out
            --left;
        }
    }
    ANSIForm form;
    int error = ANSIParseForm(text, FormRows(), FormColumns(), &form);
    if (error != 0) {
        FormError(error);
        return;
    }
    // A form that updates, loads, deletes or carries ANSI_FORM_M cannot recall at the same time;
    // the recall flag is dropped before Install sees it.
    if (form.flags & (ANSI_FORM_UPDATE | ANSI_FORM_LOAD | ANSI_FORM_DELETE | ANSI_FORM_M))
        form.flags &= ~ANSI_FORM_RECALL;
    ANSIForm* show = nullptr;
    error = m_forms.Install(std::move(form), FormColumns(), &show);
    if (error != 0) {
        FormError(error);
        return;
    }
    // Install can succeed with nothing to show; the host stream then simply goes on.
    if (show == nullptr)
        return;
    // Cursor and snapshot are taken before ShowForm clears the screen; CloseForm needs both to
    // bring the old picture back.
    m_formCursorRow = GetCursorRow();
    m_formCursorColumn = GetCursorColumn();
    TakeSnapshot(&m_formSnapshot);
    m_form = show;
    ShowForm();
    m_formShown = true;
    m_formViewOnly = (show->flags & ANSI_FORM_VIEW) != 0;
    WaitWhileFormShown();
}

// The host stream waits while the form is shown: the mutex is given up until the form is submitted, the host
// sends more data to a view-only form, or the session ends.
void ANSITerm::WaitWhileFormShown()
{
    // A wake proves nothing by itself, since a signal may be left over from an earlier close. The
    // loop therefore looks at m_formShown again, under the mutex, before it lets the host stream
    // continue.
    while (m_formShown) {
        // Set before the look at the queue: a delivery after the look sees it and wakes the wait.
        m_formWaitsForHostData.store(m_formViewOnly);
        if (m_formViewOnly && (m_source.BufferedCount() > 0 || (m_receiver != nullptr && m_receiver->HasHostData()))) {
            m_formWaitsForHostData.store(false);
            CloseForm();
            return;
        }
        // The session thread needs this mutex to handle keys, so sleeping with it held would leave
        // the form impossible to submit.
        m_mutex->Unlock();
        const oslStatus waited = m_formSemaphore->Wait();
        m_formWaitsForHostData.store(false);
        const bool exit = m_hostThread == nullptr || m_hostThread->ExitRequested();
        if (m_mutex->Lock() != OSL_OK) {
            Log("process", "Failed to enter mutex");
            KillAllThreads();
            return;
        }
        // The session thread may have closed the form between the wake and the lock; CloseForm
        // then finds nothing to do and returns.
        if (exit || waited != OSL_OK) {
            CloseForm();
            return;
        }
    }
}

// Can be called from either thread with the mutex held, and a second call is harmless. The
// snapshot is restored before the cursor is set, and it is reset to an empty one so that it cannot
// be restored twice.
void ANSITerm::CloseForm()
{
    if (!m_formShown && m_form == nullptr)
        return;
    m_formShown = false;
    m_formViewOnly = false;
    m_form = nullptr;
    if (m_formSnapshot.valid) {
        RestoreSnapshot(m_formSnapshot);
        FreeSnapshot(&m_formSnapshot);
        m_formSnapshot = ScreenSnapshot{};
    }
    if (m_formCursorRow > 0 && m_formCursorColumn > 0)
        SetCursor(m_formCursorColumn, m_formCursorRow);
    if (m_formSemaphore != nullptr)
        m_formSemaphore->Signal();
}

// Signals only when a view-only form is waiting for data or the host thread is to exit. Data
// arriving under an input form leaves it on the screen.
void ANSITerm::HostDataArrived()
{
    const bool ending = m_hostThread != nullptr && m_hostThread->ExitRequested();
    if (m_formSemaphore != nullptr && (m_formWaitsForHostData.load() || ending))
        m_formSemaphore->Signal();
}

// Paints m_form from its stored values, so it serves both the first display and a later repaint.
// The first input field becomes current; with no input field, current stays -1 and the key
// handlers must check for that before indexing.
void ANSITerm::ShowForm()
{
    ANSIForm& f = *m_form;
    f.inputCount = f.otherCount = 0;
    f.current = -1;
    for (size_t i = 0; i < f.fields.size(); ++i) {
        if (f.fields[i].flags & ANSI_FF_INPUT) {
            if (f.current < 0)
                f.current = static_cast<int>(i);
            ++f.inputCount;
        } else {
            ++f.otherCount;
        }
    }
    // The range covers the whole page, cells 1 to 1920 on a 24 by 80 screen.
    if (ANSIScreen* screen = CurrentScreen())
        ANSIClearProtection(screen, 1, FormRows() * FormColumns());
    ClearScreen();
    for (const ANSIFormField& field : f.fields)
        DrawFormField(field);
    if (f.current >= 0) {
        StartFormField(f.fields[f.current]);
        PlaceFormCursor(f.fields[f.current]);
    } else {
        SetCursor(1, 1);
    }
}

// Field positions count from 0 and screen positions from 1. The cursor is set once, at the first
// cell, and the loop relies on each written character moving it on.
void ANSITerm::DrawFormField(const ANSIFormField& field)
{
    if (field.flags & ANSI_FF_NOT_DRAWN)
        return;
    const ANSITemplate& c = m_pages.current != nullptr ? m_pages.current->config : m_pages.tmpl;
    SetCursor(static_cast<uint32_t>(field.column) + 1, static_cast<uint32_t>(field.row) + 1);
    uint16_t attributes = (field.flags & ANSI_FF_BOLD) ? c.videoBold : c.videoNormal;
    if (field.flags & ANSI_FF_BLINK)
        attributes |= c.videoBlink;
    if (field.flags & ANSI_FF_REVERSE)
        attributes |= c.videoReverse;
    if (field.flags & ANSI_FF_UNDERLINE)
        attributes |= c.videoUnderline;
    SetAttributes(attributes);
    const int64_t cells = static_cast<int64_t>(FormRows()) * FormColumns();
    const int64_t start = static_cast<int64_t>(field.row) * FormColumns() + field.column;
    // Clips the field at the end of the page. On 24 by 80, a field of length 20 at row 23, column
    // 70 starts at cell 1910, so only 10 cells are drawn.
    const int64_t length = field.length < cells - start ? field.length : cells - start;
    const int64_t v = static_cast<int64_t>(field.value.size()), d = static_cast<int64_t>(field.defaultText.size());
    const bool right = (field.flags & ANSI_FF_RIGHT) != 0, input = (field.flags & ANSI_FF_INPUT) != 0;
    const bool withDefault = (field.flags & ANSI_FF_DEFAULT) != 0, hidden = (field.flags & ANSI_FF_HIDDEN) != 0;
    for (int64_t i = 0; i < length; ++i) {
        char16_t ch;
        bool star = false;
        if (right) {
            // Right-aligned text ends in the last cell: with length 6 and value "42", cells 0 to 3
            // are filler and cells 4 and 5 hold the digits. An empty value with default "100"
            // gives di = i - 3, which draws "...100".
            if (i < field.length - v) {
                const int64_t di = i - (field.length - d);
                if (field.flags & ANSI_FF_ZERO_PAD)
                    ch = '0';
                else if (!input)
                    ch = ' ';
                else if (withDefault && d > 0 && di >= 0)
                    ch = field.defaultText[static_cast<size_t>(di)];
                else
                    ch = '.';
            } else {
                ch = field.value[static_cast<size_t>(i - (field.length - v))];
                star = hidden;
            }
        } else if (i < v) {
            ch = field.value[static_cast<size_t>(i)];
            star = hidden;
        } else if (withDefault && i < d) {
            ch = field.defaultText[static_cast<size_t>(i)];
            star = hidden;
        } else if (input) {
            // Input fields are filled with dots to their full length, which also wipes characters
            // left over from a longer value when the field is redrawn after a deletion.
            ch = '.';
        } else {
            break;
        }
        WriteChar(0, star ? u'*' : ch);
    }
    SetAttributes(0);
}

// The index a field starts with when it becomes current.
void ANSITerm::StartFormField(ANSIFormField& field)
{
    const bool right = (field.flags & ANSI_FF_RIGHT) != 0;
    // Right-aligned input starts on the last character, index 1 for "42", because typing there
    // appends; left-aligned input starts at index 0.
    field.cursor = right && !field.value.empty() ? static_cast<int16_t>(field.value.size() - 1) : 0;
}

// Also corrects the stored index, which callers may leave one too high. A left-aligned cursor may
// stand just after the text but not beyond the last cell; a right-aligned one stays on a
// character.
void ANSITerm::PlaceFormCursor(ANSIFormField& field)
{
    const int64_t v = static_cast<int64_t>(field.value.size());
    const bool right = (field.flags & ANSI_FF_RIGHT) != 0;
    int64_t highest = right ? (v > 0 ? v - 1 : 0) : v;
    if (highest > field.length - 1)
        highest = field.length - 1;
    if (highest < 0)
        highest = 0;
    if (field.cursor > highest)
        field.cursor = static_cast<int16_t>(highest);
    if (field.cursor < 0)
        field.cursor = 0;
    int64_t p = field.column + field.cursor;
    // With column 10, length 6, value "42" and index 1, p is 10 + 6 - 2 + 1 = 15, the field's last
    // cell. An empty value gives 15 too.
    if (right)
        p = v > 0 ? field.column + field.length - v + field.cursor : field.column + field.length - 1 + field.cursor;
    const int64_t columns = FormColumns();
    // A field may run over the row end: with 80 columns, p = 85 lands one row down in screen
    // column 6.
    SetCursor(static_cast<uint32_t>(p % columns + 1), static_cast<uint32_t>(field.row + 1 + p / columns));
}

// Returns false and changes nothing when the character is refused. filledLast reports that it went
// in at index length - 1, as the third character does in a left-aligned field of length 3.
bool ANSITerm::FormEnterCharacter(ANSIFormField& field, uint16_t k, bool* filledLast)
{
    *filledLast = false;
    if ((field.flags & ANSI_FF_DIGITS) && !UnicodeProperties_IsDigit(k))
        return false;
    const int64_t v = static_cast<int64_t>(field.value.size()), n = field.cursor, length = field.length;
    if (n < 0 || n > length - 1)
        return false;
    const char16_t ch = static_cast<char16_t>(k);
    // With the cursor on the last character of a right-aligned value, typing appends and the older
    // digits move left. The first character takes the insert branch instead, and PlaceFormCursor
    // pulls the index back from 1 to 0, so the second one arrives here.
    if ((field.flags & ANSI_FF_RIGHT) && v == n + 1) {
        if (v >= length)
            return false;
        field.value.push_back(ch);
    } else if (m_formInsert || n >= v) {
        if (v >= length)
            return false;
        field.value.insert(static_cast<size_t>(n < v ? n : v), 1, ch);
    } else {
        // Overwriting does not lengthen the value, so a full field still accepts it: "abc" in
        // length 3 with the cursor on index 2 becomes "abd" when d is typed.
        if (v > length)
            return false;
        field.value[static_cast<size_t>(n)] = ch;
    }
    ++field.cursor;
    field.modified = true;
    *filledLast = n == length - 1;
    DrawFormField(field);
    PlaceFormCursor(field);
    return true;
}

// Returns what the caller has to do next: 0 nothing, 1 previous field, 2 next, 3 first, 4 last, 5
// submit. fromScan marks scanned characters, the only ones a scan-only field takes.
int ANSITerm::FormFieldKey(ANSIFormField& field, uint16_t k, bool fromScan)
{
    const int16_t before = field.cursor;
    const int16_t v = static_cast<int16_t>(field.value.size());
    int code = 0;
    auto redraw = [&] {
        DrawFormField(field);
        PlaceFormCursor(field);
    };
    switch (k) {
    case kBackspace:
        // A scan-only value cannot be edited by hand, so one backspace discards the whole scan.
        if ((field.flags & ANSI_FF_SCAN_ONLY) && !fromScan) {
            field.modified |= !field.value.empty();
            field.value.clear();
            field.cursor = 0;
        } else if (field.cursor < v) {
            // On a character, backspace removes that character; behind the text it removes the
            // last one, so "abc" with index 3 becomes "ab" with index 2.
            field.value.erase(static_cast<size_t>(field.cursor), 1);
            field.modified = true;
        } else if (v > 0) {
            field.value.pop_back();
            field.modified = true;
            if (field.cursor > 0)
                --field.cursor;
        }
        redraw();
        return 0;
    case kDelete:
        field.modified |= !field.value.empty();
        field.value.clear();
        field.cursor = 0;
        redraw();
        return 0;
    case kLeft: field.cursor = field.cursor > 0 ? field.cursor - 1 : 0; break;
    case kRight: field.cursor = field.cursor < v ? field.cursor + 1 : v; break;
    case kShiftLeft: field.cursor = 0; break;
    case kShiftRight: field.cursor = v; break;
    case kUp: return 1;
    case kDown: return 2;
    case kShiftUp: return 3;
    case kShiftDown: return 4;
    default:
        if ((field.flags & ANSI_FF_SCAN_ONLY) && !fromScan) {
            Beep();
            return 0;
        }
        if (IsControlCharacter(k) || IsSpecialKey(k))
            return 0;
        bool filled = false;
        if (FormEnterCharacter(field, k, &filled) && filled)
            code = (field.flags & ANSI_FF_SUBMIT) ? 5 : (field.flags & ANSI_FF_ADVANCE) ? 2 : 0;
        return code;
    }
    if (field.cursor != before)
        PlaceFormCursor(field);
    return 0;
}

void ANSITerm::FormNavigate(int code)
{
    ANSIForm& f = *m_form;
    if (code < 1 || code > 4 || f.inputCount == 0)
        return;
    std::vector<int> inputs;
    for (size_t i = 0; i < f.fields.size(); ++i)
        if (f.fields[i].flags & ANSI_FF_INPUT)
            inputs.push_back(static_cast<int>(i));
    int target = f.current;
    switch (code) {
    case 1: {
        // Starts from the wrap-around target, then the last smaller index wins. With inputs 1, 3
        // and 5, going back from 3 gives 1 and from 1 gives 5.
        target = inputs.back();
        for (int i : inputs)
            if (i < f.current)
                target = i;
        break;
    }
    case 2: {
        // The mirror case walks backwards so that the nearest larger index wins: from 1 to 3, and
        // from 5 round to 1.
        target = inputs.front();
        for (auto it = inputs.rbegin(); it != inputs.rend(); ++it)
            if (*it > f.current)
                target = *it;
        break;
    }
    case 3: target = inputs.front(); break;
    case 4: target = inputs.back(); break;
    }
    if (target != f.current) {
        f.current = target;
        StartFormField(f.fields[target]);
        PlaceFormCursor(f.fields[target]);
    }
}

// False means no form is up and the key is still the caller's to handle; true means the form
// consumed it, even when it had no effect.
bool ANSITerm::FormKey(uint16_t k)
{
    if (!m_formShown || m_form == nullptr)
        return false;
    ANSIForm& f = *m_form;
    if (m_formViewOnly) {
        if (k == kF30)
            SubmitForm(30);
        return true;
    }
    // Between the start and end marks keys are only stored, up to ANSI_FORM_SCAN_UNITS, and the
    // rest are dropped. No field changes until the end mark arrives.
    if (f.collecting) {
        if (k != kScanEnd) {
            if (f.scan.size() < ANSI_FORM_SCAN_UNITS)
                f.scan.push_back(static_cast<char16_t>(k));
            return true;
        }
        f.collecting = false;
        if (f.scan.empty())
            return true;
        const std::u16string scan = f.scan;
        for (char16_t u : scan) {
            // Control characters inside a scan are skipped, so a carriage return in the scanned
            // data does not submit the form.
            if (IsControlCharacter(u))
                continue;
            if (f.current < 0)
                break;
            const int code = FormFieldKey(f.fields[f.current], u, true);
            // Submitting clears m_form, so the replay must stop here and the remaining characters
            // are dropped.
            if (code == 5) {
                SubmitForm(f.function);
                return true;
            }
            // When a field fills up and advances, the scan goes on in the next one: "abc12" puts
            // "abc" into a field of length 3 and "12" into its successor.
            FormNavigate(code);
        }
        Beep();
        return true;
    }
    if (k == kScanStart) {
        f.collecting = true;
        f.scan.clear();
        return true;
    }
    if (k == m_pages.tmpl.printScreenKey) {
        print_screen();
        return true;
    }
    if (k == 0x0D) {
        SubmitForm(0);
        return true;
    }
    if (k >= kF1 && k <= kF30) {
        // Maps the key range to function numbers 1 to 30; 0xE01E - 0xE001 + 1 is 30. Enter submits
        // as 0.
        SubmitForm(static_cast<int16_t>(k - kF1 + 1));
        return true;
    }
    if (k == 12) {
        // Repaints with the typed values kept, but the cursor returns to the first input field.
        ShowForm();
        return true;
    }
    if (k == 9) {
        m_formInsert = !m_formInsert;
        return true;
    }
    if (f.current < 0)
        return true;
    const int code = FormFieldKey(f.fields[f.current], k, false);
    if (code == 5)
        SubmitForm(f.function);
    else
        FormNavigate(code);
    return true;
}

// Must run while the form is still up, since the reply includes the cursor position, converted to
// count from 0. The text is built first because the header carries its length, yet the header is
// sent first.
void ANSITerm::SendFormReply()
{
    ANSIForm& f = *m_form;
    const uint32_t row = GetCursorRow(), column = GetCursorColumn();
    const std::u16string text = ANSIFormReplyText(&f, row > 0 ? row - 1 : 0, column > 0 ? column - 1 : 0);
    const std::u16string header = ANSIFormReplyHeader(text.size(), f.function);
    SendUnicode(reinterpret_cast<const uint16_t*>(header.data()), header.size());
    SendUnicode(reinterpret_cast<const uint16_t*>(text.data()), text.size());
    // Inputs are emptied after sending, because ShowForm draws whatever values the form still
    // holds.
    for (ANSIFormField& field : f.fields) {
        if (field.flags & ANSI_FF_INPUT) {
            field.value.clear();
            field.cursor = 0;
        }
    }
}

void ANSITerm::SubmitForm(int16_t function)
{
    if (m_form == nullptr)
        return;
    m_form->function = function;
    SendFormReply();
    CloseForm();
}
