/*
 * Serves terminal settings providers to COM clients. CspGetClassObject accepts a single class id
 * and hands out a new class factory, whose CreateInstance makes a provider through the function
 * pointer the factory was built with. Both steps let QueryInterface take the client's reference
 * and then drop the creation reference. CspCanUnloadNow combines the providers still alive with
 * the process-wide lock count that LockServer changes.
 */
#include "controlpanel/provider/CspServer.h"

#include <atomic>
#include <new>

#include "controlpanel/provider/TerminalSettingsProvider.h"

// {6C1F7A52-3E0B-4B8D-9A61-2F5C0D84E7B3}
const CLSID CLSID_TerminalSettingsProvider = {0x6C1F7A52, 0x3E0B, 0x4B8D,
                                              {0x9A, 0x61, 0x2F, 0x5C, 0x0D, 0x84, 0xE7, 0xB3}};

namespace {

std::atomic<long> g_serverLocks{0};

class CspClassFactory final : public IClassFactory {
public:
    // The factory knows its product only through this pointer; a null result from it is reported
    // as E_OUTOFMEMORY.
    typedef ConfigurationServiceProvider* (*Create)();
    explicit CspClassFactory(Create create) : m_create(create) {}
    virtual ~CspClassFactory() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++m_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long left = --m_references;
        if (left == 0) delete this;
        return ULONG(left);
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (outer) return E_INVALIDARG; // no aggregation
        ConfigurationServiceProvider* provider = m_create();
        if (!provider) return E_OUTOFMEMORY;
        const HRESULT hr = provider->QueryInterface(iid, out);
        provider->Release(); // balances the count the object was created with
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
            ++g_serverLocks;
        else
            --g_serverLocks;
        return S_OK;
    }

private:
    std::atomic<long> m_references{1};
    Create m_create;
};

ConfigurationServiceProvider* NewTerminalSettingsProvider()
{
    return new (std::nothrow) TerminalSettingsProvider();
}

} // namespace

HRESULT CspGetClassObject(REFCLSID classId, REFIID iid, void** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!IsEqualCLSID(classId, CLSID_TerminalSettingsProvider)) return CLASS_E_CLASSNOTAVAILABLE;
    // The factory starts with a count of 1. A successful QueryInterface raises it to 2 and the
    // Release below leaves 1 for the client; with an unsupported iid the same Release brings it to
    // 0 and deletes the factory.
    CspClassFactory* factory = new (std::nothrow) CspClassFactory(NewTerminalSettingsProvider);
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

HRESULT CspCanUnloadNow()
{
    // Answers S_OK only when no provider is alive and no lock is held.
    return ConfigurationServiceProvider::LiveObjects() > 0 || g_serverLocks.load() > 0 ? S_FALSE : S_OK;
}
