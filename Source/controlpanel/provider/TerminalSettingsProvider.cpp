/*
 * Maps the parms of one characteristic onto TerminalSettings through a table of member pointers.
 * Setting and clearing both end in Apply, and a query of the whole characteristic runs QueryParm
 * over the table rows. Refusals leave as thrown HRESULT or CspError values, not as return codes.
 * While a run is open, writes are held in m_settings until EndRun keeps or drops them.
 */
#include "controlpanel/provider/TerminalSettingsProvider.h"

#include <cwchar>

// A row fills either setNumber or setText and leaves the other null. Apply tests setNumber first
// and calls setText otherwise, so a new row needs one of the two, and a getter for queries.
struct TerminalSettingsProvider::Parm {
    const wchar_t* name;
    const wchar_t* clearWith; // the value a noparm sets
    HRESULT (TerminalSettings::*setNumber)(const VARIANT&);
    HRESULT (TerminalSettings::*setText)(const std::wstring&);
    HRESULT (TerminalSettings::*get)(VARIANT*);
};

namespace {

using TS = TerminalSettings;
using Parm = TerminalSettingsProvider::Parm;

// In the order a characteristic query answers them. Numbers are set with a text variant, texts as they are.
const Parm kParms[] = {
    {L"SessNo", L"0", &TS::SetSessionNumber, nullptr, &TS::GetSessionNumber},
    {L"TermNo", L"0", &TS::SetTerminalNumber, nullptr, &TS::GetTerminalNumber},
    {L"AutoAnswer", L"", nullptr, &TS::SetANSIAutoAnswerString, &TS::GetANSIAutoAnswerString},
    {L"DevName", L"", nullptr, &TS::Set5250VirtualDeviceName, &TS::Get5250VirtualDeviceName},
    {L"ZVv1RadAddr", L"0", &TS::SetZVv1RadioAddress, nullptr, &TS::GetZVv1RadioAddress},
    {L"ZVv2RadAddr", L"0", &TS::SetZVv2RadioAddress, nullptr, &TS::GetZVv2RadioAddress},
};

} // namespace

TerminalSettingsProvider::TerminalSettingsProvider() : ConfigurationServiceProvider(kTerminalSettingsType, 1, 1) {}

TerminalSettingsProvider::~TerminalSettingsProvider()
{
    // A run the manager never ended keeps nothing.
    AbandonRun();
}

const Parm* TerminalSettingsProvider::Find(const std::wstring& name)
{
    for (const Parm& p : kParms)
        if (NamesEqual(name, p.name)) return &p;
    return nullptr;
}

void TerminalSettingsProvider::RequireOwnCharacteristic() const
{
    if (Depth() != 1) throw CSP_S_NOT_HANDLED;
}

void TerminalSettingsProvider::Apply(const Parm& parm, const std::wstring& value)
{
    // Set on every call because the same m_settings serves writes inside and outside a run.
    m_settings.HoldWrites(RunOpen());
    m_settings.SetValueSecret(ValueIsSecret());
    HRESULT hr;
    if (parm.setNumber) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_BSTR;
        // The length is passed explicitly, so the copy does not stop at an embedded null
        // character. VariantClear below frees it.
        V_BSTR(&v) = SysAllocStringLen(value.data(), UINT(value.size()));
        if (!V_BSTR(&v)) throw HRESULT(E_OUTOFMEMORY);
        hr = (m_settings.*parm.setNumber)(v);
        // The text may be a decrypted secret, so the copy is wiped before it is freed. The size is
        // in bytes: two characters make 4.
        SecureZeroMemory(V_BSTR(&v), value.size() * sizeof(wchar_t));
        VariantClear(&v);
    } else {
        hr = (m_settings.*parm.setText)(value);
    }
    // Reset before the throw below, so a refused value does not leave the mark on for the next
    // one.
    m_settings.SetValueSecret(false);
    // The reason is in the provider log.
    if (FAILED(hr)) throw CspError(hr, L"");
}

void TerminalSettingsProvider::SetParm(const std::wstring& name, const std::wstring& value)
{
    RequireOwnCharacteristic();
    const Parm* parm = Find(name);
    if (!parm) throw CSP_S_NOT_HANDLED;
    Apply(*parm, value);
}

void TerminalSettingsProvider::ClearParm(const std::wstring& name)
{
    RequireOwnCharacteristic();
    const Parm* parm = Find(name);
    if (!parm) throw CSP_S_NOT_HANDLED;
    // Clearing is an ordinary set with the row's own value: a noparm for TermNo hands "0" to the
    // number setter, which may refuse it.
    Apply(*parm, parm->clearWith);
}

std::wstring TerminalSettingsProvider::QueryParm(const std::wstring& name)
{
    RequireOwnCharacteristic();
    const Parm* parm = Find(name);
    if (!parm) throw CSP_S_NOT_HANDLED;
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = (m_settings.*parm->get)(&v);
    if (FAILED(hr)) {
        VariantClear(&v);
        throw hr;
    }
    std::wstring answer;
    // Converts in place, so a number 12 is answered as "12". A failed conversion or a null string
    // gives an empty answer.
    if (SUCCEEDED(VariantChangeType(&v, &v, 0, VT_BSTR)) && V_BSTR(&v)) answer.assign(V_BSTR(&v), SysStringLen(V_BSTR(&v)));
    VariantClear(&v);
    return answer;
}

void TerminalSettingsProvider::EnterCharacteristic(const std::wstring& type)
{
    RequireOwnCharacteristic();
    if (type != kTerminalSettingsType) throw CSP_S_NOT_HANDLED;
}

void TerminalSettingsProvider::LeaveCharacteristic(const std::wstring&) {}

void TerminalSettingsProvider::DeleteCharacteristic(const std::wstring&)
{
    throw CSP_S_NOT_HANDLED;
}

void TerminalSettingsProvider::QueryCharacteristic(const std::wstring&, IXMLDOMElement* element, bool)
{
    RequireOwnCharacteristic();
    // A getter that fails throws out of the loop; the parms appended before it stay in the
    // element.
    for (const Parm& p : kParms) AppendParm(element, p.name, QueryParm(p.name));
}

bool TerminalSettingsProvider::AppendParm(IXMLDOMElement* element, const std::wstring& name, const std::wstring& value)
{
    IXMLDOMElement* parm = nullptr;
    HRESULT hr = CreateElement(L"parm", &parm);
    if (FAILED(hr)) throw hr;
    bool appended = false;
    if (SUCCEEDED(SetAttributeText(parm, L"name", name)) && SUCCEEDED(SetAttributeText(parm, L"value", value))) {
        IXMLDOMNode* child = nullptr;
        appended = SUCCEEDED(element->appendChild(parm, &child));
        // appendChild returns a reference of its own, separate from the one CreateElement gave;
        // both are released here.
        if (child) child->Release();
    }
    parm->Release();
    return appended;
}

void TerminalSettingsProvider::EndRun(bool keep)
{
    if (!keep) {
        m_settings.DropWrites();
        return;
    }
    // A run counts as committed only if the held writes can be kept, so a failure here has to
    // reach the caller.
    if (FAILED(m_settings.KeepWrites())) throw CspError(E_FAIL, L"The settings could not be committed.");
}
