// What the ANSI parser does with what it recognises: the narrow interface between recognition and the control
// functions, character sets, replies and fields behind it. The parser decides which sequences exist and what
// is pushed back or dropped; an implementation decides what a recognised sequence does to the session.
#pragma once

#include <cstddef>
#include <cstdint>

// Parameters of a control sequence: the count the reader leaves (at least 1) and the values, each clamped to
// ANSI_PARAMETER_MAX while it is read.
constexpr int ANSI_MAX_PARAMETERS = 32;
constexpr int32_t ANSI_PARAMETER_MAX = 65535;

struct ANSIControlSequence {
    int leader = 0;        // 0, or '?' (DEC private) or '>' (private to this terminal)
    int intermediate = 0;  // 0, or '!' or '"' before the final byte
    int final = 0;
    int count = 0;
    int32_t params[ANSI_MAX_PARAMETERS] = {};

    // Parameter i (from 0), 0 when absent; each control function applies its own default.
    int32_t Param(int i) const { return i >= 0 && i < count ? params[i] : 0; }
};

// A character-set designation: ESC, the introducer ('(' ')' '*' '+' '-' '.' '/' or '$'), for '$' one
// intermediate, the final character and, when the final is '%', the character after it.
struct ANSIDesignation {
    int introducer = 0;
    int intermediate = 0;
    int final = 0;
    int second = 0;
};

// Device control strings the terminal acts on; anything else is read and ignored.
enum class ANSIDeviceControl {
    PreferredSupplemental1,  // "0!u%5"
    PreferredSupplemental3,  // "1!uA"
    Identification,          // '!'...
    StatusReport,            // '?' followed by the items asked for
    FontSize,                // 'F' followed by the decimal size
};

// The longest device control string kept; the rest of a longer one is read and dropped.
constexpr size_t ANSI_DCS_MAX = 255;

class ANSIControlFunctions {
public:
    virtual ~ANSIControlFunctions() = default;

    // A run of printable bytes (at most ANSI_RUN_MAX), to convert through the current character set.
    virtual void PrintRun(const uint8_t* bytes, size_t count) = 0;
    // One printable UTF-16 unit, when the source decodes the display charset itself.
    virtual void PrintUnit(uint16_t unit) = 0;
    // A C0 or C1 control with an action; an ESC Fe sequence arrives as its C1 code (ESC D as 0x84 IND).
    virtual void Execute(int control) = 0;
    // The ESC sequences acted on that are not C1 equivalents: intermediate 0 with '7' '8' 'Z' '`' 'b' 'c' 'n'
    // 'o' '|' '}' '~'; intermediate ' ' with 'F' 'G' 'L' 'M' 'N'; intermediate '%' with 'G' '@'.
    virtual void EscDispatch(int intermediate, int final) = 0;
    // A character-set designation (ESC ( F and the like).
    virtual void Designate(const ANSIDesignation& designation) = 0;
    // A control sequence with a final the terminal knows; the ones it consumes and ignores never arrive.
    virtual void CsiDispatch(const ANSIControlSequence& sequence) = 0;
    // A device control string the terminal acts on; text is what follows the selecting character (the size
    // of FontSize, the items of StatusReport, the rest of Identification), empty for the fixed strings.
    virtual void DeviceControl(ANSIDeviceControl kind, const uint16_t* text, size_t length) = 0;
    // The bar-code scanner switched on or off by the host (ESC % 1 S, ESC % 0 S, APC ... #S0 / #SF).
    virtual void SetScanner(bool enabled) = 0;
    // Whether bytes 0x80-0x9F are controls now: false only with 7-bit controls chosen while an eight-bit or
    // multi-byte set is invoked into GL.
    virtual bool C1ControlsRecognised() const = 0;
    // The session's debug flags; the parser traces unknown input only while ANSI_DEBUG_UNKNOWN is set.
    virtual unsigned DebugFlags() const = 0;
    virtual void Trace(const char* operation, const char* text) = 0;

    // A printer port in transparent printing mode takes every host character instead of the screen.
    virtual bool TransparentPrinting() const { return false; }
    virtual void PrintTransparent(int value) {}
    // True when value is the next character of the pending local echo; it is then consumed.
    virtual bool ConsumeLocalEcho(int value) { return false; }
    // Whether a local echo waits to be matched (every host character must then pass ConsumeLocalEcho).
    virtual bool LocalEchoPending() const { return false; }
};

constexpr unsigned ANSI_DEBUG_UNKNOWN = 16;
constexpr size_t ANSI_RUN_MAX = 200;
