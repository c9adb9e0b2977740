// Secret settings on the console: passwords typed into a console command never reach a recording of the
// conversation in clear.
#pragma once

#include <string>

// True for the text of a key that the store keeps as a secret (last component "password" or
// "autologinpword", or an answer "autologinextrareply.<n>"), decided on the key as the store parses it: every
// spelling the parser accepts (any case, a trailing '.', '/' between components) counts.
bool oslConsole_IsSecretKey(const char* keyText);

// The characters of a key word on a console command line, and the key word itself: after white space, the
// longest run of key characters, at most kConsoleKeyWordMax; *cursor ends behind it. The configuration
// commands read their keys with it, so the mask finds exactly the key the command uses.
bool oslConsole_IsKeyChar(char c);
std::string oslConsole_ReadKeyWord(const char** cursor);
inline constexpr size_t kConsoleKeyWordMax = 99;

// Where the value of a "cfg put" / "cfg set" of a secret key begins in the line; npos when the line is no
// such command (or its value has not begun yet).
size_t oslConsole_SecretValueStart(const std::string& line);

// The command line with the value of a "cfg put" / "cfg set" of a secret key replaced by eight asterisks;
// any other line unchanged.
std::string oslConsole_MaskSecrets(const char* line);

inline constexpr const char kConsoleSecretMask[] = "********";
