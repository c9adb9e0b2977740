#include "hostemu/3270/IBM3274_Screen.h"

IBM3274_Screen::IBM3274_Screen(int32_t columns, int32_t rows) : IBM_Screen(columns, rows), m_writeHadData(0) {}

IBM3274_Screen::~IBM3274_Screen() = default;

uint32_t IBM3274_Screen::DecodeAddress(uint8_t b1, uint8_t b2)
{
    if ((b1 & 0xC0) == 0) {
        return (static_cast<uint32_t>(b1 & 0x3F) << 8) | b2;
    }
    return (static_cast<uint32_t>(b1 & 0x3F) << 6) | (b2 & 0x3Fu);
}

void IBM3274_Screen::SetFieldAttribute(uint8_t attribute, uint32_t position)
{
    uint8_t& cell = Attr(position);
    cell = static_cast<uint8_t>((cell & ~FA_BITS) | (attribute & FA_BITS));
}

void IBM3274_Screen::SetExtendedAttribute(uint8_t attribute, uint8_t extended, uint32_t position)
{
    SetFieldAttribute(attribute, position);
    SetReverse(position, (extended & 0x02) != 0);
    SetBlink(position, (extended & 0x01) != 0);
    SetUnderscore(position, (extended & 0x04) != 0);
}

uint32_t IBM3274_Screen::NextAttribute(uint32_t position)
{
    const uint32_t size = static_cast<uint32_t>(m_size);
    // Only -1 means the buffer address here. Every walk steps on with NextAttribute(a + 1): folding the
    // position after the last cell back to 0 would send it round the buffer for ever once an attribute sits
    // in the last cell.
    const uint32_t from = position == kBufferAddress ? m_bufferAddress : position;
    for (uint32_t p = from; p < size; ++p) {
        if (m_planes[1][p] & XA_ATTRIBUTE) {
            return p;
        }
    }
    return size;
}

uint32_t IBM3274_Screen::LastAttribute()
{
    for (uint32_t p = static_cast<uint32_t>(m_size); p-- > 0;) {
        if (m_planes[1][p] & XA_ATTRIBUTE) {
            return p;
        }
    }
    return 0;
}

uint32_t IBM3274_Screen::FieldAttributeOf(uint32_t position)
{
    const uint32_t size = static_cast<uint32_t>(m_size);
    const uint32_t start = Fold(position);
    for (uint32_t p = start + 1; p-- > 0;) {
        if (m_planes[1][p] & XA_ATTRIBUTE) {
            return p;
        }
    }
    for (uint32_t p = size; p-- > start + 1;) {
        if (m_planes[1][p] & XA_ATTRIBUTE) {
            return p;
        }
    }
    return size;
}

oslStatus IBM3274_Screen::ClearAll()
{
    // Clear empties both planes, so no attribute position survives it.
    return Clear();
}
