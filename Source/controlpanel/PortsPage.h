// The Ports tab: the device's serial ports under serial.<n>.
#pragma once

#include "controlpanel/PageBase.h"

class PortsPage : public PageBase {
public:
    BOOL OnInitDialog() override;

private:
    HWND m_list = nullptr;
};
