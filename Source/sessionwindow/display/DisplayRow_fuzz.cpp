// Fuzz target: any row a host can put on the screen through the display-row builder, in every bidirectional
// mode, with the cursor anywhere. Each array lies in an allocation of exactly its size; the builder must stay
// inside them, give a cursor inside the row (or -1, or past its end only when the model cursor was), produce
// only blanks after its output in a left-to-right row, and keep each cell's attributes with the cell it shows.
#include "sessionwindow/display/DisplayRow.h"

#include "foundation/charmap/UnicodeProperties.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <vector>

#include "FuzzSupport.h"

namespace {

// Characters that exercise the builder: Latin letters and marks, Hebrew letters and points, Arabic letters,
// marks and ligature partners, digits, neutrals, directional marks, the joiner, fillers and wide characters.
const uint16_t kAlphabet[] = {
    'a',    'A',    'O',    'u',    '1',    '9',    ' ',    ',',    '-',    0x00D2, 0x0102, 0x01A0, 0x0300, 0x0301,
    0x0305, 0x0308, 0x031B, 0x0323, 0x0328, 0x05B7, 0x05BC, 0x05C1, 0x05C2, 0x05D0, 0x05E9, 0xFB49, 0x0620, 0x0621,
    0x0622, 0x0627, 0x0628, 0x0640, 0x0644, 0x064E, 0x0660, 0x06CC, 0x06FF, 0x200D, 0x200E, 0x202B, 0xFEFF, 0x4E00,
};

template <class T>
std::unique_ptr<T[]> Exact(size_t n)
{
    return std::unique_ptr<T[]>(new T[n]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FUZZ_CHECK(UnicodeProperties_Build() == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint32_t cols = in.ConsumeIntegralInRange<uint32_t>(1, 600);
    BidiMode mode;
    mode.enabled = in.ConsumeBool();
    mode.rtl = in.ConsumeBool();
    mode.fieldMode = in.ConsumeBool();
    mode.fieldRtl = in.ConsumeBool();
    const int32_t cursorCol = in.ConsumeIntegralInRange<int32_t>(-1, static_cast<int32_t>(cols));
    const bool status = in.ConsumeIntegralInRange<int>(0, 7) == 0;

    auto chars = Exact<uint16_t>(cols);
    auto attrs = Exact<uint16_t>(cols);
    auto fg = Exact<uint32_t>(cols);
    auto bg = Exact<uint32_t>(cols);
    auto tags = Exact<int32_t>(cols);
    for (uint32_t i = 0; i < cols; ++i) {
        chars[i] = in.ConsumeBool() ? kAlphabet[in.ConsumeIntegralInRange<size_t>(0, sizeof kAlphabet / 2 - 1)]
                                    : in.ConsumeIntegral<uint16_t>();
        attrs[i] = static_cast<uint16_t>(i);
        fg[i] = i;
        bg[i] = i ^ 0xFFFFFF;
        tags[i] = in.ConsumeIntegralInRange<int32_t>(-1, 2);
    }
    auto dChars = Exact<uint16_t>(cols);
    auto dAttrs = Exact<uint16_t>(cols);
    auto dFg = Exact<uint32_t>(cols);
    auto dBg = Exact<uint32_t>(cols);
    auto dTags = Exact<int32_t>(cols);
    const ConstDisplayCells model{chars.get(), attrs.get(), fg.get(), bg.get(), tags.get()};
    const DisplayCells display{dChars.get(), dAttrs.get(), dFg.get(), dBg.get(), dTags.get()};
    const BlankCell blank{0xFFFF, 0x0F0F0F, 0xF0F0F0};

    // The display order is a permutation of the row's columns.
    auto order = Exact<int32_t>(cols);
    FUZZ_CHECK(DisplayRow_Order(chars.get(), tags.get(), cols, mode, order.get()) == OSL_OK);
    std::vector<bool> seen(cols, false);
    for (uint32_t k = 0; k < cols; ++k) {
        FUZZ_CHECK(order[k] >= 0 && static_cast<uint32_t>(order[k]) < cols && !seen[order[k]]);
        seen[order[k]] = true;
    }

    int32_t cursor = -2;
    const oslStatus result = status ? DisplayRow_BuildStatus(model, cols, blank, cursorCol, display, &cursor)
                                    : DisplayRow_Build(model, cols, mode, blank, cursorCol, display, &cursor);
    FUZZ_CHECK(result == OSL_OK);
    FUZZ_CHECK(cursor >= -1 && cursor <= static_cast<int32_t>(cols));
    FUZZ_CHECK(cursor != static_cast<int32_t>(cols) || cursorCol == static_cast<int32_t>(cols));
    FUZZ_CHECK(cursorCol == -1 ? cursor == -1 : cursor >= 0);

    bool blanks = false;
    for (uint32_t o = 0; o < cols; ++o) {
        const bool isBlank = dAttrs[o] == blank.attrs && dTags[o] == -1 && dFg[o] == blank.fg;
        if (isBlank) {
            FUZZ_CHECK(dChars[o] == 0x0020 && dBg[o] == blank.bg);
            blanks = true;
            continue;
        }
        // A shown cell carries the attributes and colours of one model cell, and never shows a filler.
        FUZZ_CHECK(dChars[o] != DISPLAY_FILLER);
        const uint32_t m = dAttrs[o];
        FUZZ_CHECK(m < cols && dFg[o] == m && dBg[o] == (m ^ 0xFFFFFF) && dTags[o] == tags[m]);
        FUZZ_CHECK(chars[m] != DISPLAY_FILLER);
        if (!mode.rtl || status)
            FUZZ_CHECK(!blanks);  // left-aligned output: blanks only after the shown cells
    }
    return 0;
}
