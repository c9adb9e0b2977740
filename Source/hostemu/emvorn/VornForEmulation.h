// The Vorn library as an emulation's builder makes it: reading its settings from the configuration store,
// with screen-set files beside the program (where its data file lies).
#pragma once

class TerminalProtocolCfg;
class Vorn;

// Null when memory runs out.
Vorn* Vorn_NewForEmulation(TerminalProtocolCfg* cfg);
