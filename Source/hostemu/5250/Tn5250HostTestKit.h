// The host side of the 5250 emulation's tests: a scripted TN5250 host on a loopback port, written from the
// telnet option RFCs (TERMINAL-TYPE, END-OF-RECORD, BINARY, NEW-ENVIRON), RFC 1205 and RFC 2877 and the 5250
// record formats. It negotiates as a TN5250 server does and checks every reply byte for byte; its records are
// built here from their parts (the 10-byte header, the escape byte, command codes and orders).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/util/Ebcdic.h"
#include "hostemu/telnet/TelnetTestSupport.h"

namespace tn5250test {

using teltest::Bytes;

enum : uint8_t {
    IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240, EOR = 239,
    BINARY = 0, TERMINAL_TYPE = 24, END_OF_RECORD = 25, NEW_ENVIRON = 39,
    IS = 0, SEND = 1, VAR = 0, VALUE = 1, USERVAR = 3,
};
// The 5250 stream.
enum : uint8_t {
    ESC = 0x04, CLEAR_UNIT = 0x40, WTD = 0x11, READ_MDT = 0x52, WSF = 0xF3,
    SBA = 0x11, SF = 0x1D, IC = 0x13,
};
enum : uint8_t { OP_INVITE = 1, OP_PUT_GET = 3, OP_SAVE = 4 };

inline Bytes Cat(std::initializer_list<Bytes> parts) { return teltest::Cat(parts); }
inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Text as EBCDIC (the traditional table: the tests write only letters, digits, blanks and '.').
inline Bytes Ebcdic(const std::string& text)
{
    Bytes out;
    for (unsigned char c : text)
        out.push_back(Ebcdic_FromAsciiDd(c));
    return out;
}

// A record: the 10-byte header (length with the header, type 12A0, reserved 0, variable part 4, flags 1 and 2,
// opcode) and the data.
inline Bytes Record(uint8_t opcode, const Bytes& data, uint8_t flags1 = 0)
{
    const size_t length = data.size() + 10;
    Bytes out = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0x12, 0xA0, 0x00, 0x00, 0x04,
                 flags1, 0x00, opcode};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// As it travels: 255 doubled, IAC EOR behind it.
inline Bytes Wire(const Bytes& record)
{
    Bytes out;
    for (uint8_t b : record) {
        out.push_back(b);
        if (b == IAC)
            out.push_back(IAC);
    }
    out.insert(out.end(), {IAC, EOR});
    return out;
}

inline std::string Hex(const Bytes& bytes)
{
    std::string s;
    char b[4];
    for (uint8_t x : bytes) {
        std::snprintf(b, sizeof b, "%02X ", x);
        s += b;
    }
    return s;
}

// The sign-on screen of the tests: a title, a user field at row 6 column 53 (attribute at column 52, ten
// characters), a password field (non-display) at row 7 column 53, the cursor in the user field; then Read MDT
// Fields, so the next key answers with the modified fields.
constexpr uint8_t kUserRow = 6, kPasswordRow = 7, kFieldColumn = 53;
inline Bytes SignOnData(const std::string& title = "Sign On")
{
    return Cat({{ESC, CLEAR_UNIT, ESC, WTD, 0x00, 0x08},
                {SBA, 1, 36}, Ebcdic(title),
                {SBA, kUserRow, 17}, Ebcdic("User  . . . . ."),
                {SBA, kUserRow, kFieldColumn - 1, SF, 0x40, 0x00, 0x24, 0x00, 0x0A},
                {SBA, kPasswordRow, 17}, Ebcdic("Password  . . ."),
                {SBA, kPasswordRow, kFieldColumn - 1, SF, 0x40, 0x00, 0x27, 0x00, 0x0A},
                {IC, kUserRow, kFieldColumn},
                {ESC, READ_MDT, 0x00, 0x00}});
}

// One connection of the scripted host and the checks of what the terminal answers.
class Tn5250Host {
public:
    bool Listening() const { return m_host.Listening(); }
    uint32_t Port() const { return m_host.Port(); }
    bool Accept() { return (m_connection = m_host.Accept()) >= 0; }
    bool Send(const Bytes& bytes) { return m_host.Send(m_connection, bytes); }
    void CloseConnection() { m_host.Close(m_connection); }

    // Waits until exactly `expected` has arrived since the last check (nothing before it, nothing else).
    ::testing::AssertionResult Expect(const Bytes& expected)
    {
        const bool arrived = m_host.ReadUntil(m_connection, expected);
        const Bytes got = m_host.Take(m_connection);
        if (arrived && got == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected " << Hex(expected) << "\n     got " << Hex(got);
    }
    // Waits until `part` has arrived; everything that arrived since the last check (empty when it never did).
    Bytes TakeWhenHolding(const Bytes& part)
    {
        const bool arrived = m_host.ReadUntil(m_connection, part);
        const Bytes got = m_host.Take(m_connection);
        return arrived ? got : Bytes();
    }
    // Sends and expects the exact answer.
    ::testing::AssertionResult Exchange(const Bytes& send, const Bytes& expected)
    {
        if (!Send(send))
            return ::testing::AssertionFailure() << "send failed";
        return Expect(expected);
    }

    // The TN5250 negotiation of RFC 2877 with the terminal type and, when deviceName is given, the device name
    // as NEW-ENVIRON USERVAR DEVNAME.
    ::testing::AssertionResult Negotiate(const std::string& terminalType, const char* deviceName)
    {
        const Bytes typeIs = Cat({{IAC, SB, TERMINAL_TYPE, IS}, Text(terminalType), {IAC, SE}});
        ::testing::AssertionResult r = ::testing::AssertionSuccess();
        if (deviceName) {
            if (!(r = Exchange({IAC, DO, NEW_ENVIRON}, {IAC, WILL, NEW_ENVIRON})))
                return r << " (NEW-ENVIRON)";
            // SEND VAR USERVAR: the terminal answers IS USERVAR "DEVNAME" VALUE name (and its terminal type).
            if (!(r = Exchange({IAC, SB, NEW_ENVIRON, SEND, VAR, USERVAR, IAC, SE},
                               Cat({{IAC, SB, NEW_ENVIRON, IS, USERVAR}, Text("DEVNAME"), {VALUE}, Text(deviceName),
                                    {IAC, SE}, typeIs}))))
                return r << " (DEVNAME)";
        } else if (!(r = Exchange({IAC, DO, NEW_ENVIRON}, {IAC, WONT, NEW_ENVIRON}))) {
            return r << " (no NEW-ENVIRON without device names)";
        }
        if (!(r = Exchange({IAC, DO, TERMINAL_TYPE}, {IAC, WILL, TERMINAL_TYPE})))
            return r << " (TERMINAL-TYPE)";
        if (!(r = Exchange({IAC, SB, TERMINAL_TYPE, SEND, IAC, SE}, typeIs)))
            return r << " (TERMINAL-TYPE SEND)";
        const struct {
            uint8_t option;
            const char* name;
        } bothWays[] = {{END_OF_RECORD, "END-OF-RECORD"}, {BINARY, "BINARY"}};
        for (const auto& o : bothWays) {
            if (!(r = Exchange({IAC, DO, o.option, IAC, WILL, o.option}, {IAC, WILL, o.option, IAC, DO, o.option})))
                return r << " (" << o.name << ")";
        }
        return r;
    }

private:
    teltest::ScriptedHost m_host;
    int m_connection = -1;
};

}  // namespace tn5250test
