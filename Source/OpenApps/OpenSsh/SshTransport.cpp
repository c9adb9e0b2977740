// Identification exchange, compatibility flags, the SSH-2 binary packet protocol, compression, the send
// queue of a key exchange, the dispatch table and the one disconnect routine.
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshSupport.h"
#include "foundation/util/SecureWipe.h"

#include <openssl/crypto.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// 262,144 bytes. It bounds the length field of an incoming packet and also the size a compressed
// packet may expand to.
const uint32_t kMaxPacketLen = 0x40000;
const size_t kMaxHeldBack = 1024;  // packets held back during one key exchange
// Tested where a packet counter wraps to zero: with this flag the connection goes on under the
// same keys, without it the connection ends.
const uint32_t SSH_BUG_NOREKEY = 0x00008000;

struct CompatRow {
    const char* pat;
    uint32_t bugs;
};
// The first matching row wins, so narrow patterns must stand above wide ones. "OpenSSH_2.3.0" has
// to meet its own row before "OpenSSH_2.3.*", and "OpenSSH*" catches what the rows above left:
// OpenSSH_9.2p1 ends there with no flags. "2.4" has no star, so 2.4.1 falls through to "2.*".
const CompatRow kCompat[] = {
    {"OpenSSH-2.0*,OpenSSH-2.1*,OpenSSH_2.1*,OpenSSH_2.2*", 0x0020C090},
    {"OpenSSH_2.3.0*", 0x0020D080},
    {"OpenSSH_2.3.*", 0x0020D000},
    {"OpenSSH_2.5.0p1*,OpenSSH_2.5.1p1*", 0x0020D000},
    {"OpenSSH_2.5.0*,OpenSSH_2.5.1*,OpenSSH_2.5.2*", 0x0020C000},
    {"OpenSSH_2.5.3*", 0x00208000},
    {"OpenSSH_2.*,OpenSSH_3.0*,OpenSSH_3.1*", 0x00200000},
    {"Sun_SSH_1.0*", 0x00208000},
    {"OpenSSH*", 0},
    {"*MindTerm*", 0},
    {"2.1.0*", 0x00812055},
    {"2.1 *", 0x00812055},
    {"2.0.13*,2.0.14*,2.0.15*,2.0.16*,2.0.17*,2.0.18*,2.0.19*", 0x0093225F},
    {"2.0.11*,2.0.12*", 0x0092227F},
    {"2.0.*", 0x0096227F},
    {"2.2.0*,2.3.0*", 0x00802044},
    {"2.3.*", 0x00802040},
    {"2.4", 0x00000010},
    {"2.*", 0x00800040},
    {"3.0.*", 0x00000040},
    {"3.0 SecureCRT*", 0x00000010},
    {"1.7 SecureFX*", 0x00000010},
    {"1.2.18*,1.2.19*,1.2.20*,1.2.21*,1.2.22*", 0x00000100},
    {"1.3.2*", 0x00000100},
    {"*SSH Compatible Server*", 0x00000400},
    {"*OSU_0*,OSU_1.0*,OSU_1.1*,OSU_1.2*,OSU_1.3*,OSU_1.4*,OSU_1.5alpha1*,OSU_1.5alpha2*,OSU_1.5alpha3*", 0x00000400},
    {"*SSH_Version_Mapper*", 0x00000800},
    {"Probe-*", 0x00400000},
};
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Identification

void OpenSsh::CompatDatafellows(const char* version)
{
    for (const CompatRow& row : kCompat) {
        // Only 1 is a match; the -1 of a negated pattern moves on to the next row like a 0.
        if (match_pattern_list(version, row.pat, (unsigned)strlen(row.pat), 0) == 1) {
            ssh_log1("match: %s pat %s", version, row.pat);
            m_compat = row.bugs;
            return;
        }
    }
    ssh_log1("no match: %s", version);
    m_compat = 0;
}

int OpenSsh::IdentStep(const char* data, int length, bool* done)
{
    *done = false;
    // Counts the bytes the caller may drop. Whatever lies behind it must be offered again together
    // with new data, since no partial line is stored here.
    int consumed = 0;
    for (;;) {
        const char* p = data + consumed;
        int len = length - consumed;
        if (len < 4) return consumed;
        int start = -1;
        for (int i = 0; i <= len - 4; i++) {
            if (memcmp(p + i, "SSH-", 4) == 0) {
                start = i;
                break;
            }
        }
        // Of 10 bytes without the marker, 7 are dropped and the last 3 kept, because they could be
        // "SSH" with the '-' still to come.
        if (start < 0) return consumed + len - 3;  // keep a split "SSH-"
        const char* lf = (const char*)memchr(p + start, '\n', len - start);
        // The line is not complete yet: text in front of the marker goes, and the line itself
        // stays with the caller until its newline arrives.
        if (!lf) return consumed + start;
        int linelen = (int)(lf - (p + start));
        char line[256];
        int keep = linelen;
        if (keep > 0 && p[start + keep - 1] == '\r') keep--;
        // Only the copy is cut to 255 characters. The consumed count uses linelen, so an overlong
        // line is still removed whole.
        if (keep > (int)sizeof line - 1) keep = sizeof line - 1;
        memcpy(line, p + start, keep);
        line[keep] = 0;
        consumed += start + linelen + 1;

        int major = 0, minor = 0;
        char software[256];
        // All three fields must be present, otherwise the search goes on behind this line. The
        // width 255 leaves room for the terminator in software.
        if (sscanf(line, "SSH-%d.%d-%255s", &major, &minor, software) != 3) {
            ssh_log0("Bad remote protocol version identification: '%s'", line);
            continue;
        }
        ssh_strlcpy(m_remoteVersion, line, sizeof m_remoteVersion);
        ssh_log1("Remote version string: '%s'", m_remoteVersion);
        CompatDatafellows(software);

        int myMajor = m_options.protocol_ssh2 ? 2 : 1;
        bool ok = true;
        bool ssh2 = false;
        int clientMinor = 5;
        // Version 1.99 is how a server announces that it speaks both protocols. Protocol 2 is
        // taken unless protocol 1 is both preferred and enabled.
        if (major == 1 && minor == 99 && m_options.protocol_ssh2 && !(m_options.prefer_ssh1 && m_options.protocol_ssh1)) {
            ssh2 = true;
        } else if (major == 1) {
            if (!m_options.protocol_ssh1) {
                ok = false;
            } else if (minor < 3) {
                ssh_log0("Remote machine has too old SSH software version.");
            } else if (minor == 3 || minor == 4) {
                // A 1.3 or 1.4 server is answered as 1.3; other protocol-1 servers get the default
                // minor of 5.
                m_ssh13 = true;
                clientMinor = 3;
                ssh_log1("Enabling compatibility mode for protocol 1.3");
            }
        } else if (major == 2 && m_options.protocol_ssh2) {
            ssh2 = true;
        } else {
            ok = false;
        }
        if (!ok) {
            // Nothing is sent: the connection stays until the server or the user ends it.
            ssh_log0("Protocol major versions differ: %d vs. %d", myMajor, major);
            // All input counts as taken while done stays false, so the engine does not get past
            // the identification.
            return length;
        }
        m_ssh2 = ssh2;
        if (ssh2) ssh_log1("Enabling compatibility mode for protocol 2.0");
        snprintf(m_localVersion, sizeof m_localVersion, "SSH-%d.%d-OrrimVandelorOlvaren-%u.%u.%u.%u", ssh2 ? 2 : 1,
                 ssh2 ? 0 : clientMinor, 5u, 2u, 21209u, 0u);
        // The newline is sent separately so that m_localVersion holds the bare line.
        HostWrite((const unsigned char*)m_localVersion, (uint32_t)strlen(m_localVersion));
        HostWrite((const unsigned char*)"\n", 1);
        FlushToHost();
        ssh_log1("Local version string: '%s'", m_localVersion);
        // From here on packet_disconnect may send a message; before the identification the server
        // could not read a packet.
        m_identDone = true;
        *done = true;
        // Bytes behind the line already belong to the first packet and stay with the caller.
        return consumed;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Writing to the owner

bool OpenSsh::HostWrite(const unsigned char* data, uint32_t len)
{
    // The owner's staging buffer may be smaller than a packet: whatever it does not take is flushed and
    // offered again, so no packet is ever cut.
    int stalls = 0;
    while (len > 0) {
        int n = BufferToHost((const char*)data, (int)len);
        if (n < 0) n = 0;
        if ((uint32_t)n > len) n = (int)len;
        data += n;
        len -= (uint32_t)n;
        if (len == 0) break;
        // One round in which the owner takes nothing is allowed, since the flush may make room. A
        // second in a row, or a failed flush, ends the connection.
        if (FlushToHost() != 0 || (n == 0 && ++stalls > 1)) {
            if (!m_hostWriteFailed) ssh_log0("Disconnecting: %.100s", "cannot send to host");
            // The flags are set here rather than through packet_disconnect, whose message would
            // have to go out through this same function.
            m_hostWriteFailed = true;
            m_quit = 1;
            m_disconnectPending = true;
            return false;
        }
        if (n > 0) stalls = 0;
    }
    return true;
}

bool OpenSsh::WriteEncryptedOutgoing(const unsigned char* prefix, uint32_t prefixLen)
{
    // Encrypts the whole of m_outgoing into a temporary block. A prefix, when given, goes out
    // ahead of it unencrypted. True means the data was encrypted and offered; a failed write shows
    // in m_quit instead.
    uint32_t total = m_outgoing.Length();
    unsigned char* enc = (unsigned char*)malloc(total);
    if (!enc) {
        ssh_log0("xmalloc: out of memory (allocating %lu bytes)", (unsigned long)total);
        m_outgoing.Wipe();
        return false;
    }
    bool encrypted = cipher_encrypt(&m_sendCtx, enc, m_outgoing.Ptr(), total);
    // The clear packet may have carried a password or keystrokes typed in password mode.
    m_outgoing.Wipe();
    if (!encrypted) {
        free(enc);
        // Comes after the wipe because the disconnect message is built in m_outgoing too.
        packet_disconnect("cipher_encrypt failed");
        return false;
    }
    if (prefixLen > 0) HostWrite(prefix, prefixLen);
    HostWrite(enc, total);
    free(enc);
    return true;
}

void OpenSsh::TerminalPush()
{
    // Output the session could not take yet stays here; the next entry offers it again. It never makes
    // the engine wait or spin.
    while (m_termPending.Length() > 0) {
        int n = BufferToTerminal((const char*)m_termPending.Ptr(), (int)m_termPending.Length());
        if (n < 0) n = 0;
        if ((uint32_t)n > m_termPending.Length()) n = (int)m_termPending.Length();
        m_termPending.Consume((uint32_t)n);
        if (m_termPending.Length() == 0) break;
        // A refused flush or an offer of which nothing was taken ends the attempt; the rest keeps
        // its order in m_termPending.
        if (FlushToTerminal() != 0 || n == 0) break;
    }
}

void OpenSsh::TerminalWrite(const unsigned char* data, uint32_t len)
{
    if (len == 0) return;
    // New output may go directly to the owner only when nothing older is waiting, or it would
    // overtake it.
    if (m_termPending.Length() == 0) {
        int n = BufferToTerminal((const char*)data, (int)len);
        if (n < 0) n = 0;
        if ((uint32_t)n > len) n = (int)len;
        data += n;
        len -= (uint32_t)n;
        while (len > 0) {
            if (FlushToTerminal() != 0) break;
            n = BufferToTerminal((const char*)data, (int)len);
            if (n <= 0) break;
            if ((uint32_t)n > len) n = (int)len;
            data += n;
            len -= (uint32_t)n;
        }
        if (len == 0) return;
    }
    // At most 524,288 bytes are held for a session that takes nothing. A piece that would pass the
    // limit is dropped whole.
    if (m_termPending.Length() + len > 0x80000) {
        ssh_log0("terminal output dropped: %u bytes (the session takes no data)", len);
        return;
    }
    m_termPending.Append(data, len);
    TerminalPush();
}

// ---------------------------------------------------------------------------------------------------------
// Packet layer

bool OpenSsh::packet_set_connection()
{
    const SshCipherDef* none = cipher_by_name("none");
    if (!none) {
        packet_disconnect("packet_set_connection: cannot load cipher 'none'");
        return false;
    }
    // Both directions start with the cipher "none" and no key, so the first packets travel in
    // clear until set_newkeys switches a direction.
    cipher_init(&m_sendCtx, none, (const unsigned char*)"", 0, nullptr, 0, CIPHER_ENCRYPT);
    cipher_init(&m_recvCtx, none, (const unsigned char*)"", 0, nullptr, 0, CIPHER_DECRYPT);
    // Buffers are emptied only on the first call; a repeated call resets the ciphers but keeps
    // buffered bytes.
    if (!m_packetReady) {
        m_input.Clear();
        m_outgoing.Clear();
        m_incoming.Clear();
        m_compressionBuffer.Clear();
        m_packetReady = true;
    }
    return true;
}

void OpenSsh::packet_free_connection()
{
    EndCompression();
    m_input.Free();
    m_outgoing.Free();
    m_incoming.Free();
    m_compressionBuffer.Free();
    m_termPending.Free();
    cipher_cleanup(&m_sendCtx);
    cipher_cleanup(&m_recvCtx);
    // Taken by reference, so the array entry itself becomes null and no freed keys stay reachable.
    for (NewKeys*& k : m_current) {
        FreeNewKeys(k);
        k = nullptr;
    }
    m_outgoingQueue.clear();
    // With this cleared packet_send returns at once, and packet_disconnect ends the connection
    // without a message.
    m_packetReady = false;
}

void OpenSsh::packet_start(int type)
{
    m_outgoing.Clear();
    if (!m_ssh2) {
        // Protocol 1 puts its padding in front of the type, so eight bytes are kept free for it.
        unsigned char hdr[9] = {0, 0, 0, 0, 0, 0, 0, 0, (unsigned char)type};
        m_outgoing.Append(hdr, 9);
        return;
    }
    // Four bytes of length, one of padding length, then the type at offset 5. The first five are
    // filled in by packet_send2_wrapped, once the final size is known.
    unsigned char hdr[6] = {0, 0, 0, 0, 0, (unsigned char)type};
    m_outgoing.Append(hdr, 6);
}

bool OpenSsh::OutgoingBuilt(const SshBuffer* other)
{
    // The second buffer is a helper the packet was copied to or from. A failure in either ends the
    // connection.
    if (!m_outgoing.WriteFailed() && !(other && other->WriteFailed())) return true;
    // A field could not be written (no memory, a number that cannot be encoded): the packet is not whole,
    // and sending what is there would put a cleared or half-built packet on the wire.
    m_outgoing.Clear();
    packet_disconnect("Packet could not be built.");
    return false;
}

void OpenSsh::packet_send()
{
    if (!m_packetReady) return;
    if (m_quit) return;  // the connection is over: nothing more goes out
    if (!OutgoingBuilt(nullptr)) return;
    if (!m_ssh2) {
        packet_send1();
        return;
    }
    packet_enqueue_or_send();
}

void OpenSsh::packet_enqueue_or_send()
{
    int type = m_outgoing.Length() > 5 ? m_outgoing.Ptr()[5] : 0;
    // Types below 50 belong to the transport and the key exchange and must pass, or the exchange
    // could not finish. Everything from 50 up waits for the new keys.
    if (m_rekeying && (type == 0 || type >= 50)) {
        // A key exchange the server starts and never finishes must not make the client hold back its
        // replies without end.
        if (m_outgoingQueue.size() >= kMaxHeldBack) {
            packet_disconnect("Too many packets held back during key exchange.");
            return;
        }
        ssh_log2("enqueue packet: %u", (unsigned)type);
        QueuedPacket q;
        q.type = type;
        q.packet = std::make_unique<SshBuffer>();
        q.packet->Append(m_outgoing.Ptr(), m_outgoing.Length());
        // The copy is checked before the original is cleared, so a failed copy is not queued as a
        // short packet.
        if (!OutgoingBuilt(q.packet.get())) return;
        m_outgoing.Clear();
        m_outgoingQueue.push_back(std::move(q));
        return;
    }
    // Our own key-exchange start (20) begins the holding back, and our new-keys message (21) ends
    // it.
    if (type == 20) m_rekeying = true;
    packet_send2_wrapped();
    if (type == 21) {
        m_rekeying = false;
        // packet_send2_wrapped has already switched the outgoing keys, so the held packets leave
        // under the new ones, in the order they were queued.
        while (!m_outgoingQueue.empty()) {
            QueuedPacket q = std::move(m_outgoingQueue.front());
            m_outgoingQueue.pop_front();
            ssh_log2("dequeue packet: %u", (unsigned)q.type);
            m_outgoing.Clear();
            m_outgoing.Append(q.packet->Ptr(), q.packet->Length());
            packet_send2_wrapped();
        }
    }
}

void OpenSsh::packet_send2_wrapped()
{
    if (!OutgoingBuilt(nullptr)) return;
    NewKeys* keys = m_current[MODE_OUT];
    SshMac* mac = keys && keys->mac.enabled ? &keys->mac : nullptr;
    // Read now, because compression below replaces the byte at this offset.
    int type = m_outgoing.Ptr()[5];

    if (m_compressOut) {
        m_compressionBuffer.Clear();
        SshBuffer tail;
        // Type and data are compressed; the five header bytes are not. The payload is copied out
        // first because m_outgoing is then rebuilt around the result.
        tail.Append(m_outgoing.Ptr() + 5, m_outgoing.Length() - 5);
        if (!OutgoingBuilt(&tail)) return;
        buffer_compress(&tail, &m_compressionBuffer);
        if (m_quit || !OutgoingBuilt(&m_compressionBuffer)) return;
        m_outgoing.Clear();
        unsigned char hdr[5] = {};
        m_outgoing.Append(hdr, 5);
        m_outgoing.Append(m_compressionBuffer.Ptr(), m_compressionBuffer.Length());
        m_compressionBuffer.Wipe();
        if (!OutgoingBuilt(nullptr)) return;
    }

    unsigned block = m_sendCtx.def && m_sendCtx.def->block_size ? m_sendCtx.def->block_size : 8;
    if (block < 8) block = 8;
    uint32_t len = m_outgoing.Length();
    // Pads to a whole block with at least 4 bytes: a length of 21 with block 8 gives 3, which is
    // too few, so 11, and 32 bytes in all.
    unsigned padlen = block - (len % block);
    if (padlen < 4) padlen += block;
    if (m_extraPad) {
        unsigned pad = (unsigned)m_extraPad;
        // Hides the real length by filling up to a multiple of the requested size. For a request
        // of 64, block 16 and length 30, padlen is 18 and the total 48; 16 more make 64. The sum
        // must stay within 255, as the packet stores it in one byte.
        pad = ((pad + block - 1) / block) * block;
        unsigned extra = pad - ((len + padlen) % pad);
        ssh_log3("packet_send2: adding %d (len %d padlen %d extra_pad %d)", (int)extra, (int)len, (int)padlen, m_extraPad);
        padlen += extra;
        // The request holds for one packet only.
        m_extraPad = 0;
    }
    unsigned char* cp = m_outgoing.AppendSpace(padlen);
    if (!cp) {
        OutgoingBuilt(nullptr);
        return;
    }
    if (!m_sendCtx.plaintext) {
        // The disconnect message would need padding as well and arrive here again; m_inDisconnect
        // makes that second call return after a log line.
        if (!arc4random_ok()) {
            m_extraPad = 0;
            packet_disconnect("Couldn't obtain random bytes");
            return;
        }
        arc4random_bytes(cp, padlen);
    } else {
        memset(cp, 0, padlen);
    }
    // Fetched only now, since appending the padding may have moved the buffer. The length leaves
    // out its own four bytes: a packet of 32 stores 28.
    unsigned char* p = m_outgoing.Ptr();
    uint32_t packet_length = m_outgoing.Length() - 4;
    p[0] = (unsigned char)(packet_length >> 24);
    p[1] = (unsigned char)(packet_length >> 16);
    p[2] = (unsigned char)(packet_length >> 8);
    p[3] = (unsigned char)packet_length;
    p[4] = (unsigned char)padlen;

    const unsigned char* macbuf = nullptr;
    if (mac) {
        // Computed over the clear packet and its sequence number, so it has to come before the
        // encryption, which wipes m_outgoing. The MAC itself is sent unencrypted behind the
        // packet.
        macbuf = mac_compute(mac, m_seqnr[MODE_OUT], m_outgoing.Ptr(), m_outgoing.Length());
        if (!macbuf) {
            packet_disconnect("mac_compute failed");
            return;
        }
    }
    if (!WriteEncryptedOutgoing(nullptr, 0)) return;
    if (mac) HostWrite(macbuf, mac->mac_len);

    if (++m_seqnr[MODE_OUT] == 0) ssh_log0("outgoing seqnr wraps around");
    // A wrapped sequence number is only logged, but a wrapped packet count means too much data
    // under one key and ends the connection unless the server is known not to rekey.
    if (++m_packets[MODE_OUT] == 0 && !(m_compat & SSH_BUG_NOREKEY)) {
        packet_disconnect("XXX too many packets with same key");
        return;
    }
    m_outgoing.Clear();
    // The new-keys message itself still travels under the old keys; the switch comes directly
    // behind it.
    if (type == 21) set_newkeys(MODE_OUT);
    FlushToHost();
}

int OpenSsh::packet_read_poll2(uint32_t* seq)
{
    unsigned block = m_recvCtx.def && m_recvCtx.def->block_size ? m_recvCtx.def->block_size : 8;
    if (block < 8) block = 8;
    NewKeys* keys = m_current[MODE_IN];
    SshMac* mac = keys && keys->mac.enabled ? &keys->mac : nullptr;
    unsigned maclen = mac ? mac->mac_len : 0;

    // Zero means that no packet has been started. Otherwise the first block is already decrypted
    // in m_incoming and must not be decrypted again, because the cipher state has moved on.
    if (m_packlen == 0) {
        if (m_input.Length() < block) return 0;
        m_incoming.Clear();
        unsigned char* cp = m_incoming.AppendSpace(block);
        // The same call decrypts here: the direction was fixed when the context was set up.
        if (!cp || !cipher_encrypt(&m_recvCtx, cp, m_input.Ptr(), block)) {
            packet_disconnect("cipher_encrypt failed");
            return 0;
        }
        m_packlen = ByteReader(m_incoming.Ptr(), m_incoming.Length()).U32();
        // The smallest packet has one byte of padding length and four of padding.
        if (m_packlen < 5 || m_packlen > kMaxPacketLen) {
            uint32_t bad = m_packlen;
            m_packlen = 0;
            packet_disconnect("packet_read_poll2: Bad packet length %u.", bad);
            return 0;
        }
        m_input.Consume(block);
    }
    // What is left behind the first block: packlen 28 with block 16 leaves 16. A packlen of 5 with
    // block 16 wraps to a huge number, but its remainder of 9 has it refused below.
    uint32_t need = 4 + m_packlen - block;
    if (need % block != 0) {
        m_packlen = 0;
        packet_disconnect("padding error: need %d block %d mod %d", (int)need, (int)block, (int)(need % block));
        return 0;
    }
    // Nothing is consumed until the rest and the MAC are both there. m_packlen keeps the state,
    // and the next call resumes at this point.
    if (m_input.Length() < need + maclen) return 0;
    unsigned char* cp = m_incoming.AppendSpace(need);
    if (!cp || !cipher_encrypt(&m_recvCtx, cp, m_input.Ptr(), need)) {
        packet_disconnect("cipher_encrypt failed");
        return 0;
    }
    m_input.Consume(need);
    if (mac) {
        const unsigned char* macbuf = mac_compute(mac, m_seqnr[MODE_IN], m_incoming.Ptr(), m_incoming.Length());
        // Compared in constant time: how far a forged MAC matches must not show in the time it takes.
        if (!macbuf || CRYPTO_memcmp(macbuf, m_input.Ptr(), maclen) != 0) {
            m_packlen = 0;
            packet_disconnect("Corrupted MAC on input.");
            return 0;
        }
        m_input.Consume(maclen);
    }
    // The number of this very packet, taken before the increment; dispatch_protocol_error sends it
    // back to the server.
    if (seq) *seq = m_seqnr[MODE_IN];
    if (++m_seqnr[MODE_IN] == 0) ssh_log0("incoming seqnr wraps around");
    if (++m_packets[MODE_IN] == 0 && !(m_compat & SSH_BUG_NOREKEY)) {
        packet_disconnect("XXX too many packets with same key");
        return 0;
    }
    ByteReader header(m_incoming.Ptr(), m_incoming.Length());
    header.Skip(4);
    unsigned padlen = header.U8();
    m_packlen = 0;
    if (padlen < 4) {
        packet_disconnect("Corrupted padlen %d on input.", (int)padlen);
        return 0;
    }
    m_incoming.Consume(5);
    // Checked before the cut. A packet of 32 bytes with 11 of padding has 27 left behind the
    // header and ends with a payload of 16.
    if (padlen > m_incoming.Length()) {
        packet_disconnect("Corrupted padlen %d on input.", (int)padlen);
        return 0;
    }
    m_incoming.ConsumeEnd(padlen);
    if (m_compressIn) {
        m_compressionBuffer.Clear();
        buffer_uncompress(&m_incoming, &m_compressionBuffer);
        m_incoming.Clear();
        m_incoming.Append(m_compressionBuffer.Ptr(), m_compressionBuffer.Length());
    }
    if (m_incoming.Length() < 1) {
        packet_disconnect("Packet integrity error.");
        return 0;
    }
    int type = (int)m_incoming.GetByte();
    // The server's next packet is already encrypted with the new keys, so the switch must happen
    // before more input is decrypted.
    if (type == 21) set_newkeys(MODE_IN);
    return type;
}

int OpenSsh::packet_read_poll(uint32_t* seqp)
{
    for (;;) {
        if (m_quit) return 0;
        // Stays 0 for protocol 1, which gives no sequence number here.
        uint32_t seq = 0;
        int type = m_ssh2 ? packet_read_poll2(&seq) : packet_read_poll1();
        if (seqp) *seqp = seq;
        if (type == 0) return 0;
        if (!m_ssh2) {
            if (type == 32) {
                ssh_log2("received ignore");
            } else if (type == 36) {
                char* msg = (char*)packet_get_string(nullptr);
                ssh_log1("Remote: %.900s", msg ? msg : "");
                free(msg);
            } else if (type == 1) {
                char* msg = (char*)packet_get_string(nullptr);
                ssh_log0("Received disconnect from host: %.400s", msg ? msg : "");
                free(msg);
            } else {
                return type;
            }
            continue;
        }
        switch (type) {
        case 2:
            ssh_log2("received ignore");
            break;
        case 4: {
            // Skips the display flag in front of the text; the language tag behind it is read and
            // released below.
            packet_get_char();
            char* msg = (char*)packet_get_string(nullptr);
            ssh_log1("Remote: %.900s", msg ? msg : "");
            free(msg);
            free(packet_get_string(nullptr));
            break;
        }
        case 1: {
            uint32_t reason = packet_get_int();
            char* msg = (char*)packet_get_string(nullptr);
            ssh_log0("Received disconnect from host: %u: %.400s", reason, msg ? msg : "");
            free(msg);
            break;
        }
        case 3:
            // The payload is the sequence number of the packet of ours that the server did not
            // understand.
            ssh_log0("Received SSH2_MSG_UNIMPLEMENTED for %u", packet_get_int());
            break;
        default:
            return type;
        }
    }
}

bool OpenSsh::packet_read_expect(int expected)
{
    int type = packet_read_poll(nullptr);
    // False also means that no complete packet has arrived yet. A wrong type sets m_quit as well,
    // which tells the two apart.
    if (type == 0) return false;
    if (type != expected) {
        packet_disconnect("Protocol error: expected packet type %d, got %d", expected, type);
        return false;
    }
    return true;
}

bool OpenSsh::packet_check_eom()
{
    uint32_t left = m_incoming.Length();
    // Catches both surplus bytes and a field read past the end of the packet.
    if (left > 0 || m_incoming.ReadFailed()) {
        ssh_log1("Packet integrity error (%d bytes remaining).", (int)left);
        packet_disconnect("Packet integrity error.");
        return false;
    }
    return true;
}

void OpenSsh::packet_disconnect(const char* fmt, ...)
{
    if (m_inDisconnect) {
        ssh_log0("packet_disconnect called recursively.");
        return;
    }
    // The first reason wins: later calls neither log nor send.
    if (m_disconnectPending || m_quit) return;  // this connection has already been ended
    m_inDisconnect = true;
    char reason[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(reason, sizeof reason, fmt, ap);
    va_end(ap);
    ssh_log0("Disconnecting: %.100s", reason);
    // A failed compressor cannot frame a last message the server could read.
    if (m_packetReady && m_identDone && !m_hostWriteFailed && !m_zOutFailed) {
        // Goes out at once, also in the middle of a key exchange.
        m_rekeying = false;
        m_outgoingQueue.clear();
        packet_start(1);
        if (m_ssh2) {
            // Reason code 2 is a protocol error in SSH-2; the text and an empty language tag
            // follow.
            packet_put_int(2);
            packet_put_cstring(reason);
            packet_put_cstring("");
        } else {
            packet_put_cstring(reason);
        }
        packet_send();
        FlushToHost();
    }
    // A key exchange that will not finish is marked done, so nobody goes on waiting for it.
    if (m_kex) m_kex->done = true;
    // Set only after the message, because packet_send does nothing once m_quit is set.
    m_quit = 1;
    // The owner resets the engine from Disconnect; that happens when the current entry point returns,
    // so no layer goes on working on a reset engine.
    m_disconnectPending = true;
    m_inDisconnect = false;
}

// ---------------------------------------------------------------------------------------------------------
// Compression

namespace {
// zlib's memory comes from here: the deflate window holds what was typed (passwords included), so every block
// is wiped before it goes back, and the engine counts the blocks its streams hold.
struct ZBlock {
    // zlib hands back only the address, so the size to wipe has to be kept in front of the data.
    size_t size;
    alignas(16) unsigned char data[1];
};

voidpf ZAlloc(voidpf opaque, uInt items, uInt size)
{
    // The product plus the header must fit in size_t, otherwise a short block would be given out
    // as a long one.
    if (items != 0 && size > (SIZE_MAX - sizeof(ZBlock)) / items) return Z_NULL;
    size_t n = (size_t)items * size;
    ZBlock* block = (ZBlock*)malloc(offsetof(ZBlock, data) + (n ? n : 1));
    if (!block) return Z_NULL;
    block->size = n;
    // The opaque pointer leads to the engine's block counter; ZFree counts down again.
    ++*static_cast<unsigned*>(opaque);
    return block->data;
}

void ZFree(voidpf opaque, voidpf address)
{
    if (!address) return;
    ZBlock* block = (ZBlock*)((unsigned char*)address - offsetof(ZBlock, data));
    SecureWipe(block->data, block->size);
    free(block);
    --*static_cast<unsigned*>(opaque);
}

z_stream* NewStream(unsigned* blocks)
{
    z_stream* z = (z_stream*)calloc(1, sizeof(z_stream));
    if (z) {
        // zlib wants these set before its init call, and the zeroed structure gives it an empty
        // input. The counter has to outlive the stream.
        z->zalloc = ZAlloc;
        z->zfree = ZFree;
        z->opaque = blocks;
    }
    return z;
}
} // namespace

void OpenSsh::StartCompressOut(int level)
{
    if (level < 1 || level > 9) {
        ssh_log0("Bad compression level %d.", level);
        level = 6;
    }
    ssh_log1("Enabling compression at level %d.", level);
    m_zOut = NewStream(&m_zBlocks);
    if (!m_zOut || deflateInit(m_zOut, level) != Z_OK) {
        // Only the structure is released, as zlib frees its own state when init fails.
        // m_compressOut is still false, so the disconnect message goes out uncompressed.
        free(m_zOut);
        m_zOut = nullptr;
        packet_disconnect("Compression could not be started.");
        return;
    }
    m_compressOut = true;
}

void OpenSsh::StartCompressIn()
{
    m_zIn = NewStream(&m_zBlocks);
    if (!m_zIn || inflateInit(m_zIn) != Z_OK) {
        free(m_zIn);
        m_zIn = nullptr;
        packet_disconnect("Compression could not be started.");
        return;
    }
    m_compressIn = true;
}

void OpenSsh::EndCompression()
{
    if (m_zOut) {
        ssh_log2("compress outgoing: raw data %lu, compressed %lu, factor %0.2f", m_zRawOut, m_zCompOut,
                 m_zRawOut ? (double)m_zCompOut / m_zRawOut : 0.0);
        // Ended also after a failure: only the end call gives the stream's memory back.
        deflateEnd(m_zOut);
        free(m_zOut);
        m_zOut = nullptr;
    }
    if (m_zIn) {
        ssh_log2("compress incoming: raw data %lu, compressed %lu, factor %0.2f", m_zRawIn, m_zCompIn,
                 m_zRawIn ? (double)m_zCompIn / m_zRawIn : 0.0);
        inflateEnd(m_zIn);
        free(m_zIn);
        m_zIn = nullptr;
    }
    m_compressIn = m_compressOut = false;
    m_zOutFailed = m_zInFailed = false;
    m_zRawOut = m_zCompOut = m_zRawIn = m_zCompIn = 0;
}

void OpenSsh::buffer_compress(SshBuffer* in, SshBuffer* out)
{
    unsigned char chunk[4096];
    if (in->Length() == 0) return;
    m_zRawOut += in->Length();
    m_zOut->next_in = in->Ptr();
    m_zOut->avail_in = in->Length();
    do {
        m_zOut->next_out = chunk;
        m_zOut->avail_out = sizeof chunk;
        // The partial flush brings out everything the server needs to read this packet now, while
        // the window carries on into the next one. Both sides must therefore process every packet
        // in order.
        int status = deflate(m_zOut, Z_PARTIAL_FLUSH);
        if (status != Z_OK) {
            // Set before the disconnect, which then sends no message through the broken stream.
            m_zOutFailed = true;
            packet_disconnect("buffer_compress: deflate returned %d", status);
            return;
        }
        unsigned produced = sizeof chunk - m_zOut->avail_out;
        out->Append(chunk, produced);
        m_zCompOut += produced;
    } while (m_zOut->avail_out == 0);
    in->Consume(in->Length());
}

void OpenSsh::buffer_uncompress(SshBuffer* in, SshBuffer* out)
{
    unsigned char chunk[4096];
    m_zCompIn += in->Length();
    m_zIn->next_in = in->Ptr();
    m_zIn->avail_in = in->Length();
    for (;;) {
        m_zIn->next_out = chunk;
        m_zIn->avail_out = sizeof chunk;
        int status = inflate(m_zIn, Z_PARTIAL_FLUSH);
        if (status == Z_OK) {
            unsigned produced = sizeof chunk - m_zIn->avail_out;
            // Checked before appending, so a small packet that expands enormously cannot fill the
            // memory.
            if (out->Length() + produced > kMaxPacketLen) {
                packet_disconnect("buffer_uncompress: inflate returned %d", Z_BUF_ERROR);
                return;
            }
            out->Append(chunk, produced);
            m_zRawIn += produced;
        } else if (status == Z_BUF_ERROR) {
            in->Consume(in->Length());
            return;
        } else {
            m_zInFailed = true;
            packet_disconnect("buffer_uncompress: inflate returned %d", status);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Dispatch

void OpenSsh::dispatch_init(DispatchFn dflt)
{
    for (DispatchFn& fn : m_dispatch) fn = dflt;
}

void OpenSsh::dispatch_range(int from, int to, DispatchFn fn)
{
    // Type 255 is left out, in step with the range check in dispatch_run.
    for (int i = from; i <= to && i < 255; i++) m_dispatch[i] = fn;
}

void OpenSsh::dispatch_run(bool nowait, const volatile int* done, void* ctxt)
{
    for (;;) {
        if (m_quit) return;
        uint32_t seq = 0;
        int type = packet_read_poll(&seq);
        // No complete packet is buffered, so the loop returns instead of waiting; the next entry
        // continues with new input.
        if (type == 0) return;
        if (m_kexSkipNext) {
            // The server guessed its first key-exchange packet wrongly: that packet is dropped.
            m_kexSkipNext = 0;
            ssh_log1("skipping next packet (type %u)", (unsigned)type);
            continue;
        }
        // A type without a handler ends the connection, and m_quit then stops the loop on its next
        // round.
        if (type > 0 && type < 255 && m_dispatch[type]) {
            (this->*m_dispatch[type])(type, seq, ctxt);
        } else {
            packet_disconnect("protocol error: rcvd type %d", type);
        }
        // Checked after each handler, so packets behind the awaited one stay in the input for
        // whoever reads next.
        if (done && *done) return;
        // Only the quit flag stops the loop: packets behind the session's end in the same read (the shell's
        // last output behind sshd's exit-status report) still reach the terminal.
        (void)nowait;
    }
}

void OpenSsh::dispatch_protocol_error(int type, uint32_t seq, void*)
{
    ssh_log1("dispatch_protocol_error: type %d seq %u", type, seq);
    // Answers with the unimplemented message (3) carrying the number of the refused packet, and
    // the connection goes on.
    packet_start(3);
    packet_put_int(seq);
    packet_send();
}

void OpenSsh::dispatch_kex_error(int type, uint32_t seq, void*)
{
    // Only logged: unlike the handler above it sends no answer and does not end the connection.
    ssh_log0("Hm, kex protocol error: type %d seq %u", type, seq);
}
