// The write rule of the serial services against a scripted port and operator: what each attempt is given, when
// the question comes (with the port closed around it) and what the block's result and written count say.
#include "serialservices/SerialWriteRetry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serialservices/SerialServicesTestSupport.h"

namespace {

::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new servicetest::Services);

// One attempt of the script: the result the port gives and how many of the offered bytes it takes.
struct Attempt {
    oslStatus result;
    // May exceed the bytes offered, to play a port that overstates its count.
    uint32_t takes;
};

// Plays both the port and the operator from two lists, and records what it was offered, what it
// took and how often it was asked. m_open follows the close and reopen calls, so a write or a
// question at the wrong moment fails inside the call that made it.
class ScriptedPort : public SerialWriteTarget {
public:
    ScriptedPort(std::vector<Attempt> attempts, std::vector<oslStatus> answers, uint32_t retries)
        : m_attempts(std::move(attempts)), m_answers(std::move(answers)), m_retries(retries)
    {
    }
    oslStatus WriteOnce(const uint8_t* data, uint32_t length, uint32_t* written) override
    {
        EXPECT_TRUE(m_open) << "a write while the question had the port closed";
        offered.push_back(std::string(reinterpret_cast<const char*>(data), length));
        // Past the end of the script an attempt succeeds in full, so a surplus write ends the
        // block and shows up as an extra entry in offered.
        const Attempt a = m_next < m_attempts.size() ? m_attempts[m_next++] : Attempt{OSL_OK, length};
        *written = a.takes;
        // Cut to the bytes offered: an attempt that claims 60 of 6 appends 6, where taking 60
        // would read beyond the block.
        printed.append(reinterpret_cast<const char*>(data), a.takes < length ? a.takes : length);
        return a.result;
    }
    uint32_t Retries() override { return m_retries; }
    void CloseForQuestion() override
    {
        EXPECT_TRUE(m_open);
        m_open = false;
    }
    oslStatus AskWriteError() override
    {
        EXPECT_FALSE(m_open) << "the question came with the port open";
        ++questions;
        // The count is already raised, so question 1 takes answer 0. Once the answers run out the
        // operator cancels, which keeps a writer that asks too often from being told to retry
        // forever.
        return questions <= m_answers.size() ? m_answers[questions - 1] : OSL_OPERATION_CANCELLED;
    }
    void ReopenAfterQuestion() override { m_open = true; }

    std::vector<std::string> offered;  // the bytes each attempt was given
    std::string printed;
    size_t questions = 0;

private:
    std::vector<Attempt> m_attempts;
    std::vector<oslStatus> m_answers;
    uint32_t m_retries;
    size_t m_next = 0;
    bool m_open = true;
};

TEST(SerialWriteRetry, EachAttemptGetsTheRestAndTheQuestionComesOnlyWhenTheRuleSaysSo)
{
    struct Case {
        const char* name;
        uint32_t retries;
        std::vector<Attempt> attempts;
        std::vector<oslStatus> answers;
        oslStatus result;
        uint32_t written;
        std::vector<std::string> offered;
        size_t questions;
    };
    const std::string block = "ABCDEF";
    // In the case with 2 retries, two timeouts take A and B and use up the tries, so the question
    // comes. The OSL_OK answer starts a new count: the third timeout takes C without a second
    // question, and the last attempt takes DEF, giving 1 + 1 + 1 + 3 = 6 written. In the cancel
    // case the failing attempt's byte still counts: 2 + 1 = 3.
    const std::vector<Case> cases = {
        {"all at once", 3, {{OSL_OK, 6}}, {}, OSL_OK, 6, {"ABCDEF"}, 0},
        {"a timeout that took the rest is done", 3, {{OSL_TIMED_OUT, 6}}, {}, OSL_OK, 6, {"ABCDEF"}, 0},
        {"timeouts go on with the rest while tries are left", 3, {{OSL_TIMED_OUT, 2}, {OSL_TIMED_OUT, 1}, {OSL_OK, 3}},
         {}, OSL_OK, 6, {"ABCDEF", "CDEF", "DEF"}, 0},
        {"the tries used up ask, and a retry starts counting again", 2,
         {{OSL_TIMED_OUT, 1}, {OSL_TIMED_OUT, 1}, {OSL_TIMED_OUT, 1}, {OSL_OK, 3}}, {OSL_OK}, OSL_OK, 6,
         {"ABCDEF", "BCDEF", "CDEF", "DEF"}, 1},
        {"a failure asks at once; cancel ends the block with what went", 5, {{OSL_TIMED_OUT, 2}, {OSL_ERROR, 1}},
         {OSL_OPERATION_CANCELLED}, OSL_OPERATION_CANCELLED, 3, {"ABCDEF", "CDEF"}, 1},
        {"a message box that fails ends the block as it said", 5, {{OSL_ERROR, 0}}, {OSL_ERROR}, OSL_ERROR, 0,
         {"ABCDEF"}, 1},
        {"a port that claims more than it was given is cut to the block", 1, {{OSL_OK, 60}}, {}, OSL_OK, 6,
         {"ABCDEF"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port(c.attempts, c.answers, c.retries);
        // No case expects 99, so a count that was never set fails the comparison.
        uint32_t written = 99;
        EXPECT_EQ(Serial_WriteWithRetries(port, reinterpret_cast<const uint8_t*>(block.data()),
                                          static_cast<uint32_t>(block.size()), &written),
                  c.result);
        EXPECT_EQ(written, c.written);
        // The printed bytes must be exactly the start of the block, which catches a byte skipped
        // or sent twice even when the count is right.
        EXPECT_EQ(port.printed, block.substr(0, c.written));
        EXPECT_EQ(port.offered, c.offered);
        EXPECT_EQ(port.questions, c.questions);
    }
}

// One port serves both calls, so the empty records at the end cover the zero length and the null
// data together.
TEST(SerialWriteRetry, NothingToWriteTouchesNoPortAndNoDataIsRefused)
{
    ScriptedPort port({}, {}, 3);
    uint32_t written = 99;
    const uint8_t byte = 'x';
    EXPECT_EQ(Serial_WriteWithRetries(port, &byte, 0, &written), OSL_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Serial_WriteWithRetries(port, nullptr, 4, &written), OSL_BAD_PARAMETER);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(port.offered.empty());
    EXPECT_EQ(port.questions, 0u);
}

}  // namespace
