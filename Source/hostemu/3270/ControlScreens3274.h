// The two control screens of the 3270 telnet host, as 3270 outbound data streams in pieces (buffer addresses
// in 14-bit form, text in EBCDIC): the manual screen with its "TCP>" command line, and the automatic screen
// that waits for ENTER before it starts the configured host. The engine appends its input, status and text
// lines behind the pieces.
#pragma once

#include "hostemu/telnet/telnetInterface.h"

// The command typed on the manual screen starts here (behind "TCP>" on row 2).
constexpr uint32_t CONTROL_COMMAND_POSITION_3274 = 86;

const telControlScreenTemplate& ControlScreen3274Manual();
const telControlScreenTemplate& ControlScreen3274Automatic();
