// Watch of the three radio settings whose change stops the radio manager until the program starts again:
// radio.dot11.cellular802, cellular802.autoid and cellular802.radioaddr. The store tells the watch on the
// thread that commits a change; the radio manager's thread reads the changed flag once per pass.
#pragma once

#include "foundation/util/oslStatus.h"

class RmanParameterThread {
public:
    // Reads the start values and subscribes; the result is traced and returned.
    oslStatus Start();
    // Stops the watches; the changed flag keeps its value.
    void End();
    static bool Changed();
    // Forgets a change (a radio manager built again, as tests do, starts from a clean watch).
    static void Reset();
};
