// Hook through which the SSH client provides the protocol of connection type 103. The radio manager links
// without any SSH code: until a creation function is registered here (by the SSH library's start-up call),
// opening an SSH session answers 12 "Not Supported".
#pragma once

#include <cstdint>

class RmanProtocol;
class RmanAPI_Receiver;

typedef RmanProtocol* (*RmanSshCreateFn)(int appIndex, uint8_t openFlags, int rows, int columns,
                                         RmanAPI_Receiver* receiver);

// Registers (or, with null, removes) the creation function; returns the one registered before.
RmanSshCreateFn RmanRegisterSshFactory(RmanSshCreateFn fn);
RmanSshCreateFn RmanGetSshFactory();
