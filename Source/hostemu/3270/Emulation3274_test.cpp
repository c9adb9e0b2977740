// The 3270 emulation as the radio manager runs it, against a real host: hercules (started by the test fixture
// on loopback with its own configuration). The terminal's initialisation starts the automatic control session,
// the telnet engine connects and negotiates, and the logo screen reaches the Vorn library's host screen,
// reading as s3270 read it from the same host; the library sends it to the Vorn session as commands.
#include "hostemu/3270/Emulation3274.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connections/RmanAPI_Receiver.h"
#include "hostemu/3270/Emulation3274TestKit.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/3270/TerminalCommunicationBuilder3274.h"

namespace {

using emu3274test::SessionReceiver;

class Emulation : public cfgtest::CleanStore {};

// The library's host screen as text, one line a row, empty cells as blanks.
std::string LibraryScreen(Emulation3274& emulation, Vorn& library)
{
    emulation.LockLibrary();
    const HostScreenRecord* record = library.GetHostScreen(1);
    std::string text;
    for (int p = 0; record && p < HOST_SCREEN_SIZE; ++p) {
        text += record->text[p] ? static_cast<char>(record->text[p]) : ' ';
        if (p % HOST_SCREEN_COLUMNS == HOST_SCREEN_COLUMNS - 1) {
            text += '\n';
        }
    }
    emulation.UnlockLibrary();
    return text;
}

TEST_F(Emulation, HerculesLogoReachesTheVornLibraryAsTheReferenceClientReadsIt)
{
    const std::string reference = emu3274test::UseHerculesHost(2);
    ASSERT_FALSE(reference.empty()) << "run through ctest: the hercules fixture starts the host";

    SessionReceiver receiver;
    Emulation3274 emulation(52, "3274", 1);
    TerminalCommunicationBuilder3274_QAV builder(&receiver, 0);
    ASSERT_EQ(emulation.BuildTerminalCommunication(&builder), OSL_OK);
    RmanProtocolTransport* transport = builder.GetTransport();
    Vorn* library = builder.GetLibrary();
    ASSERT_NE(transport, nullptr);
    EXPECT_STREQ(emulation.Configuration()->GetTerminalType(), "IBM-3278-2");

    std::thread start([&] { emulation.Run(0, nullptr); });
    start.join();
    // The Vorn session's first message: its initialisation, which starts the automatic control session.
    const char params[8] = {'1', 'u', 'o', '?', 'X', static_cast<char>(0xEC), '@', '/'};
    ASSERT_EQ(transport->Send(params, sizeof params, 'I'), OSL_OK);

    std::string screen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        screen = LibraryScreen(emulation, *library);
        if (screen == reference) {
            break;
        }
        Sleep(200);
    }
    EXPECT_EQ(screen, reference);
    // The command stream the Vorn session received carries the logo's text.
    EXPECT_NE(receiver.Host().find("My PC thinks it's a MAINFRAME"), std::string::npos);
}

}  // namespace
