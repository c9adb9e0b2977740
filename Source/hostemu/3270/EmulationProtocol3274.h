// The radio manager's protocol of connection type 100: a Vorn session served by the IBM 3270 emulation.
#pragma once

// Registers the protocol's creation with the radio manager (once, at start-up).
void EmulationProtocol3274_Register();
