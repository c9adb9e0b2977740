// Build rate of display rows (not run by ctest): plain Latin rows with bidirectional display off, Hebrew and
// digits in a right-to-left row, and shaped Arabic, each 132 columns wide.
#include "sessionwindow/display/DisplayRow.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/charmap/UnicodeProperties.h"

namespace {

// Builds the same row over and over in arrays allocated before the clock starts, so only
// DisplayRow_Build is timed. The text must not be empty, since its length is the divisor for the
// cursor column.
double RowsPerSecond(const std::u16string& text, const BidiMode& mode)
{
    const uint32_t cols = static_cast<uint32_t>(text.size());
    std::vector<uint16_t> chars(text.begin(), text.end()), attrs(cols), dChars(cols), dAttrs(cols);
    std::vector<uint32_t> fg(cols), bg(cols), dFg(cols), dBg(cols);
    std::vector<int32_t> tags(cols, -1), dTags(cols);
    const ConstDisplayCells model{chars.data(), attrs.data(), fg.data(), bg.data(), tags.data()};
    const DisplayCells display{dChars.data(), dAttrs.data(), dFg.data(), dBg.data(), dTags.data()};
    const int rows = 100000;
    int32_t cursor = 0;
    const auto start = std::chrono::steady_clock::now();
    // The cursor column steps through the whole row, so the cost of cursor mapping is spread over
    // all positions.
    for (int i = 0; i < rows; ++i)
        DisplayRow_Build(model, cols, mode, BlankCell{}, i % static_cast<int>(cols), display, &cursor);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rows / seconds;
}

// Repeats unit and cuts the result to cols: a unit of 8 is added 17 times for 132 columns, then
// 136 is cut back. An empty unit would loop forever.
std::u16string Fill(const std::u16string& unit, size_t cols)
{
    std::u16string s;
    while (s.size() < cols)
        s += unit;
    s.resize(cols);
    return s;
}

}  // namespace

int main()
{
    if (UnicodeProperties_Build() != 0)
        return 1;
    BidiMode off, rtl;
    // Both flags are needed: enabled turns reordering on, and rtl alone would only align the row
    // to the right.
    rtl.enabled = 1;
    rtl.rtl = 1;
    struct {
        const char* name;
        std::u16string text;
        BidiMode mode;
    } cases[] = {
        {"Latin, bidi off", Fill(u"Olvaren terminal 1234 ", 132), off},
        {"Latin with marks, bidi off", Fill(u"Cafe\u0301 A\u0308 ", 132), off},
        {"Hebrew and digits, right-to-left", Fill(u"\u05D0\u05D1\u05D2 123 ", 132), rtl},
        {"Arabic, right-to-left", Fill(u"\u0628\u0644\u0627\u0628 \u0633\u0644\u0627\u0645 ", 132), rtl},
    };
    for (const auto& c : cases) {
        const double rate = RowsPerSecond(c.text, c.mode);
        // 1e6 / rate turns rows per second into microseconds per row: 500000 rows/s is 2.00 us.
        std::printf("display rows, 132 columns, %s: %.0f rows/s (%.2f us per row)\n", c.name, rate, 1e6 / rate);
    }
    UnicodeProperties_Release();
    return 0;
}
