// Replies to the host and the transmit queue: one packet in flight at a time, the next sent when the
// connection confirms the previous one; sending moves the keyboard lock.
#include <cstdio>
#include <cstring>

#include "vorn/VornTerminal.h"

namespace {

// The bytes of a cell buffer's used cells, in order.
void AppendRaw(VornPacket* out, const VornCellBuffer* cells)
{
    if (cells == nullptr)
        return;
    for (uint32_t i = 0; i < cells->capacity; ++i) {
        const VornCell& c = cells->cells[i];
        if (c.ch != 0 && c.rawCount > 0)
            VornPacketHandler::PutBytes(out, c.raw, c.rawCount <= VORN_CELL_RAW_MAX ? static_cast<uint32_t>(c.rawCount) : static_cast<uint32_t>(VORN_CELL_RAW_MAX));
    }
}

bool StartsWith(const VornPacket* text, const VornPacket* prefix)
{
    return prefix->length <= text->length && std::memcmp(text->bytes, prefix->bytes, prefix->length) == 0;
}

}  // namespace

// ---- the transmit queue ---------------------------------------------------------------------------------

int VornTerminal::QueueReply(VornPacket* packet)
{
    if (packet == nullptr)
        return 0;
    if (packet->length == 0) {
        FreePacket(packet);
        return 0;
    }
    if (m_debugLevel)
        DisplayPacket("Queue ", packet);
    m_xmitHead = AppendPacket(m_xmitHead, packet);
    if (m_xmitHead == packet) {
        m_headSent = false;
        vorn_put_head_to_radio();
    }
    return 1;
}

void VornTerminal::vorn_put_head_to_radio()
{
    // A connection that never confirms makes the send itself the confirmation: the loop then goes on with
    // the next packet at once.
    while (m_xmitHead && !m_headSent) {
        VornPacket* p = m_xmitHead;
        uint32_t i = 0;
        while (i < p->length) {
            const uint8_t b = p->bytes[i];
            if (b == 'L') {
                i += 2;
            } else if (b == 'Q') {
                i += 1;
            } else if (b == 'N') {
                VornPacket view = *p;
                view.readPos = static_cast<uint16_t>(i + 1);
                view.shortRead = false;
                const int32_t n = GetLength(&view);
                i = view.readPos + static_cast<uint32_t>(n);
            } else {
                break;
            }
        }
        if (i < p->length && std::strchr("%?EFf", p->bytes[i]) != nullptr && p->bytes[i] != 0)
            SetLock(m_cfg.queueing && m_cfg.nextx ? VORN_NEXT_B : VORN_LOCK_B);
        if (m_debugLevel)
            DisplayPacket("Xmit. ", p);
        const uint32_t before = RadioConfirmations();
        const oslStatus r = RadioSend(p->bytes, p->length);
        const bool confirmed = RadioConfirmations() != before;
        if (r != OSL_OK) {
            // Not sent: it stays at the head until it goes out. A confirmation the connection made for the
            // failed send does not count.
            Report("vorn_put_head_to_radio", "RMAN Failure %d", r);
            return;
        }
        if (confirmed) {
            m_headSent = true;
            ++m_acksExpected;
            return;
        }
        // Sent, and this connection confirms nothing: done with it.
        m_xmitHead = DetachHead(p);
        FreePacket(p);
        if (m_lock == VORN_LOCK_B)
            SetLock(VORN_LOCK_H);
    }
}

void VornTerminal::Acknowledge()
{
    if (m_acksExpected == 0)
        return;  // the confirmation of a send that failed, or of nothing
    --m_acksExpected;
    if (m_debugLevel)
        DisplayPacket("Ack.  ", m_xmitHead);
    if (m_xmitHead && m_headSent) {
        VornPacket* head = m_xmitHead;
        m_xmitHead = DetachHead(head);
        FreePacket(head);
        m_headSent = false;
        vorn_put_head_to_radio();
    }
    if (m_lock == VORN_LOCK_B)
        SetLock(VORN_LOCK_H);
}

void VornTerminal::ClearTransmitQueue()
{
    VornPacket* p = m_xmitHead;
    m_xmitHead = nullptr;
    m_headSent = false;
    m_acksExpected = 0;
    while (p) {
        VornPacket* next = DetachHead(p);
        if (m_cfg.lclprocessSaveOnReset && p->length > 0 && p->bytes[0] == 'L')
            m_xmitHeld = AppendPacket(m_xmitHeld, p);
        else
            FreePacket(p);
        p = next;
    }
    if (!m_cfg.lclprocessSaveOnReset) {
        FreeList(m_xmitHeld);
        m_xmitHeld = nullptr;
    }
}

void VornTerminal::RequeueHeld()
{
    VornPacket* p = m_xmitHeld;
    m_xmitHeld = nullptr;
    while (p) {
        VornPacket* next = DetachHead(p);
        QueueReply(p);
        p = next;
    }
}

void VornTerminal::DisplayPacket(const char* prefix, const VornPacket* packet)
{
    if (packet == nullptr) {
        Report("vorn_display_packet", "%sNULL", prefix);
        return;
    }
    Report("vorn_display_packet", "%s%p: L=%p B=%p A=%u S=%u O=%u", prefix, static_cast<const void*>(packet),
           static_cast<const void*>(packet->next), static_cast<const void*>(packet->bytes), packet->capacity,
           packet->length, packet->readPos);
    char line[200];
    uint32_t used = 0;
    for (uint32_t i = 0; i <= packet->length; ++i) {
        char piece[8];
        int n = 0;
        if (i == packet->readPos)
            piece[n++] = '^';
        if (i < packet->length) {
            const uint8_t b = packet->bytes[i];
            if (b < 0x21 || b > 0x7E || b == '\\' || b == '^')
                n += std::snprintf(piece + n, sizeof piece - n, "\\x%.2X", b);
            else if (b == '%')
                piece[n++] = '%', piece[n++] = '%';
            else
                piece[n++] = static_cast<char>(b);
        }
        if (used + n >= sizeof line - 1) {
            line[used] = 0;
            Report("vorn_display_packet", "%s", line);
            used = 0;
        }
        std::memcpy(line + used, piece, n);
        used += n;
    }
    line[used] = 0;
    Report("vorn_display_packet", "%s", line);
}

// ---- the lock ---------------------------------------------------------------------------------------------

void VornTerminal::SetLock(int32_t state)
{
    const int32_t old = m_lock;
    if (m_debugLevel) {
        const char* name = state == VORN_UNLOCKED ? "Unlock" : state == VORN_LOCK_B ? "LOCK-B"
                         : state == VORN_LOCK_H   ? "LOCK-H" : state == VORN_NEXT_H ? "NEXT-H" : "NEXT-B";
        Report("SetLock", "%s", name);
    }
    if (state == old)
        return;
    m_prevLock = old;
    m_lock = state;
    m_lockSeen.store(state);
    if (state != VORN_UNLOCKED) {
        if (old == VORN_UNLOCKED) {
            m_lockedAtMs = NowMs();
            m_responseMs = m_responseSeconds = m_responseTenths = 0;
            StartTimer(VORN_TIMER_RESPONSE, VORN_RESPONSE_MS);
        }
        StopTimer(VORN_TIMER_NEXT);
        StopTimer(VORN_TIMER_RESET);
        StopTimer(VORN_TIMER_AUTOREPLY);
        if (state == VORN_NEXT_B || state == VORN_NEXT_H)
            StartTimer(VORN_TIMER_NEXT, VORN_NEXT_MS);
    } else {
        if (!m_cfg.disablebeep) {
            PlaySound(m_pendingBeeps ? VORN_SOUND_ERROR : VORN_SOUND_NORMAL);
            m_pendingBeeps = 0;
        }
        m_wake = false;
        RefreshSystemFields();
        if (m_cfg.autorepto != 0) {
            // The mean period can reach 255 s: the generator is 32 bits wide, never the 15 bits of rand().
            uint32_t ms = m_fixedAutoReplyMs;
            if (ms == 0)
                ms = Random() % (m_cfg.autorepto * 2000u);
            if (ms <= 32)
                ms = 33;
            StartTimer(VORN_TIMER_AUTOREPLY, ms);
        }
        StopTimer(VORN_TIMER_RESPONSE);
        const uint64_t elapsed = NowMs() - m_lockedAtMs;
        m_responseMs = elapsed > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(elapsed);
        m_responseSeconds = m_responseMs / 1000;
        m_responseTenths = (m_responseMs % 1000) / 100;
        if (m_debugU)
            Report("SetLock", "Resp.Time %u.%u", m_responseSeconds, m_responseTenths);
        if (m_cfg.scrollOrigin)
            ViewToOrigin();
    }
    if (m_cfg.scannerBeamLockout)
        EnableScanner((state == VORN_UNLOCKED && !IsAdvisoryShown()) || IsHeyYouOpen());
    else if (state == VORN_UNLOCKED)
        EnableScanner(true);
    RedrawStatusLine();
}

// ---- reply packets ----------------------------------------------------------------------------------------

bool VornTerminal::PutFieldEntry(VornPacket* p, VornField* field, bool keyReply)
{
    if (field == nullptr)
        return false;
    VornPacket* data = NewPacket(0u);
    if (data == nullptr)
        return false;
    AppendRaw(data, field->text);
    if (field->MatchKind() == VORN_MATCH_AIAG && field->mask) {
        VornPacket* mask = NewPacket(0u);
        if (mask == nullptr) {
            FreePacket(data);
            return false;
        }
        AppendRaw(mask, field->mask);
        const bool sendN = (field->aiagFlags & VORN_AIAG_SEND_N) != 0;
        const bool dispN = (field->aiagFlags & VORN_AIAG_DISP_N) != 0;
        if (field->textState == VORN_TEXT_SCANNED) {
            if (field->scanned) {
                data->length = 0;
                AppendRaw(data, field->scanned);
            }
            if (sendN && StartsWith(data, mask)) {
                std::memmove(data->bytes, data->bytes + mask->length, data->length - mask->length);
                data->length = static_cast<uint16_t>(data->length - mask->length);
            }
        } else if (field->textState == VORN_TEXT_TYPED) {
            if (dispN || !StartsWith(data, mask)) {
                if (!sendN) {
                    VornPacket* joined = NewPacket(mask->bytes, mask->length, mask->length + data->length);
                    if (joined && PutBytes(joined, data->bytes, data->length)) {
                        FreePacket(data);
                        data = joined;
                    } else {
                        FreePacket(joined);
                    }
                }
            } else if (sendN) {
                std::memmove(data->bytes, data->bytes + mask->length, data->length - mask->length);
                data->length = static_cast<uint16_t>(data->length - mask->length);
            }
        }
        FreePacket(mask);
    }
    const bool ok = PutByte(p, '=') && PutNumber(p, field->number) && PutLength(p, data->length) &&
                    PutBytes(p, data->bytes, data->length);
    FreePacket(data);
    if (ok && keyReply) {
        field->attributes &= ~VORN_ATTR_MDT;
        field->sent = true;
    }
    return ok;
}

// The host's message ('M', 'O') goes out once, with the next key reply.
static bool PutMessage(VornPacket* p, VornPacket** message)
{
    if (*message == nullptr)
        return true;
    const bool ok = VornPacketHandler::PutByte(p, 'N') && VornPacketHandler::PutLength(p, (*message)->length) &&
                    VornPacketHandler::PutBytes(p, (*message)->bytes, (*message)->length);
    VornPacketHandler::FreePacket(*message);
    *message = nullptr;
    return ok;
}

void VornTerminal::SendKeyReply(int32_t key, uint8_t letter)
{
    if (letter == 'F' && m_cfg.editModeEnhanced)
        letter = 'f';
    VornPacket* p = NewPacket(0u);
    if (p == nullptr) {
        Fatal("out of memory");
        return;
    }
    const bool local = m_localMode != 0;
    bool ok = true;
    if (local) {
        ok = PutByte(p, 'L') && PutByte(p, m_localProcedure);
    } else {
        ok = PutMessage(p, &m_message);
        if (ok && m_runningQ)
            ok = PutByte(p, 'Q');
    }
    ok = ok && PutByte(p, letter);
    if (letter == 'F' || letter == 'f')
        ok = ok && PutNumber(p, key);
    VornPage* page = DisplayedPage();
    if (letter == 'F' || letter == '%') {
        const int32_t current = page && page->currentField >= 0 && page->currentField < VORN_FIELDS_PER_PAGE ? page->currentField : -1;
        ok = ok && PutNumber(p, current);
    } else if (letter == 'f') {
        ok = ok && PutNumber(p, static_cast<int32_t>(m_cursorRow)) && PutNumber(p, static_cast<int32_t>(m_cursorColumn));
    }
    bool anyField = false;
    if (page) {
        for (int32_t n = 0; n < VORN_FIELDS_PER_PAGE && ok; ++n) {
            VornField* f = page->fields[n];
            if (f && f->IsModified() && f->IsComplete()) {
                ok = PutFieldEntry(p, f, true);
                anyField = true;
            }
        }
    }
    if (local) {
        ok = ok && PutByte(p, 'B');
        if (m_localProcedure != '/' && !anyField) {
            FreePacket(p);
            SetLock(VORN_LOCK_B);
            return;
        }
    } else if (m_milestone != 0) {
        const uint8_t entry[4] = {'=', '/', '1', m_milestone};
        ok = ok && PutBytes(p, entry, 4);
    }
    if (!ok) {
        FreePacket(p);
        Fatal("out of memory");
        return;
    }
    QueueReply(p);
}

int VornTerminal::cmd_ident(VornPacket* cmd)
{
    VornPacket* p = NewPacket(0u);
    if (p == nullptr) {
        Fatal("aloc");
        return 1;
    }
    const uint8_t head[4] = {'!', static_cast<uint8_t>(m_cfg.modelDigit), 'u', 'o'};
    const bool ok = PutBytes(p, head, 4) && PutNumber(p, static_cast<int32_t>(m_featureWord & 0x3F)) &&
                    PutNumber(p, static_cast<int32_t>(m_columns / 2)) &&
                    PutNumber(p, static_cast<int32_t>(m_rows / 2 + 176)) &&
                    PutNumber(p, static_cast<int32_t>(m_pageCount)) && PutNumber(p, m_appParameter);
    if (!ok) {
        FreePacket(p);
        Fatal("aloc");
        return 1;
    }
    QueueReply(p);
    return 1;
}

// A field reply of the work page: `letter`, then an entry for every field the rule takes.
void VornTerminal::ReplyWorkPageFields(uint8_t letter, bool modifiedOnly)
{
    VornPacket* p = NewPacket(0u);
    if (p == nullptr || !PutByte(p, letter)) {
        FreePacket(p);
        Fatal("aloc");
        return;
    }
    if (VornPage* page = WorkPage()) {
        for (int32_t n = 0; n < VORN_FIELDS_PER_PAGE; ++n) {
            VornField* f = page->fields[n];
            if (f == nullptr)
                continue;
            // 'M': modified and complete fields, which the reply marks sent; 'R': all but fixed fields and
            // fields being edited, flags untouched.
            if (modifiedOnly ? (f->IsModified() && f->IsComplete()) : (!f->IsFixed() && !f->IsBeingEdited()))
                PutFieldEntry(p, f, modifiedOnly);
        }
    }
    QueueReply(p);
}

int VornTerminal::cmd_read_all(VornPacket* cmd)
{
    ReplyWorkPageFields('R', false);
    return 1;
}

int VornTerminal::cmd_read_modified(VornPacket* cmd)
{
    ReplyWorkPageFields('M', true);
    return 1;
}

int VornTerminal::do_r_field(VornPacket* cmd)
{
    const int32_t n = GetNumber(cmd);
    if (n < 0 || n >= VORN_FIELDS_PER_PAGE) {
        Report("do_r_field", "Illegal field number: %d", n);
        return 1;
    }
    VornField* f = GetField(WorkPage(), n);
    if (f == nullptr) {
        Report("do_r_field", "Bad field: %d", n);
        return 1;
    }
    if (f->IsBeingEdited())
        return 1;
    VornPacket* p = NewPacket(0u);
    if (p == nullptr || !PutByte(p, 'R') || !PutFieldEntry(p, f, false)) {
        FreePacket(p);
        Fatal("aloc");
        return 1;
    }
    QueueReply(p);
    return 1;
}

void VornTerminal::SendHeyYouAnswer(const uint8_t* bytes, uint32_t count)
{
    VornPacket* p = NewPacket(0u);
    bool ok = p && PutByte(p, '?') && PutMessage(p, &m_message) && PutLength(p, static_cast<int32_t>(count)) &&
              PutBytes(p, bytes, count);
    if (ok && m_cfg.queueing && m_cfg.sendmile) {
        const uint8_t entry[4] = {'=', '/', '1', 'E'};
        ok = PutBytes(p, entry, 4);
        m_milestone = 'E';
    }
    if (!ok) {
        FreePacket(p);
        Fatal("out of memory");
        return;
    }
    QueueReply(p);
}

void VornTerminal::SendSerialInput(const uint8_t* bytes, uint32_t count)
{
    VornPacket* p = NewPacket(0u);
    if (!(p && PutByte(p, '<') && PutByte(p, '1') && PutLength(p, static_cast<int32_t>(count)) && PutBytes(p, bytes, count))) {
        FreePacket(p);
        Fatal("out of memory");
        return;
    }
    QueueReply(p);
}

// ---- the host's messages for the next reply ----------------------------------------------------------------

int VornTerminal::cmd_message(VornPacket* cmd)
{
    const int32_t n = GetLength(cmd);
    const uint8_t* data = PeekBytes(cmd, static_cast<uint32_t>(n));
    FreeList(m_message);
    m_message = data ? NewPacket(data, static_cast<uint32_t>(n)) : nullptr;
    return 1;
}

int VornTerminal::cmd_message_unlock(VornPacket* cmd)
{
    cmd_message(cmd);
    if (m_lock != VORN_UNLOCKED) {
        if (VornPage* page = DisplayedPage()) {
            for (VornField* f : page->fields)
                if (f && f->sent)
                    f->attributes |= VORN_ATTR_MDT;
        }
        ++m_pendingBeeps;
        SetLock(VORN_UNLOCKED);
    }
    return 1;
}

int VornTerminal::cmd_milestone(VornPacket* cmd)
{
    const int32_t n = GetLength(cmd);
    const uint8_t* data = PeekBytes(cmd, static_cast<uint32_t>(n));
    if (n == 1 && data && m_milestone != 0 && data[0] == m_milestone)
        m_milestone = 0;
    return 1;
}
