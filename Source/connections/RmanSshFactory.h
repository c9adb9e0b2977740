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

// The same hook for the 802.ZV radio link (connection types 2 and 10), registered by the 802.ZV stack's
// library; without it an 802.ZV session answers 12 "Not Supported".
typedef RmanProtocol* (*Rman802CreateFn)(uint16_t terminal, uint8_t group, int appType, uint8_t openFlags,
                                         RmanAPI_Receiver* receiver);
Rman802CreateFn RmanRegister802Factory(Rman802CreateFn fn);
Rman802CreateFn RmanGet802Factory();
