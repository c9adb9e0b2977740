// The 3270 presentation space of one host session: a 24 x 80 IBM_Screen whose planes carry the 3270 meaning.
// A field attribute takes a buffer position of its own. At an attribute position plane 0 holds the attribute
// bits (FA_*); elsewhere it holds the host's EBCDIC character (0 = null). Plane 1 marks attribute positions
// and holds the extended attributes (XA_*). The data stream writes it, the converters read it and apply the
// operator's input. Positions at or beyond the buffer size mean the current buffer address, except for
// NextAttribute. Portable.
#pragma once

#include <cstdint>

#include "foundation/util/SimpleString.h"
#include "hostemu/ibmscreen/IBM_Screen.h"

class IBM3274_Screen : public IBM_Screen {
public:
    // Plane 0 at an attribute position.
    enum : uint8_t {
        FA_MDT = 0x01,
        FA_RESERVED = 0x02,
        FA_DETECTABLE = 0x04,
        FA_INTENSIFIED = 0x08,
        FA_DISPLAY = 0x0C,  // mask: 0x00 normal, 0x04 detectable, 0x08 intensified, 0x0C nondisplay
        FA_NUMERIC = 0x10,
        FA_PROTECTED = 0x20,
        FA_BITS = 0x3F,
    };
    // Plane 1.
    enum : uint8_t {
        XA_ATTRIBUTE = 0x80,
        XA_EXTENDED = 0x40,
        XA_DBCS = 0x08,
        XA_UNDERSCORE = 0x04,
        XA_REVERSE = 0x02,
        XA_BLINK = 0x01,
        XA_HIGHLIGHT = 0x07,
    };

    IBM3274_Screen(int32_t columns, int32_t rows);
    ~IBM3274_Screen() override;

    // Decodes a data-stream buffer address: 14-bit binary when the two top bits of b1 are 00, else 12-bit.
    static uint32_t DecodeAddress(uint8_t b1, uint8_t b2);

    uint8_t& Attr(uint32_t position) { return m_planes[0][Fold(position)]; }
    uint8_t& Plane1(uint32_t position) { return m_planes[1][Fold(position)]; }

    bool IsNormalDisplay(uint32_t p) { return (Attr(p) & FA_DISPLAY) == 0; }
    bool IsMdt(uint32_t p) { return (Attr(p) & FA_MDT) != 0; }
    bool IsDetectable(uint32_t p) { return (Attr(p) & FA_DISPLAY) == FA_DETECTABLE; }
    bool IsIntensified(uint32_t p) { return (Attr(p) & FA_DISPLAY) == FA_INTENSIFIED; }
    bool IsNonDisplay(uint32_t p) { return (Attr(p) & FA_DISPLAY) == FA_DISPLAY; }
    bool IsNumeric(uint32_t p) { return (Attr(p) & FA_NUMERIC) != 0; }
    bool IsProtected(uint32_t p) { return (Attr(p) & FA_PROTECTED) != 0; }
    bool IsReverse(uint32_t p) { return (Plane1(p) & XA_REVERSE) != 0; }
    bool IsBlink(uint32_t p) { return (Plane1(p) & XA_BLINK) != 0; }
    bool IsUnderscore(uint32_t p) { return (Plane1(p) & XA_UNDERSCORE) != 0; }
    bool IsDbcs(uint32_t p) { return (Plane1(p) & XA_DBCS) != 0; }
    bool IsAttribute(uint32_t p) { return (Plane1(p) & XA_ATTRIBUTE) != 0; }
    bool IsExtended(uint32_t p) { return (Plane1(p) & XA_EXTENDED) != 0; }

    void SetMdt(uint32_t p, bool on) { SetBit(Attr(p), FA_MDT, on); }
    void SetReserved(uint32_t p, bool on) { SetBit(Attr(p), FA_RESERVED, on); }
    void SetDetectable(uint32_t p, bool on) { SetBit(Attr(p), FA_DETECTABLE, on); }
    void SetIntensified(uint32_t p, bool on) { SetBit(Attr(p), FA_INTENSIFIED, on); }
    void SetNumeric(uint32_t p, bool on) { SetBit(Attr(p), FA_NUMERIC, on); }
    void SetProtected(uint32_t p, bool on) { SetBit(Attr(p), FA_PROTECTED, on); }
    void SetAttributeMark(uint32_t p, bool on) { SetBit(Plane1(p), XA_ATTRIBUTE, on); }
    void SetExtendedMark(uint32_t p, bool on) { SetBit(Plane1(p), XA_EXTENDED, on); }
    void SetDbcs(uint32_t p, bool on) { SetBit(Plane1(p), XA_DBCS, on); }
    void SetUnderscore(uint32_t p, bool on) { SetBit(Plane1(p), XA_UNDERSCORE, on); }
    void SetReverse(uint32_t p, bool on) { SetBit(Plane1(p), XA_REVERSE, on); }
    void SetBlink(uint32_t p, bool on) { SetBit(Plane1(p), XA_BLINK, on); }

    // Copies the six low bits of the attribute byte into plane 0 bit by bit; the cell's higher bits stay.
    void SetFieldAttribute(uint8_t attribute, uint32_t position);
    // As SetFieldAttribute, then reverse, blink and underscore from the extended bits 0x02, 0x01, 0x04.
    void SetExtendedAttribute(uint8_t attribute, uint8_t extended, uint32_t position);
    // The first attribute position at or after the position (the size when there is none, and for every
    // position past the last cell); -1 starts at the buffer address.
    uint32_t NextAttribute(uint32_t position);
    // The highest attribute position, 0 when there is none.
    uint32_t LastAttribute();
    // The attribute that owns a position: the nearest attribute at or before it, wrapping around the end of
    // the buffer; the size when the buffer has no attribute.
    uint32_t FieldAttributeOf(uint32_t position);
    bool IsFormatted() { return NextAttribute(0) < static_cast<uint32_t>(m_size); }
    oslStatus ClearAll();

    SimpleString m_name;     // the kind of screen shown, set before each conversion
    uint8_t m_writeHadData;  // the last Write or Erase/Write carried data

private:
    static void SetBit(uint8_t& cell, uint8_t bit, bool on) { cell = on ? (cell | bit) : (cell & ~bit); }
};
