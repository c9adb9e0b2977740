// What the shell gives the constructor of an ANSI or Vorn session it makes.
#pragma once

#include <cstdint>

class SessionWindowServices;

struct SessionParams {
    uint8_t pid;     // `app.<i>.pid`
    char name[19];   // the session name, at most 18 characters and a terminator
    int32_t slot;    // the session's slot (its `app.<i>` number)
    // The services the session's window is made with (null: the built-in answers).
    SessionWindowServices* services = nullptr;
};
