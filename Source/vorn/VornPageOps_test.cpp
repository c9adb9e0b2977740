#include "vorn/VornPageOps.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/charmap/charmapTestSupport.h"
#include "vorn/VornFieldOps.h"
#include "vorn/VornTestGrid.h"

namespace {

class VornPageOpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(charmap_test::Restart(), OSL_OK); }
    static void TearDownTestSuite() { fin_chs(); }
    void TearDown() override
    {
        for (VornField*& f : page.fields) {
            delete f;
            f = nullptr;
        }
    }
    VornGrid grid{24, 80};
    VornGridOwner owner{&grid};
    VornPage page;

    VornField* Add(int32_t n, uint32_t row, uint32_t col, uint32_t len, uint8_t s, uint8_t f, const char* text)
    {
        VornField* field = new VornField(&owner, n, row, col, len);
        field->SetCharsetPair(8, owner.partners);
        VornField_SetSF(field, s, f);
        VornField_SetHostText(field, (const uint8_t*)text, (uint32_t)strlen(text));
        page.fields[n] = field;
        return field;
    }
};

TEST_F(VornPageOpsTest, FieldOrderByPositionAndByNumber)
{
    // Field numbers deliberately out of screen order; 4 is switched off, 6 is serial, 8 is fixed.
    Add(5, 1, 10, 4, VORN_TYPE_ENTRY, 0, "");
    Add(2, 3, 0, 4, VORN_TYPE_ENTRY, 0, "");
    Add(7, 1, 40, 4, VORN_TYPE_ENTRY, 0, "");
    Add(4, 2, 0, 4, VORN_TYPE_ENTRY, VORN_ATTR_FIELD_OFF >> 8, "");
    Add(6, 2, 20, 4, VORN_TYPE_ENTRY, 0, "")->attributes |= VORN_ATTR_SERIAL;
    Add(8, 0, 0, 4, VORN_TYPE_FIXED, 0, "X");
    const struct { int32_t from; int dir; bool byPosition; int32_t next; } cases[] = {
        {5, +1, true, 7}, {7, +1, true, 2}, {2, +1, true, 5},   // right, then below, then wrap
        {5, -1, true, 2}, {7, -1, true, 5},
        {2, +1, false, 5}, {5, +1, false, 7}, {7, +1, false, 2}, // by number, wrapping after 207
        {2, -1, false, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VornPage_NextField(&page, c.from, 0, 0, c.dir, c.byPosition), c.next)
            << c.from << " " << c.dir << " " << c.byPosition;
    EXPECT_EQ(VornPage_FirstField(&page, true), 5);
    EXPECT_EQ(VornPage_FirstField(&page, false), 2);
    // From a cursor position without a current field: the next field at or after it.
    EXPECT_EQ(VornPage_NextField(&page, -1, 1, 11, +1, true), 7);
    EXPECT_EQ(VornPage_FieldAt(&page, 1, 13), page.fields[5]);
    EXPECT_EQ(VornPage_FieldAt(&page, 1, 14), nullptr);
}

TEST_F(VornPageOpsTest, PrintTextPlacesFieldsAtTheirRowsAndColumns)
{
    Add(1, 0, 2, 5, VORN_TYPE_FIXED, 0, "Name");
    Add(2, 0, 10, 4, VORN_TYPE_ENTRY, 0, "AB");
    Add(3, 2, 1, 3, VORN_TYPE_ENTRY | VORN_ATTR_ECHO_N, 0, "pw");
    Add(4, 1, 0, 3, VORN_TYPE_FIXED, VORN_ATTR_FIELD_OFF >> 8, "off");
    Add(5, 2, 6, 3, VORN_TYPE_FIXED, 0x10, "A@[");     // blinking: '@'..'`' are control characters
    Add(6, 5, 0, 3, VORN_TYPE_FIXED, 0, "cut");        // below the row limit
    auto text = VornPage_PrintText(&page, 4, 1, '.', false);
    // Echo-off text as '*', empty entry cells as the fill, 'A' '@' '[' of the blinking field as 1, 0, 0x1B;
    // after the last field a CR and line feeds down to row 4 + 1.
    static const char16_t expect_[] = u"\n  Name    AB..\r\n\n **.  \x01\0\x1b\r\n\n\n";
    std::u16string expect(expect_, sizeof expect_ / 2 - 1);
    EXPECT_EQ(std::u16string(text.begin(), text.end()), expect);
    text = VornPage_PrintText(&page, 1, 0, '.', true);
    EXPECT_EQ(std::u16string(text.begin(), text.end()), u"  Name    AB..\n");
}

} // namespace
