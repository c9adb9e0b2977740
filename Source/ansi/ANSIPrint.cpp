// Serial printing and serial input of an ANSI session: the P and S port records, their assignment from the
// configuration, opening and closing through the serial task, byte output with the recovery after a write
// error, the screen print, media copy, transparent printing, the printer status and serial input to the host.
// Everything here runs with the session mutex held.
#include "ansi/ANSITerm.h"

#include <new>

#include "foundation/charmap/chmap.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/serial/oslSerialTask.h"

namespace {

constexpr uint16_t kUtf16 = 10;
constexpr char kPortName[2] = {'P', 'S'};

}  // namespace

bool ANSITerm::AsyncInputOn() const
{
    const ANSITemplate& c = m_pages.current != nullptr ? m_pages.current->config : m_pages.tmpl;
    return (c.modeB & ANSI_MODEB_ASYNCIN) != 0;
}

// The configured value of a record as (list, port); port 0 is none, and 1 asks for the automatic choice.
static void MapPortSetting(uint32_t value, uint32_t* list, uint32_t* port)
{
    *list = oslSerialTask::kPrinters;
    *port = 0;
    // Traced: 3 gives printer 2, 7 gives serial device 2; 0 and values above 9 leave port 0.
    if (value == 1) {
        *port = 1;  // resolved by AssignPrintPorts
    } else if (value >= 2 && value <= 5) {
        *port = value - 1;
    } else if (value >= 6 && value <= 9) {
        *list = oslSerialTask::kSerialDevices;
        *port = value - 5;
    }
}

void ANSITerm::AssignPrintPorts()
{
    uint32_t printers = 0, devices = 0;
    if (m_serial != nullptr) {
        m_serial->GetPortCount(oslSerialTask::kPrinters, &printers);
        m_serial->GetPortCount(oslSerialTask::kSerialDevices, &devices);
    }
    const uint32_t values[2] = {m_pages.tmpl.printerP, m_pages.tmpl.printerS};
    uint32_t list[2], port[2];
    for (int i = 0; i < 2; ++i) {
        MapPortSetting(values[i], &list[i], &port[i]);
        if (values[i] == 1)
            port[i] = 0;
    }
    // Automatic records are settled after the fixed ones, and P before S, so each choice sees what
    // the other record holds. With both set to 1, one printer and one device, P finds port[1]
    // still 0 and takes printer 1; S then sees P on a printer and takes device 1.
    for (int i = 0; i < 2; ++i) {
        if (values[i] != 1)
            continue;
        const int other = 1 - i;
        list[i] = oslSerialTask::kPrinters;
        port[i] = 0;
        if (port[other] == 0) {
            if (printers > 0) {
                port[i] = 1;
            } else if (devices > 0) {
                list[i] = oslSerialTask::kSerialDevices;
                port[i] = 1;
            }
        } else if (list[other] == oslSerialTask::kSerialDevices) {
            if (printers > 0) {
                port[i] = 1;
            } else if (devices >= 2) {
                list[i] = oslSerialTask::kSerialDevices;
                port[i] = 2;
            }
        } else if (devices > 0) {
            list[i] = oslSerialTask::kSerialDevices;
            port[i] = 1;
        }
    }
    // A record that keeps its port keeps its open handle too; one that changes gives its handle back first, so
    // a new assignment (every connection start) never loses a port the session still holds.
    for (int i = 0; i < 2; ++i) {
        ANSIPrintPort& r = m_printPorts[i];
        if (r.list == list[i] && r.port == port[i])
            continue;
        // The directions are remembered because the record is reset below. Input is opened first:
        // OpenPrintPort picks read-write or write-only from r.input, and a second print_open on an
        // open port does not change the handle's mode.
        const bool input = r.input, output = r.output;
        ClosePrintPort(i);
        r = ANSIPrintPort{};
        r.list = list[i];
        r.port = port[i];
        if (input)
            print_open(i, ANSI_PRINT_INPUT);
        if (output)
            print_open(i, ANSI_PRINT_OUTPUT);
    }
}

// Gives back the handle only. List, port and the direction flags stay, so the same record can be
// opened again; a repeated call finds r.open false and leaves the serial task alone.
void ANSITerm::ClosePrintPort(int index)
{
    ANSIPrintPort& r = m_printPorts[index];
    if (r.open && m_serial != nullptr)
        m_serial->ClosePort(r.handle);
    r.open = false;
    r.handle = 0;
}

// The record's port is opened when it is not yet; 0, or the open's failure (4 when there is no port or it was
// open already, as the status report expects).
oslStatus ANSITerm::OpenPrintPort(int index)
{
    ANSIPrintPort& r = m_printPorts[index];
    oslStatus result = OSL_ERROR;
    if (r.open) {
        result = OSL_ERROR;
    } else if (r.port == 0) {
        Log("print_open", "Serial port not configured");
        result = 4;
    } else if (m_serial == nullptr) {
        result = OSL_SERVICE_UNAVAILABLE;
        Log("print_open", "Could not open serial port %d", static_cast<int>(r.port));
    } else {
        uint32_t handle = 0;
        result = m_serial->OpenPort(r.list, r.port, r.input ? OSL_SERIAL_READ_WRITE : OSL_SERIAL_WRITE, &handle,
                                    static_cast<SerialInputMsg::Receiver*>(this));
        if (result != OSL_OK) {
            Log("print_open", "Could not open serial port %d", static_cast<int>(r.port));
        } else {
            r.open = true;
            r.handle = handle;
            // The charset is kept once for the session, not per record, so the port opened last
            // decides how printing and serial input are converted. If it cannot be read, the open
            // still succeeds and the former charset stays.
            uint16_t charset = 0;
            if (m_serial->GetCharset(handle, &charset) == OSL_OK)
                m_serialCharset = charset;
            else
                Log("print_open", "Could not get charset ID for serial port %d", static_cast<int>(r.port));
        }
    }
    return result;
}

// The direction flag is set before the open is tried and stays set when that fails, until
// print_close clears it. On a port that is already open only the flag changes and the result is
// OSL_ERROR.
oslStatus ANSITerm::print_open(int index, int mode)
{
    if ((index != 0 && index != 1) || (mode != ANSI_PRINT_INPUT && mode != ANSI_PRINT_OUTPUT))
        return OSL_BAD_PARAMETER;
    ANSIPrintPort& r = m_printPorts[index];
    if (mode == ANSI_PRINT_INPUT)
        r.input = true;
    else
        r.output = true;
    const oslStatus result = OpenPrintPort(index);
    if ((DebugFlags() & ANSI_DEBUG_PRINTER) != 0)
        Log("print_open", "ANSI %d: print_open %c %c %c", static_cast<int>(m_pages.tmpl.termNo), kPortName[index],
            mode == ANSI_PRINT_INPUT ? 'I' : 'O', result == OSL_OK ? 'Y' : 'N');
    return result;
}

oslStatus ANSITerm::print_close(int index, int mode)
{
    if ((index != 0 && index != 1) || (mode != ANSI_PRINT_INPUT && mode != ANSI_PRINT_OUTPUT))
        return OSL_BAD_PARAMETER;
    ANSIPrintPort& r = m_printPorts[index];
    if (mode == ANSI_PRINT_INPUT)
        r.input = false;
    else
        r.output = false;
    // Both directions share one handle, so it is given back only when neither is wanted and
    // asynchronous input is off. Otherwise just the flag changes.
    if (r.open && !r.input && !r.output && !AsyncInputOn())
        ClosePrintPort(index);
    if ((DebugFlags() & ANSI_DEBUG_PRINTER) != 0)
        Log("print_close", "ANSI %d: print_close %c %c", static_cast<int>(m_pages.tmpl.termNo), kPortName[index],
            mode == ANSI_PRINT_INPUT ? 'I' : 'O');
    return OSL_OK;
}

void ANSITerm::ReleasePrintPorts()
{
    for (int i = 0; i < 2; ++i) {
        ClosePrintPort(i);
        m_printPorts[i] = ANSIPrintPort{};
    }
}

// Writes to P and then S, skipping a record that is closed or has output off; with no port to
// write to the result is OSL_OK. The loop ends at a failed write because ResetOutputPorts may have
// replaced the handles, so a failure on P means S does not get this byte.
oslStatus ANSITerm::PrintByte(uint8_t byte)
{
    oslStatus result = OSL_OK;
    for (ANSIPrintPort& r : m_printPorts) {
        if (!r.open || !r.output || m_serial == nullptr)
            continue;
        result = m_serial->WriteByte(r.handle, byte);
        if (result != OSL_OK) {
            ResetOutputPorts();
            return result;  // the failing byte is not written again
        }
        ++r.count;
    }
    return result;
}

oslStatus ANSITerm::PrintUnicode(uint16_t unit)
{
    uint8_t bytes[6];
    const uint16_t* text = &unit;
    uint32_t units = 1, count = sizeof bytes;
    ConvertToHost(&text, &units, bytes, &count, m_serialCharset);
    oslStatus result = OSL_OK;
    for (uint32_t i = 0; i < count && i < sizeof bytes; ++i)
        result = PrintByte(bytes[i]);
    return result;
}

// Switches output off, waits and opens again only what was on, as noted in had. The calling thread
// sleeps here with the session mutex held. A handle that also serves input, or that asynchronous
// input keeps, stays open throughout.
void ANSITerm::ResetOutputPorts()
{
    const bool async = AsyncInputOn();
    if (async)
        print_close(0, ANSI_PRINT_INPUT);
    bool had[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        ANSIPrintPort& r = m_printPorts[i];
        if (!r.output)
            continue;
        had[i] = true;
        r.output = false;
        if (r.open && !r.input && !async)
            ClosePrintPort(i);
        if ((DebugFlags() & ANSI_DEBUG_PRINTER) != 0)
            Log("print_close", "ANSI %d: print_close %c %c", static_cast<int>(m_pages.tmpl.termNo), kPortName[i],
                'O');
    }
    osl_Sleep(2000);
    if (async)
        print_open(0, ANSI_PRINT_INPUT);
    for (int i = 0; i < 2; ++i) {
        if (had[i])
            print_open(i, ANSI_PRINT_OUTPUT);
    }
}

void ANSITerm::print_screen()
{
    const uint32_t rows = GetRows(), columns = GetColumns();
    uint8_t* buffer = new (std::nothrow) uint8_t[columns * 6 + 1];
    if (buffer == nullptr) {
        Log("do_prt_screen", "print_screen: no memory");
        return;
    }
    ANSIPrintPort& p = m_printPorts[0];
    p.output = true;
    if (!p.open)
        OpenPrintPort(0);
    for (uint32_t row = 1; row <= rows; ++row) {
        // The capacity field has 16 bits: 10923 columns would need 65538 bytes, which is clipped
        // to 65535 instead of wrapping to 2.
        const uint32_t capacity = columns * 6 > 0xFFFF ? 0xFFFF : columns * 6;
        CharsetBuffer text{m_serialCharset, static_cast<uint16_t>(capacity), 0, 0, buffer};
        if (ReadConvertedText(1, row, columns, &text) >= 0) {
            // At most one byte per column goes out, and anything outside 0x20 to 0x7E becomes a
            // space, so control codes do not reach the printer from here. A row that cannot be
            // read still sends its line end, which keeps later rows in place.
            for (uint32_t i = 0; i < columns && i < text.length; ++i) {
                const uint8_t b = buffer[i];
                PrintByte(b >= 0x20 && b <= 0x7E ? b : ' ');
            }
        }
        PrintByte('\r');
        PrintByte('\n');
    }
    print_close(0, ANSI_PRINT_OUTPUT);
    delete[] buffer;
}

// 0 and 2 put one block transmission between an open and a close of P or S. 5 and 7 leave output
// on until 4 or 6 switches it off, for P and S in that order.
void ANSITerm::MediaCopy(int32_t ps)
{
    switch (ps) {
    case 0:
    case 2: {
        const int index = ps == 0 ? 0 : 1;
        print_open(index, ANSI_PRINT_OUTPUT);
        BlockTransmit(0, 1);
        print_close(index, ANSI_PRINT_OUTPUT);
        break;
    }
    case 4: print_close(0, ANSI_PRINT_OUTPUT); break;
    case 5: print_open(0, ANSI_PRINT_OUTPUT); break;
    case 6: print_close(1, ANSI_PRINT_OUTPUT); break;
    case 7: print_open(1, ANSI_PRINT_OUTPUT); break;
    default: break;
    }
}

// Tests S by really opening it for output, so S always has output off afterwards when the test
// runs. The answer is also false when S was open already, since print_open then reports OSL_ERROR.
bool ANSITerm::PrinterReady()
{
    if (m_printPorts[0].list == oslSerialTask::kSerialDevices)
        return false;
    const oslStatus opened = print_open(1, ANSI_PRINT_OUTPUT);
    print_close(1, ANSI_PRINT_OUTPUT);
    return opened == OSL_OK;
}

// Goes by the output flags and not by open handles, so it also holds after a failed open;
// PrintByte then skips the record.
bool ANSITerm::TransparentPrinting() const
{
    return (m_printPorts[0].output || m_printPorts[1].output) && m_running.load();
}

void ANSITerm::PrintTransparent(int value)
{
    if (!m_running.load() || value < 0 || value > 0xFFFF)
        return;
    // A source that delivers units needs them converted to the port's charset; otherwise the value
    // is a byte and goes out as it is.
    if (m_source.DeliversUnits())
        PrintUnicode(static_cast<uint16_t>(value));
    else
        PrintByte(static_cast<uint8_t>(value));
}

void ANSITerm::SendSerialCharacter(uint8_t character)
{
    if (character == 0)
        return;
    const uint16_t unit = character;
    SendUnicode(&unit, 1);
}

// Sends the start character, the converted data and the end character under one session lock. The
// handle is not looked at, so input from P and S is treated alike, and a length of 0 still sends
// the two framing characters if they are configured.
void ANSITerm::SerialReceiver(uint32_t handle, const uint8_t* data, uint32_t length)
{
    SessionLock lock(*this);
    if (!lock.Locked()) {
        ReportLockFailure("SerialReceiver");
        return;
    }
    if (!AsyncInputOn() || data == nullptr)
        return;
    const ANSITemplate& c = m_pages.current != nullptr ? m_pages.current->config : m_pages.tmpl;
    SendSerialCharacter(c.serialStart);
    uint32_t left = length;
    const uint8_t* bytes = data;
    // 250 bytes go through as pieces of 100, 100 and 50. ConvertFromHost leaves in piece what it
    // did not use: if a character is cut and 1 byte remains of 100, used is 99 and the next piece
    // starts with that byte.
    while (left > 0) {
        uint32_t piece = left < 100 ? left : 100;
        const uint32_t offered = piece;
        uint16_t units[100];
        uint32_t unitCount = 100;
        const int result = ConvertFromHost(&bytes, &piece, units, &unitCount, m_serialCharset);
        if (unitCount > 0)
            SendUnicode(units, unitCount);
        const uint32_t used = offered - piece;
        left -= used;
        if ((result != 0 && result != CHMAP_INCOMPLETE) || used == 0)
            break;  // an unconvertible byte, or an incomplete sequence at the very end
    }
    SendSerialCharacter(c.serialEnd);
}
