// Printing and serial pass-through of the Vorn terminal: the printer and serial ports, the print text of pages
// and print jobs, the host's pass-through, serial fields sent to the serial device, and serial input into
// fields or straight to the host.
#include <cstdio>
#include <cstring>
#include <string>

#include "vorn/VornFieldOps.h"
#include "vorn/VornPageOps.h"
#include "vorn/VornTerminal.h"

namespace {

// These values are the list numbers VornPortLink expects, so they must stay in step with it.
enum : uint32_t { LIST_PRINTERS = 0, LIST_SERIAL = 1 };
constexpr int32_t kJobs = VORN_PRINT_JOBS;

// Copies the converted text into a vector and frees the converter's buffer on both paths. An empty
// result stands for a failed conversion as well as for no output, so callers treat the two alike.
std::vector<uint8_t> Convert(VornTerminal* t, const uint16_t* text, uint32_t count, uint16_t charset)
{
    uint8_t* bytes = nullptr;
    uint32_t n = 0;
    std::vector<uint8_t> out;
    if (t->vorn_conv_from_unicode(text, count, charset, &bytes, &n)) {
        out.assign(bytes, bytes + n);
    }
    delete[] bytes;
    return out;
}

} // namespace

// ---- ports ------------------------------------------------------------------------------------------------

// The port of a setting in a list: 1 the first that works (a charset can be read), 2 to 5 port 1 to 4.
// 0 when none; the charset of the port found.
uint32_t VornTerminal::FindPort(uint32_t list, uint32_t setting, const char* what, uint16_t* charset)
{
    const char* tag = list == LIST_PRINTERS ? "PrintInit" : "SerialInit";
    if (!m_portLink) {
        Report(tag, "failed! serial task pointer not set");
        return 0;
    }
    uint32_t count = 0;
    if (m_portLink->GetPortCount(list, &count) != OSL_OK) {
        Report(tag, "failed! couldn't get port count");
        return 0;
    }
    // Setting 1 scans from port 1 to the last; any other setting gives a range of one port, for
    // example setting 3 gives first = last = 2. Setting 0 has no meaning here, and PrintInit and
    // SerialInit return before calling with it.
    uint32_t first = setting == 1 ? 1 : setting - 1;
    uint32_t last = setting == 1 ? count : setting - 1;
    // Also catches a fixed setting beyond the ports present, such as setting 5 (port 4) with two
    // ports.
    if (count == 0 || first > count) {
        Report(tag, "failed! no %s port", what);
        return 0;
    }
    for (uint32_t port = first; port <= last; ++port) {
        uint16_t cs = VORN_CHARSET_NONE;
        if (m_portLink->GetPortCharset(list, port, &cs) != OSL_OK) {
            Report(tag, "couldn't get character set for %s port %d", what, port);
            // With a fixed setting this ends the loop, so another port is not used in its place.
            // The caller's charset is written only on success.
            continue;
        }
        *charset = cs;
        return port;
    }
    Report(tag, "failed! couldn't get character set");
    return 0;
}

void VornTerminal::PrintInit(uint32_t setting)
{
    // Setting 0 means no printer is configured and leaves the queue and the jobs as they are.
    if (setting == 0) {
        return;
    }
    // Queue and job definitions are cleared before the port search, so they are gone even if no
    // port is found. The restart in PortWrite comes through here too, and the host then has to
    // define its jobs again.
    m_printQueue.clear();
    for (PrintJob& job : m_jobs) {
        job = PrintJob{};
    }
    uint16_t charset = VORN_CHARSET_NONE;
    uint32_t port = FindPort(LIST_PRINTERS, setting, "printer", &charset);
    if (!port) {
        return;
    }
    m_printerPort = port;
    m_printerCharset = charset;
    // The debug level is a character, so this logs from '8' upwards.
    if (m_debugLevel > '7') {
        Report("PrintInit", "VORN %d: SerialInit %d", m_termno, port);
    }
}

// There is no handle to close, since PortWrite opens and closes the printer for each packet. The
// job definitions survive this call.
void VornTerminal::PrintDeInit()
{
    if (m_debugLevel > '7') {
        Report("PrintDeInit", "VORN %d: PrintDeInit", m_termno);
    }
    m_printerPort = 0;
    m_printerCharset = VORN_CHARSET_NONE;
    m_printQueue.clear();
}

// Bit 0 of kind asks for input, bit 1 for output. Input keeps a handle open until SerialDeInit;
// with output alone only the port number and charset are stored, and PortWrite opens the port for
// each packet.
void VornTerminal::SerialInit(uint32_t kind, uint32_t setting)
{
    if (setting == 0) {
        return;
    }
    // Done before the port is opened, because Configure also resets the deframer and input can
    // arrive once a port is open for reading.
    if (kind & 1) {
        m_deframer.Configure(m_cfg.serialSiPrefix, m_cfg.serialSiSuffix, m_cfg.serialSiCrc);
    }
    uint16_t charset = VORN_CHARSET_NONE;
    uint32_t port = FindPort(LIST_SERIAL, setting, "serial", &charset);
    if (!port) {
        return;
    }
    if (kind & 1) {
        // Input needs an open handle: try the candidates in turn.
        uint32_t last = setting == 1 ? port : port;
        uint32_t count = 0;
        // Only setting 1 may move on to later ports. The search starts at the port FindPort chose,
        // as the ones before it had no readable charset.
        if (setting == 1 && m_portLink->GetPortCount(LIST_SERIAL, &count) == OSL_OK) {
            last = count;
        }
        bool opened = false;
        for (uint32_t p = port; p <= last && !opened; ++p) {
            uint16_t cs = charset;
            // The first candidate's charset is already known from FindPort; later ones must supply
            // their own.
            if (p != port && m_portLink->GetPortCharset(LIST_SERIAL, p, &cs) != OSL_OK) {
                continue;
            }
            uint32_t handle = 0;
            // Kind 1 opens for reading only, kind 3 for both, so that PortWrite can use the same
            // handle.
            if (m_portLink->OpenPort(LIST_SERIAL, p, kind == 1 ? 1 : 3, &handle) != OSL_OK) {
                Report("SerialInit", "couldn't open port for read");
                continue;
            }
            opened = true;
            port = p;
            charset = cs;
            m_serialHandle = handle;
            m_serialOpen = true;
        }
        if (!opened) {
            // Returning here leaves m_serialPort unset, so a failed input open also means no
            // serial output is set up.
            Report("SerialInit", "failed! couldn't initialize port");
            return;
        }
    }
    m_serialPort = port;
    m_serialCharset = charset;
    if (m_debugLevel > '7') {
        Report("SerialInit", "VORN %d: SerialInit %d %d", m_termno, kind, port);
    }
}

void VornTerminal::SerialDeInit()
{
    if (m_serialOpen && m_portLink) {
        m_portLink->ClosePort(m_serialHandle);
    }
    m_serialOpen = false;
    m_serialHandle = 0;
    m_serialPort = 0;
    m_serialCharset = VORN_CHARSET_NONE;
    m_serialQueue.clear();
    // Drops a half-received block but keeps the configured prefix, suffix and CRC setting.
    m_deframer.Reset();
    if (m_debugLevel > '7') {
        Report("SerialDeInit", "VORN %d: SerialDeInit", m_termno);
    }
}

// Writes one packet. Serial output goes through the open handle if there is one; otherwise the
// port is opened, written and closed for this packet alone. False means the packet is lost to the
// caller, as nothing here queues it again.
bool VornTerminal::PortWrite(const std::vector<uint8_t>& bytes, bool printer)
{
    const char* tag = "Write";
    if (bytes.empty()) {
        Report(tag, "failed! nothing to write");
        return false;
    }
    if (!m_portLink) {
        Report(tag, "failed! no port");
        return false;
    }
    // At most 40 bytes go to the log. The precision in %.*s also bounds the read, since the packet
    // has no terminator.
    int shown = bytes.size() > 40 ? 40 : static_cast<int>(bytes.size());
    if (!printer && m_serialOpen) {
        if (m_portLink->Write(m_serialHandle, bytes.data(), static_cast<uint32_t>(bytes.size())) != OSL_OK) {
            Report(tag, "failed! couldn't write %.*s", shown, reinterpret_cast<const char*>(bytes.data()));
            // The line may have gone away: both ports start again after a pause.
            uint32_t printerSetting = m_cfg.printer, serialKind = (m_cfg.serialIn ? 1 : 0) | (m_cfg.serialOut ? 2 : 0);
            // Both ports go down before the pause and come up after it. The failed packet is not
            // sent again, and the queues are emptied on the way, which is why the flush methods
            // loop over a local list.
            SerialDeInit();
            PrintDeInit();
            m_portLink->Sleep(2000);
            PrintInit(printerSetting);
            SerialInit(serialKind, m_cfg.serialPort);
            return false;
        }
        return true;
    }
    // Port numbers start at 1, so 0 means that no port was set up.
    uint32_t port = printer ? m_printerPort : m_serialPort;
    if (!port) {
        Report(tag, "failed! no port");
        return false;
    }
    uint32_t handle = 0;
    if (m_portLink->OpenPort(printer ? LIST_PRINTERS : LIST_SERIAL, port, 2, &handle) != OSL_OK) {
        Report(tag, "failed! couldn't open port for write");
        return false;
    }
    bool ok = m_portLink->Write(handle, bytes.data(), static_cast<uint32_t>(bytes.size())) == OSL_OK;
    if (!ok) {
        Report(tag, "failed! couldn't write %.*s", shown, reinterpret_cast<const char*>(bytes.data()));
    }
    // The handle is closed even after a failed write. A failed close is logged but does not change
    // the result.
    if (m_portLink->ClosePort(handle) != OSL_OK) {
        Report(tag, "couldn't close port");
    }
    return ok;
}

void VornTerminal::FlushPrint()
{
    // The queue is emptied before the fatal message, so old packets do not come out once a printer
    // is set up.
    if (!m_printerPort) {
        m_printQueue.clear();
        Fatal("no_printer");
        return;
    }
    std::vector<std::vector<uint8_t>> printing;
    // The swap empties the member queue first. A packet that fails is dropped and the next one is
    // still tried.
    printing.swap(m_printQueue);
    for (const auto& packet : printing) {
        PortWrite(packet, true);
    }
}

void VornTerminal::FlushSerial()
{
    std::vector<std::vector<uint8_t>> sending;
    // Swapping before the port check discards the packets even without a port, and unlike
    // FlushPrint no fatal message is raised. PortWrite may clear m_serialQueue during its restart,
    // so looping over the member itself would break.
    sending.swap(m_serialQueue);
    if (!m_serialPort) {
        return;
    }
    for (const auto& packet : sending) {
        PortWrite(packet, false);
    }
}

// ---- printing ---------------------------------------------------------------------------------------------

bool VornTerminal::QueuePagePrint(const VornPage* page, uint32_t rowLimit, int32_t extra)
{
    // No charset means that PrintInit has not found a printer. This is the only case that returns
    // false; a page that converts to nothing queues nothing and still returns true.
    if (m_printerCharset == VORN_CHARSET_NONE) {
        Report("PrintPage", "Invalid printer charset");
        return false;
    }
    std::vector<uint16_t> text =
        VornPage_PrintText(page, rowLimit, extra, static_cast<uint16_t>(m_cfg.fillchar), m_cfg.binaryprint);
    std::vector<uint8_t> bytes = Convert(this, text.data(), static_cast<uint32_t>(text.size()), m_printerCharset);
    if (!bytes.empty()) {
        m_printQueue.push_back(std::move(bytes));
    }
    return true;
}

int VornTerminal::do_print(VornPacket* cmd)
{
    int32_t n = GetNumber(cmd);
    int32_t x = GetNumber(cmd);
    // Both numbers are clamped to 0..m_rows: with 24 rows, 30 becomes 24 and -1 becomes 0. The
    // sign is tested before the cast, which would turn -1 into a huge count.
    uint32_t rowLimit = n < 0 ? 0 : (static_cast<uint32_t>(n) > m_rows ? m_rows : static_cast<uint32_t>(n));
    int32_t extra = x < 0 ? 0 : (x > static_cast<int32_t>(m_rows) ? static_cast<int32_t>(m_rows) : x);
    if (!m_printerPort) {
        Fatal("no_printer");
        return 1;
    }
    if (QueuePagePrint(WorkPage(), rowLimit, extra)) {
        FlushPrint();
    }
    return 1;
}

// Defines, prints and deletes print jobs, in that order, by flag bits: the low three are the job
// (0 for every job when printing or deleting), 0x08 prints, 0x10 keeps the stored definition, 0x20
// stores -1 as the job's flag. For example 0x2B with two pages defines job 3 with flag -1 and
// prints it at once. As job - 1 reaches 6, m_jobs needs at least seven entries.
int VornTerminal::do_job(VornPacket* cmd)
{
    int32_t flags = GetNumber(cmd);
    int32_t count = GetLength(cmd);
    int32_t job = flags & 7;
    // Checked before any page is stored, so a definition holds at most 16 pages.
    if (count >= 17) {
        Fatal("bad job %d, too many pages (%d)", job, count);
        return 1;
    }
    bool keep = (flags & 0x10) != 0;
    if (job != 0 && count != 0 && !keep) {
        PrintJob& j = m_jobs[job - 1];
        // Filled in a local copy and stored only when complete, so a short packet or a bad page
        // number leaves the old definition untouched.
        PrintJob defined;
        defined.pageCount = count;
        for (int32_t i = 0; i < count; ++i) {
            int32_t page = GetNumber(cmd);
            if (cmd->shortRead) {
                return 1;
            }
            if (page < 0 || page > static_cast<int32_t>(m_pageCount)) {
                Fatal("bad job %d defn, page %d = %d", job, i, page);
                return 1;
            }
            defined.pages[i] = page;
        }
        defined.flag = (flags & 0x20) ? -1 : 0;
        j = defined;
    } else {
        // Nothing is defined here, as with job 0, count 0 or the keep bit; the null destination
        // means the bytes are not stored.
        GetBytes(cmd, nullptr, static_cast<uint32_t>(count));
    }
    if (flags & 0x08) {
        // One pass for a named job, otherwise jobs 1 to kJobs.
        for (int32_t k = job ? job : 1; k <= (job ? job : kJobs); ++k) {
            const PrintJob& j = m_jobs[k - 1];
            // Comes before the printer check, so printing an undefined job is silent even without
            // a printer.
            if (j.pageCount == 0) {
                continue;
            }
            if (!m_printerPort) {
                Fatal("no_printer");
                return 1;
            }
            for (int32_t i = 0; i < j.pageCount; ++i) {
                // Pages are looked up when the job prints, not when it is defined, so a job prints
                // their current content.
                const VornPage* page = GetPage(j.pages[i]);
                if (!page) {
                    Fatal("undefined page %d in job %d", j.pages[i], k);
                    return 1;
                }
                // A job prints full pages and passes its flag, 0 or -1, as the extra value;
                // do_print itself passes nothing below 0.
                QueuePagePrint(page, m_rows, j.flag);
            }
            FlushPrint();
        }
    }
    // Runs after printing, so flags 0x0B with count 0 print job 3 and then delete it.
    if (count == 0 && !keep) {
        for (int32_t k = job ? job : 1; k <= (job ? job : kJobs); ++k) {
            m_jobs[k - 1] = PrintJob{};
        }
    }
    return 1;
}

void VornTerminal::DumpJobs(int32_t n)
{
    // A number from 1 to kJobs shows that job, anything else shows them all. A job 3 with pages 4
    // and 12 and flag -1 reads "[3:2:-1]  4 12".
    for (int32_t k = n > 0 && n <= kJobs ? n : 1; k <= (n > 0 && n <= kJobs ? n : kJobs);
         ++k) {
        const PrintJob& j = m_jobs[k - 1];
        std::string line;
        char buf[32];
        snprintf(buf, sizeof buf, "[%d:%d:%d]", k, j.pageCount, j.flag);
        line += buf;
        for (int32_t i = 0; i < j.pageCount && i < VORN_MAX_PAGES; ++i) {
            snprintf(buf, sizeof buf, " %2d", j.pages[i]);
            line += buf;
        }
        line += "\n";
        ConsoleText(line.c_str());
    }
}

// ---- pass-through and serial output -----------------------------------------------------------------------

int VornTerminal::do_thru(VornPacket* cmd)
{
    // Port 0 is the printer, 1 the serial device. Format 0 sends the data alone, 1 adds a carriage
    // return after it, 2 also puts a line feed before it: "AB" in format 2 goes out as 0A 41 42
    // 0D.
    int32_t port = GetNumber(cmd);
    int32_t format = GetNumber(cmd);
    int32_t len = GetLength(cmd);
    const uint8_t* data = PeekBytes(cmd, static_cast<uint32_t>(len));
    if (!data) {
        return 1;
    }
    if (port != 0 && port != 1) {
        Report("do_thru", "Illegal passthru port: %d", port);
        return 1;
    }
    // A bad format falls back to 0 and the data still goes out, whereas a bad port drops it.
    if (format < 0 || format > 2) {
        Report("do_thru", "Illegal passthru format: %d", format);
        format = 0;
    }
    bool printer = port == 0;
    if (printer ? !m_printerPort : !m_serialPort) {
        return 1;  // no such port set up: the data is dropped
    }
    std::vector<uint8_t> out;
    if (format == 2) {
        out.push_back('\n');
    }
    // Remapping goes from the host's charset through Unicode to the port's charset, with the
    // two-charset decoder if a second one is set. If it fails, only the characters added by the
    // format remain; in format 0 PortWrite then reports nothing to write.
    if (m_cfg.remappassthru) {
        uint16_t* text = nullptr;
        uint32_t n = 0;
        bool ok = GetSecondCharset() == VORN_CHARSET_NONE
                      ? vorn_conv_to_unicode(GetFirstCharset(), data, static_cast<uint32_t>(len), &text, &n)
                      : vorn_si_so_to_unicode(GetFirstCharset(), GetSecondCharset(), data, static_cast<uint32_t>(len),
                                              &text, &n);
        if (ok) {
            std::vector<uint8_t> bytes = Convert(this, text, n, printer ? m_printerCharset : m_serialCharset);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        delete[] text;
    } else {
        // Without remapping the host's bytes go out unchanged.
        out.insert(out.end(), data, data + len);
    }
    if (format >= 1) {
        out.push_back('\r');
    }
    if (printer) {
        m_printQueue.push_back(std::move(out));
        FlushPrint();
    } else {
        // Pass-through data skips VornSerial_Frame, so the configured prefix, suffix and CRC apply
        // only to SendToSerial.
        m_serialQueue.push_back(std::move(out));
        FlushSerial();
    }
    return 1;
}

void VornTerminal::SendToSerial(const uint16_t* text, uint32_t count)
{
    if (m_serialCharset == VORN_CHARSET_NONE) {
        Report("do_serial", "Serial port setup incorrect");
        return;
    }
    std::vector<uint8_t> bytes = Convert(this, text, count, m_serialCharset);
    // Returning here avoids sending a frame with no data in it.
    if (bytes.empty()) {
        return;
    }
    m_serialQueue.push_back(VornSerial_Frame(bytes.data(), static_cast<uint32_t>(bytes.size()), m_cfg.serialSoPrefix,
                                             m_cfg.serialSoSuffix, m_cfg.serialSoCrc));
    FlushSerial();
}

// ---- serial input -----------------------------------------------------------------------------------------

void VornTerminal::SerialHandler(const uint8_t* bytes, uint32_t count)
{
    if (!m_cfg.serialIn || m_runState != 1) {
        Report("SerialReceiver", "Did not handle msg");
        return;
    }
    // The block callback runs inside Feed, at most once per chunk. Feed's count of bad blocks is
    // not used, so a CRC failure leaves no log entry here.
    m_deframer.Feed(bytes, count, [this](const uint8_t* block, uint32_t n) { SerialBlock(block, n); });
    WakeHostThread();
}

void VornTerminal::SerialBlock(const uint8_t* block, uint32_t n)
{
    // Any mode but 0 sends the block straight to the host. This comes before the lock check, so a
    // lock holds back field input only.
    if (m_cfg.serialSiMode != 0) {
        SendSerialInput(block, n);
        return;
    }
    // Under these locks the block is dropped, not kept for later.
    if (m_lock == VORN_LOCK_B || m_lock == VORN_LOCK_H) {
        return;
    }
    VornPage* page = DisplayedPage();
    if (!page) {
        return;
    }
    std::vector<VornField*> serial;
    for (VornField* f : VornPage_ByPosition(page)) {
        if (f->IsEntry() && f->Has(VORN_ATTR_SERIAL)) {
            serial.push_back(f);
        }
    }
    // Must precede the target choice, where size() - 1 would wrap on an empty list.
    if (serial.empty()) {
        return;
    }
    // Input starts at the first unmodified serial field. If every one is modified, the last is
    // overwritten.
    size_t target = serial.size() - 1;
    for (size_t i = 0; i < serial.size(); ++i) {
        if (!serial[i]->IsModified()) {
            target = i;
            break;
        }
    }
    uint16_t* text = nullptr;
    uint32_t units = 0;
    if (!vorn_conv_to_unicode(m_serialCharset, block, n, &text, &units)) {
        return;
    }
    bool carriageReturn = false;
    std::vector<uint16_t> part;
    // Replaces a field's content with the collected text and empties the buffer for the next
    // field. The field is cleared first, so two separators in a row leave an empty field, which is
    // still marked and redrawn.
    auto fill = [&](VornField* f) {
        VornField_Clear(f);
        if (!part.empty() && SetFieldText(f, part.data(), static_cast<uint32_t>(part.size()), VORN_TEXT_SERIAL)) {
            f->textState = f->savedState = VORN_TEXT_SERIAL;
        }
        f->attributes |= VORN_ATTR_MDT | VORN_ATTR_COMP;
        DrawField(f);
        part.clear();
    };
    // Return and tab close a field, and text that is too long runs on into the next. With lengths
    // 3 and 5, "ABCDE" and a return put "ABC" in the first field and "DE" in the second. Text
    // beyond the last field is dropped.
    for (uint32_t i = 0; i < units && target < serial.size(); ++i) {
        uint16_t ch = text[i];
        if (ch == '\r' || ch == '\t') {
            carriageReturn = carriageReturn || ch == '\r';
            fill(serial[target++]);
            continue;
        }
        // A full field is closed only when another character follows, so "ABC" and a return fill
        // one field of length 3 without also emptying the next.
        if (part.size() >= serial[target]->length) {
            fill(serial[target++]);
            if (target >= serial.size()) {
                break;
            }
        }
        part.push_back(ch);
    }
    // Text that ended without a separator still goes into the current field.
    if (!part.empty() && target < serial.size()) {
        fill(serial[target]);
    }
    delete[] text;
    uint8_t letter = m_cfg.editModeEnhanced ? 'f' : 'F';
    // The configured function key takes precedence and needs no carriage return in the block.
    // Otherwise a return that closed a field is answered as key 0, if enterToF0 is set.
    if (m_cfg.serialSiFkeyEnable) {
        SendKeyReply(static_cast<int32_t>(m_cfg.serialSiFkeyValue), letter);
    } else if (carriageReturn && m_cfg.enterToF0) {
        SendKeyReply(0, letter);
    }
}
