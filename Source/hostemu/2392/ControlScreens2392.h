// The two control screens of the HP 2392 telnet host. The engine sends them as host data of session 0, which the
// session's terminal model shows like any host screen: the pieces carry only line ends (and NUL fillers, which
// the session's byte intake drops), so the input line and status line, then the text lines, reach the model as
// lines separated by CR LF. The manual screen takes commands typed by the user; the automatic one waits for
// ENTER before it starts the configured host.
#pragma once

#include "hostemu/telnet/telnetInterface.h"

const telControlScreenTemplate& ControlScreen2392Manual();
const telControlScreenTemplate& ControlScreen2392Automatic();
