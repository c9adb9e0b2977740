/*
 * Builds two fixed templates of sixteen byte pieces, each on the first call of its accessor, which
 * returns the same read-only object from then on. A Piece appends orders, addresses and text to
 * one slot of the template and keeps that slot's length in step. Order matters: piece 0 carries
 * the erase, and piece 15 sets the buffer address that anything sent behind it starts from.
 */
#include "hostemu/3270/ControlScreens3274.h"

#include <cstring>
#include <initializer_list>

#include "foundation/util/Ebcdic.h"

namespace {

enum : uint8_t { ERASE_WRITE = 0xF5, WCC = 0x03, SBA = 0x11, SF = 0x1D, IC = 0x13 };

class Piece {
public:
    explicit Piece(telControlScreenTemplate& t, int index) : m_t(t), m_index(index) { m_t.lengths[index] = 0; }
    Piece& Bytes(std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes) {
            Put(b);
        }
        return *this;
    }
    // 14-bit binary buffer address.
    Piece& Address(uint32_t offset) { return Bytes({SBA, static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)}); }
    // Text in the traditional table, whatever layout the program selected later.
    Piece& Text(const char* text)
    {
        for (const char* p = text; *p; ++p) {
            Put(Ebcdic_FromAsciiDd(static_cast<uint8_t>(*p)));
        }
        return *this;
    }

private:
    void Put(uint8_t b)
    {
        // Bytes beyond the slot's capacity are dropped, so the length never exceeds the array.
        if (m_t.lengths[m_index] < sizeof m_t.pieces[m_index]) {
            m_t.pieces[m_index][m_t.lengths[m_index]++] = b;
        }
    }
    telControlScreenTemplate& m_t;
    int m_index;
};

// Pieces 3 to 14: the first column of rows 4 to 15.
void RowPieces(telControlScreenTemplate& t)
{
    for (int i = 3; i <= 14; ++i) {
        Piece(t, i).Address(static_cast<uint32_t>(i) * 80);
    }
}

telControlScreenTemplate MakeManual()
{
    telControlScreenTemplate t;
    std::memset(&t, 0, sizeof t);
    Piece(t, 0).Bytes({ERASE_WRITE, WCC}).Address(0).Bytes({SF, 0x20}).Text("Vandelor 3270 Telnet Control Session");
    // The attribute at 80 takes a cell itself, so the text fills 81 to 84 and the unprotected
    // attribute lands on 85, right before the command position.
    Piece(t, 1).Address(80).Bytes({SF, 0x20}).Text("TCP>").Bytes({SF, 0x00});
    Piece(t, 2).Address(160).Bytes({SF, 0x20}).Text("TCP>").Bytes({SF, 0x20});
    RowPieces(t);
    Piece(t, 15).Address(CONTROL_COMMAND_POSITION_3274).Bytes({IC});
    return t;
}

telControlScreenTemplate MakeAutomatic()
{
    telControlScreenTemplate t;
    std::memset(&t, 0, sizeof t);
    // No attribute precedes this title, so it is addressed to cell 1 to line up with the manual
    // one.
    Piece(t, 0).Bytes({ERASE_WRITE, WCC}).Address(1).Text("Vandelor 3270 Auto Telnet Control Session");
    Piece(t, 1).Address(81).Bytes({SF, 0x68}).Text("To start session").Bytes({SF, 0x60});
    Piece(t, 2).Address(161).Bytes({SF, 0x68}).Text("press ENTER.").Bytes({SF, 0x60});
    RowPieces(t);
    // Without IC this moves only the buffer address, not the cursor.
    Piece(t, 15).Address(80);
    return t;
}

}  // namespace

const telControlScreenTemplate& ControlScreen3274Manual()
{
    static const telControlScreenTemplate manual = MakeManual();
    return manual;
}

const telControlScreenTemplate& ControlScreen3274Automatic()
{
    static const telControlScreenTemplate automatic = MakeAutomatic();
    return automatic;
}
