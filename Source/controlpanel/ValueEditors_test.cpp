/*
 * Exercises the value editors as live dialogs. The fixture starts an editor from its tree item,
 * finds the window by caption and drives its controls by numeric id, as a user's clicks and typing
 * would. A test builds the tree first, opens one editor at a time and closes it before reading the
 * result from the store, the tree's item text or the registry. Expected values depend on what
 * earlier steps of the same test have stored.
 */
#include "controlpanel/ValueEditors.h"

#include <string>

#include "controlpanel/CplTestSupport.h"
#include "controlpanel/SettingsTrees.h"
#include "foundation/config/cfgSecret.h"

using namespace cpltest;

namespace {

// Each editor opened from its item, as a double click or Space opens it, and driven by control id.
class ValueEditorsTest : public TreeTest {
protected:
    // Opens the editor of the item at path; its dialog, found by its caption.
    HWND Open(const std::wstring& path, const wchar_t* caption)
    {
        // A path that matches no item gives nullptr at once, so the caller's ASSERT_NE stops the
        // test instead of a wait for a dialog that cannot come.
        HTREEITEM item = m_host.Find(path);
        if (!item) return nullptr;
        // The editor is modal, so UpdateSettingItem returns only when the dialog ends. Handing it
        // to the host leaves the test free to look for the dialog and drive it.
        m_host.Start([this, item] { UpdateSettingItem(m_host.Tree(), item, true); });
        return WaitForDialog(caption);
    }
    // Presses OK and reports whether the editor stayed open (a refused value).
    static bool StaysOpenOnOk(HWND editor)
    {
        // Sent, not posted: the OK handler has finished when the call returns, so the window state
        // below is already the outcome. A dialog that has been ended can still exist hidden for a
        // moment, hence both checks.
        SendMessageW(editor, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return IsWindow(editor) && IsWindowVisible(editor);
    }
    static std::wstring Field(HWND editor, int id)
    {
        // Zeroed, so a control that is empty or does not exist reads as an empty string. Text
        // beyond 299 characters would be cut.
        wchar_t text[300] = {};
        GetDlgItemTextW(editor, id, text, 300);
        return text;
    }
    void Close(HWND editor, int button = IDOK)
    {
        // WaitDone comes after the dialog is gone, because the call begun in Open still has to
        // return; only then are the stored value and the item's text final. An ASSERT in this
        // helper leaves only the helper, so the calling test carries on after recording the
        // failure.
        ASSERT_TRUE(CloseEditor(editor, button));
        ASSERT_TRUE(m_host.WaitDone());
    }
};

TEST_F(ValueEditorsTest, NumbersOutOfRangeShowTheBoundCrossedAndStayOpen)
{
    // One attempt at a value. For a refused one, stored is what the setting held before, which
    // proves that neither the refused OK nor the Cancel wrote anything.
    struct Case {
        const wchar_t* path;
        const wchar_t* caption;
        const char* key;
        const wchar_t* typed;
        const wchar_t* shown; // null: accepted
        long long stored;
    };
    // Tree and store are built once for all rows, so their order counts: the first row expects the
    // wait to be still 100, and the second then changes it to 250.
    Build(AnsiSessionTree, AnsiSessionTreeCount, 0, 97, "ansi");
    // The number crossing a bound is replaced by that bound: 10001 becomes 10000, port 0 becomes 1
    // and key 256 becomes 255. Text that is no number, "x", has no bound to show and stays as
    // typed.
    for (const Case& c : {
             Case{L"Transmit Modes/Transmit Wait", L"Transmit Wait (ms)", "app.97.ansi.xmitMode.xmitWait", L"10001",
                  L"10000", 100},
             Case{L"Transmit Modes/Transmit Wait", L"Transmit Wait (ms)", "app.97.ansi.xmitMode.xmitWait", L"250",
                  nullptr, 250},
             Case{L"Host Connection Settings/Port/Port", L"Port", "app.97.host.port", L"0", L"1", 9999},
             Case{L"Host Connection Settings/Port/Port", L"Port", "app.97.host.port", L"x", L"x", 9999},
             Case{L"Keyboard Modes/PrintScreen key", L"PrintScreen key", "app.97.ansi.kbdMode.prtScrKey", L"256",
                  L"255", 16},
         }) {
        SCOPED_TRACE(c.typed);
        HWND editor = Open(c.path, c.caption);
        ASSERT_NE(editor, nullptr);
        SetDlgItemTextW(editor, 12801, c.typed);
        if (c.shown) {
            EXPECT_TRUE(StaysOpenOnOk(editor));
            EXPECT_EQ(Field(editor, 12801), c.shown);
            Close(editor, IDCANCEL);
        } else {
            Close(editor);
        }
        EXPECT_EQ(ReadUint(c.key), c.stored);
    }
    // The item's text follows the one accepted value, unit included; the refused 10001 left no
    // trace in it.
    EXPECT_EQ(m_host.Text(m_host.Find(L"Transmit Modes/Transmit Wait")), L"Transmit Wait: 250 ms");
}

TEST_F(ValueEditorsTest, TextIsCutAtTheLimitAndInsertTakesAHexCode)
{
    // Longer than the tree's limit of 30 (left by an older version or a hand edit).
    const char longer[] = "VT220-with-a-long-name-that-goes-on";
    // The name has 35 characters and sizeof adds the terminating null, so 36 bytes go in. It is
    // there before the tree and editor exist, so the editor has to cope with it on opening.
    StoreRaw(L"app\\97\\host\\terminaltype", longer, sizeof longer, REG_BINARY);
    Build(AnsiSessionTree, AnsiSessionTreeCount, 0, 97, "ansi");
    HWND editor = Open(L"Host Connection Settings/Terminal Type", L"Terminal Type");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Field(editor, 12800), L"VT220-with-a-long-name-that-go") << "30 characters";
    // The limit of an edit control holds back typing but not text set by the program. The cut to
    // 30 above and this limit are therefore separate duties of the editor, checked separately.
    EXPECT_EQ(SendDlgItemMessageW(editor, 12800, EM_GETLIMITTEXT, 0, 0), 30);

    SetDlgItemTextW(editor, 12800, L"VT");
    // Puts the caret behind "VT" with nothing selected, so the inserted character is appended and
    // replaces nothing.
    SendDlgItemMessageW(editor, 12800, EM_SETSEL, 2, 2);
    // Insert: "zz" is no code and keeps the small dialog open; "41" inserts "A".
    PostMessageW(editor, WM_COMMAND, MAKEWPARAM(12295, BN_CLICKED), 0);
    // The button press above is posted because Insert opens a second modal dialog: a sent message
    // would not return until that dialog closed, and the test would be stuck before it could fill
    // it in.
    HWND insert = WaitForDialog(L"Hex character value");
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(SendDlgItemMessageW(insert, 12801, EM_GETLIMITTEXT, 0, 0), 2);
    SetDlgItemTextW(insert, 12801, L"zz");
    EXPECT_TRUE(StaysOpenOnOk(insert));
    SetDlgItemTextW(insert, 12801, L"41");
    ASSERT_TRUE(CloseEditor(insert));
    // The small dialog can be gone before the editor has put the character into its field, so the
    // field is polled rather than read once.
    ASSERT_TRUE(WaitFor([&] { return Field(editor, 12800) == L"VTA"; }));
    Close(editor);
    EXPECT_EQ(ReadText("app.97.host.terminaltype"), "VTA");
}

TEST_F(ValueEditorsTest, PasswordsAreMaskedAndStoredProtected)
{
    Build(AnsiSessionTree, AnsiSessionTreeCount, 0, 97, "ansi");
    HWND editor = Open(L"Host Connection Settings/Auto Login/Password", L"Password");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(SendDlgItemMessageW(editor, 12800, EM_GETPASSWORDCHAR, 0, 0), L'*');
    SetDlgItemTextW(editor, 12800, L"hunter2");
    // Default never shows a secret: it empties the field.
    SendMessageW(editor, WM_COMMAND, MAKEWPARAM(12289, BN_CLICKED), 0);
    EXPECT_EQ(Field(editor, 12800), L"");
    SetDlgItemTextW(editor, 12800, L"hunter2");
    Close(editor);
    EXPECT_EQ(m_host.Text(m_host.Find(L"Host Connection Settings/Auto Login/Password")), L"Password: *******");
    // OK in the editor reaches only the store's cache; without the commit the registry would not
    // hold the new password yet.
    StoreCommit();
    // Read straight from the registry, past the store, because the store would hand back the
    // decrypted text. The data has to begin with the protection marker and must not contain the
    // password anywhere.
    const std::string stored = RegistryData(L"app\\97\\host\\autologinpword");
    EXPECT_EQ(stored.compare(0, CFG_PROTECTED_MARKER_SIZE, std::string(CFG_PROTECTED_MARKER, 8)), 0)
        << "kept protected in the registry";
    EXPECT_EQ(stored.find("hunter2"), std::string::npos);
    EXPECT_EQ(ReadText("app.97.host.autologinpword"), "hunter2") << "and read back in clear by the store";
}

TEST_F(ValueEditorsTest, ChoicesRowsAndColumnsAndByteRowsRoundTrip)
{
    Build(AnsiSessionTree, AnsiSessionTreeCount, 0, 97, "ansi");
    // Choice: the list holds the labels in order; OK writes the value of the chosen one.
    HWND editor = Open(L"Keyboard Modes/DEL key", L"DEL key");
    ASSERT_NE(editor, nullptr);
    HWND list = GetDlgItem(editor, 12803);
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the editor has to read the selection itself on OK.
    // Index 2 is the third label, "Clear", whose value is 57467.
    SendMessageW(list, CB_SETCURSEL, 2, 0);
    Close(editor);
    EXPECT_EQ(ReadUint("app.97.ansi.kbdMode.DELkey"), 57467);
    EXPECT_EQ(m_host.Text(m_host.Find(L"Keyboard Modes/DEL key")), L"DEL key: Clear");

    // Rows x columns: rows are checked first; a bound crossed is shown in its own field.
    editor = Open(L"Screen/Screen Size", L"Screen Size");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Field(editor, 12804), L"24");
    EXPECT_EQ(Field(editor, 12805), L"80");
    SetDlgItemTextW(editor, 12804, L"61");
    SetDlgItemTextW(editor, 12805, L"200");
    // Both fields are out of range, yet the first OK corrects only the rows, 61 to 60, and leaves
    // 200 columns alone. The second OK finds the rows valid and brings the columns down to 132;
    // the third, with 100, is accepted.
    EXPECT_TRUE(StaysOpenOnOk(editor));
    EXPECT_EQ(Field(editor, 12804), L"60");
    EXPECT_EQ(Field(editor, 12805), L"200");
    EXPECT_TRUE(StaysOpenOnOk(editor));
    EXPECT_EQ(Field(editor, 12805), L"132");
    SetDlgItemTextW(editor, 12805, L"100");
    Close(editor);
    EXPECT_EQ(ReadUint("app.97.ansi.screen.rownum"), 60);
    EXPECT_EQ(ReadUint("app.97.ansi.screen.colnum"), 100);

    // Byte row of 5: five boxes; "00" in the third ends the stored text there.
    editor = Open(L"Host Connection Settings/Arrow Key Remap/Up Arrow", L"Up Arrow");
    ASSERT_NE(editor, nullptr);
    // The ids do not run on: the eighth box is 12821, so the boxes cannot be reached by counting
    // up from the first.
    const int boxes[8] = {12807, 12808, 12809, 12810, 12811, 12812, 12813, 12821};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(IsWindowVisible(GetDlgItem(editor, boxes[i])) != FALSE, i < 5) << i;
    EXPECT_EQ(Field(editor, boxes[0]), L"1b");
    SetDlgItemTextW(editor, boxes[1], L"4f");
    SetDlgItemTextW(editor, boxes[2], L"00");
    SetDlgItemTextW(editor, boxes[3], L"41");
    Close(editor);
    // The boxes read 1b 4f 00 41. The 00 ends the text, so the 41 behind it is dropped and two
    // bytes remain: escape and "O".
    EXPECT_EQ(ReadText("app.97.host.akremapstrings.arrowup"), "\x1bO");
}

TEST_F(ValueEditorsTest, ColourComponentsAboveTheRangeBecome255)
{
    Build(AnsiSessionTree, AnsiSessionTreeCount, 0, 97, "ansi");
    HWND editor = Open(L"Screen/Colours/Host Colours/Red", L"Red");
    ASSERT_NE(editor, nullptr);
    SetDlgItemTextW(editor, 12814, L"300");
    // Corrected as soon as the text changes: the field already reads 255 with no OK pressed.
    EXPECT_EQ(Field(editor, 12814), L"255");
    SetDlgItemTextW(editor, 12816, L"16");
    SetDlgItemTextW(editor, 12818, L"1");
    Close(editor);
    // Red is the lowest byte, green the next and blue the third, as in a COLORREF: 255 + 4096 +
    // 65536 = 69887, or 0x0110FF.
    EXPECT_EQ(ReadUint("app.97.ansi.screen.colour.host.red"), 255 + 16 * 256 + 65536);
}

TEST_F(ValueEditorsTest, AUnicodeCharacterNotAmongTheNamedOnesGetsAnEntryOfItsOwn)
{
    // Stored before the editor opens, since the extra list entry is made for the value the editor
    // finds on opening.
    StorePut("app.97.ansi.softkeys.fkeyvalue.3", 0x263Au);
    StoreCommit();
    Build(AnsiSessionTree, AnsiSessionTreeCount, 0, 97, "ansi");
    HWND editor = Open(L"Softkeys/Softkey Functions/Softkey 3", L"Softkey 3");
    ASSERT_NE(editor, nullptr);
    HWND list = GetDlgItem(editor, 12803);
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 75) << "74 named keys and the value's own";
    // Indexes count from 0, so 74 is the last of the 75 entries: the value's own entry is appended
    // behind the named keys and selected.
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 74);
    EXPECT_EQ(Field(editor, 12801), L"263a");
    // A named key: chosen from the list, its code goes into the edit and is stored.
    SendMessageW(list, CB_SETCURSEL, 1, 0);
    // Selecting by message raises no notification, so the test sends the one a user's choice would
    // cause, with the list's handle as lParam. Without it the edit would keep 263a.
    SendMessageW(editor, WM_COMMAND, MAKEWPARAM(12803, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(Field(editor, 12801), L"e001");
    Close(editor);
    EXPECT_EQ(ReadUint("app.97.ansi.softkeys.fkeyvalue.3"), 0xE001);
    EXPECT_EQ(m_host.Text(m_host.Find(L"Softkeys/Softkey Functions/Softkey 3")), L"Softkey 3: F1");
}

TEST_F(ValueEditorsTest, UnicodeTextsRoundTripAndCancelWritesNothing)
{
    Build(AnsiSessionTree, AnsiSessionTreeCount, 0, 97, "ansi");
    // The label mixes a sharp s with a symbol outside the Western code page, so a detour through
    // narrow text would show up as a changed label.
    HWND editor = Open(L"Softkeys/Softkey Labels/Softkey 1", L"Softkey 1");
    ASSERT_NE(editor, nullptr);
    SetDlgItemTextW(editor, 12800, L"Stra\u00dfe \u263a");
    Close(editor);
    EXPECT_EQ(m_host.Text(m_host.Find(L"Softkeys/Softkey Labels/Softkey 1")), L"Softkey 1: Stra\u00dfe \u263a");

    editor = Open(L"Softkeys/Softkey Labels/Softkey 1", L"Softkey 1");
    ASSERT_NE(editor, nullptr);
    // A second opening reads the value back into the field, which completes the round trip; the
    // edit that follows is then cancelled and the item must keep the first text.
    EXPECT_EQ(Field(editor, 12800), L"Stra\u00dfe \u263a");
    SetDlgItemTextW(editor, 12800, L"other");
    Close(editor, IDCANCEL);
    EXPECT_EQ(m_host.Text(m_host.Find(L"Softkeys/Softkey Labels/Softkey 1")), L"Softkey 1: Stra\u00dfe \u263a");
}

} // namespace
