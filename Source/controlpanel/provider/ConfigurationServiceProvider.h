// The base of every configuration service provider: the manager's provider interface for any provider. It
// follows the nesting of characteristics, handles the reserved parms "Version" and "ProvisioningPassword" and
// the encrypted values ("encrypted_" parms, "encrypt_" queries), keeps the error text for the manager, writes the
// provider log, and passes every other parm and characteristic to the hooks of the derived provider.
//
// Inside the provider failures travel as exceptions: a hook raises a CspError or a bare HRESULT, and every
// handler of the interface catches both before it answers the manager.
//
// One provisioning run lies between BeginProcessing and EndProcessing. A run that had a failing handler keeps
// nothing: the derived provider holds its writes back until EndProcessing and drops them when the run failed,
// so a document never leaves half of its values behind while it reports a failure.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "controlpanel/provider/CspProviderIntf.h"

class ConfigurationServiceProvider : public ICspProvider {
public:
    // A failure with its message, raised inside the provider and caught by the handlers.
    struct CspError {
        // The message is the format expanded into at most 260 characters; a format that does not expand within
        // that room gives "«" + its first 99 characters + "»".
        CspError(HRESULT code, const wchar_t* format, ...);
        HRESULT code;
        std::wstring message;
    };

    // Live provider objects of this library (the COM server's unload rule counts them).
    static long LiveObjects();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // ICspProvider
    HRESULT STDMETHODCALLTYPE Reserved3(DWORD* out) override;
    HRESULT STDMETHODCALLTYPE Reserved4() override;
    HRESULT STDMETHODCALLTYPE BeginProcessing(IUnknown* callback) override;
    HRESULT STDMETHODCALLTYPE EndProcessing() override;
    HRESULT STDMETHODCALLTYPE Reserved7() override;
    HRESULT STDMETHODCALLTYPE HandleParm(LPCWSTR name, LPCWSTR value, IXMLDOMElement* parm, LPCWSTR path,
                                         void* reserved, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE HandleNoParm(LPCWSTR name, IXMLDOMElement* parm, LPCWSTR path, void* reserved,
                                           DWORD flags) override;
    HRESULT STDMETHODCALLTYPE HandleParmQuery(LPCWSTR name, VARIANT* value, IXMLDOMElement* parm, LPCWSTR path,
                                              void* reserved, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE HandleCharacteristic(LPCWSTR type, IXMLDOMElement* characteristic,
                                                   LPCWSTR path) override;
    HRESULT STDMETHODCALLTYPE EndCharacteristic(LPCWSTR type, IXMLDOMElement* characteristic, LPCWSTR path) override;
    HRESULT STDMETHODCALLTYPE HandleNoCharacteristic(LPCWSTR type, IXMLDOMElement* characteristic,
                                                     LPCWSTR path) override;
    HRESULT STDMETHODCALLTYPE HandleCharacteristicQuery(LPCWSTR type, IXMLDOMElement* characteristic, LPCWSTR path,
                                                        void* reserved, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetErrorText(BSTR* text) override;

    virtual ~ConfigurationServiceProvider();

protected:
    ConfigurationServiceProvider(const wchar_t* name, long highestVersion, long lowestVersion);

    // The hooks of the derived provider; each raises a CspError or an HRESULT to fail.
    virtual void SetParm(const std::wstring& name, const std::wstring& value) = 0;
    virtual void ClearParm(const std::wstring& name) = 0;
    virtual std::wstring QueryParm(const std::wstring& name) = 0;
    virtual void EnterCharacteristic(const std::wstring& type) = 0;
    virtual void LeaveCharacteristic(const std::wstring& type) = 0;
    virtual void DeleteCharacteristic(const std::wstring& type) = 0;
    virtual void QueryCharacteristic(const std::wstring& type, IXMLDOMElement* element, bool recursive) = 0;
    // The end of a provisioning run: keep (commit) what the run wrote, or drop it after a failure.
    virtual void EndRun(bool keep) = 0;

    // Whether a provisioning run is open (writes are then held back until its end).
    bool RunOpen() const { return m_processing; }
    // Ends an open run without keeping its writes (for the derived provider's destructor).
    void AbandonRun();
    // True while SetParm runs with a value that arrived encrypted: it must not be written to the log.
    bool ValueIsSecret() const { return m_secretValue; }

    HRESULT SetAttributeValue(IXMLDOMElement* element, const wchar_t* attribute, const VARIANT& value);
    HRESULT SetAttributeText(IXMLDOMElement* element, const wchar_t* attribute, const std::wstring& text);
    HRESULT CreateElement(const wchar_t* tag, IXMLDOMElement** element);
    static bool NamesEqual(const std::wstring& a, const std::wstring& b);
    std::wstring JoinPath() const;
    HRESULT CreateParmNode(IXMLDOMElement* parent, const wchar_t* name);
    HRESULT VariantToBool(const wchar_t* label, const VARIANT* value, bool* truth);

    int Depth() const { return m_depth; }
    const std::wstring& ProviderName() const { return m_name; }

private:
    // Runs a handler body: a raised CspError or HRESULT becomes its answer; a failure inside an open run marks
    // the run as failed.
    template <class Body>
    HRESULT Guard(Body body);
    void SetPassword(const std::wstring& password);

    std::wstring m_name;
    long m_highestVersion;
    long m_lowestVersion;
    long m_version;
    IUnknown* m_callback = nullptr;
    std::atomic<long> m_references{1};
    std::wstring m_errorText;
    int m_depth = 0;
    std::vector<std::wstring> m_path;
    std::wstring m_password; // wiped when replaced and at the end
    IXMLDOMDocument* m_document = nullptr;

    bool m_processing = false;
    bool m_runFailed = false;
    bool m_secretValue = false;
};
