// The radio manager's protocol of connection type 102: a Vorn session served by the HP 2392 emulation.
#pragma once

// Registers the protocol's creation with the radio manager (once, at start-up).
void EmulationProtocol2392_Register();
