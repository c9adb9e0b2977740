// Fuzz target: a print job through the print server's write rule, to a printer and an operator that follow a
// script. The job is cut into blocks as the listener receives them; each block goes out with the retries and
// the write-error question. The printer must get every block in order, whole, except the part of a block the
// operator cancelled; a block is never reported written when part of it did not go; the question comes exactly when a
// write fails or the timed-out attempts are used up, with the port closed around it; and each attempt writes
// exactly the bytes not yet taken.
//
// Input: the retries setting, a 16-bit receive buffer size, a 32-bit seed for the receives, a 16-bit job length
// and the job, then the script: per attempt a byte (what the printer does and how much it takes), per question a
// byte (retry, cancel, or a box that fails). When the script ends the printer takes everything.
#include "ansi/SerialWriteRetry.h"

#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

class ScriptedPrinter : public SerialWriteTarget {
public:
    ScriptedPrinter(FuzzBytes* script, uint32_t retries) : m_script(script), m_retries(retries) {}

    oslStatus WriteOnce(const uint8_t* data, uint32_t length, uint32_t* written) override
    {
        FUZZ_CHECK(m_open);
        // After a failure that took everything and a retry there is nothing left to write.
        FUZZ_CHECK(length == m_left);
        // Each attempt starts where the printer's last one stopped.
        FUZZ_CHECK(data == m_block + (m_blockLength - m_left));
        ++m_attempts;
        const uint8_t b = m_script->Left() ? m_script->Byte() : 0;
        const uint8_t take = m_script->Left() ? m_script->Byte() : 0;
        uint32_t n = length;
        oslStatus result = OSL_OK;
        switch (b % 5) {
        case 0:
            break;
        case 1:
            result = OSL_TIMED_OUT;
            n = take % (length + 1);
            break;
        case 2:
            result = OSL_WRITE_FAILED;
            n = take % (length + 1);
            break;
        case 3:
            // A port that says it wrote more than it was given.
            result = (take & 1) ? OSL_TIMED_OUT : OSL_OK;
            n = length + take;
            break;
        default:
            // Success with part written: not a success for the rule.
            n = length > 1 ? take % length : 0;
            break;
        }
        const uint32_t taken = n < length ? n : length;
        printed.append(reinterpret_cast<const char*>(data), taken);
        m_left -= taken;
        *written = n;
        m_last = result;
        m_lastAll = m_left == 0;
        return result;
    }
    uint32_t Retries() override { return m_retries; }
    void CloseForQuestion() override
    {
        FUZZ_CHECK(m_open);
        m_open = false;
    }
    oslStatus AskWriteError() override
    {
        FUZZ_CHECK(!m_open);
        // Asked only when the last attempt failed, or timed out with every attempt the setting allows used.
        const bool timedOut = m_last == OSL_TIMED_OUT;
        FUZZ_CHECK(!(m_lastAll && (m_last == OSL_OK || timedOut)));
        if (timedOut) {
            FUZZ_CHECK(m_attempts == (m_retries > 1 ? m_retries : 1));
        }
        m_attempts = 0;
        ++questions;
        const uint8_t b = m_script->Left() ? m_script->Byte() : 0;
        return b % 3 == 0 ? OSL_OK : (b % 3 == 1 ? OSL_OPERATION_CANCELLED : OSL_SOFTWARE_ERROR);
    }
    void ReopenAfterQuestion() override
    {
        FUZZ_CHECK(!m_open);
        m_open = true;
    }

    void StartBlock(const uint8_t* block, uint32_t length)
    {
        m_block = block;
        m_blockLength = length;
        m_left = length;
        m_attempts = 0;
    }
    uint32_t Left() const { return m_left; }

    std::string printed;
    int questions = 0;

private:
    FuzzBytes* m_script;
    uint32_t m_retries;
    bool m_open = true;
    const uint8_t* m_block = nullptr;
    uint32_t m_blockLength = 0;
    uint32_t m_left = 0;
    uint32_t m_attempts = 0;  // since the block began or the last question
    oslStatus m_last = OSL_OK;
    bool m_lastAll = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBytes in(data, size);
    const uint32_t retries = in.Byte() % 8;
    const uint32_t bufferSize = 1 + in.U16() % 4096;
    FuzzReceives receives(in.U32(), bufferSize);
    const std::vector<uint8_t> job = in.Take(in.U16());
    ScriptedPrinter printer(&in, retries);
    std::string expected;
    for (size_t at = 0; at < job.size();) {
        const size_t n = receives.Next(job.size() - at);
        const uint8_t* block = job.data() + at;
        printer.StartBlock(block, static_cast<uint32_t>(n));
        uint32_t written = 12345;
        const int questions = printer.questions;
        const oslStatus result = Serial_WriteWithRetries(printer, block, static_cast<uint32_t>(n), &written);
        // Whole, or cut where the operator stopped it, and said so.
        FUZZ_CHECK(written == n - printer.Left());
        if (result == OSL_OK) {
            FUZZ_CHECK(written == n);
        } else {
            // Cut short by the operator (or the box), or a port that failed after taking everything.
            FUZZ_CHECK(printer.questions > questions);
            FUZZ_CHECK(result == OSL_OPERATION_CANCELLED || result == OSL_SOFTWARE_ERROR);
        }
        expected.append(reinterpret_cast<const char*>(block), written);
        at += n;
    }
    FUZZ_CHECK(printer.printed == expected);
    uint32_t written = 7;
    FUZZ_CHECK(Serial_WriteWithRetries(printer, job.data(), 0, &written) == OSL_OK && written == 0);
    FUZZ_CHECK(Serial_WriteWithRetries(printer, nullptr, 5, &written) == OSL_BAD_PARAMETER && written == 0);
    return 0;
}
