// Scans written on a real serial line (a socat pty pair under serial_pty_rig.sh) reach the active session of
// the presentation manager as the translation rules turn them, with the scan sounds played through an audio
// task; scans that go nowhere sound bad and leave the scanner ready.
#include "frontend/scanner/SerialScanner.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/audio/oslAudioTask.h"
#include "foundation/charmap/charmapTestSupport.h"
#include "foundation/config/oslRepository.h"
#include "foundation/serial/oslSerialTestPeer.h"
#include "frontend/pmgr/PmgrTestSupport.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/scanner/ScanRules.h"

using consoletest::CapturePort;
using pmgrtest::WaitFor;

namespace {

// An audio task whose playing is a record of the sounds: everything before (the queue, the skip rule, the
// task's thread) is the real task's.
class SoundRecorder : public oslAudioTask {
public:
    explicit SoundRecorder(oslStatus* status) : oslAudioTask(status) {}
    oslStatus PlayNow(int32_t sound) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_sounds.push_back(sound);
        return OSL_OK;
    }
    oslStatus ConfigChanged(oslKey*) override { return OSL_OK; }
    std::vector<int32_t> Sounds()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_sounds;
    }
    void Forget()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_sounds.clear();
    }

private:
    std::mutex m_lock;
    std::vector<int32_t> m_sounds;
};

// A session that keeps the text of every scan, and that can be slow to take one: while held, the manager's
// thread waits inside the hand-over, as it would behind a busy session.
class ScanSession : public pmgrtest::RecordingSession {
public:
    explicit ScanSession(oslStatus* status) : RecordingSession(status)
    {
        m_holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~ScanSession() override
    {
        SetEvent(m_release);
        End();
        CloseHandle(m_holding);
        CloseHandle(m_release);
    }
    oslStatus QueueMsg(oslMessage* msg) override
    {
        if (m_hold.exchange(false) && dynamic_cast<ScannerMsg*>(msg)) {
            SetEvent(m_holding);
            WaitForSingleObject(m_release, 20000);
        }
        return RecordingSession::QueueMsg(msg);
    }
    oslStatus Handle(ScannerMsg* msg) override
    {
        {
            std::lock_guard<std::mutex> hold(m_textLock);
            m_texts.emplace_back(reinterpret_cast<const char16_t*>(msg->GetData()), msg->GetLength());
        }
        return RecordingSession::Handle(msg);
    }
    std::vector<std::u16string> Texts()
    {
        Drain();
        std::lock_guard<std::mutex> hold(m_textLock);
        return m_texts;
    }
    void HoldNextScan()
    {
        ResetEvent(m_holding);
        ResetEvent(m_release);
        m_hold = true;
    }
    bool WaitHolding() { return WaitForSingleObject(m_holding, 10000) == WAIT_OBJECT_0; }
    void Release() { SetEvent(m_release); }

private:
    std::atomic<bool> m_hold{false};
    HANDLE m_holding, m_release;
    std::mutex m_textLock;
    std::vector<std::u16string> m_texts;
};

const wchar_t kCases[] = L"SOFTWARE\\Vandelor\\Wbn\\Translate\\Cases";

void PutRule(int c, int r, const wchar_t* name, const wchar_t* text, DWORD word, bool isText)
{
    const std::wstring key = std::wstring(kCases) + L"\\" + std::to_wstring(c) + L"\\Rules\\" + std::to_wstring(r);
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    if (isText)
        RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    else
        RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), sizeof word);
    RegCloseKey(k);
}

class PtyScan : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (oslSerialTestPeer::Pairs() < 1)
            return;
        ASSERT_EQ(charmap_test::Restart(), OSL_OK);
        oslStatus status = OSL_OK;
        ASSERT_NE(oslRepository::GetInstance(&status), nullptr);
        s_console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(s_console, nullptr);
        s_port = new CapturePort(&status);
        ASSERT_EQ(s_console->SetPort(s_port), OSL_OK);
        ASSERT_EQ(s_console->Start(), OSL_OK);

        // The rules as the applet would leave them: every dash of a scan becomes a slash.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCases);
        PutRule(1, 1, L"TagSize", nullptr, 1, false);
        PutRule(1, 1, L"Tag", L"-", 0, true);
        PutRule(1, 1, L"Replace", L"/", 0, true);

        s_scanners = ScannerTask::GetInstance();
        ASSERT_NE(s_scanners, nullptr);
        s_sounds = new SoundRecorder(&status);
        ASSERT_EQ(status, OSL_OK);
        ASSERT_EQ(s_sounds->Start(), OSL_OK);
        ScannerTask::SetAudioTask(s_sounds);

        // COM1, the first device, read as UTF-8.
        oslSerialPort* port = oslSerialPort::Create(oslSerialPort::GetDeviceId(0), 8, 2, 0, 0, 0, 50, 500, 2048,
                                                    500, 5, 0, 0, &status);
        ASSERT_NE(port, nullptr);
        ASSERT_EQ(status, OSL_OK);
        s_scanner = new SerialScanner(port, CHMAP_UTF8, &status);
        ASSERT_EQ(status, OSL_OK);
        ASSERT_EQ(s_scanners->AddScanner(s_scanner), OSL_OK);
        ASSERT_EQ(s_scanners->Start(), OSL_OK);
        ASSERT_TRUE(WaitFor([port] { return port->IsOpen(); })) << "the scanner's thread opens its port";

        s_mgr = PresentationMgr::GetInstance(&status);
        ASSERT_NE(s_mgr, nullptr);
        ASSERT_EQ(s_mgr->Start(), OSL_OK);
        ASSERT_TRUE(WaitFor([] { return Scanner::IsReady(); })) << "the manager makes the scanners ready";
    }
    static void TearDownTestSuite()
    {
        if (s_mgr) {
            EXPECT_EQ(s_mgr->End(), OSL_OK);
            delete s_mgr;
            s_mgr = nullptr;
        }
        if (s_scanners) {
            EXPECT_EQ(s_scanners->End(), OSL_OK);
            delete s_scanners;   // and the scanner with its port
            s_scanners = nullptr;
        }
        ScannerTask::SetAudioTask(nullptr);
        if (s_sounds) {
            EXPECT_EQ(s_sounds->End(), OSL_OK);
            delete s_sounds;
            s_sounds = nullptr;
        }
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCases);
    }

    void SetUp() override
    {
        OLV_NEED_SERIAL_PAIRS(1);
        peer = std::make_unique<oslSerialTestPeer>(1);
        ASSERT_TRUE(peer->IsOpen());
        oslStatus status = OSL_OK;
        session = new ScanSession(&status);
        ASSERT_EQ(status, OSL_OK);
        ASSERT_EQ(session->Start(), OSL_OK);
        ASSERT_EQ(s_mgr->AddToSlot(1, session, SessionReceiversOf(session)), OSL_OK);
        ASSERT_EQ(s_mgr->ShowSessionFull(1), OSL_OK);
        ASSERT_EQ(s_mgr->GetActiveSession(), 1);
        Settle();
        s_sounds->Forget();
    }
    void TearDown() override
    {
        if (s_mgr)
            s_mgr->CloseAllSessions();   // deletes the session
        if (s_scanners)
            s_scanners->Open();
    }

    // Until the last scan was handled: the manager made the scanners ready again and the audio task has
    // nothing queued.
    static void Settle()
    {
        WaitFor([] { return Scanner::IsReady() && s_mgr->GetMsgCount() == 0 && s_sounds->GetMsgCount() == 0; });
        Sleep(50);
        WaitFor([] { return Scanner::IsReady() && s_mgr->GetMsgCount() == 0 && s_sounds->GetMsgCount() == 0; });
    }
    static bool WaitForSounds(const std::vector<int32_t>& expected)
    {
        return WaitFor([&] { return s_sounds->Sounds().size() >= expected.size(); }) &&
               s_sounds->Sounds() == expected;
    }

public:
    std::unique_ptr<oslSerialTestPeer> peer;
    ScanSession* session = nullptr;

    static oslConsoleTask* s_console;
    static CapturePort* s_port;
    static PresentationMgr* s_mgr;
    static ScannerTask* s_scanners;
    static SerialScanner* s_scanner;
    static SoundRecorder* s_sounds;
};

oslConsoleTask* PtyScan::s_console = nullptr;
CapturePort* PtyScan::s_port = nullptr;
PresentationMgr* PtyScan::s_mgr = nullptr;
ScannerTask* PtyScan::s_scanners = nullptr;
SerialScanner* PtyScan::s_scanner = nullptr;
SoundRecorder* PtyScan::s_sounds = nullptr;

TEST_F(PtyScan, AScanArrivesTranslatedWithOneGoodSound)
{
    s_port->Clear();
    ASSERT_TRUE(peer->Write("12-34-56"));
    ASSERT_TRUE(WaitFor([&] { return !session->Texts().empty(); }));
    Settle();
    EXPECT_EQ(session->Texts(), (std::vector<std::u16string>{u"12/34/56"}));
    EXPECT_EQ(s_sounds->Sounds(), (std::vector<int32_t>{OSL_SOUND_SCAN_ACCEPT}));
    EXPECT_TRUE(s_port->WaitForText("SerialScanner: found 2 instances of tag")) << s_port->Text();

    // The next scan is taken too: the scanner was made ready again. A scan no case matches arrives unchanged.
    ASSERT_TRUE(peer->Write("987"));
    ASSERT_TRUE(WaitFor([&] { return session->Texts().size() == 2; }));
    Settle();
    EXPECT_EQ(session->Texts().back(), u"987");
    EXPECT_EQ(s_sounds->Sounds(), (std::vector<int32_t>{OSL_SOUND_SCAN_ACCEPT, OSL_SOUND_SCAN_ACCEPT}));
}

TEST_F(PtyScan, ASecondScanBeforeReadyIsRejectedWithTheBadSound)
{
    session->HoldNextScan();
    ASSERT_TRUE(peer->Write("first"));
    ASSERT_TRUE(session->WaitHolding()) << "the manager hands the first scan over";
    EXPECT_FALSE(Scanner::IsReady());
    ASSERT_TRUE(peer->Write("second"));
    EXPECT_TRUE(WaitForSounds({OSL_SOUND_SCAN_REJECT}));
    // A third rejected scan of the same wait is not sounded again.
    ASSERT_TRUE(peer->Write("third"));
    Sleep(300);
    session->Release();
    ASSERT_TRUE(WaitFor([&] { return !session->Texts().empty(); }));
    Settle();
    EXPECT_EQ(session->Texts(), (std::vector<std::u16string>{u"first"}));
    // The first scan still gets its good sound once it has arrived.
    EXPECT_EQ(s_sounds->Sounds(), (std::vector<int32_t>{OSL_SOUND_SCAN_REJECT, OSL_SOUND_SCAN_ACCEPT}));
    EXPECT_TRUE(Scanner::IsReady());
}

TEST_F(PtyScan, ScansThatGoNowhereSoundBadAndLeaveTheScannerReady)
{
    struct Case {
        const char* name;
        void (*before)(PtyScan* test);
        std::string bytes;
        bool direct;          // handed to the scanner as one block instead of written on the line
        oslStatus status;     // of the scanner's handling, when direct
    };
    const Case cases[] = {
        {"no active session", [](PtyScan* t) { s_mgr->CloseAllSessions(); t->session = nullptr; }, "12-34", false,
         OSL_OK},
        {"bytes that are no UTF-8", nullptr, std::string("12\xff\xfe", 4), false, OSL_OK},
        {"longer than a scan can be", nullptr, std::string(kScanOutputUnits + 1, '7'), true, OSL_BAD_PARAMETER},
        {"unconvertible, as one block", nullptr, std::string("\xc3", 1), true, OSL_CORRUPT_DATA},
        {"scanners closed", [](PtyScan*) { s_scanners->Close(); }, "12-34", true, OSL_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!session) {
            SetUp();
            ASSERT_FALSE(HasFatalFailure());
        }
        s_sounds->Forget();
        if (c.before)
            c.before(this);
        if (c.direct) {
            auto* data = new uint8_t[c.bytes.size()];
            memcpy(data, c.bytes.data(), c.bytes.size());
            auto* msg = new oslSerialPort::SerialPortInputMsg(nullptr, data, static_cast<uint32_t>(c.bytes.size()));
            EXPECT_EQ(s_scanner->Handle(msg), c.status);
        } else {
            ASSERT_TRUE(peer->Write(c.bytes));
        }
        EXPECT_TRUE(WaitForSounds({OSL_SOUND_SCAN_REJECT})) << "sounds: " << s_sounds->Sounds().size();
        Settle();
        EXPECT_EQ(s_sounds->Sounds(), (std::vector<int32_t>{OSL_SOUND_SCAN_REJECT}));
        EXPECT_TRUE(Scanner::IsReady());
        if (session)
            EXPECT_TRUE(session->Texts().empty());
        s_scanners->Open();
    }
    // And the scanner takes the next scan.
    if (!session)
        SetUp();
    s_sounds->Forget();
    ASSERT_TRUE(peer->Write("1-2"));
    ASSERT_TRUE(WaitFor([&] { return !session->Texts().empty(); }));
    Settle();
    EXPECT_EQ(session->Texts(), (std::vector<std::u16string>{u"1/2"}));
    EXPECT_EQ(s_sounds->Sounds(), (std::vector<int32_t>{OSL_SOUND_SCAN_ACCEPT}));
}

}  // namespace
