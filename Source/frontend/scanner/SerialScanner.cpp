/*
 * Runs one serial barcode reader on its own thread. The port queues each block of input as a
 * message, Main's loop dispatches it to Handle, and Handle checks the shared switches, converts
 * the bytes to UTF-16, applies the translation rules and calls DeliverScan. End stops the loop
 * with a ShutdownMsg that goes through the same queue.
 */
#include "frontend/scanner/SerialScanner.h"

#include <new>
#include <string>

#include "foundation/charmap/chmap.h"
#include "foundation/console/oslConsoleTask.h"
#include "frontend/scanner/ScanRules.h"

SerialScanner::SerialScanner(oslSerialPort* port, uint16_t charset, oslStatus* status)
    : Scanner(PriorityAboveNormal, "Scanner", status), oslReceiver(status), m_port(port), m_charset(charset)
{
    if (*status == OSL_OK && !m_port)
        *status = OSL_BAD_PARAMETER;
    if (m_port)
        m_port->SetReceiver(this);
}

SerialScanner::~SerialScanner()
{
    // The thread uses the port, so it must have ended before the port goes. The receiver is
    // unhooked before the close, which leaves the port no pointer to this object.
    if (IsRunning())
        End();
    if (m_port) {
        m_port->SetReceiver(nullptr);
        m_port->Close();
        delete m_port;
    }
}

oslStatus SerialScanner::Start()
{
    return StartTask(&m_stop);
}

oslStatus SerialScanner::End()
{
    return EndTask(this);
}

uint32_t SerialScanner::Main()
{
    {
        oslMutexLock hold(GetMutex());
        EnsureScanRulesLoaded();
    }
    // The result is not checked: the loop must run even with a closed port, so that End's
    // ShutdownMsg is handled.
    Open();
    while (!m_stop)
        ProcessNextMsg();
    return 0;
}

oslStatus SerialScanner::Open()
{
    // A second open of an open port is answered by the port.
    return m_port ? m_port->Open(3) : OSL_BAD_PARAMETER;
}

oslStatus SerialScanner::Close()
{
    if (m_port)
        m_port->Close();
    return OSL_OK;
}

oslStatus SerialScanner::Handle(ShutdownMsg* msg)
{
    // Runs inside ProcessNextMsg on the scanner's thread, so Main sees the flag at its next loop
    // test.
    m_stop = true;
    delete msg;
    return OSL_OK;
}

// Leaves the text in m_conversion and its length in units, with room for one unit per input byte.
// Eight ASCII bytes in UTF-8 get a capacity of 16 bytes and give 8 units.
oslStatus SerialScanner::Convert(const uint8_t* bytes, uint32_t length, uint32_t* units)
{
    // The conversion descriptor counts bytes in 16 bits.
    const uint32_t capacity = 2 * length;
    // 32767 bytes need 65534 and pass; 32768 would need 65536, which no longer fits the
    // descriptor.
    if (capacity > 0xFFFE)
        return OSL_BAD_PARAMETER;
    // The buffer only grows, so its size says nothing about the current scan; use units.
    if (m_conversion.size() < length)
        m_conversion.resize(length);
    CharsetBuffer source = {m_charset, static_cast<uint16_t>(length), static_cast<uint16_t>(length), 0,
                            const_cast<uint8_t*>(bytes)};
    CharsetBuffer destination = {CHMAP_UTF16, static_cast<uint16_t>(capacity), 0, 0,
                                 reinterpret_cast<uint8_t*>(m_conversion.data())};
    if (CharConvert(&source, &destination, CHMAP_MODE_KEEP) != CHMAP_OK)
        return OSL_CORRUPT_DATA;
    *units = destination.length / 2;
    return OSL_OK;
}

oslStatus SerialScanner::Handle(oslSerialPort::SerialPortInputMsg* msg)
{
    if (!msg)
        return OSL_BAD_PARAMETER;
    if (!IsEnabled() || !IsReady()) {
        // The scanner's own sound, not the fan-out: it leaves the flag set, so further refusals
        // stay silent until a fan-out clears it.
        BadScanSound();
        delete msg;
        return OSL_OK;
    }
    oslStatus status = OSL_OK;
    {
        // Released before the failure sound below, which takes the scanner task's mutex.
        oslMutexLock hold(GetMutex());
        uint8_t* bytes = nullptr;
        uint32_t units = 0;
        status = msg->GetData(&bytes, false);
        if (status == OSL_OK)
            status = Convert(bytes, msg->GetLength(), &units);
        if (status == OSL_OK) {
            uint16_t* output = new (std::nothrow) uint16_t[kScanOutputUnits]();
            if (!output) {
                status = OSL_OUT_OF_MEMORY;
            } else {
                uint32_t count = 0;
                std::string trace;
                TranslateScan(m_conversion.data(), units, output, &count, kScanOutputUnits, &trace);
                if (!trace.empty())
                    oslConsole_PrintText(trace.c_str());
                // If the translation leaves count at 0, DeliverScan returns OSL_BAD_PARAMETER and
                // the scan is sounded as bad.
                status = DeliverScan(output, count);
                delete[] output;
            }
        }
    }
    // A scan that went nowhere is told apart by its sound, each time, and the scanner stays ready for the next
    // one. Sounded as the scanner task's fan-out, so that an earlier rejection's flag never silences it.
    if (status != OSL_OK) {
        // Peek rather than GetInstance, so that a failed scan never creates the task just to make
        // a sound.
        if (ScannerTask* scanners = ScannerTask::Peek())
            scanners->BadScanSound();
        else
            BadScanSound();
    }
    delete msg;
    return status;
}
