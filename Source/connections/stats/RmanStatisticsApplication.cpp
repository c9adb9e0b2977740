/*
 * Formats and draws the radio statistics screen. Main puts up a first screen, starts the timer and
 * runs the message loop; an expiry comes back through Handle to Refresh, which asks the radio
 * manager for its session list and then, handle by handle, for the texts. One buffer, m_text,
 * serves them in turn, so a text must be printed before the next is fetched. The destructor ends
 * the thread before it frees what that thread uses.
 */
#include "connections/stats/RmanStatisticsApplication.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "connections/RmanTask.h"
#include "connections/zv/C802Stack.h"
#include "frontend/window/SessionApplication.h"

namespace {

const char kNoStatistics[] = "No statistics are available.";

const char* ApplicationLabel(int32_t appType)
{
    switch (appType) {
    case 1: return "VORN";
    case 2: return "ANSI";
    case 7: return "RF Modem";
    default: return "Unknown";
    }
}

// The connections whose line names the terminal number; null for those that do not.
const char* NumberedConnectionName(int32_t connType)
{
    switch (connType) {
    // Null is the cue for FormatSessionLine to take the name from TelnetConnectionName and leave
    // the number out. An unlisted code such as 12 is not null but "Unknown", so its line does
    // carry the terminal number.
    case 0: case 100: case 101: case 102: case 103: return nullptr;
    case 1: return "Q400t";
    case 2: return "802.ZVv2";
    case 10: return "802.ZVv1";
    case 11: return "Narrow Band";
    default: return "Unknown";
    }
}

const char* TelnetConnectionName(int32_t connType)
{
    switch (connType) {
    case 100: return "3274 Telnet";
    case 101: return "5250 Telnet";
    case 102: return "2392 Telnet";
    case 103: return "SSH";
    default: return "Telnet";
    }
}

// The local date and time as 24 characters: "Sat Dec 19 09:20:11 2026".
void FormatLocalTime(char* out, size_t size)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_s(&local, &now) != 0) {
        // A failed conversion still yields 24 characters, all blanks, so the line keeps its width.
        std::snprintf(out, size, "%-24s", "");
        return;
    }
    // tm_mon counts from 0 and tm_year from 1900, so 11 and 126 print as Dec and 2026. The day is
    // padded with a blank, which keeps the length at 24 for days below 10.
    std::snprintf(out, size, "%.3s %.3s %2d %02d:%02d:%02d %4d", days[local.tm_wday % 7], months[local.tm_mon % 12],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
}

}  // namespace

RmanStatisticsApplication* RmanStatisticsApplication::Create(oslStatus* status, int32_t slot, const char* name)
{
    return oslNewChecked<RmanStatisticsApplication>(status, slot, name);
}

RmanStatisticsApplication::RmanStatisticsApplication(oslStatus* status, int32_t slot, const char* name)
    : oslThread(oslThread::PriorityNormal, 0, "RmanStatistics"),
      OlvarenWindow(status, static_cast<uint32_t>(slot), name)
{
    // Returning here leaves the three pointers at their null initialisers, which the destructor's
    // deletes accept.
    if (*status != OSL_OK)
        return;
    // A null name becomes an empty title, so strlen here and the later screen writes have a string
    // to work on.
    const char* title = name ? name : "";
    m_title = new (std::nothrow) char[std::strlen(title) + 1];
    m_text = new (std::nothrow) char[kTextSize];
    // One allocation may succeed where the other fails; the destructor frees whichever was made.
    if (m_title == nullptr || m_text == nullptr) {
        *status = OSL_OUT_OF_MEMORY;
        return;
    }
    std::strcpy(m_title, title);
    m_text[0] = 0;
    // The timer reports into its own variable, and *status is written only when something failed.
    // The timer is merely created here; Main starts it.
    oslStatus timerStatus = OSL_OK;
    m_timer = new (std::nothrow) oslTimer(&timerStatus, this, oslTimer::Periodic, kPeriodMs);
    if (m_timer == nullptr)
        *status = OSL_OUT_OF_MEMORY;
    else if (timerStatus != OSL_OK)
        *status = timerStatus;
}

RmanStatisticsApplication::~RmanStatisticsApplication()
{
    // Waiting for the thread comes first, because Main and Refresh use the timer, the text buffer
    // and the title freed below.
    End();
    // The timer's thread ends with it: nothing reaches the queue after this.
    delete m_timer;
    delete[] m_text;
    delete[] m_title;
}

oslStatus RmanStatisticsApplication::Start()
{
    return StartSessionApplication(this, kRows, kColumns);
}

oslStatus RmanStatisticsApplication::End()
{
    return EndSessionApplication(this);
}

bool RmanStatisticsApplication::HasLiveThreads() const
{
    return SessionThreadsLive(this);
}

uint32_t RmanStatisticsApplication::Main()
{
    SetTeletypeControls(OLV_TTY_LF | OLV_TTY_CR);
    ClearScreen();
    PutStringAt(1, 1, m_title);
    // Stays on the screen until the first expiry is handled.
    PutStringAt(1, 2, "Waiting for first radio statistics.");
    SetVisibleRowCol(kVisibleRows, kVisibleColumns);
    if (m_timer != nullptr)
        m_timer->Start();
    // Expiries are handled inside this loop, on this thread, so Refresh cannot mix its output with
    // the lines above. The loop runs until the window shuts down, which End asks for.
    RunMessageLoop();
    if (m_timer != nullptr)
        m_timer->Stop();
    return 0;
}

oslStatus RmanStatisticsApplication::Handle(oslTimer::TimeoutMsg* msg)
{
    // A null message is refused. Any other is owned by this method and deleted below, even when it
    // came from a different timer and causes no redraw.
    if (msg == nullptr)
        return OSL_ERROR;
    if (msg->IsFrom(m_timer))
        Refresh();
    delete msg;
    return OSL_OK;
}

void RmanStatisticsApplication::KeyReceiver(uint16_t key)
{
    // Nothing is drawn here: the cleared values show at the next expiry.
    if (key == 'z' || key == 'Z')
        Cell802ResetStatistics();
}

void RmanStatisticsApplication::FormatSessionLine(char* out, size_t size, int32_t appType, int32_t connType,
                                                  uint16_t terminal)
{
    const char* label = ApplicationLabel(appType);
    const char* numbered = NumberedConnectionName(connType);
    // The terminal number is ignored on this branch: types 7 and 103 with terminal 9 give "RF
    // Modem SSH". On the numbered branches 0 stands for an automatic number.
    if (numbered == nullptr)
        std::snprintf(out, size, "%s %s", label, TelnetConnectionName(connType));
    else if (terminal == 0)
        std::snprintf(out, size, "%s #auto %s", label, numbered);
    else
        std::snprintf(out, size, "%s #%d %s", label, static_cast<int>(terminal), numbered);
}

void RmanStatisticsApplication::PutReverse(const char* text)
{
    SetAttributes(OLV_ATTR_REVERSE);
    PutString(text);
    // Attributes go back to plain, so text written after the heading is not reversed.
    SetAttributes(0);
}

void RmanStatisticsApplication::Refresh()
{
    oslStatus status = OSL_OK;
    RmanTask* rman = RmanTask::GetInstance(&status);
    RmanSessionList list{};
    // Starting from an error sends a missing radio manager down the same exit as a failed listing.
    // Past that exit rman is therefore not null.
    oslStatus listed = OSL_ERROR;
    if (rman != nullptr && status == OSL_OK) {
        listed = rman->ListSessions(&list);
        if (listed == OSL_OUT_OF_SPACE)   // more than eight: the first eight are listed
            listed = OSL_OK;
    }

    ClearScreen();
    SetAttributes(OLV_ATTR_REVERSE);
    // The blanks draw a reversed bar and the title is written over it from the same cell, so a
    // short title leaves the rest of the bar visible.
    PutStringAt(1, 1, "                                       ");
    PutStringAt(1, 1, m_title);
    SetAttributes(0);
    PutString("\r\n");
    char now[32];
    FormatLocalTime(now, sizeof now);
    PutString(now);
    PutString("\n");
    PutString("\r\n");

    if (listed != OSL_OK) {
        PutString(kNoStatistics);
        PutString("\r\n");
        return;
    }
    if (list.count == 0) {
        PutString("There are no network connections in use.");
        PutString("\r\n");
        return;
    }

    // An index of -1 means no session uses that kind of link. With several the last one wins:
    // types 2, 11, 10 give narrow 1 and radio 2, so a link's statistics appear once however many
    // sessions share it.
    int narrow = -1, radio = -1;
    for (uint32_t i = 0; i < list.count; ++i) {
        if (list.connTypes[i] == 11)
            narrow = static_cast<int>(i);
        else if (list.connTypes[i] == 2 || list.connTypes[i] == 10)
            radio = static_cast<int>(i);
    }
    const struct { int index; const char* heading; } links[] = {
        {narrow, "--- Narrow Band Statistics ------------"},
        {radio, "--- 802.ZV Statistics -----------------"},
    };
    for (const auto& link : links) {
        if (link.index < 0)
            continue;
        PutReverse(link.heading);
        PutString("\r\n");
        if (rman->GetStatistics(list.handles[link.index], m_text, kTextSize, 0) == OSL_OK)
            PutString(m_text);
        else
            PutString(kNoStatistics);
        PutString("\r\n");
    }

    PutReverse("--- Sessions Connected ----------------");
    PutString("\r\n");
    for (uint32_t i = 0; i < list.count; ++i) {
        // The buffer holds the heading just long enough to print it; GetStatusText then overwrites
        // it.
        FormatSessionLine(m_text, kTextSize, list.appTypes[i], list.connTypes[i], list.terminals[i]);
        PutReverse(m_text);
        PutString("\r\n");
        if (rman->GetStatusText(list.handles[i], m_text, kTextSize) == OSL_OK) {
            // No line end is added after a status text, unlike the fallback below, so the next
            // heading starts wherever the text leaves the cursor.
            PutString(m_text);
        } else {
            PutString(kNoStatistics);
            PutString("\r\n");
        }
    }
    PutString("\r\n");
    PutReverse("--- End of statistics -----------------");
    PutString("\r\n");
}
