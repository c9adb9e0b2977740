// The radio manager's SSH connection (connection type 103): an ANSI session reaches an SSH server through the
// SSH client engine. This class owns the socket and the buffers, shows its own prompt screens in the session
// (press Enter, connecting, authenticating, user name, password), collects a missing user name or password
// typed by the user, and moves bytes between the socket, the engine and the session. It is polled by the radio
// manager about every 100 ms under the session's own protocol lock, like every other protocol: key exchange,
// RSA work and the host name's look-up hold up this session only, never the session list. The engine's few
// process-wide pieces (random numbers, the crypto library's start) have locks of their own.
#pragma once

#include "OpenApps/OpenSsh/OpenSsh.h"
#include "connections/RmanProtocol.h"

#include <cstdint>

class RmanAPI_Receiver;
class Socket;

// Registers the SSH protocol with the radio manager's protocol factory (connection type 103) and routes the
// SSH client's traces into the radio manager's debug output (module 5). Called once at start-up.
void SshProtocol_Register();

class SshProtocol : public RmanProtocol, public OpenSsh {
public:
    enum { BUFFER_SIZE = 8192, RECEIVE_SIZE = 1024, FIELD_SIZE = 41 };
    enum State { STATE_NONE = 0, STATE_ENTER = 1, STATE_CONNECTING = 2, STATE_AUTHENTICATING = 3,
                 STATE_USERNAME = 4, STATE_PASSWORD = 5, STATE_CONNECTED = 6 };

    SshProtocol(int appIndex, uint8_t openFlags, int rows, int columns, RmanAPI_Receiver* receiver);
    ~SshProtocol() override;

    static RmanProtocol* Create(int appIndex, uint8_t openFlags, int rows, int columns, RmanAPI_Receiver* receiver);

    // RmanProtocol
    oslStatus Poll() override;
    oslStatus Send(const char* data, int length, int type) override;
    void SendNullPollResponse() override {}
    void OnInitMessage() override {}
    void Reserved5() override {}
    void OnHostMessage() override {}
    void OnResetMessage() override {}
    void OnBMessage() override {}
    oslStatus GetStatistics(char* buffer, int size, int zero) override { return OSL_NOT_SUPPORTED; }
    oslStatus GetStatusText(char* buffer, int size) override;
    Socket* ReceiveSocket() override;

    // OpenSsh
    int BufferToHost(const char* data, int length) override;
    int FlushToHost() override;
    int BufferToTerminal(const char* data, int length) override;
    int FlushToTerminal() override;
    int GetPort() override { return m_port; }
    const char* GetHostAddress() override { return m_host; }
    const char* GetUserName() override { return m_userName; }
    const char* GetPassword() override { return m_password; }
    bool GetPreferSsh1() override { return m_preferSsh1; }
    const char* GetCipherOverride() override { return m_cipherOverride; }
    int GetDefaultCipher() override { return m_defaultCipher; }
    bool GetCompressionEnabled() override { return m_compressionEnabled; }
    int GetCompressionLevel() override { return m_compressionLevel; }
    const char* GetTerminalType() override { return m_terminalType; }
    int GetRows() override { return m_rows; }
    int GetColumns() override { return m_columns; }
    void Disconnect() override;
    bool CredentialsMissing() override { return !m_userName[0] || !m_password[0]; }
    uint32_t HostRoom() override;

    State CurrentState() const { return static_cast<State>(m_state); }

private:
    oslStatus GetParameters();
    void EnterState(int state);
    void ShowText(const char* text);
    oslStatus SendToSocket();
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void TypeCredential(const char* data, int length, bool secret);
    void ClearSecrets();

    Socket* m_socket = nullptr;
    bool m_closing = false;
    uint8_t m_appIndex;
    uint8_t m_openFlags;
    RmanAPI_Receiver* m_receiver;
    char m_receive[RECEIVE_SIZE];
    uint32_t m_receiveLength = 0;
    char m_toHost[BUFFER_SIZE];
    uint32_t m_toHostLength = 0;
    char m_toTerminal[BUFFER_SIZE];
    uint32_t m_toTerminalLength = 0;
    char m_host[51];
    int m_port = 22;
    char m_userPrompt[FIELD_SIZE];
    char m_passwordPrompt[FIELD_SIZE];
    char m_typedUser[FIELD_SIZE];
    char m_typedPassword[FIELD_SIZE];
    char m_userName[FIELD_SIZE];
    char m_password[FIELD_SIZE];
    char m_enterPrompt[31];
    char m_escPrompt[31];
    char m_terminalType[31];
    int m_rows;
    int m_columns;
    bool m_preferSsh1 = false;
    char m_cipherOverride[FIELD_SIZE];
    int m_defaultCipher = 3;
    bool m_compressionEnabled = false;
    int m_compressionLevel = 6;
    int m_state = STATE_NONE;
    int m_previousState = STATE_NONE;
    bool m_promptDisplay = false;
    bool m_settingsOk = false;
};
