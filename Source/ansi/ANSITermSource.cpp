#include "ansi/ANSITermSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ansi/ANSITerm.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/osl/oslPlatform.h"

namespace {

constexpr int kESC = 0x1B;
constexpr int kCSI = 0x9B;
constexpr int kDCS = 0x90;
constexpr int kST = 0x9C;

const char* const kC0Names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                  "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                  "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
const char* const kC1Names[32] = {"PAD", "HOP", "BPH", "NBH", "IND", "NEL", "SSA", "ESA", "HTS", "HTJ", "VTS",
                                  "PLD", "PLU", "RI",  "SS2", "SS3", "DCS", "PU1", "PU2", "STS", "CCH", "MW",
                                  "SPA", "EPA", "SOS", "SGC", "SCI", "CSI", "ST",  "OSC", "PM",  "APC"};

}  // namespace

bool ANSITermSource::DeliversUnits() const
{
    return m_session.DisplayCharset() == CHMAP_UTF8 || m_session.DisplayCharset() == CHMAP_GB18030;
}

size_t ANSITermSource::BufferedCount() const
{
    return (m_frontLength - m_frontRead) + (m_lookAheadLength - m_lookAheadRead) + m_repeat +
           (m_batchEnd - m_batchRead) + (m_decodedCount - m_decodedRead);
}

void ANSITermSource::ForgetRepeat()
{
    m_hasLast = false;
    m_repeat = 0;
}

void ANSITermSource::PushBack(int value)
{
    m_pushed = true;
    m_pushedValue = value;
}

void ANSITermSource::Reset()
{
    m_batchRead = m_batchEnd = 0;
    m_sequenceCount = 0;
    m_heldByte = -1;
    m_decodedCount = m_decodedRead = 0;
    m_lookAheadLength = m_lookAheadRead = 0;
    m_frontLength = m_frontRead = 0;
    m_pushed = false;
    m_repeat = 0;
    m_exitState = 0;
    m_match = 0;
}

void ANSITermSource::PutInFront(const uint8_t* bytes, uint32_t count)
{
    // New front: the given bytes, then what the look-ahead still held, then the old front.
    uint16_t merged[kFrontSize];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && n < kFrontSize; ++i)
        merged[n++] = bytes[i];
    for (uint32_t i = m_lookAheadRead; i < m_lookAheadLength && n < kFrontSize; ++i)
        merged[n++] = m_lookAhead[i];
    for (uint32_t i = m_frontRead; i < m_frontLength && n < kFrontSize; ++i)
        merged[n++] = m_front[i];
    const uint32_t wanted = count + (m_lookAheadLength - m_lookAheadRead) + (m_frontLength - m_frontRead);
    if (wanted > n)
        m_session.Log("get_cfh", "%u characters given back by the echo check were dropped",
                      static_cast<unsigned>(wanted - n));
    memcpy(m_front, merged, n * sizeof merged[0]);
    m_frontRead = 0;
    m_frontLength = n;
    m_lookAheadRead = m_lookAheadLength = 0;
}

void ANSITermSource::PushFront(uint16_t c)
{
    if (m_frontRead > 0) {
        m_front[--m_frontRead] = c;
        return;
    }
    if (m_frontLength >= kFrontSize)
        m_frontLength = kFrontSize - 1;  // the newest given-back character makes room
    memmove(m_front + 1, m_front, m_frontLength * sizeof m_front[0]);
    m_front[0] = c;
    ++m_frontLength;
}

// ---- batching -------------------------------------------------------------------------------------------------

// A batch ends with its 100th byte or at the first expiry of the batch timer that finds a byte. Bytes already
// queued make a batch at once, taken together, so a busy host costs no timer at all; the timer runs only while
// the batch waits for more. While the host is silent the timer is not started again at every expiry: the wait
// goes on without it, and the first byte starts it for what was left of the period it would have been in, so
// the batch ends when it would have ended, and an idle session does not wake ten times a second.
int ANSITermSource::GetByteFromRMAN(bool wait)
{
    if (m_batchRead < m_batchEnd)
        return m_batch[m_batchRead++];
    m_batchRead = m_batchEnd = 0;
    ANSITerm::ANSIRmanReceiver* receiver = m_session.m_receiver;
    oslTimer* timer = m_session.m_recvTimer;
    oslMutex* mutex = m_session.m_mutex;
    if (receiver == nullptr || timer == nullptr || mutex == nullptr)
        return ANSI_HOST_STOPPED;
    // Between batches the session thread gets its turn at the mutex (keys, the transmit timer): a thread that
    // waits for it is handed it here, even while queued host data keeps this thread busy.
    if (m_session.GiveTurn() != OSL_OK) {
        m_session.Log("GetByteFromRMAN", "Failed to enter mutex");
        m_session.KillAllThreads();
        return ANSI_HOST_STOPPED;
    }
    bool timing = false;
    bool silent = false;  // the timer expired without a byte: it waits for the first one
    auto startTimer = [&](uint32_t period) {
        timer->Stop();
        if (timer->SetPeriod(period) != OSL_OK || timer->Start() != OSL_OK) {
            m_session.Log("GetByteFromRMAN", "recvTimer failed to start");
            m_session.KillAllThreads();
            return false;
        }
        timing = true;
        return true;
    };
    while (m_batchEnd < kBatchSize) {
        m_batchEnd += receiver->TakeBytes(m_batch + m_batchEnd, kBatchSize - m_batchEnd);
        if (m_batchEnd >= kBatchSize)
            break;
        if (!timing && !silent && !startTimer(kBatchMs))
            return ANSI_HOST_STOPPED;
        if (!timing && silent && m_batchEnd > 0) {
            const uint32_t since = osl_ClockToMs(osl_Clock()) - m_silentSince;
            if (!startTimer(kBatchMs - since % kBatchMs))
                return ANSI_HOST_STOPPED;
        }
        mutex->Unlock();
        const int value = receiver->GetNextChar();
        if (mutex->Lock() != OSL_OK) {
            m_session.Log("GetByteFromRMAN", "Failed to enter mutex");
            m_session.KillAllThreads();
            return ANSI_HOST_STOPPED;
        }
        if (value == ANSI_HOST_STOPPED) {
            timer->Stop();
            return ANSI_HOST_STOPPED;
        }
        if (value != ANSI_RECV_TIMER_MARKER) {
            m_batch[m_batchEnd++] = static_cast<uint8_t>(value);
            continue;
        }
        timer->Stop();
        timing = false;
        if (m_batchEnd > 0)
            break;
        if (!wait)
            return -1;
        silent = true;
        m_silentSince = osl_ClockToMs(osl_Clock());
    }
    if (timing) {
        const oslStatus stopped = timer->Stop();
        if (stopped != OSL_OK && stopped != OSL_TIMED_OUT) {
            m_session.Log("GetByteFromRMAN", "recvTimer contains CorruptData");
            m_session.KillAllThreads();
            return ANSI_HOST_STOPPED;
        }
    }
    return m_batch[m_batchRead++];
}

int ANSITermSource::NextDecoded(bool wait)
{
    if (m_decodedRead < m_decodedCount)
        return m_decoded[m_decodedRead++];
    if (!DeliversUnits())
        return GetByteFromRMAN(wait);
    for (;;) {
        int byte;
        if (m_heldByte >= 0) {
            byte = m_heldByte;
            m_heldByte = -1;
        } else {
            byte = GetByteFromRMAN(wait);
        }
        if (byte < 0)
            return byte;  // -1 (silent host) or the end; a started sequence waits for its next bytes
        if (m_session.DisplayCharset() == CHMAP_UTF8) {
            // A byte that can never start a character, or a started character broken off by a byte that
            // cannot continue it, is one replacement at once (the breaking byte is read again).
            const bool continuation = (byte & 0xC0) == 0x80;
            const bool badLead = continuation || byte == 0xC0 || byte == 0xC1 || byte >= 0xF5;
            if (m_sequenceCount == 0 && badLead) {
                m_decodedCount = 1;
                m_decodedRead = 1;
                m_decoded[0] = 0xFFFD;
                return 0xFFFD;
            }
            if (m_sequenceCount > 0 && !continuation) {
                m_heldByte = byte;
                m_sequenceCount = 0;
                m_decodedCount = 1;
                m_decodedRead = 1;
                m_decoded[0] = 0xFFFD;
                return 0xFFFD;
            }
        }
        m_sequence[m_sequenceCount++] = static_cast<uint8_t>(byte);
        const uint8_t* from = m_sequence;
        uint32_t count = m_sequenceCount;
        uint32_t units = 4;
        const int result = m_session.ConvertFromHost(&from, &count, m_decoded, &units, m_session.DisplayCharset());
        if (result == CHMAP_INCOMPLETE && units == 0 && m_sequenceCount < sizeof m_sequence)
            continue;
        if ((result != 0 && result != CHMAP_INCOMPLETE) || units == 0) {
            m_decoded[0] = 0xFFFD;
            units = 1;
        }
        m_sequenceCount = 0;
        m_decodedCount = units;
        m_decodedRead = 1;
        return m_decoded[0];
    }
}

// ---- look-ahead -----------------------------------------------------------------------------------------------

bool ANSITermSource::AppendLookAhead(int c)
{
    if (m_lookAheadLength >= kLookAheadSize)
        return false;
    m_lookAhead[m_lookAheadLength++] = static_cast<uint16_t>(c);
    return true;
}

int ANSITermSource::Fetch()
{
    if (m_frontRead < m_frontLength)
        return m_front[m_frontRead++];
    if (m_batchRead >= m_batchEnd && m_decodedRead >= m_decodedCount && m_heldByte < 0) {
        int c = NextDecoded(false);
        if (c != -1)
            return c;
        // The host is silent: the window may follow the cursor again once the silence lasts.
        oslTimer* scroll = m_session.m_scrollTimer;
        if (scroll != nullptr && scroll->Start() != OSL_OK) {
            m_session.Log("get_cfh", "scrollTimer failed to start");
            m_session.KillAllThreads();
            return ANSI_HOST_STOPPED;
        }
        c = NextDecoded(true);
        if (scroll != nullptr) {
            const oslStatus stopped = scroll->Stop();
            if (stopped != OSL_OK && stopped != OSL_TIMED_OUT) {
                m_session.Log("get_cfh", "scrollTimer contains CorruptData");
                m_session.KillAllThreads();
                return ANSI_HOST_STOPPED;
            }
        }
        if (!m_session.m_trackingSuspended) {
            m_session.SuspendCursorTracking();
            m_session.m_trackingSuspended = true;
        }
        return c;
    }
    return NextDecoded(true);
}

// Parameters of a control sequence, appended to the look-ahead: the final character, ANSI_HOST_STOPPED, or
// kLookAheadFull when the sequence is longer than the look-ahead holds (what was read is then delivered as it
// stands and the parser reads the rest itself).
int ANSITermSource::ReadParameters()
{
    memset(m_params, 0, sizeof m_params);
    m_paramCount = 0;
    for (;;) {
        const int c = Fetch();
        if (c == ANSI_HOST_STOPPED)
            return c;
        if (!AppendLookAhead(c)) {
            PushFront(static_cast<uint16_t>(c));  // read again after what was collected
            return kLookAheadFull;
        }
        if (c >= '0' && c <= '9') {
            int32_t& p = m_params[m_paramCount < 32 ? m_paramCount : 31];
            p = p > ANSI_PARAMETER_MAX ? ANSI_PARAMETER_MAX + 1 : p * 10 + (c - '0');
            continue;
        }
        ++m_paramCount;
        if (c != ';' || m_paramCount >= 32)
            return c;
    }
}

void ANSITermSource::DisplayControl(int c)
{
    const bool c1 = c >= 0x80 && c <= 0x9F && m_session.C1ControlsRecognised();
    if (c < 0x20 || c == 0x7F || c1) {
        const char* name = c < 0x20 ? kC0Names[c] : c == 0x7F ? "DEL" : kC1Names[c - 0x80];
        m_session.SetCurrentAttributes(OLV_ATTR_REVERSE);
        for (const char* p = name; *p != 0; ++p)
            m_session.WriteChar(0, static_cast<uint16_t>(*p));
        m_session.SetCurrentAttributes(0);
        m_exitState = c == kESC ? kESC : c == kCSI ? '[' : 0;
        return;
    }
    if (DeliversUnits() || c < 0x80) {
        m_session.Controls().PutChar(static_cast<uint16_t>(c), true);
    } else {
        const uint8_t byte = static_cast<uint8_t>(c);
        m_session.Controls().process_string(&byte, 1);
    }
    if (m_exitState == kESC && c == '[') {
        m_exitState = '[';
    } else if (m_exitState == '[' && c == '3') {
        m_exitState = '3';
    } else if (m_exitState == '3' && c == 'l') {
        if (ANSIPage* page = m_session.CurrentPage())
            page->config.modeA &= ~ANSI_MODE_CRM;
        m_exitState = 0;
    } else {
        m_exitState = 0;
    }
}

// One character further along the announcement; true when it completes it (the match starts over).
bool ANSITermSource::AdvanceMatch(uint32_t& match, int c)
{
    if (c != static_cast<uint8_t>(kAnnouncement[match])) {
        match = 0;
        return false;
    }
    if (++match < std::char_traits<char>::length(kAnnouncement))
        return false;
    match = 0;
    return true;
}

void ANSITermSource::MatchAnnouncement(int c)
{
    if (AdvanceMatch(m_match, c))
        AnswerAnnouncement();
}

void ANSITermSource::AnswerAnnouncement()
{
    ANSIPage* page = m_session.CurrentPage();
    if (page == nullptr)
        return;
    const ANSITemplate& t = page->config;
    char reply[16];
    snprintf(reply, sizeof reply, "!%c??0%c%c%c0", static_cast<char>(t.modelChar),
             static_cast<char>('0' + t.columns / 2), static_cast<char>('0' + t.rows / 2),
             static_cast<char>('0' + t.screensPerPage));
    m_session.SendText(reply);
}

int ANSITermSource::Deliver()
{
    if (m_lookAheadRead >= m_lookAheadLength) {
        m_lookAheadRead = m_lookAheadLength = 0;
        if (m_repeat > 0) {
            --m_repeat;
            return m_last;
        }
        return -1;
    }
    const int c = m_lookAhead[m_lookAheadRead++];
    if (m_lookAheadRead >= m_lookAheadLength)
        m_lookAheadRead = m_lookAheadLength = 0;
    m_last = c;
    m_hasLast = true;
    MatchAnnouncement(c);
    return c;
}

// Text straight from the batch: what get_cfh would deliver one character at a time when nothing is given
// back, pushed back, looked at or repeated, the bytes are the display charset's own and controls are executed.
// Each character is matched against the announcement as delivering does; the run ends with a completed one,
// so its reply goes out before anything after it is read.
size_t ANSITermSource::TakeText(uint8_t* out, size_t max)
{
    if (m_pushed || m_frontRead < m_frontLength || m_lookAheadRead < m_lookAheadLength || m_repeat > 0 ||
        m_decodedRead < m_decodedCount || m_heldByte >= 0 || m_batchRead >= m_batchEnd || DeliversUnits())
        return 0;
    const ANSIPage* page = m_session.CurrentPage();
    if (page != nullptr && (page->config.modeA & ANSI_MODE_CRM) != 0)
        return 0;
    const uint8_t* from = m_batch + m_batchRead;
    const size_t most = std::min<size_t>(max, m_batchEnd - m_batchRead);
    size_t n = 0;
    bool announced = false;
    uint32_t match = m_match;  // kept in a register: the stores through out may alias any member
    while (n < most) {
        const uint8_t c = from[n];
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            break;
        out[n++] = c;
        if (AdvanceMatch(match, c)) {
            announced = true;
            break;
        }
    }
    m_match = match;
    if (n == 0)
        return 0;
    m_batchRead += static_cast<uint32_t>(n);
    m_last = out[n - 1];
    m_hasLast = true;
    if (announced)
        AnswerAnnouncement();
    return n;
}

int ANSITermSource::get_cfh()
{
    if (m_pushed) {
        m_pushed = false;
        return m_pushedValue;
    }
    while (m_lookAheadRead >= m_lookAheadLength && m_repeat == 0) {
        m_lookAheadRead = m_lookAheadLength = 0;
        const int c = Fetch();
        if (c == ANSI_HOST_STOPPED)
            return c;
        ANSIPage* page = m_session.CurrentPage();
        if (page != nullptr && (page->config.modeA & ANSI_MODE_CRM) != 0) {
            DisplayControl(c);
            continue;
        }
        AppendLookAhead(c);
        if (c == kESC) {
            const int d = Fetch();
            if (d == ANSI_HOST_STOPPED)
                return d;
            AppendLookAhead(d);
            if (d != '[')
                break;
        } else if (c != kCSI) {
            if (c == kDCS) {
                const int d = Fetch();
                if (d == ANSI_HOST_STOPPED)
                    return d;
                if (d != 's') {
                    AppendLookAhead(d);
                    break;
                }
                // The type-ahead drop string: DCS s digits ST.
                uint32_t n = 0;
                for (;;) {
                    const int e = Fetch();
                    if (e == ANSI_HOST_STOPPED)
                        return e;
                    if (e == kST)
                        break;
                    n = n * 10 + static_cast<uint32_t>(e - '0');
                    if (n > ANSITerm::kMaxTypeAhead)
                        n = ANSITerm::kMaxTypeAhead;  // the list never holds more
                }
                m_session.DropTypeAhead(static_cast<int>(n));
                m_lookAheadLength = 0;
                continue;
            }
            break;
        }
        // ESC [ or CSI: look at the parameters and the final character.
        const int f = ReadParameters();
        if (f == ANSI_HOST_STOPPED)
            return f;
        if (f == kLookAheadFull)
            break;
        if (f == 'i') {
            // Media copy: every parameter in order; the sequence never reaches the parser.
            const int count = m_paramCount < 32 ? m_paramCount : 32;
            for (int i = 0; i < count; ++i)
                m_session.MediaCopy(m_params[i]);
            m_lookAheadLength = 0;
            continue;
        }
        if (f == 'b') {
            // Repetition, bounded by what the page can hold.
            uint32_t count = m_params[0] == 0 ? 1 : static_cast<uint32_t>(m_params[0]);
            const uint32_t cells = page != nullptr ? static_cast<uint32_t>(page->config.rows) * page->config.columns
                                                   : 60u * 132u;
            m_repeat = !m_hasLast ? 0 : count < cells ? count : cells;
            m_lookAheadLength = 0;
            continue;
        }
        break;
    }
    return Deliver();
}

