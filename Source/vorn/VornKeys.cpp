// Keys, scans, touches and soft keys of the Vorn terminal: what the operator's input does to the fields, the
// function-key replies it leads to, and the local menu that runs stored procedures without the host.
#include <cstdio>
#include <cstring>

#include "sessionwindow/KeyCodes.h"
#include "vorn/VornFieldOps.h"
#include "vorn/VornPageOps.h"
#include "vorn/VornTerminal.h"

namespace {

enum : uint16_t {
    KEY_CTRL_C = 3, KEY_CTRL_F = 6, KEY_CTRL_BS = 8, KEY_CTRL_I = 9, KEY_CTRL_K = 11, KEY_CTRL_L = 12,
    KEY_ENTER = 13, KEY_CTRL_P = 16, KEY_CTRL_R = 18, KEY_CTRL_S = 19, KEY_CTRL_T = 20, KEY_CTRL_U = 21,
    KEY_ESC = 27, KEY_SPACE = 32,
    // Function keys are numbered without gaps from 0xE000 to 0xE03F, so HandleKey gets the number
    // by subtracting KEY_F0: 0xE009 is F9.
    KEY_F0 = 0xE000, KEY_F63 = 0xE03F, KEY_F30 = IKEY_F30, KEY_LAUNCHER = IKEY_LAUNCHER, KEY_E043 = 0xE043,
    KEY_PREV = IKEY_SHIFT_LEFT, KEY_NEXT = IKEY_SHIFT_RIGHT, KEY_FIRST = IKEY_SHIFT_UP, KEY_ERASE_EOF = IKEY_SHIFT_DOWN,
    KEY_TOUCH = 0xE082, KEY_E086 = 0xE086,
    KEY_NEXT2 = 0xE098, KEY_PREV2 = 0xE099, KEY_ERASE_EOF2 = 0xE09A, KEY_FIRST2 = 0xE09C,
    KEY_TAB = IKEY_TAB, KEY_HOME = IKEY_HOME, KEY_PGDN = IKEY_PAGE_DOWN, KEY_PGUP = IKEY_PAGE_UP, KEY_END = IKEY_END,
    // One below the first soft key, so that subtracting it gives a number counted from 1.
    KEY_BACKTAB = IKEY_SHIFT_TAB, KEY_SOFT_BASE = IKEY_SOFTKEY_1 - 1,
};

// Keys that work in spite of a host lock or an open message line: KeyHandler skips the lock test
// for them and AdvisoryKey hands them on to HandleKey. The range takes in Ctrl+R, Ctrl+S, Ctrl+T
// and Ctrl+U.
bool PassesAlways(uint16_t k)
{
    return k == KEY_CTRL_C || k == KEY_CTRL_F || k == KEY_CTRL_BS || k == KEY_CTRL_I || k == KEY_CTRL_L ||
           k == KEY_CTRL_P || (k >= KEY_CTRL_R && k <= KEY_CTRL_U) || k == KEY_F30 || k == KEY_LAUNCHER;
}

// Holds only while the four arrow codes lie next to each other, with Left the lowest and Down the
// highest.
bool IsArrow(uint16_t k) { return k >= VORN_KEY_LEFT && k <= VORN_KEY_DOWN; }

// Shift+Left, Shift+Right, Shift+Up and Shift+Down: previous, next and first field, and erase to the end.
bool IsShiftedArrow(uint16_t k) { return k >= KEY_PREV && k <= KEY_ERASE_EOF; }

// The special keys of block-mode hosts as function keys.
uint16_t MapSpecial(uint16_t k)
{
    static const struct { uint16_t key; uint8_t fkey; } map[] = {
        {IKEY_VORN_RESET, 63}, {IKEY_VORN_ATTENTION, 62}, {IKEY_VORN_SYSREQ, 61}, {IKEY_VORN_ROLLUP, 60},
        {IKEY_VORN_ROLLDOWN, 59}, {IKEY_VORN_HELP, 58}, {IKEY_VORN_PRINT, 57}, {IKEY_VORN_RBS, 56},
        {IKEY_VORN_PA1, 54}, {IKEY_VORN_PA2, 53}, {IKEY_VORN_PA3, 52}, {IKEY_VORN_CLEAR, 51},
        {IKEY_VORN_TEST_REQUEST, 50}, {IKEY_VORN_SESSION, 49}, {IKEY_VORN_HOST_RESET, 48},
    };
    for (const auto& m : map) {
        if (m.key == k) {
            // For example 51 gives 0xE033, which HandleKey then treats like F51 from the keyboard.
            return static_cast<uint16_t>(KEY_F0 + m.fkey);
        }
    }
    // Any other key comes back unchanged, so every key can be passed through here.
    return k;
}

} // namespace

// Null when no page is displayed or the page has no current field, as after CursorStep sets
// currentField to -1. Callers must test for it.
VornField* VornTerminal::CurrentField()
{
    VornPage* page = DisplayedPage();
    return page ? GetField(page, page->currentField) : nullptr;
}

// Replaces whatever message lines are up with one line of ASCII text. The line is set from host
// bytes, so the text is widened to UTF-16 and then converted to the terminal's first charset; when
// that fails no new line is set, but the old ones are gone all the same.
void VornTerminal::FieldError(const char* message)
{
    RemoveAdvisoryLines();
    StatusAreaClear();
    uint8_t* bytes = nullptr;
    uint32_t n = 0;
    uint16_t units[80];
    uint32_t count = 0;
    // Stops at 80 characters, the size of the buffer; the rest of a longer message is dropped.
    for (; message[count] && count < 80; ++count) {
        units[count] = static_cast<uint8_t>(message[count]);
    }
    if (vorn_conv_from_unicode(units, count, GetFirstCharset(), &bytes, &n)) {
        SetAdvisoryLine(bytes, n);
    }
    // The buffer made by the conversion belongs to the caller; it is still null, and the delete
    // harmless, if none was made.
    delete[] bytes;
    ShowLines();
}

void VornTerminal::ShowAdvisoryMessage(const uint16_t* text, uint32_t count)
{
    // Room for 80 characters and the closing zero. Units beyond ASCII become '?' because
    // FieldError takes a plain string.
    char ascii[81];
    uint32_t n = 0;
    for (; n < count && n < 80; ++n) {
        ascii[n] = text[n] < 0x80 ? static_cast<char>(text[n]) : '?';
    }
    ascii[n] = 0;
    FieldError(ascii);
}

// Every way out of a field runs through here, and false means the operator has to stay. No current
// field counts as left, and so does the hey-you field, whose answer is sent by AdvisoryKey
// instead. On a failed validation this beeps and redraws the field itself.
bool VornTerminal::LeaveCurrentField()
{
    VornField* f = CurrentField();
    if (!f || f == m_heyyou) {
        return true;
    }
    if (!VornField_Leave(f)) {
        ErrorBeep();
        DrawField(f);
        return false;
    }
    if (m_cfg.scrollField) {
        ViewToOrigin();
    }
    DrawField(f);
    return true;
}

// Checks the whole page before a transmission. An untouched page passes: with mandatory fields A
// and B and no entry field modified the result is true, but once A is modified and B is not, B
// becomes current, the error is shown and the result is false.
bool VornTerminal::MandatoryCheck()
{
    VornPage* page = DisplayedPage();
    if (!page) {
        return true;
    }
    VornField* missing = nullptr;
    bool anyModified = false;
    for (VornField* f : VornPage_ByPosition(page)) {
        if (!f->IsEntry()) {
            continue;
        }
        anyModified = anyModified || f->IsModified();
        // Keeps the first offender in position order, so the cursor lands on the topmost one.
        // Switched-off and SERIAL fields are never reported, though a change in one still counts
        // as the page being modified.
        if (!missing && f->Has(VORN_ATTR_MAND) && !f->IsModified() && !f->Has(VORN_ATTR_FIELD_OFF) &&
            !f->Has(VORN_ATTR_SERIAL)) {
            missing = f;
        }
    }
    if (!missing || !anyModified) {
        return true;
    }
    MakeCurrent(page, missing->number);
    FieldError("ME Error!");
    return false;
}

// The current field is validated before anything is sent, so the reply cannot carry text that
// fails its mask. Only key 0 also demands the mandatory fields; the other function keys go out
// without them.
bool VornTerminal::FunctionKey(int32_t key, bool fromHost)
{
    if (!LeaveCurrentField()) {
        return false;
    }
    if (key == 0 && !MandatoryCheck()) {
        return false;
    }
    // Only the operator's own key resets this; a key sent by the host through do_wake leaves it as
    // it was.
    if (m_cfg.queueing && !fromHost) {
        m_milestone = 0;
    }
    // Stored before the reply goes out, since AfterLocalProcedure reads it to choose the next
    // procedure once the reply has locked the session.
    m_localLastKey = key;
    SendKeyReply(key, 'F');
    return true;
}

// Leaves the current field and goes to the field numbered target, unless leaving triggers a reply.
// With fieldExit set, an unmodified mandatory field may not be left; with autoTransmit set, an
// XMIT field sends its reply instead of moving. The key matters only for Enter, which transmits
// even from an unmodified XMIT field.
bool VornTerminal::MoveToField(int32_t target, bool fieldExit, bool autoTransmit, uint16_t key)
{
    VornPage* page = DisplayedPage();
    if (!page) {
        return false;
    }
    // Remembered before leaving, because the checks below are about the field that was left and
    // not about the target.
    VornField* left = CurrentField();
    if (!LeaveCurrentField()) {
        return false;
    }
    if (left && fieldExit && left->IsEntry() && left->Has(VORN_ATTR_MAND) && !left->IsModified()) {
        FieldError("ME Error!");
        return false;
    }
    // A scanned AIAG field is excluded because ScanIntoAiag decides for itself when to send key 0.
    // When a reply does go out the target is ignored and the cursor stays where it is.
    if (left && autoTransmit && left->Has(VORN_ATTR_XMIT) && (left->IsModified() || key == KEY_ENTER) &&
        !left->Has(VORN_ATTR_SERIAL) && !(left->MatchKind() == VORN_MATCH_AIAG && left->textState == VORN_TEXT_SCANNED)) {
        if (!MandatoryCheck()) {
            return false;
        }
        SendKeyReply(0, '%');
        return true;
    }
    VornField* f = GetField(page, target);
    if (!VornField_TakesCursor(f)) {
        // A negative target means there was nowhere to go, and leaving alone counts as success. A
        // real field number whose field cannot take the cursor is a refusal.
        return target < 0 ? true : false;
    }
    // Saved before MakeCurrent, which may move the cursor. If the old position lies inside the
    // target, the caret goes to that cell but not past the text: for a field at column 10 holding
    // "AB", column 11 gives caret 1 and column 15 gives caret 2.
    uint32_t row = m_cursorRow, column = m_cursorColumn;
    MakeCurrent(page, target);
    if (f->row == row && column >= f->column && column < f->column + f->length) {
        uint32_t used = VornField_TextCount(f);
        uint32_t caret = column - f->column;
        f->caret = caret < used ? caret : used;
        DrawField(f);
    }
    return true;
}

int32_t VornTerminal::NextFieldFrom(int dir)
{
    VornPage* page = DisplayedPage();
    int32_t from = page ? page->currentField : -1;
    // The hey-you field has no place in the page's order, so the search starts as if no field were
    // current.
    if (from == VORN_FIELD_HEYYOU) {
        from = -1;
    }
    return VornPage_NextField(page, from, m_cursorRow, m_cursorColumn, dir, m_cfg.fieldOrder);
}

void VornTerminal::PressButton(VornField* f)
{
    // A button with a number acts as if the host had sent 'X' and its digit, so button 3 injects
    // "X3"; the host thread is woken to process it. A negative number makes the button act as
    // function key 0.
    if (f->button >= 0) {
        uint8_t cmd[2] = {'X', static_cast<uint8_t>('0' + f->button)};
        InjectHostData(cmd, 2);
        WakeHostThread();
    } else {
        FunctionKey(0, false);
    }
}

// Moves the free cursor by one cell (wrapping inside the row or the screen) and targets the field there.
bool VornTerminal::CursorStep(int dRow, int dColumn)
{
    if (dColumn) {
        // The width is added first so that the unsigned sum does not wrap below zero: on 80
        // columns, a step left from 0 gives 79 and a step right from 79 gives 160 % 80 = 0.
        m_cursorColumn = (m_cursorColumn + m_columns + dColumn) % m_columns;
    }
    if (dRow) {
        m_cursorRow = (m_cursorRow + m_rows + dRow) % m_rows;
    }
    VornPage* page = DisplayedPage();
    VornField* f = VornPage_FieldAt(page, m_cursorRow, m_cursorColumn);
    if (VornField_TakesCursor(f)) {
        return MoveToField(f->number, false, false, 0);
    }
    if (page && CurrentField() && LeaveCurrentField()) {
        // Fetched before currentField is reset, as CurrentField would find nothing afterwards, and
        // redrawn once it is no longer current. If validation refuses, this block is skipped and
        // the field stays current.
        VornField* old = CurrentField();
        page->currentField = -1;
        if (old) {
            DrawField(old);
        }
    }
    SetCursor(m_cursorRow, m_cursorColumn);
    return true;
}

// The current field gets the arrow first and moves its caret within the text. Only when it does
// not take the key does the arrow move the free cursor or go to another field, depending on the
// configuration and the edit mode.
bool VornTerminal::ArrowKey(uint16_t key)
{
    VornField* f = CurrentField();
    if (f && VornField_EditKey(f, key) == VORN_EDIT_DONE) {
        DrawField(f);
        return true;
    }
    VornPage* page = DisplayedPage();
    bool anyTaker = page && VornPage_FirstField(page, true) >= 0;
    bool horizontal = key == VORN_KEY_LEFT || key == VORN_KEY_RIGHT;
    int dir = key == VORN_KEY_LEFT || key == VORN_KEY_UP ? -1 : 1;
    // The free cursor is used in enhanced mode, and also when no field is current or none on the
    // page can take the cursor, since there would be nothing to move between.
    if (m_cfg.editModeEnhanced || !f || !anyTaker) {
        return horizontal ? CursorStep(0, dir) : CursorStep(dir, 0);
    }
    if (!m_cfg.enterOnArrow) {
        return false;
    }
    if (horizontal) {
        // Outside field cursor mode Left and Right stop at the ends of the text and never change
        // the field.
        if (!IsFieldCursorMode()) {
            return false;
        }
        return MoveToField(NextFieldFrom(dir), false, false, key);
    }
    if (IsFieldCursorMode()) {
        // The field above or below: the nearest row in that direction, then the nearest column.
        VornField* best = nullptr;
        for (VornField* g : VornPage_ByPosition(page)) {
            if (!VornField_TakesCursor(g) || (dir < 0 ? g->row >= f->row : g->row <= f->row)) {
                continue;
            }
            auto distance = [&](const VornField* x) {
                uint32_t dr = x->row > f->row ? x->row - f->row : f->row - x->row;
                uint32_t dc = x->column > f->column ? x->column - f->column : f->column - x->column;
                // A row counts as 1000 columns, so the nearer row wins whatever the columns on any
                // screen narrower than that: one row and 70 columns away is 1070, two rows
                // straight below is 2000. On a tie the field earlier in position order stays.
                return dr * 1000 + dc;
            };
            if (!best || distance(g) < distance(best)) {
                best = g;
            }
        }
        return best ? MoveToField(best->number, false, false, key) : false;
    }
    // In the other edit modes Up and Down mean the previous and next field, whatever row it is on.
    return MoveToField(NextFieldFrom(dir), false, false, key);
}

// Gives one key to the current field. A button takes only Space and Enter and acts at once; other
// fields edit or store the key. False means that nothing was changed.
bool VornTerminal::TypeKey(uint16_t key)
{
    VornField* f = CurrentField();
    if (!f) {
        return false;
    }
    if (f->Has(VORN_ATTR_BUTTON)) {
        if (key == KEY_SPACE || key == KEY_ENTER) {
            PressButton(f);
            return true;
        }
        return false;
    }
    int32_t r = IsControlOrSpecialKey(key) ? VornField_EditKey(f, key) : VornField_TypeChar(f, key);
    if (r == VORN_EDIT_REFUSED || r == VORN_EDIT_UNUSED) {
        return false;
    }
    DrawField(f);
    // The last character of a full auto-tab field also leaves it, with the mandatory and transmit
    // rules applied. The result of the move is not passed on, because the character itself was
    // accepted.
    if (r == VORN_EDIT_EXIT && f != m_heyyou) {
        MoveToField(NextFieldFrom(1), true, true, key);
    }
    return true;
}

// The order of the stages matters: control keys first, then Enter as function key 0, then function
// keys, and only after these the keyboard lock. Function keys therefore still work while the
// keyboard is locked, and typing does not. False makes KeyHandler beep.
bool VornTerminal::HandleKey(uint16_t key)
{
    key = MapSpecial(key);
    switch (key) {
    case KEY_CTRL_C: {
        uint64_t now = NowMs();
        // Three presses within 2000 ms of the first one end the session. Presses at 0, 900 and
        // 1900 do it; with the third at 2100 the count starts again at 1 from that press.
        if (m_ctrlCCount == 0 || now - m_ctrlCFirstMs > 2000) {
            m_ctrlCFirstMs = now;
            m_ctrlCCount = 1;
        } else if (++m_ctrlCCount >= 3) {
            m_ctrlCCount = 0;
            Fatal("User request");
        }
        return true;
    }
    case KEY_CTRL_F: case KEY_CTRL_R: case KEY_CTRL_U: case KEY_CTRL_I:
        m_editMode = key == KEY_CTRL_F ? 0 : key == KEY_CTRL_R ? 1 : key == KEY_CTRL_U ? 3 : 2;
        RedrawStatusLine();
        return true;
    case KEY_CTRL_BS:
    case KEY_CTRL_L:
        if (!m_cfg.lclprocess) {
            return false;
        }
        // A positive mode opens the local menu, a negative one goes straight to the host
        // selection.
        EnterLocalMode(key == KEY_CTRL_L ? 1 : -1);
        return true;
    case KEY_CTRL_P: {
        static const uint8_t printAll[3] = {'j', '0' + 24, '0'};
        InjectHostData(printAll, 3);
        WakeHostThread();
        return false;
    }
    case KEY_CTRL_S:
        m_statusAlways = !m_statusAlways;
        RedrawStatusLine();
        return true;
    case KEY_CTRL_T:
        m_testDisplay = !m_testDisplay;
        RedrawStatusLine();
        return true;
    case KEY_ESC:
    case KEY_E043:
        return false;
    case KEY_LAUNCHER:
    case KEY_E086:
        return true;
    default:
        break;
    }
    // Has to come before the function-key test, so that the replaced key is handled there,
    // including the detour through LocalKey in local mode. On a button Enter presses the button
    // instead.
    if (key == KEY_ENTER && m_cfg.enterToF0) {
        VornField* f = CurrentField();
        if (f && f->Has(VORN_ATTR_BUTTON)) {
            PressButton(f);
            return true;
        }
        key = KEY_F0;
    }
    if (key >= KEY_F0 && key <= KEY_F63) {
        if (m_localMode != 0) {
            return LocalKey(key - KEY_F0);
        }
        return FunctionKey(key - KEY_F0, false);
    }
    // With the keyboard locked by value, arrows and touches still move around the page, while
    // everything that could type is refused.
    if (m_kbdLockValue && !IsArrow(key) && key != KEY_TOUCH) {
        return false;
    }
    switch (key) {
    case VORN_KEY_LEFT: case VORN_KEY_RIGHT: case VORN_KEY_UP: case VORN_KEY_DOWN:
        return ArrowKey(key);
    case KEY_PREV: case KEY_PREV2: case KEY_PGUP:
        return MoveToField(NextFieldFrom(-1), true, true, key);
    case KEY_NEXT: case KEY_NEXT2: case KEY_PGDN:
        return MoveToField(NextFieldFrom(1), true, true, key);
    case KEY_CTRL_K:
    case KEY_ENTER:
        // Enter may pass over an empty mandatory field, as fieldExit is off, but it can transmit.
        // Tab below is the reverse: it never transmits, yet it holds the operator in a mandatory
        // field.
        return MoveToField(NextFieldFrom(1), false, true, key);
    case KEY_TAB:
        return MoveToField(NextFieldFrom(1), true, false, key);
    case KEY_BACKTAB:
        return MoveToField(NextFieldFrom(-1), true, false, key);
    case KEY_FIRST: case KEY_FIRST2: case KEY_HOME:
        return MoveToField(VornPage_FirstField(DisplayedPage(), m_cfg.fieldOrder), false, true, key);
    case KEY_ERASE_EOF: case KEY_ERASE_EOF2: case KEY_END: {
        VornField* f = CurrentField();
        if (f && f->IsEntry()) {
            // Whatever this erases, the move to the next field follows, so its result is not
            // needed.
            VornField_EditKey(f, VORN_KEY_ERASE_INPUT);
            DrawField(f);
        }
        return MoveToField(NextFieldFrom(1), true, true, key);
    }
    case KEY_TOUCH: {
        VornPage* page = DisplayedPage();
        VornField* f = VornPage_FieldAt(page, m_touchRow, m_touchColumn);
        if (!f) {
            return false;
        }
        if (m_cfg.editModeEnhanced) {
            // The free cursor is put on the touched cell first, because MoveToField derives the
            // caret from it: touching column 12 of a field at column 10 gives caret 2 if the text
            // is that long.
            m_cursorRow = m_touchRow;
            m_cursorColumn = m_touchColumn;
        }
        if (f->Has(VORN_ATTR_BUTTON)) {
            PressButton(f);
            return true;
        }
        bool moved = MoveToField(f->number, false, true, key);
        // The configured keys follow every touch on a field other than a button, even when the
        // move was refused. The second bound protects the array from a count larger than it holds.
        for (uint32_t i = 0; i < m_cfg.screenTapCount && i < VORN_SCREENTAP_KEYS; ++i) {
            HandleKey(m_cfg.screenTapMacros[i]);
        }
        return moved;
    }
    default:
        return TypeKey(key);
    }
}

// Keys while a message line is open. An advisory alone accepts only its configured key; an open
// hey-you field can be typed into and is sent with its own key. The comparisons see the key as it
// came, since MapSpecial runs only in HandleKey.
bool VornTerminal::AdvisoryKey(uint16_t key)
{
    if (PassesAlways(key) || key == KEY_E043) {
        return HandleKey(key);
    }
    // Movement keys would act on the page behind the line, so they are refused here.
    if (key == KEY_CTRL_K || key == KEY_ESC || IsArrow(key) || IsShiftedArrow(key) || key == KEY_TOUCH || key == KEY_E086 ||
        (key >= KEY_NEXT2 && key <= KEY_ERASE_EOF2) || key == KEY_FIRST2 || key == KEY_TAB ||
        (key >= KEY_HOME && key <= KEY_END) || key == KEY_BACKTAB) {
        return false;
    }
    if (key == KEY_ENTER) {
        // Enter stands for function key 0, so it closes the line when the configured key is F0.
        key = KEY_F0;
    }
    if (!IsHeyYouOpen()) {
        if (key != m_cfg.advisoryKey) {
            return false;
        }
        RemoveAdvisoryLines();
        StatusAreaClear();
        RedrawStatusLine();
        ShowNextAdvisory();
        UpdateCursor();
        return true;
    }
    if (key == m_cfg.heyyouKey) {
        // The answer is copied while the hey-you field is still there; the lines are removed
        // before it is sent.
        std::vector<uint8_t> answer = VornField_RawText(m_heyyou);
        RemoveAdvisoryLines();
        StatusAreaClear();
        SendHeyYouAnswer(answer.data(), static_cast<uint32_t>(answer.size()));
        RedrawStatusLine();
        UpdateCursor();
        return true;
    }
    int32_t r = IsControlOrSpecialKey(key) ? VornField_EditKey(m_heyyou, key) : VornField_TypeChar(m_heyyou, key);
    if (r == VORN_EDIT_REFUSED || r == VORN_EDIT_UNUSED) {
        return false;
    }
    // Drawn directly and as current, because the hey-you field is kept apart from the page's
    // fields.
    VornField_Draw(m_heyyou, m_rows, m_columns, true);
    return true;
}

// Entry point for every key, touches included. It applies the soft-key setting, the fatal message
// and the host lock in that order, then passes the key to AdvisoryKey or HandleKey and beeps if it
// was refused.
void VornTerminal::KeyHandler(uint16_t key)
{
    WakeHostThread();
    // Soft keys are replaced before any test, so the locks judge the configured key and not the
    // button. The first soft key reads softKeyValues[0].
    if (key > KEY_SOFT_BASE && key <= static_cast<uint32_t>(KEY_SOFT_BASE) + VORN_SOFTKEYS_CONFIGURED) {
        key = static_cast<uint16_t>(m_cfg.softKeyValues[key - KEY_SOFT_BASE - 1]);
    }
    if (key == KEY_ENTER && IsFatalShown()) {
        FatalAnswered();
        return;
    }
    bool lines = IsAdvisoryShown() || IsHeyYouOpen();
    // Enter gets past a host lock while an advisory is shown, so the operator can still answer the
    // message.
    bool passes = PassesAlways(key) || (key == KEY_ENTER && IsAdvisoryShown());
    if (!passes && !IsHeyYouOpen() && (m_lock == VORN_LOCK_B || m_lock == VORN_LOCK_H)) {
        ErrorBeep();
        return;
    }
    bool accepted = lines ? AdvisoryKey(key) : HandleKey(key);
    if (!accepted) {
        ErrorBeep();
    }
    if (key != KEY_LAUNCHER) {
        NotifyCursor();
    }
}

void VornTerminal::TouchHandler(uint32_t row, uint32_t column)
{
    // The position is stored first because the key carries none; KEY_TOUCH reads it back in
    // HandleKey. Going through KeyHandler puts touches under the same locks as keys.
    m_touchRow = row;
    m_touchColumn = column;
    KeyHandler(KEY_TOUCH);
}

// ---- scans ------------------------------------------------------------------------------------------------

bool VornTerminal::ScanIntoAiag(const uint16_t* text, uint32_t count)
{
    VornPage* page = DisplayedPage();
    if (!page) {
        return false;
    }
    // True when the scan starts with the field's whole mask: "P1" takes "P1234" but not "P". An
    // empty mask matches nothing, otherwise such a field would swallow every scan.
    auto begins = [&](const VornField* f) {
        if (f->MatchKind() != VORN_MATCH_AIAG || !f->mask) {
            return false;
        }
        uint32_t m = f->mask->UsedCount();
        if (m == 0 || m > count) {
            return false;
        }
        for (uint32_t i = 0; i < m; ++i) {
            if (f->mask->cells[i].ch != text[i]) {
                return false;
            }
        }
        return true;
    };
    VornField* current = CurrentField();
    bool partlyTyped = current && current->IsModified() && !current->IsComplete() && VornField_TextCount(current) > 0;
    VornField* taker = nullptr;
    // A current field marked SP has priority over the others; failing that, the matching field
    // with the lowest number takes the scan.
    if (current && (current->aiagFlags & VORN_AIAG_SP) && begins(current)) {
        taker = current;
    }
    for (int32_t n = 0; !taker && n < VORN_FIELDS_PER_PAGE; ++n) {
        VornField* f = page->fields[n];
        if (f && begins(f)) {
            taker = f;
        }
    }
    if (!taker) {
        // False means the scan is not for any AIAG field and ScanHandler types it instead. A scan
        // that has a taker but may not be stored returns true with m_scanRefused set, so it is not
        // typed into the current field by mistake.
        return false;
    }
    if (partlyTyped && !m_cfg.scannerMixedAiag) {
        m_scanRefused = true;
        return true;
    }
    bool full = taker->text && (taker->text->UsedCount() >= taker->length);
    // Host text, an empty field and a full field may be replaced. Text that was typed or scanned
    // and does not fill the field is kept, unless the field is marked OVR.
    if (taker->textState != VORN_TEXT_HOST && VornField_TextCount(taker) > 0 && !full &&
        !(taker->aiagFlags & VORN_AIAG_OVR)) {
        m_scanRefused = true;
        return true;
    }
    // The field keeps what was scanned; it shows it without the mask when DISP=N is set.
    uint32_t skip = (taker->aiagFlags & VORN_AIAG_DISP_N) ? taker->mask->UsedCount() : 0;
    // Only the shown text loses the mask: with DISP=N, mask "P1" and scan "P1234" the field shows
    // "234", while the copy made below holds all of "P1234".
    if (!SetFieldText(taker, text + skip, count - skip, VORN_TEXT_SCANNED)) {
        m_scanRefused = true;
        return true;
    }
    uint8_t* bytes = nullptr;
    uint32_t n = 0;
    if (taker->vorn_conv_from_unicode(text, count, taker->GetFirstCharset(), &bytes, &n)) {
        // The field owns its scanned copy, so the previous one is freed before the pointer is
        // replaced.
        VornCellBuffer::Free(taker->scanned);
        taker->scanned = taker->vorn_conv_host_to_field_data(taker->GetFirstCharset(), VORN_CHARSET_NONE, bytes, n, 0,
                                                             this);
    }
    delete[] bytes;
    taker->textState = taker->savedState = VORN_TEXT_SCANNED;
    // Set by hand since no typing took place; the TX test below and the mandatory check rely on
    // these flags.
    taker->attributes |= VORN_ATTR_MDT | VORN_ATTR_COMP;
    DrawField(taker);
    // Function key 0 goes when every field marked for it (TX) is filled; a page without such fields waits.
    bool allDone = true, anyTx = false;
    for (VornField* f : page->fields) {
        if (f && f->MatchKind() == VORN_MATCH_AIAG && (f->aiagFlags & VORN_AIAG_TX)) {
            anyTx = true;
            allDone = allDone && f->IsModified() && f->IsComplete();
        }
    }
    if (anyTx && allDone) {
        FunctionKey(0, false);
    }
    return true;
}

void VornTerminal::ScanHandler(const uint16_t* text, uint32_t count)
{
    m_scanRefused = false;
    // The hey-you field takes the scan character by character. A refused character beeps and the
    // rest still follow.
    if (IsHeyYouOpen()) {
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t ch = text[i];
            if (!AdvisoryKey(ch == 9 ? static_cast<uint16_t>(KEY_NEXT) : ch)) {
                ErrorBeep();
            }
        }
        // Tested again because a character in the scan may itself have sent the answer and closed
        // the field.
        if (IsHeyYouOpen() && (m_cfg.scannerAppendEnter || m_cfg.scannerAppendF0)) {
            AdvisoryKey(KEY_ENTER);
        }
        UpdateCursor();
        NotifyCursor();
        return;
    }
    if (m_lock == VORN_LOCK_B || m_lock == VORN_LOCK_H) {
        ErrorBeep();
        return;
    }
    if (ScanIntoAiag(text, count)) {
        if (m_scanRefused) {
            ErrorBeep();
        }
        UpdateCursor();
        NotifyCursor();
        return;
    }
    VornField* f = CurrentField();
    if (f && f->Has(VORN_ATTR_NUM) && m_cfg.scannerRejectIfAlpha) {
        // The whole scan is checked before its first character is typed, so a rejected scan leaves
        // the field untouched. Control characters are let through, as they act as keys.
        for (uint32_t i = 0; i < count; ++i) {
            if (text[i] >= 0x20 && !IsValidNumeric(text[i])) {
                char message[64];
                if (text[i] < 0x80) {
                    snprintf(message, sizeof message, "Invalid char: %c (U+%04x)", static_cast<char>(text[i]), text[i]);
                } else {
                    snprintf(message, sizeof message, "Invalid char: U+%04x", text[i]);
                }
                FieldError(message);
                ErrorBeep();
                return;
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t ch = text[i];
        // Looked up again for each character, because the one before may have moved to another
        // field.
        VornField* cur = CurrentField();
        if (ch < 0x20) {
            HandleKey(ch == 9 ? static_cast<uint16_t>(KEY_NEXT) : ch);
            continue;
        }
        if (!cur || !cur->IsEntry()) {
            m_scanRefused = true;
            break;
        }
        int32_t r = VornField_TypeChar(cur, ch);
        if (r == VORN_EDIT_REFUSED) {
            m_scanRefused = true;
            break;
        }
        cur->textState = VORN_TEXT_SCANNED;
        DrawField(cur);
        // The field is full and is left. With scannerContNextField, "123456" scanned into a 4-cell
        // auto-tab field puts 1234 there and 56 into the next entry field; without it the rest is
        // dropped. An XMIT field ends the scan in any case.
        if (r == VORN_EDIT_EXIT) {
            if (!LeaveCurrentField()) {
                break;
            }
            if (cur->Has(VORN_ATTR_XMIT)) {
                if (MandatoryCheck()) {
                    SendKeyReply(0, '%');
                }
                break;
            }
            int32_t next = NextFieldFrom(1);
            VornField* nf = GetField(DisplayedPage(), next);
            if (!m_cfg.scannerContNextField || !nf || !nf->IsEntry()) {
                break;
            }
            MoveToField(next, false, false, 0);
        }
    }
    if (m_scanRefused) {
        ErrorBeep();
    } else {
        // The appended key is sent only after a scan without a refusal, so partly stored data does
        // not go to the host.
        if (m_cfg.scannerAppendF0) {
            FunctionKey(0, false);
        } else if (m_cfg.scannerAppendEnter) {
            VornField* cur = CurrentField();
            // A field that auto-tab has already left is complete, and a second move would skip a
            // field.
            if (cur && !cur->IsComplete()) {
                MoveToField(NextFieldFrom(1), true, true, KEY_NEXT);
            }
        }
    }
    UpdateCursor();
    NotifyCursor();
}

// ---- soft keys, wake, local procedures --------------------------------------------------------------------

int VornTerminal::pp_Change_SoftKey(VornPacket* cmd)
{
    int32_t n = GetNumber(cmd);
    uint16_t* text = nullptr;
    uint32_t count = 0;
    // Both arguments are read before the number is checked, so a bad label number still uses up
    // the whole command.
    bool ok = GetText(cmd, &text, &count);
    if (n < 1 || n > VORN_SOFTKEY_LABELS) {
        Report("pp_Change_SoftKey", "Softkey label %d out of range", n);
        delete[] text;
        return 1;
    }
    VornPage* page = AllocatePage(m_workPage);
    if (ok && page) {
        uint16_t* label = page->softKeys[n - 1];
        uint32_t k = 0;
        for (; k < count && k < VORN_SOFTKEY_CHARS; ++k) {
            label[k] = text[k];
        }
        // A longer text is cut at VORN_SOFTKEY_CHARS, and the array needs one more place for this
        // zero.
        label[k] = 0;
        // A label for a page that is not displayed is only stored with that page.
        if (m_workPage == m_displayPage) {
            ShowSoftKeyLabel(static_cast<uint32_t>(n), label);
        }
    }
    delete[] text;
    return 1;
}

int VornTerminal::do_wake(VornPacket* cmd)
{
    int32_t key = GetNumber(cmd);
    if (key < 0 || key >= 64) {
        Report("do_wake", "illegal function key: %d", key);
        return 1;
    }
    // While the host holds the lock the wake is dropped without a report.
    if (m_lock == VORN_LOCK_B || m_lock == VORN_LOCK_H) {
        return 1;
    }
    FunctionKey(key, true);
    return 1;
}

int VornTerminal::pp_local(VornPacket* cmd)
{
    uint8_t id = GetByte(cmd);
    uint8_t slot = GetByte(cmd);
    uint16_t* text = nullptr;
    uint32_t count = 0;
    bool ok = GetText(cmd, &text, &count);
    if (ok && slot >= '1' && slot <= '8') {
        // Slots arrive as the digits '1' to '8' and are kept from index 0. Titles are cut at 20
        // characters plus the closing zero.
        LocalSlot& s = m_localSlots[slot - '1'];
        s.procedure = id;
        uint32_t k = 0;
        for (; k < count && k < 20; ++k) {
            s.title[k] = text[k];
        }
        s.title[k] = 0;
    }
    delete[] text;
    RequeueHeld();
    return 1;
}

void VornTerminal::WriteLocalLine(uint32_t row, uint32_t column, const uint16_t* text, uint32_t count)
{
    VornPage* page = AllocatePage(m_workPage);
    if (!page) {
        return;
    }
    int32_t n = static_cast<int32_t>(row);
    uint8_t* bytes = nullptr;
    uint32_t len = 0;
    if (!vorn_conv_from_unicode(text, count, GetFirstCharset(), &bytes, &len)) {
        return;
    }
    // The row doubles as the field number, so each row has one field and writing it again replaces
    // it. The length of 1 is provisional.
    VornField* f = ReplaceField(n, static_cast<int32_t>(row), static_cast<int32_t>(column), 1);
    if (f && VornField_SetHostText(f, bytes, len)) {
        uint32_t width = f->text ? f->text->WidthTotal() : 0;
        // The length follows the width of the converted text, with 1 as the minimum so that an
        // empty line still has a cell.
        f->length = width ? width : 1;
        VornField_SetSF(f, VORN_TYPE_FIXED, 0);
        DrawField(f);
    }
    delete[] bytes;
}

void VornTerminal::ShowLocalMenu()
{
    EraseWorkPage();
    // Joins an ASCII head and an optional UTF-16 title, at most 40 units together; "F1 - " and a
    // full title need 25.
    auto line = [&](uint32_t row, uint32_t column, const char* ascii, const uint16_t* title) {
        uint16_t units[40];
        uint32_t n = 0;
        for (; ascii[n] && n < 40; ++n) {
            units[n] = static_cast<uint8_t>(ascii[n]);
        }
        for (uint32_t k = 0; title && title[k] && n < 40; ++k) {
            units[n++] = title[k];
        }
        WriteLocalLine(row, column, units, n);
    };
    line(0, 5, "LOCAL MENU", nullptr);
    for (uint32_t i = 0; i < VORN_LOCAL_SLOTS; ++i) {
        char head[8];
        snprintf(head, sizeof head, "F%c - ", static_cast<char>('1' + i));
        line(1 + i, 0, head, m_localSlots[i].title);
    }
    line(9, 0, "F9 - Select Host", nullptr);
    // The menu counts as procedure '/' and as idle, so the next function key is taken by LocalKey
    // as a menu choice.
    m_localProcedure = '/';
    m_localPhase = LOCAL_IDLE;
    SetLock(VORN_UNLOCKED);
}

// Swaps the session's pages, message fields and locks for an empty set, then opens the menu or the
// host selection. LeaveLocalMode puts everything back.
void VornTerminal::EnterLocalMode(int32_t mode)
{
    // Only the first entry saves. A second Ctrl+L in local mode would otherwise store the menu's
    // pages over the session's and lose them.
    if (m_localMode == 0) {
        // Everything the local mode changes is kept aside and comes back when it ends.
        for (int32_t i = 0; i < VORN_MAX_PAGES; ++i) {
            m_localSavedPages[i] = m_pages[i];
            // The saved array now owns the page; clearing the slot keeps the local screens from
            // touching or freeing it.
            m_pages[i] = nullptr;
        }
        m_localSavedWork = m_workPage;
        m_localSavedDisplay = m_displayPage;
        m_localSavedAdvisory = m_advisory;
        m_localSavedHeyyou = m_heyyou;
        m_advisory = m_heyyou = nullptr;
        m_localSavedKbdLock = m_kbdLockValue;
        m_localSavedLock = m_lock;
        m_kbdLockValue = 0;
        m_workPage = m_displayPage = 0;
        AllocatePage(0);
        ClearWindow();
    }
    m_localMode = mode;
    if (mode > 0) {
        ShowLocalMenu();
    } else {
        // Host selection: as if F9 was pressed in the menu.
        m_localLastKey = 9;
        StartLocalProcedure('/');
    }
}

void VornTerminal::LeaveLocalMode()
{
    if (m_localMode == 0) {
        return;
    }
    for (int32_t i = 0; i < VORN_MAX_PAGES; ++i) {
        // The local page is freed before its slot gets the session's page back, and the saved
        // pointer is cleared so that each page has a single owner.
        FreePage(i);
        m_pages[i] = m_localSavedPages[i];
        m_localSavedPages[i] = nullptr;
    }
    delete m_advisory;
    delete m_heyyou;
    m_advisory = m_localSavedAdvisory;
    m_heyyou = m_localSavedHeyyou;
    m_localSavedAdvisory = m_localSavedHeyyou = nullptr;
    m_workPage = m_localSavedWork;
    m_displayPage = m_localSavedDisplay;
    m_kbdLockValue = m_localSavedKbdLock;
    m_localMode = 0;
    m_localPhase = LOCAL_IDLE;
    // The lock and the drawing come last, when pages, page numbers and mode are those of the
    // session again.
    SetLock(m_localSavedLock);
    DrawPage();
    if (m_advisory) {
        VornField_Draw(m_advisory, m_rows, m_columns, false);
    }
    if (m_heyyou) {
        VornField_Draw(m_heyyou, m_rows, m_columns, true);
    }
}

// Only requests the run: the screen is emptied, the phase set and the host thread woken.
// LocalProcessing does the work when it finds LOCAL_TO_RUN.
void VornTerminal::StartLocalProcedure(uint8_t id)
{
    m_localProcedure = id;
    m_localPhase = LOCAL_TO_RUN;
    ClearWindow();
    EraseWorkPage();
    WakeHostThread();
}

bool VornTerminal::LocalKey(int32_t fkey)
{
    if (m_localPhase != LOCAL_IDLE) {
        // A key while a procedure runs: its reply is the local key reply, which locks the session.
        return FunctionKey(fkey, false);
    }
    // A slot whose procedure is 0 is empty and falls through to the refusal at the end.
    if (fkey >= 1 && fkey <= 8 && m_localSlots[fkey - 1].procedure) {
        m_localLastKey = fkey;
        StartLocalProcedure(m_localSlots[fkey - 1].procedure);
        return true;
    }
    if (fkey == 9) {
        m_localLastKey = fkey;
        StartLocalProcedure('/');
        return true;
    }
    // F0 and everything above F9 close the menu and return to the session.
    if (fkey == 0 || fkey > 9) {
        LeaveLocalMode();
        return true;
    }
    return false;
}

// A procedure ran and a key locked the session: what comes next depends on the procedure and that key.
void VornTerminal::AfterLocalProcedure()
{
    if (m_localMode < 0) {
        LeaveLocalMode();  // the host selection is done
        return;
    }
    uint8_t next = 0;
    // After the host selection the menu always follows. After another procedure, F3 starts slot 3
    // directly, while an empty slot or a key above F9 leaves next at 0 and shows the menu.
    if (m_localProcedure != '/') {
        if (m_localLastKey == 0) {
            next = m_localProcedure;  // Enter: the same procedure again
        } else if (m_localLastKey >= 1 && m_localLastKey <= 8) {
            next = m_localSlots[m_localLastKey - 1].procedure;
        } else if (m_localLastKey == 9) {
            next = '/';
        }
    }
    if (next == 0) {
        ShowLocalMenu();
        return;
    }
    StartLocalProcedure(next);
}

// Steps the local mode on. A requested procedure is run once and marked LOCAL_RAN; nothing more
// happens until a key locks the session, and then AfterLocalProcedure chooses what follows.
void VornTerminal::LocalProcessing()
{
    if (m_localPhase == LOCAL_RAN) {
        if (m_lock != VORN_UNLOCKED) {
            AfterLocalProcedure();
        }
        // If another procedure was requested just now, it is run in this same call.
        if (m_localPhase != LOCAL_TO_RUN) {
            return;
        }
    }
    if (m_localPhase != LOCAL_TO_RUN || m_localProcedure == 0) {
        return;
    }
    VornPacket** proc = getproc(m_localProcedure);
    if (!proc || !*proc) {
        // No such procedure: back to the menu (or out of the host selection).
        m_localPhase = LOCAL_IDLE;
        if (m_localMode > 0) {
            ShowLocalMenu();
        } else {
            LeaveLocalMode();
        }
        return;
    }
    // The operator answers what the procedure shows: a run that follows a locking key starts unlocked, or
    // the session would be locked before it could take a key and the same run would follow for ever.
    m_localPhase = LOCAL_RAN;
    SetLock(VORN_UNLOCKED);
    ExecuteProcedure(*proc);
}

// ---- the add-on interface ---------------------------------------------------------------------------------

void VornTerminal::ExtClearFieldAt(uint32_t row, uint32_t column)
{
    VornField* f = VornPage_FieldAt(DisplayedPage(), row, column);
    if (f) {
        VornField_Clear(f);
        DrawField(f);
    }
}

void VornTerminal::ExtSetCursor(uint32_t urow, uint32_t ucolumn)
{
    // A value beyond the screen becomes 0, a negative one (as the add-on passes it) the last row or column.
    int32_t row = static_cast<int32_t>(urow), column = static_cast<int32_t>(ucolumn);
    // On 24 rows, 30 becomes 0 and -1 becomes 23. The sign is tested first, because a negative
    // value turned back to unsigned would count as beyond the screen.
    m_cursorRow = row < 0 ? m_rows - 1 : static_cast<uint32_t>(row) >= m_rows ? 0 : static_cast<uint32_t>(row);
    m_cursorColumn = column < 0 ? m_columns - 1
                                : static_cast<uint32_t>(column) >= m_columns ? 0 : static_cast<uint32_t>(column);
    VornField* f = VornPage_FieldAt(DisplayedPage(), m_cursorRow, m_cursorColumn);
    if (VornField_TakesCursor(f)) {
        MakeCurrent(DisplayedPage(), f->number);
    }
    UpdateCursor();
}

void VornTerminal::ExtSetText(const uint16_t* text, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        // Each unit goes straight to the current field, without the lock tests and key mapping of
        // KeyHandler and HandleKey. A refused one is dropped without a beep and the next is still
        // tried.
        TypeKey(text[i]);
    }
}
