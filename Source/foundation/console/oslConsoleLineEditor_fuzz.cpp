// Fuzz target: bytes typed on the debug console's terminal. A model of the terminal replays the editor's echo:
// after every byte the terminal must show the prompt and the line the editor holds, with the cursor where the
// editor has it. With secret masking on, the same bytes must keep the editor's own invariants. And a "cfg put"
// of any spelling of a key that the store reads as a secret one never shows its value.
#include "foundation/console/oslConsoleLineEditor.h"

#include "foundation/config/cfgKey.h"
#include "foundation/console/oslConsoleSecrets.h"

#include <string>

#include "FuzzSupport.h"

namespace {

// One row of a VT100 terminal, as far as the editor's echo drives it.
class TerminalRow {
public:
    TerminalRow() : m_row(kConsolePrompt), m_column(m_row.size()) {}

    void Play(const std::string& echo)
    {
        for (size_t i = 0; i < echo.size(); ++i) {
            const char c = echo[i];
            if (c == '\033' && i + 1 < echo.size()) {
                const char next = echo[++i];
                if (next == '7') {
                    m_saved = m_column;
                } else if (next == '8') {
                    m_column = m_saved;
                } else if (next == '[' && i + 1 < echo.size()) {
                    const char final = echo[++i];
                    if (final == 'K' && m_column < m_row.size())
                        m_row.resize(m_column);
                    else if (final == 'C')
                        ++m_column;
                    else if (final == 'D' && m_column > 0)
                        --m_column;
                    else
                        FUZZ_CHECK(final == 'K');
                } else {
                    FUZZ_CHECK(!"an escape the editor never sends");
                }
            } else if (c == '\r') {
                m_column = 0;
            } else if (c == '\n') {
                m_row.clear();
            } else if (c == '\b') {
                if (m_column > 0)
                    --m_column;
            } else {
                FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
                if (m_row.size() < m_column)
                    m_row.resize(m_column, ' ');
                if (m_column < m_row.size())
                    m_row[m_column] = c;
                else
                    m_row += c;
                ++m_column;
            }
        }
    }

    std::string Shown() const { return Trimmed(m_row); }
    size_t Column() const { return m_column; }

    static std::string Trimmed(std::string text)
    {
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

private:
    std::string m_row;
    size_t m_column;
    size_t m_saved = 0;
};

void Type(const uint8_t* data, size_t size, bool masking)
{
    oslConsoleLineEditor::ResetProgramState();
    oslConsoleLineEditor::SetSecretStart(masking ? oslConsole_SecretValueStart : nullptr);
    oslConsoleLineEditor editor;
    TerminalRow terminal;
    for (size_t i = 0; i < size; ++i) {
        std::string echo, entered;
        const oslConsoleLineEditor::Event event = editor.Feed(data[i], echo, entered);
        FUZZ_CHECK(editor.Cursor() <= editor.Line().size());
        FUZZ_CHECK(editor.DisplayLine().size() == editor.Line().size());
        if (event == oslConsoleLineEditor::kLineEntered) {
            const size_t start = oslConsole_SecretValueStart(entered);
            const std::string masked = oslConsole_MaskSecrets(entered.c_str());
            if (start == std::string::npos)
                FUZZ_CHECK(masked == entered);
            else
                FUZZ_CHECK(start < entered.size() && masked == entered.substr(0, start) + kConsoleSecretMask);
            editor.ClearLine();  // as the console does once the line has run
        }
        if (masking)
            continue;
        // Without masking every character echoes as typed, so the terminal must show exactly the line.
        terminal.Play(echo);
        FUZZ_CHECK(terminal.Shown() == TerminalRow::Trimmed(kConsolePrompt + editor.DisplayLine()));
        FUZZ_CHECK(terminal.Column() == sizeof kConsolePrompt - 1 + editor.Cursor());
    }
}

// Password keywords as the store reads the key: the last component, or an extra login answer's number.
bool StoreReadsAsSecret(const char* keyText)
{
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, keyText);
    if (cfg_errorReason(&key) != 0 || key.count == 0)
        return false;
    const int32_t last = key.components[key.count - 1];
    if (last == cfgID_password || last == cfgID_autologinpword)
        return true;
    return key.count >= 2 && key.components[key.count - 2] == cfgID_autologinextrareply && last >= 0;
}

// The input's bytes spell the key after one of the secret keys' beginnings.
void PutSecret(const uint8_t* data, size_t size)
{
    static const char* const kBases[] = {"app.1.host.autologinpword", "APP.2.Host.AutoLoginPword",
                                         "app.3.host.autologinextrareply.2", "system.password", "app.4.host.", ""};
    if (size == 0)
        return;
    std::string key = kBases[data[0] % 6];
    for (size_t i = 1; i < size && i < 24; ++i) {
        if (data[i] <= ' ' || data[i] > 0x7E)
            break;
        key += static_cast<char>(data[i]);
    }
    if (!StoreReadsAsSecret(key.c_str()))
        return;
    static const char kValue[] = "Val-0f-a-Secret";
    for (const char* verb : {"put", "set", "PUT"}) {
        const std::string line = std::string("cfg ") + verb + " " + key + " " + kValue;
        FUZZ_CHECK(oslConsole_MaskSecrets(line.c_str()).find(kValue) == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Type(data, size, false);
    Type(data, size, true);
    PutSecret(data, size);
    return 0;
}
