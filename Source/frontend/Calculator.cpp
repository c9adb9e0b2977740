/*
 * Turns button presses into calculator state and that state into display text. Press routes a
 * button to one operation: digits gather as text in m_entry, CommitEntry converts them to m_value,
 * and Compute combines m_value with m_accumulator under the operator in m_pending. Results reach
 * m_display through FormatValue, and UpdateDialog copies m_display into the window. A failed
 * computation sets m_error, after which Press accepts nothing but CE and C. The state belongs to
 * the object and not to the dialog, so closing the window does not reset it.
 */
#include "frontend/Calculator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/audio/oslAudioTask.h"
#include "foundation/osl/oslSingleService.h"
#include "frontend/MainWindow.h"
#include "frontend/resources/resource.h"

namespace {

oslSingleService<Calculator> s_single;

}  // namespace

// ---- the service ----

Calculator::Calculator(CalculatorImplementation* implementation) : UiService("Calculator", implementation) {}

Calculator::~Calculator()
{
    s_single.Forget(this);
}

Calculator* Calculator::GetInstance(oslStatus* status)
{
    return UiService_GetInstance<Calculator, OlvarenCalculator>(s_single, status);
}

Calculator* Calculator::Create(CalculatorImplementation* implementation)
{
    // The nothrow form gives null when memory runs out, so callers have to check the result.
    return new (std::nothrow) Calculator(implementation);
}

Calculator* Calculator::Peek()
{
    return s_single.Existing();
}

void Calculator::Show()
{
    if (CalculatorImplementation* implementation = GetCalculatorImplementation())
        implementation->Show();
}

// ---- the calculator ----

const char* const OlvarenCalculator::kOverflowText = "Numeric overflow.";
const char* const OlvarenCalculator::kDivideByZeroText = "Cannot divide by zero.";

OlvarenCalculator::OlvarenCalculator()
{
    std::strcpy(m_display, "0.");
}

// Prints fifteen significant digits, then places the point by hand. 12.5 gives the digits 125
// followed by zeros and e = 2, hence "12.5". Whole numbers keep a trailing point, as in "100.".
void OlvarenCalculator::FormatValue(double x, char* out, uint32_t size)
{
    char text[40];
    uint32_t n = 0;
    if (x < 0) {
        text[n++] = '-';
        x = -x;
    }
    // Negative zero also ends here, since it is not less than 0, so no "-0." appears.
    if (x == 0) {
        std::snprintf(out, size, "0.");
        return;
    }
    // d1.d2...d15e<exp>: the fifteen significant digits and the decimal exponent, rounded once.
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.14e", x);
    char digits[16];
    uint32_t count = 0;
    const char* p = scientific;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && count < 15)
            digits[count++] = *p;
    digits[count] = 0;
    const int e = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;   // the point's position after d1..de
    // Trailing zeros are dropped only after the point; the loops before the point still read them
    // from digits, so 100 has one significant digit but prints three.
    uint32_t significant = count;
    while (significant > 1 && digits[significant - 1] == '0')
        --significant;

    if (e >= 1 && e <= 14) {
        for (int i = 0; i < e; ++i)
            text[n++] = digits[i];
        text[n++] = '.';
        for (uint32_t i = static_cast<uint32_t>(e); i < significant; ++i)
            text[n++] = digits[i];
    } else if (e == 15) {
        for (uint32_t i = 0; i < 15; ++i)
            text[n++] = digits[i];
        text[n++] = '.';
    } else if (e > 15 || static_cast<uint32_t>(-e) + significant > 15) {
        text[n++] = digits[0];
        text[n++] = '.';
        for (uint32_t i = 1; i < significant; ++i)
            text[n++] = digits[i];
        n += static_cast<uint32_t>(std::snprintf(text + n, sizeof text - n, "e%+d", e - 1));
    } else {
        text[n++] = '0';
        text[n++] = '.';
        for (int i = 0; i < -e; ++i)
            text[n++] = '0';
        for (uint32_t i = 0; i < significant; ++i)
            text[n++] = digits[i];
    }
    text[n] = 0;
    std::snprintf(out, size, "%s", text);
}

// Starts a fresh number only if none is being typed, so digit and point handlers can call it on
// each press.
void OlvarenCalculator::BeginEntry()
{
    if (m_entering)
        return;
    m_entering = true;
    std::memset(m_entry, 0, sizeof m_entry);
    m_entryNegative = false;
    m_pointEntered = false;
    m_digitCount = 0;
}

void OlvarenCalculator::EnterDigit(uint32_t digit)
{
    m_operatorJustPressed = false;
    BeginEntry();
    if (m_digitCount >= kMaxDigits) {
        UiService_PlaySound(OSL_SOUND_ERROR);
        return;
    }
    // Leading zeros before the point are not stored: "007" leaves "7". After a point each zero
    // counts toward kMaxDigits, so ".05" uses two digits.
    if (m_pointEntered || digit != 0 || m_digitCount > 0) {
        const size_t length = std::strlen(m_entry);
        m_entry[length] = static_cast<char>('0' + digit);
        m_entry[length + 1] = 0;
        ++m_digitCount;
    }
    ShowEntry();
}

void OlvarenCalculator::EnterPoint()
{
    m_operatorJustPressed = false;
    BeginEntry();
    if (m_pointEntered)
        return;
    if (m_digitCount > 0)
        std::strcat(m_entry, ".");
    else
        std::strcpy(m_entry, "0.");
    m_pointEntered = true;
    ShowEntry();
}

void OlvarenCalculator::ShowEntry()
{
    // Covers both an empty entry and a lone point, for which m_entry already holds "0.".
    if (m_digitCount == 0) {
        std::strcpy(m_display, "0.");
        return;
    }
    std::snprintf(m_display, sizeof m_display, "%s%s%s", m_entryNegative ? "-" : "", m_entry,
                  m_pointEntered ? "" : ".");
}

// Ends typing and moves the number into m_value. Operations that read m_value call this first;
// with no entry open it changes nothing, so a result already in m_value survives.
void OlvarenCalculator::CommitEntry()
{
    if (!m_entering)
        return;
    m_entering = false;
    m_value = std::strtod(m_entry[0] ? m_entry : "0", nullptr);
    if (m_entryNegative)
        m_value = -m_value;
}

void OlvarenCalculator::ChangeSign()
{
    m_operatorJustPressed = false;
    // With no entry open the sign belongs to m_value. During typing only the flag flips, and an
    // entry without digits ignores the button.
    if (!m_entering) {
        m_value = -m_value;
        ShowValue();
    } else if (m_digitCount > 0) {
        m_entryNegative = !m_entryNegative;
        ShowEntry();
    }
}

// Evaluates from left to right without precedence: in 2+3*4 the multiply key first computes 2+3,
// stores 5 as the accumulator, then waits for 4.
void OlvarenCalculator::SetOperator(uint32_t op)
{
    CommitEntry();
    // A second operator in a row, as in 2+*3, must only replace m_pending; computing here would
    // use the 2 twice.
    if (!m_operatorJustPressed) {
        m_operatorJustPressed = true;
        if (m_pending != None) {
            // On failure the old operator and accumulator stay, so after 8/0+ and CE, typing 2=
            // still gives 4.
            if (!Compute(m_pending, m_accumulator, m_value, &m_value))
                return;
            m_accumulator = m_value;
            ShowValue();
        } else {
            m_accumulator = m_value;
        }
    }
    m_pending = op;
}

void OlvarenCalculator::Equals()
{
    m_operatorJustPressed = false;
    CommitEntry();
    bool done;
    if (m_pending != None) {
        m_lastOperand = m_value;
        m_lastOperator = m_pending;
        done = Compute(m_pending, m_accumulator, m_value, &m_value);
    } else if (m_lastOperator != None) {
        // Repeats the last operation on the current value: after 2+5= shows 7, another = computes
        // 7+5. A new number works as well, so 3= then gives 8.
        done = Compute(m_lastOperator, m_value, m_lastOperand, &m_value);
    } else {
        return;
    }
    if (!done)
        return;
    m_pending = None;
    m_accumulator = m_value;
    ShowValue();
}

// Takes the percentage of the accumulator and leaves m_pending alone: 50+10% shows 5, and a
// following = gives 55.
void OlvarenCalculator::Percent()
{
    m_operatorJustPressed = false;
    CommitEntry();
    double t = 0;
    if (!Compute(Divide, m_value, 100, &t) || !Compute(Multiply, t, m_accumulator, &m_value))
        return;
    ShowValue();
}

void OlvarenCalculator::MemoryStore()
{
    m_operatorJustPressed = false;
    CommitEntry();
    m_memory = m_value;
}

void OlvarenCalculator::MemoryRecall()
{
    m_operatorJustPressed = false;
    // Closes any open entry; otherwise the next digit would extend the old text and a later commit
    // would overwrite the recalled value.
    CommitEntry();
    m_value = m_memory;
    ShowValue();
}

void OlvarenCalculator::MemoryAdd()
{
    m_operatorJustPressed = false;
    CommitEntry();
    Compute(Add, m_memory, m_value, &m_memory);
}

// Drops the current number and unlocks the keypad, but keeps the accumulator, the pending operator
// and the memory.
void OlvarenCalculator::ClearEntry()
{
    m_value = 0;
    m_operatorJustPressed = false;
    m_error = false;
    m_entering = false;
    ShowValue();
}

void OlvarenCalculator::ClearAll()
{
    ClearEntry();
    m_accumulator = 0;
    m_pending = None;
    m_lastOperand = 0;
    m_lastOperator = None;
}

void OlvarenCalculator::TypeResult()
{
    m_operatorJustPressed = false;
    CommitEntry();
    // Sends the text as displayed, without a final point: "123." goes out as 1, 2, 3.
    size_t length = std::strlen(m_display);
    if (length > 0 && m_display[length - 1] == '.')
        --length;
    for (size_t i = 0; i < length; ++i)
        UiService_SendKey(static_cast<uint8_t>(m_display[i]));
}

// Writes the target only on success. The operands are passed by value, so the target may be the
// same variable as one of them.
bool OlvarenCalculator::Compute(uint32_t op, double x, double y, double* target)
{
    double result = 0;
    switch (op) {
    case Add: result = x + y; break;
    case Subtract: result = x - y; break;
    case Multiply: result = x * y; break;
    case Divide:
        if (y == 0) {
            ShowError(IDS_CALC_DIVIDE_BY_ZERO, kDivideByZeroText);
            return false;
        }
        result = x / y;
        break;
    default:
        return false;
    }
    if (!std::isfinite(result)) {
        ShowError(IDS_CALC_OVERFLOW, kOverflowText);
        return false;
    }
    *target = result;
    return true;
}

void OlvarenCalculator::ShowValue()
{
    FormatValue(m_value, m_display, sizeof m_display);
}

void OlvarenCalculator::ShowError(uint32_t stringId, const char* fallback)
{
    if (LoadStringA(GetProgramInstance(), stringId, m_display, sizeof m_display) <= 0)
        std::snprintf(m_display, sizeof m_display, "%s", fallback);
    m_error = true;
}

bool OlvarenCalculator::Press(uint32_t button)
{
    // Because APP is refused here as well, an error text is never typed into the session.
    if (m_error && button != IDC_CALC_CE && button != IDC_CALC_C)
        return false;
    if (button >= IDC_CALC_DIGIT0 && button <= IDC_CALC_DIGIT0 + 9) {
        EnterDigit(button - IDC_CALC_DIGIT0);
        return true;
    }
    if (button >= IDC_CALC_KEY_DIGIT0 && button <= IDC_CALC_KEY_DIGIT0 + 9) {
        EnterDigit(button - IDC_CALC_KEY_DIGIT0);
        return true;
    }
    // The hidden shortcut buttons 570 to 575 stand for 520 to 525.
    if (button >= IDC_CALC_KEY_ADD && button <= IDC_CALC_KEY_ADD + 5)
        button = IDC_CALC_ADD + (button - IDC_CALC_KEY_ADD);
    switch (button) {
    case IDC_CALC_POINT:
    case IDC_CALC_KEY_POINT: EnterPoint(); return true;
    case IDC_CALC_SIGN:
    case IDC_CALC_KEY_SIGN: ChangeSign(); return true;
    case IDC_CALC_ADD: SetOperator(Add); return true;
    case IDC_CALC_SUBTRACT: SetOperator(Subtract); return true;
    case IDC_CALC_MULTIPLY: SetOperator(Multiply); return true;
    case IDC_CALC_DIVIDE: SetOperator(Divide); return true;
    case IDC_CALC_EQUALS: Equals(); return true;
    case IDC_CALC_PERCENT: Percent(); return true;
    case IDC_CALC_MR: MemoryRecall(); return true;
    case IDC_CALC_MS: MemoryStore(); return true;
    case IDC_CALC_MPLUS: MemoryAdd(); return true;
    case IDC_CALC_CE: ClearEntry(); return true;
    case IDC_CALC_C: ClearAll(); return true;
    case IDC_CALC_APP: TypeResult(); return true;
    default: return false;
    }
}

// ---- the dialog ----

uint32_t OlvarenCalculator::Run()
{
    return m_runner.Run(L"OlvarenCalculatorNotify", RunDialog, this);
}

void OlvarenCalculator::RunDialog(void* self)
{
    DialogBoxParamW(GetProgramInstance(), MAKEINTRESOURCEW(IDD_CALCULATOR), GetMainWindow(), DialogProc,
                    reinterpret_cast<LPARAM>(self));
}

void OlvarenCalculator::UpdateDialog(HWND dialog)
{
    SetDlgItemTextA(dialog, IDC_CALC_DISPLAY, m_display);
    SetDlgItemTextA(dialog, IDC_CALC_MEMORY, GetMemoryIndicator());
}

INT_PTR CALLBACK OlvarenCalculator::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // The dialog keeps the object pointer for later messages; those that arrive before
        // WM_INITDIALOG find null and get default handling.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        auto* self = reinterpret_cast<OlvarenCalculator*>(lParam);
        self->UpdateDialog(dialog);
        self->m_runner.DialogOpened(dialog);
        return TRUE;
    }
    auto* self = reinterpret_cast<OlvarenCalculator*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!self)
        return FALSE;
    if (PopupDialogRunner::HandleMessage(dialog, message))
        return TRUE;
    switch (message) {
    case WM_COMMAND: {
        const uint32_t id = LOWORD(wParam);
        // Cancel is handled ahead of Press, so the dialog can be closed while an error locks the
        // keypad.
        if (id == IDCANCEL) {
            self->m_runner.EndModal(dialog, IDCANCEL);
            return TRUE;
        }
        if (HIWORD(wParam) != BN_CLICKED || !self->Press(id))
            return TRUE;
        if (id == IDC_CALC_APP) {
            self->m_runner.EndModal(dialog, IDOK);
            return TRUE;
        }
        self->UpdateDialog(dialog);
        SetFocus(dialog);
        return TRUE;
    }
    case WM_DESTROY:
        self->m_runner.DialogClosed();
        return FALSE;
    default:
        return FALSE;
    }
}
