#include "foundation/console/oslConsoleSecrets.h"

#include <gtest/gtest.h>

TEST(ConsoleSecrets, PasswordValuesAreMasked) {
    struct Case {
        const char* line;
        const char* masked;
    } cases[] = {
        {"cfg put app.1.host.login.password hunter22", "cfg put app.1.host.login.password ********"},
        {"CFG SET app.2.host.autologinpword my secret", "CFG SET app.2.host.autologinpword ********"},
        {"  cfg   put   hidden.users.1.password abc123", "  cfg   put   hidden.users.1.password ********"},
        {"cfg putapp.1.host.login.PASSWORD x", "cfg putapp.1.host.login.PASSWORD ********"},
        {"cfg put app.1.host.port 0x17", "cfg put app.1.host.port 0x17"},
        {"cfg get app.1.host.login.password", "cfg get app.1.host.login.password"},
        {"cfg put app.1.host.login.password", "cfg put app.1.host.login.password"},
        {"echo cfg put app.1.host.login.password x", "echo cfg put app.1.host.login.password x"},
        {"cfg put app.1.host.autologinextrareply.3 the answer", "cfg put app.1.host.autologinextrareply.3 ********"},
        {"cfg put app.1.host.AutoLoginExtraReply.1 x", "cfg put app.1.host.AutoLoginExtraReply.1 ********"},
        {"cfg put app.1.host.autologinextraprompt.3 Answer:", "cfg put app.1.host.autologinextraprompt.3 Answer:"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(oslConsole_MaskSecrets(c.line), c.masked) << c.line;
    EXPECT_TRUE(oslConsole_IsSecretKey("app.1.host.login.password"));
    EXPECT_FALSE(oslConsole_IsSecretKey("app.1.host.login.passwordx"));
    // The answers to the extra login prompts are secrets as well; the prompts are not.
    EXPECT_TRUE(oslConsole_IsSecretKey("app.4.host.autologinextrareply.5"));
    EXPECT_FALSE(oslConsole_IsSecretKey("app.4.host.autologinextraprompt.5"));
    EXPECT_FALSE(oslConsole_IsSecretKey("autologinextrareply"));
}

TEST(ConsoleSecrets, TheValueStartsBehindTheKey) {
    EXPECT_EQ(oslConsole_SecretValueStart("cfg put app.1.host.login.password "), std::string::npos);
    EXPECT_EQ(oslConsole_SecretValueStart("cfg put app.1.host.login.password x"), 34u);
    EXPECT_EQ(oslConsole_SecretValueStart("cfg put app.1.host.login.password;x"), 33u);
    EXPECT_EQ(oslConsole_SecretValueStart("cfg put app.1.host.port 5"), std::string::npos);
}
