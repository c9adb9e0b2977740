// The project's stand-in for the handheld's device-management configuration manager (the desktop has none).
// It loads a provider library as an in-process COM server (DllGetClassObject by name, no registration), parses
// a provisioning document with the platform's XML DOM (msxml), checks its shape before anything is applied, and
// hands every element inside a characteristic of the provider's type to one provider object, in document
// order, between BeginProcessing and EndProcessing. Queries are answered in the document: a parm-query becomes
// the parm (or noparm) it asked for, a characteristic-query the characteristic with the provider's parms.
// Processing stops at the first failing element.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "controlpanel/provider/CspProviderIntf.h"

// The platform's XML DOM document class the manager parses with (msxml 3.0).
extern const CLSID CLSID_CspXmlDocument;

struct CspStep {
    std::wstring element; // tag and name or type, as "parm TermNo"
    HRESULT result;
};

struct CspRunResult {
    HRESULT result = S_OK;       // S_OK, or the first failure (of the document's shape or of a handler)
    std::wstring errorText;      // the provider's error text for that failure, or the manager's own
    std::wstring failedAt;       // the element that failed, as in steps
    std::wstring document;       // the document after processing, query answers filled in
    std::vector<CspStep> steps;  // every provider call made for an element, in order
};

class CspConfigManager {
public:
    // The library that serves class classId for the characteristic type.
    CspConfigManager(const std::wstring& libraryPath, const CLSID& classId, const std::wstring& type);
    ~CspConfigManager();
    CspConfigManager(const CspConfigManager&) = delete;
    CspConfigManager& operator=(const CspConfigManager&) = delete;

    // Loads the library and COM; S_OK, or why not.
    HRESULT Start();
    // Processes one document with a new provider object.
    CspRunResult Process(const std::wstring& xml);
    // A new provider object of the library (for calls of its interface one by one); the caller releases it.
    HRESULT CreateProvider(ICspProvider** provider);
    // The library's own answer to whether it may be unloaded.
    HRESULT CanUnloadNow();
    // The library's class-object export, as the manager calls it.
    HRESULT GetClassObject(const CLSID& classId, const IID& iid, void** out);

    // The deepest nesting of characteristics a document may have.
    static constexpr int kMaxDepth = 16;

private:
    typedef HRESULT(WINAPI* GetClassObjectFn)(REFCLSID, REFIID, void**);
    typedef HRESULT(WINAPI* CanUnloadNowFn)();

    std::wstring m_libraryPath;
    CLSID m_classId;
    std::wstring m_type;
    HMODULE m_library = nullptr;
    GetClassObjectFn m_getClassObject = nullptr;
    CanUnloadNowFn m_canUnloadNow = nullptr;
    bool m_comStarted = false;
};
