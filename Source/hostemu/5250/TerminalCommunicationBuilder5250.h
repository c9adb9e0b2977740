// Builds the chain that links the Vorn session to the 5250 emulation: the radio manager's transport, the Vorn
// library and the two 5250 converters. The builder never deletes what it built: the emulation takes all four.
#pragma once

#include "hostemu/emvorn/TerminalCommunicationBuilderFor.h"
#include "hostemu/5250/Cfg5250.h"
#include "hostemu/5250/IbmToVornScreenConverter.h"
#include "hostemu/5250/VornToIbmTermRespConverter.h"

class TerminalCommunicationBuilder
    : public TerminalCommunicationBuilderFor<Cfg5250_QAV, IbmScreenConverter, TermRespConverter> {
};

class TerminalCommunicationBuilderQAV
    : public TerminalCommunicationBuilderQAVFor<TerminalCommunicationBuilder, Cfg5250_QAV, IbmToVornScreenConverter,
                                                VornToIbmTermRespConverter> {
public:
    using TerminalCommunicationBuilderQAVFor::TerminalCommunicationBuilderQAVFor;
};
