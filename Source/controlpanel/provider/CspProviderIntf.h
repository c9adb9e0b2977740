// The device-management configuration manager's provider interface, as the manager calls it: the COM interface
// {D83013B4-9EC6-464F-A188-1854CD5B4E99} in its slot order. The desktop has no such manager; the project's own
// harness (CspConfigManager) plays its part. Names and types are the provisioning document's texts; elements are
// the XML DOM's.
#pragma once

#include <windows.h>
#include <msxml2.h>
#include <ole2.h>

// Flags of the parm handlers: bit 0 carries the operation out (else it is only logged); bit 1 makes a handler
// that succeeds answer CSP_S_PROCESSED instead of S_OK.
enum : DWORD {
    CSP_FLAG_APPLY = 0x1,
    CSP_FLAG_REPORT = 0x2,
};

// Result codes the manager and the providers exchange.
constexpr HRESULT CSP_S_PROCESSED = HRESULT(0x00042003);
constexpr HRESULT CSP_S_NOT_HANDLED = HRESULT(0x00042006); // a parm or characteristic the provider does not know
constexpr HRESULT CSP_E_WRONG_TYPE = HRESULT(0x86000002);  // a top-level characteristic of another type
constexpr HRESULT CSP_E_CANNOT_DELETE = HRESULT(0x86000011);

extern const IID IID_ICspProvider;

struct ICspProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3(DWORD* out) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginProcessing(IUnknown* callback) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndProcessing() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
    virtual HRESULT STDMETHODCALLTYPE HandleParm(LPCWSTR name, LPCWSTR value, IXMLDOMElement* parm, LPCWSTR path,
                                                 void* reserved, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE HandleNoParm(LPCWSTR name, IXMLDOMElement* parm, LPCWSTR path, void* reserved,
                                                   DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE HandleParmQuery(LPCWSTR name, VARIANT* value, IXMLDOMElement* parm,
                                                      LPCWSTR path, void* reserved, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE HandleCharacteristic(LPCWSTR type, IXMLDOMElement* characteristic,
                                                           LPCWSTR path) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndCharacteristic(LPCWSTR type, IXMLDOMElement* characteristic,
                                                        LPCWSTR path) = 0;
    virtual HRESULT STDMETHODCALLTYPE HandleNoCharacteristic(LPCWSTR type, IXMLDOMElement* characteristic,
                                                             LPCWSTR path) = 0;
    virtual HRESULT STDMETHODCALLTYPE HandleCharacteristicQuery(LPCWSTR type, IXMLDOMElement* characteristic,
                                                                LPCWSTR path, void* reserved, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetErrorText(BSTR* text) = 0;
};

// The class id under which OlvarenCpl.cpl serves TerminalSettingsProvider, and the characteristic type it is
// bound to: {6C1F7A52-3E0B-4B8D-9A61-2F5C0D84E7B3}.
extern const CLSID CLSID_TerminalSettingsProvider;
constexpr wchar_t kTerminalSettingsType[] = L"Orrim-Olvaren";
