// The debug console: a line-oriented terminal on a serial port (or on the console window, which presents
// itself as a port). The task runs a VT100 line editor on the bytes typed there, executes each entered line,
// prints what components write to the console and can copy the conversation into a file. Components register
// console applications by name; a line that begins with such a name reaches them as a ConsoleCommandMsg.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "foundation/console/oslConsoleLineEditor.h"
#include "foundation/osl/Messages.h"
#include "foundation/osl/oslList.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"
#include "foundation/serial/oslSerialPort.h"

class oslConsoleTask : public oslThread,
                       public oslReceiver,
                       public ConsoleTaskMsg::Receiver,
                       public oslSerialPort::SerialPortInputMsg::Receiver,
                       public ShutdownMsg::Receiver {
public:
    // One registered application name and who receives its commands.
    class AppNameItem : public oslListItem {
    public:
        AppNameItem(const char* name, ConsoleCommandMsg::Receiver* receiver);
        char name[32];  // at most 31 characters
        ConsoleCommandMsg::Receiver* receiver;
    };

    // The single console task; its constructor's status is kept and reported to every call.
    static oslConsoleTask* GetInstance(oslStatus* status);
    // Whether `console` is the console task that exists now; never creates one. For a holder of a pointer kept
    // from earlier, which the console's owner may have deleted since (a later console is a new object).
    static bool IsCurrent(const oslConsoleTask* console);
    ~oslConsoleTask() override;

    oslStatus Start() override;
    oslStatus End() override;
    uint32_t Main() override;

    // Takes the port (owned from now on), opens it for reading and writing and makes the task its input
    // receiver. 17 while the task runs; the opening's code when it fails (the port is then forgotten).
    oslStatus SetPort(oslSerialPort* port);
    // Closes the port and forgets it without deleting it: the caller owns it from then on.
    void ClosePort();

    // Names compare without regard to the case of A to Z. Not registered: appended. Registered with replace:
    // the one item's receiver is replaced (15 when several items have the name). Registered without replace:
    // a new item goes before the first item of the name.
    oslStatus RegisterApplication(const char* name, bool replace, ConsoleCommandMsg::Receiver* receiver);
    // Removes every item of the receiver; 4 when it had none.
    oslStatus UnregisterApplication(ConsoleCommandMsg::Receiver* receiver);

    // Formats on the caller's thread and queues the text for the console; any thread. Without a port: 0 and
    // nothing happens. Text is never used as a format by the console itself.
    oslStatus Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    oslStatus VPrint(const char* format, va_list args);

    // The open script file while "script record" runs, else null.
    FILE* GetScriptFile() const { return m_scriptFile; }

    // Sends a command for an application to every receiver registered under the name; 4 when none is.
    oslStatus SendToApplication(const char* name, const char* text);

    // The presentation manager's script-recording flag, set and cleared by "script record" / "script stop".
    // The front end installs it; without it there is nobody to tell.
    typedef void (*RecordingHook)(bool recording);
    static void SetRecordingHook(RecordingHook hook);

    // Receivers: every message type goes through the one queue.
    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(ConsoleTaskMsg* msg) override;
    oslStatus Handle(oslSerialPort::SerialPortInputMsg* msg) override;
    oslStatus Handle(ShutdownMsg* msg) override;

    // Executes one entered line on the calling thread (the console task's, or a test's).
    void ExecuteCommandLine(const char* line);

private:
    explicit oslConsoleTask(oslStatus* status);

    oslStatus WriteToPort(const char* bytes, uint32_t length);
    void EditLine(const uint8_t* bytes, uint32_t length);
    void ListApplications();
    void ScriptCommand(const char* rest);
    void FileCommand(const char* rest);
    void ReadFileSettings();
    void WriteToFile(const char* text);
    void StartFileOutput(bool resume, bool wrap);
    void StopFileOutput();
    void ClearFileState();

    std::atomic<oslSerialPort*> m_port{nullptr};
    // Held while the console thread writes to the port and while ClosePort takes it away (the console
    // window gives its port back from its own thread), so that no write uses a port being handed back.
    std::mutex m_portLock;
    oslList m_apps;           // guarded by m_appsMutex
    oslMutex* m_appsMutex = nullptr;
    oslConsoleLineEditor m_editor;
    bool m_stop = true;

    // File output (console thread only).
    bool m_fileOn = false;
    bool m_headerWritten = false;
    bool m_wrapOption = false;
    bool m_wrapped = false;
    int32_t m_fileSizeKb = 1;
    long m_wrapPoint = 0;
    long m_lastWrite = 0;
    long m_currentEnd = 0;
    char* m_filePath = nullptr;
    FILE* m_file = nullptr;
    bool m_fileSettingsRead = false;

    char* m_scriptPath = nullptr;
    FILE* m_scriptFile = nullptr;
    int m_scriptDepth = 0;  // > 0 while "script play" runs
};

// The console task's print operation as a plain function (text printed as it stands), for modules that take
// a print sink.
void oslConsole_PrintText(const char* text);
