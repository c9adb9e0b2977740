/*
 * Links a named component to the console task in both directions. Commands for the name come in
 * through QueueMsg and reach Handle, which calls the host object on the sender's thread; printed
 * text gathers in a line buffer until it holds a line feed and then goes to the task. Registration
 * decides only whether commands arrive: printing needs just the task and the buffer. The owner
 * calls Unregister before deleting the object, since the destructor does not.
 */
#include "foundation/console/QAVConsole.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/console/oslConsoleTask.h"

// A null name becomes an empty one. The object is returned even when its constructor found no
// console task; the calls below then do nothing or return an error.
QAVConsole* QAVConsole::Create(int, const char* applicationName, int, ConsoleCmdIntf* host) {
    return new (std::nothrow) QAVConsole(applicationName ? applicationName : "", host);
}

QAVConsole::QAVConsole(const char* applicationName, ConsoleCmdIntf* host)
    : m_host(host), m_status(OSL_SERVICE_UNAVAILABLE), m_console(nullptr), m_line(nullptr) {
    strncpy(m_name, applicationName, 31);
    // strncpy writes no terminator when the name has 31 characters or more.
    m_name[31] = 0;
    oslStatus st = OSL_OK;
    m_console = oslConsoleTask::GetInstance(&st);
    if (st != OSL_OK) {
        m_status = st;
        m_console = nullptr;
    }
    m_line = ByteBuffer_New(nullptr, 0);
    if (!m_line) m_status = OSL_OUT_OF_MEMORY;
}

QAVConsole::~QAVConsole() { ByteBuffer_Free(m_line); }

oslStatus QAVConsole::Register() {
    if (!m_console) return OSL_INITIALIZING;
    // The stored result is what IsRegistered reads; true lets this connection replace an existing
    // one of the same name.
    m_status = m_console->RegisterApplication(m_name, true, this);
    return m_status;
}

oslStatus QAVConsole::Unregister() {
    if (!m_console) return OSL_INITIALIZING;
    m_console->UnregisterApplication(this);
    m_status = OSL_SERVICE_UNAVAILABLE;
    return OSL_OK;
}

int QAVConsole::Printf(const char* format, ...) {
    if (!m_console) return 0;
    va_list args;
    va_start(args, format);
    VPrintf(format, args);
    va_end(args);
    return 0;
}

int QAVConsole::VPrintf(const char* format, va_list args) {
    if (!m_console || !m_line || !format) return 0;
    va_list copy;
    // A va_list can be walked only once, so the measuring pass uses a copy and the formatting pass
    // the original.
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return n < 0 ? 0 : 0;
    char* text = new (std::nothrow) char[n + 1];
    if (!text) return 0;
    vsnprintf(text, n + 1, format, args);
    // A NUL produced inside the text would end it early on the console.
    for (int i = 0; i < n - 1; ++i) {
        if (text[i] == 0) text[i] = ' ';
    }
    uint32_t before = ByteBuffer_Length(m_line);
    // Inserting at the current length appends. On failure the new text is dropped and earlier text
    // stays collected.
    if (ByteBuffer_Insert(m_line, before, text, static_cast<uint32_t>(n)) != 1) {
        delete[] text;
        return 0;
    }
    delete[] text;
    uint32_t length = ByteBuffer_Length(m_line);
    const uint8_t* data = ByteBuffer_Data(m_line);
    // The whole buffer goes out, not just the part up to the line feed: "ab" followed by "c\nd"
    // prints "abc\nd" at once.
    if (memchr(data, '\n', length)) {
        // The buffer carries a length and no terminator of its own, so a terminated copy is made
        // for %s.
        char* line = new (std::nothrow) char[length + 1];
        if (line) {
            memcpy(line, data, length);
            line[length] = 0;
            m_console->Print("%s", line);
            delete[] line;
        }
        ByteBuffer_Delete(m_line, 0, length);
    }
    return n;
}

// The message is deleted on every path, also without a command or host, and only after OnConsole
// has returned.
oslStatus QAVConsole::Handle(ConsoleCommandMsg* msg) {
    char* command = nullptr;
    msg->GetCommand(&command, false);
    if (command && m_host) m_host->OnConsole(command, static_cast<int>(strlen(command)));
    delete msg;
    return OSL_OK;
}
