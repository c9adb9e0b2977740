/*
 * Runs a character-map tester as a session with a thread and window of its own. Main registers the
 * console command "mapt" and then stays in the message loop, where Handle passes each command's
 * text to Execute, which picks a test by the first letter. Results go two ways: grids are drawn in
 * the window through its teletype charset, and text lines go to the console through Line. The
 * selected charset is shared state, so a routine that draws with a map has to select it again
 * after DrawGrid. Mixed charsets are created and released under the identity that Owner returns.
 */
#include "frontend/apps/MapTestApplication.h"

#include "frontend/window/SessionApplication.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/util/Ebcdic.h"

namespace {

// One tester per run of the program: the console command has one owner.
std::atomic<bool> s_started{false};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[160];
    va_list args;
    va_start(args, format);
    // Output is cut at 159 characters plus the terminator, so long lines are built by appending
    // several results to a string.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// A page of Unicode whose characters take two cells.
bool IsWidePage(uint8_t p)
{
    // The answer holds for the whole page and only chooses the spacing of the column header; the
    // characters themselves are written the same way either way.
    return (p >= 0x30 && p <= 0x9F) || (p >= 0xAC && p <= 0xD7) || (p >= 0xF0 && p <= 0xFA) || p >= 0xFE;
}

const char* const kHelp[] = {
    " MapTest",
    "  ?                     -- Show this help screen.",
    "  list                  -- List all valid charset ids.",
    "  ascii id              -- Test the given charset id with ASCII table layout.",
    "  ebcdic id             -- Test the given charset id with EBCDIC table format.",
    "  unicode page_id       -- Test the unicode page_id.",
    "  createmixed low high  -- Create a mixed charset made up of two ids given.",
    "                           Returns the id of the new charset.",
    "  releasemixed id       -- Release a given mixed charset id.",
    "  mixedtest low high    -- Test a mixed charset made up of the two ids given.",
    "                           It is equivalent to: createmixed low high",
    "                                                test id",
    "                                                releasemixed id",
    "",
    " All ids are in hexadecimal.",
    "",
};

}  // namespace

MapTestApplication* MapTestApplication::Factory(oslStatus* status, int32_t index, const char* name)
{
    return oslNewChecked<MapTestApplication>(status, index, name);
}

MapTestApplication::MapTestApplication(oslStatus* status, int32_t index, const char* name)
    : oslThread(oslThread::PriorityNormal, 0, "MapTest"), OlvarenWindow(status, static_cast<uint32_t>(index), name)
{
    // A status set by the window base is kept; a missing control object is reported as lack of
    // memory only when the base reported success.
    if (*status == OSL_OK && GetControl() == nullptr)
        *status = OSL_OUT_OF_MEMORY;
}

MapTestApplication::~MapTestApplication()
{
    // Ends the session while this class's members and overrides still exist, since Main and the
    // handlers run on this object.
    End();
}

void MapTestApplication::ResetStartedFlagForTests()
{
    s_started = false;
}

oslStatus MapTestApplication::Start()
{
    // Test and set are one atomic step, so of two testers started at the same moment only one gets
    // past this line.
    if (s_started.exchange(true))
        return OSL_REACHED_LIMIT;
    oslStatus status = OlvarenWindow::Create(kRows, kColumns);
    if (status != OSL_OK)
        return status;
    // Messages are enabled before the thread starts, because Main registers the command and from
    // then on the queue must accept what the console sends.
    status = EnableMessages();
    if (status != OSL_OK)
        return status;
    return GetControl()->Start(this);
}

oslStatus MapTestApplication::End()
{
    return EndSessionApplication(this);
}

bool MapTestApplication::HasLiveThreads() const
{
    return SessionThreadsLive(this);
}

uint32_t MapTestApplication::Main()
{
    oslStatus status = OSL_OK;
    m_console = oslConsoleTask::GetInstance(&status);
    if (m_console == nullptr)
        return 0;
    SetVisibleRowCol(kVisibleRows, kVisibleColumns);
    // A failed registration does not end the session: the window keeps running its message loop,
    // and the result is kept so that only a successful registration is undone.
    const bool registered = m_console->RegisterApplication("mapt", false, this) == OSL_OK;
    RunMessageLoop();
    if (registered)
        m_console->UnregisterApplication(this);
    return 0;
}

oslStatus MapTestApplication::Handle(ConsoleCommandMsg* msg)
{
    char* text = nullptr;
    if (msg->GetCommand(&text, false) == OSL_OK)
        Execute(text ? text : "");
    // The handler owns the message and deletes it on success and failure alike, but only after
    // Execute has finished with the text obtained from it.
    delete msg;
    return OSL_OK;
}

void MapTestApplication::Line(const std::string& text)
{
    // Execute can be called before Main has stored the console, so the pointer is fetched on first
    // use; without a console the line is dropped.
    if (!m_console) {
        oslStatus status = OSL_OK;
        m_console = oslConsoleTask::GetInstance(&status);
    }
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    if (m_console)
        m_console->Print("MapTest> %s\n", text.c_str());
}

void MapTestApplication::Help()
{
    for (const char* line : kHelp)
        Line(line);
}

const void* MapTestApplication::Owner()
{
    // Stays null if GetTaskID stores nothing. Creating, probing and releasing all take this value,
    // so that the conversion library sees the same owner each time.
    void* id = nullptr;
    GetTaskID(&id);
    return id;
}

void MapTestApplication::Execute(const char* text)
{
    // A command word and up to two arguments; an argument counts only when it starts with a hexadecimal digit.
    std::string words[3];
    int count = 0;
    // Runs of spaces are skipped, and the length check keeps trailing spaces from producing an
    // empty word. Words after the third are ignored.
    for (const char* p = text; *p && count < 3;) {
        while (*p == ' ')
            ++p;
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        if (p > start)
            words[count++] = std::string(start, p);
    }
    uint32_t args[2] = {0, 0};
    int argc = 0;
    // Stops at the first word that is not a number, so arguments have no gaps: "c zz 3" gives argc
    // 0, not one argument in the wrong place.
    for (int i = 1; i < count && argc == i - 1; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(words[i][0])))
            break;
        // Parsing ends at the first character that does not fit, so "8g" counts as 8; a "0x"
        // prefix is accepted too.
        args[argc++] = static_cast<uint32_t>(std::strtoul(words[i].c_str(), nullptr, 16));
    }
    // Only the first letter counts, in either case, so "a 8", "ascii 8" and "ASCII 8" are the same
    // command. Empty text gives 0 and ends in the help.
    const char letter = count > 0 ? static_cast<char>(std::tolower(static_cast<unsigned char>(words[0][0]))) : 0;
    // Keeps the low 16 bits: an argument of 10008 selects id 0x0008.
    const auto id = [&](int i) { return static_cast<uint16_t>(args[i]); };
    // A case that lacks arguments breaks out to the Help call at the end, while a case that ran
    // returns, even if its test failed.
    switch (letter) {
    case 'a':
    case 'e':
        if (argc < 1)
            break;
        ShowMap(id(0), letter == 'e');
        return;
    case 'u':
        if (argc < 1)
            break;
        // Only the low byte names the page, so "u 104" shows page 0x04.
        ShowUnicodePage(static_cast<uint8_t>(args[0]));
        return;
    case 'c': {
        if (argc < 2)
            break;
        uint16_t mixed = 0;
        CreateMixed(id(0), id(1), &mixed);
        return;
    }
    case 'l':
        List();
        return;
    case 'r':
        if (argc < 1)
            break;
        ReleaseMixed(id(0));
        return;
    case 'm': {
        if (argc < 2)
            break;
        uint16_t mixed = 0;
        // CreateMixed has already printed the failure, so there is nothing to show or release.
        if (!CreateMixed(id(0), id(1), &mixed))
            return;
        ShowMap(mixed, false);
        ReleaseMixed(mixed);
        return;
    }
    default:
        break;
    }
    Help();
}

void MapTestApplication::DrawGrid(const std::string& title, bool spacedHeader)
{
    // Title and headers are drawn in charset 8, whatever map is under test. This replaces the
    // caller's selection, which the caller must restore before drawing its characters.
    SetTeletypeCharset(8);
    ClearScreen();
    PutStringAt(1, 1, title.c_str());
    PutStringAt(4, 3, spacedHeader ? "0 1 2 3 4 5 6 7 8 9 a b c d e f" : "0123456789abcdef");
    // The row labels fill screen rows 5 to 20, down to the last row of the 20-row screen.
    for (uint32_t r = 0; r < 16; ++r)
        PutStringAt(2, 5 + r, Format("%x", static_cast<unsigned>(r)).c_str());
}

void MapTestApplication::ShowMap(uint16_t id, bool ebcdicLayout)
{
    // Selecting the map doubles as the validity check, before anything is drawn or converted.
    if (SetTeletypeCharset(id) != 0) {
        Line(Format("Map number 0x%04x is invalid.", static_cast<unsigned>(id)));
        Line("");
        return;
    }
    // UTF-16 has no table of 256 single-byte codes to lay out, so it gets the round-trip test
    // instead of a grid.
    if (id == CHMAP_UTF16) {
        UnicodeRoundTrip();
        return;
    }
    DrawGrid(Format("Map number 0x%04x:", static_cast<unsigned>(id)), false);
    Line("");
    Line(Format("Map number 0x%04x to Unicode:", static_cast<unsigned>(id)));
    Line("");
    // DrawGrid left charset 8 selected; without this the codes below would be shown through that
    // map.
    SetTeletypeCharset(id);
    for (uint32_t c = 0; c < 256; ++c) {
        uint8_t byte = static_cast<uint8_t>(c);
        uint8_t unicode[80];
        CharsetBuffer source = {id, 1, 1, 0, &byte};
        CharsetBuffer converted = {CHMAP_UTF16, sizeof unicode, 0, 0, unicode};
        std::string line = Format("  Character 0x%02x converts to Unicode ", static_cast<unsigned>(c));
        // A code that does not convert is reported and skipped, so its grid cell stays blank.
        if (CharConvert(&source, &converted, CHMAP_MODE_KEEP) != CHMAP_OK) {
            Line(line + "** Error **");
            continue;
        }
        // One byte may become several UTF-16 units; the bound also leaves out an odd last byte.
        // Copying with memcpy avoids an unaligned read of the byte buffer.
        for (uint32_t i = 0; i + 1 < converted.length; i += 2) {
            uint16_t unit;
            std::memcpy(&unit, unicode + i, 2);
            line += Format("\\u%04x", static_cast<unsigned>(unit));
        }
        // The layout moves only the cell, never the code that is drawn. The high digit gives the
        // column and the low digit the row: cell 0xE9 goes to column 14 + 4 = 18, row 9 + 5 = 14.
        const uint32_t cell = ebcdicLayout ? Ebcdic_FromAsciiDd(byte) : c;
        SetCursor(cell / 16 + 4, cell % 16 + 5);
        PutTeletypeChar(c);

        uint8_t back[40];
        CharsetBuffer reverse = {CHMAP_UTF16, converted.length, converted.length, 0, unicode};
        CharsetBuffer host = {id, sizeof back, 0, 0, back};
        // The units just produced are converted back with the same id; a clean result is exactly
        // one byte equal to the code, and anything else is appended to the line.
        if (CharConvert(&reverse, &host, CHMAP_MODE_KEEP) != CHMAP_OK) {
            line += "*** Reverse conversion returns an error ***";
        } else if (host.length != 1 || back[0] != byte) {
            line += "*** Reverse conversion results in 0x";
            for (uint32_t i = 0; i < host.length; ++i)
                line += Format("%02x", static_cast<unsigned>(back[i]));
            line += " ***";
        }
        Line(line);
    }
    Line("");
    Line("");
}

void MapTestApplication::UnicodeRoundTrip()
{
    Line("Testing Unicode conversions.");
    Line("");
    // The counter is wider than 16 bits because a uint16_t would wrap from 0xFFFF to 0 and never
    // end the loop. Units are sent one at a time, so surrogates go unpaired.
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        uint16_t unit = static_cast<uint16_t>(u);
        uint8_t out[8];
        CharsetBuffer source = {CHMAP_UTF16, 2, 2, 0, reinterpret_cast<uint8_t*>(&unit)};
        CharsetBuffer destination = {CHMAP_UTF16, sizeof out, 0, 0, out};
        const int result = CharConvert(&source, &destination, CHMAP_MODE_KEEP);
        uint16_t back = 0;
        if (result == CHMAP_OK && destination.length == 2)
            std::memcpy(&back, out, 2);
        // Units that come back unchanged print nothing; only errors and differences reach the
        // console.
        if (result == CHMAP_OK && destination.length == 2 && back == unit)
            continue;
        std::string line = Format("Unicode \\u%04x converts to ", u);
        if (result != CHMAP_OK) {
            line += "** Error **";
        } else {
            line += "0x";
            for (uint32_t i = 0; i < destination.length; ++i)
                line += Format("%02x", static_cast<unsigned>(out[i]));
        }
        Line(line);
    }
    Line("All done!");
    Line("");
}

void MapTestApplication::ShowUnicodePage(uint8_t page)
{
    SetTeletypeCharset(CHMAP_UTF16);
    const bool wide = IsWidePage(page);
    DrawGrid(Format("Range 0x%02x00-0x%02xff:", page, page), wide);
    // Needed again because DrawGrid switched to charset 8.
    SetTeletypeCharset(CHMAP_UTF16);
    for (uint32_t r = 0; r < 16; ++r) {
        SetCursor(4, 5 + r);
        for (uint32_t high = 0; high < 16; ++high) {
            // The column supplies the middle digit and the row the last: page 0x04, column 1, row
            // 2 gives 0x0412.
            const uint16_t unit = static_cast<uint16_t>((page << 8) | (high << 4) | r);
            // A combining mark gets a space as its base, so that it does not join the character
            // written before it.
            if (UnicodeProperties_IsMark(unit))
                WriteChar(0, u' ');
            WriteChar(0, unit);
        }
    }
    Line("");
    Line("");
}

void MapTestApplication::List()
{
    // Probed, not selected: selecting would load every map into the conversion library's cache, and the cache,
    // once full, would refuse the live sessions' next charset.
    Line("Valid character set ids are:");
    const void* owner = Owner();
    std::string line;
    uint32_t found = 0;
    for (uint32_t id = 0; id <= 0xFFFF; ++id) {
        if (chmap_ProbeCharset(static_cast<uint16_t>(id), owner) != CHMAP_OK)
            continue;
        // The finished line is printed when the next id turns up, so the first id prints an empty
        // line; with nine ids, eight fill a line and the ninth is left for the final print.
        if (found % 8 == 0) {
            Line(line);
            line.clear();
        }
        line += Format("  0x%04x", id);
        ++found;
    }
    Line(line + ".");
    Line("");
}

bool MapTestApplication::CreateMixed(uint16_t low, uint16_t high, uint16_t* id)
{
    const bool created = chmap_GetMixedCharset(low, high, id, Owner()) == CHMAP_OK;
    // The id is read only after success, when the library has filled it in.
    Line(created ? Format(" New mixed charset = 0x%04x", static_cast<unsigned>(*id)) : " Failed to create mixed charset!");
    Line("");
    return created;
}

void MapTestApplication::ReleaseMixed(uint16_t id)
{
    // ShowMap may have left this very map selected in the window, so the window moves to charset 8
    // before the map is released.
    SetTeletypeCharset(8);
    Line(chmap_ReleaseMixedCharset(id, Owner()) == CHMAP_OK ? " Released mixed charset."
                                                              : " Failed to release mixed charset!");
    Line("");
}
