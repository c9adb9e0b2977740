/*
 * Types byte strings into the line editor and compares the line, the cursor and the echo with what
 * a VT100 needs. The local Feed stands in for the console: it collects the entered lines and
 * clears the editor after each. The history, the escape state and the insert mode are static in
 * the editor, so they are reset before each test, and one test checks that a second editor picks
 * them up. The function that finds secret values is shared in the same way.
 */
#include "foundation/console/oslConsoleLineEditor.h"

#include "foundation/console/oslConsoleSecrets.h"

#include <gtest/gtest.h>

namespace {

struct EditorRun {
    std::string echo;
    std::vector<std::string> entered;
};

EditorRun Feed(oslConsoleLineEditor& editor, const std::string& bytes) {
    EditorRun run;
    for (unsigned char c : bytes) {
        std::string entered;
        if (editor.Feed(c, run.echo, entered) == oslConsoleLineEditor::kLineEntered) {
            run.entered.push_back(entered);
            // The editor keeps its line after CR. Without this the next bytes would be typed onto
            // the line just entered.
            editor.ClearLine();
        }
    }
    return run;
}

class ConsoleLineEditor : public ::testing::Test {
protected:
    void SetUp() override { oslConsoleLineEditor::ResetProgramState(); }
    oslConsoleLineEditor editor;
};

}  // namespace

// For "abc", Left, Backspace the cursor goes from 3 to 2 and 'b' is removed. The echo steps back,
// saves the cursor, redraws "c" plus a blank over the old last character, and restores the cursor.
TEST_F(ConsoleLineEditor, KeysEditTheLineAndEchoAsAVt100Expects) {
    struct Case {
        const char* name;
        std::string typed;
        std::string line;
        size_t cursor;
        std::string echo;
    } cases[] = {
        {"plain text", "abc", "abc", 3, "abc"},
        {"overwrite after moving left", "abcd\033[D\033[DX", "abXd", 3, "abcd\033[D\033[DX"},
        {"backspace at the end", "ab\x7f", "a", 1, "ab\b \b"},
        {"ctrl backspace in the middle", "abc\033[D\b", "ac", 1, "abc\033[D\b\0337c \0338"},
        {"backspace at the start is ignored", "\x7f\b", "", 0, ""},
        {"right stops at the end", "ab\033[C", "ab", 2, "ab"},
        {"left stops at the start", "\033[D", "", 0, ""},
        {"insert mode inserts", "abc\033[D\033[D\033[BX", "aXbc", 2, "abc\033[D\033[DX\0337bc\0338"},
        {"8-bit CSI", "ab\x9b" "D", "ab", 1, "ab\033[D"},
        {"parameters of a sequence are skipped", "ab\033[1;5D", "ab", 1, "ab\033[D"},
        {"ESC without [ ends the sequence", "a\033Ob", "ab", 2, "ab"},
        {"control bytes are ignored", "a\x01\x7e\x80", "a~", 2, "a~"},
        {"up without history echoes nothing", "\033[Ax", "x", 1, "x"},
        {"ctrl C clears the line", "abc\x03", "", 0, "abc^C\r\n >"},
        {"ctrl U clears the line", "ab\x15z", "z", 1, "ab^U\r\n >z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row that switches insert mode on would otherwise change how later rows type.
        oslConsoleLineEditor::ResetProgramState();
        oslConsoleLineEditor e;
        EditorRun run = Feed(e, c.typed);
        EXPECT_EQ(e.Line(), c.line);
        EXPECT_EQ(e.Cursor(), c.cursor);
        EXPECT_EQ(run.echo, c.echo);
        EXPECT_TRUE(run.entered.empty());
    }
}

TEST_F(ConsoleLineEditor, EnterAndHistory) {
    EditorRun run = Feed(editor, "cfg help\r");
    ASSERT_EQ(run.entered.size(), 1u);
    EXPECT_EQ(run.entered[0], "cfg help");
    EXPECT_EQ(run.echo, "cfg help\r\n >");
    EXPECT_EQ(editor.Line(), "");

    // Up replaces the typed "xy": the echo erases the row, then writes the prompt and the recalled
    // line, with the cursor at its end.
    run = Feed(editor, "xy\033[A");
    EXPECT_EQ(editor.Line(), "cfg help");
    EXPECT_EQ(editor.Cursor(), 8u);
    EXPECT_EQ(run.echo, "xy\r\033[K >cfg help");

    // An empty line is also remembered.
    Feed(editor, "\x15\r");
    run = Feed(editor, "\033[A");
    EXPECT_EQ(run.echo, "\r\033[K >");
}

TEST_F(ConsoleLineEditor, ProgramStateOutlivesOneEditor) {
    Feed(editor, "ver\r\033[B");
    EXPECT_TRUE(oslConsoleLineEditor::InsertMode());
    oslConsoleLineEditor second;
    EditorRun run = Feed(second, "\033[A");
    EXPECT_EQ(second.Line(), "ver");
    // An escape sequence begun on one editor ends on the next.
    Feed(editor, "\033[");
    // 'D' completes the Left begun on the other editor and moves this cursor from 3 to 2, so 'q'
    // lands before 'r'. Overwriting would have given "veq".
    run = Feed(second, "Dq");
    EXPECT_EQ(second.Line(), "veqr");  // insert mode is still on
}

TEST_F(ConsoleLineEditor, SecretValuesAreEchoedAsStars) {
    oslConsoleLineEditor::SetSecretStart(oslConsole_SecretValueStart);
    EditorRun run = Feed(editor, "cfg put app.1.host.login.password pw1");
    EXPECT_EQ(run.echo, "cfg put app.1.host.login.password ***");
    EXPECT_EQ(editor.Line(), "cfg put app.1.host.login.password pw1");
    EXPECT_EQ(editor.DisplayLine(), "cfg put app.1.host.login.password ***");
    // Editing inside the value redraws its rest masked too.
    run = Feed(editor, "\033[D\033[D\x7f");
    // The value starts at 34. Two Lefts put the cursor at 35 and the backspace removes 'p', so
    // "w1" is redrawn as two stars and a blank.
    EXPECT_EQ(run.echo, "\033[D\033[D\b\0337** \0338");
    run = Feed(editor, "\r\033[A");
    EXPECT_EQ(run.echo, "\r\n >\r\033[K >cfg put app.1.host.login.password **");
    // The stars exist only in the display: with the function gone, the same recalled line shows
    // "w1".
    oslConsoleLineEditor::SetSecretStart(nullptr);
    EXPECT_EQ(editor.DisplayLine(), "cfg put app.1.host.login.password w1");
}
