// The custom-character picker: its list from the settings numbered 1 to 20, its labels and preview character
// sets, and its dialog for real under Xvfb (opened with its key, stepped and confirmed through xdotool).
#include "frontend/CustomCharacters.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/UiServiceTestSupport.h"
#include "frontend/resources/resource.h"

namespace {

using guitest::PumpUntil;
using guitest::PutUint;

// Every setting the picker could read, cleared, then the given ones written.
void ConfigureCharacters(std::initializer_list<std::pair<uint32_t, uint32_t>> values)
{
    // Clears 0 and 21 as well, one step past each end of the picker's range, so that a value
    // written there by one test cannot linger into the next.
    for (uint32_t i = 0; i <= 21; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "viewmgr.customchar.%u", i);
        PutUint(name, 0);
    }
    for (const auto& [index, value] : values) {
        char name[40];
        std::snprintf(name, sizeof name, "viewmgr.customchar.%u", index);
        PutUint(name, value);
    }
}

TEST(CustomCharacterList, TheNonZeroSettingsOneToTwentyInOrder)
{
    // Entry 2 is zero and is skipped; 0 and 21 lie outside the range. That leaves 1, 3 and 20,
    // which close up to the indices 0, 1 and 2.
    ConfigureCharacters({{1, 0x00E9}, {2, 0}, {3, 0x20AC}, {20, 0x05D0}, {0, 0x41}, {21, 0x42}});
    OlvarenCustomChars picker;
    ASSERT_EQ(picker.GetCount(), 3u);
    EXPECT_EQ(picker.GetCharacter(0), 0x00E9);
    EXPECT_EQ(picker.GetCharacter(1), 0x20AC);
    EXPECT_EQ(picker.GetCharacter(2), 0x05D0);   // the twentieth entry is offered; 0 and 21 are not entries
    EXPECT_EQ(picker.GetCurrentIndex(), 0u);

    ConfigureCharacters({});
    OlvarenCustomChars none;
    EXPECT_EQ(none.GetCount(), 0u);
}

TEST(CustomCharacterList, LabelsAndPreviewCharacterSets)
{
    wchar_t label[16];
    OlvarenCustomChars::FormatLabel(0x00E9, label, 16);
    EXPECT_STREQ(label, L"(U+00e9)");
    OlvarenCustomChars::FormatLabel(0x20AC, label, 16);
    EXPECT_STREQ(label, L"(U+20ac)");

    // The property tables are built before the character set lookups and released after them. A
    // failed build ends the test here, before the release.
    ASSERT_EQ(UnicodeProperties_Build(), 0);
    const struct { uint16_t c; uint8_t charset; } cases[] = {
        {0x05D0, HEBREW_CHARSET}, {0x0627, ARABIC_CHARSET}, {0x03B1, GREEK_CHARSET}, {0x0E01, THAI_CHARSET},
        {0xAC00, HANGUL_CHARSET}, {0x0041, DEFAULT_CHARSET}, {0x00E9, DEFAULT_CHARSET},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OlvarenCustomChars::PreviewCharsetOf(c.c), c.charset) << std::hex << c.c;
    UnicodeProperties_Release();
}

// The picker reads its list when it is made: each test makes a new one before the program starts.
class CustomCharactersDialogTest : public uitest::ProgramFixture {
protected:
    void Configure(std::initializer_list<std::pair<uint32_t, uint32_t>> values)
    {
        ConfigureCharacters(values);
        // Dropping the instance makes the next GetInstance construct a new picker, whose
        // constructor reads the settings just written; the order of these two steps matters. With
        // no instance yet, deleting null does nothing.
        delete CustomCharacters::Peek();
    }
    HWND OpenDialog()
    {
        // Peek creates nothing, so this also checks that the program's start made the service.
        CustomCharacters* picker = CustomCharacters::Peek();
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return nullptr;
        auto* implementation = static_cast<OlvarenCustomChars*>(picker->GetPickerImplementation());
        SendKey(0xE048);
        // The dialog is made on the service's own thread, so after the key its handle can still be
        // null, or its window still hidden. If the wait runs out, the handle is returned as it is
        // and the caller's assertion reports a null.
        PumpUntil([&] { return implementation->GetDialog() && IsWindowVisible(implementation->GetDialog()); });
        return implementation->GetDialog();
    }
};

class TwoCustomCharacters : public CustomCharactersDialogTest {
protected:
    void SetUpSettings() override { Configure({{1, 0x00E9}, {2, 0}, {3, 0x20AC}}); }
};

TEST_F(TwoCustomCharacters, NextAndPrevStepRoundAndOkTypesTheShownCharacter)
{
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog, IDC_CUSTOM_LABEL), L"(U+00e9)");
    // With two entries the index runs 0, 1, 0, 1, 0, 1: the second "n" wraps forward past the end
    // and the first "p" wraps back past the start. The last step leaves U+20AC showing, which OK
    // then types.
    const struct { const char* key; const wchar_t* label; } steps[] = {
        {"n", L"(U+20ac)"}, {"n", L"(U+00e9)"}, {"p", L"(U+20ac)"}, {"p", L"(U+00e9)"}, {"p", L"(U+20ac)"},
    };
    for (const auto& s : steps) {
        guitest::TypeInto(dialog, s.key);
        EXPECT_TRUE(PumpUntil([&] { return TextOf(dialog, IDC_CUSTOM_LABEL) == s.label; }, 10000)) << s.key;
    }
    guitest::TypeInto(dialog, "o");
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(dialog); }));
    // Two codes are expected because the recorder also holds the key that opened the dialog.
    EXPECT_TRUE(PumpUntil([&] { return m_keys.Codes().size() >= 2; }));
    EXPECT_EQ(m_keys.Codes(), (std::vector<uint16_t>{0xE048, 0x20AC}));

    // The index stays between openings; Cancel types nothing.
    dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog, IDC_CUSTOM_LABEL), L"(U+20ac)");
    // Forgets the opening key, so that an empty record afterwards proves that Escape itself sent
    // nothing.
    m_keys.Clear();
    guitest::TypeInto(dialog, "Escape");
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(m_keys.Codes(), std::vector<uint16_t>{});
}

class NoCustomCharacters : public CustomCharactersDialogTest {
protected:
    void SetUpSettings() override { Configure({}); }
};

TEST_F(NoCustomCharacters, TheDialogSaysSoAndOkTypesNothing)
{
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog, IDC_CUSTOM_LABEL), L"No characters configured.");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_CUSTOM_NEXT)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_CUSTOM_PREV)));
    // Here too the opening key is dropped first, so a code recorded later could come from OK
    // alone.
    m_keys.Clear();
    guitest::TypeInto(dialog, "o");
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(m_keys.Codes(), std::vector<uint16_t>{});
}

}  // namespace
