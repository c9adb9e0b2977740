/*
 * Turns provisioning values into entries of the configuration store and back. A session-bound
 * operation goes from the current session number to that session's parameter-set number and
 * application type, and from these to the key it reads or writes; the radio addresses use fixed
 * keys instead. SetSessionNumber therefore has to come before the session-bound calls it is meant
 * for, since the number stays in the object until it is set again. Store writes end in Written,
 * which commits at once or, while writes are held, leaves them to KeepWrites or DropWrites.
 */
#include "controlpanel/provider/TerminalSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "controlpanel/provider/CspEncryption.h"
#include "controlpanel/provider/CspLog.h"
#include "foundation/config/cfgStore.h"
#include "foundation/util/ByteBuffer.h"

namespace {

constexpr uint32_t kSessionMin = 1;
constexpr uint32_t kSessionMax = 8;
// Longest text handled, without its terminator: UTF-16 units for the auto-answer text when read,
// bytes for the virtual device name.
constexpr size_t kTextMax = 259;

enum : uint32_t { kTypeAnsi = 1, kTypeVorn = 2 };

// Puts one number into a key pattern: "app.%u.type" with 3 gives "app.3.type". The pattern must
// hold exactly one %u, and a result over 95 characters would be cut.
std::string KeyText(const char* format, uint32_t pid)
{
    char text[96];
    std::snprintf(text, sizeof text, format, pid);
    return text;
}

bool Resolve(const std::string& text, cfgKey* key)
{
    // A function-local static, so the store is initialised by the first key resolved and not
    // again. Its status is not examined; a key that does not parse shows up in the error reason
    // below.
    static const oslStatus started = cfg_init();
    (void)started;
    cfg_initKey(key);
    cfg_parseKey(key, text.c_str());
    return cfg_errorReason(key) == 0;
}

bool ReadUnsigned(const std::string& text, uint32_t* value)
{
    cfgKey key;
    return Resolve(text, &key) && cfg_getUint(&key, value) == OSL_OK;
}

HRESULT UnsignedAnswer(VARIANT* value, uint32_t number)
{
    if (!value) return E_POINTER;
    VariantInit(value);
    V_VT(value) = VT_UI4;
    V_UI4(value) = number;
    return S_OK;
}

// On success the caller owns the new BSTR and releases it with VariantClear. VariantInit does not
// free earlier contents, so the variant passed in must not own anything.
HRESULT TextAnswer(VARIANT* value, const std::wstring& text)
{
    if (!value) return E_POINTER;
    VariantInit(value);
    V_VT(value) = VT_BSTR;
    V_BSTR(value) = SysAllocStringLen(text.data(), UINT(text.size()));
    return V_BSTR(value) ? S_OK : E_OUTOFMEMORY;
}

} // namespace

namespace {

// One of the session's own settings (its parameter-set number or application type); 0 when there is none.
uint32_t SessionValue(uint32_t session, const char* format, const wchar_t* label, const wchar_t* missing)
{
    cfgKey key;
    if (!Resolve(KeyText(format, session), &key)) return 0;
    uint32_t value = 0;
    // A missing entry and a stored 0 both come back as 0, but only the missing one is logged here.
    // The pattern in missing must take the label first and the session number second.
    if (cfg_getUint(&key, &value) != OSL_OK) {
        DebugLogDetail(missing, label, session);
        return 0;
    }
    return value;
}

} // namespace

uint32_t TerminalSettings::GetSessPid(uint32_t session)
{
    return SessionValue(session, "app.%u.pid", L"GetSessPid", L"%ls: PID not found for session %u.");
}

uint32_t TerminalSettings::GetSessType(uint32_t session)
{
    return SessionValue(session, "app.%u.type", L"GetSessType", L"%ls: Type not found for session %u.");
}

// Picks the pattern by application type and fills in the parameter-set number, not the session
// number: if app.3.pid is 12 and app.3.type is 1, session 3 with "app.%u.ansi.termno" gives
// "app.12.ansi.termno". A null pattern means the setting does not exist for that type, so the call
// ends in E_INVALIDARG like one for an unconfigured session.
HRESULT TerminalSettings::SessionKey(const wchar_t* label, const char* ansiFormat, const char* vornFormat,
                                     std::string* key)
{
    const uint32_t pid = GetSessPid(m_session);
    if (pid == 0) {
        DebugLogDetail(L"%ls: Unconfigured session number: %u", label, m_session);
        return E_INVALIDARG;
    }
    const uint32_t type = GetSessType(m_session);
    const char* format = type == kTypeAnsi ? ansiFormat : type == kTypeVorn ? vornFormat : nullptr;
    if (!format) {
        DebugLogDetail(L"%ls: Session %u wrong type.", label, m_session);
        return E_INVALIDARG;
    }
    *key = KeyText(format, pid);
    // Checks that the text parses as a key, so callers can resolve it again without testing the
    // result.
    cfgKey resolved;
    return Resolve(*key, &resolved) ? S_OK : E_FAIL;
}

// Takes the store's status for a write. m_wrote is set before the hold is looked at, because
// KeepWrites and DropWrites do nothing unless it is set.
HRESULT TerminalSettings::Written(int status)
{
    if (status != OSL_OK) return E_FAIL;
    m_wrote = true;
    if (m_holdWrites) return S_OK;
    return KeepWrites();
}

HRESULT TerminalSettings::KeepWrites()
{
    if (!m_wrote) return S_OK;
    // Cleared before the commit, so another call with no write in between answers S_OK without
    // touching the store.
    m_wrote = false;
    return cfg_commitCache(0) == OSL_OK ? S_OK : E_FAIL;
}

void TerminalSettings::DropWrites()
{
    if (!m_wrote) return;
    m_wrote = false;
    cfg_rollbackCache(0);
}

HRESULT TerminalSettings::VariantToUnsigned(const wchar_t* label, const VARIANT* value, uint32_t* number)
{
    if (!number || !value) return E_INVALIDARG;
    switch (V_VT(value)) {
    case VT_BSTR: {
        const wchar_t* text = V_BSTR(value) ? V_BSTR(value) : L"";
        // The first character must be a digit: an empty or null string, a leading blank and a sign
        // are all refused. Text after the digits is ignored, so "12ab" gives 12.
        if (*text < L'0' || *text > L'9') {
            DebugLogWarning(nullptr, L"%ls: Unknown integer string: %ls", label, m_valueSecret ? L"********" : text);
            return E_INVALIDARG;
        }
        uint64_t n = 0;
        for (; *text >= L'0' && *text <= L'9'; ++text) {
            n = n * 10 + uint64_t(*text - L'0');
            // Values too large for 32 bits are clamped, not refused: "5000000000" gives
            // 4294967295. Testing after each digit also keeps the 64-bit sum from overflowing on
            // long input.
            if (n > 0xFFFFFFFFull) {
                n = 0xFFFFFFFFull;
                break;
            }
        }
        *number = uint32_t(n);
        return S_OK;
    }
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: {
        // A negative number has no unsigned value; not every platform conversion says so itself.
        const bool negative = (V_VT(value) == VT_I1 && V_I1(value) < 0) || (V_VT(value) == VT_I2 && V_I2(value) < 0) ||
                              (V_VT(value) == VT_I4 && V_I4(value) < 0) || (V_VT(value) == VT_INT && V_INT(value) < 0);
        VARIANT converted;
        VariantInit(&converted);
        // The sign is tested first, so a VT_I4 of -1 is refused whatever the conversion would make
        // of it.
        if (negative || FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(value), 0, VT_UI4))) {
            DebugLogWarning(nullptr, L"%ls: Could not interpret value.", label);
            return E_INVALIDARG;
        }
        *number = V_UI4(&converted);
        return S_OK;
    }
    default:
        DebugLogWarning(nullptr, L"%ls: Unhandled argument type (%d).", label, int(V_VT(value)));
        return E_INVALIDARG;
    }
}

// ---- reading ----------------------------------------------------------------------------------------------------

HRESULT TerminalSettings::GetSessionNumber(VARIANT* value)
{
    return UnsignedAnswer(value, m_session);
}

HRESULT TerminalSettings::GetTerminalNumber(VARIANT* value)
{
    const wchar_t* label = L"GetTerminalNumber";
    std::string key;
    if (HRESULT hr = SessionKey(label, "app.%u.ansi.termno", "app.%u.vorn.termno", &key); FAILED(hr)) return hr;
    uint32_t number = 0;
    if (!ReadUnsigned(key, &number)) {
        DebugLogDetail(L"%ls: Unable to get the terminal number.", label);
        // A failed read still leaves a defined 0 in the variant, next to the E_FAIL that tells it
        // apart from a stored 0.
        UnsignedAnswer(value, 0);
        return E_FAIL;
    }
    return UnsignedAnswer(value, number);
}

HRESULT TerminalSettings::GetANSIAutoAnswerString(VARIANT* value)
{
    const wchar_t* label = L"GetANSIAutoAnswerString";
    std::string key;
    // With no pattern for the other application type, only an ANSI session gets past this line.
    if (HRESULT hr = SessionKey(label, "app.%u.ansi.xmitmode.autoanswer", nullptr, &key); FAILED(hr)) return hr;
    cfgKey resolved;
    Resolve(key, &resolved);
    ByteBuffer* stored = nullptr;
    if (cfg_getUniString(&resolved, &stored) != OSL_OK) {
        DebugLogDetail(L"%ls: Unable to get the auto answer string.", label);
        return E_FAIL;
    }
    const wchar_t* units = reinterpret_cast<const wchar_t*>(ByteBuffer_Data(stored));
    // The buffer length is in bytes, hence the halving. The scan stops at the terminator, the end
    // of the data or kTextMax, whichever comes first: "OK" stored with its terminator is 6 bytes,
    // so count is 3 and length 2.
    size_t count = ByteBuffer_Length(stored) / 2;
    size_t length = 0;
    while (length < count && length < kTextMax && units[length]) ++length;
    // Copies the text out, because units points into the buffer that is freed next.
    const std::wstring text(units ? units : L"", length);
    ByteBuffer_Free(stored);
    return TextAnswer(value, text);
}

HRESULT TerminalSettings::Get5250VirtualDeviceName(VARIANT* value)
{
    const wchar_t* label = L"Get5250VirtualDeviceName";
    std::string key;
    if (HRESULT hr = SessionKey(label, nullptr, "app.%u.host.protocol.tcpip.virtualdevicename", &key); FAILED(hr))
        return hr;
    cfgKey resolved;
    Resolve(key, &resolved);
    char* stored = nullptr;
    if (cfg_getString(&resolved, &stored, 0) != OSL_OK) {
        DebugLogDetail(L"%ls: Unable to get the virtual device name.", label);
        return E_FAIL;
    }
    // Takes at most kTextMax bytes into a string of its own before the store's allocation is
    // freed.
    const std::string bytes(stored ? stored : "", stored ? strnlen(stored, kTextMax) : 0);
    std::free(stored);
    std::wstring text;
    if (!bytes.empty()) {
        // The first call only measures and the second converts. An empty name skips both, since
        // MultiByteToWideChar fails on a length of 0. If the conversion fails, the answer is an
        // empty text.
        const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
        text.resize(size_t(n > 0 ? n : 0));
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), text.data(), n);
    }
    return TextAnswer(value, text);
}

namespace {

// Shared by both radio addresses. The key does not depend on a session, so these reads work even
// when the current session is unconfigured.
HRESULT GetRadioAddress(const char* keyText, const wchar_t* label, const wchar_t* failure, VARIANT* value)
{
    cfgKey key;
    if (!Resolve(keyText, &key)) return E_FAIL;
    uint32_t number = 0;
    if (cfg_getUint(&key, &number) != OSL_OK) {
        DebugLogDetail(failure, label);
        UnsignedAnswer(value, 0);
        return E_FAIL;
    }
    return UnsignedAnswer(value, number);
}

} // namespace

HRESULT TerminalSettings::GetZVv1RadioAddress(VARIANT* value)
{
    return GetRadioAddress("cellular802.radioaddr", L"GetZVv1RadioAddress", L"%ls: Unable to get the 802ZVv1 radio address.",
                           value);
}

HRESULT TerminalSettings::GetZVv2RadioAddress(VARIANT* value)
{
    return GetRadioAddress("udpZV.radioaddr", L"GetZVv2RadioAddress", L"%ls: Unable to get the 802ZVv2 radio address.",
                           value);
}

// ---- writing ----------------------------------------------------------------------------------------------------

HRESULT TerminalSettings::SetSessionNumber(const VARIANT& value)
{
    const wchar_t* label = L"SetSessionNumber";
    uint32_t number = 0;
    if (HRESULT hr = VariantToUnsigned(label, &value, &number); FAILED(hr)) return hr;
    // Kept even when refused: the session-bound parms that follow then fail as unconfigured.
    m_session = number;
    if (number < kSessionMin || number > kSessionMax) {
        DebugLogDetail(L"%ls: Invalid session number: %u", label, number);
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT TerminalSettings::SetTerminalNumber(const VARIANT& value)
{
    const wchar_t* label = L"SetTerminalNumber";
    uint32_t number = 0;
    // The value is converted before the session is looked up, so a bad number is refused without
    // any store access.
    if (HRESULT hr = VariantToUnsigned(label, &value, &number); FAILED(hr)) return hr;
    std::string key;
    if (HRESULT hr = SessionKey(label, "app.%u.ansi.termno", "app.%u.vorn.termno", &key); FAILED(hr)) return hr;
    cfgKey resolved;
    Resolve(key, &resolved);
    return Written(cfg_putUint(&resolved, number));
}

HRESULT TerminalSettings::SetANSIAutoAnswerString(const std::wstring& text)
{
    std::string key;
    if (HRESULT hr = SessionKey(L"SetANSIAutoAnswerString", "app.%u.ansi.xmitmode.autoanswer", nullptr, &key);
        FAILED(hr))
        return hr;
    cfgKey resolved;
    Resolve(key, &resolved);
    // UTF-16 with its terminator, as the terminal reads it.
    return Written(cfg_put(&resolved, CFG_TYPE_UNISTRING, text.c_str(), uint32_t((text.size() + 1) * sizeof(wchar_t))));
}

HRESULT TerminalSettings::Set5250VirtualDeviceName(const std::wstring& text)
{
    std::string key;
    if (HRESULT hr = SessionKey(L"Set5250VirtualDeviceName", nullptr, "app.%u.host.protocol.tcpip.virtualdevicename",
                                &key);
        FAILED(hr))
        return hr;
    // One byte more than the conversion may fill, all zero: with an explicit length
    // WideCharToMultiByte writes no terminator, so the last byte has to supply it.
    char bytes[kTextMax + 1] = {};
    if (!text.empty()) {
        const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), bytes, int(kTextMax), nullptr,
                                          nullptr);
        // WideCharToMultiByte answers 0 when the result does not fit. A name of 300 single-byte
        // characters is then converted whole into 300 bytes, of which the first 259 are kept and
        // bytes[259] stays 0.
        if (n <= 0) {
            // Longer than the room: the first kTextMax bytes of the whole conversion.
            const int whole = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
            if (whole <= 0) return E_FAIL;
            std::vector<char> all(static_cast<size_t>(whole));
            WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), all.data(), whole, nullptr, nullptr);
            std::memcpy(bytes, all.data(), kTextMax);
        }
    }
    cfgKey resolved;
    Resolve(key, &resolved);
    return Written(cfg_putString(&resolved, bytes));
}

// Converts, resolves and stores without consulting the session. The label only names the calling
// operation in the log.
HRESULT TerminalSettings::SetRadioAddress(const wchar_t* label, const char* keyText, const VARIANT& value)
{
    uint32_t number = 0;
    if (HRESULT hr = VariantToUnsigned(label, &value, &number); FAILED(hr)) return hr;
    cfgKey key;
    if (!Resolve(keyText, &key)) return E_FAIL;
    return Written(cfg_putUint(&key, number));
}

HRESULT TerminalSettings::SetZVv1RadioAddress(const VARIANT& value)
{
    return SetRadioAddress(L"SetZVv1RadioAddress", "cellular802.radioaddr", value);
}

HRESULT TerminalSettings::SetZVv2RadioAddress(const VARIANT& value)
{
    return SetRadioAddress(L"SetZVv2RadioAddress", "udpZV.radioaddr", value);
}
