// The text operations of the packet handler: host text through the handler's own pair of character sets.
#include "vorn/VornPacket.h"

#include "vorn/VornField.h"

// Converts first, because the length written ahead of the text counts converted bytes, not UTF-16
// units. The converted buffer belongs to this method and is released whether or not the writes
// succeed.
bool VornPacketHandler::PutText(VornPacket* p, const uint16_t* text, uint32_t count)
{
    uint8_t* bytes = nullptr;
    uint32_t n = 0;
    if (!vorn_conv_from_unicode(text, count, m_firstCharset, &bytes, &n)) {
        return false;
    }
    bool ok = PutLength(p, static_cast<int32_t>(n)) && PutBytes(p, bytes, n);
    delete[] bytes;
    return ok;
}

bool VornPacketHandler::GetText(VornPacket* p, uint16_t** text, uint32_t* count)
{
    *text = nullptr;
    *count = 0;
    int32_t n = GetLength(p);
    const uint8_t* bytes = PeekBytes(p, static_cast<uint32_t>(n));
    // PeekBytes leaves the read position alone; GetBytes without a destination then steps over the
    // same n bytes. The pointer still refers to the packet's own storage, so the packet must
    // outlive the conversion.
    if (!bytes || !GetBytes(p, nullptr, static_cast<uint32_t>(n))) {
        return false;
    }
    if (m_secondCharset == VORN_CHARSET_NONE) {
        return vorn_conv_to_unicode(m_firstCharset, bytes, static_cast<uint32_t>(n), text, count);
    }
    return vorn_si_so_to_unicode(m_firstCharset, m_secondCharset, bytes, static_cast<uint32_t>(n), text, count);
}

// Reads like GetText but yields cells, and null when the counted bytes are not there.
VornCellBuffer* VornPacketHandler::GetFieldData(VornPacket* p, uint32_t capacity, VornFieldOwner* owner)
{
    int32_t n = GetLength(p);
    const uint8_t* bytes = PeekBytes(p, static_cast<uint32_t>(n));
    if (!bytes || !GetBytes(p, nullptr, static_cast<uint32_t>(n))) {
        return nullptr;
    }
    return vorn_conv_host_to_field_data(m_firstCharset, m_secondCharset, bytes, static_cast<uint32_t>(n), capacity,
                                        owner);
}
