// The terminal transport between a Vorn session's receiver and the library: sends by type, the confirmation
// of replies, records handed to the session, and the terminal number the library sees.
#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "foundation/console/DebugInterface.h"
#include "hostemu/RmanProtocolTransport.h"

namespace {

// One call as the receiver saw it. The data is a copy, because the buffer itself is freed during
// the call.
struct Call {
    int type;
    bool withBuffer;
    uint32_t length;
    std::string data;
    DWORD thread;
};

// Stands for the Vorn session's receiver: keeps every call; gives buffers unless told not to.
class RecordingReceiver : public RmanAPI_Receiver {
public:
    // Plays both halves of the two-call exchange: a call without a buffer may be answered with a
    // new one, and a call with a buffer takes ownership of it. Every call is recorded, including
    // those answered with null.
    void* ToSession(int type, void* buffer, uint32_t length) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The thread id is taken inside the call, so a test can tell whether the session was
        // reached on the sending thread or on another one.
        Call c{type, buffer != nullptr, length, {}, GetCurrentThreadId()};
        if (buffer) {
            c.data.assign(static_cast<char*>(buffer), length);
            // The buffer came from new char[] below and was filled by the transport; the receiver
            // is its last owner.
            delete[] static_cast<char*>(buffer);
            m_calls.push_back(c);
            return nullptr;
        }
        m_calls.push_back(c);
        // Only the types that carry host data get a buffer. An 'R' or 'I' call without one is a
        // plain notification and ends with null.
        if ((type == 'H' || type == 'B') && m_giveBuffers)
            return new char[length ? length : 1];
        return nullptr;
    }
    // Returns a copy made under the lock, so a test can go through it while further calls are
    // being recorded.
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    // Set to false to act as a session that has no memory left: the request is still recorded but
    // answered with null.
    bool m_giveBuffers = true;

private:
    std::mutex m_lock;
    std::vector<Call> m_calls;
};

// Stands for the library: keeps what the transport hands it.
class RecordingLibrary : public TerminalTransportCbIntf {
public:
    const char* GetApplicationName() override { return "test"; }
    oslStatus TerminalReset(uint16_t t, const uint8_t* d, uint32_t n) override { return Keep('A', t, d, n); }
    oslStatus TerminalInit(uint16_t t, const uint8_t* d, uint32_t n) override { return Keep('I', t, d, n); }
    oslStatus TerminalData(uint16_t t, const uint8_t* d, uint32_t n) override
    {
        // The entry is kept before the answer is given, so a refused reply also shows up in
        // entries; this is why the refusal cases below still expect 'R' at the library.
        Keep('R', t, d, n);
        return dataAnswer;
    }
    oslStatus GetStatusText(uint16_t t, char* buffer, int size) override
    {
        // Puts the terminal number into the text, so the caller can see which number the transport
        // passed on.
        snprintf(buffer, size, "terminal %u", t);
        return OSL_OK;
    }
    struct Entry {
        int what;
        uint16_t terminal;
        std::string data;
    };
    std::vector<Entry> entries;
    oslStatus dataAnswer = OSL_OK;  // what TerminalData answers

private:
    oslStatus Keep(int what, uint16_t t, const uint8_t* d, uint32_t n)
    {
        // A null pointer is replaced by an empty string because std::string must not be built from
        // null. The explicit length keeps zero bytes inside the data.
        entries.push_back({what, t, std::string(reinterpret_cast<const char*>(d ? d : (const uint8_t*)""), n)});
        return OSL_OK;
    }
};

TEST(RmanProtocolTransport, SendsByTypeTheirAnswerAndTheirConfirmation)
{
    // Each row fixes one combination of open flag, type and library answer. A confirmation is
    // expected in the first row only: it needs type 'R', RMAN_OPEN_CONFIRM and OSL_OK from the
    // library all together. The unknown type 'Q' answers OSL_OK although neither side gets
    // anything.
    struct Case {
        const char* name;
        uint8_t openFlags;
        int type;
        const char* data;
        oslStatus libraryAnswer;  // what the library's TerminalData answers
        oslStatus result;         // what Send answers
        int library;              // what the library got, 0 for nothing
        bool confirmation;        // an 'R' call to the session inside the send
    } cases[] = {
        {"reply, confirmations asked", RMAN_OPEN_CONFIRM, 'R', "reply", OSL_OK, OSL_OK, 'R', true},
        {"reply, no confirmations", 0, 'R', "reply", OSL_OK, OSL_OK, 'R', false},
        {"reply the library refuses", RMAN_OPEN_CONFIRM, 'R', "reply", OSL_NOT_FOUND, OSL_NOT_FOUND, 'R', false},
        {"reply while the host lock is out of reach", RMAN_OPEN_CONFIRM, 'R', "r", OSL_TIMED_OUT, OSL_TIMED_OUT, 'R',
         false},
        {"initialisation with parameters", RMAN_OPEN_CONFIRM, 'I', "12345678", OSL_OK, OSL_OK, 'I', false},
        {"reset", RMAN_OPEN_CONFIRM, 'A', "", OSL_OK, OSL_OK, 'A', false},
        {"unknown type", RMAN_OPEN_CONFIRM, 'Q', "xx", OSL_OK, OSL_OK, 0, false},
    };
    for (const Case& c : cases) {
        // New objects for each row, so the counts below start from zero.
        RecordingReceiver session;
        RecordingLibrary library;
        library.dataAnswer = c.libraryAnswer;
        // The transport owns the debug object, so nothing here deletes it. Terminal 4 differs from
        // the constructor's default of 1, so a number that was not passed on would show. Declared
        // last, the transport is destroyed before the session and library it points to.
        RmanProtocolTransport transport(&session, c.openFlags, new DebugBase(), 4);
        ASSERT_EQ(transport.RegisterCallback(&library), OSL_OK);
        EXPECT_EQ(transport.Send(c.data, static_cast<int>(strlen(c.data)), c.type), c.result) << c.name;
        if (c.library) {
            ASSERT_EQ(library.entries.size(), 1u) << c.name;
            EXPECT_EQ(library.entries[0].what, c.library) << c.name;
            EXPECT_EQ(library.entries[0].data, c.data) << c.name;
            EXPECT_EQ(library.entries[0].terminal, 4) << c.name << ": the library knows the terminal by its number";
        } else {
            EXPECT_TRUE(library.entries.empty()) << c.name;
        }
        std::vector<Call> calls = session.Calls();
        if (c.confirmation) {
            ASSERT_EQ(calls.size(), 1u) << c.name;
            EXPECT_EQ(calls[0].type, 'R') << c.name;
            // The confirmation is made inside Send itself, so no waiting is needed before the
            // calls are read.
            EXPECT_EQ(calls[0].thread, GetCurrentThreadId()) << c.name << ": confirmed on the sending thread";
        } else {
            EXPECT_TRUE(calls.empty()) << c.name;
        }
    }
    // Without a library no reply is taken, so none is confirmed.
    RecordingReceiver session;
    RmanProtocolTransport transport(&session, RMAN_OPEN_CONFIRM, new DebugBase());
    EXPECT_EQ(transport.Send("x", 1, 'R'), OSL_NOT_READY);
    EXPECT_TRUE(session.Calls().empty());
}

TEST(RmanProtocolTransport, NothingReachesASessionThatWasCutOff)
{
    RecordingReceiver session;
    RecordingLibrary library;
    RmanProtocolTransport transport(&session, RMAN_OPEN_CONFIRM, new DebugBase());
    transport.RegisterCallback(&library);
    transport.CutOffSession();
    const uint8_t stream[] = "E f000";
    // The terminating zero is left out: the array has 7 bytes and 6 are offered. Host data reports
    // the closed connection, while Initialize below answers OSL_OK and its event is simply
    // dropped.
    EXPECT_EQ(transport.SendMessage(1, stream, sizeof(stream) - 1), OSL_CONNECTION_CLOSED);
    EXPECT_EQ(transport.Initialize(1), OSL_OK);
    // Cutting off the session leaves the callback registered, so the reply reaches the library and
    // its OSL_OK comes back; only the confirmation is missing.
    EXPECT_EQ(transport.Send("late", 4, 'R'), OSL_OK) << "the library still takes it";
    EXPECT_EQ(library.entries.size(), 1u);
    EXPECT_TRUE(session.Calls().empty()) << "neither host data, events nor confirmations";
}

TEST(RmanProtocolTransport, RecordsReachTheSessionWithTwoCalls)
{
    RecordingReceiver session;
    RmanProtocolTransport transport(&session, 0, new DebugBase());
    // The escape ends at 'T', which is no hex digit, so \x35 is the single byte '5'. The stream is
    // 6 + 1 + 5 = 12 bytes without the terminating zero.
    const uint8_t stream[] = "E f000\x35Title";
    ASSERT_EQ(transport.SendMessage(1, stream, sizeof(stream) - 1), OSL_OK);
    ASSERT_EQ(transport.Initialize(1), OSL_OK);
    ASSERT_EQ(transport.Abort(1), OSL_OK);
    std::vector<Call> calls = session.Calls();
    // Two 'H' calls for the one message, the request and the filled buffer, then one 'I' from
    // Initialize.
    ASSERT_EQ(calls.size(), 3u) << "Abort sends nothing";
    EXPECT_EQ(calls[0].type, 'H');
    EXPECT_FALSE(calls[0].withBuffer);
    EXPECT_EQ(calls[0].length, sizeof(stream) - 1);
    EXPECT_EQ(calls[1].type, 'H');
    EXPECT_TRUE(calls[1].withBuffer);
    EXPECT_EQ(calls[1].data, std::string(reinterpret_cast<const char*>(stream), sizeof(stream) - 1));
    EXPECT_EQ(calls[2].type, 'I');
    EXPECT_FALSE(calls[2].withBuffer);

    RecordingReceiver full;
    full.m_giveBuffers = false;
    RmanProtocolTransport refused(&full, 0, new DebugBase());
    EXPECT_EQ(refused.SendMessage(1, stream, sizeof(stream) - 1), OSL_OUT_OF_MEMORY);
    // The one call is the request for a buffer. A null answer ends SendMessage before it copies
    // anything.
    EXPECT_EQ(full.Calls().size(), 1u) << "no second call without a buffer";
}

TEST(RmanProtocolTransport, ProtocolSlotsAndStatusText)
{
    RecordingReceiver session;
    RecordingLibrary library;
    RmanProtocolTransport transport(&session, 0, new DebugBase(), 3);
    char text[40] = "";
    // The status text comes from the library alone, so the same call fails before RegisterCallback
    // and succeeds after it.
    EXPECT_EQ(transport.GetStatusText(text, sizeof(text)), OSL_NOT_SUPPORTED) << "no library yet";
    transport.RegisterCallback(&library);
    EXPECT_EQ(transport.Poll(), OSL_OK);
    EXPECT_EQ(transport.GetStatistics(text, sizeof(text), 0), OSL_NOT_SUPPORTED);
    EXPECT_EQ(transport.GetStatusText(text, sizeof(text)), OSL_OK);
    EXPECT_STREQ(text, "terminal 3");
    EXPECT_EQ(transport.Connect(), OSL_OK);
    EXPECT_STREQ(transport.GetName(), "Rman Protocol Transport Layer");
}

// What the transport's console command prints, through a debug object that keeps it.
class KeepingDebug : public DebugInterface {
public:
    KeepingDebug() : DebugInterface(0, 80, 15) {}
    int VPrintf(const char* format, va_list args) override
    {
        // Output longer than 255 characters in one call would be cut here; the texts checked below
        // are shorter.
        char line[256];
        vsnprintf(line, sizeof(line), format, args);
        text += line;
        return 0;
    }
    // Passes on to VPrintf, so both ways of printing end up in the same text, in call order.
    int Printf(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        VPrintf(format, args);
        va_end(args);
        return 0;
    }
    std::string text;
};

TEST(RmanProtocolTransport, ConsoleCommand)
{
    RecordingReceiver session;
    // The raw pointer is kept to look at the output. The transport owns the object and deletes it
    // when the test ends, so it stays valid for all the checks.
    auto* debug = new KeepingDebug();
    RmanProtocolTransport transport(&session, 0, debug);
    transport.ConsoleCommand("d7");
    EXPECT_EQ(debug->GetLevel(), 7u);
    transport.ConsoleCommand("d");
    EXPECT_EQ(debug->text, "Debug Level = 7\n");
    // Text adds up over calls, so it is emptied before the next command; the help itself arrives
    // in two Printf calls.
    debug->text.clear();
    transport.ConsoleCommand("x");
    EXPECT_EQ(debug->text, "RMAN Protocol Transport Debug Commands:\n\n"
                           "d[x]          Show debug level/set debug level to [x].\n");
}

}  // namespace
