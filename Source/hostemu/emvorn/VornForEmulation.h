// The Vorn library as an emulation's builder makes it: reading its settings from the store, with its screen-set
// files beside the program (where the data file lies). Null when it cannot be allocated.
#pragma once

class TerminalProtocolCfg;
class Vorn;

Vorn* NewVornForEmulation(TerminalProtocolCfg* cfg);
