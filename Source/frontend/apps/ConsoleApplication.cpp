#include "frontend/apps/ConsoleApplication.h"

#include <atomic>
#include <cstring>
#include <new>

#include "foundation/console/oslConsoleTask.h"
#include "frontend/window/SessionApplication.h"

namespace {

// A console window is started at most once per run: the console has one port.
std::atomic<bool> s_started{false};

constexpr uint8_t kEsc = 0x1B;

}  // namespace

ConsoleApplication* ConsoleApplication::Factory(oslStatus* status, int32_t index, const char* name)
{
    return oslNewChecked<ConsoleApplication>(status, index, name);
}

// Port settings: baud code 12, data-bits code 2, no parity, stop bits and flow control, no timeouts, a buffer
// of 1000 bytes, no retries, reprint or sharing.
ConsoleApplication::ConsoleApplication(oslStatus* status, int32_t index, const char* name)
    : oslThread(oslThread::PriorityNormal, 0, "ConsoleApplication"),
      OlvarenWindow(status, index, name),
      oslSerialPort(kPortIdBase + static_cast<uint32_t>(index), 12, 2, 0, 0, 0, 0, 0, 1000, 0, 0, 0, 0,
                    *status == OSL_OK ? status : nullptr)
{
}

ConsoleApplication::~ConsoleApplication()
{
    End();
}

void ConsoleApplication::ResetStartedFlagForTests()
{
    s_started = false;
}

oslStatus ConsoleApplication::Start()
{
    if (s_started.exchange(true))
        return OSL_REACHED_LIMIT;
    return StartSessionApplication(this, kRows, kColumns);
}

oslStatus ConsoleApplication::End()
{
    return EndSessionApplication(this);
}

bool ConsoleApplication::HasLiveThreads() const
{
    return SessionThreadsLive(this);
}

uint32_t ConsoleApplication::Main()
{
    oslStatus status = OSL_OK;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    if (console != nullptr) {
        console->End();
        status = console->SetPort(this);
        console->Start();
    } else if (status == OSL_OK) {
        status = OSL_SERVICE_UNAVAILABLE;
    }

    PrepareScreen();

    PutString("Connection to console task ");
    if (status == OSL_OK) {
        PutString("succeeded.\r\n");
    } else {
        PutString("failed -- ");
        PutString(oslStatusName(status));
        PutString(".\r\n");
    }

    RunMessageLoop();
    if (console != nullptr && status == OSL_OK)
        console->ClosePort();
    return 0;
}

void ConsoleApplication::PrepareScreen()
{
    SetVisibleRowCol(kVisibleRows, kVisibleColumns);
    SetWrapFlags(3);             // wrap, and scroll at the bottom of the scroll region
    SetTeletypeControls(0x1B);   // line feed, carriage return, tab and bell
}

// ---- console output -------------------------------------------------------------------------------------------

oslStatus ConsoleApplication::Write(const uint8_t* bytes, uint32_t length, uint32_t* written)
{
    if (written != nullptr)
        *written = length;
    if (bytes == nullptr)
        return OSL_OK;
    // The escape state lives across writes: the console may end one write in the middle of a sequence, and
    // the rest, arriving with the next write, must still be taken as part of it.
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        switch (m_escape) {
        case EscapeNone:
            if (b == 0x08)
                MoveCursorLeft();
            else if (b == kEsc)
                m_escape = EscapeStarted;
            else
                PutTeletypeChar(b);
            break;
        case EscapeStarted:
            m_escape = EscapeNone;
            if (b == '[')
                m_escape = EscapeBracket;
            else if (b == '7')
                m_savedColumn = static_cast<uint32_t>(GetCursorColumn());
            else if (b == '8')
                SetCursor(m_savedColumn, GetCursorRow());
            break;
        case EscapeBracket:
            m_escape = EscapeNone;
            if (b == 'K') {
                EraseToEndOfLine();
            } else if (b == 'C') {
                if (GetCursorColumn() < GetScreenColumns())
                    MoveCursorRight();
            } else if (b == 'D') {
                MoveCursorLeft();
            }
            break;
        }
    }
    return OSL_OK;
}

// ---- keys -----------------------------------------------------------------------------------------------------

void ConsoleApplication::KeyReceiver(uint16_t key)
{
    uint8_t bytes[3] = {kEsc, '[', 0};
    uint32_t length = 3;
    switch (key) {
    case 0xE073: bytes[2] = 'D'; break;
    case 0xE074: bytes[2] = 'C'; break;
    case 0xE075: bytes[2] = 'A'; break;
    case 0xE076: bytes[2] = 'B'; break;
    default:
        if (key > 0x7F)
            return;
        bytes[0] = static_cast<uint8_t>(key);
        length = 1;
        break;
    }
    SendToConsole(bytes, length);
}

void ConsoleApplication::SendToConsole(const uint8_t* bytes, uint32_t length)
{
    oslMutexLock hold(oslSerialPort::m_mutex);
    SerialPortInputMsg::Receiver* receiver = oslSerialPort::m_receiver;
    if (receiver == nullptr)
        return;
    uint8_t* copy = new (std::nothrow) uint8_t[length];
    if (copy == nullptr)
        return;
    std::memcpy(copy, bytes, length);
    auto* msg = new (std::nothrow) SerialPortInputMsg(this, copy, length);
    if (msg == nullptr) {
        delete[] copy;
        return;
    }
    if (msg->Send(receiver) != OSL_OK)
        delete msg;
}
