// The 3270 data stream against a real host: hercules (started by the test fixture on loopback with its own
// configuration) shows its logo screen to a terminal that connects; the screen our session builds from the
// host's record must read exactly as the one s3270, the reference client, read from the same host.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/util/Ebcdic.h"
#include "hostemu/3270/Sess3274.h"
#include "hostemu/3270/Emulation3274TestKit.h"
#include "hostemu/3270/Sess3274TestKit.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum : uint8_t { IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240, EOR = 239 };
enum : uint8_t { OPT_BINARY = 0, OPT_SGA = 3, OPT_TTYPE = 24, OPT_EOR = 25 };

// A TN3270 terminal on a socket: answers the host's negotiation for a 3278 model 2 (terminal type, binary,
// end of record) and hands each record to the session.
class Tn3270Terminal : public Sess3274Link {
public:
    explicit Tn3270Terminal(SOCKET s) : m_socket(s) {}

    int32_t SendToHost(const uint8_t* data, uint32_t length, const uint8_t* secretMask) override
    {
        Bytes out;
        for (uint32_t i = 0; i < length; ++i) {
            out.push_back(data[i]);
            if (data[i] == IAC) {
                out.push_back(IAC);
            }
        }
        out.insert(out.end(), {IAC, EOR});
        return Send(out) ? 0 : 1;
    }
    void ReportNewScreen(bool) override { ++screens; }
    int32_t SendTelnetCommand(uint8_t command) override { return Send({IAC, command}) ? 0 : 1; }
    bool IsTN3270E(uint8_t* functions) override
    {
        *functions = 0;
        return false;
    }

    // Reads until the session has taken `records` records or the time is up.
    bool ReadRecords(Sess3274& sess, int records, std::chrono::seconds bound)
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (m_records < records && std::chrono::steady_clock::now() < end) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_socket, &set);
            timeval wait = {1, 0};
            if (select(0, &set, nullptr, nullptr, &wait) <= 0) {
                continue;
            }
            uint8_t buffer[4096];
            const int n = recv(m_socket, reinterpret_cast<char*>(buffer), sizeof buffer, 0);
            if (n <= 0) {
                return false;
            }
            for (int i = 0; i < n; ++i) {
                Take(sess, buffer[i]);
            }
        }
        return m_records >= records;
    }

    int screens = 0;
    Bytes negotiation;  // what the host asked, verb and option

private:
    bool Send(const Bytes& bytes)
    {
        return send(m_socket, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0) ==
               static_cast<int>(bytes.size());
    }

    void Take(Sess3274& sess, uint8_t c)
    {
        switch (m_state) {
        case State::Data:
            if (c == IAC) {
                m_state = State::Command;
            } else {
                m_record.push_back(c);
            }
            break;
        case State::Command:
            m_state = State::Data;
            if (c == IAC) {
                m_record.push_back(c);
            } else if (c == EOR) {
                sess.OnData(m_record.data(), static_cast<uint32_t>(m_record.size()));
                sess.OnEndOfRecord();
                m_record.clear();
                ++m_records;
            } else if (c >= WILL && c <= DONT) {
                m_verb = c;
                m_state = State::Option;
            } else if (c == SB) {
                m_sub.clear();
                m_state = State::Sub;
            }
            break;
        case State::Option: {
            m_state = State::Data;
            negotiation.insert(negotiation.end(), {m_verb, c});
            const bool wanted = c == OPT_BINARY || c == OPT_EOR || c == OPT_TTYPE || (c == OPT_SGA && m_verb == WILL);
            if (m_verb == DO) {
                Send({IAC, static_cast<uint8_t>(wanted ? WILL : WONT), c});
            } else if (m_verb == WILL) {
                Send({IAC, static_cast<uint8_t>(wanted ? DO : DONT), c});
            }
            break;
        }
        case State::Sub:
            if (c == IAC) {
                m_state = State::SubIac;
            } else {
                m_sub.push_back(c);
            }
            break;
        case State::SubIac:
            if (c == SE) {
                m_state = State::Data;
                if (m_sub.size() >= 2 && m_sub[0] == OPT_TTYPE && m_sub[1] == 1) {
                    Bytes reply = {IAC, SB, OPT_TTYPE, 0};
                    for (char t : std::string("IBM-3278-2")) {
                        reply.push_back(static_cast<uint8_t>(t));
                    }
                    reply.insert(reply.end(), {IAC, SE});
                    Send(reply);
                }
            } else {
                m_sub.push_back(c);
                m_state = State::Sub;
            }
            break;
        }
    }

    enum class State { Data, Command, Option, Sub, SubIac };
    SOCKET m_socket;
    State m_state = State::Data;
    uint8_t m_verb = 0;
    Bytes m_record, m_sub;
    int m_records = 0;
};

// The screen as the reference client shows it: attribute positions and nulls as blanks, one line a row.
std::string ScreenText(IBM3274_Screen& screen)
{
    std::string text;
    for (int32_t p = 0; p < static_cast<int32_t>(screen.Size()); ++p) {
        const uint8_t c = screen.Plane(0)[p];
        text += screen.IsAttribute(p) || c == 0 ? ' ' : static_cast<char>(Ebcdic_ToAscii(c));
        if (p % screen.Columns() == screen.Columns() - 1) {
            text += '\n';
        }
    }
    return text;
}

class Hercules : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { WSACleanup(); }
};

TEST_F(Hercules, LogoScreenReadsAsTheReferenceClientReadsIt)
{
    const std::string port = emu3274test::HerculesFile(1, "port");
    const std::string reference = emu3274test::HerculesFile(1, "s3270-screen.txt");
    ASSERT_FALSE(port.empty() || reference.empty()) << "run through ctest: the hercules fixture starts the host";

    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::atoi(port.c_str())));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // hercules gives its one device back a moment after the reference client left; until then it shows a
    // rejection screen and closes. Connect again until the logo comes, within a generous bound.
    FixedSessionCfg3274 cfg;
    std::unique_ptr<Tn3270Terminal> terminal;
    std::unique_ptr<Sess3274> sess;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string screen;
    do {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(s, INVALID_SOCKET);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        terminal = std::make_unique<Tn3270Terminal>(s);
        sess = std::make_unique<Sess3274>(1, 1, &cfg, terminal.get());
        sess->SetActive(true);
        const bool read = terminal->ReadRecords(*sess, 1, std::chrono::seconds(30));
        closesocket(s);
        ASSERT_TRUE(read) << "no 3270 record from hercules";
        screen = ScreenText(sess->m_screen);
        if (screen.find("Connection rejected") == std::string::npos) {
            break;
        }
        Sleep(500);
    } while (std::chrono::steady_clock::now() < end);

    // The host asked for a 3270 terminal: terminal type, binary and end of record.
    const Bytes asked = terminal->negotiation;
    auto has = [&](uint8_t verb, uint8_t option) {
        for (size_t i = 0; i + 1 < asked.size(); i += 2) {
            if (asked[i] == verb && asked[i + 1] == option) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(has(DO, OPT_TTYPE));
    EXPECT_TRUE(has(DO, OPT_EOR) && has(DO, OPT_BINARY));
    EXPECT_EQ(terminal->screens, 1);

    EXPECT_NE(screen.find("Hercules"), std::string::npos);
    EXPECT_EQ(screen, reference);
    EXPECT_EQ(sess->m_status & Sess3274::ST_LOCKED, 0u);
}

}  // namespace
