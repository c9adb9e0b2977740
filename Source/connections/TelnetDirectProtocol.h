// Telnet direct: an ANSI session straight to a telnet host. Before the connection exists the protocol draws its
// own small screen in the session (host-address prompt, Enter prompt, connecting text with the ESC hint) and
// edits the user's keys itself; once connected, host data goes through the telnet parser to the session and the
// session's keys are encoded for the host. The optional auto-login watches the host's output for the prompts and
// the failure text and answers them from the settings.
#pragma once

#include <cstdint>

#include "connections/RmanAPI_Receiver.h"
#include "connections/RmanProtocol.h"
#include "connections/TelnetParser.h"

class Socket;

class TelnetDirectProtocol : public RmanProtocol, public TelnetParser {
public:
    enum ScreenState { STATE_NONE = 0, STATE_HOST_PROMPT = 1, STATE_ENTER_PROMPT = 2, STATE_CONNECTING = 3,
                       STATE_CONNECTING_AUTO = 4, STATE_CONNECTED = 5 };
    enum LoginState { LOGIN_USER = 0, LOGIN_PASSWORD = 1, LOGIN_ECHO = 2, LOGIN_WATCH = 3, LOGIN_EXTRA = 4,
                      LOGIN_FAILED = 5, LOGIN_DONE = 6 };
    static constexpr int TEXT_MAX = 50;
    static constexpr int PROMPT_MAX = 30;
    static constexpr int LOGIN_TEXT_MAX = 40;
    static constexpr int EXTRA_COUNT = 5;
    // Refused automatic logins in a row after which the protocol stops reconnecting by itself and waits at the
    // Enter prompt, so a wrong stored password is not tried again and again.
    static constexpr int MAX_LOGIN_FAILURES = 3;

    TelnetDirectProtocol(int appIndex, uint8_t openFlags, int rows, int columns, RmanAPI_Receiver* receiver);
    ~TelnetDirectProtocol() override;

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

    oslStatus SendOutBuffer() override;
    oslStatus SendNegBuffer() override;
    oslStatus DeliverData() override;
    void Trace(const char* format, ...) override;
    void TraceError(const char* format, ...) override;

    void ToTerminal(const char* text);
    oslStatus SendToSocket(const uint8_t* data, uint32_t length);

    int GetScreenState() const { return m_state; }
    const char* GetTypedAddress() const { return m_typed; }
    int GetLoginState() const { return m_loginState; }

    struct MatchSlot {
        char pattern[LOGIN_TEXT_MAX + 1];
        int length;
        int seen;  // leading bytes of the pattern that ended the previous block; 0 = empty slot
    };
    // Looks for pattern in the block; found: *position just after it. A partial match at the block's end is kept
    // in the slot (and *position is the block's end) so the next block can complete it.
    static bool MatchPrompt(const uint8_t* block, uint32_t length, const char* pattern, MatchSlot* slot,
                            uint32_t* position);

private:
    void ReadSettings(int appIndex, bool* ok);
    void EnterState(int state);
    void ReturnToPrompts();
    void ClearTypedAddress() { m_typed[0] = 0; m_typedLength = 0; }
    void RunAutoLogin(const uint8_t* block, uint32_t length);
    oslStatus SendLine(const char* text);
    bool SendLoginAnswer(const char* what, const char* text);
    void ResetConnectionState();

    Socket* m_socket = nullptr;
    TelnetNegOpt m_options;
    bool m_closing = false;
    uint8_t m_appIndex;
    uint8_t m_openFlags;
    RmanAPI_Receiver* m_receiver;
    uint8_t m_recvBuffer[512];
    int m_port = 23;
    char m_host[TEXT_MAX + 1];
    char m_typed[TEXT_MAX + 1];
    int m_typedLength = 0;
    int m_state = STATE_NONE;
    int m_prevState = STATE_NONE;
    bool m_withoutUserAction = false;
    char m_hostPrompt[PROMPT_MAX + 1];
    char m_enterPrompt[PROMPT_MAX + 1];
    char m_connecting[PROMPT_MAX + 1];
    char m_escPrompt[PROMPT_MAX + 1];
    char m_terminalType[PROMPT_MAX + 1];
    MatchSlot m_slots[2];
    int m_loginState = LOGIN_USER;
    bool m_autoLogin = false;
    char m_userPrompt[LOGIN_TEXT_MAX + 1];
    char m_user[LOGIN_TEXT_MAX + 1];
    char m_passwordPrompt[LOGIN_TEXT_MAX + 1];
    char m_password[LOGIN_TEXT_MAX + 1];
    bool m_passwordEcho = true;
    char m_failedText[LOGIN_TEXT_MAX + 1];
    bool m_extraEnabled = false;
    char m_extraPrompts[EXTRA_COUNT][LOGIN_TEXT_MAX + 1];
    char m_extraReplies[EXTRA_COUNT][LOGIN_TEXT_MAX + 1];
    int m_extraIndex = 0;
    int m_loginFailures = 0;
};
