// The session-wide parts of the Vorn terminal that need no platform: start values, the fatal-error path,
// the advisory queue, the status line, the timers' work and the console command.
#include <cstdio>
#include <cstring>

#include "vorn/VornTerminal.h"

namespace {

const char kVersionMajor = '6';
const char kVersionMinor = '9';

// Printed line by line by the last branch of OnConsoleCommand. The split literals keep two
// question marks and an exclamation mark apart in the source, where together they could be read as
// a trigraph.
const char* const kHelp[] = {
    "d{x} debug level",
    "f n debug dump of field n",
    "field n debug dump of field n",
    "cmd [str] insert vorn packet fragment",
    "command [str] insert vorn packet fragment",
    "h[str] insert vorn packet fragment",
    "i[str] insert vorn packet",
    "j [n] debug dump of job n",
    "p n debug dump of page n (curr page if not specified)",
    "page n debug dump of page n (curr page if not specified)",
    "r n set autoreply fkey",
    "R.n for reply timeout in ticks",
    "R n for timeout in secs",
    "   timeouts specify the mean of a uniform pdf",
    "u{x} unlock time",
    "",
    "In str, \\\\ is \\, \\x?? is character with hex digits ??,",
    "   and \\u?" "?!! is short for \\x?" "?\\x!!",
};

// The value 0 to 15 of a hex digit in either case, or -1, which Unescape uses to reject a
// malformed escape.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The console's escapes: "\\" a backslash, "\x" two hex digits one byte, "\u" four hex digits two bytes,
// '\' before anything else that character. Returns the byte count written to out (at most the input's).
uint32_t Unescape(const char* in, uint8_t* out)
{
    uint32_t n = 0;
    for (const char* p = in; *p;) {
        if (*p != '\\') {
            out[n++] = static_cast<uint8_t>(*p++);
            continue;
        }
        ++p;
        // A lone backslash at the end of the input produces no byte.
        if (*p == 0)
            break;
        const int digits = *p == 'x' ? 2 : *p == 'u' ? 4 : 0;
        if (digits) {
            bool ok = true;
            // Once ok is false the short circuit stops further reads, so a string that ends inside
            // an escape is not read past its terminator.
            for (int i = 1; i <= digits; ++i)
                ok = ok && p[i] != 0 && HexDigit(p[i]) >= 0;
            if (ok) {
                for (int i = 1; i <= digits; i += 2)
                    out[n++] = static_cast<uint8_t>(HexDigit(p[i]) << 4 | HexDigit(p[i + 1]));
                p += digits + 1;
                continue;
            }
        }
        // Also reached by an escape with missing or wrong digits: "\xZZ" loses only its backslash
        // and comes out as "xZZ".
        out[n++] = static_cast<uint8_t>(*p++);
    }
    return n;
}

// Skips an optional word ("ield ", "age ") after the command letter, then blanks.
const char* SkipWord(const char* text, const char* lower, const char* upper)
{
    // The length of lower serves for both spellings, so the two must be equally long. Mixed case
    // is not recognised.
    const size_t n = std::strlen(lower);
    if (std::strncmp(text, lower, n) == 0 || std::strncmp(text, upper, n) == 0)
        text += n;
    while (*text == ' ')
        ++text;
    return text;
}

// Reads a decimal number after blanks and an optional minus. Without a digit it returns false and
// leaves *out alone, so callers can preset a default; text after the digits is ignored.
bool ReadInt(const char* text, int32_t* out)
{
    while (*text == ' ')
        ++text;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    if (*text < '0' || *text > '9')
        return false;
    int64_t v = 0;
    while (*text >= '0' && *text <= '9') {
        v = v * 10 + (*text++ - '0');
        // Clamping after every digit keeps v small enough that a digit string of any length cannot
        // overflow the 64-bit product. The result stays within plus or minus 2147483647.
        if (v > 0x7FFFFFFF)
            v = 0x7FFFFFFF;
    }
    *out = static_cast<int32_t>(negative ? -v : v);
    return true;
}

}  // namespace

VornTerminal::VornTerminal() = default;

VornTerminal::~VornTerminal()
{
    FreeAllPages();
    FreeQueues();
    FreeList(m_xmitHead);
    FreeList(m_xmitHeld);
    m_xmitHead = m_xmitHeld = nullptr;
}

void VornTerminal::Report(const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VReport(function, format, args);
    va_end(args);
}

void VornTerminal::VReport(const char* function, const char* format, va_list args)
{
    char message[400];
    std::vsnprintf(message, sizeof message, format, args);
    char line[480];
    std::snprintf(line, sizeof line, "%c>%s: %s", m_pid, function, message);
    LogLine(line);
}

void VornTerminal::ConverterReport(const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VReport(function, format, args);
    va_end(args);
}

bool VornTerminal::IsValidNumeric(uint16_t ch)
{
    if (ch >= '0' && ch <= '9')
        return true;
    // Zero is excluded because strchr would match the string's terminator. The 0x80 limit comes
    // before the narrowing cast, which could otherwise turn 0x012E into '.'.
    return ch != 0 && ch < 0x80 && std::strchr(m_cfg.validNumerics, static_cast<char>(ch)) != nullptr;
}

// Entries 0 to 5 come from the configuration and 6 to 8 are fixed, so index 7 gives 1024; higher
// indexes give 0.
uint32_t VornTerminal::VideoTableEntry(uint32_t index)
{
    static const uint32_t fixed[3] = {512, 1024, 2048};
    if (index < 6)
        return m_cfg.video[index];
    if (index < 9)
        return fixed[index - 6];
    return 0;
}

bool VornTerminal::IsCurrentField(int32_t number)
{
    const VornPage* page = DisplayedPage();
    return page && page->currentField == number;
}

// ---- start values ---------------------------------------------------------------------------------------

bool VornTerminal::CheckConfiguration()
{
    // The members are filled before the checks, so they are set even when the configuration is
    // refused.
    m_columns = m_cfg.colnum;
    m_rows = m_cfg.rownum;
    // Too many pages become 0, which the test for at least one page below then refuses; the count
    // is not reduced to the maximum.
    m_pageCount = m_cfg.pagessaved > VORN_MAX_PAGES ? 0 : m_cfg.pagessaved;
    m_termno = m_cfg.termno;
    if (m_columns < 20 || m_rows < 4 || m_pageCount < 1 || m_termno == 0) {
        Report("Main", "Invalid configuration: %u columns, %u rows, %u pages, terminal %u", m_columns, m_rows,
               m_pageCount, m_termno);
        return false;
    }
    // The identification reply carries rows / 2 in the low four bits of 176 + rows / 2: from 32 rows on the
    // host would read another size, so such a screen is refused rather than announced wrongly.
    if (m_rows >= 32) {
        Report("Main", "Screen of %u rows refused: the identification reply can announce at most 31 rows", m_rows);
        return false;
    }
    if (m_columns > 132) {
        Report("Main", "Screen of %u columns refused: at most 132", m_columns);
        return false;
    }
    return true;
}

void VornTerminal::StartSessionCore()
{
    // VORN_FEATURE_BIT3 is set whatever the configuration says.
    m_featureWord = m_cfg.FeatureBits() | VORN_FEATURE_BIT3;
    m_kbdLockValue = m_cfg.kbdlocked ? 0xFF : 0;
    m_appParameter = m_cfg.appparameter;
    // Only modes 0 to 3 exist, matching the four names in RedrawStatusLine; a larger setting
    // starts in mode 0.
    m_editMode = m_cfg.entryMode <= 3 ? m_cfg.entryMode : 0;
    m_runState = 1;
    m_stopHost = false;
    m_fatalLength = 0;
    SetCharsetPair(static_cast<uint16_t>(m_cfg.charset), m_cfg.partners);
    ClearTerminal(false);
}

void VornTerminal::Reinitialise()
{
    // Drops queued data, pages and advisory lines and resets the local and fatal state, without
    // reading the start values from m_cfg again as StartSessionCore does.
    FreeQueues();
    ErasePages();
    RemoveAdvisoryLines();
    ClearTransmitQueue();
    m_localMode = 0;
    m_localPhase = LOCAL_IDLE;
    m_milestone = 0;
    m_fatalLength = 0;
    m_pendingBeeps = 0;
    m_firstHostData = false;
}

// ---- fatal errors -------------------------------------------------------------------------------------------

void VornTerminal::Fatal(const char* format, ...)
{
    // With a null format the text already in m_fatalText is shown again, and the check for a
    // recursive error is skipped.
    if (format != nullptr) {
        char message[VORN_SCRATCH];
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
        // A further error while one is shown does not replace the first text: it is logged, the
        // host is stopped and the restart is requested at once.
        if (IsFatalShown()) {
            Report("fatal", "%s", message);
            Report("fatal", "(recursive)");
            m_stopHost = true;
            RequestRestart();
            return;
        }
        std::snprintf(m_fatalText, sizeof m_fatalText, "RESET: %s", message);
    }
    // Waiting advisories are discarded so that the fatal text is the next one ShowNextAdvisory
    // takes.
    FreeList(m_advisoryQueue);
    m_advisoryQueue = nullptr;
    m_fatalLength = -1;
    ApplyCharset(VORN_CHARSET_DEFAULT);
    const uint32_t length = static_cast<uint32_t>(std::strlen(m_fatalText));
    VornPacket* p = NewPacket(0u);
    // Builds the packet in the layout ShowNextAdvisory reads: 'A', the length, the text. At most
    // 207 bytes are sent, so a text of 300 is cut to its first 207. Any failed step drops the
    // packet, and the error then appears only in the log.
    if (p && PutByte(p, 'A') && PutLength(p, static_cast<int32_t>(length > 207 ? 207 : length)) &&
        PutBytes(p, reinterpret_cast<const uint8_t*>(m_fatalText), length > 207 ? 207 : length)) {
        m_advisoryQueue = p;
    } else {
        FreePacket(p);
    }
    // This has to come before ShowNextAdvisory, which returns without doing anything while an
    // advisory is still on display.
    RemoveAdvisoryLines();
    SetLock(VORN_LOCK_B);
    // If nobody answers the message, OnTimer presses the keys itself when this timer runs out.
    StartTimer(VORN_TIMER_RESET, VORN_RESET_MS);
    ShowNextAdvisory();
    Report("fatal", "%s", m_fatalText);
}

void VornTerminal::FatalAnswered()
{
    if (!IsFatalShown())
        return;
    // The state is cleared and the timer stopped before the restart is requested, so the reset
    // timer does not act on an error already answered.
    m_fatalLength = 0;
    StopTimer(VORN_TIMER_RESET);
    RequestRestart();
}

// ---- advisory lines and the status line -----------------------------------------------------------------

void VornTerminal::ShowNextAdvisory()
{
    // One advisory is shown at a time; the others stay queued until a later call finds the area
    // free.
    if (IsAdvisoryShown() || IsHeyYouOpen() || m_advisoryQueue == nullptr)
        return;
    VornPacket* p = m_advisoryQueue;
    // DetachHead returns the rest of the queue, leaving p to this function, which frees it below.
    m_advisoryQueue = DetachHead(p);
    Rewind(p);
    GetByte(p);  // 'A'
    const int32_t n = GetLength(p);
    const uint8_t* text = PeekBytes(p, static_cast<uint32_t>(n));
    StatusAreaClear();
    // If PeekBytes gives no text, an empty line is shown with length 0 instead of the length read
    // from the packet.
    SetAdvisoryLine(text ? text : reinterpret_cast<const uint8_t*>(""), text ? static_cast<uint32_t>(n) : 0);
    FreePacket(p);
    ShowLines();
}

void VornTerminal::RedrawStatusLine()
{
    const bool lines = IsAdvisoryShown() || IsHeyYouOpen();
    // Mode 2 always shows the line, mode 1 shows it because of a lock or open lines, and mode 0
    // lets it linger for a limited time before it is hidden.
    int mode;
    if (m_cfg.statusUnlockEnabled || m_statusAlways)
        mode = 2;
    else
        mode = (m_lock != VORN_UNLOCKED || lines) ? 1 : 0;
    if (mode == 0) {
        // The response time counts against the display time: after a response of 400 ms the line
        // stays VORN_STATUS_MS - 400 ms longer. The comparison also keeps the unsigned subtraction
        // from wrapping.
        if (m_responseMs >= VORN_STATUS_MS) {
            StatusAreaHide();
            return;
        }
        StartTimer(VORN_TIMER_STATUS, VORN_STATUS_MS - m_responseMs);
    } else {
        StatusAreaShow(lines);
        // While advisory or hey-you lines are open they occupy the area, so the state text is not
        // drawn.
        if (lines)
            return;
    }
    uint32_t fg, bg;
    const char* state;
    // Every label, including the blank one for the unlocked state, must be six characters long,
    // because exactly six are copied below. The LOCK and NEXT forms of one kind share their
    // colours.
    switch (m_lock) {
    case VORN_LOCK_H: state = "LOCK-H"; fg = m_cfg.statusLockhForeground; bg = m_cfg.statusLockhBackground; break;
    case VORN_NEXT_H: state = "NEXT-H"; fg = m_cfg.statusLockhForeground; bg = m_cfg.statusLockhBackground; break;
    case VORN_LOCK_B: state = "LOCK-B"; fg = m_cfg.statusLockbForeground; bg = m_cfg.statusLockbBackground; break;
    case VORN_NEXT_B: state = "NEXT-B"; fg = m_cfg.statusLockbForeground; bg = m_cfg.statusLockbBackground; break;
    default: state = "      "; fg = m_cfg.statusUnlockForeground; bg = m_cfg.statusUnlockBackground; break;
    }
    char rest[64];
    int n = 0;
    // Both forms are six characters wide, so the text behind them does not shift: 12 seconds and 3
    // tenths give " 12.3 ".
    if (m_responseSeconds >= 1000)
        n = std::snprintf(rest, sizeof rest, " 999+ ");
    else
        n = std::snprintf(rest, sizeof rest, "%3u.%u ", m_responseSeconds, m_responseTenths);
    static const char* const modes[4] = {"fld  ", "rep  ", "ins  ", "fcur "};
    n += std::snprintf(rest + n, sizeof rest - n, "%s", modes[m_editMode & 3]);
    if (m_cfg.editModeEnhanced)
        n += std::snprintf(rest + n, sizeof rest - n, "Enh ");
    if (m_testDisplay)
        n += std::snprintf(rest + n, sizeof rest - n, "T%04u", m_termno);
    else
        n += std::snprintf(rest + n, sizeof rest - n, "V%c.%c", kVersionMajor, kVersionMinor);

    uint16_t text[64];
    SetWritePosition(0, m_rows);
    SetForeground(fg);
    SetBackground(bg);
    SetVideoAttribute(1);
    for (int i = 0; i < 6; ++i)
        text[i] = static_cast<uint8_t>(state[i]);
    WriteChars(text, 6);
    SetVideoAttribute(0);
    for (int i = 0; i < n; ++i)
        text[i] = static_cast<uint8_t>(rest[i]);
    WriteChars(text, static_cast<uint32_t>(n));
    // Blanks fill the line to 200 cells and wipe older, longer text. With "V6.9" and no "Enh ", n
    // is 6 + 5 + 4 = 15, leaving 179 blanks.
    WriteRepeatedChar(' ', 200u - 6u - static_cast<uint32_t>(n));
    DefaultVideoAttribute();
    DefaultColours();
}

// ---- the timers' work (session thread) ---------------------------------------------------------------------

void VornTerminal::OnTimer(VornTimerId timer)
{
    switch (timer) {
    case VORN_TIMER_NEXT:
        // The lock may have changed since the timer was started; only a state that is still NEXT
        // is released.
        if (m_lock == VORN_NEXT_B || m_lock == VORN_NEXT_H)
            SetLock(VORN_UNLOCKED);
        break;
    case VORN_TIMER_RESET:
        // Plays the two keys that answer a fatal message, in case the user has not.
        if (IsFatalShown() && IsAdvisoryShown()) {
            KeyHandler(13);
            KeyHandler(0xE000);
        }
        break;
    case VORN_TIMER_DATE:
        RefreshSystemFields();
        break;
    case VORN_TIMER_AUTOREPLY: {
        // A timeout of 0 switches automatic replies off; a locked keyboard, local mode or a fatal
        // message also holds them back.
        if (IsFatalShown() || m_localMode != 0 || m_lock != VORN_UNLOCKED || m_cfg.autorepto == 0)
            break;
        if (IsAdvisoryShown() || IsHeyYouOpen())
            KeyHandler(13);
        // Checked again because the key press above may have locked the keyboard or left another
        // message open.
        if (m_lock != VORN_UNLOCKED || IsAdvisoryShown() || IsHeyYouOpen())
            break;
        VornPage* page = DisplayedPage();
        VornField* field = page ? GetField(page, page->currentField) : nullptr;
        if (field) {
            uint16_t text[79];
            for (int i = 0; i < 79; ++i)
                text[i] = static_cast<uint16_t>('0' + (i + 1) % 10);
            if (SetFieldText(field, text, 79, VORN_TEXT_TYPED)) {
                field->attributes |= VORN_ATTR_MDT | VORN_ATTR_COMP;
                DrawField(field);
            }
        }
        // The reply goes out even when there is no current field or it refused the text.
        SendKeyReply(static_cast<int32_t>(m_cfg.autorepfn), 'F');
        break;
    }
    case VORN_TIMER_STATUS:
        // A lock set since the timer started needs the line, so it is left visible.
        if (m_lock != VORN_LOCK_B && m_lock != VORN_LOCK_H)
            StatusAreaHide();
        break;
    case VORN_TIMER_RESPONSE:
        // Each tick also tries again to send a queue head that has not gone out yet.
        if (m_xmitHead && !m_headSent)
            vorn_put_head_to_radio();
        if ((m_lock == VORN_LOCK_B || m_lock == VORN_LOCK_H) && !IsAdvisoryShown() && !IsHeyYouOpen()) {
            // Time since the lock, held at the 32-bit maximum. 12345 ms becomes 12 seconds and 3
            // tenths, cut off rather than rounded.
            const uint64_t elapsed = NowMs() - m_lockedAtMs;
            m_responseMs = elapsed > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(elapsed);
            m_responseSeconds = m_responseMs / 1000;
            m_responseTenths = (m_responseMs % 1000) / 100;
            RedrawStatusLine();
            // From 1000 seconds on the line reads "999+" and no longer changes, so the timer is
            // not started again.
            if (m_responseSeconds < 1000)
                StartTimer(VORN_TIMER_RESPONSE, VORN_RESPONSE_MS);
        }
        break;
    default:
        break;
    }
}

// ---- commands of the session ----------------------------------------------------------------------------

int VornTerminal::cmd_beep(VornPacket* cmd)
{
    if (m_cfg.disablebeep)
        return 1;
    uint32_t n = 1;
    // Looks at the next byte of the running packet without consuming it; an 'o' there makes this
    // two beeps. They are only added to m_pendingBeeps here.
    if (m_runningPacket && Remaining(m_runningPacket) > 0 && m_runningPacket->bytes[m_runningPacket->readPos] == 'o')
        n = 2;
    m_pendingBeeps += n;
    return 1;
}

int VornTerminal::cmd_font(VornPacket* cmd)
{
    // The number is read before the setting is checked, so the argument is taken from the packet
    // even when the font may not change.
    const int32_t n = GetNumber(cmd);
    if (!m_cfg.fontLockH && n >= 0)
        SetWindowFontSize(static_cast<uint32_t>(n));
    return 1;
}

int VornTerminal::cmd_inject(VornPacket* cmd)
{
    const int32_t n = GetLength(cmd);
    const uint8_t* data = PeekBytes(cmd, static_cast<uint32_t>(n));
    if (data)
        InjectHostData(data, static_cast<uint32_t>(n));
    return 1;
}

// ---- the console command ---------------------------------------------------------------------------------

void VornTerminal::OnConsoleCommand(const char* raw)
{
    char line[160];
    if (raw == nullptr)
        raw = "";
    const size_t length = std::strlen(raw);
    // Unescape never writes more bytes than it reads, so the input length plus one for the
    // terminator is enough.
    uint8_t* bytes = new uint8_t[length + 1];
    const uint32_t count = Unescape(raw, bytes);
    bytes[count] = 0;
    const char* text = reinterpret_cast<const char*>(bytes);

    // Compares against count rather than a terminator, since an escape such as "\x00" can put a
    // zero byte inside the text.
    auto startsWith = [&](const char* word) {
        const size_t n = std::strlen(word);
        return count >= n && std::memcmp(text, word, n) == 0;
    };
    // Any word starting with 'h' lands here, so "help" passes "elp" to vornp; the help text comes
    // from an empty line or an unknown letter.
    if (startsWith("cmd ") || startsWith("CMD ") || startsWith("command ") || startsWith("COMMAND ") ||
        text[0] == 'h' || text[0] == 'H') {
        uint32_t skip = 1;
        if (startsWith("cmd ") || startsWith("CMD "))
            skip = 4;
        else if (startsWith("command ") || startsWith("COMMAND "))
            skip = 8;
        if (count > skip)
            vornp(bytes + skip, count - skip);
    } else if (text[0] == 'i' || text[0] == 'I') {
        InjectHostData(bytes + 1, count > 1 ? count - 1 : 0);
    } else if (text[0] == 'd' || text[0] == 'D') {
        // The level is the character itself, not its digit value: "d3" reports '3'(51), and a bare
        // "d" stores 0, printed as a blank.
        m_debugLevel = text[1];
        std::snprintf(line, sizeof line, "debug level set to '%c'(%d)\n", m_debugLevel ? m_debugLevel : ' ', m_debugLevel);
        ConsoleText(line);
    } else if (text[0] == 'f' || text[0] == 'F') {
        int32_t n = 0;
        // "f 3", "f3" and "field 3" all select field 3.
        if (ReadInt(SkipWord(text + 1, "ield ", "IELD "), &n))
            DumpField(n);
        else
            ConsoleText("No such field\n");
    } else if (text[0] == 'p' || text[0] == 'P') {
        // Stays -1 when no number follows, which stands for the current page in the help text.
        int32_t n = -1;
        ReadInt(SkipWord(text + 1, "age ", "AGE "), &n);
        DumpPage(n);
    } else if (text[0] == 'j' || text[0] == 'J') {
        int32_t n = 0;
        ReadInt(text + 1, &n);
        DumpJobs(n);
    } else if (text[0] == 'r') {
        int32_t n = 0;
        // The case of the letter matters here: 'r' sets the function key and 'R' the timeout.
        // Values outside 0 to 63 are ignored.
        if (ReadInt(text + 1, &n) && n >= 0 && n <= 63)
            m_cfg.autorepfn = static_cast<uint32_t>(n);
    } else if (text[0] == 'R') {
        int32_t n = 0;
        const char* p = text + 1;
        while (*p == ' ')
            ++p;
        // "R.500" stores 500 in m_fixedAutoReplyMs, while "R 30" sets autorepto to 30; "R 0" turns
        // automatic replies off in OnTimer.
        if (*p == '.') {
            if (ReadInt(p + 1, &n) && n >= 0)
                m_fixedAutoReplyMs = static_cast<uint32_t>(n);
        } else if (ReadInt(p, &n) && n >= 0 && n <= 255) {
            m_cfg.autorepto = static_cast<uint32_t>(n);
        }
    } else if (text[0] == 'u' || text[0] == 'U') {
        // A bare "u" or "u0" clears the flag; any other following character sets it.
        m_debugU = text[1] != 0 && text[1] != '0';
    } else if (text[0] == 't' || text[0] == 'T') {
        ConsoleText("Not supported\n");
    } else {
        for (const char* h : kHelp) {
            std::snprintf(line, sizeof line, "%s\n", h);
            ConsoleText(line);
        }
        std::snprintf(line, sizeof line, "debug level set to '%c'(%d)\n", m_debugLevel ? m_debugLevel : ' ', m_debugLevel);
        ConsoleText(line);
    }
    // text points into this buffer, so it is released only after the whole chain; no branch may
    // return early without freeing it.
    delete[] bytes;
    WakeHostThread();
}
