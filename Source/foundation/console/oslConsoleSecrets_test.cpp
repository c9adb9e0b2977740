/*
 * Checks which console lines get their value masked, where the value starts and which keys count
 * as secret. The first test works on whole lines, the second on the offset the mask is cut at, the
 * third on spellings of a key that only parsing can judge. The cases also fix that the mask splits
 * a line into command, key and value as the interpreter does.
 */
#include "foundation/console/oslConsoleSecrets.h"

#include <gtest/gtest.h>

// The rows cover both sides of the rule. The line must start with "cfg", the command needs only to
// begin with put or set, so "putapp.1" still holds a key, and a line without a value stays as it
// is.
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
    // The last component must match as a whole; a keyword with a letter more is an ordinary key.
    EXPECT_FALSE(oslConsole_IsSecretKey("app.1.host.login.passwordx"));
    // The answers to the extra login prompts are secrets as well; the prompts are not.
    EXPECT_TRUE(oslConsole_IsSecretKey("app.4.host.autologinextrareply.5"));
    EXPECT_FALSE(oslConsole_IsSecretKey("app.4.host.autologinextraprompt.5"));
    // An answer is secret through the number behind the keyword, so the keyword alone is not.
    EXPECT_FALSE(oslConsole_IsSecretKey("autologinextrareply"));
}

TEST(ConsoleSecrets, TheValueStartsBehindTheKey) {
    EXPECT_EQ(oslConsole_SecretValueStart("cfg put app.1.host.login.password "), std::string::npos);
    // "cfg put " takes 8 characters and the key 25, so the key ends at 33 and the value starts
    // behind the blank, at 34.
    EXPECT_EQ(oslConsole_SecretValueStart("cfg put app.1.host.login.password x"), 34u);
    // ';' is no key character and ends the key word at once, so the value starts at 33 with no
    // blank between.
    EXPECT_EQ(oslConsole_SecretValueStart("cfg put app.1.host.login.password;x"), 33u);
    EXPECT_EQ(oslConsole_SecretValueStart("cfg put app.1.host.port 5"), std::string::npos);
}

// Rows that escaped a mask decided on the typed text: the parser accepts them as secret keys.
TEST(ConsoleSecrets, SecrecyIsDecidedOnTheParsedKey) {
    // A trailing separator, capitals or '/' for '.' must not change the verdict.
    const struct {
        const char* key;
        bool secret;
    } keys[] = {
        {"app.1.host.autologinpword.", true},
        {"APP.1.HOST.AUTOLOGINPWORD", true},
        {"app/1/host/autologinpword", true},
        {"app.1.host.autologinextrareply.2.", true},
        {"app.1.host.AUTOLOGINEXTRAREPLY/7", true},
        {"hidden.users.1.password.", true},
        {"app.1.host.autologinpwordx", false},
        {"app.1.host.autologinextrareply", false},
        {"app.1.host.port.", false},
        {"", false},
    };
    for (const auto& k : keys) EXPECT_EQ(oslConsole_IsSecretKey(k.key), k.secret) << k.key;

    // A key word longer than the interpreter reads is cut where the interpreter cuts it; the rest of the word
    // is the value it stores, and that is what the mask hides.
    std::string key = "app.";
    // The short key has 25 characters, so 74 zeros are put before the 1 to reach exactly 99.
    key += std::string(kConsoleKeyWordMax - std::string("app.1.host.autologinpword").size(), '0');
    key += "1.host.autologinpword";
    ASSERT_EQ(kConsoleKeyWordMax, key.size());
    // The 'x' is the 100th character of the word, so the key stops before it and the mask starts
    // directly behind the key. Read as part of the key, it would make the key an ordinary one and
    // leave the value in clear.
    const std::string longLine = "cfg put " + key + "x secret";
    const struct {
        std::string line;
        std::string masked;
    } lines[] = {
        {"cfg put app.1.host.autologinpword. secret", "cfg put app.1.host.autologinpword. ********"},
        {"cfg PUT APP.1.HOST.AUTOLOGINPWORD secret", "cfg PUT APP.1.HOST.AUTOLOGINPWORD ********"},
        {"cfg setapp.1.host.autologinextrareply.1. secret", "cfg setapp.1.host.autologinextrareply.1. ********"},
        {longLine, "cfg put " + key + "********"},
    };
    for (const auto& l : lines) EXPECT_EQ(oslConsole_MaskSecrets(l.line.c_str()), l.masked) << l.line;
}
