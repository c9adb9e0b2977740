/*
 * Checks the name lookup at both ends of the table, at two entries inside it and outside its
 * range.
 */
#include "foundation/util/oslStatus.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(oslStatusName, NamesTheTableAndUndefinedBeyondIt)
{
    struct Case { oslStatus code; const char* name; };
    // 36 is the first value past OSL_NOT_READY; -1 and 0x7fffffff try a negative and the largest
    // code.
    const Case cases[] = {
        {OSL_OK, "OK"},
        {OSL_ERROR, "ERROR"},
        {OSL_SETPRIORITY_FAILED, "SetPriority Failed"},
        {OSL_MESSAGE_UNDELIVERABLE, "Message Undeliverable"},
        {OSL_NOT_READY, "Not Ready"},
        {36, "Undefined Error"},
        {-1, "Undefined Error"},
        {0x7fffffff, "Undefined Error"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, oslStatusName(c.code)) << "code " << c.code;
}
