// Filling one piece of a control-screen template (telControlScreenTemplate): bytes of the emulation's data
// stream and text in EBCDIC, cut at the piece's size. Each emulation adds its own address order.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "foundation/util/Ebcdic.h"
#include "hostemu/telnet/telnetInterface.h"

class ControlScreenPiece {
public:
    // Starts the piece empty.
    ControlScreenPiece(telControlScreenTemplate& t, int index) : m_t(t), m_index(index) { m_t.lengths[index] = 0; }

    ControlScreenPiece& Bytes(std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            Put(b);
        return *this;
    }
    // Text in the traditional table, whatever layout the program selected later.
    ControlScreenPiece& Text(const char* text)
    {
        for (const char* p = text; *p; ++p)
            Put(Ebcdic_FromAsciiDd(static_cast<uint8_t>(*p)));
        return *this;
    }

private:
    void Put(uint8_t b)
    {
        if (m_t.lengths[m_index] < sizeof m_t.pieces[m_index])
            m_t.pieces[m_index][m_t.lengths[m_index]++] = b;
    }

    telControlScreenTemplate& m_t;
    int m_index;
};
