// Narrow band: accepted as a setting, but it refuses every send and never delivers data.
#pragma once

#include "connections/RmanProtocol.h"

class NarrowBandProtocol : public RmanProtocol {
public:
    oslStatus Poll() override { return OSL_OK; }
    oslStatus Send(const char*, int, int) override { return OSL_NOT_SUPPORTED; }
    void SendNullPollResponse() override {}
    void OnInitMessage() override {}
    void OnHostMessage() override {}
    void OnResetMessage() override {}
    void OnBMessage() override {}
    oslStatus GetStatistics(char*, int, int) override { return OSL_NOT_SUPPORTED; }
    oslStatus GetStatusText(char*, int) override { return OSL_NOT_SUPPORTED; }
};
