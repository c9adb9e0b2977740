// The ordered start and stop of the services, run without a main window: every service exists and runs after
// CreateTasks, and after StopTasks and the console's release none of their threads is left.
#include "frontend/Startup.h"

#include <windows.h>
#include <tlhelp32.h>

#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "connections/RmanTask.h"
#include "connections/zv/C802Stack.h"
#include "foundation/audio/WinAudioTask.h"
#include "foundation/cfgcmd/oslConfigTask.h"
#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#include "foundation/config/oslRepository.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/osl/oslPowerMessageManager.h"
#include "foundation/serial/oslSerialPort.h"
#include "foundation/serial/oslSerialTask.h"

namespace {

int ThreadsOfThisProcess()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    int count = 0;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self)
            ++count;
    CloseHandle(snapshot);
    return count;
}

// The data file lies beside the program (bin/), one level above the tests.
std::string ShippedDataFile()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, n);
    size_t slash = p.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + "..\\KovData.bin";
}

TEST(StartupTest, CreateTasksStartsEveryServiceAndStopTasksEndsThemAll)
{
    DataFile_SetPath(ShippedDataFile().c_str());
    const int before = ThreadsOfThisProcess();
    ASSERT_GT(before, 0);

    ASSERT_EQ(oslPowerMessageManager::Create(), OSL_OK);
    CreateTasks();

    EXPECT_NE(UnicodeProperties_Category('A'), UCAT_NONE);
    EXPECT_EQ(chmap_GetCharsetClass(CHMAP_UTF8), CHMAP_CLASS_ALGORITHMIC);
    oslStatus status = OSL_OK;
    EXPECT_NE(oslRepository::GetInstance(&status), nullptr);
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    oslSerialTask* serial = oslSerialTask::GetInstance(&status);
    oslConfigTask* config = oslConfigTask::GetInstance(&status);
    WinAudioTask* audio = WinAudioTask::GetInstance(&status);
    RmanTask* rman = RmanTask::GetInstance(&status);
    ASSERT_TRUE(console && serial && config && audio && rman);
    EXPECT_TRUE(console->IsRunning());
    EXPECT_TRUE(serial->IsRunning());
    EXPECT_TRUE(config->IsRunning());
    EXPECT_TRUE(audio->IsRunning());
    EXPECT_TRUE(rman->IsRunning());
    EXPECT_GE(ThreadsOfThisProcess(), before + 5);
    // The radio stack's power-event object exists and holds the power messages: a second one is refused.
    EXPECT_EQ(CreateC802StackObject(), OSL_REACHED_LIMIT);

    StopTasks();
    // The stop walk deleted it: a new one can be made (and registered) again.
    EXPECT_EQ(CreateC802StackObject(), OSL_OK);
    DestroyC802StackObject();
    oslPowerMessageManager::Destroy();
    ReleaseConsoleTask();

    // Each End waits for its thread; the platform may take a moment more to drop an ended thread from the list.
    int after = ThreadsOfThisProcess();
    for (int i = 0; i < 100 && after > before; ++i) {
        Sleep(50);
        after = ThreadsOfThisProcess();
    }
    EXPECT_LE(after, before);

    // A second start after the full stop works the same way: nothing of the first run is left half-deleted.
    CreateTasks();
    StopTasks();
    ReleaseConsoleTask();
    fin_chs();
    UnicodeProperties_Release();
    DataFile_SetPath(nullptr);
}

using consoletest::CapturePort;

TEST(StartupTest, CharacterMapMessagesComeOutOnTheDebugConsole)
{
    DataFile_SetPath(ShippedDataFile().c_str());
    oslStatus status = OSL_OK;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    ASSERT_NE(console, nullptr);
    CapturePort* port = new CapturePort(&status);
    ASSERT_EQ(console->SetPort(port), OSL_OK);   // the console owns the port from here on
    CreateTasks();

    uint16_t id = 0;
    int owner = 0;
    EXPECT_EQ(chmap_GetMixedCharset(8, 3, &id, &owner), CHMAP_UNKNOWN);   // an 8-bit set does not mix
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = port->Text().find("chmap_GetMixedCharset: bad type") != std::string::npos;
        if (!seen)
            Sleep(50);
    }
    EXPECT_TRUE(seen) << "console received: " << port->Text();

    StopTasks();
    ReleaseConsoleTask();
    chmap_SetMessageSink(nullptr);
    fin_chs();
    UnicodeProperties_Release();
    DataFile_SetPath(nullptr);
}

// A service whose start fails is named on the debug console with its result; the services after it still start
// and the stop walk still ends them.
TEST(StartupTest, AServiceThatFailsToStartIsReportedOnTheDebugConsole)
{
    DataFile_SetPath("C:\\no-such-folder\\KovData.bin");
    oslStatus status = OSL_OK;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    ASSERT_NE(console, nullptr);
    CapturePort* port = new CapturePort(&status);
    ASSERT_EQ(console->SetPort(port), OSL_OK);
    CreateTasks();

    const std::string expected = "Startup: character maps failed to start: Not Found(4)";
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = port->Text().find(expected) != std::string::npos;
        if (!seen)
            Sleep(50);
    }
    EXPECT_TRUE(seen) << "console received: " << port->Text();
    EXPECT_EQ(port->Text().find("Startup: oslConfigTask"), std::string::npos) << port->Text();
    oslConfigTask* config = oslConfigTask::GetInstance(&status);
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->IsRunning());
    RmanTask* rman = RmanTask::GetInstance(&status);
    ASSERT_NE(rman, nullptr);
    EXPECT_TRUE(rman->IsRunning());

    StopTasks();
    EXPECT_EQ(port->Text().find("did not stop"), std::string::npos) << port->Text();
    ReleaseConsoleTask();
    fin_chs();
    UnicodeProperties_Release();
    DataFile_SetPath(nullptr);
}

} // namespace
