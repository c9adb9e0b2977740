// A console connection that a component registers under an application name: it receives that name's
// console commands and prints on the debug console.
#pragma once

#include <cstdarg>

#include "foundation/util/oslStatus.h"

class Console {
public:
    virtual ~Console() = default;
    virtual oslStatus Register() = 0;
    virtual oslStatus Unregister() = 0;
    virtual bool IsRegistered() = 0;
    virtual int Printf(const char* format, ...) = 0;
    virtual int VPrintf(const char* format, va_list args) = 0;
};

// The console-command interface of a component (first operation of every host emulation object): called on
// the console task's thread with the text of each command addressed to the component's name.
class ConsoleCmdIntf {
public:
    virtual int OnConsole(const char* command, int length) = 0;

protected:
    ~ConsoleCmdIntf() = default;
};
