#include "hostemu/5250/ControlScreens5250.h"

#include <cstring>
#include <initializer_list>

#include "hostemu/telnet/ControlScreenPiece.h"

namespace {

enum : uint8_t { ESC = 0x04, CLEAR_UNIT = 0x40, WTD = 0x11, SBA = 0x11, SF = 0x1D, IC = 0x13 };

// A piece with the 5250 Set Buffer Address order.
class Piece : public ControlScreenPiece {
public:
    using ControlScreenPiece::ControlScreenPiece;
    // Row and column, both from 1.
    Piece& Address(uint8_t row, uint8_t column)
    {
        Bytes({SBA, row, column});
        return *this;
    }
    Piece& Bytes(std::initializer_list<uint8_t> bytes)
    {
        ControlScreenPiece::Bytes(bytes);
        return *this;
    }
    Piece& Text(const char* text)
    {
        ControlScreenPiece::Text(text);
        return *this;
    }
};

// A put/get record header, Clear Unit, and Write To Display that unlocks the keyboard.
Piece& Start(Piece& p)
{
    return p.Bytes({0x00, 0x0A, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x03})
        .Bytes({ESC, CLEAR_UNIT, ESC, WTD, 0x00, 0x28});
}

// Pieces from..to: the first column of their rows (piece i on row i + 1).
void RowPieces(telControlScreenTemplate& t, int from, int to)
{
    for (int i = from; i <= to; ++i) {
        Piece(t, i).Address(static_cast<uint8_t>(i + 1), 1);
    }
}

telControlScreenTemplate MakeManual()
{
    telControlScreenTemplate t;
    std::memset(&t, 0, sizeof t);
    Piece first(t, 0);
    Start(first).Address(1, 1).Bytes({0x40}).Text("Vandelor 5250 Telnet Control Session");
    // The command field: input (FFW 0x48 0x00), attribute 0x20, 32 characters.
    Piece(t, 1).Address(2, 1).Bytes({0x40}).Text("TCP>").Bytes({SF, 0x48, 0x00, 0x20, 0x00, 0x20});
    Piece(t, 2).Address(3, 1).Bytes({0x40}).Text("TCP>").Bytes({0x40});
    RowPieces(t, 3, 14);
    Piece(t, 15).Address(16, 1).Bytes({IC, 2, 7});
    return t;
}

telControlScreenTemplate MakeAutomatic()
{
    telControlScreenTemplate t;
    std::memset(&t, 0, sizeof t);
    Piece first(t, 0);
    Start(first).Address(1, 2).Text("Vandelor 5250 Auto Telnet Control Session");
    Piece(t, 1).Address(2, 2).Bytes({0x22}).Text("To start session").Bytes({0x20});
    Piece(t, 2).Address(3, 2).Bytes({0x22}).Text("press ENTER.").Bytes({0x20});
    RowPieces(t, 3, 15);
    return t;
}

}  // namespace

const telControlScreenTemplate& ControlScreen5250Manual()
{
    static const telControlScreenTemplate manual = MakeManual();
    return manual;
}

const telControlScreenTemplate& ControlScreen5250Automatic()
{
    static const telControlScreenTemplate automatic = MakeAutomatic();
    return automatic;
}
