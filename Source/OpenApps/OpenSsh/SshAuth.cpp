// User authentication: the "none" probe and the "password" method, the banner and the password-change
// request. The password comes from the owner each time it is sent and is never formatted into a log line.
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshSupport.h"
#include "foundation/util/SecureWipe.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Fills the table that authmethod_get searches. An entry without a function is known by name but
// cannot be chosen. The enabled pointers lead into m_options, so when userauth turns a method off
// it changes the option itself. "none" is disabled to keep it out of the preferred list;
// ssh_userauth2_step sends it directly and relies on it being entry 4. Freeing m_authPreferred
// makes the next start build the list again.
void OpenSsh::BuildAuthMethods()
{
    m_noneEnabled = 0;
    m_authMethods[0] = {"hostbased", nullptr, &m_options.hostbased_authentication, nullptr};
    m_authMethods[1] = {"publickey", nullptr, &m_options.pubkey_authentication, nullptr};
    m_authMethods[2] = {"keyboard-interactive", nullptr, &m_options.kbd_interactive_authentication, &m_options.batch_mode};
    m_authMethods[3] = {"password", &OpenSsh::userauth_password, &m_options.password_authentication, &m_options.batch_mode};
    m_authMethods[4] = {"none", &OpenSsh::userauth_none, &m_noneEnabled, nullptr};
    free(m_authPreferred);
    m_authPreferred = nullptr;
}

namespace {
// Matches whole names between commas. For "password" in "publickey,password" the first field is 0
// to 9 and differs; the second starts at 10, ends at 18, the end of the text, and matches. A null
// list counts as empty.
bool ListHas(const char* list, const char* name)
{
    std::string l = list ? list : "";
    size_t pos = 0;
    while (pos <= l.size()) {
        size_t comma = l.find(',', pos);
        if (comma == std::string::npos) comma = l.size();
        if (l.compare(pos, comma - pos, name) == 0 && strlen(name) == comma - pos) return true;
        pos = comma + 1;
    }
    return false;
}
} // namespace

// Moves authentication on by as much as the received packets allow and is called again for the
// rest. Three flags record the progress: service requested, service accepted, authentication
// started. They are set in that order, and a call resumes at the first one that is not set.
void OpenSsh::ssh_userauth2_step()
{
    if (!m_serviceRequested) {
        // The user name is taken here, once per connection: the owner may have asked the user for it
        // while the key exchange ran.
        const char* user = GetUserName();
        ssh_strlcpy(m_options.user, user ? user : "", sizeof m_options.user);
        packet_start(5);
        packet_put_cstring("ssh-userauth");
        packet_send();
        ssh_log1("SSH2_MSG_SERVICE_REQUEST sent");
        m_serviceRequested = true;
        return;
    }
    if (!m_serviceAccepted) {
        int type = packet_read_poll(nullptr);
        // Type 0 means that no packet is ready. Nothing has changed, so the next call tries again.
        if (type == 0) return;
        if (type != 6) {
            packet_disconnect("Server denied authentication request: %d", type);
            return;
        }
        if (packet_remaining() > 0) {
            char* reply = (char*)packet_get_string(nullptr);
            ssh_log2("service_accept: %s", reply ? reply : "");
            free(reply);
        } else {
            // An acceptance without the service name is tolerated and just logged.
            ssh_log1("buggy server: service_accept w/o service");
        }
        // Leftover bytes stop the step before m_serviceAccepted is set.
        if (!packet_check_eom()) return;
        ssh_log1("SSH2_MSG_SERVICE_ACCEPT received");
        m_serviceAccepted = true;
    }
    if (!m_authStarted) {
        // Joins the usable methods in table order. Since "none" is disabled and three entries have
        // no function, the result is "password" or an empty string.
        if (!m_authPreferred) {
            std::string pref;
            for (const AuthMethod& m : m_authMethods) {
                if (!m.userauth || !*m.enabled || (m.batch_flag && *m.batch_flag)) continue;
                if (!pref.empty()) pref += ",";
                pref += m.name;
            }
            m_authPreferred = xstrdup(pref.c_str());
        }
        // Zeroing also clears have_authlist and password_sent: the first failure reply then makes
        // authmethod_get start over, and the password may be sent once.
        memset(&m_authctxt, 0, sizeof m_authctxt);
        m_authctxt.server_user = m_options.user;
        m_authctxt.local_user = m_options.user;
        m_authctxt.host = m_options.host;
        m_authctxt.service = "ssh-connection";
        m_authctxt.method = &m_authMethods[4];
        // ssh_strsep consumes the list through prefer_cursor, so it works on a copy. prefer_copy
        // keeps the start of the block, which is the pointer to free.
        m_authctxt.prefer_copy = xstrdup(m_authPreferred ? m_authPreferred : "");
        m_authctxt.prefer_cursor = m_authctxt.prefer_copy;
        // The probe is sent to learn from the failure reply which methods the server takes. The
        // handlers can be set after it, because replies are not read until dispatch_run below.
        userauth_none();

        // First gives the message types the error handler, then makes the exceptions. Type 20
        // stays with the key exchange, so a server may rekey during authentication.
        dispatch_init(&OpenSsh::input_userauth_error);
        dispatch_set(20, &OpenSsh::kex_input_kexinit);
        dispatch_set(51, &OpenSsh::input_userauth_failure);
        dispatch_set(52, &OpenSsh::input_userauth_success);
        dispatch_set(53, &OpenSsh::input_userauth_banner);
        m_authStarted = true;
    }
    dispatch_run(true, &m_authctxt.success, &m_authctxt);
    // The second flag makes this clean-up run once, even if the step is called again after
    // success.
    if (m_authctxt.success && !m_authenticated) {
        const char* name = m_authctxt.method ? m_authctxt.method->name : "none";
        free(m_authctxt.authlist);
        m_authctxt.authlist = nullptr;
        free(m_authctxt.prefer_copy);
        m_authctxt.prefer_copy = m_authctxt.prefer_cursor = nullptr;
        // Authentication is over, so the handlers for its message numbers are taken away.
        dispatch_range(50, 79, nullptr);
        ssh_log1("Authentication succeeded (%s).", name);
        m_authenticated = true;
    }
}

void OpenSsh::input_userauth_error(int type, uint32_t, void*)
{
    packet_disconnect("input_userauth_error: bad message during authentication: type %d", type);
}

void OpenSsh::input_userauth_banner(int, uint32_t, void*)
{
    ssh_log3("input_userauth_banner");
    uint32_t len = 0;
    unsigned char* msg = packet_get_string(&len);
    // The language tag is read to move past it and then dropped.
    free(packet_get_string(nullptr));
    // Written by length, so a zero byte inside the banner does not cut it short.
    if (msg) TerminalWrite(msg, len);
    free(msg);
}

void OpenSsh::input_userauth_success(int, uint32_t, void*)
{
    if (!m_authStarted) {
        packet_disconnect("input_userauth_success: no authentication context");
        return;
    }
    free(m_authctxt.authlist);
    m_authctxt.authlist = nullptr;
    // Just marks success. ssh_userauth2_step sees the mark after dispatch_run and finishes the
    // login.
    m_authctxt.success = 1;
}

void OpenSsh::input_userauth_failure(int, uint32_t, void*)
{
    if (!m_authStarted) {
        packet_disconnect("input_userauth_failure: no authentication context");
        return;
    }
    char* authlist = (char*)packet_get_string(nullptr);
    int partial = (int)packet_get_char();
    if (!packet_check_eom()) {
        free(authlist);
        return;
    }
    if (partial) ssh_log0("Authenticated with partial success.");
    ssh_log1("Authentications that can continue: %s", authlist ? authlist : "");
    // Partial success takes the same path as a failure: the next method is chosen from the list
    // the server has just sent.
    userauth(authlist ? authlist : "");
    free(authlist);
}

// Chooses the method for a server list. A new list restarts the walk through the preferred names;
// an unchanged one returns the current method while it is enabled, and otherwise goes on from the
// cursor. With "publickey,password" the first failure picks password, the second returns it again,
// and once userauth has disabled it the cursor is at the end and the result is null.
const OpenSsh::AuthMethod* OpenSsh::authmethod_get(const char* authlist)
{
    if (!authlist || !*authlist) authlist = m_authPreferred ? m_authPreferred : "";
    if (!m_authctxt.have_authlist || !m_authctxt.authlist || strcmp(authlist, m_authctxt.authlist) != 0) {
        ssh_log3("start over, passed a different list %s", authlist);
        ssh_log3("preferred %s", m_authPreferred ? m_authPreferred : "");
        free(m_authctxt.authlist);
        m_authctxt.authlist = xstrdup(authlist);
        m_authctxt.have_authlist = true;
        free(m_authctxt.prefer_copy);
        m_authctxt.prefer_copy = xstrdup(m_authPreferred ? m_authPreferred : "");
        m_authctxt.prefer_cursor = m_authctxt.prefer_copy;
        m_authctxt.method = nullptr;
    } else if (m_authctxt.method && m_authctxt.method->userauth && *m_authctxt.method->enabled &&
               !(m_authctxt.method->batch_flag && *m_authctxt.method->batch_flag)) {
        return m_authctxt.method;
    }
    for (;;) {
        char* name = nullptr;
        while ((name = ssh_strsep(&m_authctxt.prefer_cursor, ",")) != nullptr) {
            if (*name && ListHas(authlist, name)) break;
        }
        if (!name) {
            ssh_log1("No more authentication methods to try.");
            return nullptr;
        }
        ssh_log3("authmethod_lookup %s", name);
        ssh_log3("remaining preferred: %s", m_authctxt.prefer_cursor ? m_authctxt.prefer_cursor : "");
        const AuthMethod* found = nullptr;
        for (const AuthMethod& m : m_authMethods)
            if (strcmp(m.name, name) == 0) found = &m;
        if (!found) {
            ssh_log2("Unrecognized authentication method name: %s", name);
            continue;
        }
        // Checked again although the preferred list held usable methods when it was built:
        // userauth may have disabled one since.
        if (found->userauth && *found->enabled && !(found->batch_flag && *found->batch_flag)) {
            ssh_log3("authmethod_is_enabled %s", name);
            ssh_log1("Next authentication method: %s", name);
            return found;
        }
    }
}

// Tries methods until one sends a packet or none is left. A method that returns 0 sent nothing and
// is disabled, so authmethod_get cannot return it again and the loop comes to an end.
void OpenSsh::userauth(const char* authlist)
{
    for (;;) {
        const AuthMethod* method = authmethod_get(authlist);
        if (!method) {
            packet_disconnect("Permission denied (%s).", authlist);
            return;
        }
        m_authctxt.method = method;
        // Removes reply handlers of the previous method. It must come before the call, because
        // userauth_password sets its own handler for type 60.
        dispatch_range(60, 79, &OpenSsh::input_userauth_error);
        if ((this->*method->userauth)() != 0) {
            ssh_log2("we sent a %s packet, wait for reply", method->name);
            return;
        }
        ssh_log2("we did not send a packet, disable method");
        *method->enabled = 0;
    }
}

int OpenSsh::userauth_none()
{
    packet_start(50);
    packet_put_cstring(m_authctxt.server_user);
    packet_put_cstring(m_authctxt.service);
    packet_put_cstring("none");
    packet_send();
    return 1;
}

int OpenSsh::userauth_password()
{
    // A second call means that the server refused the password. Returning 0 makes userauth disable
    // the method and look for another.
    if (m_authctxt.password_sent) {
        ssh_log0("Permission denied, please try again.");
        return 0;
    }
    m_authctxt.password_sent = true;
    const char* pw = GetPassword();
    // A private copy, so that it can be wiped here without touching the owner's string.
    char* password = xstrdup(pw ? pw : "");
    if (!password) return 0;
    packet_start(50);
    packet_put_cstring(m_authctxt.server_user);
    packet_put_cstring(m_authctxt.service);
    packet_put_cstring("password");
    // 0 marks a plain login; the answer to a change request sends 1 here and adds a second
    // password.
    packet_put_char(0);
    packet_put_cstring(password);
    SecureWipe(password, strlen(password));
    free(password);
    // Extra padding hides the length of the password, which the packet size would otherwise hint
    // at. It has to be set before packet_send.
    packet_set_extra_padding(64);
    packet_send();
    // The packet buffer held the password: nothing of it stays behind.
    m_outgoing.Wipe();
    dispatch_set(60, &OpenSsh::input_userauth_passwd_changereq);
    return 1;
}

// Answers a change request by sending the owner's password as both the old and the new one. The
// handler is set again at the end, so a further request is answered the same way.
void OpenSsh::input_userauth_passwd_changereq(int, uint32_t, void*)
{
    ssh_log2("input_userauth_passwd_changereq");
    if (!m_authStarted) {
        packet_disconnect("input_userauth_passwd_changereq: no authentication context");
        return;
    }
    char* info = (char*)packet_get_string(nullptr);
    free(packet_get_string(nullptr));
    if (info && *info) ssh_log1("%s", info);
    free(info);
    const char* pw = GetPassword();
    char* password = xstrdup(pw ? pw : "");
    if (!password) return;
    packet_start(50);
    packet_put_cstring(m_authctxt.server_user);
    packet_put_cstring(m_authctxt.service);
    packet_put_cstring("password");
    packet_put_char(1);
    packet_put_cstring(password);
    packet_put_cstring(password);
    SecureWipe(password, strlen(password));
    free(password);
    packet_set_extra_padding(64);
    packet_send();
    m_outgoing.Wipe();
    dispatch_set(60, &OpenSsh::input_userauth_passwd_changereq);
}
