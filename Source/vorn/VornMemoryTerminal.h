// A Vorn terminal on plain memory, for tests, the fuzz target and the benchmark: the host messages come from
// a list the caller fills, replies go to a list the caller reads, the screen is a grid of UTF-16 cells and
// the timers are flags the caller fires by hand. Portable: no window, no thread, no socket.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "vorn/VornTerminal.h"

class VornMemoryTerminal : public VornTerminal {
public:
    // How the connection behaves towards sends.
    enum class Radio { Confirming, Silent, Failing, ConfirmingButFailing };

    VornMemoryTerminal() { Resize(24, 80); }
    ~VornMemoryTerminal() override
    {
        Reinitialise();
        // Messages left when the host loop stopped early (a fatal error while one was shown).
        for (VornHostMessage& m : incoming)
            delete[] m.buffer;
    }

    void Resize(uint32_t rows, uint32_t columns)
    {
        m_cfg.rownum = rows;
        m_cfg.colnum = columns;
        m_rows = rows;
        m_columns = columns;
        screen.assign((rows + 1) * columns, ' ');
        attrs.assign((rows + 1) * columns, 0);
    }

    // Configuration check, start values and LOCK-B, as the session's start does.
    bool StartLikeTheSession()
    {
        if (!CheckConfiguration())
            return false;
        Resize(m_rows, m_columns);
        ApplyCharset(static_cast<uint16_t>(m_cfg.charset));
        StartSessionCore();
        m_lock = VORN_UNLOCKED;
        SetLock(VORN_LOCK_B);
        return true;
    }

    // Queues a host message ('H' with the bytes, or another type without data).
    void Host(const std::string& bytes, int type = 'H')
    {
        VornHostMessage m;
        m.type = type;
        if (type == 'H' || type == 'B') {
            m.buffer = new uint8_t[bytes.size() ? bytes.size() : 1];
            std::memcpy(m.buffer, bytes.data(), bytes.size());
            m.length = static_cast<uint32_t>(bytes.size());
        }
        incoming.push_back(m);
    }

    // Runs the host thread's body until the queued messages are used up.
    void RunHost()
    {
        m_stopHost = false;
        if (!m_hostStarted) {
            m_hostStarted = true;
            if (!HostStart())
                return;
        }
        HostLoop();
        m_stopHost = false;  // the messages ran out; the terminal itself goes on
    }

    // The text of a screen row (the status row is row m_rows).
    std::string Row(uint32_t row) const
    {
        std::string s;
        for (uint32_t c = 0; c < m_columns; ++c) {
            const uint16_t ch = screen[row * m_columns + c];
            s += ch < 0x80 ? static_cast<char>(ch) : '?';
        }
        return s;
    }

    // ---- platform ----
    oslStatus RadioSend(const uint8_t* bytes, uint32_t count) override
    {
        sendAttempts.emplace_back(reinterpret_cast<const char*>(bytes), count);
        if (radio == Radio::Confirming || radio == Radio::ConfirmingButFailing)
            ++confirmations;
        if (radio == Radio::Failing || radio == Radio::ConfirmingButFailing)
            return OSL_WRITE_FAILED;
        sent.emplace_back(reinterpret_cast<const char*>(bytes), count);
        if (radio == Radio::Confirming)
            incomingAcks.push_back(1);
        return OSL_OK;
    }
    uint32_t RadioConfirmations() override { return confirmations; }
    oslStatus RadioReopen() override
    {
        ++radioOpens;
        return OSL_OK;
    }
    bool WaitHostMessage(VornHostMessage* out) override
    {
        // The connection's confirmations come first, as the receiver queued them inside the sends.
        if (deliverAcks && !incomingAcks.empty()) {
            incomingAcks.pop_front();
            out->type = 'R';
            out->buffer = nullptr;
            out->length = 0;
            return true;
        }
        if (incoming.empty())
            return false;
        *out = incoming.front();
        incoming.pop_front();
        return true;
    }
    void StartTimer(VornTimerId timer, uint32_t ms) override
    {
        timers[timer] = true;
        timerMs[timer] = ms;
    }
    void StopTimer(VornTimerId timer) override { timers[timer] = false; }
    void PlaySound(int32_t sound) override { sounds.push_back(sound); }
    void LogLine(const char* text) override
    {
        if (keepLog)
            log += std::string(text) + "\n";
    }
    void ConsoleText(const char* text) override { console += text; }
    uint64_t NowMs() override { return clockMs; }
    uint32_t Random() override { return randomValue; }
    void RequestRestart() override { ++restarts; }
    void WakeHostThread() override { ++wakes; }
    void EnableScanner(bool on) override { scanner = on; }
    void ViewToOrigin() override {}
    void SetWindowFontSize(uint32_t n) override { fontSizes.push_back(n); }
    void StatusAreaHide() override { statusShown = false; }
    void StatusAreaShow(bool focus) override { statusShown = true; }
    void StatusAreaClear() override
    {
        for (uint32_t c = 0; c < m_columns; ++c)
            screen[m_rows * m_columns + c] = ' ';
    }
    void NotifyCursor() override {}
    void NotifyScreen() override { ++screenNotices; }

    // ---- drawing on the grid ----
    void SetCursor(uint32_t row, uint32_t column) override {}
    void CaretVisible(bool on) override {}
    void SetForeground(uint32_t colour) override {}
    void SetBackground(uint32_t colour) override {}
    void DefaultColours() override {}
    void SetVideoAttribute(uint32_t word) override { m_attr = word; }
    void DefaultVideoAttribute() override { m_attr = 0; }
    uint32_t CharCellWidth(uint16_t ch) override { return ch == 0xFEFF ? 0 : (ch >= 0x1100 ? 2 : 1); }
    uint32_t CurrentVideoAttribute() override { return m_attr; }
    void SetWritePosition(uint32_t column, uint32_t row) override
    {
        m_writeRow = row > m_rows ? m_rows : row;
        m_writeCol = column;
    }
    void WriteRepeatedChar(uint16_t ch, uint32_t count) override
    {
        for (uint32_t i = 0; i < count && m_writeCol < m_columns; ++i)
            Put(ch);
    }
    void WriteChars(const uint16_t* text, uint32_t count) override
    {
        for (uint32_t i = 0; i < count && m_writeCol < m_columns; ++i)
            Put(text[i]);
    }

    // ---- what the test reads ----
    std::deque<VornHostMessage> incoming;
    std::deque<int> incomingAcks;
    bool deliverAcks = true;
    Radio radio = Radio::Confirming;
    uint32_t confirmations = 0;
    std::vector<std::string> sent;          // packets that went out
    std::vector<std::string> sendAttempts;  // every send, also the failed ones
    uint32_t radioOpens = 0;
    bool timers[VORN_TIMER_COUNT] = {};
    uint32_t timerMs[VORN_TIMER_COUNT] = {};
    std::vector<int32_t> sounds;
    std::vector<uint32_t> fontSizes;
    std::string log, console;
    bool keepLog = true;
    uint64_t clockMs = 1000;
    uint32_t randomValue = 12345;
    uint32_t restarts = 0, wakes = 0;
    uint32_t screenNotices = 0;   // complete host screens told to the voice add-on
    bool scanner = false;
    bool statusShown = false;
    std::vector<uint16_t> screen;
    std::vector<uint32_t> attrs;

private:
    void Put(uint16_t ch)
    {
        const size_t i = static_cast<size_t>(m_writeRow) * m_columns + m_writeCol;
        if (i < screen.size()) {
            screen[i] = ch;
            attrs[i] = m_attr;
        }
        ++m_writeCol;
    }
    bool m_hostStarted = false;
    uint32_t m_attr = 0;
    uint32_t m_writeRow = 0, m_writeCol = 0;
};
