// The settings the terminal settings provider reads and writes: the session it addresses, and per session its
// terminal number, ANSI auto-answer text and virtual device name, plus the two radio addresses of the 802.ZV
// link, all through the configuration store. Every operation answers an HRESULT and writes its reasons to the
// provider log.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>

class TerminalSettings {
public:
    // Slot 0 of the accessor; not used.
    virtual HRESULT Reserved0() { return E_FAIL; }
    virtual HRESULT GetSessionNumber(VARIANT* value);
    virtual HRESULT GetTerminalNumber(VARIANT* value);
    virtual HRESULT GetANSIAutoAnswerString(VARIANT* value);
    virtual HRESULT Get5250VirtualDeviceName(VARIANT* value);
    virtual HRESULT GetZVv1RadioAddress(VARIANT* value);
    virtual HRESULT GetZVv2RadioAddress(VARIANT* value);
    virtual HRESULT SetSessionNumber(const VARIANT& value);
    virtual HRESULT SetTerminalNumber(const VARIANT& value);
    virtual HRESULT SetANSIAutoAnswerString(const std::wstring& text);
    virtual HRESULT Set5250VirtualDeviceName(const std::wstring& text);
    virtual HRESULT SetZVv1RadioAddress(const VARIANT& value);
    virtual HRESULT SetZVv2RadioAddress(const VARIANT& value);
    virtual ~TerminalSettings() = default;

    // Reads a number from a text (its leading decimal digits) or an integer variant; E_INVALIDARG otherwise.
    HRESULT VariantToUnsigned(const wchar_t* label, const VARIANT* value, uint32_t* number);

    // While a provisioning run is open the writes stay in the store's cache: the run keeps them with
    // KeepWrites or drops them with DropWrites at its end. Outside a run every write is committed at once.
    void HoldWrites(bool hold) { m_holdWrites = hold; }
    HRESULT KeepWrites();
    void DropWrites();
    // The value being applied arrived encrypted: the log shows a mask in its place.
    void SetValueSecret(bool secret) { m_valueSecret = secret; }

private:
    uint32_t GetSessPid(uint32_t session);
    uint32_t GetSessType(uint32_t session);
    // Steps shared by the session-bound operations: the key text of the session's setting, or a failure.
    HRESULT SessionKey(const wchar_t* label, const char* ansiFormat, const char* vornFormat, std::string* key);
    HRESULT SetRadioAddress(const wchar_t* label, const char* keyText, const VARIANT& value);
    HRESULT Written(int status);

    uint32_t m_session = 1;
    bool m_holdWrites = false;
    bool m_wrote = false;
    bool m_valueSecret = false;
};
