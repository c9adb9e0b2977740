// Builds the chain that links the Vorn session to the 3270 emulation: the radio manager's transport, the Vorn
// library and the two 3270 converters. The builder never deletes what it built: the emulation takes all four.
#pragma once

#include "hostemu/emvorn/TerminalCommunicationBuilderFor.h"
#include "hostemu/3270/Cfg3274.h"
#include "hostemu/3270/IbmToVornScreenConv3274.h"
#include "hostemu/3270/VornToIbmTermRespConv3274.h"

class TerminalCommunicationBuilder3274
    : public TerminalCommunicationBuilderFor<Cfg3274_QAV, IbmScreenConverter3274, TermRespConverter3274> {
};

class TerminalCommunicationBuilder3274_QAV
    : public TerminalCommunicationBuilderQAVFor<TerminalCommunicationBuilder3274, Cfg3274_QAV,
                                                IbmToVornScreenConv3274, VornToIbmTermRespConv3274> {
public:
    using TerminalCommunicationBuilderQAVFor::TerminalCommunicationBuilderQAVFor;
};
