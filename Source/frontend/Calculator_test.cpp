// The calculator: its arithmetic and display driven button by button, and its dialog for real under Xvfb (opened
// with the calculator key, keys typed through xdotool, APP typing the display into the session's key road).
#include "frontend/Calculator.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/UiServiceTestSupport.h"
#include "frontend/resources/resource.h"

namespace {

using guitest::PumpUntil;

// The buttons by the keys of their shortcuts: digits, . + - * / = %, n (sign), E (CE), C, R (MR), S (MS), M (M+).
uint32_t ButtonOf(char c)
{
    if (c >= '0' && c <= '9')
        return IDC_CALC_DIGIT0 + static_cast<uint32_t>(c - '0');
    switch (c) {
    case '.': return IDC_CALC_POINT;
    case '+': return IDC_CALC_ADD;
    case '-': return IDC_CALC_SUBTRACT;
    case '*': return IDC_CALC_MULTIPLY;
    case '/': return IDC_CALC_DIVIDE;
    case '=': return IDC_CALC_EQUALS;
    case '%': return IDC_CALC_PERCENT;
    case 'n': return IDC_CALC_SIGN;
    case 'E': return IDC_CALC_CE;
    case 'C': return IDC_CALC_C;
    case 'R': return IDC_CALC_MR;
    case 'S': return IDC_CALC_MS;
    case 'M': return IDC_CALC_MPLUS;
    default: return 0;
    }
}

void Press(OlvarenCalculator& calculator, const std::string& keys)
{
    for (char c : keys)
        calculator.Press(ButtonOf(c));
}

TEST(CalculatorArithmetic, ButtonSequencesShowTheirResults)
{
    const struct { const char* keys; const char* display; bool error; } cases[] = {
        {"", "0.", false},
        {"2+3*4=", "20.", false},
        {"2+*3=", "6.", false},                 // a second operator only replaces the first
        {"2+5=", "7.", false},
        {"2+5==", "12.", false},                // the last operation repeats with its operand
        {"50+10%", "5.", false},                // 10 % of 50
        {"007", "7.", false},                   // leading zeros are dropped
        {".05", "0.05", false},
        {".", "0.", false},
        {"1.5n", "-1.5", false},
        {"1.5n+1=", "-0.5", false},
        {"3n", "-3.", false},
        {"7=n", "-7.", false},                  // the sign of a value that is not being entered
        {"1234567890123456", "123456789012345.", false},   // the sixteenth digit is refused
        {"1/3=", "0.333333333333333", false},
        {"100=", "100.", false},
        {"12.5=", "12.5", false},
        {"1/0=", "Cannot divide by zero.", true},
        {"1/0=5+", "Cannot divide by zero.", true},        // locked until CE or C
        {"1/0=E", "0.", false},
        {"1/0=C2+2=", "4.", false},
        {"999999999999999*=====================", "Numeric overflow.", true},
        {"5S0SR", "0.", false},
        {"5SCR", "5.", false},                  // C keeps the memory
        {"3M3MCR", "6.", false},
    };
    for (const auto& c : cases) {
        OlvarenCalculator calculator;
        Press(calculator, c.keys);
        EXPECT_STREQ(calculator.GetDisplay(), c.display) << c.keys;
        EXPECT_EQ(calculator.HasError(), c.error) << c.keys;
    }
}

TEST(CalculatorArithmetic, TheMemoryIndicatorShowsANonZeroMemory)
{
    const struct { const char* keys; const char* indicator; } cases[] = {
        {"", " "}, {"5S", "M"}, {"5S0S", " "}, {"4M", "M"}, {"4M4nM", " "}, {"5SC", "M"},
    };
    for (const auto& c : cases) {
        OlvarenCalculator calculator;
        Press(calculator, c.keys);
        EXPECT_STREQ(calculator.GetMemoryIndicator(), c.indicator) << c.keys;
    }
}

TEST(CalculatorArithmetic, ValuesShowWithFifteenSignificantDigits)
{
    const struct { double value; const char* text; } cases[] = {
        {0, "0."},
        {100, "100."},
        {12.5, "12.5"},
        {-1.5, "-1.5"},
        {0.05, "0.05"},
        {123456789012345.0, "123456789012345."},   // fifteen digits before the point
        {1e14, "100000000000000."},
        {1e15, "1.e+15"},
        {1e20, "1.e+20"},
        {1.5e-20, "1.5e-20"},
        {1e-15, "0.000000000000001"},
        {1.5e-15, "1.5e-15"},                       // sixteen places after the point would be needed
        {2.0 / 3.0, "0.666666666666667"},
        {-123.456, "-123.456"},
    };
    for (const auto& c : cases) {
        char text[32];
        OlvarenCalculator::FormatValue(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

class CalculatorDialogTest : public uitest::ProgramFixture {
protected:
    // Opens the dialog with the calculator key, as the presentation manager serves it.
    HWND OpenDialog()
    {
        Calculator* calculator = Calculator::Peek();
        EXPECT_NE(calculator, nullptr);
        if (!calculator)
            return nullptr;
        auto* implementation = static_cast<OlvarenCalculator*>(calculator->GetCalculatorImplementation());
        SendKey(0xE07D);
        PumpUntil([&] { return implementation->GetDialog() && IsWindowVisible(implementation->GetDialog()); });
        return implementation->GetDialog();
    }
};

TEST_F(CalculatorDialogTest, AppTypesTheNumberAndTheErrorTextsAppear)
{
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog, IDC_CALC_DISPLAY), L"0.");

    // 1 2 3 APP: the digits go to the session's key road and the dialog closes.
    guitest::TypeInto(dialog, "1 2 3 a");
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(dialog); }));
    EXPECT_TRUE(PumpUntil([&] { return m_keys.Codes().size() >= 4; }));
    EXPECT_EQ(m_keys.Codes(), (std::vector<uint16_t>{0xE07D, '1', '2', '3'}));

    // The state stays: the next opening shows 123, and the error texts take over the display.
    dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog, IDC_CALC_DISPLAY), L"123.");
    guitest::TypeInto(dialog, "slash 0 equal");
    EXPECT_TRUE(PumpUntil([&] { return TextOf(dialog, IDC_CALC_DISPLAY) == L"Cannot divide by zero."; }, 10000))
        << [&] {
               const std::wstring shown = TextOf(dialog, IDC_CALC_DISPLAY);
               return std::string(shown.begin(), shown.end());
           }();
    guitest::TypeInto(dialog, "c 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 asterisk equal equal equal equal equal equal equal "
                              "equal equal equal equal equal equal equal equal equal equal equal equal equal equal");
    EXPECT_TRUE(PumpUntil([&] { return TextOf(dialog, IDC_CALC_DISPLAY) == L"Numeric overflow."; }, 10000));
    // Locked: APP types nothing; Cancel closes.
    m_keys.Clear();
    guitest::TypeInto(dialog, "a Escape");
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(dialog); }));
    EXPECT_TRUE(m_keys.Codes().empty());
}

}  // namespace
