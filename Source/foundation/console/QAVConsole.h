// The Console connection over the console task: registers a name, hands that name's commands to its host
// object on the console task's thread, and collects printed text into whole lines.
#pragma once

#include "foundation/console/Console.h"
#include "foundation/osl/Messages.h"
#include "foundation/util/ByteBuffer.h"

class oslConsoleTask;

class QAVConsole : public Console, public ConsoleCommandMsg::Receiver {
public:
    // A new connection for the name (at most 31 characters used), or null without memory. Not registered yet.
    static QAVConsole* Create(int unused1, const char* applicationName, int unused2, ConsoleCmdIntf* host);
    // Frees the line buffer; the owner unregisters first.
    ~QAVConsole() override;

    // 16 without a console task; else the registration's result (replacing an existing one of the name).
    oslStatus Register() override;
    // 16 without a console task; else removes every registration of this connection; 0.
    oslStatus Unregister() override;
    bool IsRegistered() override { return m_status == OSL_OK; }
    int Printf(const char* format, ...) override;
    // Collects the text; once it holds a line feed, everything collected is printed as one piece.
    int VPrintf(const char* format, va_list args) override;

    // Commands are handled at once, on the sender's (the console task's) thread.
    oslStatus QueueMsg(oslMessage* msg) override { return msg->Dispatch(); }
    oslStatus Handle(ConsoleCommandMsg* msg) override;

private:
    QAVConsole(const char* applicationName, ConsoleCmdIntf* host);

    ConsoleCmdIntf* m_host;
    oslStatus m_status;
    oslConsoleTask* m_console;
    char m_name[32];
    ByteBuffer* m_line;
};
