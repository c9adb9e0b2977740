// The ANSI control-sequence parser: a pull parser on the session's host thread. Every routine asks the host
// character source for the next character when it needs one, so the position in a sequence is the position
// in the code; what it recognises becomes calls on the control-function interface.
#pragma once

#include "ansi/ANSIControlFunctions.h"
#include "ansi/ANSIHostSource.h"

class ANSIParser {
public:
    ANSIParser(ANSIHostSource& source, ANSIControlFunctions& controls) : m_source(source), m_controls(controls) {}

    // The parser loop. Returns only when the source reports that the host thread must end.
    void process();

private:
    // Each reader returns false once the source has stopped; the caller then unwinds without acting.
    bool Next(int& c);
    bool do_esc();
    bool do_csi();
    bool dec_private();
    bool kov_private();
    bool ReadParameters(ANSIControlSequence& sequence, int& final);
    bool ReadDesignation(int introducer, int intermediate);
    bool ReadDeviceControlString();
    bool SkipString();
    bool ReadApplicationCommand();
    // The next character of a string body; ended once ST or ESC '\' is read.
    bool NextInString(int& c, bool& ended);
    bool CollectRun(int first);
    void Control(int c);
    void NotDefined(int c);
    void Unrecognised(const char* operation, const char* format, int c);

    ANSIHostSource& m_source;
    ANSIControlFunctions& m_controls;
    bool m_held = false;  // a character that ended a printable run, read again by the loop
    int m_heldValue = 0;
    uint8_t m_run[ANSI_RUN_MAX];
};
