// The session's host character source: pulls host bytes from the receiver queue in batches, decodes UTF-8 and
// GB18030 into UTF-16, and looks ahead into control sequences so that repetition (CSI Pn b), media copy
// (CSI Pn i) and the type-ahead drop string (DCS s digits ST) are handled before the parser sees them. It also
// shows control characters in display-controls mode and answers the base-station announcement.
//
// Host thread only, with the session mutex held except while it waits for host data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ansi/ANSIHostSource.h"

class ANSITerm;

class ANSITermSource : public ANSIHostSource {
public:
    static constexpr uint32_t kBatchSize = 100;
    static constexpr uint32_t kBatchMs = 100;  // the batch timer (recvTimer)
    static constexpr uint32_t kLookAheadSize = 80;
    // Characters given back by the echo check, read before anything else.
    static constexpr uint32_t kFrontSize = 256;

    explicit ANSITermSource(ANSITerm& session) : m_session(session) {}

    int get_cfh() override;
    void PushBack(int value) override;
    size_t BufferedCount() const override;
    bool DeliversUnits() const override;
    size_t TakeText(uint8_t* out, size_t max) override;

    // Empties the batch buffer, the decoder and the look-ahead (start of the parser loop).
    void Reset();
    // Puts bytes in front of what the source will read next (the echo check gives back what it swallowed);
    // what does not fit goes to the head of the receiver queue, in order.
    void PutInFront(const uint8_t* bytes, uint32_t count);
    // Nothing is kept for repetition any more (a reset).
    void ForgetRepeat();

    // The announcement the source answers, and its reply's length.
    static constexpr const char* kAnnouncement = "Ef000ABase Initializing!";

private:
    // A batch byte, or -1 when wait is false and no host data came within the batch time; ANSI_HOST_STOPPED.
    int GetByteFromRMAN(bool wait);
    // A decoded character (byte, or UTF-16 unit for the multi-byte display charsets); -1; ANSI_HOST_STOPPED.
    int NextDecoded(bool wait);
    // Reads parameters into the look-ahead; the final character, or ANSI_HOST_STOPPED.
    int ReadParameters();
    // The next character: given-back characters first, then decoded host characters (noting a silent host).
    int Fetch();
    void PushFront(uint16_t c);
    static constexpr int kLookAheadFull = -3;
    bool AppendLookAhead(int c);
    void DisplayControl(int c);
    void MatchAnnouncement(int c);
    static bool AdvanceMatch(uint32_t& match, int c);
    void AnswerAnnouncement();
    int Deliver();
    bool Stopped(int c) const { return c == ANSI_HOST_STOPPED; }

    ANSITerm& m_session;

    uint8_t m_batch[kBatchSize] = {};
    uint32_t m_batchRead = 0, m_batchEnd = 0;
    uint32_t m_silentSince = 0;  // when the batch timer last expired on a silent host (ms clock)
    uint16_t m_front[kFrontSize] = {};
    uint32_t m_frontRead = 0, m_frontLength = 0;

    uint8_t m_sequence[4] = {};
    uint32_t m_sequenceCount = 0;
    int m_heldByte = -1;  // a byte that broke off a UTF-8 sequence, decoded next
    uint16_t m_decoded[4] = {};
    uint32_t m_decodedCount = 0, m_decodedRead = 0;

    bool m_pushed = false;
    int m_pushedValue = 0;

    uint16_t m_lookAhead[kLookAheadSize] = {};
    uint32_t m_lookAheadLength = 0, m_lookAheadRead = 0;
    int32_t m_params[32] = {};
    int m_paramCount = 0;

    uint32_t m_repeat = 0;
    int m_last = 0;
    bool m_hasLast = false;
    int m_exitState = 0;
    uint32_t m_match = 0;
};
