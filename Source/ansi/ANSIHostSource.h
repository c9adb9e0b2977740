// The seam between the ANSI parser and where its characters come from. The session's source pulls host bytes
// from the receiver queue, decodes UTF-8 and GB18030 and looks ahead into control sequences; the parser only
// sees the three operations below, so a test or a fuzz target can feed it a byte vector instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What `get_cfh` returns once the host thread must end: the parser unwinds and `process` returns.
constexpr int ANSI_HOST_STOPPED = -2;

class ANSIHostSource {
public:
    virtual ~ANSIHostSource() = default;

    // The next character for the parser, waiting until one arrives: a byte 0-255 of the host stream, or a
    // UTF-16 unit when the source decodes the display charset itself (see DeliversUnits), or ANSI_HOST_STOPPED.
    virtual int get_cfh() = 0;
    // The next get_cfh returns value first.
    virtual void PushBack(int value) = 0;
    // Characters that can be read without waiting (the run collector never blocks on a partial run).
    virtual size_t BufferedCount() const = 0;
    // True when the values are UTF-16 units (display charset UTF-8 or GB18030) rather than bytes.
    virtual bool DeliversUnits() const = 0;
    // Up to max of the next characters at once, without waiting, as long as each is a byte the parser prints
    // (0x20-0x7E, 0xA0-0xFF) and get_cfh would return it as it stands: what the parser reads next one at a
    // time otherwise. 0 when the next one is anything else or a source does not batch.
    virtual size_t TakeText(uint8_t* out, size_t max) { return 0; }
};

// A host stream given as successive receives. Each receive is buffered as a batch; a receive that is used up
// leaves nothing buffered until the next one is "waited for", and after the last one the source reports the
// end of the host thread.
class ANSIBufferSource : public ANSIHostSource {
public:
    explicit ANSIBufferSource(std::vector<std::vector<uint16_t>> receives, bool units = false)
        : m_receives(std::move(receives)), m_units(units) {}
    ANSIBufferSource(const uint8_t* data, size_t size)
        : m_receives{std::vector<uint16_t>(data, data + size)}, m_units(false) {}

    int get_cfh() override;
    void PushBack(int value) override;
    size_t BufferedCount() const override;
    bool DeliversUnits() const override { return m_units; }
    size_t TakeText(uint8_t* out, size_t max) override;
    // Text is given one character at a time (off) or in runs (on, the default).
    void SetRuns(bool on) { m_runs = on; }

private:
    std::vector<std::vector<uint16_t>> m_receives;
    bool m_units;
    bool m_runs = true;
    size_t m_receive = 0;   // the batch being read
    size_t m_position = 0;  // in that batch
    bool m_pushed = false;
    int m_pushedValue = 0;
};
