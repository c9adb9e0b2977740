/*
 * Turns the bytes typed on a terminal into an edited line. Feed takes one byte at a time, changes
 * the line and cursor, and appends to echo what the terminal must be sent to show the same; on
 * Enter it returns kLineEntered with the text in entered. Line and cursor belong to the editor
 * object, whereas history, insert mode and the escape state are shared by the whole program
 * through State().
 */
#include "foundation/console/oslConsoleLineEditor.h"

#include "foundation/util/SecureWipe.h"

namespace {

// Escape states of the editor.
enum { kEscNormal = 0, kEscAfterEsc = 1, kEscInSequence = 2 };

struct ProgramEditorState {
    std::string history;
    bool hasHistory = false;
    int escape = kEscNormal;
    bool insertMode = false;  // typed characters overwrite at start
};

ProgramEditorState& State() {
    static ProgramEditorState state;
    return state;
}

// While this is null, nothing is masked.
oslConsoleLineEditor::SecretStartFn g_secretStart = nullptr;

}  // namespace

void oslConsoleLineEditor::SetSecretStart(SecretStartFn fn) { g_secretStart = fn; }

// Returns the characters from 'from' up to but not including 'to', with the secret part starred.
// If the secret starts at 5, a call for 3 to 8 gives two plain characters and three stars.
std::string oslConsoleLineEditor::Shown(size_t from, size_t to) const {
    if (to > line_.size()) to = line_.size();
    if (from >= to) return std::string();
    std::string out = line_.substr(from, to - from);
    size_t secret = g_secretStart ? g_secretStart(line_) : std::string::npos;
    for (size_t i = from; i < to; ++i) {
        if (i >= secret) out[i - from] = '*';
    }
    return out;
}

bool oslConsoleLineEditor::InsertMode() { return State().insertMode; }

void oslConsoleLineEditor::ResetProgramState() { State() = ProgramEditorState(); }

void oslConsoleLineEditor::ClearLine() {
    // The line may have held a password typed into a secret setting.
    SecureWipe(line_.data(), line_.size());
    // clear() resets only the length, so the wipe above must come first, while size() still covers
    // the text.
    line_.clear();
    cursor_ = 0;
}

oslConsoleLineEditor::Event oslConsoleLineEditor::Feed(uint8_t byte, std::string& echo, std::string& entered) {
    ProgramEditorState& st = State();
    switch (st.escape) {
    case kEscAfterEsc:
        // An escape not followed by a bracket is dropped together with the byte after it.
        st.escape = (byte == '[') ? kEscInSequence : kEscNormal;
        return kNone;
    case kEscInSequence:
        // Skipped without effect, so ESC [ 1 ; 5 C moves the cursor just as ESC [ C does.
        if (byte >= 0x20 && byte <= 0x3F) return kNone;  // parameters and intermediates
        st.escape = kEscNormal;
        switch (byte) {
        case 'A':  // up: recall the history line
            if (st.hasHistory) {
                echo += "\r\033[K";
                echo += kConsolePrompt;
                line_ = st.history;
                cursor_ = line_.size();
                echo += DisplayLine();
            }
            break;
        case 'B':  // down: toggle insert mode
            st.insertMode = !st.insertMode;
            break;
        case 'C':
            // The cursor stops at the end of the line, and the echo is sent only when it moves,
            // which keeps terminal and cursor_ in step.
            if (cursor_ < line_.size()) {
                echo += "\033[C";
                ++cursor_;
            }
            break;
        case 'D':
            if (cursor_ > 0) {
                echo += "\033[D";
                --cursor_;
            }
            break;
        default:
            break;
        }
        return kNone;
    default:
        break;
    }

    switch (byte) {
    case 0x08:
    case 0x7F:
        if (cursor_ > 0) {
            line_.erase(cursor_ - 1, 1);
            --cursor_;
            if (cursor_ == line_.size()) {
                echo += "\b \b";
            } else {
                // Inside the line the rest is redrawn one place to the left between saving and
                // restoring the cursor. Deleting b from "abcd" writes "cd" and a blank over the
                // old d.
                echo += "\b\0337";
                echo += Shown(cursor_, line_.size());
                echo += " \0338";
            }
        }
        return kNone;
    case 0x03:
    case 0x15:
        // Abandons the line and leaves the history as it was.
        echo += (byte == 0x03) ? "^C" : "^U";
        echo += "\r\n";
        echo += kConsolePrompt;
        ClearLine();
        return kNone;
    case 0x0D:
        echo += "\r\n";
        echo += kConsolePrompt;
        // The old history may hold a typed secret, so it is wiped before the new line replaces it.
        SecureWipe(st.history.data(), st.history.size());
        st.history = line_;
        st.hasHistory = true;
        entered = line_;
        return kLineEntered;
    case 0x1B:
        st.escape = kEscAfterEsc;
        return kNone;
    // The one-byte form of ESC [, so the state goes straight to the sequence.
    case 0x9B:
        st.escape = kEscInSequence;
        return kNone;
    default:
        break;
    }

    // Other control bytes and bytes above 0x7E are ignored without echo, so a line feed sent after
    // the carriage return does nothing.
    if (byte < 0x20 || byte > 0x7E) return kNone;
    // With the cursor on the b of "abc", typing X gives "aXbc" in insert mode and "aXc" otherwise;
    // at the end both modes append.
    bool inserted = st.insertMode && cursor_ < line_.size();
    if (inserted) {
        line_.insert(line_.begin() + static_cast<std::ptrdiff_t>(cursor_), static_cast<char>(byte));
    } else if (cursor_ < line_.size()) {
        line_[cursor_] = static_cast<char>(byte);
    } else {
        line_ += static_cast<char>(byte);
    }
    // Echoed after the line has changed, because where the secret starts is worked out from the
    // whole line.
    echo += Shown(cursor_, cursor_ + 1);
    if (inserted) {
        // The rest of the line moves one place right on the terminal.
        echo += "\0337";
        echo += Shown(cursor_ + 1, line_.size());
        echo += "\0338";
    }
    ++cursor_;
    return kNone;
}
