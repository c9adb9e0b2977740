/*
 * Turns the host's character stream into calls on the terminal's controls: text to print,
 * functions to execute and sequences to dispatch. The main loop offers each character to
 * transparent printing, then to the local echo, and parses it only if neither takes it. The
 * readers for sequences and strings pull further characters from the same source. When the source
 * reports a stop, false travels up through them and ends the loop.
 */
#include "ansi/ANSIParser.h"

#include <cstdio>

namespace {

constexpr int ESC = 0x1B;
constexpr int DCS = 0x90;
constexpr int CSI = 0x9B;
constexpr int ST = 0x9C;
constexpr int OSC = 0x9D;
constexpr int PM = 0x9E;
constexpr int APC = 0x9F;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// C0 controls with an action; FF is ignored without a trace, the rest are not defined.
bool IsActedC0(int c)
{
    switch (c) {
    case 0x05: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0D: case 0x0E: case 0x0F:
        return true;
    default:
        return false;
    }
}

// C1 controls passed on as they are (the strings and CSI are read here).
bool IsActedC1(int c)
{
    switch (c) {
    case 0x84: case 0x85: case 0x86: case 0x87: case 0x88: case 0x89: case 0x8A:
    case 0x8D: case 0x8E: case 0x8F: case 0x96: case 0x97:
        return true;
    default:
        return false;
    }
}

// Final bytes of control sequences without intermediates that the terminal acts on.
bool IsActedCsiFinal(int f)
{
    if (f >= '@' && f <= 'Z')
        return f != 'R' && f != 'S' && f != 'T';
    switch (f) {
    case '`': case 'a': case 'c': case 'd': case 'e': case 'f': case 'g': case 'h': case 'l': case 'm':
    case 'n': case 'o': case 'r':
        return true;
    default:
        return false;
    }
}

// Matches the whole text only; a text that is shorter or longer than the fixed string fails.
bool Matches(const uint16_t* text, size_t length, const char* fixed)
{
    size_t i = 0;
    for (; fixed[i]; ++i)
        if (i >= length || text[i] != static_cast<uint8_t>(fixed[i]))
            return false;
    return i == length;
}

}  // namespace

// False means the source has stopped. Readers keep a half-read sequence in local variables, so it
// is dropped when they return.
bool ANSIParser::Next(int& c)
{
    c = m_source.get_cfh();
    return c != ANSI_HOST_STOPPED;
}

void ANSIParser::process()
{
    for (;;) {
        int c;
        // A character that ended a text run was already read from the source, so it goes first.
        // CollectRun holds it before offering it to the local echo, so it is not matched twice.
        if (m_held) {
            m_held = false;
            c = m_heldValue;
        } else if (!Next(c)) {
            return;
        }
        // While this is on, even ESC and other controls go to the printer unparsed.
        if (m_controls.TransparentPrinting()) {
            m_controls.PrintTransparent(c);
            continue;
        }
        // Either the character matched an echo already on the screen, or it was put back in front
        // of the source and will come round again with the echo undone.
        if (m_controls.ConsumeLocalEcho(c))
            continue;
        bool running = true;
        if (c < 0x20 || c == 0x7F) {
            if (c == ESC)
                running = do_esc();
            else
                Control(c);
        } else if (c >= 0x80 && c <= 0x9F && m_controls.C1ControlsRecognised()) {
            // When C1 controls are not recognised, 0x80 to 0x9F do not get here and are printed as
            // text.
            switch (c) {
            case DCS: running = ReadDeviceControlString(); break;
            case CSI: running = do_csi(); break;
            // No string is open at this point, so a lone ST has nothing to end.
            case ST: break;
            case OSC: case PM: running = SkipString(); break;
            case APC: running = ReadApplicationCommand(); break;
            default: Control(c); break;
            }
        } else if (m_source.DeliversUnits()) {
            // Units are 16 bits wide and would not fit the byte run, so they are printed one by
            // one.
            m_controls.PrintUnit(static_cast<uint16_t>(c));
        } else {
            running = CollectRun(c);
        }
        if (!running)
            return;
    }
}

void ANSIParser::Control(int c)
{
    if (IsActedC0(c) || IsActedC1(c))
        m_controls.Execute(c);
    else if (c != 0x0C)
        NotDefined(c);
}

// Gathers the text that follows so that a single PrintRun covers it. The first character has
// already passed the checks in process.
bool ANSIParser::CollectRun(int first)
{
    size_t count = 0;
    m_run[count++] = static_cast<uint8_t>(first);
    bool running = true;
    // Neither can change within a run: both change only through controls, keys or the session thread, which
    // waits for the session mutex this thread holds.
    const bool batches = !m_controls.TransparentPrinting() && !m_controls.LocalEchoPending();
    while (count < ANSI_RUN_MAX) {
        if (batches) {
            // When this yields nothing, the path below reads a single character and decides
            // whether it belongs to the run.
            const size_t taken = m_source.TakeText(m_run + count, ANSI_RUN_MAX - count);
            count += taken;
            if (taken > 0)
                continue;
        }
        // With nothing buffered the run ends, so text already received is printed before the next
        // read.
        if (m_source.BufferedCount() == 0)
            break;
        int c;
        // The run collected so far is still printed before false is returned.
        if (!Next(c)) {
            running = false;
            break;
        }
        // A character from 0x80 to 0x9F ends the run even when C1 controls are not recognised;
        // process then takes it as the first of a new run.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || m_controls.TransparentPrinting()) {
            m_held = true;
            m_heldValue = c;
            break;
        }
        // The character has been dealt with and must not join the run, which is printed before
        // anything else is read.
        if (m_controls.ConsumeLocalEcho(c))
            break;
        m_run[count++] = static_cast<uint8_t>(c);
    }
    m_controls.PrintRun(m_run, count);
    return running;
}

void ANSIParser::NotDefined(int c)
{
    if (!(m_controls.DebugFlags() & ANSI_DEBUG_UNKNOWN))
        return;
    char text[64];
    std::snprintf(text, sizeof text, "ANSI: command not defined: %d", c);
    m_controls.Trace("process", text);
}

void ANSIParser::Unrecognised(const char* operation, const char* format, int c)
{
    if (m_controls.DebugFlags() & ANSI_DEBUG_UNKNOWN) {
        char text[96];
        // The character is passed twice because the formats take it as %c and then as %d.
        std::snprintf(text, sizeof text, format, c, c);
        m_controls.Trace(operation, text);
    }
    // Happens with tracing on or off: the character is parsed again as ordinary input, so a
    // control that breaks off a sequence still takes effect.
    m_source.PushBack(c);
}

bool ANSIParser::do_esc()
{
    int c;
    // Repeated ESCs count as one; the last of them starts the sequence.
    do {
        if (!Next(c))
            return false;
    } while (c == ESC);
    if (c < 0x20 || c > 0x7E) {
        Unrecognised("do_esc", "ANSI: Unrecognized escape sequence ESC %c (%d)", c);
        return true;
    }
    int d;
    switch (c) {
    case ' ':
        if (!Next(d))
            return false;
        // Any other character after the space is consumed without effect.
        if (d == 'F' || d == 'G' || d == 'L' || d == 'M' || d == 'N')
            m_controls.EscDispatch(' ', d);
        return true;
    case '#':
        if (!Next(d))
            return false;
        // The listed digits are consumed without any action; anything else goes back to be parsed
        // as input.
        if (!(d == '3' || d == '4' || d == '5' || d == '6' || d == '8'))
            m_source.PushBack(d);
        return true;
    case '$': {
        int intermediate;
        if (!Next(intermediate))
            return false;
        return ReadDesignation('$', intermediate);
    }
    case '%':
        if (!Next(d))
            return false;
        if (d == 'G' || d == '@') {
            m_controls.EscDispatch('%', d);
        } else if (d == '0' || d == '1') {
            // ESC % 1 S passes true to SetScanner and ESC % 0 S false; another third character is
            // swallowed.
            int e;
            if (!Next(e))
                return false;
            if (e == 'S')
                m_controls.SetScanner(d == '1');
        } else {
            // Skips an unknown sequence through its intermediates, 0x20 to 0x2F, up to and
            // including the final byte.
            while (d >= 0x20 && d <= 0x2F)
                if (!Next(d))
                    return false;
        }
        return true;
    case '(': case ')': case '*': case '+': case '-': case '.': case '/':
        return ReadDesignation(c, 0);
    case '7': case '8': case 'Z': case '`': case 'b': case 'c': case 'n': case 'o': case '|': case '}': case '~':
        m_controls.EscDispatch(0, c);
        return true;
    case 'D': case 'E': case 'F': case 'G': case 'H': case 'I': case 'J': case 'M': case 'N': case 'O':
    case 'V': case 'W':
        // The 7-bit form of a C1 control: ESC D is 0x44 + 0x40 = 0x84. It is executed even when
        // 8-bit C1 controls are not recognised.
        m_controls.Execute(c + 0x40);
        return true;
    case 'P':
        return ReadDeviceControlString();
    case '[':
        return do_csi();
    case ']': case '^':
        return SkipString();
    case '_':
        return ReadApplicationCommand();
    // Known but without effect here: consumed with no trace and not pushed back.
    case '<': case '=': case '>': case 'K': case 'L': case 'Q': case 'R': case 'S': case 'T': case 'U':
    case '\\': case 'a':
        return true;
    default:
        Unrecognised("do_esc", "ANSI: Unrecognized escape sequence ESC %c (%d)", c);
        return true;
    }
}

bool ANSIParser::ReadDesignation(int introducer, int intermediate)
{
    ANSIDesignation designation;
    designation.introducer = introducer;
    designation.intermediate = intermediate;
    if (!Next(designation.final))
        return false;
    // A final % announces a second character, which must be read before the set can be designated.
    if (designation.final == '%' && !Next(designation.second))
        return false;
    m_controls.Designate(designation);
    return true;
}

// Reads up to the first character that is neither a digit nor a separator and returns it as final.
// An omitted parameter is stored as 0 and count is at least 1 on success: CSI 5;H gives 5 and 0,
// CSI m a single 0.
bool ANSIParser::ReadParameters(ANSIControlSequence& sequence, int& final)
{
    sequence.count = 0;
    for (int32_t& p : sequence.params)
        p = 0;
    int32_t value = 0;
    for (;;) {
        int c;
        if (!Next(c))
            return false;
        if (IsDigit(c)) {
            // Clamped as it accumulates, so no count from a host can wrap into a negative or huge value.
            const int digit = c - '0';
            value = value > (ANSI_PARAMETER_MAX - digit) / 10 ? ANSI_PARAMETER_MAX : value * 10 + digit;
            continue;
        }
        sequence.params[sequence.count++] = value;
        value = 0;
        // With the array full, a further separator is returned as the final byte instead of
        // letting another value be stored past the end.
        if (c != ';' || sequence.count >= ANSI_MAX_PARAMETERS) {
            final = c;
            return true;
        }
    }
}

bool ANSIParser::do_csi()
{
    ANSIControlSequence sequence;
    int f;
    if (!ReadParameters(sequence, f))
        return false;
    // A leading ? or > is not a digit, so it comes back as the final byte at once; the private
    // readers then read the real parameters into a sequence of their own.
    if (f == '?')
        return dec_private();
    if (f == '>')
        return kov_private();
    if (f == ' ' || f == '!' || f == '"') {
        int g;
        if (!Next(g))
            return false;
        // Nothing with a space intermediate is dispatched: finals 0x40 to 0x48 are dropped
        // silently, others are reported and pushed back.
        if (f == ' ') {
            if (g < 0x40 || g > 0x48)
                Unrecognised("do_csi", "ANSI: Unrecognized control sequence CSI SP %c (%d)", g);
        } else if ((f == '!' && g == 'p') || (f == '"' && (g == 'q' || g == 'p'))) {
            // Only CSI ! p, CSI " p and CSI " q get here; the intermediate tells the dispatcher
            // the two p forms apart.
            sequence.intermediate = f;
            sequence.final = g;
            m_controls.CsiDispatch(sequence);
        } else {
            Unrecognised("do_csi",
                f == '!' ? "ANSI: Unrecognized control sequence CSI ! %c (%d)"
                         : "ANSI: Unrecognized control sequence CSI \" %c (%d)",
                g);
        }
        return true;
    }
    if (f == 'S' || f == 'T' || f == 'b' || f == 'i' || f == 'y')
        return true;  // scrolling and self-test are not supported; repetition and media copy never get here
    if (!IsActedCsiFinal(f)) {
        Unrecognised("do_csi", "ANSI: Unrecognized control sequence CSI %c (%d)", f);
        return true;
    }
    sequence.final = f;
    m_controls.CsiDispatch(sequence);
    return true;
}

bool ANSIParser::dec_private()
{
    ANSIControlSequence sequence;
    int f;
    if (!ReadParameters(sequence, f))
        return false;
    // Other finals are swallowed without a trace or push-back, unlike in do_csi.
    if (f == 'J' || f == 'K' || f == 'h' || f == 'l' || f == 'n') {
        // The leader lets the dispatcher tell CSI ? J from plain CSI J.
        sequence.leader = '?';
        sequence.final = f;
        m_controls.CsiDispatch(sequence);
    }
    return true;
}

bool ANSIParser::kov_private()
{
    ANSIControlSequence sequence;
    int f;
    if (!ReadParameters(sequence, f))
        return false;
    // As with the ? sequences, finals outside this list are consumed without effect.
    switch (f) {
    case 'c': case 'f': case 'J': case 'm': case 'o': case 'p': case 's': case 't':
        sequence.leader = '>';
        sequence.final = f;
        m_controls.CsiDispatch(sequence);
        break;
    default:
        break;
    }
    return true;
}

bool ANSIParser::NextInString(int& c, bool& ended)
{
    if (!Next(c))
        return false;
    if (c == ESC) {
        // ESC itself is never part of the text: ESC \ ends the string; any other character after
        // it, an ST included, is kept as text.
        do {
            if (!Next(c))
                return false;
        } while (c == ESC);
        ended = c == '\\';
        return true;
    }
    // A direct ST ends the string whether or not C1 controls are recognised for ordinary input.
    ended = c == ST;
    return true;
}

bool ANSIParser::ReadDeviceControlString()
{
    uint16_t text[ANSI_DCS_MAX];
    size_t length = 0;
    int c;
    bool ended = false;
    while (!ended) {
        if (!NextInString(c, ended))
            return false;
        // Characters beyond ANSI_DCS_MAX are dropped but still read, so the end of the string is
        // found and the rest is not printed as text.
        if (!ended && length < ANSI_DCS_MAX)
            text[length++] = static_cast<uint16_t>(c);
    }
    // The two fixed strings are compared whole. Otherwise the first character selects the kind and
    // is cut off before the text is passed on; an empty or unknown string is ignored.
    if (Matches(text, length, "0!u%5")) {
        m_controls.DeviceControl(ANSIDeviceControl::PreferredSupplemental1, text, 0);
    } else if (Matches(text, length, "1!uA")) {
        m_controls.DeviceControl(ANSIDeviceControl::PreferredSupplemental3, text, 0);
    } else if (length > 0 && (text[0] == '!' || text[0] == '?' || text[0] == 'F')) {
        const ANSIDeviceControl kind = text[0] == '!'   ? ANSIDeviceControl::Identification
                                       : text[0] == '?' ? ANSIDeviceControl::StatusReport
                                                        : ANSIDeviceControl::FontSize;
        m_controls.DeviceControl(kind, text + 1, length - 1);
    }
    return true;
}

bool ANSIParser::SkipString()
{
    // Read and dropped: nothing of an operating-system command or privacy message is kept.
    int c;
    bool ended = false;
    while (!ended)
        if (!NextInString(c, ended))
            return false;
    return true;
}

bool ANSIParser::ReadApplicationCommand()
{
    // Only the end of the string matters, so only its last three characters are kept.
    int tail[3] = {0, 0, 0};
    int c;
    bool ended = false;
    while (!ended) {
        if (!NextInString(c, ended))
            return false;
        if (!ended) {
            // Shifts the window by one: after x#S0 it holds #, S and 0. A shorter string leaves
            // zeros in front, which do not match.
            tail[0] = tail[1];
            tail[1] = tail[2];
            tail[2] = c;
        }
    }
    // Here 0 passes true and F false, whereas in ESC % it is the digit 1 that passes true.
    if (tail[0] == '#' && tail[1] == 'S' && (tail[2] == '0' || tail[2] == 'F'))
        m_controls.SetScanner(tail[2] == '0');
    return true;
}
