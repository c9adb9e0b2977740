// Builds the chain that links the Vorn session to the HP 2392 emulation: the radio manager's transport, the Vorn
// library and the two 2392 converters. The builder never deletes what it built: the emulation takes all four.
#pragma once

#include "hostemu/emvorn/TerminalCommunicationBuilderFor.h"
#include "hostemu/2392/Cfg2392.h"
#include "hostemu/2392/HpToVornScreenConv2392.h"
#include "hostemu/2392/VornToHpTermRespConv2392.h"

class TerminalCommunicationBuilder2392
    : public TerminalCommunicationBuilderFor<Cfg_2392, HpScreenConverter2392, TermRespConverter2392> {
public:
    Vorn* GetTerminalProtocol() const { return m_library; }
};

class TerminalCommunicationBuilder2392_QAV
    : public TerminalCommunicationBuilderQAVFor<TerminalCommunicationBuilder2392, Cfg_2392, HpToVornScreenConv2392,
                                                VornToHpTermRespConv2392> {
public:
    using TerminalCommunicationBuilderQAVFor::TerminalCommunicationBuilderQAVFor;
};
