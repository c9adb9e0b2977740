// What the HP 2392 session's tests and fuzz target share: a session configuration of fixed values, a link
// that records what the session sends and shows, and a debug printer that keeps what is reported.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/console/DebugInterface.h"
#include "hostemu/2392/Sess2392.h"

class FixedSessionCfg2392 : public SessionCfg2392 {
public:
    uint16_t GetFirstTerminal() override { return 1; }
    bool UsesTelnet() override { return true; }
    int32_t GetColumns() override { return 80; }
    int32_t GetRows() override { return 25; }
    bool SendCrWithFunctionKey() override { return sendCr; }

    bool sendCr = false;
};

class RecordingLink2392 : public Sess2392Link {
public:
    int32_t SendToHost(const uint8_t* data, uint32_t length) override
    {
        if (keep) {
            sent.emplace_back(reinterpret_cast<const char*>(data), length);
        }
        bytes += length;
        return sendResult;
    }
    void ShowScreen(int flag) override { shown.push_back(flag); }
    bool StartDisplayTimer() override
    {
        ++timerStarts;
        return timerResult;
    }
    bool IsActive() override { return active; }

    // Every reply sent so far, joined.
    std::string All() const
    {
        std::string all;
        for (const std::string& s : sent) {
            all += s;
        }
        return all;
    }

    std::vector<std::string> sent;
    std::vector<int> shown;
    uint64_t bytes = 0;
    int timerStarts = 0;
    int32_t sendResult = 0;
    bool timerResult = true;
    bool active = true;
    bool keep = true;  // off: only the byte count
};

// Keeps every line printed through it.
class RecordingDebug2392 : public DebugBase {
public:
    int VPrintf(const char* format, va_list args) override
    {
        char line[1024];
        const int n = std::vsnprintf(line, sizeof line, format, args);
        text += line;
        return n;
    }
    int Printf(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        const int n = VPrintf(format, args);
        va_end(args);
        return n;
    }
    uint32_t GetLevel() override { return 0; }

    std::string text;
};

// A session with the recording link and printer; Feed hands it one host data block.
struct Rig2392 {
    explicit Rig2392(uint16_t session = 1) : sess(1, session, &cfg, &debug, &link) {}
    FixedSessionCfg2392 cfg;
    RecordingLink2392 link;
    RecordingDebug2392 debug;
    Sess2392 sess;
    Term2392& t = sess.Model();

    void Feed(const std::string& bytes)
    {
        sess.OnData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    }
    // What a key from the Vorn side does once the response converter has set its request: the replies that
    // need no handshake, then the DC1 step when the host's last command gave the prompt.
    void Key(uint16_t request, uint8_t functionKey = 0)
    {
        if (request == Term2392::XP_ENTER) {
            t.RequestEnter();
        } else {
            t.RequestFunctionKey(functionKey);
        }
        sess.ServiceWithoutHandshake();
        if (t.lineEndSeen || (t.Pending() & Term2392::XP_FUNCTION_KEY)) {
            if (!t.dc2Sent && sess.NeedsDc2()) {
                sess.SendDc2();
                t.dc2Sent = true;
            } else if (sess.ServiceOnDc1()) {
                sess.SendReply();
                t.ClearReply();
            }
        }
    }
};

// A memory line as text: empty positions as blanks, trailing blanks cut.
inline std::string MemoryText(const Term2392& t, int line)
{
    std::string s;
    for (uint8_t c : t.MemoryLine(line).text) {
        s += c ? static_cast<char>(c) : ' ';
    }
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The flags of the mark at a position; 0xFFFF when there is none.
inline uint16_t MarkFlags(const Term2392& t, int line, int column)
{
    const Term2392::Mark* m = t.FindMark(line, column);
    return m ? m->flags : 0xFFFF;
}

