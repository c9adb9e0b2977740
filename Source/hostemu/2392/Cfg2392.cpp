#include "hostemu/2392/Cfg2392.h"

Cfg_2392::Cfg_2392(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal)
    : EmulationCfgFor(application, firstTerminal, lastTerminal)
{
    if (!m_values.HasPrefix()) {
        return;
    }
    bool flag = false;
    if (m_values.ReadBool("hp2392.sendCRwithFKEY", &flag)) {
        m_sendCrWithFunctionKey = flag;
    }
    // The store has no row for this key, so the read fails and the display timeout stays 300 ms; the read is
    // kept so that a row added to the properties table takes effect without a change here.
    uint32_t timeout = 0;
    if (m_values.ReadUint("hp2392.displayTimeout", &timeout)) {
        m_displayTimeout = timeout;
    }
    m_values.ReadTcpipKeys(false);
}

Cfg2392_QAV::Cfg2392_QAV(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal)
    : Cfg_2392(application, firstTerminal, lastTerminal)
{
    // The terminal-type selector has no row in the properties table: the type is HP2392 whatever it gives.
    m_values.ReadApplicationKeys(m_values.HasPrefix() ? "hp2392" : nullptr, "2392");
    m_terminalType = "HP2392";
}
