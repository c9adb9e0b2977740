// Fuzz target: a hostile TCP-direct controller. Its byte stream, in random receives, must reach the session as
// exactly the messages a plain reading of the framing gives: frames end at 0xFF 0xEF, 0xFF 0xFF is a data byte
// 0xFF, any other escape is dropped; a frame carries the terminal number in decimal and the type character;
// a frame longer than the record is delivered in record-sized pieces as the same message.
#include "connections/TCPDirectProtocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

struct Message {
    int type;
    std::string payload;
    bool operator==(const Message& other) const { return type == other.type && payload == other.payload; }
};

class Session : public RmanAPI_Receiver {
public:
    void* ToSession(int type, void* buffer, uint32_t length) override
    {
        if (!buffer) {
            m_pending.assign(length, '\0');
            return m_pending.data();
        }
        FUZZ_CHECK(buffer == m_pending.data() && length == m_pending.size());
        messages.push_back({type, m_pending});
        return buffer;
    }
    std::vector<Message> messages;

private:
    std::string m_pending;
};

bool Delivered(int type, uint8_t openFlags)
{
    return type == 'H' || type == 'A' || type == 'I' || (type == 'B' && (openFlags & RMAN_OPEN_B_FRAMES));
}

// The messages the session must see for one whole frame of decoded bytes.
void Expect(const std::string& frame, uint16_t terminal, uint8_t openFlags, std::vector<Message>& out)
{
    const size_t capacity = TCPDirectProtocol::FRAME_CAPACITY;
    const std::string first = frame.substr(0, capacity);
    if (first.empty())
        return;  // the controller's null poll
    size_t pos = 0;
    uint32_t number = 0;
    while (pos < first.size() && first[pos] >= '0' && first[pos] <= '9') {
        if (number <= 65535)
            number = number * 10 + static_cast<uint32_t>(first[pos] - '0');
        ++pos;
    }
    int type = 0;
    if (pos >= first.size())
        number = 65535;
    else
        type = static_cast<uint8_t>(first[pos++]);
    if ((number != 0 && number != terminal) || !Delivered(type, openFlags))
        return;
    out.push_back({type, first.substr(pos)});
    for (size_t at = capacity; at < frame.size(); at += capacity)
        out.push_back({type, frame.substr(at, capacity)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint16_t terminal = in.ConsumeIntegralInRange<uint16_t>(0, 120);
    const uint8_t openFlags = in.ConsumeIntegral<uint8_t>();
    FuzzReceives receives(in.ConsumeIntegral<uint32_t>(), 700);
    const std::vector<uint8_t> stream = in.ConsumeRemainingBytes<uint8_t>();

    Session session;
    TCPDirectProtocol protocol(1, terminal, RMAN_APP_VORN, openFlags, &session);
    for (size_t at = 0; at < stream.size();) {
        const size_t length = receives.Next(stream.size() - at);
        protocol.ReceiveBytes(stream.data() + at, static_cast<uint32_t>(length));
        at += length;
    }

    // A full record goes to the session when the next received byte arrives, whatever that byte decodes to
    // (a lone 0xFF or an unknown escape too); released is the frame's length when that last happened.
    const size_t capacity = TCPDirectProtocol::FRAME_CAPACITY;
    std::vector<Message> expected;
    std::string frame;
    size_t released = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        if (!frame.empty() && frame.size() % capacity == 0)
            released = frame.size();
        if (stream[i] != 0xFF) {
            frame += static_cast<char>(stream[i]);
            continue;
        }
        if (++i == stream.size())
            break;
        if (stream[i] == 0xEF) {
            Expect(frame, terminal, openFlags, expected);
            frame.clear();
            released = 0;
        } else if (stream[i] == 0xFF) {
            frame += '\xFF';
        }
    }
    // A frame still open has delivered its full records so far.
    if (frame.size() >= capacity) {
        std::vector<Message> open;
        Expect(frame, terminal, openFlags, open);
        size_t full = frame.size() / capacity;
        if (frame.size() % capacity == 0 && released != frame.size())
            --full;  // no byte came after the one that filled the last record: it waits
        if (open.size() > full)
            open.resize(full);
        expected.insert(expected.end(), open.begin(), open.end());
    }
    FUZZ_CHECK(session.messages == expected);
    return 0;
}
