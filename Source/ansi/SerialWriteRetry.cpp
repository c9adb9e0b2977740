/*
 * Sends a block to its end, with *written serving as both the result and the offset of the next
 * attempt, so each retry resumes after the bytes already taken.
 */
#include "ansi/SerialWriteRetry.h"

oslStatus Serial_WriteWithRetries(SerialWriteTarget& target, const uint8_t* data, uint32_t length, uint32_t* written)
{
    *written = 0;
    if (length == 0)
        return OSL_OK;
    if (data == nullptr)
        return OSL_BAD_PARAMETER;
    const uint32_t retries = target.Retries();
    uint32_t tries = 0;
    for (;;) {
        uint32_t n = 0;
        const oslStatus result = target.WriteOnce(data + *written, length - *written, &n);
        *written += n < length - *written ? n : length - *written;
        if (*written >= length && (result == OSL_OK || result == OSL_TIMED_OUT))
            return OSL_OK;
        // With retries 5, four timeouts go round again and the fifth asks; with 0 or 1 the first
        // timeout asks.
        if (result == OSL_TIMED_OUT && tries + 1 < retries) {
            ++tries;
            continue;
        }
        tries = 0;
        target.CloseForQuestion();
        const oslStatus answer = target.AskWriteError();
        target.ReopenAfterQuestion();
        if (answer != OSL_OK)
            return answer;
    }
}
