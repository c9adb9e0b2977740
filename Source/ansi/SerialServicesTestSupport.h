// For the serial-service tests only: shell commands run on the build machine (the print clients), answers to
// the write-error question chosen by the test, and the serial.<p> settings a test writes first.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "ansi/ANSITermTestSupport.h"
#include "foundation/osl/UnixCommandTestSupport.h"
#include "foundation/serial/oslSerialTask.h"
#include "foundation/util/TestRunSupport.h"

namespace servicetest {

// A Unix path as the Win32 program sees it (drive Z: is the root).
inline std::string DosPath(const std::string& unixPath)
{
    std::string dos = "Z:" + unixPath;
    for (char& c : dos)
        if (c == '/')
            c = '\\';
    return dos;
}

// Runs a shell command on the build machine. Wine gives no end of a Unix process to wait for, so the shell
// leaves a mark when the command is done; with wait the call returns once it is there (or after 60 s: false).
// The command may hold single quotes but no double quotes.
inline bool RunShell(const std::string& command, bool wait)
{
    static int calls = 0;
    const std::string mark = testrun::HostTempPath("shell-" + std::to_string(++calls));
    const std::string line = "/bin/sh -c \"" + command + "; : > " + mark + "\"";
    if (!osltest::StartUnixCommand(line))
        return false;
    if (!wait)
        return true;
    const std::string dos = DosPath(mark);
    const bool done = ansitest::WaitFor([&] { return GetFileAttributesA(dos.c_str()) != INVALID_FILE_ATTRIBUTES; },
                                        60000);
    DeleteFileA(dos.c_str());
    return done;
}

// Writes bytes into a file of the build machine (for a print client to send).
inline bool WriteUnixFile(const std::string& unixPath, const std::string& bytes)
{
    FILE* f = std::fopen(DosPath(unixPath).c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A loopback TCP port that nothing listens on now.
inline uint16_t FreePort()
{
    conntest::LoopbackPeer probe;
    return probe.port;
}

// The write-error question, answered by the test: each question waits until the test gives an answer.
class QuestionLinks : public oslSerialTaskLinks {
public:
    oslStatus MessagePopup(const char* text, uint32_t length, uint32_t kind) override
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_questions.push_back(std::string(text, length) + "/" + std::to_string(kind));
        m_changed.notify_all();
        m_changed.wait_for(hold, std::chrono::seconds(60), [&] { return !m_answers.empty(); });
        if (m_answers.empty())
            return OSL_OPERATION_CANCELLED;
        const oslStatus answer = m_answers.front();
        m_answers.erase(m_answers.begin());
        return answer;
    }
    // Waits until n questions were asked.
    bool WaitForQuestions(size_t n, int ms = 30000)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::milliseconds(ms), [&] { return m_questions.size() >= n; });
    }
    void Answer(oslStatus answer)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_answers.push_back(answer);
        m_changed.notify_all();
    }
    // Answers given but not yet taken are forgotten.
    void ClearAnswers()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_answers.clear();
    }
    std::vector<std::string> Questions()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_questions;
    }

private:
    std::mutex m_lock;  // guards both lists
    std::condition_variable m_changed;
    std::vector<std::string> m_questions;
    std::vector<oslStatus> m_answers;
};

// Clears serial.<p> and writes the line settings every service test starts from.
inline void SerialSettings(int p, uint32_t flowControl, uint32_t outputTimeout, uint32_t retries, uint32_t buffer)
{
    cfgKey k;
    const std::string tree = "serial." + std::to_string(p);
    cfg_parseKey(&k, tree.c_str());
    cfg_resetKey(&k);
    ansitest::PutUint((tree + ".flowctrl").c_str(), flowControl);
    ansitest::PutUint((tree + ".outputtmo").c_str(), outputTimeout);
    ansitest::PutUint((tree + ".retries").c_str(), retries);
    ansitest::PutUint((tree + ".buffer").c_str(), buffer);
}

}  // namespace servicetest
