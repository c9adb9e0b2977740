/*
 * Builds two constant control screen templates, each made on the first call and handed out by
 * reference from then on; pieces 4 to 6 carry the line ends, pieces 7 to 14 are two NUL bytes
 * each, and the others have length 0.
 */
#include "hostemu/2392/ControlScreens2392.h"

#include <cstring>

namespace {

// Four NUL bytes, CR, LF, then NUL bytes up to `length`.
void LineEndPiece(telControlScreenTemplate& t, int index, uint8_t length)
{
    std::memset(t.pieces[index], 0, sizeof t.pieces[index]);
    t.pieces[index][4] = '\r';
    t.pieces[index][5] = '\n';
    t.lengths[index] = length;
}

telControlScreenTemplate Make(uint8_t length4, uint8_t length5, uint8_t length6)
{
    telControlScreenTemplate t;
    std::memset(&t, 0, sizeof t);
    LineEndPiece(t, 4, length4);
    LineEndPiece(t, 5, length5);
    LineEndPiece(t, 6, length6);
    for (int i = 7; i <= 14; ++i) {
        t.lengths[i] = 2;
    }
    return t;
}

}  // namespace

const telControlScreenTemplate& ControlScreen2392Manual()
{
    // The lengths include the line end: 37 is four NUL bytes, CR, LF and 31 more NUL bytes. A
    // length below 6 would cut the line end off.
    static const telControlScreenTemplate manual = Make(37, 21, 8);
    return manual;
}

const telControlScreenTemplate& ControlScreen2392Automatic()
{
    static const telControlScreenTemplate automatic = Make(41, 24, 24);
    return automatic;
}
