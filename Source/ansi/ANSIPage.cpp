/*
 * Builds and frees the pages and screens that hold a session's terminal state. A page starts as a
 * copy of the template, gets the sentinel of its ring and then its first screen through the same
 * routine that appends further ones, so the ring has to exist first. One helper releases a
 * screen's parts, both when building fails halfway and when the screen is freed normally. Running
 * out of memory is reported by the return value, after what was already built has been given back.
 */
#include "ansi/ANSIPage.h"

#include <new>

namespace {

ANSIField* NewFieldSentinel()
{
    // An empty list is a sentinel linked to itself.
    ANSIField* sentinel = new (std::nothrow) ANSIField;
    if (sentinel != nullptr)
        sentinel->next = sentinel->prev = sentinel;
    return sentinel;
}

void FreeFields(ANSIField* sentinel)
{
    if (sentinel == nullptr)
        return;
    ANSIField* node = sentinel->next;
    while (node != nullptr && node != sentinel) {
        ANSIField* next = node->next;
        delete node;
        node = next;
    }
    delete sentinel;
}

void FreeScreenParts(ANSIScreen* screen)
{
    screen->image.Clear();
    delete[] screen->charTabs;
    delete[] screen->lineTabs;
    delete[] screen->protection;
    FreeFields(screen->fields);
}

}  // namespace

int ANSIAddScreen(ANSIPage* page)
{
    if (page == nullptr || page->ring == nullptr)
        return 0;
    const uint32_t rows = page->config.rows;
    const uint32_t columns = page->config.columns;
    ANSIScreen* screen = new (std::nothrow) ANSIScreen;
    if (screen == nullptr)
        return 0;
    const size_t cells = static_cast<size_t>(rows) * columns;
    screen->rows = rows;
    screen->columns = columns;
    screen->fields = NewFieldSentinel();
    // The trailing parentheses zero the maps, so no cell starts protected. The extra element
    // rounds the bit maps up.
    screen->protection = new (std::nothrow) uint8_t[cells + 1]();
    screen->charTabs = new (std::nothrow) uint8_t[cells / 8 + 1]();
    screen->lineTabs = new (std::nothrow) uint8_t[rows / 8 + 1]();
    if (screen->fields == nullptr || screen->protection == nullptr || screen->charTabs == nullptr ||
        screen->lineTabs == nullptr) {
        // Some parts may still be null here; delete[] and FreeFields both accept that.
        FreeScreenParts(screen);
        delete screen;
        return 0;
    }
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 9; column <= columns; column += 8) {
            // Column 9 of the second row on an 80-column screen is bit 80 + 8 = 88, the low bit of
            // byte 11.
            const size_t bit = static_cast<size_t>(row) * columns + (column - 1);
            screen->charTabs[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
        }
    }
    screen->topMargin = 1;
    screen->bottomMargin = static_cast<int32_t>(rows);
    screen->pendingWrap = 0;
    ANSIScreen* sentinel = page->ring;
    // Inserts before the sentinel, that is, at the end. The old last screen is reached through
    // sentinel->prev, so that link is changed last.
    screen->prev = sentinel->prev;
    screen->next = sentinel;
    sentinel->prev->next = screen;
    sentinel->prev = screen;
    return 1;
}

ANSIPage* ANSIMakePage(const ANSITemplate& config)
{
    ANSIPage* page = new (std::nothrow) ANSIPage;
    if (page == nullptr)
        return nullptr;
    page->config = config;
    page->wrapFlags = (page->config.modeA & ANSI_MODE_DECAWM) != 0 ? 3 : 2;
    // Only the page's copy is changed; the template keeps its own echo mode.
    if (page->config.editMode == 1)
        page->config.echoMode = 2;
    page->ring = new (std::nothrow) ANSIScreen;
    if (page->ring == nullptr) {
        delete page;
        return nullptr;
    }
    page->ring->next = page->ring->prev = page->ring;
    if (ANSIAddScreen(page) != 1) {
        delete page->ring;
        delete page;
        return nullptr;
    }
    page->pageSwitch = {1, 1, page->config.videoNormal, page->config.defaultForeground, page->config.defaultBackground};
    page->decsc = {1, 1, 0, 0, 0};
    page->screenCount = 1;
    page->current = page->ring->next;
    return page;
}

void ANSIFreeScreen(ANSIScreen* screen)
{
    if (screen == nullptr)
        return;
    FreeScreenParts(screen);
    delete screen;
}

void ANSIFreePage(ANSIPage* page)
{
    if (page == nullptr)
        return;
    if (page->ring != nullptr) {
        ANSIScreen* screen = page->ring->next;
        while (screen != nullptr && screen != page->ring) {
            ANSIScreen* next = screen->next;
            ANSIFreeScreen(screen);
            screen = next;
        }
        delete page->ring;  // the sentinel owns nothing
    }
    delete page;
}
