// The interface through which an add-on reads and changes a session's screen. Every session window is one:
// the window itself only reads cells; a session that supports add-ons overrides the changing operations.
// Rows and columns are 0-based.
#pragma once

#include <cstdint>

class ExtAppOwner {
public:
    virtual ~ExtAppOwner() = default;
    virtual void ExtAppClearFieldAtRowCol(uint32_t row, uint32_t col) = 0;
    virtual void ExtAppSetCursor(uint32_t row, uint32_t col) = 0;
    virtual void ExtAppSetText(const uint16_t* text, uint32_t count) = 0;
    // Characters from the cell onward into buffer; the count copied.
    virtual uint32_t ExtAppGetText(uint32_t row, uint32_t col, uint16_t* buffer, uint32_t length) = 0;

protected:
    ExtAppOwner() = default;
};
