// Cell buffers and the field object.
#include "vorn/VornField.h"

#include <new>

// The caller owns the result and releases it with Free. If either allocation fails, nothing is
// left behind.
VornCellBuffer* VornCellBuffer::New(uint32_t capacity)
{
    VornCellBuffer* b = new (std::nothrow) VornCellBuffer;
    if (!b) {
        return nullptr;
    }
    b->capacity = capacity;
    // One cell is allocated even for capacity 0, while `capacity` stays 0 so the scans below never
    // read it. The trailing () zeroes the cells, which is what marks them empty.
    b->cells = new (std::nothrow) VornCell[capacity ? capacity : 1]();
    if (!b->cells) {
        delete b;
        return nullptr;
    }
    return b;
}

void VornCellBuffer::Free(VornCellBuffer* buffer)
{
    if (buffer) {
        delete[] buffer->cells;
        delete buffer;
    }
}

int32_t VornCellBuffer::FirstUsed() const
{
    for (uint32_t i = 0; i < capacity; ++i) {
        if (cells[i].ch) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t VornCellBuffer::LastUsed() const
{
    // Testing before decrementing lets the unsigned index reach 0 and stop there, also when the
    // capacity is 0.
    for (uint32_t i = capacity; i-- > 0;) {
        if (cells[i].ch) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

uint32_t VornCellBuffer::UsedCount() const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < capacity; ++i) {
        n += cells[i].ch != 0;
    }
    return n;
}

uint32_t VornCellBuffer::RawTotal() const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < capacity; ++i) {
        if (cells[i].ch) {
            n += cells[i].rawCount;
        }
    }
    return n;
}

uint32_t VornCellBuffer::WidthTotal() const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < capacity; ++i) {
        if (cells[i].ch) {
            n += cells[i].width;
        }
    }
    return n;
}

// A length of 0 is stored as 1.
VornField::VornField(VornFieldOwner* owner_, int32_t number_, uint32_t row_, uint32_t column_, uint32_t length_)
    : owner(owner_), number(number_), row(row_), column(column_), length(length_ ? length_ : 1)
{
}

// The field owns these four buffers, so a buffer must not be shared between two of them or with
// another field. The owner pointer is only borrowed.
VornField::~VornField()
{
    VornCellBuffer::Free(text);
    VornCellBuffer::Free(saved);
    VornCellBuffer::Free(mask);
    VornCellBuffer::Free(scanned);
}
