/*
 * Builds the real settings trees in a test host and compares item labels and texts with values put
 * into the store beforehand. Items are named by paths of labels joined with slashes, and label
 * lists are compared whole, so a missing, extra or misplaced item fails. Other tests toggle
 * settings, drive an editor dialog, reset a group and sample a painted pixel. The trees are static
 * and shared between tests, as is the port mode, so a test builds what it needs and puts the mode
 * back when it is done.
 */
#include "controlpanel/SettingsTree.h"

#include <string>
#include <vector>

#include "controlpanel/CplTestSupport.h"
#include "controlpanel/SettingsTrees.h"

using namespace cpltest;

namespace {

using SettingsTreeTest = TreeTest;

using Labels_t = std::vector<std::wstring>;

// The connection type reaches the nodes through Build, and their predicates then decide what is
// listed. Types 0 and 103 share most entries, but only 0 has Auto Connect and Auto Login, and only
// 103 has Login and SSH Options.
TEST_F(SettingsTreeTest, HostConnectionSettingsFollowTheConnectionType)
{
    struct Case {
        uint32_t hostType;
        Labels_t expected;
    };
    for (const Case& c : {
             Case{0, {L"Host Address", L"Port", L"Terminal Type", L"Auto Connect", L"Host Address Prompt",
                      L"Enter Prompt", L"Connecting Indicator", L"Escape Prompt", L"Auto Login",
                      L"Function Key Remap", L"Arrow Key Remap"}},
             Case{103, {L"Host Address", L"Port", L"Terminal Type", L"Enter Prompt", L"Escape Prompt", L"Login",
                        L"SSH Options", L"Function Key Remap", L"Arrow Key Remap"}},
             Case{2, {L"Terminal Number"}},
             Case{11, {L"Terminal Number"}},
             Case{1, {L"Host Address", L"Port", L"Terminal Number"}},
             Case{101, {L"Host Address", L"Port", L"Emulation"}},
         }) {
        // Adds the connection type to a failure message, since the cases share one expectation.
        SCOPED_TRACE(c.hostType);
        // The same static array is built again for each case, so this also checks that the builder
        // replaces the type left by the case before.
        Build(AnsiSessionTree, AnsiSessionTreeCount, c.hostType, 97, "ansi");
        EXPECT_EQ(Labels(L"Host Connection Settings"), c.expected);
    }
    // 802.ZV: the terminal number is a group with the automatic number beside it.
    Build(AnsiSessionTree, AnsiSessionTreeCount, 2, 97, "ansi");
    // The group and its first child carry the same label, so the path names the group and the list
    // begins with the child.
    EXPECT_EQ(Labels(L"Host Connection Settings/Terminal Number"),
              (Labels_t{L"Terminal Number", L"Auto Terminal Number", L"Group Number"}));
    EXPECT_EQ(Labels(L""), (Labels_t{L"Host Connection Settings", L"Screen", L"Transmit Modes", L"Keyboard Modes",
                                     L"Edit Modes", L"Serial", L"Host Character Set", L"Anchor View", L"Softkeys"}));
}

// Both session trees have the same colour and printing paths, and the expected lists differ by
// session: eight host colours and a lock entry for one, sixteen colours and no lock for the other.
TEST_F(SettingsTreeTest, SharedGroupsShowWhatBelongsToTheirKindOfSession)
{
    Build(AnsiSessionTree, AnsiSessionTreeCount, 0, 97, "ansi");
    EXPECT_EQ(Labels(L"Screen/Colours/Default Colours"),
              (Labels_t{L"Foreground", L"Background", L"Lock Default Colours"}));
    EXPECT_EQ(Labels(L"Screen/Colours/Host Colours").size(), 8u);

    Build(VornSessionTree, VornSessionTreeCount, 101, 116, "vorn");
    EXPECT_EQ(Labels(L"Screen/Colours/Default Colours"), (Labels_t{L"Foreground", L"Background"}));
    EXPECT_EQ(Labels(L"Screen/Colours/Host Colours").size(), 16u);
    EXPECT_EQ(Labels(L"Host Connection Settings/Emulation/Features/Passthru Printing"),
              (Labels_t{L"Enabled", L"Alternate Print"}));
    EXPECT_EQ(TextOf(L"Host Connection Settings/Emulation/WEC"), L"WEC: Advisory");

    // The same shared features under the 3270 emulation have no alternate print.
    Build(VornSessionTree, VornSessionTreeCount, 100, 116, "vorn");
    EXPECT_EQ(Labels(L"Host Connection Settings/Emulation/Features/Passthru Printing"), (Labels_t{L"Enabled"}));
    EXPECT_EQ(Labels(L"Host Connection Settings/Emulation/Function Key Remap").size(), 40u);
}

TEST_F(SettingsTreeTest, ItemsShowTheirValuesAsTheirEditorsDo)
{
    // The values are stored and committed before the build, because the item texts are composed
    // while the tree is being built.
    StorePut("app.97.ansi.xmitMode.xmitWait", 500u);
    StorePut("app.97.host.addr", "127.0.0.1");
    StorePut("app.97.host.login.password", "secret");
    // The escape ends at the O, which is not a hexadecimal digit, so the string is the three bytes
    // 1b 4f 50; the item pads them with zeros to seven.
    StorePut("app.97.host.fkremapstrings.1", "\x1bOP");
    StorePut("app.97.ansi.screen.rownum", 30u);
    StorePut("app.97.ansi.screen.colnum", 100u);
    StorePut("app.97.host.ssh.ciphers.default", 6u);
    // 0xE001 is among the listed choices and appears by its label F1, while 0x41 is not listed and
    // appears as the character with its code.
    StorePut("app.97.ansi.softkeys.fkeyvalue.1", 0xE001u);
    StorePut("app.97.ansi.softkeys.fkeyvalue.2", 0x41u);
    StoreCommit();
    // Type 103 is needed here because the Login and SSH Options groups are absent for the other
    // types.
    Build(AnsiSessionTree, AnsiSessionTreeCount, 103, 97, "ansi");
    struct Case {
        const wchar_t* path;
        const wchar_t* text;
    };
    // The cases cover the kinds of value text: a number with its unit, plain and masked text, a
    // byte row, a size made of two values, a choice, characters, a colour shown as blanks, and an
    // empty font name shown as Default.
    for (const Case& c : {
             Case{L"Transmit Modes/Transmit Wait", L"Transmit Wait: 500 ms"},
             Case{L"Host Connection Settings/Host Address", L"Host Address: 127.0.0.1"},
             Case{L"Host Connection Settings/Login/Password", L"Password: ******"},
             Case{L"Host Connection Settings/Function Key Remap/F1 Remap", L"F1 Remap: 1b 4f 50 00 00 00 00 "},
             Case{L"Screen/Screen Size", L"Screen Size: 30x100"},
             Case{L"Host Connection Settings/SSH Options/Ciphers/SSH-1 Default", L"SSH-1 Default: Blowfish"},
             Case{L"Softkeys/Softkey Functions/Softkey 1", L"Softkey 1: F1"},
             Case{L"Softkeys/Softkey Functions/Softkey 2", L"Softkey 2: A (U+0041)"},
             Case{L"Screen/Colours/Default Colours/Foreground", L"Foreground:     "},
             Case{L"Screen/Font Advanced/Font name", L"Font name: Default"},
         }) {
        EXPECT_EQ(TextOf(c.path), c.text);
    }
}

TEST_F(SettingsTreeTest, TogglingAYesNoItemTwiceRestoresItsValueAndText)
{
    Build(AnsiSessionTree, AnsiSessionTreeCount, 103, 97, "ansi");
    const std::wstring path = L"Host Connection Settings/SSH Options/Compression/Compression";
    const std::wstring before = TextOf(path);
    const int stored = ReadBool("app.97.host.ssh.compression.enabled");
    // A value of -1 would mean the setting could not be read, and the comparisons with !stored
    // below would prove nothing.
    ASSERT_NE(stored, -1);
    Edit(path);
    // Both the text and the store are checked, because the item could be rewritten without the
    // value having changed, or the other way round.
    EXPECT_NE(TextOf(path), before);
    EXPECT_EQ(ReadBool("app.97.host.ssh.compression.enabled"), !stored);
    Edit(path);
    EXPECT_EQ(TextOf(path), before);
    EXPECT_EQ(ReadBool("app.97.host.ssh.compression.enabled"), stored);
}

TEST_F(SettingsTreeTest, TheVirtualDeviceNameIsOneShorterWithASessionLetter)
{
    // Starting from off makes the first edit switch the letter on, so the limit must go to 9 and
    // then back to 10.
    StorePutBool("app.116.host.protocol.tcpip.virtualDeviceSessionLetter", false);
    StoreCommit();
    Build(VornSessionTree, VornSessionTreeCount, 101, 116, "vorn");
    SettingNode* name = nullptr;
    // The pointer leads to the static node, not to a copy, so the new limit can be read through it
    // after each edit.
    m_host.Run([&] { name = SettingNodeOfItem(m_host.Tree(), m_host.Find(L"Host Connection Settings/Emulation/Virtual Dev Name")); });
    ASSERT_NE(name, nullptr);
    Edit(L"Host Connection Settings/Emulation/Virtual Dev Session Letter");
    EXPECT_EQ(name->limit, 9u);
    Edit(L"Host Connection Settings/Emulation/Virtual Dev Session Letter");
    EXPECT_EQ(name->limit, 10u);
}

// The children of the audio method depend on its value: none are listed at 0, and four appear once
// Wav is chosen. This exercises the deletion and rebuilding of child items after an edit.
TEST_F(SettingsTreeTest, ChangingTheAudioMethodRebuildsItsChildren)
{
    StorePut("system.sound.audiomethod", 0u);
    StoreCommit();
    Build(SystemTree, SystemTreeCount, 0, 0, "");
    EXPECT_EQ(Labels(L""), (Labels_t{L"User Feedback", L"802.ZV", L"Security", L"Window Properties",
                                     L"Session Manager"}))
        << "no vibrator, macros never, no voice add-on";
    EXPECT_TRUE(Labels(L"User Feedback/Audio Method").empty());

    HTREEITEM method = m_host.Find(L"User Feedback/Audio Method");
    ASSERT_NE(method, nullptr);
    // The update stays inside a modal dialog until the editor closes, so it is started without
    // waiting, and the test operates the dialog meanwhile.
    m_host.Start([&] { UpdateSettingItem(m_host.Tree(), method, true); });
    HWND editor = WaitForDialog(L"Audio Method");
    ASSERT_NE(editor, nullptr);
    HWND list = GetDlgItem(editor, 12803);
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3) << "a device without a beeper offers no Beeper";
    // The index counts from zero, so this picks the last of the three entries, the one shown as
    // Wav.
    SendMessageW(list, CB_SETCURSEL, 2, 0);
    ASSERT_TRUE(CloseEditor(editor));
    // The item text and the children are written after the dialog has closed, so the update must
    // have finished before they are checked.
    ASSERT_TRUE(m_host.WaitDone());
    EXPECT_EQ(TextOf(L"User Feedback/Audio Method"), L"Audio Method: Wav");
    EXPECT_EQ(Labels(L"User Feedback/Audio Method"),
              (Labels_t{L"Normal", L"Error", L"Scan Accept", L"Scan Reject"}));
    EXPECT_EQ(Labels(L"Security"), (Labels_t{L"Default Mode", L"Supervisor Password", L"User Permissions"}))
        << "the security service is absent here";
    EXPECT_EQ(Labels(L"Window Properties"),
              (Labels_t{L"Auto Start", L"Title Bar", L"Activate SIP", L"Block Move", L"Indicators",
                        L"Softkeys (Top Row)", L"Softkeys (Bottom Row)", L"Softkey Height (Pixels)"}));
}

TEST_F(SettingsTreeTest, DefaultingAGroupResetsTheChildrenOfAChoiceButNotTheChoice)
{
    // The choice is set to 2 so that a reset would show; it must still be 2 after its children
    // have been defaulted.
    StorePut("system.sound.audiomethod", 2u);
    StorePut("system.sound.wavefile.normal", "ding.wav");
    StoreCommit();
    // No tree is built first, since the reset formats the keys itself.
    DefaultSettingNodes(UserFeedbackSettings, UserFeedbackSettingsCount, 0, "");
    EXPECT_EQ(ReadUint("system.sound.audiomethod"), 2);
    // Checks only that the stored name is gone, without fixing what the default is.
    EXPECT_NE(ReadText("system.sound.wavefile.normal"), "ding.wav");
}

TEST_F(SettingsTreeTest, ThePortTreeFollowsThePortModeAndConnection)
{
    struct Case {
        uint32_t mode, hostType;
        Labels_t top;
    };
    // These ten line settings are expected in every mode; the modes differ in what stands before
    // and after them.
    const Labels_t line = {L"Baud", L"Data Bits", L"Parity", L"Stop Bits", L"Flow Control", L"Buffer",
                           L"Write Buffer Time", L"Retries", L"Input Timeout", L"Output Timeout"};
    // Both lists are taken by value, so the one that is extended and returned is a copy.
    auto with = [&](Labels_t before, Labels_t after) {
        before.insert(before.end(), line.begin(), line.end());
        before.insert(before.end(), after.begin(), after.end());
        return before;
    };
    for (const Case& c : {
             // 999 matches none of the host-type predicates, so in these cases the port mode alone
             // decides what is shown.
             Case{1, 999, with({L"Character Set"}, {L"Close Delay", L"Reprint", L"Shared"})},
             Case{3, 999, with({L"Character Set"}, {L"Close Delay", L"Reprint", L"Shared"})},
             Case{5, 999, with({L"Network Listening Port"}, {})},
             Case{4, 10, with({L"RF Modem"}, {})},
             Case{2, 999, with({}, {})},
         }) {
        SCOPED_TRACE(c.mode);
        // Has to come before Build, because the predicates read the mode while the items are being
        // inserted.
        SetPortDialogMode(c.mode);
        Build(PortTree, PortTreeCount, c.hostType, 1, "");
        EXPECT_EQ(Labels(L""), c.top);
    }
    SetPortDialogMode(4);
    Build(PortTree, PortTreeCount, 10, 1, "");
    EXPECT_EQ(Labels(L"RF Modem/Host Connection Settings"), (Labels_t{L"Terminal Number"}));
    // With the same mode, a change of connection type from 10 to 1 adds the address and the port.
    Build(PortTree, PortTreeCount, 1, 1, "");
    EXPECT_EQ(Labels(L"RF Modem/Host Connection Settings"), (Labels_t{L"Host Address", L"Port", L"Terminal Number"}));
    // The mode is global, so it is put back to its initial value for the tests that follow.
    SetPortDialogMode(0);
}

TEST_F(SettingsTreeTest, KeysFormatWithTheNumberAndTheName)
{
    struct Case {
        const char* format;
        uint32_t number;
        const char* name;
        const char* key;
    };
    // The cases use the number and the name, the number alone, or neither; arguments the format
    // does not mention must leave no trace in the key.
    for (const Case& c : {Case{"app.%u.host.addr", 97, "ansi", "app.97.host.addr"},
                          Case{"app.%u.%s.screen.pagenum", 116, "vorn", "app.116.vorn.screen.pagenum"},
                          Case{"serial.%u.baud", 3, "", "serial.3.baud"},
                          Case{"system.sound.audiomethod", 0, "", "system.sound.audiomethod"}}) {
        // The function takes a reference to an array of exactly 64 characters, so another size
        // would not compile.
        char key[64];
        FormatSettingKey(c.format, c.number, c.name, key);
        EXPECT_STREQ(key, c.key);
    }
}

TEST_F(SettingsTreeTest, AColourSettingIsDrawnAsASwatch)
{
    // A COLORREF keeps red in its lowest byte, so 0x0000FF must come out as RGB(255, 0, 0) at the
    // end.
    StorePut("app.97.ansi.screen.colour.default.foreground", 0x0000FFu);
    StoreCommit();
    Build(AnsiSessionTree, AnsiSessionTreeCount, 0, 97, "ansi");
    HTREEITEM item = m_host.Find(L"Screen/Colours/Default Colours/Foreground");
    ASSERT_NE(item, nullptr);
    RECT text = {};
    m_host.Run([&] {
        // Expands the parents and scrolls the item into view; without that there would be no
        // rectangle to ask for.
        SendMessageW(m_host.Tree(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        *reinterpret_cast<HTREEITEM*>(&text) = item;
        SendMessageW(m_host.Tree(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text));
        RedrawWindow(m_host.Tree(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    });
    // The tree paints itself into a bitmap of ours, with its own custom draw.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    RECT all;
    GetClientRect(m_host.Tree(), &all);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, all.right, all.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // WM_PRINTCLIENT makes the control draw into the given device context, so the result does not
    // depend on windows covering it.
    m_host.Run([&] { SendMessageW(m_host.Tree(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT); });
    // The swatch reaches from four spaces before the right edge of the text to one pixel before
    // it, so three pixels in, at half height, lies within it.
    const COLORREF pixel = GetPixel(dc, text.right - 3, (text.top + text.bottom) / 2);
    // A bitmap must not be deleted while it is selected into a device context, so the old one is
    // put back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(pixel, RGB(255, 0, 0));
}

} // namespace
