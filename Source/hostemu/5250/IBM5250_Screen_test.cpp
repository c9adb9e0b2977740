// The 5250 screen's format table: creating fields and their end attributes, removing ranges, the searches, the
// saved error line and the roll.
#include "hostemu/5250/IBM5250_Screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const uint8_t kInput[2] = {0x40, 0x00};

struct Row {
    uint32_t position;
    uint8_t number;
    uint8_t attribute;
    uint8_t flags;
    bool operator==(const Row& o) const
    {
        return position == o.position && number == o.number && attribute == o.attribute && flags == o.flags;
    }
};

std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << "{" << r.position << ", #" << int(r.number) << ", a=" << std::hex << int(r.attribute) << ", f="
              << int(r.flags) << std::dec << "}";
}

std::vector<Row> Table(const IBM5250_Screen& s)
{
    std::vector<Row> rows;
    for (IBM5250_Attr* r = s.FirstField(); r; r = r->Next()) {
        rows.push_back({r->position, r->number, r->attribute, static_cast<uint8_t>(r->flags & 0x03)});
    }
    return rows;
}

// Every record's cell is marked and holds its attribute; no other cell is marked; the table is ascending.
void ExpectConsistent(IBM5250_Screen& s)
{
    std::vector<bool> marked(s.Size(), false);
    uint32_t previous = 0;
    bool first = true;
    for (IBM5250_Attr* r = s.FirstField(); r; r = r->Next()) {
        ASSERT_LT(r->position, s.Size());
        if (!first) {
            EXPECT_GT(r->position, previous);
        }
        first = false;
        previous = r->position;
        marked[r->position] = true;
        EXPECT_TRUE(s.IsAttributeCell(r->position)) << r->position;
        EXPECT_EQ(s.Plane(0)[r->position], r->attribute) << r->position;
    }
    for (uint32_t p = 0; p < s.Size(); ++p) {
        if (!marked[p]) {
            EXPECT_FALSE(s.IsAttributeCell(p)) << p;
        }
    }
}

TEST(IBM5250Screen, StartFieldMakesTheFieldAndItsEndAttribute)
{
    IBM5250_Screen s(80, 24);
    s.SetBufferAddress(100);
    IBM5250_Attr* f = s.CreateField(100, 0x24, false, false, 10, kInput, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Table(s), (std::vector<Row>{{100, 1, 0x24, 0}, {111, 0, 0x20, IBM5250_Attr::FLAG_END}}));
    EXPECT_EQ(s.m_endOfLastField, 111u);
    EXPECT_EQ(s.BufferAddress(), 101u);
    EXPECT_EQ(s.m_highestField, 1);
    ExpectConsistent(s);

    // The same position again: only the look and the format word change.
    const uint8_t mdt[2] = {0x48, 0x20};
    EXPECT_EQ(s.CreateField(100, 0x22, false, false, 10, mdt, 0), f);
    EXPECT_EQ(f->number, 1);
    EXPECT_EQ(f->attribute, 0x22);
    EXPECT_TRUE(f->IsMdt());
    EXPECT_TRUE(f->IsMonocase());
    EXPECT_EQ(s.FieldCount(), 2);
    ExpectConsistent(s);
}

TEST(IBM5250Screen, FieldsNumberInScreenOrderAndNoEndPastTheBuffer)
{
    IBM5250_Screen s(80, 24);
    ASSERT_NE(s.CreateField(400, 0x20, false, false, 5, kInput, 0), nullptr);
    ASSERT_NE(s.CreateField(200, 0x20, false, false, 5, kInput, 0), nullptr);
    // Ends at or beyond the last cell: no end attribute.
    ASSERT_NE(s.CreateField(1910, 0x20, false, false, 9, kInput, 0), nullptr);
    ASSERT_NE(s.CreateField(1900, 0x21, false, false, 0xFFFF, nullptr, 0), nullptr);
    EXPECT_EQ(Table(s), (std::vector<Row>{{200, 1, 0x20, 0},
                                          {206, 0, 0x20, 2},
                                          {400, 1, 0x20, 0},
                                          {406, 0, 0x20, 2},
                                          {1900, 0, 0x21, 0},
                                          {1910, 2, 0x20, 0}}));
    EXPECT_EQ(s.CreateField(1920, 0x20, false, false, 5, kInput, 0), nullptr);
    ExpectConsistent(s);
}

TEST(IBM5250Screen, NewInputFieldSwallowsTheRecordsInsideIt)
{
    IBM5250_Screen s(80, 24);
    ASSERT_NE(s.CreateAttribute(105, 0x22, false, false), nullptr);
    ASSERT_NE(s.CreateAttribute(108, 0x20, false, false), nullptr);
    ASSERT_NE(s.CreateAttribute(111, 0x2C, false, false), nullptr);
    ASSERT_NE(s.CreateField(100, 0x24, false, false, 10, kInput, 0), nullptr);
    // 105 and 108 lie inside the field and go; 111 becomes its end attribute.
    EXPECT_EQ(Table(s), (std::vector<Row>{{100, 1, 0x24, 0}, {111, 0, 0x20, 2}}));
    ExpectConsistent(s);
}

TEST(IBM5250Screen, RemovingAFieldRenumbersWhatIsLeft)
{
    IBM5250_Screen s(80, 24);
    s.CreateField(100, 0x20, false, false, 5, kInput, 0);
    s.CreateField(200, 0x20, false, false, 5, kInput, 0);
    ASSERT_EQ(s.m_highestField, 2);
    // The second field and its end attribute go: no input field follows, so the highest number is 1.
    s.RemoveFieldsInRange(200, 206);
    EXPECT_EQ(s.m_highestField, 1);
    EXPECT_EQ(Table(s), (std::vector<Row>{{100, 1, 0x20, 0}, {106, 0, 0x20, 2}}));
    // Removing only the first field's end attribute leaves it without a number.
    s.RemoveFieldsInRange(106, 0);
    EXPECT_EQ(Table(s), (std::vector<Row>{{100, 0, 0x20, 0}}));
    // Removing an input field takes the end flag off the attribute that ended it.
    s.CreateField(300, 0x20, false, false, 5, kInput, 0);
    s.RemoveFieldsInRange(300, 0);
    EXPECT_EQ(Table(s), (std::vector<Row>{{100, 0, 0x20, 0}, {306, 0, 0x20, 0}}));
    EXPECT_EQ(s.RemoveField(nullptr), OSL_BAD_PARAMETER);
    IBM5250_Attr stray(5, nullptr, 0, 0, 0x20, 0, 0, &s);
    EXPECT_EQ(s.RemoveField(&stray), OSL_NOT_FOUND);
    ExpectConsistent(s);
}

TEST(IBM5250Screen, ResetFormatTableKeepsTheAttributesButNoInputField)
{
    IBM5250_Screen s(80, 24);
    const uint8_t mdt[2] = {0x48, 0x00};
    s.CreateField(100, 0x24, false, false, 10, mdt, 3);
    s.m_resequence = 1;
    s.m_sohReserved = 9;
    s.SetInsertCursor(50);
    s.ResetFormatTable();
    EXPECT_EQ(Table(s), (std::vector<Row>{{100, 0, 0x24, 0}, {111, 0, 0x20, 0}}));
    EXPECT_EQ(s.FirstInputField(), nullptr);
    EXPECT_EQ(s.m_resequence, 0);
    EXPECT_EQ(s.m_sohReserved, 0);
    EXPECT_EQ(s.m_highestField, 0);
    EXPECT_EQ(s.InsertCursor(), s.Size());
    EXPECT_EQ(s.CursorOffset(), 0u);
    EXPECT_EQ(s.FirstField()->ffw[0], 0x60);
    ExpectConsistent(s);
}

TEST(IBM5250Screen, MdtAndClearingFollowBypass)
{
    IBM5250_Screen s(80, 24);
    const uint8_t open[2] = {0x48, 0x00};
    const uint8_t bypass[2] = {0x68, 0x00};
    s.CreateField(10, 0x20, false, false, 3, open, 0);
    s.CreateField(20, 0x20, false, false, 3, bypass, 0);
    s.CreateAttribute(30, 0x22, false, false);
    for (uint32_t p : {11u, 12u, 21u, 22u, 31u}) {
        s.Plane(0)[p] = 0xC1;
    }
    s.ClearUnprotectedFields();
    EXPECT_EQ(s.Plane(0)[11], 0);
    EXPECT_EQ(s.Plane(0)[21], 0xC1);
    EXPECT_EQ(s.Plane(0)[31], 0xC1) << "output text is not a field's data";
    s.ResetMdtUnprotected();
    EXPECT_FALSE(s.FindFieldAt(10)->IsMdt());
    EXPECT_TRUE(s.FindFieldAt(20)->IsMdt());
    s.ResetAllMdt();
    EXPECT_FALSE(s.FindFieldAt(20)->IsMdt());
}

TEST(IBM5250Screen, SearchesByPositionAndNumber)
{
    IBM5250_Screen s(80, 24);
    for (uint32_t p : {100u, 200u, 300u}) {
        s.CreateField(p, 0x20, false, false, 5, kInput, 0);
    }
    EXPECT_EQ(s.FindFieldAt(200)->number, 2);
    EXPECT_EQ(s.FindFieldAt(100)->number, 1);  // backwards from the cursor
    EXPECT_EQ(s.FindFieldAt(150), nullptr);
    EXPECT_EQ(s.FieldAfter(IBM5250_Screen::kBeforeStart)->position, 100u);
    EXPECT_EQ(s.FieldAfter(100)->position, 106u);
    EXPECT_EQ(s.FieldAfter(306), nullptr);
    IBM5250_Attr* third = s.FindFieldAt(300);
    // From the third field onwards, then round from the head.
    EXPECT_EQ(s.FindFieldByNumber(1, third)->position, 100u);
    EXPECT_EQ(s.FindFieldByNumber(3, third)->position, 300u);
    EXPECT_EQ(s.FindFieldByNumber(0, third), nullptr);
    EXPECT_EQ(s.FindFieldByNumber(4, third), nullptr);
}

TEST(IBM5250Screen, ErrorLineSavedAndRestored)
{
    IBM5250_Screen s(80, 24);
    const uint32_t line = 23 * 80;
    s.CreateAttribute(line + 4, 0x22, false, false);
    s.Plane(0)[line + 10] = 0xC1;
    ASSERT_EQ(s.SaveErrorLine(), OSL_OK);
    EXPECT_EQ(Table(s), (std::vector<Row>{{line, 0, 0x20, 0}}));
    s.Plane(0)[line + 10] = 0xC2;
    ASSERT_EQ(s.RestoreErrorLine(), OSL_OK);
    EXPECT_EQ(Table(s), (std::vector<Row>{{line + 4, 0, 0x22, 0}}));
    EXPECT_EQ(s.Plane(0)[line + 10], 0xC1);
    ExpectConsistent(s);
    s.m_errorRow = 0;
    EXPECT_EQ(s.SaveErrorLine(), OSL_BAD_PARAMETER);
    s.m_errorRow = 25;
    EXPECT_EQ(s.SaveErrorLine(), OSL_BAD_PARAMETER);
}

TEST(IBM5250Screen, RollArgumentsAndInputFieldsInTheWay)
{
    struct Case {
        int32_t top, bottom;
        uint8_t control;
        oslStatus result;
    };
    const Case cases[] = {
        {5, 7, 0x03, OSL_BAD_PARAMETER},   // three lines over a range of two
        {0, 10, 0x01, OSL_BAD_PARAMETER},  // top 0
        {23, 23, 0x01, OSL_BAD_PARAMETER}, // top on the last roll line
        {2, 24, 0x01, OSL_BAD_PARAMETER},  // bottom beyond the roll area
        {2, 10, 0x80, OSL_BAD_PARAMETER},  // no lines
        {2, 10, 0x81, OSL_BAD_DATA},       // down: line 10 gets overwritten and holds an input field
        {5, 12, 0x01, OSL_BAD_DATA},       // up: lines 5 to 11 get overwritten
        {11, 20, 0x02, OSL_OK},            // up below the field
    };
    for (const Case& c : cases) {
        IBM5250_Screen s(80, 24);
        s.CreateField(9 * 80 + 5, 0x20, false, false, 5, kInput, 0);  // line 10
        const std::vector<Row> before = Table(s);
        EXPECT_EQ(s.Roll(c.top, c.bottom, c.control), c.result) << c.top << "-" << c.bottom;
        if (c.result != OSL_OK) {
            EXPECT_EQ(Table(s), before);
        }
    }
}

TEST(IBM5250Screen, RollMovesTextAndAttributes)
{
    IBM5250_Screen s(80, 24);
    auto line = [](int l) { return static_cast<uint32_t>(l - 1) * 80; };
    s.CreateAttribute(line(3) + 2, 0x22, false, false);
    s.Plane(0)[line(3) + 3] = 0xC1;
    s.CreateAttribute(line(6) + 0, 0x2C, false, false);  // falls out at the bottom
    s.Plane(0)[line(6) + 1] = 0xC2;
    ASSERT_EQ(s.Roll(3, 6, 0x82), OSL_OK);  // down two lines
    EXPECT_EQ(Table(s), (std::vector<Row>{{line(5) + 2, 0, 0x22, 0}}));
    EXPECT_EQ(s.Plane(0)[line(5) + 3], 0xC1);
    // The vacated line keeps its text, but not the attribute that moved away.
    EXPECT_EQ(s.Plane(0)[line(3) + 3], 0xC1);
    EXPECT_EQ(s.Plane(0)[line(3) + 2], 0);
    ExpectConsistent(s);
    ASSERT_EQ(s.Roll(2, 5, 0x03), OSL_OK);  // up three lines, back to line 2
    EXPECT_EQ(Table(s), (std::vector<Row>{{line(2) + 2, 0, 0x22, 0}}));
    ExpectConsistent(s);
}

TEST(IBM5250Screen, MarkersNameWhatIsSet)
{
    IBM5250_Screen s(80, 24);
    const uint8_t ffw[2] = {0x2F, 0xA5};  // bypass, MDT, signed numeric; auto-enter, monocase, zero fill
    IBM5250_Attr* f = s.CreateField(10, 0x27, false, false, 4, ffw, 0);
    char text[128];
    f->Markers(text, sizeof text);
    EXPECT_STREQ(text, "MDT  Bold NDsp SNum Mono Byps ZRFL Xmit Rvrs Ulin ");
    char small[12];
    f->Markers(small, sizeof small);
    EXPECT_STREQ(small, "MDT  Bold ");
    f = s.FindFieldAt(15);
    f->Markers(text, sizeof text);
    EXPECT_STREQ(text, "Disp Byps EndA ");
}

}  // namespace
