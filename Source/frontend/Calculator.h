// The pop-up four-function calculator with memory (key IKEY_CALCULATOR). The APP button types the displayed number into
// the active session as keys. A UI service: its thread waits on "OlvarenCalculatorNotify" and runs dialog 500;
// the state stays from one opening to the next.
#pragma once

#include <cstdint>

#include "frontend/UiService.h"

class Calculator : public UiService {
public:
    class CalculatorImplementation : public UiService::Implementation {
    public:
        virtual void Show() {}
    };

    // Built on first use with an OlvarenCalculator; never starts the thread.
    static Calculator* GetInstance(oslStatus* status);
    static Calculator* Peek();
    ~Calculator() override;

    // Brings an open dialog to the front, or asks the thread to open it.
    void Show();
    CalculatorImplementation* GetCalculatorImplementation() const
    {
        return static_cast<CalculatorImplementation*>(GetImplementation());
    }

    // The service around an implementation, for its GetInstance; null without memory.
    static Calculator* Create(CalculatorImplementation* implementation);

private:
    explicit Calculator(CalculatorImplementation* implementation);
};

// The calculator's state, its arithmetic and its dialog. The operations (Press) run on the dialog's thread; a
// test drives them directly.
class OlvarenCalculator : public Calculator::CalculatorImplementation {
public:
    enum Operator : uint32_t { None = 0, Add = 1, Subtract = 2, Divide = 3, Multiply = 4 };
    static constexpr uint32_t kMaxDigits = 15;
    static constexpr uint32_t kDisplayChars = 25;

    // Error texts (strings 527 and 528 of the program's resources say the same).
    static const char* const kOverflowText;
    static const char* const kDivideByZeroText;

    OlvarenCalculator();

    uint32_t Run() override;
    void Stop() override { m_runner.Stop(); }
    void Show() override { m_runner.Show(); }
    void Rearm() override { m_runner.Rearm(); }

    // One button of dialog 500 (510 to 526, 558 to 575, 503 to 509): false when the button is not acted on
    // (unknown, or locked by an error). APP types the display and reports true; the dialog then closes.
    bool Press(uint32_t button);
    // The display (at most 25 characters) and the memory indicator (" " or "M").
    const char* GetDisplay() const { return m_display; }
    const char* GetMemoryIndicator() const { return m_memory != 0 ? "M" : " "; }
    bool HasError() const { return m_error; }
    HWND GetDialog() const { return m_runner.GetDialog(); }

    // ShowValue's text for x: 15 significant digits, as the display shows it.
    static void FormatValue(double x, char* out, uint32_t size);

private:
    static void RunDialog(void* self);
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void UpdateDialog(HWND dialog);

    void BeginEntry();
    void EnterDigit(uint32_t digit);
    void EnterPoint();
    void ShowEntry();
    void CommitEntry();
    void ChangeSign();
    void SetOperator(uint32_t op);
    void Equals();
    void Percent();
    void MemoryStore();
    void MemoryRecall();
    void MemoryAdd();
    void ClearEntry();
    void ClearAll();
    void TypeResult();
    bool Compute(uint32_t op, double x, double y, double* target);
    void ShowValue();
    // The error text of the program's string `stringId` (the fallback without resources); locks the keypad.
    void ShowError(uint32_t stringId, const char* fallback);

    // The calculator's state (the dialog's thread only).
    char m_entry[26] = {};
    bool m_entryNegative = false;
    bool m_pointEntered = false;
    uint32_t m_digitCount = 0;
    bool m_entering = false;
    double m_value = 0;
    double m_accumulator = 0;
    uint32_t m_pending = None;
    double m_lastOperand = 0;
    uint32_t m_lastOperator = None;
    bool m_operatorJustPressed = false;
    double m_memory = 0;
    bool m_error = false;
    char m_display[kDisplayChars + 1] = {};

    PopupDialogRunner m_runner;
};
