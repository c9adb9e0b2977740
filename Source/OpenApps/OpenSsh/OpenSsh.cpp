/*
 * Runs an SSH client connection as a state machine fed by the owner's calls. Received bytes first
 * complete the identification exchange, then collect in the input buffer while each call pushes
 * the session as far as it can: first key exchange, credentials, authentication, session channel,
 * then ordinary message dispatch. Progress lives in member flags, so a call that runs short of
 * data returns and the next one resumes at the same stage. Typed bytes go the other way, through
 * the session channel in protocol 2 or straight into packets in protocol 1. Initialize must come
 * before any traffic, and a finished connection takes none until Reset.
 */
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshKey.h"
#include "OpenApps/OpenSsh/SshSupport.h"
#include "foundation/util/SecureWipe.h"

#include <openssl/bn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Entries follow the order of the name-lists in an SSH-2 key exchange proposal: key exchange, host
// key, then a pair each for ciphers, MACs, compression and languages, one per direction. Names
// within a list run by preference, so reordering them changes what gets negotiated. Initialize
// copies the strings to the heap because the engine frees its proposal entries.
const char* const kProposalDefaults[10] = {
    "diffie-hellman-group14-sha1,diffie-hellman-group1-sha1",
    "ssh-rsa",
    "aes128-cbc,3des-cbc,blowfish-cbc,cast128-cbc,arcfour,aes192-cbc,aes256-cbc," SSH_RIJNDAEL_CBC_NAME
    ",aes128-ctr,aes192-ctr,aes256-ctr",
    "aes128-cbc,3des-cbc,blowfish-cbc,cast128-cbc,arcfour,aes192-cbc,aes256-cbc," SSH_RIJNDAEL_CBC_NAME
    ",aes128-ctr,aes192-ctr,aes256-ctr",
    "hmac-md5,hmac-sha1,hmac-ripemd160," SSH_RIPEMD160_MAC_NAME ",hmac-sha1-96,hmac-md5-96",
    "hmac-md5,hmac-sha1,hmac-ripemd160," SSH_RIPEMD160_MAC_NAME ",hmac-sha1-96,hmac-md5-96",
    "zlib,none",
    "zlib,none",
    "",
    "",
};
const uint32_t kMaxPacketSize = 32768;
} // namespace

// Only brings members to a state that Initialize and Close can work on. The pointers must be null
// because Initialize frees old proposal entries and the pending host key before setting them. The
// owner's settings are not read here, since its overrides cannot be called while the base class is
// being constructed.
OpenSsh::OpenSsh()
    : m_open(false), m_channels(nullptr), m_channelsAlloc(0)
{
    m_ssh1PendingHostKey = nullptr;
    ssh_crypto_init();
    m_kex = nullptr;
    m_authPreferred = nullptr;
    m_zOut = m_zIn = nullptr;
    m_zBlocks = 0;
    for (char*& p : m_proposal) p = nullptr;
    for (NewKeys*& k : m_current) k = nullptr;
    m_packetReady = false;
    m_remoteVersion[0] = m_localVersion[0] = 0;
    m_ssh2 = m_ssh13 = false;
    m_compat = 0;
    m_kexCount = 0;
    m_summary[0][0] = m_summary[1][0] = 0;
    memset(&m_options, 0, sizeof m_options);
    memset(&m_authctxt, 0, sizeof m_authctxt);
    for (DispatchFn& fn : m_dispatch) fn = nullptr;
}

OpenSsh::~OpenSsh()
{
    // The owner calls Close; whatever it left is released here so nothing leaks.
    Close();
}

// Does nothing on an open engine, so a running connection keeps its state; Reset is the way to
// restart one. The owner's answers are copied into m_options here, so a setting read this way and
// changed later takes effect only at the next Initialize.
void OpenSsh::Initialize()
{
    if (m_open) return;
    // -1 means "none yet" in these three: no session channel, no final exit status, no status
    // reported by the server. Zero would not do, as it is a valid channel index and a valid exit
    // status.
    m_sessionChannel = -1;
    m_exitStatus = -1;
    m_reportedExit = -1;
    m_quit = 0;

    Options& o = m_options;
    memset(&o, 0, sizeof o);
    o.password_authentication = 1;
    o.compression = GetCompressionEnabled() ? 1 : 0;
    o.compression_level = GetCompressionLevel();
    o.port = GetPort();
    o.cipher = -1;
    const char* over = GetCipherOverride();
    ssh_strlcpy(o.ciphers, over ? over : "", sizeof o.ciphers);
    o.protocol_ssh1 = 1;
    o.protocol_ssh2 = 1;
    o.prefer_ssh1 = GetPreferSsh1() ? 1 : 0;
    const char* host = GetHostAddress();
    ssh_strlcpy(o.host, host ? host : "", sizeof o.host);
    const char* user = GetUserName();
    ssh_strlcpy(o.user, user ? user : "", sizeof o.user);

    m_ssh2 = m_ssh13 = false;
    m_compat = 0;
    m_identDone = false;
    m_localVersion[0] = m_remoteVersion[0] = 0;
    m_summary[0][0] = m_summary[1][0] = 0;
    BuildAuthMethods();
    memset(&m_authctxt, 0, sizeof m_authctxt);
    m_serviceRequested = m_serviceAccepted = m_authStarted = m_authenticated = false;

    // Frees the previous connection's lists before copying the defaults again. If a copy fails, a
    // single zero byte stands in as an empty list.
    for (int i = 0; i < 10; i++) {
        free(m_proposal[i]);
        m_proposal[i] = xstrdup(kProposalDefaults[i]);
        if (!m_proposal[i]) m_proposal[i] = (char*)calloc(1, 1);
    }
    m_kex = nullptr;
    m_kexCount = 0;
    m_kexSkipNext = 0;
    m_ssh1KexState = m_ssh1AuthState = m_ssh1SessionState = 0;
    m_ssh1Denied = false;
    m_ssh1Cipher = -1;
    m_ssh1ProtocolFlags = m_ssh1SupportedAuths = 0;
    SecureWipe(m_ssh1SessionKey, sizeof m_ssh1SessionKey);
    key_free(m_ssh1PendingHostKey);
    m_ssh1PendingHostKey = nullptr;
    m_firstKexDone = false;
    m_kexDispatchActive = false;

    m_packetReady = false;
    m_seqnr[0] = m_seqnr[1] = 0;
    m_packets[0] = m_packets[1] = 0;
    m_packlen = 0;
    m_compressIn = m_compressOut = false;
    m_zOutFailed = m_zInFailed = false;
    m_zRawOut = m_zCompOut = m_zRawIn = m_zCompIn = 0;
    m_maxPacketSize = kMaxPacketSize;
    m_extraPad = 0;
    m_rekeying = false;
    m_outgoingQueue.clear();
    m_inDisconnect = false;
    m_disconnectPending = false;
    m_hostWriteFailed = false;
    for (DispatchFn& fn : m_dispatch) fn = nullptr;
    channel_free_all();
    m_open = true;
}

void OpenSsh::Close()
{
    if (!m_open) return;
    // Cleared before the teardown, so a nested Close returns at once and the entry points refuse
    // work while members are being released.
    m_open = false;
    packet_free_connection();
    kex_prop_free();
    if (m_kex) {
        for (NewKeys* k : m_kex->newkeys) FreeNewKeys(k);
        // The private Diffie-Hellman value is wiped as it is freed; the other three numbers are
        // public and need only a plain free.
        BN_clear_free(m_kex->dh_priv);
        BN_free(m_kex->dh_pub);
        BN_free(m_kex->dh_p);
        BN_free(m_kex->dh_g);
        key_free(m_kex->pending_hostkey);
        SecureWipe(m_kex->session_id, sizeof m_kex->session_id);
        delete m_kex;
        m_kex = nullptr;
    }
    free(m_authctxt.authlist);
    free(m_authctxt.prefer_copy);
    memset(&m_authctxt, 0, sizeof m_authctxt);
    free(m_authPreferred);
    m_authPreferred = nullptr;
    key_free(m_ssh1PendingHostKey);
    m_ssh1PendingHostKey = nullptr;
    SecureWipe(m_ssh1SessionKey, sizeof m_ssh1SessionKey);
    channel_free_all();
}

void OpenSsh::Reset()
{
    Close();
    Initialize();
}

bool OpenSsh::IsAuthenticated() const { return m_open && m_authenticated; }

// Tells the owner about a disconnect only once the engine has finished its work, because the owner
// may close or reset the engine from inside Disconnect. The flag is cleared first so the call is
// made once. Callers must touch no member afterwards, only return a local value.
void OpenSsh::FinishEntry()
{
    if (m_disconnectPending && m_open) {
        m_disconnectPending = false;
        Disconnect();
    }
}

int OpenSsh::ReceiveFromHost(const char* data, int length)
{
    if (!m_open) return 0;
    // Invalid input is treated as an empty receive instead of an error, so the stages below still
    // get their chance to advance.
    if (length < 0 || (length > 0 && !data)) length = 0;
    if (m_quit) return length;  // ended: the owner resets the engine

    if (!m_identDone) {
        bool done = false;
        int used = IdentStep(data, length, &done);
        if (!done) return used;
        if (!packet_set_connection()) {
            FinishEntry();
            return length;
        }
        // Bytes behind the server's identification line are its first packets: keep them.
        data += used;
        length -= used;
        // Restores the full count for the return value. With 100 bytes received and 21 used by the
        // identification, length drops to 79, rest is 79, and length becomes 100 again.
        int rest = length;
        length = used + rest;
        if (rest > 0) m_input.Append(data, (uint32_t)rest);
    } else if (length > 0) {
        if (!m_input.Append(data, (uint32_t)length)) {
            packet_disconnect("input buffer overflow");
            FinishEntry();
            return length;
        }
    }

    TerminalPush();

    // Drives only the first key exchange. Once m_firstKexDone is set, this block is skipped for
    // the rest of the connection.
    if (!m_firstKexDone) {
        if (m_ssh2) {
            KexStep();
            if (!m_kex || !m_kex->done || m_quit) {
                FinishEntry();
                return length;
            }
        } else {
            Ssh1KexStep();
            if (m_ssh1KexState != 2 || m_quit) {
                FinishEntry();
                return length;
            }
        }
        m_firstKexDone = true;
    }

    // Received bytes are already buffered and counted as consumed. When the user has supplied the
    // credential, a call with no data passes the finished stages and carries on from here.
    if (CredentialsMissing()) {
        FinishEntry();
        return length;
    }

    if (!m_authenticated) {
        if (m_ssh2) ssh_userauth2_step();
        else Ssh1AuthStep();
        if (!m_authenticated || m_quit) {
            FinishEntry();
            return length;
        }
        // Runs once, on the call in which authentication succeeds, and must precede dispatch_run
        // below so that session messages find their handlers.
        if (m_ssh2) InstallSessionDispatch();
        else InstallSession1Dispatch();
    }

    if (m_sessionChannel == -1) {
        m_sessionChannel = m_ssh2 ? ssh_session2_open() : Ssh1SessionStep();
        if (m_sessionChannel == -1 || m_quit) {
            FinishEntry();
            return length;
        }
    }

    dispatch_run(true, &m_quit, nullptr);

    if (!m_quit && m_ssh2) {
        Channel* c = (m_sessionChannel >= 0 && (unsigned)m_sessionChannel < m_channelsAlloc) ? m_channels[m_sessionChannel] : nullptr;
        if (c) {
            // State 3 on either side ends the session. A server report of 5 gives exit status 5,
            // and no report gives 0; both differ from -1, which triggers the disconnect below.
            if (c->istate == 3 || c->ostate == 3) {
                if (m_exitStatus == -1) m_exitStatus = m_reportedExit != -1 ? m_reportedExit : 0;
            }
            channel_check_window(c);
            // Keystrokes typed before the channel was open, or while the server's window was full, go out
            // as soon as the window allows.
            if (c->input.Length() > 0) channel_output_poll();
        } else if (m_exitStatus == -1) {
            // The server refused the session channel (it is freed): nothing is left to type into.
            m_exitStatus = 1;
        }
    }
    if (!m_quit && m_exitStatus != -1) packet_disconnect("Channel closed.");
    ssh_log1("ReceiveFromHost: bytesConsumed(%d)", length);
    FinishEntry();
    return length;
}

// The result is all or nothing: the full length or 0, never a partial count, so the caller can
// offer refused input again unchanged.
int OpenSsh::SendToHost(const char* data, int length)
{
    if (!m_open || !m_authenticated || m_quit) return 0;
    if (length <= 0 || !data) return 0;
    // The result confirms the keystrokes to the session: only bytes that went out, or wait in the session
    // channel for the server's window, are counted; a failure is never reported as sent.
    int taken = length;
    if (!m_ssh2) {
        // Before the shell is requested the server takes no standard input.
        if (m_sessionChannel == -1) {
            ssh_log1("SendToHost: no session yet, %d bytes not sent", length);
            FinishEntry();
            return 0;
        }
        // Protocol 1 has no queue of its own: keystrokes the owner cannot take whole are refused.
        uint64_t packets = (uint64_t)length / m_maxPacketSize + 1;
        // Reserves 64 bytes per packet plus 1024 spare. For 40000 bytes, packets is 40000 / 32768
        // + 1 = 2, so 41152 bytes of room are needed. The sum is 64-bit so it cannot wrap, and the
        // default HostRoom never refuses.
        if ((uint64_t)length + packets * 64 + 1024 > HostRoom()) {
            ssh_log1("SendToHost: no room towards the host, %d bytes not sent", length);
            FinishEntry();
            return 0;
        }
        // Cuts the input at the packet limit: 40000 bytes go out as 32768 and then 7232.
        for (int done = 0; done < length && !m_quit;) {
            int n = length - done;
            if (n > (int)m_maxPacketSize) n = (int)m_maxPacketSize;
            packet_start(16);
            packet_put_string(data + done, (uint32_t)n);
            packet_send();
            done += n;
        }
    } else {
        Channel* c = (m_sessionChannel >= 0 && (unsigned)m_sessionChannel < m_channelsAlloc) ? m_channels[m_sessionChannel] : nullptr;
        if (!c) {
            ssh_log1("SendToHost: no session channel, %d bytes not sent", length);
            taken = 0;
        } else if (!channel_takes_input(c)) {
            ssh_log1("SendToHost: channel %d takes no more input, %d bytes not sent", c->self, length);
            taken = 0;
        } else if (!c->input.Append(data, (uint32_t)length)) {
            ssh_log0("SendToHost: %d bytes could not be queued", length);
            taken = 0;
        }
        // Polls even when the new bytes were refused, since earlier keystrokes may still be
        // waiting in the channel.
        if (c) channel_output_poll();
    }
    FlushToHost();
    if (m_quit) taken = 0;  // the connection ended on the way out
    FinishEntry();
    return taken;
}

// Protocol 1 is left out because it queues no keystrokes. With nothing waiting it returns without
// flushing, which keeps frequent polling cheap.
void OpenSsh::SendPending()
{
    if (!m_open || !m_authenticated || m_quit || !m_ssh2) return;
    Channel* c = (m_sessionChannel >= 0 && (unsigned)m_sessionChannel < m_channelsAlloc) ? m_channels[m_sessionChannel] : nullptr;
    if (!c || c->input.Length() == 0) return;
    channel_output_poll();
    FlushToHost();
    FinishEntry();
}

// Returns the number of bytes copied, cut to size. No terminating zero is copied, so the caller
// must go by the returned length: with size 10 and no known server, the buffer holds "Server: Un".
// A null buffer still yields the length.
unsigned OpenSsh::GetInfoText(char* buffer, unsigned size)
{
    char text[2048];
    memset(text, 0, sizeof text);
    size_t n = 0;
    n += snprintf(text + n, sizeof text - n, "Server: %s\n\r", m_remoteVersion[0] ? m_remoteVersion : "Unknown");
    n += snprintf(text + n, sizeof text - n, "Client: %s\n\r", m_localVersion[0] ? m_localVersion : "Unknown");
    if (m_ssh2) {
        n += snprintf(text + n, sizeof text - n, "Data In: %s\n\r", m_summary[MODE_IN]);
        n += snprintf(text + n, sizeof text - n, "Data Out: %s\n\r", m_summary[MODE_OUT]);
    } else {
        n += snprintf(text + n, sizeof text - n, "Cipher: %s\n\r", m_ssh1Cipher < 0 ? "<unknown>" : cipher_name(m_ssh1Cipher));
        n += snprintf(text + n, sizeof text - n, "Compression: ");
        if (m_compressOut) n += snprintf(text + n, sizeof text - n, "Level %d\n\r", m_options.compression_level);
        else n += snprintf(text + n, sizeof text - n, "Disabled\n\r");
    }
    if (n > sizeof text) n = sizeof text;
    unsigned len = (unsigned)(n < size ? n : size);
    if (buffer && len) memcpy(buffer, text, len);
    return len;
}
