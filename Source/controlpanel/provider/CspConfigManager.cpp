/*
 * Plays the manager for one provider library: loads it, creates providers through its class
 * factory, and runs a provisioning document through one of them. Process parses the XML, lets
 * ShapeCheck refuse a malformed document before a provider exists, and then has Run walk the
 * elements in document order between BeginProcessing and EndProcessing. Queries are answered by
 * replacing their elements in the same DOM, whose text becomes the result. The walk stops at the
 * first failure, and Step keeps its code, place and error text in the CspRunResult. Start loads
 * the library on first use.
 */
#include "controlpanel/provider/CspConfigManager.h"

#include <atomic>
#include <utility>

// {F5078F32-C551-11D3-89B9-0000F81FE221}
const CLSID CLSID_CspXmlDocument = {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};

namespace {

// A COM pointer owned for one scope.
template <class T>
class Com {
public:
    Com() = default;
    explicit Com(T* p) : m_p(p) {}
    ~Com() { reset(); }
    // Moving empties the source, so the reference is released once. ChildElements relies on this
    // to keep these pointers in a vector, as copying is forbidden.
    Com(Com&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    void reset()
    {
        if (m_p) m_p->Release();
        m_p = nullptr;
    }
    // Releases the old pointer first, because a COM call writes its result over the slot without
    // looking at what was there.
    T** out()
    {
        reset();
        return &m_p;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// Owns one BSTR. The length comes from the string's own prefix and not from a terminator, so
// embedded null characters survive in both directions.
class Bstr {
public:
    explicit Bstr(const std::wstring& text) : m_value(SysAllocStringLen(text.data(), UINT(text.size()))) {}
    Bstr() = default;
    ~Bstr() { SysFreeString(m_value); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_value; }
    BSTR* out()
    {
        SysFreeString(m_value);
        m_value = nullptr;
        return &m_value;
    }
    std::wstring text() const { return m_value ? std::wstring(m_value, SysStringLen(m_value)) : std::wstring(); }
    // For values that may be secret (a provisioning password).
    void wipe()
    {
        if (m_value) SecureZeroMemory(m_value, SysStringLen(m_value) * sizeof(wchar_t));
    }

private:
    BSTR m_value = nullptr;
};

// The object the manager hands to BeginProcessing; it only counts its references.
class ProcessingCallback final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++m_references); }
    // Reaching zero deletes nothing: the object is a local of Process, which must outlive every
    // reference the provider holds.
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--m_references); }
    long References() const { return m_references; }

private:
    std::atomic<long> m_references{1};
};

// The fixed locale 1033 keeps the result independent of the user's language settings.
bool SameType(const std::wstring& a, const std::wstring& b)
{
    return CompareStringW(MAKELCID(1033, SORT_DEFAULT), NORM_IGNORECASE, a.c_str(), int(a.size()), b.c_str(),
                          int(b.size())) == CSTR_EQUAL;
}

std::wstring TagOf(IXMLDOMElement* element)
{
    Bstr tag;
    element->get_tagName(tag.out());
    return tag.text();
}

// The attribute's text; false when the element has no such attribute.
bool AttributeOf(IXMLDOMElement* element, const wchar_t* name, std::wstring* value)
{
    Bstr attribute(name);
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = element->getAttribute(attribute.get(), &v);
    const bool present = hr == S_OK && V_VT(&v) == VT_BSTR;
    // A null BSTR is a valid empty string, so the attribute counts as present with an empty value.
    if (present && value) value->assign(V_BSTR(&v) ? V_BSTR(&v) : L"", V_BSTR(&v) ? SysStringLen(V_BSTR(&v)) : 0);
    // The text may be a password, so this copy is overwritten before it is freed; the caller's
    // string is then the one left to wipe.
    if (present && V_BSTR(&v)) SecureZeroMemory(V_BSTR(&v), SysStringLen(V_BSTR(&v)) * sizeof(wchar_t));
    VariantClear(&v);
    return present;
}

HRESULT SetAttribute(IXMLDOMElement* element, const wchar_t* name, const std::wstring& text)
{
    Bstr attribute(name);
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(text.data(), UINT(text.size()));
    const HRESULT hr = element->setAttribute(attribute.get(), v);
    VariantClear(&v);
    return hr;
}

// Collects the element children and skips text, comments and other nodes. The result is a snapshot
// holding its own references, which matters because the DOM's node list is live and Run replaces
// query elements while it goes through the children. A list that cannot be read gives an empty
// result.
std::vector<Com<IXMLDOMElement>> ChildElements(IXMLDOMNode* node)
{
    std::vector<Com<IXMLDOMElement>> children;
    Com<IXMLDOMNodeList> list;
    long count = 0;
    if (FAILED(node->get_childNodes(list.out())) || !list || FAILED(list->get_length(&count))) return children;
    for (long i = 0; i < count; ++i) {
        Com<IXMLDOMNode> child;
        DOMNodeType type;
        if (FAILED(list->get_item(i, child.out())) || !child || FAILED(child->get_nodeType(&type)) ||
            type != NODE_ELEMENT)
            continue;
        Com<IXMLDOMElement> element;
        if (SUCCEEDED(child->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.out()))) && element)
            children.push_back(std::move(element));
    }
    return children;
}

// One document's walk over one provider.
class Run {
public:
    Run(IXMLDOMDocument* document, ICspProvider* provider, CspRunResult& result)
        : m_document(document), m_provider(provider), m_result(result)
    {
    }

    // Processes one element; false when processing stops.
    bool Element(IXMLDOMElement* parent, IXMLDOMElement* element, const std::wstring& path)
    {
        const std::wstring tag = TagOf(element);
        std::wstring name, value;
        if (tag == L"characteristic") {
            AttributeOf(element, L"type", &name);
            // The path joins the types with slashes: "A" at the top stays "A", and "B" inside it
            // becomes "A/B". Parms get the path of the characteristic around them.
            const std::wstring inner = path.empty() ? name : path + L"/" + name;
            const HRESULT hr = m_provider->HandleCharacteristic(name.c_str(), element, inner.c_str());
            // CSP_S_NOT_HANDLED is a success code and passes this check, so the next line has to
            // sort it out. Skipping the children also skips EndCharacteristic, which keeps enter
            // and leave calls paired.
            if (!Step(tag, name, hr)) return false;
            if (hr == CSP_S_NOT_HANDLED) return true; // not entered: nothing inside it reaches the provider
            for (auto& child : ChildElements(element))
                if (!Element(element, child.get(), inner)) return false;
            return Step(L"end " + tag, name, m_provider->EndCharacteristic(name.c_str(), element, inner.c_str()));
        }
        if (tag == L"nocharacteristic") {
            AttributeOf(element, L"type", &name);
            const std::wstring inner = path.empty() ? name : path + L"/" + name;
            return Step(tag, name, m_provider->HandleNoCharacteristic(name.c_str(), element, inner.c_str()));
        }
        if (tag == L"characteristic-query") return CharacteristicQuery(parent, element, path);
        AttributeOf(element, L"name", &name);
        if (tag == L"parm") {
            AttributeOf(element, L"value", &value);
            Bstr secret(value); // the value may be a password: wiped once the provider has it
            // The BSTR has its own copy by now, so the string is cleared before the call and only
            // the BSTR is left to wipe afterwards.
            SecureZeroMemory(value.data(), value.size() * sizeof(wchar_t));
            const HRESULT hr = m_provider->HandleParm(name.c_str(), secret.get() ? secret.get() : L"", element,
                                                      path.c_str(), nullptr, CSP_FLAG_APPLY);
            secret.wipe();
            return Step(tag, name, hr);
        }
        if (tag == L"noparm")
            return Step(tag, name, m_provider->HandleNoParm(name.c_str(), element, path.c_str(), nullptr, CSP_FLAG_APPLY));
        // ShapeCheck has let through only the six known tags, so what is left here can only be a
        // parm-query.
        return ParmQuery(parent, element, name, path);
    }

private:
    // Turns the query into its answer: a parm with name and value, or a noparm with the name alone
    // when the provider does not handle it. The provider's answer and the change to the DOM are
    // recorded as separate steps, so a failure shows which of them went wrong.
    bool ParmQuery(IXMLDOMElement* parent, IXMLDOMElement* query, const std::wstring& name, const std::wstring& path)
    {
        VARIANT v;
        VariantInit(&v);
        const HRESULT hr = m_provider->HandleParmQuery(name.c_str(), &v, query, path.c_str(), nullptr, CSP_FLAG_APPLY);
        std::wstring answer;
        if (V_VT(&v) == VT_BSTR && V_BSTR(&v)) answer.assign(V_BSTR(&v), SysStringLen(V_BSTR(&v)));
        VariantClear(&v);
        if (!Step(L"parm-query", name, hr)) return false;
        Com<IXMLDOMElement> reply;
        HRESULT dom = Create(hr == CSP_S_NOT_HANDLED ? L"noparm" : L"parm", reply);
        if (SUCCEEDED(dom)) dom = SetAttribute(reply.get(), L"name", name);
        if (SUCCEEDED(dom) && hr != CSP_S_NOT_HANDLED) dom = SetAttribute(reply.get(), L"value", answer);
        if (SUCCEEDED(dom)) dom = Replace(parent, query, reply.get());
        return Step(L"parm-query answer", name, dom);
    }

    // Unlike a parm query, this one puts the answer element into the document first and then asks
    // the provider to fill it in place. When the provider fails, the new characteristic therefore
    // stays in the document with whatever it had received.
    bool CharacteristicQuery(IXMLDOMElement* parent, IXMLDOMElement* query, const std::wstring& path)
    {
        std::wstring type, recursive;
        AttributeOf(query, L"type", &type);
        Com<IXMLDOMElement> answer;
        HRESULT dom = Create(L"characteristic", answer);
        if (SUCCEEDED(dom)) dom = SetAttribute(answer.get(), L"type", type);
        if (SUCCEEDED(dom) && AttributeOf(query, L"recursive", &recursive))
            dom = SetAttribute(answer.get(), L"recursive", recursive);
        if (SUCCEEDED(dom)) dom = Replace(parent, query, answer.get());
        if (!Step(L"characteristic-query element", type, dom)) return false;
        return Step(L"characteristic-query", type,
                    m_provider->HandleCharacteristicQuery(type.c_str(), answer.get(), path.c_str(), nullptr,
                                                          CSP_FLAG_APPLY));
    }

    HRESULT Create(const wchar_t* tag, Com<IXMLDOMElement>& element)
    {
        Bstr name(tag);
        return m_document->createElement(name.get(), element.out());
    }

    static HRESULT Replace(IXMLDOMElement* parent, IXMLDOMElement* old, IXMLDOMElement* replacement)
    {
        Com<IXMLDOMNode> removed;
        return parent->replaceChild(replacement, old, removed.out());
    }

    // Records every step, also the successful ones. On failure the caller must stop, as a later
    // failure would overwrite the code and place kept here. The error text is fetched at once,
    // since it belongs to the provider and is gone when the provider is released.
    bool Step(const std::wstring& tag, const std::wstring& name, HRESULT hr)
    {
        m_result.steps.push_back({tag + L" " + name, hr});
        if (SUCCEEDED(hr)) return true;
        m_result.result = hr;
        m_result.failedAt = tag + L" " + name;
        Bstr text;
        if (SUCCEEDED(m_provider->GetErrorText(text.out()))) m_result.errorText = text.text();
        return false;
    }

    IXMLDOMDocument* m_document;
    ICspProvider* m_provider;
    CspRunResult& m_result;
};

// The document's shape, checked before any of it is applied.
class ShapeCheck {
public:
    explicit ShapeCheck(const std::wstring& type) : m_type(type) {}

    HRESULT Document(IXMLDOMElement* root, std::wstring* error)
    {
        if (TagOf(root) != L"wap-provisioningdoc") return Fail(error, L"The document is not a wap-provisioningdoc.");
        for (auto& child : ChildElements(root)) {
            const std::wstring tag = TagOf(child.get());
            if (tag != L"characteristic" && tag != L"nocharacteristic" && tag != L"characteristic-query")
                return Fail(error, L"Unexpected element <" + tag + L"> in the document.");
            std::wstring type;
            // The whole subtree is checked before the type is compared, so a malformed element is
            // reported ahead of an unknown provider type.
            if (HRESULT hr = Element(child.get(), 1, error); FAILED(hr)) return hr;
            AttributeOf(child.get(), L"type", &type);
            // The type is compared for the top level only; nested types are left for the provider
            // to accept or pass over.
            if (!SameType(type, m_type)) {
                *error = L"No provider for the characteristic type \"" + type + L"\".";
                return CSP_E_WRONG_TYPE;
            }
        }
        return S_OK;
    }

private:
    HRESULT Element(IXMLDOMElement* element, int depth, std::wstring* error)
    {
        const std::wstring tag = TagOf(element);
        const bool characteristic = tag == L"characteristic" || tag == L"nocharacteristic" ||
                                    tag == L"characteristic-query";
        const bool parm = tag == L"parm" || tag == L"noparm" || tag == L"parm-query";
        if (!characteristic && !parm) return Fail(error, L"Unknown element <" + tag + L">.");
        std::wstring key;
        if (!AttributeOf(element, characteristic ? L"type" : L"name", &key) || key.empty())
            return Fail(error, L"<" + tag + L"> without its " + (characteristic ? L"type." : L"name."));
        // Tested before the children are read, which also bounds the recursion. Top-level elements
        // have depth 1 and parms count as a level too, so a parm inside a characteristic at depth
        // kMaxDepth is already refused.
        if (depth > CspConfigManager::kMaxDepth) return Fail(error, L"Characteristics nested too deeply.");
        auto children = ChildElements(element);
        if (tag != L"characteristic" && !children.empty())
            return Fail(error, L"<" + tag + L"> cannot hold elements.");
        for (auto& child : children)
            if (HRESULT hr = Element(child.get(), depth + 1, error); FAILED(hr)) return hr;
        return S_OK;
    }

    static HRESULT Fail(std::wstring* error, const std::wstring& text)
    {
        *error = text;
        return E_INVALIDARG;
    }

    std::wstring m_type;
};

} // namespace

CspConfigManager::CspConfigManager(const std::wstring& libraryPath, const CLSID& classId, const std::wstring& type)
    : m_libraryPath(libraryPath), m_classId(classId), m_type(type)
{
}

CspConfigManager::~CspConfigManager()
{
    // The library goes when it says it may; an object someone still holds keeps it.
    if (m_library && (!m_canUnloadNow || m_canUnloadNow() == S_OK)) FreeLibrary(m_library);
    // Follows the unloading, so that COM is still up while the library leaves. CoUninitialize has
    // to run on the thread that called Start, which means the manager must be destroyed there.
    if (m_comStarted) CoUninitialize();
}

HRESULT CspConfigManager::Start()
{
    if (!m_comStarted && !m_library) {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // A thread already in the multi-threaded apartment can use the DOM as it is.
        if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return hr;
        // S_FALSE, meaning COM was already initialised on this thread, counts as success and also
        // needs its CoUninitialize. The changed-mode error must not be balanced, so the flag stays
        // false for it.
        m_comStarted = SUCCEEDED(hr);
    }
    if (m_library) return S_OK;
    m_library = LoadLibraryW(m_libraryPath.c_str());
    if (!m_library) return HRESULT_FROM_WIN32(GetLastError());
    m_getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(m_library, "DllGetClassObject")));
    m_canUnloadNow =
        reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void*>(GetProcAddress(m_library, "DllCanUnloadNow")));
    return m_getClassObject && m_canUnloadNow ? S_OK : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

HRESULT CspConfigManager::GetClassObject(const CLSID& classId, const IID& iid, void** out)
{
    if (HRESULT hr = Start(); FAILED(hr)) return hr;
    return m_getClassObject(classId, iid, out);
}

HRESULT CspConfigManager::CanUnloadNow()
{
    if (HRESULT hr = Start(); FAILED(hr)) return hr;
    return m_canUnloadNow();
}

// The factory is released on return; the caller owns the reference in provider and must release it
// before the manager goes, or the library stays loaded.
HRESULT CspConfigManager::CreateProvider(ICspProvider** provider)
{
    if (!provider) return E_POINTER;
    *provider = nullptr;
    Com<IClassFactory> factory;
    HRESULT hr = GetClassObject(m_classId, IID_IClassFactory, reinterpret_cast<void**>(factory.out()));
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, IID_ICspProvider, reinterpret_cast<void**>(provider));
}

CspRunResult CspConfigManager::Process(const std::wstring& xml)
{
    CspRunResult result;
    if ((result.result = Start()) != S_OK) return result;
    Com<IXMLDOMDocument> document;
    result.result = CoCreateInstance(CLSID_CspXmlDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                     reinterpret_cast<void**>(document.out()));
    if (FAILED(result.result)) {
        result.errorText = L"The XML DOM is not available.";
        return result;
    }
    // A provisioning document is read as it stands: no DTD, no external entities, nothing fetched.
    document->put_async(VARIANT_FALSE);
    document->put_validateOnParse(VARIANT_FALSE);
    document->put_resolveExternals(VARIANT_FALSE);
    Bstr text(xml);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT parse = document->loadXML(text.get(), &loaded);
    // The BSTR copy of the document may hold passwords and is not needed once parsed.
    text.wipe();
    if (FAILED(parse) || loaded != VARIANT_TRUE) {
        Com<IXMLDOMParseError> error;
        long code = 0;
        Bstr reason;
        if (SUCCEEDED(document->get_parseError(error.out())) && error) {
            error->get_errorCode(&code);
            error->get_reason(reason.out());
        }
        // The parser's own code is used only when it is a failure code; otherwise a document that
        // did not load would be reported as a success.
        result.result = FAILED(code) ? HRESULT(code) : E_INVALIDARG;
        result.errorText = reason.text();
        return result;
    }
    Com<IXMLDOMElement> root;
    if (FAILED(document->get_documentElement(root.out())) || !root) {
        result.result = E_INVALIDARG;
        result.errorText = L"The document is empty.";
        return result;
    }
    // Runs before the provider is created, so a badly shaped document applies nothing, not even
    // the parms ahead of the mistake.
    if ((result.result = ShapeCheck(m_type).Document(root.get(), &result.errorText)) != S_OK) return result;

    Com<ICspProvider> provider;
    if ((result.result = CreateProvider(provider.out())) != S_OK) return result;
    ProcessingCallback callback;
    provider->BeginProcessing(&callback);
    Run run(document.get(), provider.get(), result);
    for (auto& child : ChildElements(root.get()))
        if (!run.Element(root.get(), child.get(), L"")) break;
    // Called after a failed walk as well, because the provider holds its writes back and needs the
    // end of the run to keep or drop them.
    const HRESULT end = provider->EndProcessing();
    // A failure from the walk comes first and is left as it is. Only when every step succeeded
    // does a failing end, such as writes that could not be kept, become the result.
    if (FAILED(end) && SUCCEEDED(result.result)) {
        result.result = end;
        result.failedAt = L"EndProcessing";
        Bstr errorText;
        if (SUCCEEDED(provider->GetErrorText(errorText.out()))) result.errorText = errorText.text();
    }
    // Must happen while callback still exists. Locals are destroyed in reverse order, so without
    // this line the callback would go before a provider that may still hold it.
    provider.reset();
    Bstr out;
    // Filled after a failed run too; the document then shows the queries answered up to that
    // point.
    if (SUCCEEDED(document->get_xml(out.out()))) result.document = out.text();
    return result;
}
