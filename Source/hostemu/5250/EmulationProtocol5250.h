// The radio manager's protocol of connection type 101: a Vorn session served by the IBM 5250 emulation.
#pragma once

// Registers the protocol's creation with the radio manager (once, at start-up).
void EmulationProtocol5250_Register();
