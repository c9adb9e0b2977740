// Secret settings on the console: passwords typed into a console command never reach a recording of the
// conversation in clear.
#pragma once

#include <string>

// True for the dotted text of a key whose last component is a password keyword ("password",
// "autologinpword") or that names an answer to an extra login prompt ("autologinextrareply.<n>"), without
// regard to case.
bool oslConsole_IsSecretKey(const char* keyText);

// Where the value of a "cfg put" / "cfg set" of a secret key begins in the line; npos when the line is no
// such command (or its value has not begun yet).
size_t oslConsole_SecretValueStart(const std::string& line);

// The command line with the value of a "cfg put" / "cfg set" of a secret key replaced by eight asterisks;
// any other line unchanged.
std::string oslConsole_MaskSecrets(const char* line);

inline constexpr const char kConsoleSecretMask[] = "********";
