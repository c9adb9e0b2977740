// Host-defined form definitions, the store of ten forms and the reply text, without a session.
#include "ansi/ANSIForm.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string A(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Parses and installs; 0 or the error report's code.
int Load(ANSIFormStore& store, const std::string& definition, ANSIForm** shown = nullptr)
{
    ANSIForm form;
    int error = ANSIParseForm(U(definition), 24, 80, &form);
    if (error != 0)
        return error;
    if (form.flags & (ANSI_FORM_UPDATE | ANSI_FORM_LOAD | ANSI_FORM_DELETE | ANSI_FORM_M))
        form.flags &= ~ANSI_FORM_RECALL;
    ANSIForm* show = nullptr;
    error = store.Install(std::move(form), 80, &show);
    if (shown != nullptr)
        *shown = show;
    return error;
}

TEST(ANSIForm, EveryMalformedDefinitionGetsItsErrorCode)
{
    const struct {
        const char* definition;
        int error;
    } cases[] = {
        {"", 2},                              // no form name
        {":E:{a:1:1:5}", 3},                  // an empty name
        {"ORDER", 4},                         // nothing after the name
        {"ORDER:", 5},                        // fields needed, none given
        {"ORDER:E", 5},
        {"ORDER::", 6},                       // an empty field piece
        {"ORDER::{a:1:1:5}:", 6},
        {"ORDER::a:1:1:5", 7},                // not in braces
        {"ORDER::{a:1:1:5", 7},               // a brace that never closes
        {"ORDER::{a}", 8},                    // nothing after the field name
        {"ORDER::{a:}", 9},                   // an empty row
        {"ORDER::{a:1}", 10},                 // nothing after the row
        {"ORDER::{a:1:}", 11},                // an empty column
        {"ORDER::{a:1:2}", 12},               // nothing after the column
        {"ORDER::{a:2:5:}", 13},              // no length and no value
        {"ORDER::{a:2:5:0:E}", 13},
        {"ORDER::{a:2:5:-4}", 13},            // a negative length is none
        {"ORDER:R", 14},                      // recall, update and delete need the form stored
        {"ORDER:U:{a:1:1:5}", 14},
        {"ORDER:D", 14},
        {"ORDER::{:1:1:5:D}", 15},            // a deletion without a name
    };
    for (const auto& c : cases) {
        ANSIFormStore store;
        EXPECT_EQ(Load(store, c.definition), c.error) << c.definition;
        EXPECT_EQ(store.Count(), 0u) << c.definition;
    }
}

TEST(ANSIForm, FieldsAreClampedToThePageAndSortedByPosition)
{
    ANSIForm form;
    ASSERT_EQ(ANSIParseForm(U("F::{late:99:5:10:E}:{wide:23:75:100:E}:{b:2:5:10:E}:{a:0:0:0::Qty\\:}:{z:-3:200:5}"),
                            24, 80, &form),
              0);
    ASSERT_EQ(form.fields.size(), 5u);
    const struct {
        const char* name;
        int row, column, length;
    } expect[] = {
        {"a", 0, 0, 4},       // length from the value "Qty:"
        {"z", 0, 79, 5},      // row and column clamped into the page
        {"b", 2, 5, 10},
        {"late", 23, 5, 10},  // row 99 on a 24-row page
        {"wide", 23, 75, 5},  // cut at the last cell of the page
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(A(form.fields[i].name), expect[i].name);
        EXPECT_EQ(form.fields[i].row, expect[i].row) << expect[i].name;
        EXPECT_EQ(form.fields[i].column, expect[i].column) << expect[i].name;
        EXPECT_EQ(form.fields[i].length, expect[i].length) << expect[i].name;
    }
    EXPECT_EQ(A(form.fields[0].value), "Qty:");
    // Escapes that run past the end of the text are kept as they are, never read beyond it.
    ANSIForm tail;
    ASSERT_EQ(ANSIParseForm(U("T::{t:1:1:8::ab\\x4}:{u:2:1:3::c\\}"), 24, 80, &tail), 0);
    EXPECT_LE(tail.fields[0].value.size(), 8u);
    // A view-only form has no input fields; flag letters count in either case.
    ANSIForm view;
    ASSERT_EQ(ANSIParseForm(U("V:v:{i:1:1:5:e}"), 24, 80, &view), 0);
    EXPECT_EQ(view.flags, ANSI_FORM_VIEW);
    EXPECT_EQ(view.fields[0].flags & ANSI_FF_INPUT, 0u);
}

TEST(ANSIForm, TheStoreKeepsTenFormsAndDropsTheLeastRecentlyUsed)
{
    ANSIFormStore store;
    for (int i = 0; i <= 10; ++i)
        ASSERT_EQ(Load(store, "F" + std::to_string(i) + "::{a:1:1:5:E}"), 0);
    ASSERT_EQ(store.Count(), 10u);
    EXPECT_EQ(store.Find(U("F0")), nullptr) << "the eleventh form pushed out the first";
    // Recall shows a stored form without changing the order; load-only puts a form at the head unshown.
    ANSIForm* shown = nullptr;
    ASSERT_EQ(Load(store, "F1:R", &shown), 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(A(shown->name), "F1");
    ASSERT_EQ(Load(store, "NEW:L:{a:1:1:5:E}", &shown), 0);
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(store.Find(U("F1")), nullptr) << "the recall did not make F1 recent";
    EXPECT_EQ(A(store.Names().front()), "NEW");
    // Update: a field of the same name replaced, one deleted, one added; the form moves to the head and shows.
    ASSERT_EQ(Load(store, "F5:U:{a:4:1:7:E}:{b:5:1:3:E}", &shown), 0);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->fields.size(), 2u);
    EXPECT_EQ(shown->fields[0].row, 4);
    EXPECT_EQ(shown->fields[0].length, 7);
    ASSERT_EQ(Load(store, "F5:U:{b:0:0:1:D}", &shown), 0);
    EXPECT_EQ(shown->fields.size(), 1u);
    EXPECT_EQ(A(store.Names().front()), "F5");
    // Delete removes it.
    ASSERT_EQ(Load(store, "F5:D", &shown), 0);
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(store.Find(U("F5")), nullptr);
}

TEST(ANSIForm, TheReplyCarriesTheCursorAndTheChangedFieldsWithTheirEscapes)
{
    ANSIForm form;
    ASSERT_EQ(ANSIParseForm(U("ORDER::{qty:2:5:4:E}:{item:3:5:10:E}:{note:4:5:5:E}:{id:5:5:3:T:A7}"), 24, 80, &form), 0);
    form.fields[0].value = u"12";
    form.fields[0].modified = true;
    form.fields[1].value = std::u16string(u"a:b") + char16_t(0xE9) + char16_t(0x07);
    form.fields[1].modified = true;
    form.fields[1].cursor = 5;
    form.current = 1;
    const std::u16string text = ANSIFormReplyText(&form, 3, 10);
    EXPECT_EQ(A(text), "ORDER:3:10::{qty:12}:{item:a\\:b\\xE9\\x07:5}:{id:A7}");
    EXPECT_EQ(A(ANSIFormReplyHeader(text.size(), 0)), "?>" + std::to_string(text.size()) + "f");
    EXPECT_EQ(ANSIFormReplyHeader(text.size(), 0)[0], 0x9B);
    EXPECT_EQ(A(ANSIFormReplyHeader(12, 7)).substr(1), ">12;7f");
    EXPECT_EQ(A(ANSIFormErrorReport(14)).substr(1), ">0;14f");
    // The reply cleared the modified flags: only the always-included field is sent next time, and a current
    // field without a value still tells its cursor.
    form.current = 2;
    EXPECT_EQ(A(ANSIFormReplyText(&form, 0, 0)), "ORDER:0:0::{id:A7}");
    form.fields[2].modified = true;
    EXPECT_EQ(A(ANSIFormReplyText(&form, 0, 0)), "ORDER:0:0::{note::0}:{id:A7}");
}

}  // namespace
