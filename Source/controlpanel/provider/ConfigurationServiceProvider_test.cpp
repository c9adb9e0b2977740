// The provider's COM server and its interface called slot by slot, as the manager calls it, and the provider
// log's levels; all through OlvarenCpl.cpl.
#include "controlpanel/provider/CspTestSupport.h"

#include <gtest/gtest.h>

#include "controlpanel/provider/CspEncryption.h"

namespace {

// A provider of a freshly loaded library, with a document for the elements its handlers get.
class ProviderCalls : public ::testing::Test {
protected:
    // CreateProvider comes before CoCreateInstance because the manager initialises COM on its
    // first use, and the document cannot be created without that. The 97 given to session 1 is the
    // number under which the tests later find its TermNo, as in app.97.ansi.termno.
    void SetUp() override
    {
        csptest::CleanStart();
        csptest::PutSession(1, 97, 1);
        ASSERT_EQ(m_manager.CreateProvider(&m_provider), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CspXmlDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                   reinterpret_cast<void**>(&m_document)),
                  S_OK);
    }
    // GoogleTest also runs this after a failed assertion in SetUp, so each pointer may still be
    // null. The objects must go before m_manager is destroyed, since its destructor asks whether
    // the library may unload and then uninitialises COM.
    void TearDown() override
    {
        if (m_element) m_element->Release();
        if (m_document) m_document->Release();
        if (m_provider) m_provider->Release();
    }
    // The fixture keeps one element at a time and owns it: the pointer returned is borrowed and
    // dies with the next call, also one made inside Set, Query, Enter or Leave.
    IXMLDOMElement* Element(const wchar_t* tag)
    {
        if (m_element) m_element->Release();
        BSTR name = SysAllocString(tag);
        m_document->createElement(name, &m_element);
        SysFreeString(name);
        return m_element;
    }
    HRESULT Set(const wchar_t* name, const wchar_t* value, DWORD flags = CSP_FLAG_APPLY)
    {
        return m_provider->HandleParm(name, value, Element(L"parm"), L"Orrim-Olvaren", nullptr, flags);
    }
    // An answer that is not a string comes back as an empty text, the same as an empty answer. A
    // test that must tell failure from emptiness has to pass result.
    std::wstring Query(const wchar_t* name, HRESULT* result = nullptr)
    {
        VARIANT v;
        VariantInit(&v);
        const HRESULT hr = m_provider->HandleParmQuery(name, &v, Element(L"parm"), L"Orrim-Olvaren", nullptr, 1);
        if (result) *result = hr;
        std::wstring answer = V_VT(&v) == VT_BSTR && V_BSTR(&v) ? V_BSTR(&v) : L"";
        VariantClear(&v);
        return answer;
    }
    HRESULT Enter(const wchar_t* type) { return m_provider->HandleCharacteristic(type, Element(L"characteristic"), type); }
    HRESULT Leave(const wchar_t* type) { return m_provider->EndCharacteristic(type, Element(L"characteristic"), type); }
    // Reading takes the text away from the provider, so a second call gives "(null)" until another
    // failure sets a new one.
    std::wstring ErrorText()
    {
        BSTR text = nullptr;
        EXPECT_EQ(m_provider->GetErrorText(&text), S_OK);
        std::wstring out = text ? text : L"(null)";
        SysFreeString(text);
        return out;
    }

    CspConfigManager m_manager = csptest::NewManager();
    ICspProvider* m_provider = nullptr;
    IXMLDOMDocument* m_document = nullptr;
    IXMLDOMElement* m_element = nullptr;
};

TEST_F(ProviderCalls, TheComServerAnswersAndUnloadsOnlyWhenNothingIsHeld)
{
    // Starts as a non-null value, so that the null check after the refused call proves the library
    // cleared it.
    void* out = &out;
    EXPECT_EQ(m_manager.GetClassObject(IID_IUnknown, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_manager.GetClassObject(CLSID_TerminalSettingsProvider, IID_IClassFactory, nullptr), E_INVALIDARG);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(m_manager.GetClassObject(CLSID_TerminalSettingsProvider, IID_IClassFactory,
                                       reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
    EXPECT_EQ(factory->QueryInterface(IID_ICspProvider, &out), E_NOINTERFACE);
    // An outer object, which would ask for aggregation, is refused as a bad argument.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_ICspProvider, &out), E_INVALIDARG);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ICspProvider, nullptr), E_INVALIDARG);
    // The provider object made for this request must be gone again after the refusal, or the check
    // for S_OK further down would still count it.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);

    EXPECT_EQ(m_provider->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(m_provider->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
    DWORD word = 7;
    EXPECT_EQ(m_provider->Reserved3(nullptr), E_POINTER);
    EXPECT_EQ(m_provider->Reserved3(&word), S_OK);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(m_provider->Reserved4(), S_OK);
    EXPECT_EQ(m_provider->Reserved7(), E_UNEXPECTED);

    EXPECT_EQ(m_manager.CanUnloadNow(), S_FALSE);
    // The pointer is cleared as well, because TearDown would otherwise release the provider a
    // second time. The factory is still held at this point, yet the library answers S_OK: only
    // provider objects and server locks keep it loaded.
    m_provider->Release();
    m_provider = nullptr;
    EXPECT_EQ(m_manager.CanUnloadNow(), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(m_manager.CanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    EXPECT_EQ(m_manager.CanUnloadNow(), S_OK);
}

TEST_F(ProviderCalls, ReservedNamesVersionFlagsAndTheErrorText)
{
    // At the top level a foreign type is an error; inside the provider's own characteristic the
    // same type is merely answered with CSP_S_NOT_HANDLED.
    EXPECT_EQ(Enter(L"Wi-Fi"), CSP_E_WRONG_TYPE);
    EXPECT_EQ(m_provider->HandleNoCharacteristic(L"Orrim-Olvaren", Element(L"nocharacteristic"), L""),
              CSP_E_CANNOT_DELETE);
    ASSERT_EQ(Enter(L"orrim-olvaren"), S_OK); // the top level compares without case

    EXPECT_EQ(Set(L"Version", L"1", CSP_FLAG_APPLY | CSP_FLAG_REPORT), CSP_S_PROCESSED);
    EXPECT_EQ(ErrorText(), L"(null)");
    EXPECT_EQ(Set(L"Version", L"2", 0), S_OK); // only logged
    EXPECT_EQ(Query(L"Version"), L"1");
    // The number is read past the leading blank and the sign and ends at the first letter, so "
    // +2xyz" counts as 2. That is above the version the provider supports, and the lower-case name
    // is still taken as the reserved one.
    EXPECT_EQ(Set(L"version", L" +2xyz"), E_INVALIDARG);
    EXPECT_EQ(ErrorText(), L"Not forward compatible, expected smaller number.");
    EXPECT_EQ(ErrorText(), L"(null)");
    EXPECT_EQ(Query(L"Version"), L"2"); // the last value given, also a refused one
    EXPECT_EQ(m_provider->HandleNoParm(L"Version", Element(L"noparm"), L"", nullptr, 1), CSP_E_CANNOT_DELETE);

    // Without CSP_FLAG_APPLY the parm is answered with success but must not reach the store. The
    // check passes whether TermNo is absent or holds another number, as long as it is not 99.
    EXPECT_EQ(Set(L"TermNo", L"99", 0), S_OK);
    uint32_t v = 0;
    EXPECT_FALSE(csptest::StoredUint("app.97.ansi.termno", &v) && v == 99);

    // The password leaves the element's value empty and is never answered.
    IXMLDOMElement* parm = Element(L"parm");
    // The element is kept in a local here because its attribute is read afterwards; no helper that
    // makes a new element may run before that.
    EXPECT_EQ(m_provider->HandleParm(L"ProvisioningPassword", L"pw", parm, L"", nullptr, 1), S_OK);
    VARIANT attribute;
    VariantInit(&attribute);
    BSTR valueName = SysAllocString(L"value");
    ASSERT_EQ(parm->getAttribute(valueName, &attribute), S_OK);
    SysFreeString(valueName);
    EXPECT_EQ(std::wstring(V_BSTR(&attribute)), L"");
    VariantClear(&attribute);
    EXPECT_EQ(Query(L"ProvisioningPassword"), L"");

    // Outside a provisioning run each parm is committed at once.
    EXPECT_EQ(Set(L"TermNo", L"44abc"), S_OK); // digits followed by letters: the number of the digits
    EXPECT_TRUE(csptest::StoredUint("app.97.ansi.termno", &v) && v == 44);
    // Clearing the password is allowed, unlike clearing the version, and leaves the encryption
    // query below without a key.
    EXPECT_EQ(m_provider->HandleNoParm(L"ProvisioningPassword", Element(L"noparm"), L"", nullptr, 1), S_OK);
    HRESULT hr = S_OK;
    Query(L"encrypt_abc", &hr);
    EXPECT_EQ(hr, E_UNEXPECTED);
    EXPECT_EQ(ErrorText(), L"Password needed to encrypt text.");
}

TEST_F(ProviderCalls, NestedCharacteristicsSessionsAndClearedParms)
{
    ASSERT_EQ(Enter(L"Orrim-Olvaren"), S_OK);
    ASSERT_EQ(Set(L"ProvisioningPassword", L"pw"), S_OK);
    // A nested characteristic of the provider's own type is entered, but its parms are not the provider's.
    EXPECT_EQ(Enter(L"Orrim-Olvaren"), S_OK);
    EXPECT_EQ(Set(L"TermNo", L"5"), CSP_S_NOT_HANDLED);
    // Comparing with a second encryption works only because the same password and text give the
    // same cipher text each time.
    EXPECT_EQ(Query(L"encrypt_abc"), CspEncryption::EncryptText(L"pw", L"abc")); // at any depth
    EXPECT_EQ(Leave(L"Orrim-Olvaren"), S_OK);
    // Another type, or another case, is not entered: the parms after it are still at the provider's level.
    EXPECT_EQ(Enter(L"orrim-olvaren"), CSP_S_NOT_HANDLED);
    EXPECT_EQ(Enter(L"Wi-Fi"), CSP_S_NOT_HANDLED);
    EXPECT_EQ(m_provider->HandleNoCharacteristic(L"Wi-Fi", Element(L"nocharacteristic"), L""), CSP_S_NOT_HANDLED);
    EXPECT_EQ(m_provider->HandleCharacteristicQuery(L"Wi-Fi", Element(L"characteristic"), L"", nullptr, 1),
              CSP_S_NOT_HANDLED);
    // Proves the depth did not move: had one of the refused types been entered, this parm would be
    // answered with CSP_S_NOT_HANDLED, as the 5 was inside the nested characteristic.
    EXPECT_EQ(Set(L"TermNo", L"5"), S_OK);
    uint32_t v = 0;
    EXPECT_TRUE(csptest::StoredUint("app.97.ansi.termno", &v) && v == 5);

    // Choosing session 3 succeeds by itself; the missing parameter set shows only when a parm of
    // that session is written.
    EXPECT_EQ(Set(L"SessNo", L"3"), S_OK);
    EXPECT_EQ(Set(L"TermNo", L"6"), E_INVALIDARG); // session 3 has no parameter set
    EXPECT_EQ(Set(L"SessNo", L"9"), E_INVALIDARG);
    EXPECT_EQ(Query(L"SessNo"), L"9");
    EXPECT_EQ(Set(L"TermNo", L"6"), E_INVALIDARG); // session 9, refused, is still the one addressed
    EXPECT_EQ(Set(L"SessNo", L"1"), S_OK);
    EXPECT_EQ(Set(L"ZVv1RadAddr", L"3840"), S_OK);
    EXPECT_EQ(Set(L"ZVv2RadAddr", L"3841"), E_FAIL);
    EXPECT_EQ(Set(L"AutoAnswer", L"answer"), S_OK);
    EXPECT_EQ(Query(L"AutoAnswer"), L"answer");
    EXPECT_EQ(m_provider->HandleNoParm(L"AutoAnswer", Element(L"noparm"), L"", nullptr, 1), S_OK);
    // Clearing this parm stores a 0, which the check below reads back, while a cleared AutoAnswer
    // is answered as an empty text.
    EXPECT_EQ(m_provider->HandleNoParm(L"ZVv1RadAddr", Element(L"noparm"), L"", nullptr, 1), S_OK);
    EXPECT_EQ(Query(L"AutoAnswer"), L"");
    EXPECT_TRUE(csptest::StoredUint("cellular802.radioaddr", &v) && v == 0);
    // TermNo cannot be cleared, so the 5 stored earlier survives. Both attempts to write 6 were
    // refused too, which is why the new provider object reads 5 at the end.
    EXPECT_EQ(m_provider->HandleNoParm(L"TermNo", Element(L"noparm"), L"", nullptr, 1), E_FAIL);

    // A new provider object starts at session 1 again.
    EXPECT_EQ(Set(L"SessNo", L"3"), S_OK);
    m_provider->Release();
    ASSERT_EQ(m_manager.CreateProvider(&m_provider), S_OK);
    ASSERT_EQ(Enter(L"Orrim-Olvaren"), S_OK);
    EXPECT_EQ(Query(L"SessNo"), L"1");
    EXPECT_EQ(Query(L"TermNo"), L"5");
}

// ---- the log ----------------------------------------------------------------------------------------------------

TEST(ProviderLog, TheLevelSettingChoosesWhichLinesAreWritten)
{
    // Level names compare without case, as "DETAIL" shows. "information" lets the warning through
    // but not the detail line, and an unknown name such as "verbose" writes nothing, just like a
    // missing setting.
    const struct {
        const wchar_t* level; // null: no setting
        bool detail, warning;
    } cases[] = {
        {L"Warning", false, true}, {L"DETAIL", true, true}, {L"information", false, true},
        {L"error", false, false},  {L"none", false, false}, {L"verbose", false, false},
        {nullptr, false, false},
    };
    for (const auto& c : cases) {
        const std::string what = c.level ? csptest::Narrow(c.level) : "(none)";
        csptest::CleanStart(c.level);
        csptest::PutSession(1, 97, 1);
        // The level is read once per process: each case runs in a process of its own.
        const CspRunResult r =
            csptest::ProcessInOwnProcess(csptest::Document(L"<parm name=\"TermNo\" value=\"x1\"/>"));
        // "x1" has no leading digit, so the parm fails at every level; the level changes what is
        // logged, not the outcome.
        EXPECT_EQ(r.result, E_INVALIDARG) << what;
        const std::string log = csptest::ReadLog();
        EXPECT_EQ(log.find("\tOrrim-Olvaren HandleParm: [Orrim-Olvaren] TermNo = x1\r\n") != std::string::npos,
                  c.detail)
            << what << log;
        EXPECT_EQ(log.find("\tSetTerminalNumber: Unknown integer string: x1\r\n") != std::string::npos, c.warning)
            << what << log;
        // With nothing to write, the log file must not even be created.
        if (!c.detail && !c.warning) {
            EXPECT_EQ(GetFileAttributesW(CspLogFileName().c_str()), INVALID_FILE_ATTRIBUTES) << what;
        }
    }
}

TEST(ProviderLog, LinesAreStampedOverlongOnesReplacedAndADeletedFileMadeAgain)
{
    csptest::CleanStart(L"detail");
    csptest::PutSession(1, 97, 1);
    CspConfigManager manager = csptest::NewManager();
    // The plain text is " 12" with a leading blank, which the TermNo conversion refuses although
    // the version accepts one. The refusal is wanted here, as it is the moment the value could
    // leak into the log.
    const std::wstring cipher = L"<parm name=\"ProvisioningPassword\" value=\"pw\"/><parm name=\"encrypted_TermNo\" "
                                L"value=\"" + CspEncryption::EncryptText(L"pw", L" 12") + L"\"/>";
    CspRunResult r = manager.Process(csptest::Document(cipher));
    EXPECT_EQ(r.result, E_INVALIDARG);
    std::string log = csptest::ReadLog();
    // A value that arrived encrypted is not shown by the conversion that refuses it.
    EXPECT_NE(log.find("\tSetTerminalNumber: Unknown integer string: ********\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(" 12\r\n"), std::string::npos) << log;
    // "MM/dd/yyyy HH:mm:ss" and a TAB before every message.
    size_t lines = 0;
    // Each turn starts at the first character of a line: 19 characters of date and time, then the
    // TAB at index 19.
    for (size_t at = 0; at < log.size(); at = log.find("\r\n", at) + 2, ++lines) {
        const std::string stamp = log.substr(at, 20);
        EXPECT_TRUE(stamp.size() == 20 && stamp[2] == '/' && stamp[5] == '/' && stamp[10] == ' ' && stamp[13] == ':' &&
                    stamp[16] == ':' && stamp[19] == '\t')
            << stamp;
        // Needed before the loop steps on: adding 2 to npos wraps round to 1, and the loop would
        // start again near the beginning.
        if (log.find("\r\n", at) == std::string::npos) break;
    }
    EXPECT_GE(lines, 6u);

    ICspProvider* provider = nullptr;
    ASSERT_EQ(manager.CreateProvider(&provider), S_OK);
    // Used as name, value and path, the 99 characters make 297 in one line. That is too long to
    // format, so a fixed line replaces it, while the call itself still succeeds.
    const std::wstring longText(99, L'n');
    EXPECT_EQ(provider->HandleParm(longText.c_str(), longText.c_str(), nullptr, longText.c_str(), nullptr, 0), S_OK);
    log = csptest::ReadLog();
    EXPECT_NE(log.find("\tDebugLog: Formatting error.\r\n"), std::string::npos) << log;
    ASSERT_TRUE(DeleteFileW(CspLogFileName().c_str()));
    // The line shows the depth before entering, 0, and the path "p". Logging it has to create the
    // file anew, since it was deleted just above.
    EXPECT_EQ(provider->HandleCharacteristic(L"Orrim-Olvaren", nullptr, L"p"), S_OK);
    log = csptest::ReadLog();
    EXPECT_NE(log.find("\tOrrim-Olvaren HandleCharacteristic: [0: p] Orrim-Olvaren\r\n"), std::string::npos) << log;
    // Released before the manager leaves scope, because a live provider would make its destructor
    // keep the library loaded.
    provider->Release();
}

} // namespace
