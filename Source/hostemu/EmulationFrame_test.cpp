// The telnet events of the three emulations, taken by their one frame: one table of events (data, connect,
// close, refresh, status, error, and ones that must be dropped) runs against each emulation, built with its own
// terminal side, and after each event the terminal's sessions and the one it shows are what the table says.
#include "hostemu/EmulationFrame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "connections/RmanAPI_Receiver.h"
#include "foundation/config/cfgTestSupport.h"
#include "hostemu/TerminalBase.h"
#include "hostemu/2392/Emulation2392.h"
#include "hostemu/2392/TerminalCommunicationBuilder2392.h"
#include "hostemu/3270/Emulation3274.h"
#include "hostemu/3270/TerminalCommunicationBuilder3274.h"
#include "hostemu/5250/Emulation5250.h"
#include "hostemu/5250/TerminalCommunicationBuilder5250.h"

namespace {

// Stands for the Vorn session: takes whatever the library sends it.
class DiscardingReceiver : public RmanAPI_Receiver {
public:
    void* ToSession(int type, void* buffer, uint32_t length) override
    {
        if (buffer) {
            delete[] static_cast<char*>(buffer);
            return nullptr;
        }
        if (type == 'H' || type == 'B') {
            return new char[length ? length : 1];
        }
        return nullptr;
    }
};

template <class E>
struct Kind;
template <>
struct Kind<Emulation2392> {
    using Builder = TerminalCommunicationBuilder2392_QAV;
    static constexpr int CONSOLE = 50;
    static constexpr const char* NAME = "2392";
};
template <>
struct Kind<Emulation3274> {
    using Builder = TerminalCommunicationBuilder3274_QAV;
    static constexpr int CONSOLE = 52;
    static constexpr const char* NAME = "3274";
};
template <>
struct Kind<Emulation5250> {
    using Builder = TerminalCommunicationBuilderQAV;
    static constexpr int CONSOLE = 53;
    static constexpr const char* NAME = "5250";
};

constexpr uint16_t kTerminal = 1;
constexpr int kNoActive = -1;

struct EventCase {
    const char* what;
    uint16_t terminal;
    int8_t session;
    HostEvent event;
    std::vector<uint8_t> data;
    oslStatus result;
    std::set<int> sessions;  // the terminal's sessions afterwards
    int active;              // the session it shows afterwards
};

std::vector<uint8_t> StatusRecord(uint32_t type)
{
    const uint32_t words[3] = {0, 0, type};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
    return std::vector<uint8_t>(bytes, bytes + sizeof words);
}

// One road through a terminal's life; each row builds on the rows before it.
const std::vector<EventCase>& Table()
{
    static const std::vector<EventCase> table = {
        {"data before any session is dropped", kTerminal, 0, HostEvent::Data, {0x40}, OSL_OK, {}, kNoActive},
        {"connect makes the control session and shows it", kTerminal, 0, HostEvent::Attach, {}, OSL_OK, {0}, 0},
        {"data for a session that does not exist makes none", kTerminal, 1, HostEvent::Data, {0x40}, OSL_OK, {0}, 0},
        {"a refresh of a session that does not exist makes none", kTerminal, 1, HostEvent::Refresh, {}, OSL_OK, {0},
         0},
        {"connect makes a host session and shows it", kTerminal, 1, HostEvent::Attach, {}, OSL_OK, {0, 1}, 1},
        {"data reaches the host session", kTerminal, 1, HostEvent::Data, {0x40, 0x40}, OSL_OK, {0, 1}, 1},
        {"a status record reaches the host session", kTerminal, 1, HostEvent::Status, StatusRecord(0), OSL_OK,
         {0, 1}, 1},
        {"refresh shows the control session", kTerminal, 0, HostEvent::Refresh, {}, OSL_OK, {0, 1}, 0},
        {"a close of a session not shown leaves the shown one", kTerminal, 1, HostEvent::Detach, {}, OSL_OK, {0}, 0},
        {"connect again", kTerminal, 1, HostEvent::Attach, {}, OSL_OK, {0, 1}, 1},
        {"an error record reaches the host session", kTerminal, 1, HostEvent::Error, StatusRecord(0), OSL_OK, {0, 1},
         1},
        {"an event of no known kind changes nothing", kTerminal, 1, static_cast<HostEvent>(9), {}, OSL_OK, {0, 1}, 1},
        {"refresh shows the control session again", kTerminal, 0, HostEvent::Refresh, {}, OSL_OK, {0, 1}, 0},
        {"refresh shows the host session again", kTerminal, 1, HostEvent::Refresh, {}, OSL_OK, {0, 1}, 1},
        {"closing the shown session shows the control session", kTerminal, 1, HostEvent::Detach, {}, OSL_OK, {0}, 0},
        {"the control session stays when it is closed", kTerminal, 0, HostEvent::Detach, {}, OSL_OK, {0}, 0},
        {"a terminal outside the range is not found", 99, 0, HostEvent::Attach, {}, OSL_NOT_FOUND, {0}, 0},
    };
    return table;
}

template <class E>
class EmulationFrameEvents : public cfgtest::CleanStore {
protected:
    void SetUp() override
    {
        cfgtest::CleanStore::SetUp();
        // Application 1 serves terminal 1 alone, with the shipped defaults otherwise (no host address).
        Put("app.1.host.firstTerminal", kTerminal);
        Put("app.1.host.lastTerminal", kTerminal);
        emulation = std::make_unique<E>(Kind<E>::CONSOLE, Kind<E>::NAME, 1);
        builder = std::make_unique<typename Kind<E>::Builder>(&receiver, 0);
        ASSERT_EQ(emulation->BuildTerminalCommunication(builder.get()), OSL_OK);
        // The shipped default: one host session a terminal beside its control session.
        ASSERT_GE(emulation->Configuration()->GetSessionsPerTerminal(), 1);
    }
    void TearDown() override
    {
        emulation.reset();
        cfgtest::CleanStore::TearDown();
    }

    static void Put(const char* text, uint32_t value)
    {
        cfgKey k = cfgtest::key(text);
        ASSERT_EQ(cfg_putUint(&k, value), OSL_OK) << text;
    }

    // The terminal's sessions and the one it shows.
    void Sessions(std::set<int>* numbers, int* active)
    {
        TerminalBase* terminal = nullptr;
        ASSERT_EQ(emulation->GetManager()->TakeTerminal(kTerminal, &terminal), OSL_OK);
        for (SingleListElement* e = terminal->Head(); e; e = e->link) {
            numbers->insert(static_cast<SessionBase*>(e)->GetSessionNumber());
        }
        SessionBase* shown = terminal->GetActiveSession();
        *active = shown ? shown->GetSessionNumber() : kNoActive;
        emulation->GetManager()->GiveTerminal(kTerminal);
    }

    DiscardingReceiver receiver;
    std::unique_ptr<E> emulation;
    std::unique_ptr<typename Kind<E>::Builder> builder;
};

using Emulations = ::testing::Types<Emulation2392, Emulation3274, Emulation5250>;
TYPED_TEST_SUITE(EmulationFrameEvents, Emulations);

TYPED_TEST(EmulationFrameEvents, EachHostEventOfTheTableLeavesTheTerminalsSessionsAsItSays)
{
    for (const EventCase& c : Table()) {
        SCOPED_TRACE(c.what);
        // The telnet engine's network thread hands every event over under the host lock.
        ASSERT_EQ(this->emulation->SemaphoreTake("Telnet Network Thread"), OSL_OK);
        const oslStatus result = this->emulation->OnHost(c.terminal, c.session, c.event,
                                                         c.data.empty() ? nullptr : c.data.data(),
                                                         static_cast<uint32_t>(c.data.size()));
        this->emulation->SemaphoreGive("Telnet Network Thread");
        EXPECT_EQ(result, c.result);
        std::set<int> sessions;
        int active = kNoActive;
        this->Sessions(&sessions, &active);
        EXPECT_EQ(sessions, c.sessions);
        EXPECT_EQ(active, c.active);
    }
}

// A full terminal takes no more sessions: the attach that would go over answers "out of space" and the
// terminal keeps the ones it has.
TYPED_TEST(EmulationFrameEvents, AnAttachBeyondTheTerminalsSessionsIsRefused)
{
    const int most = this->emulation->Configuration()->GetSessionsPerTerminal() + 1;
    for (int n = 0; n < most; ++n) {
        ASSERT_EQ(this->emulation->OnHost(kTerminal, static_cast<int8_t>(n), HostEvent::Attach, nullptr, 0), OSL_OK)
            << n;
    }
    EXPECT_EQ(this->emulation->OnHost(kTerminal, static_cast<int8_t>(most), HostEvent::Attach, nullptr, 0),
              OSL_OUT_OF_SPACE);
    std::set<int> sessions;
    int active = kNoActive;
    this->Sessions(&sessions, &active);
    EXPECT_EQ(static_cast<int>(sessions.size()), most);
    EXPECT_EQ(sessions.count(most), 0u);
    EXPECT_EQ(active, most - 1);
}

}  // namespace
