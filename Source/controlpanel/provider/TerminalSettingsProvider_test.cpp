// Provisioning documents handed to OlvarenCpl.cpl's provider through the project's configuration manager:
// what they commit to the store, what queries answer, what the log holds, and what bad documents get.
#include "controlpanel/provider/CspTestSupport.h"

#include <gtest/gtest.h>

#include "controlpanel/provider/ConfigurationServiceProvider.h"
#include "controlpanel/provider/CspEncryption.h"
#include "controlpanel/provider/TerminalSettings.h"

namespace {

using csptest::Document;

// Goes into the documents as the ProvisioningPassword parm and into PeerEncrypted, so both sides
// work from the same password.
constexpr wchar_t kPassword[] = L"Pr0v-s3cret";

// Gives the tests below a clean store with two sessions of different kinds. The second argument of
// PutSession reappears in the store keys: session 1 is found under app.97 and session 2 under
// app.98.
class Provisioning : public ::testing::Test {
protected:
    void SetUp() override
    {
        csptest::CleanStart();
        csptest::PutSession(1, 97, 1); // ANSI
        csptest::PutSession(2, 98, 2); // Vorn
    }
    CspRunResult Run(const std::wstring& xml)
    {
        // A new manager for each document, so what a later run can see of an earlier one has to
        // come from the store. The returned document is compacted because the tests search it for
        // adjacent elements as one unbroken string.
        CspConfigManager manager = csptest::NewManager();
        CspRunResult r = manager.Process(xml);
        r.document = csptest::Compact(r.document);
        return r;
    }
    // The value goes into the attribute unescaped, so callers must not pass quotes, ampersands or
    // angle brackets.
    static std::wstring Parm(const wchar_t* name, const std::wstring& value)
    {
        return L"<parm name=\"" + std::wstring(name) + L"\" value=\"" + value + L"\"/>";
    }
    // The encrypted form made by the peer, not by the provider.
    static std::wstring PeerEncrypted(const std::wstring& password, const std::string& text)
    {
        // The key is derived with the project's KeyFromPassword and handed over as hexadecimal
        // text; the encryption itself is left to OpensslEnc.
        const std::string key =
            csptest::Narrow(CspEncryption::HexFromBytes(CspEncryption::KeyFromPassword(csptest::Narrow(password))));
        return csptest::Wide(csptest::OpensslEnc("aes-256-cbc", key, text, false));
    }
};

TEST_F(Provisioning, AnEncryptedTerminalNumberIsCommittedToTheSessionsParameterSet)
{
    // The same parm lands under a different key for each kind of session, so both kinds are run.
    const struct {
        unsigned session;
        const char* key;
    } cases[] = {{1, "app.97.ansi.termno"}, {2, "app.98.vorn.termno"}};
    for (const auto& c : cases) {
        // Repeats the fixture's setup inside the loop. Without it the second case would also find
        // the store entries and log lines of the first.
        csptest::CleanStart();
        csptest::PutSession(1, 97, 1);
        csptest::PutSession(2, 98, 2);
        const std::wstring cipher = PeerEncrypted(kPassword, "12");
        // The order of the parms matters. The password has to come before the encrypted value that
        // needs it, and SessNo before TermNo, because it selects the session the number belongs
        // to.
        const CspRunResult r = Run(Document(Parm(L"Version", L"1") + Parm(L"ProvisioningPassword", kPassword) +
                                            Parm(L"SessNo", std::to_wstring(c.session)) +
                                            Parm(L"encrypted_TermNo", cipher)));
        ASSERT_EQ(r.result, S_OK) << csptest::Narrow(r.failedAt + L": " + r.errorText);
        uint32_t termno = 0;
        // Checks the commit apart from the value, since StoredUint alone does not say that the
        // entry was committed.
        EXPECT_TRUE(csptest::Committed(c.key)) << c.key;
        ASSERT_TRUE(csptest::StoredUint(c.key, &termno));
        EXPECT_EQ(termno, 12u);
        // The password does not stay in the document, and never reaches the log; nor does the value.
        EXPECT_NE(r.document.find(L"<parm name=\"ProvisioningPassword\" value=\"\"/>"), std::wstring::npos)
            << csptest::Narrow(r.document);
        EXPECT_EQ(r.document.find(kPassword), std::wstring::npos);
        const std::string log = csptest::ReadLog();
        EXPECT_EQ(log.find(csptest::Narrow(kPassword)), std::string::npos) << log;
        EXPECT_EQ(log.find(csptest::Narrow(cipher)), std::string::npos) << log;
        // The names of the secret parms stay readable while their values are masked. Each line is
        // searched for on its own, so their order in the log is not checked.
        for (const char* line : {
                 "\t------- Orrim-Olvaren: BeginProcessing\r\n",
                 "\tOrrim-Olvaren HandleCharacteristic: [0: Orrim-Olvaren] Orrim-Olvaren\r\n",
                 "\tOrrim-Olvaren HandleParm: [Orrim-Olvaren] Version = 1\r\n",
                 "\tOrrim-Olvaren HandleParm: [Orrim-Olvaren] ProvisioningPassword = ********\r\n",
                 "\tOrrim-Olvaren HandleParm: [Orrim-Olvaren] encrypted_TermNo = ********\r\n",
                 "\tOrrim-Olvaren EndCharacteristic: [0: Orrim-Olvaren] Orrim-Olvaren\r\n",
                 "\tOrrim-Olvaren: EndProcessing\r\n",
             })
            EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
}

TEST_F(Provisioning, AWrongPasswordIsRefusedAndNothingIsCommitted)
{
    // The value is encrypted with kPassword while the document supplies another password. SessNo
    // and the radio address come first and are valid, so there is an earlier write that the
    // failure has to undo.
    const CspRunResult r =
        Run(Document(Parm(L"Version", L"1") + Parm(L"ProvisioningPassword", L"not-the-password") +
                     Parm(L"SessNo", L"1") + Parm(L"ZVv1RadAddr", L"33") +
                     Parm(L"encrypted_TermNo", PeerEncrypted(kPassword, "12"))));
    EXPECT_EQ(r.result, HRESULT(0x80070005));
    EXPECT_EQ(r.errorText, L"Error decrypting value.");
    // The failing parm is reported with its encrypted_ prefix, as it was written in the document.
    EXPECT_EQ(r.failedAt, L"parm encrypted_TermNo");
    EXPECT_FALSE(csptest::Committed("app.97.ansi.termno"));
    // The radio address before it was applied to the cache, and is not kept either.
    EXPECT_FALSE(csptest::Committed("cellular802.radioaddr"));
}

TEST_F(Provisioning, ADocumentThatFailsHalfWayCommitsNothingOneThatSucceedsCommitsAll)
{
    // SessNo appears twice on purpose. TermNo and AutoAnswer apply to session 1, and DevName after
    // the second SessNo applies to session 2, so one document writes to both sessions and to the
    // two radio addresses.
    const std::wstring good = Parm(L"SessNo", L"1") + Parm(L"TermNo", L"12") + Parm(L"AutoAnswer", L"olv-answer") +
                              Parm(L"ZVv1RadAddr", L"5") + Parm(L"ZVv2RadAddr", L"6") + Parm(L"SessNo", L"2") +
                              Parm(L"DevName", L"QPADEV0042");
    CspRunResult r = Run(Document(good + Parm(L"AutoAnswer", L"x"))); // a Vorn session has no auto answer
    EXPECT_EQ(r.result, E_INVALIDARG);
    EXPECT_EQ(r.failedAt, L"parm AutoAnswer");
    ASSERT_GE(r.steps.size(), 8u);
    // Leaves out the first step and the last two: with 10 steps, it checks indexes 1 to 7. These
    // parms were accepted one by one, although the run as a whole failed.
    for (size_t i = 1; i + 2 < r.steps.size(); ++i) EXPECT_EQ(r.steps[i].result, S_OK) << csptest::Narrow(r.steps[i].element);
    // One key for every setting the document wrote before it failed, across both sessions. None
    // may be committed.
    for (const char* key : {"app.97.ansi.termno", "app.97.ansi.xmitmode.autoanswer", "cellular802.radioaddr",
                            "udpzv.radioaddr", "app.98.host.protocol.tcpip.virtualdevicename"})
        EXPECT_FALSE(csptest::Committed(key)) << key;

    // The same parms without the failing one at the end, which shows that the rollback above was
    // caused by that parm alone.
    r = Run(Document(good));
    ASSERT_EQ(r.result, S_OK) << csptest::Narrow(r.failedAt);
    uint32_t v = 0;
    EXPECT_TRUE(csptest::StoredUint("app.97.ansi.termno", &v) && v == 12);
    EXPECT_TRUE(csptest::StoredUint("cellular802.radioaddr", &v) && v == 5);
    EXPECT_TRUE(csptest::StoredUint("udpzv.radioaddr", &v) && v == 6);
    for (const char* key : {"app.97.ansi.xmitmode.autoanswer", "app.98.host.protocol.tcpip.virtualdevicename"})
        EXPECT_TRUE(csptest::Committed(key)) << key;

    // What was committed reads back through queries of a later document (a new provider, session 1 again).
    r = Run(Document(Parm(L"ProvisioningPassword", kPassword) +
                     L"<parm-query name=\"SessNo\"/><parm-query name=\"TermNo\"/><parm-query name=\"AutoAnswer\"/>"
                     L"<parm-query name=\"ZVv1RadAddr\"/><parm-query name=\"ZVv2RadAddr\"/>"
                     L"<parm-query name=\"Version\"/><parm-query name=\"ProvisioningPassword\"/>"
                     L"<parm-query name=\"NoSuchParm\"/><parm-query name=\"encrypt_abc\"/>" +
                     Parm(L"SessNo", L"2") + L"<parm-query name=\"DevName\"/><parm-query name=\"TermNo\"/>"));
    ASSERT_EQ(r.result, S_OK) << csptest::Narrow(r.failedAt);
    // The encrypt_ query encrypts the rest of its own name, here "abc". Comparing it with the
    // peer's result works only if both give the same cipher text for the same password and text.
    const std::wstring abc = PeerEncrypted(kPassword, "abc");
    // The password is answered empty, and an unknown name becomes a noparm without failing the
    // run. TermNo of session 2 reads 1, although this test sets a number only for session 1.
    for (const std::wstring& answer : {
             L"<parm name=\"SessNo\" value=\"1\"/>" + Parm(L"TermNo", L"12"),
             Parm(L"AutoAnswer", L"olv-answer") + Parm(L"ZVv1RadAddr", L"5") + Parm(L"ZVv2RadAddr", L"6") +
                 Parm(L"Version", L"1") + Parm(L"ProvisioningPassword", L"") + L"<noparm name=\"NoSuchParm\"/>" +
                 Parm(L"encrypt_abc", abc),
             Parm(L"DevName", L"QPADEV0042") + Parm(L"TermNo", L"1"),
         })
        EXPECT_NE(r.document.find(answer), std::wstring::npos) << csptest::Narrow(answer) << "\n"
                                                               << csptest::Narrow(r.document);
}

TEST_F(Provisioning, ACharacteristicQueryAnswersVersionFirstThenTheParmsUpToTheFirstThatFails)
{
    // No SessNo is given, so the values go to session 1, as the SessNo answer below confirms.
    ASSERT_EQ(Run(Document(Parm(L"TermNo", L"21") + Parm(L"AutoAnswer", L"hi"))).result, S_OK);
    const CspRunResult r = Run(L"<wap-provisioningdoc><characteristic-query type=\"Orrim-Olvaren\" "
                               L"recursive=\"maybe\"/></wap-provisioningdoc>");
    EXPECT_EQ(r.result, E_INVALIDARG); // DevName belongs to Vorn sessions only
    // The closing tag directly after AutoAnswer is part of the expected text. It shows that the
    // query stopped at DevName and that neither radio address was answered after it.
    EXPECT_NE(r.document.find(L"<characteristic type=\"Orrim-Olvaren\" recursive=\"maybe\">" + Parm(L"Version", L"1") +
                              Parm(L"SessNo", L"1") + Parm(L"TermNo", L"21") + Parm(L"AutoAnswer", L"hi") +
                              L"</characteristic>"),
              std::wstring::npos)
        << csptest::Narrow(r.document);
    // A recursive attribute that is no truth value is logged and the query stays recursive.
    const std::string log = csptest::ReadLog();
    EXPECT_NE(log.find("\tHandleCharacteristicQuery: Unknown boolean string: maybe\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Orrim-Olvaren recursive=1\r\n"), std::string::npos) << log;
    // Clears the log so that the next search cannot match the first query. The sessions are gone
    // as well, so the run fails, but the log still shows that "FALSE" in capitals was read as
    // false.
    csptest::CleanStart();
    const std::wstring no = L"<characteristic-query type=\"Orrim-Olvaren\" recursive=\"FALSE\"/>";
    EXPECT_EQ(Run(L"<wap-provisioningdoc>" + no + L"</wap-provisioningdoc>").result, E_INVALIDARG); // no sessions
    EXPECT_NE(csptest::ReadLog().find("] Orrim-Olvaren recursive=0\r\n"), std::string::npos);
}

TEST_F(Provisioning, MalformedDocumentsGetTheirResultCodeAndCommitNothing)
{
    // A valid write of 7 to session 1 precedes the fault in every case. The check at the end of
    // the loop therefore tests that an accepted write is dropped, not merely that a bad one was
    // refused.
    const std::wstring before = Parm(L"SessNo", L"1") + Parm(L"TermNo", L"7");
    const std::wstring pw = Parm(L"ProvisioningPassword", kPassword);
    // The cases go from faults in single values to faults in the document's structure. Some sit
    // just past a limit: versions 0 and 2 lie on either side of the accepted 1, 3841 is one above
    // the highest terminal number, and 31 hexadecimal digits cannot form whole bytes.
    const struct {
        const char* what;
        std::wstring xml;
        // S_FALSE is a marker here, not an expected result: the loop then accepts any failure code
        // that comes with an error text.
        HRESULT code;
        const wchar_t* errorText; // null: not compared
    } cases[] = {
        {"secret_ name", Document(before + Parm(L"secret_TermNo", L"1")), HRESULT(0x8000FFFF),
         L"This parm needs adjusting to supply proper name and value."},
        {"encrypted_ before the password", Document(before + Parm(L"encrypted_TermNo", L"00")), HRESULT(0x80070005),
         L"Password needed for encrypted value."},
        {"encrypted_ not hexadecimal", Document(before + pw + Parm(L"encrypted_TermNo", L"zz")), HRESULT(0x80070005),
         L"Error decrypting value."},
        {"encrypted_ of 31 digits", Document(before + pw + Parm(L"encrypted_TermNo", std::wstring(31, L'a'))),
         HRESULT(0x80070005), L"Error decrypting value."},
        {"Version too new", Document(before + Parm(L"Version", L"2")), E_INVALIDARG,
         L"Not forward compatible, expected smaller number."},
        {"Version too old", Document(before + Parm(L"Version", L"0")), E_INVALIDARG,
         L"Not backward compatible, expected bigger number."},
        {"noparm Version", Document(before + L"<noparm name=\"Version\"/>"), HRESULT(0x86000011), L""},
        {"SessNo 9", Document(before + Parm(L"SessNo", L"9") + Parm(L"TermNo", L"8")), E_INVALIDARG, L""},
        {"noparm SessNo", Document(before + L"<noparm name=\"SessNo\"/>"), E_INVALIDARG, L""},
        {"TermNo with a leading space", Document(before + Parm(L"TermNo", L" 12")), E_INVALIDARG, L""},
        {"TermNo above 3840", Document(before + Parm(L"TermNo", L"3841")), E_FAIL, L""},
        {"noparm TermNo", Document(before + L"<noparm name=\"TermNo\"/>"), E_FAIL, L""},
        {"DevName of an ANSI session", Document(before + Parm(L"DevName", L"D1")), E_INVALIDARG, L""},
        {"unconfigured session", Document(before + Parm(L"SessNo", L"3") + Parm(L"TermNo", L"8")), E_INVALIDARG,
         L""},
        {"encrypt_ query without a password", Document(before + L"<parm-query name=\"encrypt_x\"/>"),
         HRESULT(0x8000FFFF), L"Password needed to encrypt text."},
        {"not well-formed", L"<wap-provisioningdoc><characteristic type=\"Orrim-Olvaren\">" + before, S_FALSE,
         nullptr},
        {"unknown element", Document(before + L"<parmx name=\"TermNo\"/>"), E_INVALIDARG, nullptr},
        {"parm without a name", Document(before + L"<parm value=\"1\"/>"), E_INVALIDARG, nullptr},
        {"elements inside a parm", Document(before + L"<parm name=\"TermNo\" value=\"1\"><parm name=\"x\"/></parm>"),
         E_INVALIDARG, nullptr},
        {"another provider's characteristic",
         L"<wap-provisioningdoc><characteristic type=\"Orrim-Olvaren\">" + before +
             L"</characteristic><characteristic type=\"Wi-Fi\"/></wap-provisioningdoc>",
         HRESULT(0x86000002), nullptr},
        {"deleting the provider's characteristic",
         L"<wap-provisioningdoc><characteristic type=\"Orrim-Olvaren\">" + before +
             L"</characteristic><nocharacteristic type=\"Orrim-Olvaren\"/></wap-provisioningdoc>",
         HRESULT(0x86000011), L""},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh store, so a terminal number committed by one could not be blamed
        // on the next.
        csptest::CleanStart();
        csptest::PutSession(1, 97, 1);
        csptest::PutSession(2, 98, 2);
        const CspRunResult r = Run(c.xml);
        if (c.code == S_FALSE) {
            EXPECT_TRUE(FAILED(r.result) && !r.errorText.empty()) << c.what; // the XML parser's own code and reason
        } else {
            EXPECT_EQ(r.result, c.code) << c.what << ": " << std::hex << r.result;
        }
        // An empty expected text is still compared and demands an empty message; only null skips
        // the check.
        if (c.errorText) {
            EXPECT_EQ(r.errorText, c.errorText) << c.what;
        }
        EXPECT_FALSE(csptest::Committed("app.97.ansi.termno")) << c.what;
    }
}

} // namespace

namespace {

// The accessor's number conversion, for each kind of value it may be handed.
TEST(TerminalSettingsValues, NumbersFromTextsAndIntegerVariants)
{
    csptest::CleanStart(L"detail");
    // The string is allocated here and passes to the case table with the returned variant; the
    // loop below frees it.
    const auto text = [](const wchar_t* t) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(t);
        return v;
    };
    // One integer that is negative, one of a narrow unsigned type, and a real number. The real is
    // refused for its type, and the 5 in its warning is the value of VT_R8; minus one has an
    // accepted type but no unsigned value.
    VARIANT minusOne, small, real;
    VariantInit(&minusOne);
    V_VT(&minusOne) = VT_I4;
    V_I4(&minusOne) = -1;
    VariantInit(&small);
    V_VT(&small) = VT_UI2;
    V_UI2(&small) = 5;
    VariantInit(&real);
    V_VT(&real) = VT_R8;
    V_R8(&real) = 1.5;
    // Digits are read up to the first other character, so "7x" gives 7. 4294967296 is one more
    // than 32 bits can hold and is cut to 0xFFFFFFFF instead of wrapping to 0. A text that does
    // not start with a digit, such as "+3" or the empty one, is refused with a warning.
    const struct {
        VARIANT value;
        HRESULT result;
        uint32_t number;
        const char* warning; // null: none
    } cases[] = {
        {text(L"12"), S_OK, 12, nullptr},
        {text(L"7x"), S_OK, 7, nullptr},
        {text(L"4294967296"), S_OK, 0xFFFFFFFFu, nullptr},
        {text(L"+3"), E_INVALIDARG, 0, "\tLabel: Unknown integer string: +3\r\n"},
        {text(L""), E_INVALIDARG, 0, "\tLabel: Unknown integer string: \r\n"},
        {small, S_OK, 5, nullptr},
        {minusOne, E_INVALIDARG, 0, "\tLabel: Could not interpret value.\r\n"},
        {real, E_INVALIDARG, 0, "\tLabel: Unhandled argument type (5).\r\n"},
    };
    TerminalSettings settings;
    for (const auto& c : cases) {
        // Removes the log before each value, so a warning found afterwards belongs to this value
        // and an expected silence can be checked as an empty log.
        DeleteFileW(CspLogFileName().c_str());
        uint32_t number = 0;
        EXPECT_EQ(settings.VariantToUnsigned(L"Label", &c.value, &number), c.result) << c.value.vt;
        // The number is compared only on success; the test makes no demand on the output after a
        // refusal.
        if (c.result == S_OK) {
            EXPECT_EQ(number, c.number);
        }
        const std::string log = csptest::ReadLog();
        if (c.warning) {
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        // The table is const, so a shallow copy is cleared in its place. It holds the same string
        // pointer, which means the entry's text is freed here and must not be read again.
        VARIANT copy = c.value;
        VariantClear(&copy);
    }
    uint32_t number = 0;
    // A null output and a null input are both refused. The variant small can still be used because
    // it holds a plain integer, with nothing that the loop could have freed.
    EXPECT_EQ(settings.VariantToUnsigned(L"Label", &small, nullptr), E_INVALIDARG);
    EXPECT_EQ(settings.VariantToUnsigned(L"Label", nullptr, &number), E_INVALIDARG);
}

TEST(CspErrorMessage, AFormatThatDoesNotFitGivesItselfBetweenGuillemets)
{
    // At 300 characters the argument is too long for the message whatever the format around it.
    const std::wstring longText(300, L'x');
    const ConfigurationServiceProvider::CspError fits(E_FAIL, L"value %u of %ls", 3u, L"four");
    EXPECT_EQ(fits.message, L"value 3 of four");
    const ConfigurationServiceProvider::CspError overlong(E_FAIL, L"too long: %ls", longText.c_str());
    // The message falls back to the unexpanded format, so the placeholder stays visible and the
    // long argument is left out.
    EXPECT_EQ(overlong.message, L"\u00abtoo long: %ls\u00bb");
    // The format itself is now too long as well: 153 characters with its placeholder. Only the
    // first 99 are kept, which makes 101 with the two guillemets.
    const std::wstring longFormat(150, L'f');
    EXPECT_EQ(ConfigurationServiceProvider::CspError(E_FAIL, (longFormat + L"%ls").c_str(), longText.c_str()).message,
              L"\u00ab" + longFormat.substr(0, 99) + L"\u00bb");
}

} // namespace
