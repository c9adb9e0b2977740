// The presentation space shared by the IBM 3270 and 5250 screens: a rectangle of host cells in two byte planes
// (plane 0 characters in EBCDIC, plane 1 attribute bits owned by the derived class), three positions (cursor,
// buffer address, insert cursor) and the arithmetic between 0-based offsets and 1-based column/row pairs.
// Offsets passed in are folded into the buffer; -1 means the buffer address where an operation says so.
// No lock: the session that owns a screen serialises access.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

class IBM_Screen {
public:
    // Offset argument meaning "the current buffer address".
    static constexpr uint32_t kBufferAddress = 0xFFFFFFFFu;
    static constexpr uint8_t kPassthruSignature[8] = {0xD7, 0xC1, 0xE2, 0xE2, 0xE3, 0xC8, 0xD9, 0xE4};

    // status(): 0, or 2 when a plane could not be allocated (the object stays destructible).
    IBM_Screen(int32_t columns, int32_t rows);
    virtual ~IBM_Screen();
    IBM_Screen(const IBM_Screen&) = delete;
    IBM_Screen& operator=(const IBM_Screen&) = delete;

    uint32_t OffsetOf(int32_t column, int32_t row) const;
    oslStatus ColRowOf(uint32_t offset, int32_t* column, int32_t* row) const;
    uint8_t* CellAt(uint32_t offset);
    oslStatus SetCursor(uint32_t offset);
    oslStatus SetCursorColRow(int32_t column, int32_t row);
    oslStatus MoveCursor(int32_t n);
    oslStatus SetBufferAddress(uint32_t offset);
    oslStatus SetBufferAddressColRow(int32_t column, int32_t row);
    oslStatus AdvanceBufferAddress(int32_t n);
    oslStatus SetInsertCursor(uint32_t offset);
    oslStatus SetInsertCursorColRow(int32_t column, int32_t row);
    oslStatus Clear();
    void FillRange(uint8_t byte, uint32_t from, uint32_t to);
    int ClearCell(uint32_t offset, int both);
    oslStatus WriteBytes(const uint8_t* bytes, uint32_t count, uint32_t start, int advance);
    oslStatus RepeatTo(const uint8_t* pattern, uint32_t patternLength, uint32_t from, uint32_t to);
    int IsPassthroughScreen() const;
    int ConvertAltPrint(int32_t row, int32_t column, const uint8_t* startMarker, uint32_t startLength,
                        const uint8_t* endMarker, uint32_t endLength);

    int32_t Columns() const { return m_columns; }
    int32_t Rows() const { return m_rows; }
    uint32_t Size() const { return m_size; }
    uint32_t CursorOffset() const { return m_cursorOffset; }
    int32_t CursorColumn() const { return m_cursorColumn; }
    int32_t CursorRow() const { return m_cursorRow; }
    uint32_t BufferAddress() const { return m_bufferAddress; }
    int32_t BufferColumn() const { return m_bufferColumn; }
    int32_t BufferRow() const { return m_bufferRow; }
    uint32_t InsertCursor() const { return m_insertCursor; }
    int32_t InsertColumn() const { return m_insertColumn; }
    int32_t InsertRow() const { return m_insertRow; }
    int32_t Cleared() const { return m_cleared; }
    void SetCleared(int32_t cleared) { m_cleared = cleared; }
    // plane 0 (characters) or 1 (attributes), size + 1 bytes each; null when not allocated.
    uint8_t* Plane(int plane) const { return m_planes ? m_planes[plane & 1] : nullptr; }
    oslStatus status() const { return m_status; }

protected:
    uint32_t Fold(uint32_t offset) const;  // -1 -> buffer address, >= size -> mod size
    uint32_t Advance(uint32_t from, int32_t n) const;  // from + n, reduced modulo size (either direction)

    int32_t m_columns;
    int32_t m_rows;
    int32_t m_cursorColumn, m_cursorRow;
    int32_t m_bufferColumn, m_bufferRow;
    int32_t m_insertColumn, m_insertRow;
    uint32_t m_size;
    uint32_t m_cursorOffset;
    uint32_t m_bufferAddress;
    uint32_t m_insertCursor;  // m_size = none
    int32_t m_cleared;
    uint8_t** m_planes;
    oslStatus m_status;
};
