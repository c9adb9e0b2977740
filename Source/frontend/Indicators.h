// The indicator and soft-key bar along the bottom of the main window: status icons (soft key-pad toggle,
// security level, receive and transmit activity, key mapping), a text line and up to two rows of soft keys that
// send the internal key codes IKEY_SOFTKEY_1 onward to the active session.
//
// `Indicators` is a UI service: its thread runs the bar as a modeless dialog (WindowsIndicators). The static
// operations below are called from many threads (session windows, the main window, the radio manager, the
// security and keyboard services); each does nothing, or answers 0, while no bar service exists. They never
// wait for the bar's thread: what changes the dialog is posted to it.
#pragma once

#include <cstdint>

#include "frontend/UiService.h"
#include "sessionwindow/KeyCodes.h"

class Indicators : public UiService {
public:
    // The bar's operations besides Run and Stop; its own bodies do nothing and GetHeight is 0.
    class IndicatorsImplementation : public UiService::Implementation {
    public:
        virtual void ToggleKeyPad() {}
        virtual void SetSecurityLevel(uint32_t level) {}
        virtual void ShowReceiveActivity() {}
        virtual void ShowTransmitActivity() {}
        virtual void SetKeyMapLamp(bool on) {}
        virtual void SetText(const uint16_t* text) {}
        virtual uint32_t GetHeight() { return 0; }
        virtual void Place(int32_t y, int32_t width) {}
        // 0 when key n has a button; 6 "Reached Limit" for a key number the bar has no button for.
        virtual oslStatus SetSoftKeyLabel(uint32_t n, const uint16_t* text) { return OSL_REACHED_LIMIT; }
    };

    // Soft keys the bar can have: two rows of twelve.
    static constexpr uint32_t kMaxRowKeys = 12;
    static constexpr uint32_t kMaxSoftKeys = 2 * kMaxRowKeys;
    // The first soft key's internal key code.
    static constexpr uint16_t kFirstSoftKeyCode = IKEY_SOFTKEY_1;

    // Built on first use with a WindowsIndicators implementation; never starts the thread.
    static Indicators* GetInstance(oslStatus* status);
    // The instance when it exists; never creates one.
    static Indicators* Peek();
    ~Indicators() override;

    // ---- the bar's operations (any thread) ----
    // Below 35 the user icon shows, from 35 on the supervisor icon; kept for a dialog made later.
    static void SetSecurityLevel(uint32_t level);
    // Lights the receive (transmit) lamp; it goes out 300 ms after the last call.
    static void ShowReceiveActivity();
    static void ShowTransmitActivity();
    // Kept for a dialog made later.
    static void SetKeyMapLamp(bool on);
    // The text line; null or empty shows one blank. Lost while no dialog exists.
    static void SetText(const uint16_t* text);
    // The bar's height in pixels while its dialog exists, else 0.
    static int32_t GetHeight();
    // Moves the bar to (0, y) of the main window's client area with that width.
    static void Place(int32_t y, int32_t width);
    // Label of soft key n (1 to the soft-key count; null or empty shows one blank). 0 when shown; 6 for a key
    // the bar has no button for (a session may keep more labels than the bar shows, up to 30); 17 without a bar.
    static oslStatus SetSoftKeyLabel(uint32_t n, const uint16_t* text);
    // Opens or closes the soft key-pad (the key IKEY_KEYPAD_TOGGLE and the bar's key-pad icon).
    static void ToggleKeyPad();

    // ---- the settings and the values derived from them, read from the store on every use ----
    static bool IsBarEnabled();                  // system.windowproperties.indicators
    static uint32_t GetFirstSoftKeyRowCount();   // rownum.1, or rownum.2 when rownum.1 is 0
    static uint32_t GetSecondSoftKeyRowCount();  // rownum.2 when rownum.1 is not 0, else 0
    static uint32_t GetSoftKeyCount();
    static uint32_t GetSoftKeySize();            // softkeys.size when the first row has keys, else 0
    static bool HasSoftKeys();

    // The bar font's height for a soft-key size (11 below 20 ... 25 from 60 on).
    static int32_t FontHeightForSize(uint32_t size);
    // The internal key code of the soft-key button `id` (730 to 753) with `firstRow` keys in row 1; 0 for
    // another id.
    static uint16_t SoftKeyCodeOf(uint32_t id, uint32_t firstRow);
    // The button id of soft key n (1-based), or 0 when there is no such key.
    static uint32_t SoftKeyButtonOf(uint32_t n, uint32_t firstRow, uint32_t count);

    // The main window's thread, before it destroys the main window: no bar is made from now on, and one being
    // made is waited for.
    static void MainWindowClosing();

    // The bar dialog's window (an HWND) while it exists, else null: for tests and the main window.
    static void* GetDialogWindow();

    // The service around an implementation, for its GetInstance; null without memory.
    static Indicators* Create(IndicatorsImplementation* implementation);

private:
    explicit Indicators(IndicatorsImplementation* implementation);
    IndicatorsImplementation* Bar() const { return static_cast<IndicatorsImplementation*>(GetImplementation()); }
};
