// The SSH client engine as one object. Every piece of protocol state lives in the instance, so each SSH
// session has its own engine. The engine owns no socket and no thread: the owner derives from it, carries
// its bytes (BufferToHost/FlushToHost, BufferToTerminal/FlushToTerminal) and answers its configuration
// questions. Every entry point is called under the owner's lock (the session's protocol lock in the radio
// manager, one per session); the engine itself never blocks and never waits.
#pragma once

#include "OpenApps/OpenSsh/SshBuffer.h"
#include "OpenApps/OpenSsh/SshCipher.h"
#include "OpenApps/OpenSsh/SshSupport.h"

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <memory>

#ifdef GetUserName
#undef GetUserName  // the platform headers map this name to their own function
#endif

typedef struct z_stream_s z_stream;
struct SshKey;

class OpenSsh {
public:
    OpenSsh();
    virtual ~OpenSsh();
    OpenSsh(const OpenSsh&) = delete;
    OpenSsh& operator=(const OpenSsh&) = delete;

    // Answered by the owner, in slot order.
    virtual int BufferToHost(const char* data, int length) = 0;
    virtual int FlushToHost() = 0;
    virtual int BufferToTerminal(const char* data, int length) = 0;
    virtual int FlushToTerminal() = 0;
    virtual int GetPort() = 0;
    virtual const char* GetHostAddress() = 0;
    virtual const char* GetUserName() = 0;
    virtual const char* GetPassword() = 0;
    virtual bool GetPreferSsh1() = 0;
    virtual const char* GetCipherOverride() = 0;
    virtual int GetDefaultCipher() = 0;
    virtual bool GetCompressionEnabled() = 0;
    virtual int GetCompressionLevel() = 0;
    virtual const char* GetTerminalType() = 0;
    virtual int GetRows() = 0;
    virtual int GetColumns() = 0;
    virtual void Disconnect() = 0;
    virtual bool CredentialsMissing() = 0;
    // Bytes the owner takes towards the host without refusing them (what its socket can still queue). Session
    // data go out only as far as they fit; the rest waits in the session channel for SendPending. Unbounded
    // unless the owner says otherwise.
    virtual uint32_t HostRoom() { return UINT32_MAX; }

    void Initialize();
    void Close();
    void Reset();
    // Bytes that arrived from the server (or none after the user typed a missing credential).
    int ReceiveFromHost(const char* data, int length);
    // Keystrokes for the server; the length, or 0 when not open or not yet authenticated.
    int SendToHost(const char* data, int length);
    // Sends on the keystrokes that wait for the server's window or for the owner's room; the owner calls it
    // from its poll.
    void SendPending();
    bool IsAuthenticated() const;
    unsigned GetInfoText(char* buffer, unsigned size);

    // Test view of a few internals.
    bool IsSsh2() const { return m_ssh2; }
    uint32_t CompatFlags() const { return m_compat; }
    const char* RemoteVersion() const { return m_remoteVersion; }
    int KexCount() const { return m_kexCount; }
    unsigned CompressionBlocks() const { return m_zBlocks; }

protected:
    enum { MODE_IN = 0, MODE_OUT = 1 };

    typedef void (OpenSsh::*DispatchFn)(int type, uint32_t seq, void* ctxt);

    struct Options {
        int password_authentication;
        int kbd_interactive_authentication;
        int pubkey_authentication;
        int hostbased_authentication;
        int challenge_response_authentication;
        int batch_mode;
        int compression;
        int compression_level;
        int port;
        int cipher;  // protocol 1, -1 = not set
        char ciphers[128];
        int protocol_ssh1;
        int protocol_ssh2;
        int prefer_ssh1;
        char host[128];
        char user[64];
    };

    struct SshEnc {
        char* name = nullptr;
        const SshCipherDef* cipher = nullptr;
        unsigned key_len = 0;
        unsigned block_size = 0;
        unsigned char* key = nullptr;
        unsigned char* iv = nullptr;
    };
    struct SshComp {
        int type = 0;  // 0 none, 1 zlib
        bool enabled = false;
        char* name = nullptr;
    };
    struct NewKeys {
        SshEnc enc;
        SshMac mac;
        SshComp comp;
    };

    struct Kex {
        int done = 0;
        bool init_sent = false;
        SshBuffer my;
        SshBuffer peer;
        int kex_type = 0;
        int hostkey_type = 0;
        unsigned need = 0;
        unsigned char session_id[20];
        bool have_session_id = false;
        NewKeys* newkeys[2] = {nullptr, nullptr};
        BIGNUM* dh_p = nullptr;
        BIGNUM* dh_g = nullptr;
        BIGNUM* dh_priv = nullptr;
        BIGNUM* dh_pub = nullptr;
        SshKey* pending_hostkey = nullptr;  // accepted on first use: stored once the signature checks out
    };

    struct Channel {
        int type;
        int self;
        int remote_id;
        int istate;
        int ostate;
        int flags;
        SshBuffer input;
        uint32_t remote_window;
        uint32_t remote_maxpacket;
        uint32_t local_window;
        uint32_t local_window_max;
        uint32_t local_consumed;
        uint32_t local_maxpacket;
        int extended_usage;
        char ctype[16];
        char* remote_name;
        void (OpenSsh::*open_confirm)(int id);
    };

    struct AuthMethod {
        const char* name;
        int (OpenSsh::*userauth)();
        int* enabled;
        int* batch_flag;
    };

    struct AuthCtxt {
        const char* server_user;
        const char* local_user;
        const char* host;
        const char* service;
        int success;
        const AuthMethod* method;
        char* authlist;
        bool have_authlist;
        char* prefer_cursor;  // inside m_authPreferred copy
        char* prefer_copy;
        bool password_sent;
    };

    struct QueuedPacket {
        int type;
        std::unique_ptr<SshBuffer> packet;
    };

    // --- transport (identification, packets, dispatch, disconnect, compression)
    int IdentStep(const char* data, int length, bool* done);
    void CompatDatafellows(const char* version);
    bool packet_set_connection();
    void packet_free_connection();
    void packet_start(int type);
    void packet_put_char(unsigned value) { m_outgoing.PutByte(value); }
    void packet_put_int(uint32_t value) { m_outgoing.PutInt(value); }
    void packet_put_string(const void* data, uint32_t len) { m_outgoing.PutString(data, len); }
    void packet_put_cstring(const char* s) { m_outgoing.PutCString(s); }
    void packet_put_bignum2(const BIGNUM* v) { m_outgoing.PutBignum2(v); }
    void packet_put_bignum(const BIGNUM* v) { m_outgoing.PutBignum1(v); }
    void packet_put_raw(const void* data, uint32_t len) { m_outgoing.Append(data, len); }
    void packet_send();
    // False (and the connection ended) when the packet under construction, or other, missed a write.
    bool OutgoingBuilt(const SshBuffer* other);
    void packet_send2_wrapped();
    void packet_enqueue_or_send();
    int packet_read_poll(uint32_t* seq);
    int packet_read_poll2(uint32_t* seq);
    bool packet_read_expect(int type);
    unsigned packet_get_char() { return m_incoming.GetByte(); }
    uint32_t packet_get_int() { return m_incoming.GetInt(); }
    unsigned char* packet_get_string(uint32_t* len) { return m_incoming.GetString(len); }
    void packet_get_bignum2(BIGNUM* v) { m_incoming.GetBignum2(v); }
    uint32_t packet_remaining() { return m_incoming.Length(); }
    bool packet_check_eom();
    void packet_disconnect(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void packet_set_extra_padding(int bytes) { m_extraPad = bytes; }
    bool HostWrite(const unsigned char* data, uint32_t len);
    void TerminalWrite(const unsigned char* data, uint32_t len);
    void TerminalPush();
    void buffer_compress(SshBuffer* in, SshBuffer* out);
    void buffer_uncompress(SshBuffer* in, SshBuffer* out);
    void StartCompressOut(int level);
    void StartCompressIn();
    void EndCompression();

    void dispatch_init(DispatchFn dflt);
    void dispatch_set(int type, DispatchFn fn) { m_dispatch[type] = fn; }
    void dispatch_range(int from, int to, DispatchFn fn);
    void dispatch_run(bool nowait, const volatile int* done, void* ctxt);
    void dispatch_protocol_error(int type, uint32_t seq, void* ctxt);
    void dispatch_kex_error(int type, uint32_t seq, void* ctxt);

    // --- key exchange
    void KexStep();
    void kex_prop_free();
    void kex_send_kexinit();
    void kex_input_kexinit(int type, uint32_t seq, void* ctxt);
    void kex_choose_conf();
    void kexdh_client();
    void input_kex_dh(int type, uint32_t seq, void* ctxt);
    void kex_input_newkeys(int type, uint32_t seq, void* ctxt);
    void kex_derive_keys(const unsigned char* hash, unsigned hashlen, const BIGNUM* shared);
    void set_newkeys(int mode);
    int verify_host_key(SshKey* key);
    void FreeNewKeys(NewKeys* keys);

    // --- authentication
    void ssh_userauth2_step();
    void input_userauth_success(int type, uint32_t seq, void* ctxt);
    void input_userauth_failure(int type, uint32_t seq, void* ctxt);
    void input_userauth_banner(int type, uint32_t seq, void* ctxt);
    void input_userauth_error(int type, uint32_t seq, void* ctxt);
    void input_userauth_passwd_changereq(int type, uint32_t seq, void* ctxt);
    void userauth(const char* authlist);
    const AuthMethod* authmethod_get(const char* authlist);
    int userauth_none();
    int userauth_password();
    void BuildAuthMethods();

    // --- channels and session
    Channel* channel_new(const char* ctype, int type, uint32_t window, uint32_t maxpack, int extusage, const char* remote_name);
    Channel* channel_lookup(int id);
    void channel_free(Channel* c);
    void channel_free_all();
    void channel_send_open(int id);
    void channel_request_start(int id, const char* service, int wantconfirm);
    void channel_output_poll();
    // True when keystrokes written to the channel can still reach the server.
    bool channel_takes_input(const Channel* c) const;
    void channel_check_window(Channel* c);
    int ssh_session2_open();
    void client_session2_setup(int id);
    void chan_set_istate(Channel* c, int next);
    void chan_set_ostate(Channel* c, int next);
    void chan_rcvd_ieof(Channel* c);
    void chan_rcvd_oclose(Channel* c);
    void chan_ibuf_empty(Channel* c);
    void chan_send_ieof(Channel* c);
    void chan_send_oclose(Channel* c);
    void InstallSessionDispatch();
    void client_input_global_request(int type, uint32_t seq, void* ctxt);
    void client_input_request_reply(int type, uint32_t seq, void* ctxt);
    void client_input_channel_open(int type, uint32_t seq, void* ctxt);
    void channel_input_open_confirmation(int type, uint32_t seq, void* ctxt);
    void channel_input_open_failure(int type, uint32_t seq, void* ctxt);
    void channel_input_window_adjust(int type, uint32_t seq, void* ctxt);
    void channel_input_data(int type, uint32_t seq, void* ctxt);
    void channel_input_extended_data(int type, uint32_t seq, void* ctxt);
    void channel_input_ieof(int type, uint32_t seq, void* ctxt);
    void channel_input_oclose(int type, uint32_t seq, void* ctxt);
    void client_input_channel_req(int type, uint32_t seq, void* ctxt);

    // --- protocol 1 (versions 1.3 and 1.5)
    void packet_send1();
    int packet_read_poll1();
    void Ssh1KexStep();
    void Ssh1AuthStep();
    int Ssh1SessionStep();
    void InstallSession1Dispatch();
    void ssh1_stdout_data(int type, uint32_t seq, void* ctxt);
    void ssh1_exit_status(int type, uint32_t seq, void* ctxt);
    void ssh1_channel_message(int type, uint32_t seq, void* ctxt);
    void ssh1_forward_open(int type, uint32_t seq, void* ctxt);
    int ssh1_read_reply();

    void FinishEntry();

    // --- state
    bool m_open;
    int m_sessionChannel;
    int m_exitStatus;
    int m_reportedExit;  // the server's exit-status report, kept until it closes the session channel
    volatile int m_quit;
    Options m_options;
    char m_localVersion[256];
    char m_remoteVersion[256];
    bool m_identDone;
    bool m_ssh2;
    bool m_ssh13;
    uint32_t m_compat;

    // packet layer
    bool m_packetReady;
    SshBuffer m_input;
    SshBuffer m_outgoing;
    SshBuffer m_incoming;
    SshBuffer m_compressionBuffer;
    SshCipherCtx m_sendCtx;
    SshCipherCtx m_recvCtx;
    SshAttackDetector m_attackDetector;  // protocol 1
    NewKeys* m_current[2];
    uint32_t m_seqnr[2];
    uint32_t m_packets[2];
    uint32_t m_packlen;  // length of the packet whose first block is already decrypted
    bool m_compressOut;
    bool m_compressIn;
    z_stream* m_zOut;
    z_stream* m_zIn;
    bool m_zOutFailed;
    bool m_zInFailed;
    unsigned m_zBlocks;  // blocks of memory zlib holds for the two streams
    unsigned long m_zRawOut, m_zCompOut, m_zRawIn, m_zCompIn;
    uint32_t m_maxPacketSize;
    int m_extraPad;
    bool m_rekeying;
    std::deque<QueuedPacket> m_outgoingQueue;
    bool m_inDisconnect;
    bool m_disconnectPending;
    bool m_hostWriteFailed;
    SshBuffer m_termPending;

    // key exchange
    char* m_proposal[10];
    Kex* m_kex;
    char m_summary[2][100];
    int m_kexCount;
    int m_kexSkipNext;
    bool m_firstKexDone;

    // protocol 1
    int m_ssh1KexState;      // 0 waiting for the server key, 1 session key sent, 2 confirmed
    int m_ssh1AuthState;     // 0 user not sent, 1 user sent, 2 reply seen (password next), 3 password sent
    int m_ssh1SessionState;  // 0 start, 1 compression requested, 2 pty next, 3 pty requested, 4 shell next, 5 shell requested
    bool m_ssh1Denied;
    int m_ssh1Cipher;        // number in use, -1 before one is chosen
    uint32_t m_ssh1ProtocolFlags;
    uint32_t m_ssh1SupportedAuths;
    unsigned char m_ssh1SessionKey[32];
    SshKey* m_ssh1PendingHostKey;

    // authentication
    AuthMethod m_authMethods[5];
    char* m_authPreferred;
    AuthCtxt m_authctxt;
    bool m_serviceRequested;
    bool m_serviceAccepted;
    bool m_authStarted;
    bool m_authenticated;
    int m_noneEnabled;

    // channels
    Channel** m_channels;
    unsigned m_channelsAlloc;

    DispatchFn m_dispatch[255];
    bool m_kexDispatchActive;

private:
    // Encrypts the whole outgoing packet into a copy and writes prefix (if any) then the copy to the
    // host; nothing is written when the copy cannot be made or the cipher fails. False means stop.
    bool WriteEncryptedOutgoing(const unsigned char* prefix, uint32_t prefixLen);
};
