/*
 * Ties the shared telnet host engine to a 5250 emulation. The constructor passes on the
 * emulation's configuration, terminal base number and two control screens, SetDeviceOptions fills
 * the device-name options from that same configuration, and OnHostEvent puts the real record
 * length into control screen data before the base class handles it.
 */
#include "hostemu/5250/ibm5250TelnetHost.h"

#include <cstring>

#include "hostemu/5250/ControlScreens5250.h"
#include "hostemu/5250/Emulation5250.h"

namespace {

// The most a control screen can be: sixteen pieces and the engine's lines, each up to 81 bytes.
constexpr uint32_t kControlScreenMax = 16 * 81 * 2;

}  // namespace

ibm5250TelnetHost::ibm5250TelnetHost(Emulation5250* emulation, uint8_t application, uint8_t requestKey,
                                     uint8_t cycleKey, uint8_t lastKey)
    : EmulationTelnetHost(emulation, emulation->Configuration(), application, requestKey, cycleKey, lastKey, 0,
                          emulation->TerminalBaseNumber(), &ControlScreen5250Manual(), &ControlScreen5250Automatic()),
      m_5250(emulation)
{
    OptionTemplate().lettersForSingleSession = 1;
}

void ibm5250TelnetHost::SetDeviceOptions(telOption& t)
{
    // The 5250 host never sends first offers: active negotiations are not handed to the engine.
    Cfg_5250* cfg = m_5250->Configuration();
    t.newEnviron = cfg->IsVirtualDeviceEnabled() ? TELOPT_OFFER : 0;
    t.virtualDevicePrefix = cfg->GetVirtualDevicePrefix();
    t.virtualDeviceName = cfg->GetVirtualDeviceName();
    t.deviceNameLetters = cfg->IsVirtualDeviceSessionLetter() ? 1 : 0;
    t.lettersForSingleSession = 1;
    t.deviceNames = cfg->GetVirtualDeviceNames();
    t.deviceNameCount = cfg->GetVirtualDeviceNameCount();
}

void ibm5250TelnetHost::OnHostEvent(uint16_t terminal, uint8_t session, int event, const uint8_t* data,
                                    uint32_t length, uint32_t status)
{
    // Only data of session 0 is patched. Two bytes are the least that can hold the length, and the
    // upper bound, 16 * 81 * 2 = 2592, keeps the copy inside the stack buffer; everything else
    // passes on unchanged.
    if (event == EVENT_DATA && session == 0 && data && length >= 2 && length <= kControlScreenMax) {
        uint8_t screen[kControlScreenMax];
        std::memcpy(screen, data, length);
        // High byte first, and the count includes these two bytes: a length of 300 is written as
        // 0x01 0x2C.
        screen[0] = static_cast<uint8_t>(length >> 8);
        screen[1] = static_cast<uint8_t>(length);
        EmulationTelnetHost::OnHostEvent(terminal, session, event, screen, length, status);
        return;
    }
    EmulationTelnetHost::OnHostEvent(terminal, session, event, data, length, status);
}
