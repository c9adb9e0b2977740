// A barcode reader on a serial port (`serial.<i>.mode` 6): the bytes the port delivers are converted to UTF-16
// with the port's character set, turned by the translation rules and delivered as one scan.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/osl/oslReceiver.h"
#include "foundation/serial/oslSerialPort.h"
#include "frontend/scanner/Scanner.h"

class SerialScanner : public Scanner,
                      public oslReceiver,
                      public oslSerialPort::SerialPortInputMsg::Receiver,
                      public ShutdownMsg::Receiver {
public:
    // Takes ownership of the port and becomes its input receiver.
    SerialScanner(oslSerialPort* port, uint16_t charset, oslStatus* status);
    // Ends a running thread first; deletes the port.
    ~SerialScanner() override;

    oslStatus Start() override;
    // Sends itself a ShutdownMsg and waits for the thread.
    oslStatus End() override;
    // Loads the rule table (once per program), opens the port, then handles messages until stopped.
    uint32_t Main() override;
    oslStatus Open() override;   // the port, for reading and writing
    oslStatus Close() override;
    oslStatus Ready() override { return OSL_OK; }

    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    // One block of port input, as one scan. 0 when the scan was refused (disabled, not ready); 8 when it cannot
    // be converted; 3 when it is empty or longer than a scan can be; else DeliverScan's status. Whatever was not
    // delivered is answered with the bad-scan sound, and the switches stay as they were.
    oslStatus Handle(oslSerialPort::SerialPortInputMsg* msg) override;
    oslStatus Handle(ShutdownMsg* msg) override;

private:
    oslStatus Convert(const uint8_t* bytes, uint32_t length, uint32_t* units);

    oslSerialPort* m_port;   // owned
    std::vector<uint16_t> m_conversion;   // UTF-16 of the last input; only the scanner's thread uses it
    bool m_stop = true;
    uint16_t m_charset;
};
