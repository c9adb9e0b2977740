// The two control screens of the 5250 telnet host, as 5250 records in pieces (a record header, Clear Unit,
// Write To Display, then row and column addresses and EBCDIC text): the manual screen with its "TCP>"
// command field, and the automatic screen that waits for ENTER before it starts the configured host. The
// engine appends its input, status and text lines behind the pieces.
#pragma once

#include "hostemu/telnet/telnetInterface.h"

// The attribute of the command field typed on the manual screen (row 2, column 6); its text follows it, and
// nothing of it is read at or beyond CONTROL_COMMAND_LIMIT_5250.
constexpr uint32_t CONTROL_COMMAND_ATTRIBUTE_5250 = 85;
constexpr uint32_t CONTROL_COMMAND_LIMIT_5250 = 165;

const telControlScreenTemplate& ControlScreen5250Manual();
const telControlScreenTemplate& ControlScreen5250Automatic();
