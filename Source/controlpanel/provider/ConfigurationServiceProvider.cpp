/*
 * Carries out provisioning documents for one named settings area, as a COM object that a
 * configuration manager calls element by element. The public handlers normalise names, log, clear
 * the last error text and do their work inside Guard, which turns exceptions into result codes.
 * Version, password and encryption are handled here; everything else goes to hooks such as SetParm
 * and QueryParm. Entering and leaving characteristics keeps m_depth and m_path in step, and a
 * failure during a run makes EndProcessing end it as failed.
 */
#include "controlpanel/provider/ConfigurationServiceProvider.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <new>

#include "controlpanel/provider/CspEncryption.h"
#include "controlpanel/provider/CspLog.h"

// {D83013B4-9EC6-464F-A188-1854CD5B4E99}
const IID IID_ICspProvider = {0xD83013B4, 0x9EC6, 0x464F, {0xA1, 0x88, 0x18, 0x54, 0xCD, 0x5B, 0x4E, 0x99}};

namespace {

// Raised in the constructor and lowered in the destructor; atomic because objects may be created
// and released on different threads.
std::atomic<long> g_liveObjects{0};

constexpr size_t kMessageMax = 260;
constexpr wchar_t kMask[] = L"********";
constexpr wchar_t kVersion[] = L"Version";
constexpr wchar_t kPassword[] = L"ProvisioningPassword";

// Callers may pass null names and values; turning them into empty strings here lets the handlers
// compare, log and copy without further checks.
const wchar_t* Text(const wchar_t* p)
{
    return p ? p : L"";
}

// Compares case exactly, unlike NamesEqual: "encrypted_Pin" has the prefix, "Encrypted_Pin" is an
// ordinary name.
bool StartsWith(const wchar_t* text, const wchar_t* prefix)
{
    return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// A BSTR owned for the length of one DOM call.
class Bstr {
public:
    // A null result, for null text or for lack of memory, shows in ok(), which has to be asked
    // before the value is used. SysFreeString accepts null, so the destructor needs no test.
    explicit Bstr(const wchar_t* text) : m_value(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(m_value); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_value; }
    bool ok() const { return m_value != nullptr; }

private:
    BSTR m_value;
};

} // namespace

// Formats the message for GetErrorText. vswprintf answers a negative number when the text does not
// fit, not the length it would need, so there is no partial text to use; the message is then the
// format string itself, at most 99 characters of it, in guillemets.
ConfigurationServiceProvider::CspError::CspError(HRESULT c, const wchar_t* format, ...) : code(c)
{
    wchar_t buffer[kMessageMax + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vswprintf(buffer, kMessageMax + 1, format, args);
    va_end(args);
    if (n >= 0 && size_t(n) <= kMessageMax) {
        message.assign(buffer, size_t(n));
    } else {
        const size_t shown = std::wcslen(format) < 99 ? std::wcslen(format) : 99;
        message = L"\u00AB" + std::wstring(format, shown) + L"\u00BB";
    }
}

long ConfigurationServiceProvider::LiveObjects()
{
    return g_liveObjects.load();
}

// The version starts at the highest one supported, so a document that names none is treated as the
// newest.
ConfigurationServiceProvider::ConfigurationServiceProvider(const wchar_t* name, long highestVersion,
                                                           long lowestVersion)
    : m_name(name), m_highestVersion(highestVersion), m_lowestVersion(lowestVersion), m_version(highestVersion)
{
    ++g_liveObjects;
}

// Drops the references still held and wipes the password. An open run is not ended here;
// AbandonRun has to be called earlier for that.
ConfigurationServiceProvider::~ConfigurationServiceProvider()
{
    if (m_callback) m_callback->Release();
    if (m_document) m_document->Release();
    CspEncryption::Wipe(m_password);
    --g_liveObjects;
}

// Ends an open run as failed. The flag is cleared first, so a second call does nothing, and
// exceptions are swallowed because no caller is waiting for the outcome of this run.
void ConfigurationServiceProvider::AbandonRun()
{
    if (!m_processing) return;
    m_processing = false;
    try {
        EndRun(false);
    } catch (...) {
    }
}

// The old password is overwritten before its buffer is given back, so no copy stays in freed
// memory. Reserving first lets the new text go into one buffer without regrowth. The argument must
// not be m_password itself, which is wiped before the argument is read.
void ConfigurationServiceProvider::SetPassword(const std::wstring& password)
{
    CspEncryption::Wipe(m_password);
    m_password.clear();
    m_password.shrink_to_fit();
    m_password.reserve(password.size());
    m_password.assign(password);
}

// Runs a handler's work and lets no exception cross the COM boundary. Only a CspError brings a
// text for GetErrorText; a bare HRESULT, lack of memory or anything else leaves just a code. The
// error text is not cleared here, so handlers do that before they call.
template <class Body>
HRESULT ConfigurationServiceProvider::Guard(Body body)
{
    HRESULT result;
    try {
        result = body();
    } catch (const CspError& e) {
        m_errorText = e.message;
        result = e.code;
    } catch (HRESULT h) {
        result = h;
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    } catch (...) {
        result = E_FAIL;
    }
    // One failed call is enough to fail the whole run, even if the manager carries on and later
    // calls succeed.
    if (FAILED(result) && m_processing) m_runFailed = true;
    return result;
}

// ---- IUnknown ---------------------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_ICspProvider)) return E_NOINTERFACE;
    *out = static_cast<ICspProvider*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE ConfigurationServiceProvider::AddRef()
{
    return ULONG(++m_references);
}

ULONG STDMETHODCALLTYPE ConfigurationServiceProvider::Release()
{
    // The count is kept in a local because the object, and m_references with it, is gone after the
    // delete.
    const long left = --m_references;
    if (left == 0) delete this;
    return ULONG(left);
}

// ---- the slots without a name ---------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::Reserved3(DWORD* out)
{
    if (!out) return E_POINTER;
    *out = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::Reserved4()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::Reserved7()
{
    return E_UNEXPECTED;
}

// ---- processing runs ------------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::BeginProcessing(IUnknown* callback)
{
    DebugLogDetail(L"------- %ls: BeginProcessing", m_name.c_str());
    if (callback) {
        // The new reference is taken before the old one is released, so passing the same callback
        // again cannot destroy it in between. A null callback leaves the previous one in place.
        callback->AddRef();
        if (m_callback) m_callback->Release();
        m_callback = callback;
    }
    // A run left open by a manager that never ended it keeps nothing.
    AbandonRun();
    // Set only now, because AbandonRun clears the flag when it finds an open run.
    m_processing = true;
    m_runFailed = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::EndProcessing()
{
    DebugLogDetail(L"%ls: EndProcessing", m_name.c_str());
    // The callback is let go even when no run is open, so an unmatched EndProcessing still drops
    // the reference.
    if (m_callback) {
        m_callback->Release();
        m_callback = nullptr;
    }
    if (!m_processing) return S_OK;
    // Cleared before EndRun, so the run counts as over even if EndRun throws; the error is still
    // returned to the manager.
    m_processing = false;
    return Guard([&] {
        EndRun(!m_runFailed);
        return S_OK;
    });
}

// ---- parms ----------------------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::HandleParm(LPCWSTR name, LPCWSTR value, IXMLDOMElement* parm,
                                                                   LPCWSTR path, void*, DWORD flags)
{
    name = Text(name);
    value = Text(value);
    // Covers the names whose value may be confidential, so that the log line shows only the mask
    // for them.
    const bool masked = StartsWith(name, L"secret_") || StartsWith(name, L"encrypted_") || NamesEqual(name, kPassword);
    DebugLogDetail(L"%ls HandleParm: [%.99ls] %.99ls = %.99ls", m_name.c_str(), Text(path), name,
                   masked ? kMask : value);
    m_errorText.clear();
    return Guard([&]() -> HRESULT {
        // Without the apply flag nothing is decrypted, checked or stored; the call only answers.
        if (flags & CSP_FLAG_APPLY) {
            std::wstring parmName = name;
            std::wstring parmValue = value;
            // Tied to parmValue itself, so whatever it holds at the end, cipher text or decrypted
            // text, is wiped on each way out, exceptions included.
            CspEncryption::WipeOnExit<std::wstring> wipeValue(parmValue);
            bool secret = false;
            if (StartsWith(name, L"secret_"))
                throw CspError(E_UNEXPECTED, L"This parm needs adjusting to supply proper name and value.");
            if (StartsWith(name, L"encrypted_")) {
                // The password has to be set before any encrypted value: in the document,
                // ProvisioningPassword must stand ahead of the parms that depend on it.
                if (m_password.empty()) throw CspError(E_ACCESSDENIED, L"Password needed for encrypted value.");
                try {
                    std::wstring plain = CspEncryption::DecryptText(m_password, parmValue);
                    CspEncryption::Wipe(parmValue);
                    // The decrypted text moves over without another copy being made; plain then
                    // holds the old, already wiped buffer.
                    parmValue.swap(plain);
                    CspEncryption::Wipe(plain);
                } catch (...) {
                    // Whatever went wrong in the decryption, the caller sees the same code and
                    // text.
                    throw CspError(E_ACCESSDENIED, L"Error decrypting value.");
                }
                // Ten is the length of "encrypted_", so "encrypted_Pin" goes on as "Pin". The
                // checks below see the shortened name, so an encrypted Version or
                // ProvisioningPassword is recognised as well.
                parmName.erase(0, 10);
                secret = true;
            }
            // Version and password have their special meaning only directly inside the provider's
            // own characteristic, at depth 1. Deeper down the same names are ordinary parms and go
            // to SetParm.
            if (m_depth == 1 && NamesEqual(parmName, kVersion)) {
                // Text that does not start with a number reads as 0 and meets the same range test.
                // With a supported range of 2 to 3, for example, 4 is refused as too new and 1 as
                // too old.
                m_version = std::wcstol(parmValue.c_str(), nullptr, 10);
                if (m_version > m_highestVersion)
                    throw CspError(E_INVALIDARG, L"Not forward compatible, expected smaller number.");
                if (m_version < m_lowestVersion)
                    throw CspError(E_INVALIDARG, L"Not backward compatible, expected bigger number.");
            } else if (m_depth == 1 && NamesEqual(parmName, kPassword)) {
                SetPassword(parmValue);
                // The password does not stay in the document.
                if (parm) {
                    const HRESULT hr = SetAttributeText(parm, L"value", L"");
                    if (FAILED(hr)) return hr;
                }
            } else {
                // Tells SetParm, through the member, that the value arrived encrypted. It is reset
                // on both the normal and the throwing path, or the next plain parm would be taken
                // for a secret.
                m_secretValue = secret;
                try {
                    SetParm(parmName, parmValue);
                } catch (...) {
                    m_secretValue = false;
                    throw;
                }
                m_secretValue = false;
            }
        }
        return (flags & CSP_FLAG_REPORT) ? CSP_S_PROCESSED : S_OK;
    });
}

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::HandleNoParm(LPCWSTR name, IXMLDOMElement*, LPCWSTR path,
                                                                     void*, DWORD flags)
{
    name = Text(name);
    DebugLogDetail(L"%ls HandleNoParm: [%.99ls] %.99ls", m_name.c_str(), Text(path), name);
    m_errorText.clear();
    return Guard([&]() -> HRESULT {
        if (flags & CSP_FLAG_APPLY) {
            // The version can be changed but not removed, while removing the password empties it,
            // after which encrypted values are refused again.
            if (m_depth == 1 && NamesEqual(name, kVersion)) return CSP_E_CANNOT_DELETE;
            if (m_depth == 1 && NamesEqual(name, kPassword))
                SetPassword(std::wstring());
            else
                ClearParm(name);
        }
        return (flags & CSP_FLAG_REPORT) ? CSP_S_PROCESSED : S_OK;
    });
}

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::HandleParmQuery(LPCWSTR name, VARIANT* value,
                                                                        IXMLDOMElement*, LPCWSTR path, void*,
                                                                        DWORD flags)
{
    name = Text(name);
    // Here the query's name itself carries the text to encrypt: "encrypt_abc" asks for the cipher
    // text of "abc". For that reason the log shows only the prefix and the mask. A name starting
    // with "encrypted_" does not match, as its eighth character is not an underscore.
    const bool encrypt = StartsWith(name, L"encrypt_");
    DebugLogDetail(L"%ls HandleParmQuery: [%d: %.99ls] %.99ls%ls", m_name.c_str(), m_depth, Text(path),
                   encrypt ? L"encrypt_" : name, encrypt ? kMask : L"");
    m_errorText.clear();
    if (!value) return E_POINTER;
    // The result is a valid empty BSTR variant before anything can fail, so the caller can clear
    // it after an error. Whatever it held before is overwritten and not freed, so it must come in
    // without owning anything.
    VariantInit(value);
    V_VT(value) = VT_BSTR;
    V_BSTR(value) = nullptr;
    return Guard([&]() -> HRESULT {
        std::wstring answer;
        if (encrypt) {
            if (m_password.empty()) throw CspError(E_UNEXPECTED, L"Password needed to encrypt text.");
            // Skips the eight characters of "encrypt_".
            answer = CspEncryption::EncryptText(m_password, name + 8);
        } else if (m_depth == 1 && NamesEqual(name, kVersion)) {
            answer = std::to_wstring(m_version);
        } else if (m_depth == 1 && NamesEqual(name, kPassword)) {
            answer.clear(); // never handed out
        } else {
            answer = QueryParm(name);
        }
        V_BSTR(value) = SysAllocStringLen(answer.data(), UINT(answer.size()));
        // An empty answer still gives an allocated, zero-length string, so null here means only
        // that memory ran out.
        if (!V_BSTR(value)) return E_OUTOFMEMORY;
        return (flags & CSP_FLAG_REPORT) ? CSP_S_PROCESSED : S_OK;
    });
}

// ---- characteristics ------------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::HandleCharacteristic(LPCWSTR type, IXMLDOMElement*,
                                                                             LPCWSTR path)
{
    type = Text(type);
    DebugLogDetail(L"%ls HandleCharacteristic: [%d: %.99ls] %.99ls", m_name.c_str(), m_depth, Text(path), type);
    m_errorText.clear();
    return Guard([&]() -> HRESULT {
        // The outermost element must carry the provider's own name, compared without regard to
        // case. Nested types are for EnterCharacteristic to accept or to refuse by throwing.
        if (m_depth == 0) {
            if (!NamesEqual(type, m_name)) return CSP_E_WRONG_TYPE;
        } else {
            EnterCharacteristic(type);
        }
        // Path and depth grow only after the hook has accepted the type, so a refused
        // characteristic leaves the nesting as it was and must not be followed by
        // EndCharacteristic.
        m_path.emplace_back(type);
        ++m_depth;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::EndCharacteristic(LPCWSTR type, IXMLDOMElement*,
                                                                          LPCWSTR path)
{
    type = Text(type);
    // The nesting is undone before the hook runs: LeaveCharacteristic sees the parent's depth and
    // path, and an exception from it cannot leave them wrong. An end without a beginning changes
    // neither. The error text is not cleared here, so a message from inside the characteristic
    // survives.
    if (m_depth > 0) {
        --m_depth;
        m_path.pop_back();
    }
    DebugLogDetail(L"%ls EndCharacteristic: [%d: %.99ls] %.99ls", m_name.c_str(), m_depth, Text(path), type);
    return Guard([&]() -> HRESULT {
        LeaveCharacteristic(type);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::HandleNoCharacteristic(LPCWSTR type, IXMLDOMElement*,
                                                                               LPCWSTR path)
{
    type = Text(type);
    DebugLogDetail(L"%ls HandleNoCharacteristic: [%d: %.99ls] %.99ls", m_name.c_str(), m_depth, Text(path), type);
    m_errorText.clear();
    return Guard([&]() -> HRESULT {
        // The provider's own characteristic cannot be deleted, only those nested in it.
        if (m_depth == 0) return CSP_E_CANNOT_DELETE;
        DeleteCharacteristic(type);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::HandleCharacteristicQuery(LPCWSTR type,
                                                                                  IXMLDOMElement* characteristic,
                                                                                  LPCWSTR path, void*, DWORD flags)
{
    type = Text(type);
    // Queries descend into nested characteristics unless the element says otherwise; an attribute
    // that is missing or cannot be read as a boolean keeps this default.
    bool recursive = true;
    if (characteristic) {
        Bstr attribute(L"recursive");
        VARIANT v;
        VariantInit(&v);
        bool truth = true;
        // Compared with S_OK and not with SUCCEEDED, because the DOM answers a missing attribute
        // with S_FALSE, which is a success code too.
        if (attribute.ok() && characteristic->getAttribute(attribute.get(), &v) == S_OK &&
            SUCCEEDED(VariantToBool(L"HandleCharacteristicQuery", &v, &truth)))
            recursive = truth;
        VariantClear(&v);
    }
    DebugLogDetail(L"%ls HandleCharacteristicQuery: [%.99ls] %.99ls recursive=%d", m_name.c_str(), Text(path), type,
                   recursive ? 1 : 0);
    m_errorText.clear();
    // Goes through Guard only so that this failure, too, marks an open run as failed.
    if (!characteristic) return Guard([] { return E_POINTER; });

    IXMLDOMDocument* document = nullptr;
    if (FAILED(characteristic->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(&document))) ||
        !document) {
        // The element's own document is the usual source. Either way a reference is received,
        // which m_document then owns until the end of the query; CreateElement cannot work without
        // it.
        document = nullptr;
        const HRESULT hr = characteristic->get_ownerDocument(&document);
        if (FAILED(hr) || !document) return Guard([hr] { return FAILED(hr) ? hr : E_FAIL; });
    }
    if (m_document) m_document->Release();
    m_document = document;

    HRESULT r = HandleCharacteristic(type, characteristic, path);
    // A characteristic that was not entered (another type nested here) has nothing to answer and is not left.
    if (SUCCEEDED(r) && r != CSP_S_NOT_HANDLED) {
        // Depth 1 right after entering means the provider's own characteristic, so Version becomes
        // the first parm of the answer, ahead of what QueryCharacteristic adds.
        if (m_depth == 1) {
            const HRESULT version = CreateParmNode(characteristic, kVersion);
            if (FAILED(version)) r = version;
        }
        if (SUCCEEDED(r))
            r = Guard([&]() -> HRESULT {
                QueryCharacteristic(type, characteristic, recursive);
                return S_OK;
            });
        // Entered is always left, so that the nesting stays right for the elements that follow.
        EndCharacteristic(type, characteristic, path);
        // Only a plain S_OK is turned into the processed code, so a failure or another success
        // code reaches the caller unchanged.
        if (r == S_OK && (flags & CSP_FLAG_REPORT)) r = CSP_S_PROCESSED;
    }
    m_document->Release();
    m_document = nullptr;
    // CreateParmNode can fail outside Guard, for instance while creating an element, so the run is
    // marked here as well.
    if (FAILED(r) && m_processing) m_runFailed = true;
    return r;
}

HRESULT STDMETHODCALLTYPE ConfigurationServiceProvider::GetErrorText(BSTR* text)
{
    // Hands the text out once: a second call gets null with S_OK, as does a call when there was no
    // error. The caller frees the string.
    if (!text) return E_POINTER;
    *text = m_errorText.empty() ? nullptr : SysAllocStringLen(m_errorText.data(), UINT(m_errorText.size()));
    m_errorText.clear();
    return S_OK;
}

// ---- utilities ------------------------------------------------------------------------------------------------

HRESULT ConfigurationServiceProvider::SetAttributeValue(IXMLDOMElement* element, const wchar_t* attribute,
                                                        const VARIANT& value)
{
    if (!element) return E_POINTER;
    Bstr name(attribute);
    if (!name.ok()) return E_OUTOFMEMORY;
    return element->setAttribute(name.get(), value);
}

HRESULT ConfigurationServiceProvider::SetAttributeText(IXMLDOMElement* element, const wchar_t* attribute,
                                                       const std::wstring& text)
{
    // The variant owns the string for the length of the call, and VariantClear frees it whether or
    // not the attribute could be set.
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(text.data(), UINT(text.size()));
    if (!V_BSTR(&v)) return E_OUTOFMEMORY;
    const HRESULT hr = SetAttributeValue(element, attribute, v);
    VariantClear(&v);
    return hr;
}

HRESULT ConfigurationServiceProvider::CreateElement(const wchar_t* tag, IXMLDOMElement** element)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    // Elements can be made only during a characteristic query, while m_document is held. The new
    // element carries a reference that the caller has to release.
    if (!m_document) return E_UNEXPECTED;
    Bstr name(tag);
    if (!name.ok()) return E_OUTOFMEMORY;
    return m_document->createElement(name.get(), element);
}

bool ConfigurationServiceProvider::NamesEqual(const std::wstring& a, const std::wstring& b)
{
    // A fixed locale, so that names match the same way whatever the user's regional settings are.
    // The lengths are passed because the strings know them.
    return CompareStringW(MAKELCID(1033, SORT_DEFAULT), NORM_IGNORECASE, a.c_str(), int(a.size()), b.c_str(),
                          int(b.size())) == CSTR_EQUAL;
}

std::wstring ConfigurationServiceProvider::JoinPath() const
{
    // Separators go between the parts only: "A" and "B" give "A\B", and an empty path gives an
    // empty string.
    std::wstring joined;
    for (size_t i = 0; i < m_path.size(); ++i) {
        if (i) joined += L'\\';
        joined += m_path[i];
    }
    return joined;
}

HRESULT ConfigurationServiceProvider::CreateParmNode(IXMLDOMElement* parent, const wchar_t* name)
{
    IXMLDOMElement* element = nullptr;
    HRESULT hr = CreateElement(L"parm", &element);
    if (FAILED(hr)) return hr;
    hr = SetAttributeText(element, L"name", name);
    VARIANT value;
    VariantInit(&value);
    // Asks through the same entry point as an outside query, so Version and ProvisioningPassword
    // get their special answers here too. The report flag is left out, so an ordinary success
    // comes back as S_OK.
    const HRESULT query = SUCCEEDED(hr) ? HandleParmQuery(name, &value, element, JoinPath().c_str(), nullptr,
                                                           CSP_FLAG_APPLY)
                                        : hr;
    IXMLDOMNode* appended = nullptr;
    // A hook can say that it has no such parm by throwing this success code, which Guard passes
    // on. The unused parm element is then released without having been attached, and a noparm
    // element with the same name takes its place.
    if (query == CSP_S_NOT_HANDLED) {
        element->Release();
        element = nullptr;
        hr = CreateElement(L"noparm", &element);
        if (SUCCEEDED(hr)) hr = SetAttributeText(element, L"name", name);
        if (SUCCEEDED(hr)) hr = parent->appendChild(element, &appended);
    } else if (FAILED(query)) {
        // A failed query adds nothing to the parent; its code goes back to the caller.
        hr = query;
    } else {
        const wchar_t* answer = V_VT(&value) == VT_BSTR && V_BSTR(&value) ? V_BSTR(&value) : L"";
        hr = SetAttributeText(element, L"value", answer);
        if (SUCCEEDED(hr)) {
            DebugLogDetail(L"%ls CreateParmNode: %.99ls = %.99ls", m_name.c_str(), name, answer);
            hr = parent->appendChild(element, &appended);
        }
    }
    // appendChild hands out a reference of its own besides the one held in element, so both are
    // released; the parent keeps the node alive.
    if (appended) appended->Release();
    if (element) element->Release();
    VariantClear(&value);
    return hr;
}

// Writes the result only on success, so on E_INVALIDARG the caller's variable keeps what it had.
HRESULT ConfigurationServiceProvider::VariantToBool(const wchar_t* label, const VARIANT* value, bool* truth)
{
    if (!truth || !value) return E_INVALIDARG;
    switch (V_VT(value)) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4: {
        // Converted into a second variant so that the caller's stays as it is. Any integer other
        // than 0 counts as true.
        VARIANT converted;
        VariantInit(&converted);
        if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(value), 0, VT_BOOL))) {
            DebugLogWarning(nullptr, L"%ls: Could not interpret integer as boolean.", label);
            return E_INVALIDARG;
        }
        *truth = V_BOOL(&converted) != VARIANT_FALSE;
        return S_OK;
    }
    case VT_BOOL:
        *truth = V_BOOL(value) != 0;
        return S_OK;
    case VT_BSTR: {
        // A null string is treated as empty; it matches none of the words below and ends in
        // E_INVALIDARG.
        const std::wstring text = V_BSTR(value) ? V_BSTR(value) : L"";
        // Compared without regard to case, so "FALSE" and "True" are understood, while "yes" is
        // refused. "-1" is accepted because it is the numeric form of VARIANT_TRUE.
        for (const wchar_t* f : {L"false", L"0"})
            if (NamesEqual(text, f)) return *truth = false, S_OK;
        for (const wchar_t* t : {L"true", L"1", L"-1"})
            if (NamesEqual(text, t)) return *truth = true, S_OK;
        DebugLogWarning(nullptr, L"%ls: Unknown boolean string: %ls", label, text.c_str());
        return E_INVALIDARG;
    }
    default:
        DebugLogWarning(nullptr, L"%ls: Unknown argument type (%d).", label, int(V_VT(value)));
        return E_INVALIDARG;
    }
}
