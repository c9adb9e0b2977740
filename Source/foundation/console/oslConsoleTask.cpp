/*
 * Runs the debug console on a serial port. Received bytes go through the line editor, and an
 * entered line is run as one of the built-in commands or sent to the applications registered under
 * its first word. Printed text takes the other way: it is formatted on the caller's thread and
 * sent as a message to the console, which writes it and then draws the prompt and the half-typed
 * line again. Both directions can also be logged to a size-limited file, and a script file can
 * supply command lines. The port is set before the task starts, and separate locks guard the port,
 * the application list and the pointer used by foreign prints.
 */
#include "foundation/console/oslConsoleTask.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "foundation/osl/oslSingleService.h"
#include <string>

#include "foundation/config/cfgStore.h"
#include "foundation/console/oslConsoleSecrets.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/util/DeviceModel.h"
#include "foundation/util/SecureWipe.h"
#include "foundation/util/Trace.h"

namespace {

oslSingleService<oslConsoleTask> g_instance;
// Guards g_printConsole: the configuration store prints from any thread, and the console may be deleted
// while one of those prints is under way.
std::recursive_mutex g_printLock;  // recursive: a print may read a setting, which may print
// Set once the constructor has succeeded and cleared first in the destructor. While it is null,
// text from the store and the trace sink is dropped.
oslConsoleTask* g_printConsole = nullptr;
// Called with true when a script recording begins and with false when it stops; may be null.
oslConsoleTask::RecordingHook g_recordingHook = nullptr;

// A command line as it runs: carriage returns dropped, each backspace taking back the character before it.
std::string CleanCommandLine(const char* line) {
    // "pasx", a backspace and "sword" give "password". A backspace with nothing before it is
    // dropped.
    std::string clean;
    for (const char* p = line; *p; ++p) {
        if (*p == '\r') continue;
        if (*p == '\b') {
            if (!clean.empty()) clean.pop_back();
            continue;
        }
        clean += *p;
    }
    return clean;
}

// Wipes a copy of a command line when it goes out of scope: the line may have held a password.
struct WipeOnExit {
    // A reference, so the guard must be declared after the string it wipes: it is then destroyed
    // first, while the characters still exist.
    std::string& text;
    ~WipeOnExit() { SecureWipe(text.data(), text.size()); }
};

// The longest line a script may hold.
constexpr size_t kScriptLineMax = 99;

// The trace sink's output: its lines are already masked.
void PrintTrace(const char*, int, const char* text) { oslConsole_PrintText(text); }

// The program's version record: major, minor, build, revision.
const unsigned kVersion[4] = {5, 2, 21209, 0};

// Output file limit: the size in KB less room for the closing line.
long FileLimit(int32_t sizeKb) { return static_cast<long>(sizeKb) * 1024 - 70; }

// Folds only A to Z, independent of the locale. Both texts must end together: "ver" and "version"
// differ where one has its terminator and the other an 's'.
bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

// A text shorter than the prefix fails at its own terminator, so nothing behind it is read.
bool StartsNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        char ca = *text, cb = *prefix;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
    }
    return true;
}

const char* SkipSpaces(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// The copy includes the terminator and belongs to the caller, who frees it with delete[]. Null
// means out of memory.
char* Duplicate(const char* text) {
    size_t n = strlen(text) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy) memcpy(copy, text, n);
    return copy;
}

// "--start :" and friends end in the local time in ctime form (with its LF).
std::string LocalTimeText() {
    time_t now = time(nullptr);
    // ctime returns a buffer that its next call overwrites; the returned string holds its own
    // copy.
    const char* t = ctime(&now);
    return t ? t : "\n";
}

// Returns at most 99 characters, with the LF if it was reached. A longer line comes back only in
// its first part, and the end of the file gives an empty string.
std::string ReadLine(FILE* f) {
    char buf[100];
    if (!fgets(buf, sizeof buf, f)) return std::string();
    return buf;
}

}  // namespace

oslConsoleTask::AppNameItem::AppNameItem(const char* n, ConsoleCommandMsg::Receiver* r) : receiver(r) {
    snprintf(name, sizeof name, "%.31s", n);
}

oslConsoleTask* oslConsoleTask::GetInstance(oslStatus* status) {
    return g_instance.Get(status, [](oslStatus* made) { return new (std::nothrow) oslConsoleTask(made); });
}

// Looks at the existing instance without making one, so it can be asked about a console that may
// already be gone.
bool oslConsoleTask::IsCurrent(const oslConsoleTask* console) {
    return console != nullptr && g_instance.Existing() == console;
}

void oslConsoleTask::SetRecordingHook(RecordingHook hook) { g_recordingHook = hook; }

oslConsoleTask::oslConsoleTask(oslStatus* status)
    : oslThread(oslThread::PriorityNormal, 0, "oslConsoleTask"), oslReceiver(status) {
    // The mutex reports into its own status, so an error already in *status is kept as the first
    // cause.
    oslStatus st = OSL_OK;
    m_appsMutex = oslMutex::Create(&st);
    if (!m_appsMutex) {
        if (*status == OSL_OK) *status = OSL_OUT_OF_MEMORY;
        return;
    }
    if (*status == OSL_OK && !GetControl()) *status = OSL_OUT_OF_MEMORY;
    // The configuration store's diagnostics and the trace sink's lines come out on the console.
    if (*status == OSL_OK) {
        {
            std::lock_guard<std::recursive_mutex> guard(g_printLock);
            g_printConsole = this;
        }
        cfg_setPrintSink(oslConsole_PrintText);
        Trace_SetOutput(PrintTrace);
    }
    // Values of secret settings typed on the console are echoed as '*'.
    oslConsoleLineEditor::SetSecretStart(oslConsole_SecretValueStart);
}

// Order matters here: foreign prints are cut off first, and taking the lock waits for one that is
// still under way. Only then are the file, the port and the application list taken down.
oslConsoleTask::~oslConsoleTask() {
    {
        // From here on no print of the store reaches this object.
        std::lock_guard<std::recursive_mutex> guard(g_printLock);
        if (g_printConsole == this) g_printConsole = nullptr;
    }
    if (m_fileOn) StopFileOutput();
    if (m_scriptFile) fclose(m_scriptFile);
    oslSerialPort* port = m_port.exchange(nullptr);
    if (port) {
        port->Close();
        delete port;
    }
    if (m_appsMutex) {
        m_appsMutex->Lock();
        // The walk starts again at the first item each time, so it does not depend on an item just
        // deleted.
        while (oslListItem* item = m_apps.First()) {
            m_apps.Remove(item);
            delete item;
        }
        m_appsMutex->Unlock();
    }
    delete m_appsMutex;
    delete[] m_filePath;
    delete[] m_scriptPath;
    // Only the registered console takes the sinks away. Another object being destroyed must not
    // silence the one in use.
    if (g_instance.Existing() == this) {
        cfg_setPrintSink(nullptr);
        Trace_SetOutput(nullptr);
        g_instance.Forget(this);
    }
}

oslStatus oslConsoleTask::Start() { return StartTask(&m_stop); }

oslStatus oslConsoleTask::End() { return EndTask(static_cast<ShutdownMsg::Receiver*>(this)); }

// m_stop is looked at between messages only, so a message being handled is finished before the
// task ends.
uint32_t oslConsoleTask::Main() {
    while (!m_stop) ProcessNextMsg();
    return 0;
}

oslStatus oslConsoleTask::Handle(ShutdownMsg* msg) {
    // The file is closed while its state is intact, so the log gets its closing line and a wrapped
    // file is put back in order.
    if (m_fileOn) StopFileOutput();
    m_stop = true;
    delete msg;
    return OSL_OK;
}

// Allowed only while the task is not running. The old port is closed and deleted before the new
// one is opened, so a failed open leaves the console without a port. The console takes the new
// port over only when Open succeeds; after a failure it is detached and stays with the caller.
oslStatus oslConsoleTask::SetPort(oslSerialPort* port) {
    if (IsRunning()) return OSL_SERVICE_UNAVAILABLE;
    oslSerialPort* old = m_port.exchange(nullptr);
    if (old) {
        old->Close();
        delete old;
    }
    if (!port) return OSL_OK;
    port->SetReceiver(this);
    oslStatus st = port->Open(OSL_SERIAL_READ_WRITE);
    if (st != OSL_OK) {
        port->SetReceiver(nullptr);
        return st;
    }
    m_port.store(port);
    // An empty text becomes a bare line end, and handling it writes the prompt. The port must be
    // stored before this, because VPrint drops text while there is none.
    Print("%s", "");
    return OSL_OK;
}

void oslConsoleTask::ClosePort() {
    // WriteToPort holds the same lock for its whole write, so the port is not closed in the middle
    // of one. Later writes find no port.
    std::lock_guard<std::mutex> guard(m_portLock);
    oslSerialPort* port = m_port.exchange(nullptr);
    if (port) {
        port->Close();
        port->SetReceiver(nullptr);
    }
}

// Several receivers may share a name. With `replace` set, a single entry of that name gets the new
// receiver in place; otherwise a further entry is added. Names compare without regard to case.
oslStatus oslConsoleTask::RegisterApplication(const char* name, bool replace, ConsoleCommandMsg::Receiver* receiver) {
    if (!name || !receiver || !m_appsMutex) return OSL_BAD_PARAMETER;
    char cut[32];
    // Cut to 31 characters, as ExecuteCommandLine cuts the typed name, so a longer name still
    // matches.
    snprintf(cut, sizeof cut, "%.31s", name);
    // First and Next move a cursor kept in the list itself, so the lock must cover the whole walk
    // and the insertion.
    oslMutexLock lock(m_appsMutex);
    AppNameItem* first = nullptr;
    int count = 0;
    for (oslListItem* i = m_apps.First(); i; i = m_apps.Next()) {
        AppNameItem* item = static_cast<AppNameItem*>(i);
        if (EqualNoCase(item->name, cut)) {
            if (!first) first = item;
            ++count;
        }
    }
    if (first && replace) {
        // With two or more entries of the name it is not clear which one is meant, so none is
        // replaced.
        if (count > 1) return OSL_ACCESS_DENIED;
        first->receiver = receiver;
        return OSL_OK;
    }
    AppNameItem* item = new (std::nothrow) AppNameItem(cut, receiver);
    if (!item) return OSL_OUT_OF_MEMORY;
    if (!first) {
        m_apps.Append(item);
        return OSL_OK;
    }
    // Same names lie next to each other: the new one goes before the first of its name.
    for (oslListItem* i = m_apps.First(); i; i = m_apps.Next()) {
        if (i == first) break;
    }
    m_apps.InsertAtCursor(item);
    return OSL_OK;
}

// Goes by the receiver, not by the name: one registered under several names is removed from each
// of them.
oslStatus oslConsoleTask::UnregisterApplication(ConsoleCommandMsg::Receiver* receiver) {
    if (!m_appsMutex) return OSL_NOT_FOUND;
    oslMutexLock lock(m_appsMutex);
    bool removed = false;
    for (oslListItem* i = m_apps.First(); i; i = m_apps.Next()) {
        AppNameItem* item = static_cast<AppNameItem*>(i);
        if (item->receiver == receiver) {
            m_apps.Remove(item);
            delete item;
            removed = true;
        }
    }
    return removed ? OSL_OK : OSL_NOT_FOUND;
}

oslStatus oslConsoleTask::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    oslStatus st = VPrint(format, args);
    va_end(args);
    return st;
}

// Formats on the calling thread and leaves the writing to the console's message handler, so
// callers do not touch the line editor. Without a port the text is dropped and the result is still
// OSL_OK.
oslStatus oslConsoleTask::VPrint(const char* format, va_list args) {
    if (!m_port.load()) return OSL_OK;
    if (!format) return OSL_BAD_PARAMETER;
    va_list copy;
    // The first vsnprintf, which only measures, uses up its argument list; the second needs a
    // fresh one.
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return OSL_OUT_OF_MEMORY;
    char* formatted = new (std::nothrow) char[n + 1];
    if (!formatted) return OSL_OUT_OF_MEMORY;
    vsnprintf(formatted, n + 1, format, args);
    // Whatever reaches the console, a known secret in it is masked.
    Trace_MaskSecrets(formatted);

    // CR before every LF; a text that does not end a line gets CR LF.
    uint32_t lfs = 0;
    for (int i = 0; i < n; ++i) lfs += formatted[i] == '\n';
    bool endLine = n == 0 || formatted[n - 1] != '\n';
    // For "a\nb" this is 3 characters, 1 extra CR and 2 for the closing CR LF: 6 bytes,
    // "a\r\nb\r\n". The terminator is not counted. Since n was measured before the masking,
    // masking must leave the length as it was.
    uint32_t length = static_cast<uint32_t>(n) + lfs + (endLine ? 2 : 0);
    char* text = new (std::nothrow) char[length + 1];
    if (!text) {
        delete[] formatted;
        return OSL_OUT_OF_MEMORY;
    }
    uint32_t o = 0;
    for (int i = 0; i < n; ++i) {
        if (formatted[i] == '\n') text[o++] = '\r';
        text[o++] = formatted[i];
    }
    if (endLine) {
        text[o++] = '\r';
        text[o++] = '\n';
    }
    text[o] = 0;
    delete[] formatted;

    // From here the text is left to the message; it is freed directly only if the message cannot
    // be made.
    ConsoleTaskMsg* msg = new (std::nothrow) ConsoleTaskMsg(0, text, length);
    if (!msg) {
        delete[] text;
        return OSL_OUT_OF_MEMORY;
    }
    oslStatus st = msg->Send(static_cast<ConsoleTaskMsg::Receiver*>(this));
    // A message that was not sent stays with the sender.
    if (st != OSL_OK) delete msg;
    return st;
}

void oslConsole_PrintText(const char* text) {
    // Only an existing console prints: a diagnostic never creates the console task.
    if (!text) return;
    // Held for the whole print, so the destructor cannot get past clearing the pointer while the
    // console is still in use here.
    std::lock_guard<std::recursive_mutex> guard(g_printLock);
    // The "%s" keeps percent signs in the text from being read as format directives.
    if (g_printConsole) g_printConsole->Print("%s", text);
}

// Sends the bytes in as many writes as the port needs. If 60 of 100 bytes went out before a
// timeout, the loop goes on with the other 40. A timeout with nothing written ends it, so a
// stalled line cannot keep the task here forever.
oslStatus oslConsoleTask::WriteToPort(const char* bytes, uint32_t length) {
    std::lock_guard<std::mutex> guard(m_portLock);
    oslSerialPort* port = m_port.load();
    if (!port) return OSL_SERVICE_UNAVAILABLE;
    for (;;) {
        uint32_t written = 0;
        oslStatus st = port->Write(reinterpret_cast<const uint8_t*>(bytes), length, &written);
        if (st == OSL_TIMED_OUT && written > 0 && written < length) {
            bytes += written;
            length -= written;
            continue;
        }
        return st;
    }
}

// Writes one printed text to the log and the terminal. A message of a kind other than 0 is deleted
// and refused.
oslStatus oslConsoleTask::Handle(ConsoleTaskMsg* msg) {
    if (msg->GetKind() != 0) {
        delete msg;
        return OSL_CORRUPT_DATA;
    }
    oslStatus result = OSL_OK;
    char* text = nullptr;
    if (m_port.load() && msg->GetData(&text, false) == OSL_OK) {
        if (m_fileOn) {
            // The heading is written once for a run of outputs; the next input line makes it due
            // again.
            if (!m_headerWritten) {
                WriteToFile(" output:\n");
                m_headerWritten = true;
            }
            WriteToFile(text);
        }
        // Takes the prompt and the half-typed line off the row, so the text starts at the left
        // edge. They are drawn again behind it, with secret values as stars.
        std::string out = "\r\033[K";
        out.append(text, msg->GetLength());
        out += kConsolePrompt;
        out += m_editor.DisplayLine();
        // Moves the cursor back to where the user was typing: a line of 10 characters with the
        // cursor at 7 needs ESC[3D. At the end of the line nothing may be sent, since a VT100
        // takes a count of 0 as 1.
        if (m_editor.Cursor() < m_editor.Line().size()) {
            char move[24];
            snprintf(move, sizeof move, "\033[%dD", static_cast<int>(m_editor.Line().size() - m_editor.Cursor()));
            out += move;
        }
        result = WriteToPort(out.data(), static_cast<uint32_t>(out.size()));
    }
    delete msg;
    return result;
}

oslStatus oslConsoleTask::Handle(oslSerialPort::SerialPortInputMsg* msg) {
    uint8_t* data = nullptr;
    if (msg->GetData(&data, false) == OSL_OK) EditLine(data, msg->GetLength());
    delete msg;
    return OSL_OK;
}

// Gathers the echo of a block of bytes and runs each line as its CR arrives. For "ver\rx" the echo
// up to the new prompt is written, the command runs, and the 'x' is echoed at the end.
void oslConsoleTask::EditLine(const uint8_t* bytes, uint32_t length) {
    std::string echo;
    for (uint32_t i = 0; i < length; ++i) {
        std::string entered;
        if (m_editor.Feed(bytes[i], echo, entered) == oslConsoleLineEditor::kLineEntered) {
            // The echo so far goes out before the line's own output.
            if (!echo.empty()) WriteToPort(echo.data(), static_cast<uint32_t>(echo.size()));
            echo.clear();
            ExecuteCommandLine(entered.c_str());
            // The entered line may have held a password, so its characters are wiped before the
            // string is released.
            SecureWipe(entered.data(), entered.size());
            m_editor.ClearLine();
        }
    }
    if (!echo.empty()) WriteToPort(echo.data(), static_cast<uint32_t>(echo.size()));
}

// Logs the line if file output is on, splits it into a name and the rest, and runs it. Both the
// entered lines and the script lines come through here.
void oslConsoleTask::ExecuteCommandLine(const char* line) {
    // What runs is the cleaned line, so that is what the mask judges: a backspace can turn a harmless key
    // into a secret one.
    std::string clean = CleanCommandLine(line);
    WipeOnExit wipeClean{clean};
    if (m_fileOn) {
        // The file keeps the line, with the values of secret settings masked.
        std::string masked = oslConsole_MaskSecrets(clean.c_str());
        WriteToFile(" input:\n");
        WriteToFile(masked.c_str());
        WriteToFile("\n");
        // Output that follows this input gets its own heading in the file.
        m_headerWritten = false;
    }

    const char* p = clean.c_str();
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    char name[32];
    size_t n = 0;
    while (*p && !isspace(static_cast<unsigned char>(*p))) {
        // Characters beyond 31 are skipped, not left over: the scan goes on to the end of the
        // word, so they cannot turn up in the arguments.
        if (n < 31) name[n++] = *p;
        ++p;
    }
    name[n] = 0;
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    std::string rest = p;
    WipeOnExit wipeRest{rest};
    while (!rest.empty() && isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();

    // A blank line is logged, but runs nothing.
    if (n == 0) return;
    // The built-in names are tried first, so an application registered as "ver", "script" or
    // "file" is not reached from a command line.
    if (EqualNoCase(name, "ver")) {
        Print("Version: %u.%u.%u.%u", kVersion[0], kVersion[1], kVersion[2], kVersion[3]);
        Print("Product Name: %s", GetModelName(osl_GetDeviceModel()));
        return;
    }
    if (EqualNoCase(name, "script")) {
        ScriptCommand(rest.c_str());
        return;
    }
    if (EqualNoCase(name, "file")) {
        FileCommand(rest.c_str());
        return;
    }
    // A failed send brings up the help just as an unknown name does.
    if (SendToApplication(name, rest.c_str()) != OSL_OK) {
        ListApplications();
        Print("%s", "Console debug:");
        Print("%s", "file  - write console input and output messages to a file");
        Print("%s", "script - record and play script files");
        Print("%s", "ver   - output version and product name to the console");
    }
}

oslStatus oslConsoleTask::SendToApplication(const char* name, const char* text) {
    if (!name || !text) return OSL_BAD_PARAMETER;
    if (!m_appsMutex) return OSL_NOT_FOUND;
    oslMutexLock lock(m_appsMutex);
    bool found = false;
    // The walk collects the receivers first: a receiver that handles its command at once may register or
    // unregister applications, which moves the list's cursor.
    ConsoleCommandMsg::Receiver* receivers[64];
    int count = 0;
    for (oslListItem* i = m_apps.First(); i && count < 64; i = m_apps.Next()) {
        AppNameItem* item = static_cast<AppNameItem*>(i);
        if (EqualNoCase(item->name, name)) receivers[count++] = item->receiver;
    }
    for (int k = 0; k < count; ++k) {
        found = true;
        // Each receiver gets its own copy of the text, because the message takes it over.
        char* copy = Duplicate(text);
        if (!copy) return OSL_OUT_OF_MEMORY;
        ConsoleCommandMsg* msg = new (std::nothrow) ConsoleCommandMsg(copy);
        if (!msg) {
            delete[] copy;
            return OSL_OUT_OF_MEMORY;
        }
        // A receiver registered under several names can tell from this which one was typed.
        msg->SetAppName(name);
        oslStatus st = msg->Send(receivers[k]);
        // The first failure ends the round. Receivers earlier in the array have already been sent
        // the command, so an error does not mean that nobody got it.
        if (st != OSL_OK) {
            delete msg;
            return st;
        }
    }
    return found ? OSL_OK : OSL_NOT_FOUND;
}

void oslConsoleTask::ListApplications() {
    if (!m_port.load()) return;
    std::string list = "\nApplication Names ...\n";
    bool any = false;
    {
        oslMutexLock lock(m_appsMutex);
        const char* previous = nullptr;
        for (oslListItem* i = m_apps.First(); i; i = m_apps.Next()) {
            AppNameItem* item = static_cast<AppNameItem*>(i);
            // Comparing with the previous name is enough, because RegisterApplication keeps equal
            // names next to each other.
            if (previous && EqualNoCase(previous, item->name)) continue;
            previous = item->name;
            list += item->name;
            list += "\n";
            any = true;
        }
    }
    if (!any) list += "    No Applications found.\n";
    // The list goes out as one print, after the lock on the applications has been released.
    Print("%s", list.c_str());
}

// ---- script ------------------------------------------------------------------------------------------------

void oslConsoleTask::ScriptCommand(const char* rest) {
    const char* noPath = "no script file path set";
    // The blank belongs to the match. The arguments arrive without trailing white space, so a bare
    // "path" falls through to the help.
    if (StartsNoCase(rest, "path ")) {
        const char* path = SkipSpaces(rest + 5);
        if (!*path) return;
        char* copy = Duplicate(path);
        if (!copy) {
            Print("%s", "SCRIPT:   could not set new script file path");
            return;
        }
        // The old path is given up only now that the copy exists, so running out of memory leaves
        // it in force.
        delete[] m_scriptPath;
        m_scriptPath = copy;
        Print("%s", "SCRIPT:   new script file path:");
        Print("%s", m_scriptPath);
        Print("%s", "enter \"script play\" or \"script record\" ");
        return;
    }
    if (EqualNoCase(rest, "play")) {
        // Recording and playing share the one path, so playing now would read the file that is
        // still being recorded.
        if (m_scriptFile) {
            Print("%s", "SCRIPT:   cannot play script while recording");
            return;
        }
        // There is one script path, so a script that plays a script would play itself without end.
        if (m_scriptDepth > 0) {
            Print("%s", "SCRIPT:   cannot play a script from within a script");
            return;
        }
        FILE* f = m_scriptPath ? fopen(m_scriptPath, "rb") : nullptr;
        if (!f) {
            Print("%s", "SCRIPT:   could not open script file:");
            Print("%s", m_scriptPath ? m_scriptPath : noPath);
            return;
        }
        Print("%s", "SCRIPT:   starting scipt file command input from file");
        Print("%s", m_scriptPath);
        Print("%s", "---");
        ++m_scriptDepth;
        std::string line;
        bool overlong = false;
        // The end of the file also goes through the loop body, so a last line without LF is still
        // run. If the file ends in LF, the empty rest behind it is not.
        for (int c = getc(f);; c = getc(f)) {
            if (c != EOF && c != '\n') {
                // A line is read whole: a longer one is refused as a whole, never cut into two commands. One
                // byte more than a line may hold leaves room for the CR of a CR LF.
                if (line.size() <= kScriptLineMax) line += static_cast<char>(c);
                else overlong = true;
                continue;
            }
            while (!line.empty() && line.back() == '\r') line.pop_back();
            // A line of 99 characters plus CR is collected as 100, loses the CR and runs. With 100
            // characters and no CR the size is still 100, so it is refused; anything beyond that
            // was already marked as overlong.
            if (overlong || line.size() > kScriptLineMax) {
                Print("SCRIPT:   line longer than %u characters not run", static_cast<unsigned>(kScriptLineMax));
            } else if (c != EOF || !line.empty()) {
                // The echo shows the line as it will run (CR removed, backspaces applied), masked as such.
                Print("%s", oslConsole_MaskSecrets(CleanCommandLine(line.c_str()).c_str()).c_str());
                ExecuteCommandLine(line.c_str());
            }
            // The line may have held a password, so it is wiped before the buffer takes the next
            // one.
            SecureWipe(line.data(), line.size());
            line.clear();
            overlong = false;
            // The only way out of the loop, so the depth is lowered and the file closed whatever
            // the lines did.
            if (c == EOF) break;
        }
        --m_scriptDepth;
        fclose(f);
        return;
    }
    if (EqualNoCase(rest, "record")) {
        if (m_scriptFile) {
            Print("%s", "SCRIPT:   stop recording to current file first");
            return;
        }
        // Opening for writing empties a script already at this path.
        FILE* f = m_scriptPath ? fopen(m_scriptPath, "wb") : nullptr;
        if (!f) {
            Print("%s", "SCRIPT:   could not open script file:");
            Print("%s", m_scriptPath ? m_scriptPath : noPath);
            return;
        }
        m_scriptFile = f;
        if (g_recordingHook) g_recordingHook(true);
        return;
    }
    if (EqualNoCase(rest, "stop")) {
        if (!m_scriptFile) {
            Print("%s", "SCRIPT:   not recording a script");
            return;
        }
        // The hook hears of the stop while the file is still open.
        if (g_recordingHook) g_recordingHook(false);
        fclose(m_scriptFile);
        m_scriptFile = nullptr;
        return;
    }
    Print("%s", "SCRIPT:         -----  commands for script file command input ----");
    Print("%s", "script path <path>      - set the path of the script file");
    Print("%s", "script play             - start playing script file");
    Print("%s", "script record           - start recording script file");
    Print("%s", "script stop             - stop recording script file");
    Print("%s", "the current script file path is:");
    Print("%s", m_scriptPath ? m_scriptPath : noPath);
}

// ---- file output -------------------------------------------------------------------------------------------

void oslConsoleTask::ReadFileSettings() {
    // The settings are read once, on the first "file" command. After that the members count, and a
    // failed read is not tried again.
    if (m_fileSettingsRead) return;
    m_fileSettingsRead = true;
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, "system.fileoutput.size");
    int32_t size = 1;
    // An unreadable or out-of-range size falls back to 1 KB, which gives a limit of 1024 - 70 =
    // 954 bytes.
    if (cfg_getInt(&key, &size) != OSL_OK || size < 1 || size > 10240) size = 1;
    m_fileSizeKb = size;

    cfg_initKey(&key);
    cfg_parseKey(&key, "system.fileoutput.path");
    char path[101];
    char* buffer = path;
    if (cfg_getString(&key, &buffer, sizeof path) == OSL_OK) {
        path[100] = 0;
        // The word "nopath" and an empty text both mean that no path is set.
        if (strcmp(path, "nopath") != 0 && path[0]) {
            char* copy = Duplicate(path);
            if (copy) {
                delete[] m_filePath;
                m_filePath = copy;
            }
        }
    }
}

void oslConsoleTask::FileCommand(const char* rest) {
    // Comes first because the branches below work with the stored path and size.
    ReadFileSettings();
    const char* noPath = "no file path set";
    if (StartsNoCase(rest, "path ")) {
        const char* path = SkipSpaces(rest + 5);
        if (!*path) return;
        // Stopping may rebuild the file under m_filePath, so it has to happen while the old path
        // is still there.
        if (m_fileOn) StopFileOutput();
        char* copy = Duplicate(path);
        if (!copy) {
            Print("%s", "FILE:   could not set new filepath");
            return;
        }
        delete[] m_filePath;
        m_filePath = copy;
        Print("%s", "FILE:   new file path:");
        Print("%s", m_filePath);
        Print("%s", "enter \"file start / resume\" to start outputting to file");
        cfgKey key;
        cfg_initKey(&key);
        cfg_parseKey(&key, "system.fileoutput.path");
        // The new path is in use even if it cannot be stored; a commit follows only a successful
        // put.
        if (cfg_putString(&key, m_filePath) == OSL_OK) cfg_commitCache(0);
        return;
    }
    if (StartsNoCase(rest, "size ")) {
        if (m_fileOn) {
            Print("%s", "the file size cannot be changed while outputting to the file");
            return;
        }
        // Only sizes the setting can hold are taken: a zero, negative or oversized value would make the
        // limit meaningless (or the file grow without bound).
        long size = strtol(SkipSpaces(rest + 5), nullptr, 10);
        // Text without a number is read as 0 and refused here too.
        if (size < 1 || size > 10240) {
            Print("%s", "FILE:   could not set new file size");
            return;
        }
        m_fileSizeKb = static_cast<int32_t>(size);
        Print("the current file size is set to %d KB", m_fileSizeKb);
        cfgKey key;
        cfg_initKey(&key);
        cfg_parseKey(&key, "system.fileoutput.size");
        if (cfg_putInt(&key, m_fileSizeKb) == OSL_OK) cfg_commitCache(0);
        return;
    }
    if (StartsNoCase(rest, "start")) {
        // "start w" turns wrapping on; the w must be lower case and stand alone. Anything else
        // behind "start" is taken as no wrapping.
        StartFileOutput(false, strcmp(SkipSpaces(rest + 5), "w") == 0);
        return;
    }
    if (StartsNoCase(rest, "resume")) {
        StartFileOutput(true, strcmp(SkipSpaces(rest + 6), "w") == 0);
        return;
    }
    if (EqualNoCase(rest, "stop")) {
        StopFileOutput();
        return;
    }
    Print("%s", "FILE:         -----  commands for file output  -----");
    Print("%s", "file path <path>      - set the path of the output file");
    Print("%s", "file size <size>      - set the maximum size of the file in KB");
    Print("%s", "file start (w)        - start writing to a file (overwrite if it does exist)");
    Print("%s", "file resume (w)     - start appending to a file");
    Print("%s", "(w)                    - file wrap option");
    Print("%s", "file stop             - stop writing to the current file");
    Print("%s", "the current file path is:");
    Print("%s", m_filePath ? m_filePath : noPath);
    Print("the current file size is set to %d KB", m_fileSizeKb);
}

void oslConsoleTask::StartFileOutput(bool resume, bool wrap) {
    if (m_fileOn) StopFileOutput();
    FILE* f = nullptr;
    // Resuming needs an existing file and keeps its text, while starting creates or empties it.
    // Append mode would not do: it puts each write at the end, whatever fseek says, and wrapping
    // must write further up.
    if (m_filePath) f = fopen(m_filePath, resume ? "r+b" : "w+b");
    if (!f) {
        Print("%s", "FILE:   could not open file:");
        Print("%s", m_filePath ? m_filePath : "no file path set");
        return;
    }
    if (resume) {
        fseek(f, 0, SEEK_END);
        // A file already at its limit is refused before the state changes, so file output stays
        // off.
        if (ftell(f) >= FileLimit(m_fileSizeKb)) {
            fclose(f);
            Print("%s", "FILE:   can not output to file: maximum file size is reached");
            return;
        }
    }
    m_file = f;
    m_fileOn = true;
    m_headerWritten = false;
    m_wrapOption = wrap;
    m_wrapped = false;
    m_lastWrite = m_currentEnd = m_wrapPoint = ftell(f);
    Print("%s", resume ? "FILE:   resume writing to file" : "FILE:   starting output to file:");
    Print("%s", m_filePath);
    std::string start = resume ? "--start r :" : "--start :";
    start += LocalTimeText();
    fputs(start.c_str(), m_file);
    fflush(m_file);
    // Taken behind the start line, so that the first text in wrap mode does not overwrite it.
    m_lastWrite = m_currentEnd = ftell(m_file);
}

// Adds one text to the log. m_lastWrite is where the latest text began, m_currentEnd where the
// newest text ends, and m_wrapPoint where the older part of a wrapped file ends. In wrap mode a
// "=>" marker follows the newest text and separates it from the older one.
void oslConsoleTask::WriteToFile(const char* text) {
    if (!m_fileOn || !m_file) return;
    const long limit = FileLimit(m_fileSizeKb);
    bool suppress = false;
    // Checked before writing, so the text that crosses the limit is still written whole and the
    // next one finds the file full.
    if (ftell(m_file) > limit) {
        if (!m_wrapOption) {
            // Without wrapping, a full file ends the output: the closing line is written and this
            // text is left out.
            StopFileOutput();
            return;
        }
        // Wrap: the newest text starts again at the top of the file.
        m_wrapped = true;
        fseek(m_file, m_lastWrite, SEEK_SET);
        m_wrapPoint = m_lastWrite;
        std::string line = ReadLine(m_file);
        // An update stream needs a seek between reading and writing; this one also returns to the
        // place just read.
        fseek(m_file, m_wrapPoint, SEEK_SET);
        // When the latest text was only a line end, it stays at the wrap point and is not carried
        // to the top.
        bool loneLf = line == "\n";
        if (loneLf) fputc('\n', m_file);
        long from = ftell(m_file);
        fseek(m_file, 0, SEEK_END);
        long end = ftell(m_file);
        // The tail is overwritten with blanks up to the old end, so the file keeps its size.
        fseek(m_file, from, SEEK_SET);
        for (long i = from; i < end; ++i) fputc(' ', m_file);
        fseek(m_file, 0, SEEK_SET);
        if (!loneLf) fputs(line.c_str(), m_file);
        m_currentEnd = ftell(m_file);
        fputs("\n=>\n", m_file);
        if (text[0] == '\n') suppress = true;
    }
    // Starts on top of the marker left by the previous text, so only one marker remains.
    if (m_wrapOption) fseek(m_file, m_currentEnd, SEEK_SET);
    if (!suppress) {
        m_lastWrite = ftell(m_file);
        fputs(text, m_file);
    }
    if (m_wrapOption) {
        // Noted before the marker is written, because the next text has to begin there.
        m_currentEnd = ftell(m_file);
        fputs("\n=>\n", m_file);
    }
    fflush(m_file);
}

// Forgets the file without closing it, so it must be closed before. Path and size stay for the
// next "file start".
void oslConsoleTask::ClearFileState() {
    m_file = nullptr;
    m_fileOn = false;
    m_headerWritten = false;
    m_wrapOption = false;
    m_wrapped = false;
    m_wrapPoint = m_lastWrite = m_currentEnd = 0;
}

// Closes the log with a stop line. A wrapped file is first rewritten in order of time through a
// temporary file beside it. With m_currentEnd at 200 and the wrap point at 900, the part behind
// the marker at 204 up to 900 is copied first, then bytes 0 to 200.
void oslConsoleTask::StopFileOutput() {
    if (!m_fileOn || !m_file) {
        Print("%s", "FILE:   file output is not on");
        return;
    }
    std::string stop = "\n--stop :" + LocalTimeText();
    if (m_wrapped) {
        std::string tmpPath = std::string(m_filePath) + "tmp";
        FILE* out = fopen(tmpPath.c_str(), "wb");
        if (out) {
            fputs("--start--\n", out);
            // The older text lies behind the marker, up to the wrap point; the newer from the top up to the
            // current end.
            fseek(m_file, m_currentEnd + 4, SEEK_SET);
            ReadLine(m_file);
            // Takes the older lines in pieces of at most 99 characters; a longer line just needs
            // several rounds.
            char buf[100];
            while (ftell(m_file) < m_wrapPoint && fgets(buf, sizeof buf, m_file)) fputs(buf, out);
            fseek(m_file, 0, SEEK_SET);
            long remaining = m_currentEnd;
            while (remaining > 0) {
                // The last piece is cut to what remains, so the marker behind the newest text is
                // not copied.
                size_t chunk = remaining < static_cast<long>(sizeof buf) ? static_cast<size_t>(remaining) : sizeof buf;
                size_t got = fread(buf, 1, chunk, m_file);
                // Ends the copy if the file is shorter than expected; otherwise the loop would not
                // end.
                if (got == 0) break;
                fwrite(buf, 1, got, out);
                remaining -= static_cast<long>(got);
            }
            fputs(stop.c_str(), out);
            fclose(out);
            // Both files are closed before the old one is removed and the new one takes its name,
            // since some platforms refuse this for open files or for a name still in use.
            fclose(m_file);
            remove(m_filePath);
            rename(tmpPath.c_str(), m_filePath);
            Print("%s", "FILE:   stop file output(file unwrapped)");
            ClearFileState();
            return;
        }
        // Without the temporary file the wrapped file is closed as it stands.
    }
    // In wrap mode the file position is behind the marker. Going back lets the stop line, which is
    // longer than the marker's 4 bytes, cover it.
    if (m_wrapOption) fseek(m_file, m_currentEnd, SEEK_SET);
    Print("%s", "FILE:   stop file output");
    fputs(stop.c_str(), m_file);
    fclose(m_file);
    ClearFileState();
}
