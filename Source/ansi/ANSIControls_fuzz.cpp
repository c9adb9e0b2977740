// Fuzz target: host streams through the parser into the control functions and the screen model, on a
// template the input chooses (size, autowrap, field overlap, screens per page, edit mode). Nothing may crash or
// read or write out of bounds; afterwards the cursor lies on the screen, the page list holds 1 to 4 pages, every
// screen's margins lie inside it and its fields are in start order; and the same stream cut into random
// receives must leave the same screen.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <vector>

#include "FuzzSupport.h"
#include "ansi/ANSITestHarness.h"
#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"

namespace {

void CheckInvariants(ANSITestScreen& screen)
{
    FUZZ_CHECK(screen.pages.count >= 1 && screen.pages.count <= ANSI_MAX_PAGES);
    FUZZ_CHECK(screen.CursorRow() >= 1 && screen.CursorRow() <= screen.model.GetScreenRows());
    FUZZ_CHECK(screen.CursorColumn() >= 1 && screen.CursorColumn() <= screen.model.GetScreenColumns() + 1);
    int pages = 0;
    for (ANSIPage* page = screen.pages.first; page; page = page->next, ++pages) {
        FUZZ_CHECK(page->screenCount >= 1 && page->screenCount <= 64);
        for (ANSIScreen* s = page->ring->next; s != page->ring; s = s->next) {
            FUZZ_CHECK(s->topMargin >= 1 && s->topMargin <= s->bottomMargin &&
                       s->bottomMargin <= static_cast<int32_t>(s->rows));
            uint32_t last = 0;
            for (ANSIField* f = s->fields->next; f != s->fields; f = f->next) {
                const uint32_t start = ANSILinear(s, f->startRow, f->startColumn);
                FUZZ_CHECK(start >= last);
                FUZZ_CHECK(start <= s->rows * s->columns);
                last = start;
            }
        }
    }
    FUZZ_CHECK(pages == screen.pages.count);
}

std::vector<uint16_t> Cells(ANSITestScreen& screen)
{
    std::vector<uint16_t> cells;
    for (uint32_t r = 1; r <= screen.model.GetScreenRows(); ++r)
        for (uint32_t c = 1; c <= screen.model.GetScreenColumns(); ++c) {
            cells.push_back(screen.model.ReadChar(c, r));
            cells.push_back(screen.model.GetCellAttributes(c, r));
        }
    cells.push_back(static_cast<uint16_t>(screen.CursorRow()));
    cells.push_back(static_cast<uint16_t>(screen.CursorColumn()));
    return cells;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    DataFile_SetPath(OLVAREN_DATA_FILE);
    FUZZ_CHECK(UnicodeProperties_Build() == 0);
    FUZZ_CHECK(ini_chs() == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    ANSITemplate t = ANSIDefaultTemplate();
    t.rows = input.ConsumeIntegralInRange<uint16_t>(2, 40);
    t.columns = input.ConsumeIntegralInRange<uint16_t>(2, 140);
    t.visibleRows = static_cast<uint8_t>(t.rows);
    t.visibleColumns = static_cast<uint8_t>(t.columns);
    if (input.ConsumeBool())
        t.modeA |= ANSI_MODE_DECAWM;
    t.fieldOverlap = input.ConsumeBool();
    t.screensPerPage = input.ConsumeIntegralInRange<uint16_t>(1, 4);
    t.editMode = input.ConsumeIntegralInRange<uint32_t>(0, 2);
    const uint32_t seed = input.ConsumeIntegral<uint32_t>();
    const std::vector<uint8_t> stream = input.ConsumeRemainingBytes<uint8_t>();

    ANSITestScreen whole(t);
    whole.Feed(stream.data(), stream.size());
    CheckInvariants(whole);

    // The same stream in random receives, read by one parser run.
    std::vector<std::vector<uint16_t>> receives;
    FuzzReceives cuts(seed, 64);
    for (size_t at = 0; at < stream.size();) {
        const size_t n = cuts.Next(stream.size() - at);
        receives.emplace_back(stream.begin() + at, stream.begin() + at + n);
        at += n;
    }
    ANSITestScreen pieces(t);
    ANSIBufferSource source(receives);
    ANSIParser parser(source, pieces.controls);
    parser.process();
    CheckInvariants(pieces);
    if (Cells(whole) != Cells(pieces))
        for (uint32_t r = 1; r <= whole.model.GetScreenRows(); ++r)
            if (whole.Row(r) != pieces.Row(r))
                std::fprintf(stderr, "row %u whole '%s' pieces '%s'\n", r, whole.Row(r).c_str(), pieces.Row(r).c_str());
    FUZZ_CHECK(Cells(whole) == Cells(pieces));
    return 0;
}
