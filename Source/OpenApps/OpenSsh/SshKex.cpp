// Algorithm negotiation and the Diffie-Hellman key exchange (groups 1 and 14 with SHA-1), first and
// server-initiated; key derivation and the switch to new keys at each NEWKEYS.
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshDigest.h"
#include "OpenApps/OpenSsh/SshKey.h"
#include "OpenApps/OpenSsh/SshKnownHosts.h"
#include "OpenApps/OpenSsh/SshSupport.h"
#include "foundation/util/SecureWipe.h"

#include <openssl/bn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The order is the order of the ten lists in a KEXINIT, so the loops that build, skip and parse
// that message can use the value as an index. PROPOSAL_MAX is the count, 10. Moving an entry
// changes what goes on the wire.
enum { PROPOSAL_KEX_ALGS, PROPOSAL_SERVER_HOST_KEY_ALGS, PROPOSAL_ENC_ALGS_CTOS, PROPOSAL_ENC_ALGS_STOC,
       PROPOSAL_MAC_ALGS_CTOS, PROPOSAL_MAC_ALGS_STOC, PROPOSAL_COMP_ALGS_CTOS, PROPOSAL_COMP_ALGS_STOC,
       PROPOSAL_LANG_CTOS, PROPOSAL_LANG_STOC, PROPOSAL_MAX };

// Bits tested in m_compat: the first cuts MAC keys to 16 bytes, the second strips AES ciphers from
// the proposal, and the third stops the skip of a wrongly guessed first packet.
const uint32_t SSH_BUG_HMAC = 0x00000004;
const uint32_t SSH_BUG_BIGENDIANAES = 0x00001000;
const uint32_t SSH_BUG_FIRSTKEX = 0x00800000;

// Empty names are dropped, so "a,,b" gives two names and "" gives an empty vector. The list must
// not be null, and callers pass "" instead.
std::vector<std::string> SplitList(const char* list)
{
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = list; ; p++) {
        // The final zero counts as a separator, so the last name is stored before the loop breaks.
        if (*p == ',' || *p == 0) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            if (!*p) break;
        } else {
            cur += *p;
        }
    }
    return out;
}

// The first of the client's names that the server also offers (the server's first 40 names count).
char* MatchList(const char* client, const char* server)
{
    // The outer loop runs over the client's list, so its preference decides: client "a,b" against
    // server "b,a" gives "a". The caller frees the returned copy, and null means the lists share
    // no name.
    std::vector<std::string> c = SplitList(client), s = SplitList(server);
    if (s.size() > 40) s.resize(40);
    for (const std::string& name : c)
        for (const std::string& other : s)
            if (name == other) return xstrdup(name.c_str());
    return nullptr;
}

// A public value is usable when it is positive, has more than one bit set and lies below the prime.
bool DhPubIsValid(const BIGNUM* pub, const BIGNUM* p)
{
    if (BN_is_negative(pub)) {
        ssh_log0("invalid public DH value: negativ");
        return false;
    }
    // Counting set bits rules out 0 and every power of two. With 0 or 1 as the peer's value, the
    // shared secret would be a constant that anyone could predict.
    int bits = 0, n = BN_num_bits(pub);
    for (int i = 0; i <= n; i++)
        if (BN_is_bit_set(pub, i)) bits++;
    ssh_log2("bits set: %d/%d", bits, BN_num_bits(p));
    if (bits > 1 && BN_cmp(pub, p) == -1) return true;
    ssh_log0("invalid public DH value (%d/%d)", bits, BN_num_bits(p));
    return false;
}

} // namespace

// Releases one direction's keys and names. Key material is overwritten before its memory goes back
// to the heap, with the lengths taken from the structure itself, so those must still hold when
// this is called. A null pointer is accepted.
void OpenSsh::FreeNewKeys(NewKeys* k)
{
    if (!k) return;
    auto wipeFree = [](unsigned char* p, unsigned len) {
        if (p) {
            SecureWipe(p, len);
            free(p);
        }
    };
    wipeFree(k->enc.key, k->enc.key_len);
    wipeFree(k->enc.iv, k->enc.block_size);
    wipeFree(k->mac.key, k->mac.key_len);
    free(k->enc.name);
    free((void*)k->mac.name);
    free(k->comp.name);
    delete k;
}

void OpenSsh::kex_prop_free()
{
    for (char*& p : m_proposal) {
        free(p);
        // Nulling each slot lets the lists be freed again, or set anew, without a double free.
        p = nullptr;
    }
}

// A null m_kex marks the first call, which builds the proposal, installs the handlers and sends
// our KEXINIT. Later calls go straight to dispatch_run with the done flag, which kex_input_newkeys
// sets when an exchange is complete.
void OpenSsh::KexStep()
{
    if (!m_kex) {
        // Prepare the proposal once per connection.
        const char* over = GetCipherOverride();
        if (over && *over) {
            free(m_proposal[PROPOSAL_ENC_ALGS_CTOS]);
            free(m_proposal[PROPOSAL_ENC_ALGS_STOC]);
            // Each direction gets its own copy, because the two slots are freed separately.
            m_proposal[PROPOSAL_ENC_ALGS_CTOS] = xstrdup(over);
            m_proposal[PROPOSAL_ENC_ALGS_STOC] = xstrdup(over);
        }
        // Rebuilds both cipher lists without the names that start with "aes":
        // "aes128-cbc,3des-cbc" becomes "3des-cbc". If nothing is left, the empty list is still
        // proposed and kex_choose_conf then disconnects for want of a common cipher.
        if (m_compat & SSH_BUG_BIGENDIANAES) {
            for (int i = PROPOSAL_ENC_ALGS_CTOS; i <= PROPOSAL_ENC_ALGS_STOC; i++) {
                std::string kept;
                for (const std::string& n : SplitList(m_proposal[i] ? m_proposal[i] : "")) {
                    if (n.compare(0, 3, "aes") == 0) continue;
                    if (!kept.empty()) kept += ",";
                    kept += n;
                }
                ssh_log2("Original cipher proposal: %s", m_proposal[i] ? m_proposal[i] : "");
                ssh_log2("Compat cipher proposal: %s", kept.c_str());
                if (kept.empty()) ssh_log0("No available ciphers found.");
                // The old list is released only here because the split and the log line above
                // still read it.
                free(m_proposal[i]);
                m_proposal[i] = xstrdup(kept.c_str());
            }
        }
        // The order is the preference: with compression on, zlib wins whenever the server offers
        // it, and with it off, zlib is used only if the server lacks "none".
        const char* comp = m_options.compression ? "zlib,none" : "none,zlib";
        free(m_proposal[PROPOSAL_COMP_ALGS_CTOS]);
        free(m_proposal[PROPOSAL_COMP_ALGS_STOC]);
        m_proposal[PROPOSAL_COMP_ALGS_CTOS] = xstrdup(comp);
        m_proposal[PROPOSAL_COMP_ALGS_STOC] = xstrdup(comp);

        m_kex = new Kex();
        // Own KEXINIT payload: cookie, ten lists, first-packet-follows, reserved.
        unsigned char cookie[16] = {};
        // Sixteen zero bytes hold the place of the cookie, and kex_send_kexinit overwrites them
        // before each sending. The payload is kept without its message number, which the exchange
        // hash has to add back.
        m_kex->my.Append(cookie, 16);
        for (int i = 0; i < PROPOSAL_MAX; i++) m_kex->my.PutCString(m_proposal[i] ? m_proposal[i] : "");
        m_kex->my.PutByte(0);
        m_kex->my.PutInt(0);

        // The general handlers go in first and the one for message 20 last, so that the range does
        // not cover it. Messages 30, 31 and 21 belong to later steps, and the two we receive get
        // their handlers when they fall due.
        dispatch_init(&OpenSsh::dispatch_protocol_error);
        dispatch_range(1, 49, &OpenSsh::dispatch_kex_error);
        dispatch_set(20, &OpenSsh::kex_input_kexinit);
        m_kexDispatchActive = true;
        kex_send_kexinit();
    }
    dispatch_run(true, &m_kex->done, m_kex);
}

// Serves both directions of start: KexStep calls it to open the exchange, and kex_input_kexinit
// calls it to answer the server. The init_sent flag keeps it to one KEXINIT per exchange.
void OpenSsh::kex_send_kexinit()
{
    if (!m_kex) {
        ssh_log0("kex_send_kexinit: no kex, cannot rekey");
        return;
    }
    // When we opened the exchange, the call made on receiving the server's KEXINIT ends here. When
    // the server starts a rekey, the flag has been cleared by the last NEWKEYS and a new KEXINIT
    // goes out.
    if (m_kex->init_sent) {
        ssh_log1("KEX_INIT_SENT");
        return;
    }
    m_kex->done = 0;
    if (m_kex->my.Length() < 16) {
        packet_disconnect("kex_send_kexinit: kex proposal too short");
        return;
    }
    if (!arc4random_ok()) {
        packet_disconnect("Couldn't obtain random bytes");
        return;
    }
    // The cookie is written into the stored payload itself, not just into the packet, because
    // input_kex_dh later hashes these same bytes. The lists after it are reused unchanged on a
    // rekey.
    arc4random_bytes(m_kex->my.Ptr(), 16);
    packet_start(20);
    packet_put_raw(m_kex->my.Ptr(), m_kex->my.Length());
    packet_send();
    ssh_log1("SSH2_MSG_KEXINIT sent");
    m_kex->init_sent = true;
}

void OpenSsh::kex_input_kexinit(int, uint32_t, void*)
{
    ssh_log1("SSH2_MSG_KEXINIT received");
    if (!m_kex) {
        packet_disconnect("kex_input_kexinit: no kex, cannot rekey");
        return;
    }
    m_kexCount++;
    m_kex->done = 0;
    // The raw payload is saved before any field is read, since reading consumes m_incoming and the
    // exchange hash needs the server's bytes exactly as they came.
    m_kex->peer.Clear();
    m_kex->peer.Append(m_incoming.Ptr(), m_incoming.Length());
    // Skip the fields: cookie, ten lists, first-packet-follows, reserved.
    unsigned char cookie[16];
    m_incoming.Get(cookie, 16);
    // The values are thrown away here and parsed again from the saved copy by kex_choose_conf.
    // This pass only proves that the packet ends where it should.
    for (int i = 0; i < PROPOSAL_MAX; i++) free(packet_get_string(nullptr));
    packet_get_char();
    packet_get_int();
    if (!packet_check_eom()) return;
    // Our own KEXINIT must be out before the choice is made, because the choice and the hash rest
    // on both payloads.
    kex_send_kexinit();
    kex_choose_conf();
    // kex_choose_conf returns nothing, so a failed negotiation is noticed here only through
    // m_quit.
    if (m_quit) return;
    if (m_kex->kex_type < 0 || m_kex->kex_type > 2) {
        packet_disconnect("Unsupported key exchange %d", m_kex->kex_type);
        return;
    }
    kexdh_client();
}

// Parses both saved KEXINITs, picks the algorithms for each direction, then the key exchange and
// host key type, and works out how much key material is needed. Each failure disconnects and
// returns with the rest undecided.
void OpenSsh::kex_choose_conf()
{
    Kex* kex = m_kex;
    std::vector<std::string> mine[PROPOSAL_MAX], peer[PROPOSAL_MAX];
    std::string myLists[PROPOSAL_MAX], peerLists[PROPOSAL_MAX];
    SshBuffer* sources[2] = {&kex->my, &kex->peer};
    std::string* dest[2] = {myLists, peerLists};
    int firstFollows = 0;
    for (int side = 0; side < 2; side++) {
        SshBuffer b;
        // Parsing works on a copy, as it consumes the buffer and the originals are still needed
        // whole for the exchange hash.
        b.Append(sources[side]->Ptr(), sources[side]->Length());
        // Steps over the 16-byte cookie to reach the first list.
        b.Consume(16);
        for (int i = 0; i < PROPOSAL_MAX; i++) {
            char* s = (char*)b.GetString(nullptr);
            dest[side][i] = s ? s : "";
            ssh_log2("kex_parse_kexinit: %s", dest[side][i].c_str());
            free(s);
        }
        int follows = (int)b.GetByte();
        uint32_t reserved = b.GetInt();
        ssh_log2("kex_parse_kexinit: first_kex_follows %d ", follows);
        ssh_log2("kex_parse_kexinit: reserved %u ", reserved);
        // Only the server's flag counts, since our own KEXINIT sends 0.
        if (side == 1) firstFollows = follows;
    }

    for (int k = 0; k < 2; k++) {
        // Sets left by an exchange that never reached set_newkeys are released here. Those in use
        // are not touched, because set_newkeys has moved them to m_current.
        if (kex->newkeys[k]) FreeNewKeys(kex->newkeys[k]);
        kex->newkeys[k] = nullptr;
    }
    // Server to client first, then client to server.
    for (int mode = MODE_IN; mode <= MODE_OUT; mode++) {
        NewKeys* nk = new NewKeys();
        // Stored at once so that a return halfway through leaves the set owned by the Kex, where
        // the loop above finds it next time.
        kex->newkeys[mode] = nk;
        int ctos = mode == MODE_OUT;
        int nenc = ctos ? PROPOSAL_ENC_ALGS_CTOS : PROPOSAL_ENC_ALGS_STOC;
        int nmac = ctos ? PROPOSAL_MAC_ALGS_CTOS : PROPOSAL_MAC_ALGS_STOC;
        int ncomp = ctos ? PROPOSAL_COMP_ALGS_CTOS : PROPOSAL_COMP_ALGS_STOC;

        char* name = MatchList(myLists[nenc].c_str(), peerLists[nenc].c_str());
        if (!name) {
            packet_disconnect("no matching cipher found: client %s server %s", myLists[nenc].c_str(), peerLists[nenc].c_str());
            return;
        }
        const SshCipherDef* c = cipher_by_name(name);
        if (!c) {
            packet_disconnect("matching cipher is not supported: %s", name);
            free(name);
            return;
        }
        // From here the set owns the name and FreeNewKeys releases it. The failure paths before
        // this point must free it themselves.
        nk->enc.name = name;
        nk->enc.cipher = c;
        nk->enc.key_len = c->key_len;
        nk->enc.block_size = c->block_size;

        name = MatchList(myLists[nmac].c_str(), peerLists[nmac].c_str());
        if (!name) {
            packet_disconnect("no matching mac found: client %s server %s", myLists[nmac].c_str(), peerLists[nmac].c_str());
            return;
        }
        if (mac_init(&nk->mac, name) < 0) {
            packet_disconnect("unsupported mac %s", name);
            free(name);
            return;
        }
        nk->mac.name = name;
        // Has to follow mac_init so that the shortened length is the one that stays.
        if (m_compat & SSH_BUG_HMAC) nk->mac.key_len = 16;

        name = MatchList(myLists[ncomp].c_str(), peerLists[ncomp].c_str());
        if (!name) {
            packet_disconnect("no matching comp found: client %s server %s", myLists[ncomp].c_str(), peerLists[ncomp].c_str());
            return;
        }
        // Type 1 makes set_newkeys start the compression streams, and 0 leaves the data as it is.
        if (strcmp(name, "zlib") == 0) nk->comp.type = 1;
        else if (strcmp(name, "none") == 0) nk->comp.type = 0;
        else {
            packet_disconnect("unsupported comp %s", name);
            free(name);
            return;
        }
        nk->comp.name = name;
        ssh_log1("kex: %s %s %s %s", ctos ? "client->server" : "server->client", nk->enc.name, nk->mac.name, nk->comp.name);
        snprintf(m_summary[mode], sizeof m_summary[mode], "%s %s %s", nk->enc.name, nk->mac.name, nk->comp.name);
    }

    char* kexalg = MatchList(myLists[PROPOSAL_KEX_ALGS].c_str(), peerLists[PROPOSAL_KEX_ALGS].c_str());
    if (!kexalg) {
        packet_disconnect("no kex alg");
        return;
    }
    // The number picks the prime in kexdh_client: 0 for the 1024-bit group, 1 for the 2048-bit
    // one.
    if (strcmp(kexalg, "diffie-hellman-group1-sha1") == 0) kex->kex_type = 0;
    else if (strcmp(kexalg, "diffie-hellman-group14-sha1") == 0) kex->kex_type = 1;
    else {
        packet_disconnect("bad kex alg %s", kexalg);
        free(kexalg);
        return;
    }
    free(kexalg);
    char* hk = MatchList(myLists[PROPOSAL_SERVER_HOST_KEY_ALGS].c_str(), peerLists[PROPOSAL_SERVER_HOST_KEY_ALGS].c_str());
    if (!hk) {
        packet_disconnect("no hostkey alg");
        return;
    }
    // Kept so that input_kex_dh can refuse a host key of another type than the one agreed.
    kex->hostkey_type = key_type_from_name(hk);
    if (kex->hostkey_type == KEY_UNSPEC) {
        packet_disconnect("bad hostkey alg '%s'", hk);
        free(hk);
        return;
    }
    free(hk);

    // The largest key, block or MAC key length of both directions, in bytes. With a 32-byte cipher
    // key, 16-byte blocks and a 20-byte MAC key it is 32. It sizes both the derived key buffers
    // and the private exponent.
    unsigned need = 0;
    for (int mode = 0; mode < 2; mode++) {
        NewKeys* nk = kex->newkeys[mode];
        if (nk->enc.key_len > need) need = nk->enc.key_len;
        if (nk->enc.block_size > need) need = nk->enc.block_size;
        if (nk->mac.key_len > need) need = nk->mac.key_len;
    }
    kex->need = need;

    // The server has sent a key exchange packet on a guess, without waiting for our lists. The
    // guess holds only if the first kex name and the first host key name agree on both sides. If
    // ours starts with group14 and the server's with group1, the next packet belongs to the wrong
    // method and is marked to be skipped, even though a common method exists.
    if (firstFollows) {
        std::vector<std::string> mk = SplitList(myLists[PROPOSAL_KEX_ALGS].c_str()), pk = SplitList(peerLists[PROPOSAL_KEX_ALGS].c_str());
        std::vector<std::string> mh = SplitList(myLists[PROPOSAL_SERVER_HOST_KEY_ALGS].c_str()),
                                 ph = SplitList(peerLists[PROPOSAL_SERVER_HOST_KEY_ALGS].c_str());
        bool match = !mk.empty() && !pk.empty() && mk[0] == pk[0] && !mh.empty() && !ph.empty() && mh[0] == ph[0];
        if (match) {
            ssh_log2("proposals match");
        } else {
            ssh_log2("proposal mismatch: my %s peer %s", myLists[PROPOSAL_KEX_ALGS].c_str(), peerLists[PROPOSAL_KEX_ALGS].c_str());
            if (!(m_compat & SSH_BUG_FIRSTKEX)) m_kexSkipNext = 1;
        }
    }
}

void OpenSsh::kexdh_client()
{
    Kex* kex = m_kex;
    if (kex->kex_type != 0 && kex->kex_type != 1) {
        packet_disconnect("kexdh_client: Unexpected KEX type %d", kex->kex_type);
        return;
    }
    // Values of an earlier exchange are dropped, the private one being cleared first. Setting the
    // pointers to null matters for dh_g as well: BN_hex2bn allocates a number only when it is
    // given a null one.
    BN_clear_free(kex->dh_priv);
    BN_free(kex->dh_pub);
    BN_free(kex->dh_p);
    BN_free(kex->dh_g);
    kex->dh_priv = kex->dh_pub = kex->dh_p = kex->dh_g = nullptr;
    // Second Oakley Group (RFC 2409) and the 2048-bit MODP group of RFC 3526, as the library carries them.
    kex->dh_p = kex->kex_type == 0 ? BN_get_rfc2409_prime_1024(nullptr) : BN_get_rfc3526_prime_2048(nullptr);
    if (!kex->dh_p) {
        ssh_log0("BN_hex2bn p");
        packet_disconnect("dh failed");
        return;
    }
    if (!BN_hex2bn(&kex->dh_g, "2")) {
        ssh_log0("BN_hex2bn g");
        packet_disconnect("dh failed");
        return;
    }
    // The exponent has twice as many bits as the longest key needed: with need 32 it is 2 * 32 * 8
    // = 512 bits, with need 24 it is 384. A group that is too short for this is logged and the
    // exchange goes on.
    int bits = (int)(2 * kex->need * 8);
    if (bits >= BN_num_bits(kex->dh_p)) ssh_log0("dh_gen_key: group too small: %d (2*need %d)", BN_num_bits(kex->dh_p), bits);
    BN_CTX* bnctx = BN_CTX_new();
    kex->dh_priv = BN_new();
    kex->dh_pub = BN_new();
    if (!bnctx || !kex->dh_priv || !kex->dh_pub) {
        ssh_log0("dh_gen_key: BN_new failed");
        BN_CTX_free(bnctx);
        packet_disconnect("dh failed");
        return;
    }
    bool good = false;
    // Up to eleven exponents are tried until the public value passes DhPubIsValid. A library
    // failure ends the loop at once with good still false.
    for (int tries = 0; tries <= 10; tries++) {
        // No bit is forced, so the exponent may come out a little shorter than asked, which is why
        // its real length is logged below.
        if (!BN_rand(kex->dh_priv, bits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY)) {
            ssh_log0("dh_gen_key: BN_rand failed");
            break;
        }
        if (!BN_mod_exp(kex->dh_pub, kex->dh_g, kex->dh_priv, kex->dh_p, bnctx)) {
            ssh_log0("DH_generate_key");
            break;
        }
        int set = 0;
        for (int i = 0; i <= BN_num_bits(kex->dh_priv); i++)
            if (BN_is_bit_set(kex->dh_priv, i)) set++;
        ssh_log2("dh_gen_key: priv key bits set: %d/%d", set, BN_num_bits(kex->dh_priv));
        if (DhPubIsValid(kex->dh_pub, kex->dh_p)) {
            good = true;
            break;
        }
    }
    BN_CTX_free(bnctx);
    if (!good) {
        // Never go on with a rejected public value.
        ssh_log0("dh_gen_key: too many bad keys: giving up");
        packet_disconnect("dh failed");
        return;
    }
    packet_start(30);
    packet_put_bignum2(kex->dh_pub);
    packet_send();
    ssh_log1("sending SSH2_MSG_KEXDH_INIT");
    ssh_log1("expecting SSH2_MSG_KEXDH_REPLY");
    // The reply is accepted only once our public value has been sent. Control returns to the
    // dispatch loop, and input_kex_dh carries on from there.
    dispatch_set(31, &OpenSsh::input_kex_dh);
}

// Returns 0 to go on and -1 to refuse. A new host is accepted for now but not yet written to the
// known hosts, as nothing has shown at this point that the server owns the key.
int OpenSsh::verify_host_key(SshKey* key)
{
    const char* host = GetHostAddress();
    char* fp = key_fingerprint(key, SSH_FP_MD5, SSH_FP_HEX);
    int result = 0;
    switch (SshKnownHosts::Check(host, m_options.port, key)) {
    case SshKnownHosts::HOST_OK:
        ssh_log1("Host '%s' port %d is known and matches the %s host key.", host, m_options.port, key_ssh_name(key));
        break;
    case SshKnownHosts::HOST_NEW:
        ssh_log0("Host '%s' port %d is new: accepting its %s key %s.", host, m_options.port, key_ssh_name(key), fp ? fp : "");
        {
            unsigned char* blob = nullptr;
            uint32_t len = 0;
            if (key_to_blob(key, &blob, &len)) {
                // The pending copy is made by encoding and decoding the key, since the caller
                // frees its own. One left from an earlier attempt is released first.
                key_free(m_kex->pending_hostkey);
                m_kex->pending_hostkey = key_from_blob(blob, len);
                free(blob);
            }
        }
        break;
    // Any result other than known or new ends up here and is refused.
    default:
        ssh_log0("The host key of '%s' port %d has changed: offered %s key %s.", host, m_options.port, key_ssh_name(key),
                 fp ? fp : "");
        result = -1;
        break;
    }
    free(fp);
    return result;
}

// Handles the server's reply: host key, its public value f, then a signature over the exchange
// hash. The host key is checked first, then f, then the secret and hash are computed, and the
// signature is verified before any key is stored or derived. Every early exit has to free what has
// been read so far.
void OpenSsh::input_kex_dh(int, uint32_t, void*)
{
    Kex* kex = m_kex;
    uint32_t blobLen = 0, sigLen = 0;
    unsigned char* blob = packet_get_string(&blobLen);
    SshKey* hostkey = blob ? key_from_blob(blob, blobLen) : nullptr;
    if (!hostkey) {
        free(blob);
        packet_disconnect("cannot decode server_host_key_blob");
        return;
    }
    // Without this test the server could answer with a key type that was not negotiated.
    if (hostkey->type != kex->hostkey_type) {
        free(blob);
        key_free(hostkey);
        packet_disconnect("type mismatch for decoded server_host_key_blob");
        return;
    }
    if (verify_host_key(hostkey) == -1) {
        free(blob);
        key_free(hostkey);
        packet_disconnect("Host key verification failed.");
        return;
    }
    BIGNUM* f = BN_new();
    if (!f) {
        ssh_log0("dh_server_pub == NULL");
        free(blob);
        key_free(hostkey);
        packet_disconnect("kexdh_client: BN_new failed");
        return;
    }
    packet_get_bignum2(f);
    unsigned char* sig = packet_get_string(&sigLen);
    if (!packet_check_eom() || !sig) {
        free(blob);
        free(sig);
        BN_free(f);
        key_free(hostkey);
        // packet_check_eom may already have ended the connection, so a second disconnect is sent
        // only if it has not.
        if (!m_quit) packet_disconnect("Packet integrity error.");
        return;
    }
    // Must come before the exponentiation: an f of 0 or 1 would give a secret known in advance.
    if (!DhPubIsValid(f, kex->dh_p)) {
        free(blob);
        free(sig);
        BN_free(f);
        key_free(hostkey);
        packet_disconnect("bad server public DH value");
        return;
    }
    BN_CTX* bnctx = BN_CTX_new();
    BIGNUM* shared = BN_new();
    // K is f raised to our private exponent modulo p, the same number the server gets from our
    // public value and its own exponent.
    if (!bnctx || !shared || !BN_mod_exp(shared, f, kex->dh_priv, kex->dh_p, bnctx)) {
        BN_CTX_free(bnctx);
        BN_clear_free(shared);
        free(blob);
        free(sig);
        BN_free(f);
        key_free(hostkey);
        packet_disconnect("kexdh_client: BN_new failed");
        return;
    }
    BN_CTX_free(bnctx);

    // Exchange hash over both identification strings, both KEXINITs, the host key, e, f and K.
    SshBuffer hb;
    hb.PutCString(m_localVersion);
    hb.PutCString(m_remoteVersion);
    // The saved payloads lack their message number, so byte 20 is put back and the length grows by
    // one: a 500-byte payload is hashed as length 501, byte 20, then the 500 bytes. Both sides
    // must feed identical bytes in this order, or the signature does not verify.
    hb.PutInt(kex->my.Length() + 1);
    hb.PutByte(20);
    hb.Append(kex->my.Ptr(), kex->my.Length());
    hb.PutInt(kex->peer.Length() + 1);
    hb.PutByte(20);
    hb.Append(kex->peer.Ptr(), kex->peer.Length());
    hb.PutString(blob, blobLen);
    hb.PutBignum2(kex->dh_pub);
    hb.PutBignum2(f);
    hb.PutBignum2(shared);
    unsigned char hash[20];
    SshDigest::Compute(SSH_DIGEST_SHA1, hb.Ptr(), hb.Length(), hash);
    BN_free(f);
    free(blob);

    // One reply per exchange: a second message 31 now goes to the error handler.
    dispatch_set(31, &OpenSsh::dispatch_kex_error);
    int ok = key_verify(hostkey, sig, sigLen, hash, sizeof hash, m_compat);
    free(sig);
    // key_verify returns 0 for a wrong signature and -1 for an error, so only a comparison with 1
    // may let the exchange continue.
    if (ok != 1) {
        key_free(hostkey);
        BN_clear_free(shared);
        packet_disconnect("key_verify failed for server_host_key");
        return;
    }
    // A key accepted on first use is stored only now that the server has proved it holds it.
    if (kex->pending_hostkey) {
        if (!SshKnownHosts::Store(GetHostAddress(), m_options.port, hostkey))
            ssh_log0("known hosts: the key of '%s' port %d could not be stored", GetHostAddress(), m_options.port);
        key_free(kex->pending_hostkey);
        kex->pending_hostkey = nullptr;
    }
    key_free(hostkey);
    // The first exchange hash names the session for good. A rekey produces a new hash but keeps
    // this id, which goes into every later key derivation.
    if (!kex->have_session_id) {
        memcpy(kex->session_id, hash, sizeof hash);
        kex->have_session_id = true;
    }
    // The keys must exist before NEWKEYS is sent, because set_newkeys refuses a direction that has
    // none.
    kex_derive_keys(hash, sizeof hash, shared);
    BN_clear_free(shared);
    // The exponent has done its work once the keys are derived, and wiping it means the secret
    // cannot be computed again from memory.
    BN_clear_free(kex->dh_priv);
    kex->dh_priv = nullptr;
    SecureWipe(hash, sizeof hash);

    dispatch_set(21, &OpenSsh::kex_input_newkeys);
    packet_start(21);
    packet_send();
    ssh_log1("SSH2_MSG_NEWKEYS sent");
    ssh_log1("expecting SSH2_MSG_NEWKEYS");
}

// Turns the secret, the exchange hash and the session id into six keys. Each uses its own letter
// from A to F, so the results differ although the other input is the same.
void OpenSsh::kex_derive_keys(const unsigned char* hash, unsigned hashlen, const BIGNUM* shared)
{
    Kex* kex = m_kex;
    unsigned need = kex->need;
    SshBuffer kb;
    kb.PutBignum2(shared);
    unsigned char* keys[6];
    for (int i = 0; i < 6; i++) {
        // Rounds need up to whole 20-byte SHA-1 digests, as Final writes 20 bytes each time. A
        // need of 32 gives ((32 + 19) / 20) * 20 = 40.
        unsigned have = ((need + 19) / 20) * 20;
        unsigned char* digest = (unsigned char*)calloc(1, have ? have : 20);
        keys[i] = digest;
        if (!digest) continue;
        char letter = (char)('A' + i);
        SshDigest d;
        d.Init(SSH_DIGEST_SHA1);
        d.Update(kb.Ptr(), kb.Length());
        d.Update(hash, hashlen);
        d.Update(&letter, 1);
        d.Update(kex->session_id, 20);
        d.Final(digest);
        // Extends the key by hashing the secret, the hash and all bytes made so far. With need 32
        // it runs once, filling bytes 20 to 39; with need 20 or less it does not run.
        for (unsigned got = 20; got < need; got += 20) {
            d.Init(SSH_DIGEST_SHA1);
            d.Update(kb.Ptr(), kb.Length());
            d.Update(hash, hashlen);
            d.Update(digest, got);
            d.Final(digest + got);
        }
        ssh_log2("kex_derive_keys: key %c derived", letter);
    }
    for (int mode = 0; mode < 2; mode++) {
        NewKeys* nk = kex->newkeys[mode];
        int ctos = mode == MODE_OUT;
        // The even letters of the array serve client to server and the odd ones server to client:
        // 0 and 1 are the IVs, 2 and 3 the cipher keys, 4 and 5 the MAC keys. The set now owns the
        // buffers, and FreeNewKeys wipes and frees them.
        nk->enc.iv = keys[ctos ? 0 : 1];
        nk->enc.key = keys[ctos ? 2 : 3];
        nk->mac.key = keys[ctos ? 4 : 5];
    }
    // The buffers are as long as need rounded up; the key lengths are what the algorithms use.
}

void OpenSsh::kex_input_newkeys(int, uint32_t, void*)
{
    if (!packet_check_eom()) return;
    ssh_log1("SSH2_MSG_NEWKEYS received");
    dispatch_set(21, &OpenSsh::dispatch_kex_error);
    // Setting done ends the exchange that KexStep waits on. The server's payload is dropped and
    // init_sent cleared so that the next KEXINIT from either side starts afresh, while our own
    // payload is kept for reuse.
    m_kex->done = 1;
    m_kex->peer.Clear();
    m_kex->init_sent = false;
}

// Puts the derived keys of one direction to work, for sending or receiving alone, since the two
// sides switch at different moments.
void OpenSsh::set_newkeys(int mode)
{
    ssh_log2("set_newkeys: mode %d", mode);
    SshCipherCtx* cc = mode == MODE_OUT ? &m_sendCtx : &m_recvCtx;
    NewKeys* nk = m_kex ? m_kex->newkeys[mode] : nullptr;
    // A NEWKEYS that arrives before the exchange has derived the keys would key the cipher with nothing.
    if (!nk || !nk->enc.key) {
        packet_disconnect("newkeys: no keys for mode %d", mode);
        return;
    }
    if (m_current[mode]) {
        ssh_log1("set_newkeys: rekeying");
        // On a rekey the old cipher context is closed before cipher_init below sets it up again,
        // and the old keys are wiped.
        cipher_cleanup(cc);
        FreeNewKeys(m_current[mode]);
        m_current[mode] = nullptr;
    }
    // Ownership moves from the exchange to m_current. Were both pointers kept, the next
    // kex_choose_conf would free keys still in use.
    m_kex->newkeys[mode] = nullptr;
    m_current[mode] = nk;
    if (nk->mac.key) {
        nk->mac.enabled = true;
        mac_setkey(&nk->mac);
    }
    if (!cipher_init(cc, nk->enc.cipher, nk->enc.key, nk->enc.key_len, nk->enc.iv,
                     nk->enc.block_size, mode == MODE_OUT ? CIPHER_ENCRYPT : CIPHER_DECRYPT)) {
        packet_disconnect("newkeys: cipher %s could not be set up", nk->enc.name);
        return;
    }
    m_packets[mode] = 0;
    // Every rekey brings a new set with enabled unset, but the compression streams belong to the
    // connection. Testing the stream as well keeps a rekey from starting it twice.
    if (nk->comp.type == 1 && !nk->comp.enabled) {
        nk->comp.enabled = true;
        if (mode == MODE_OUT && !m_compressOut) StartCompressOut(6);
        if (mode == MODE_IN && !m_compressIn) StartCompressIn();
    }
}
