/*
 * Holds the switches all scanners share and passes one call on to every scanner in the task's
 * list. The task is created on first use and owns its scanners through the list items; Open, Close
 * and Ready change a shared switch, then walk the list under the task's mutex. Scans travel the
 * other way: a scanner calls DeliverScan, which clears ready and sends a ScannerMsg to the
 * registered receiver, and ready stays clear until ScannerTask::Ready sets it again.
 */
#include "frontend/scanner/Scanner.h"

#include <mutex>
#include <new>

#include "foundation/audio/WinAudioTask.h"

std::atomic<bool> Scanner::s_enabled{true};
std::atomic<bool> Scanner::s_ready{false};
std::atomic<bool> Scanner::s_soundPlayed{false};

namespace {

std::recursive_mutex g_taskLock;   // guards g_task; re-entered when a failed new task is deleted
ScannerTask* g_task = nullptr;
std::atomic<oslAudioTask*> g_audio{nullptr};

// The receiver is registered and released on the presentation manager's thread and read by every scanner's
// thread: the lock is held while a scan is handed over, so a receiver being released never gets one after.
std::mutex g_receiverLock;   // guards g_receiver
ScannerMsg::Receiver* g_receiver = nullptr;

}  // namespace

// ---- Scanner --------------------------------------------------------------------------------------------------

Scanner::Scanner(int32_t priorityClass, const char* name, oslStatus* status) : oslThread(priorityClass, 0, name)
{
    m_mutex = oslMutex::Create(status);
    // An error the base class already reported is kept; out of memory is filled in only over
    // OSL_OK.
    if (!m_mutex && *status == OSL_OK)
        *status = OSL_OUT_OF_MEMORY;
}

Scanner::~Scanner()
{
    delete m_mutex;
}

void Scanner::PlayOnce(int32_t sound)
{
    oslAudioTask* audio = ScannerTask::GetAudioTask();
    if (!audio)
        return;
    bool expected = false;
    // Test and set are one atomic step, so of two threads that arrive together only one plays.
    // Without an audio task the flag is left untouched.
    if (s_soundPlayed.compare_exchange_strong(expected, true))
        audio->Play(sound);
}

void Scanner::GoodScanSound() { PlayOnce(OSL_SOUND_SCAN_ACCEPT); }
void Scanner::BadScanSound() { PlayOnce(OSL_SOUND_SCAN_REJECT); }

// ---- ScannerTask ----------------------------------------------------------------------------------------------

ScannerTask::ScannerList::Item::~Item()
{
    delete scanner;
}

ScannerTask::ScannerList::~ScannerList() = default;  // the list deletes its items

ScannerTask* ScannerTask::GetInstance()
{
    std::lock_guard<std::recursive_mutex> hold(g_taskLock);
    if (!g_task) {
        oslStatus status = OSL_OK;
        ScannerTask* made = new (std::nothrow) ScannerTask(&status);
        // A task that failed to construct is never published, so g_task stays null and the next
        // call tries again.
        if (made && status != OSL_OK) {
            delete made;
            made = nullptr;
        }
        g_task = made;
        if (g_task) {
            oslStatus audioStatus = OSL_OK;
            // The audio status is not passed on: a null audio task only makes the scanners silent.
            g_audio.store(WinAudioTask::GetInstance(&audioStatus));
        }
    }
    return g_task;
}

ScannerTask* ScannerTask::Peek()
{
    std::lock_guard<std::recursive_mutex> hold(g_taskLock);
    return g_task;
}

ScannerTask::ScannerTask(oslStatus* status) : ScannerTaskAPI(PriorityAboveNormal, "Scanner", status) {}

ScannerTask::~ScannerTask()
{
    {
        oslMutexLock hold(GetMutex());
        while (oslListItem* item = m_scanners.list.First()) {
            // The item leaves the list before it is deleted, and its destructor deletes the
            // scanner.
            m_scanners.list.Remove(item);
            delete item;
        }
    }
    std::lock_guard<std::recursive_mutex> hold(g_taskLock);
    // A task deleted by GetInstance after a failed construction was never stored here, so the
    // comparison leaves g_task alone.
    if (g_task == this)
        g_task = nullptr;
}

void ScannerTask::SetAudioTask(oslAudioTask* audio) { g_audio.store(audio); }
oslAudioTask* ScannerTask::GetAudioTask() { return g_audio.load(); }

// The mutex is held for the whole walk, so op runs under it.
template <class Op>
void ScannerTask::ForEach(Op op)
{
    oslMutexLock hold(GetMutex());
    for (oslListItem* i = m_scanners.list.First(); i; i = m_scanners.list.Next())
        op(static_cast<ScannerList::Item*>(i)->scanner);
}

oslStatus ScannerTask::Start()
{
    oslStatus first = OSL_OK;
    ForEach([&](Scanner* s) {
        const oslStatus st = s->Start();
        // A failure does not stop the walk: results of OSL_OK, 2 and 3 start all three scanners
        // and return 2.
        if (first == OSL_OK)
            first = st;
    });
    return first;
}

oslStatus ScannerTask::End()
{
    ForEach([](Scanner* s) { s->End(); });
    return OSL_OK;
}

oslStatus ScannerTask::Open()
{
    s_enabled.store(true);
    ForEach([](Scanner* s) { s->Open(); });
    return OSL_OK;
}

oslStatus ScannerTask::Close()
{
    // Cleared before the walk, so a scan that comes in while the scanners are still closing is
    // already refused.
    s_enabled.store(false);
    ForEach([](Scanner* s) { s->Close(); });
    return OSL_OK;
}

oslStatus ScannerTask::Ready()
{
    s_ready.store(true);
    ForEach([](Scanner* s) { s->Ready(); });
    return OSL_OK;
}

void ScannerTask::FocusLost()
{
    ForEach([](Scanner* s) { s->FocusLost(); });
}

int32_t ScannerTask::FocusGained()
{
    ForEach([](Scanner* s) { s->FocusGained(); });
    // The scanners' own answers are ignored.
    return 1;
}

void ScannerTask::SoundFanOut(bool good)
{
    oslMutexLock hold(GetMutex());
    // With three scanners the first plays and sets the flag, and the other two find it set and
    // stay silent.
    s_soundPlayed.store(false);
    for (oslListItem* i = m_scanners.list.First(); i; i = m_scanners.list.Next()) {
        Scanner* s = static_cast<ScannerList::Item*>(i)->scanner;
        good ? s->GoodScanSound() : s->BadScanSound();
    }
    s_soundPlayed.store(false);
}

void ScannerTask::GoodScanSound() { SoundFanOut(true); }
void ScannerTask::BadScanSound() { SoundFanOut(false); }

// Takes ownership of a non-null scanner whatever the result, so the caller must not delete it
// after a failure.
oslStatus ScannerTask::AddScanner(Scanner* scanner)
{
    if (!scanner)
        return OSL_BAD_PARAMETER;
    auto* item = new (std::nothrow) ScannerList::Item(scanner);
    if (!item) {
        delete scanner;
        return OSL_OUT_OF_MEMORY;
    }
    m_scanners.list.Append(item);
    return OSL_OK;
}

// ---- the scan receiver ----------------------------------------------------------------------------------------

oslStatus RegisterScanReceiver(ScannerMsg::Receiver* receiver)
{
    std::lock_guard<std::mutex> hold(g_receiverLock);
    if (g_receiver)
        return OSL_ACCESS_DENIED;
    g_receiver = receiver;
    return OSL_OK;
}

oslStatus ReleaseScanReceiver(ScannerMsg::Receiver* receiver)
{
    std::lock_guard<std::mutex> hold(g_receiverLock);
    // The null test matters when nothing is registered: a null argument would otherwise match and
    // count as a release.
    if (!g_receiver || g_receiver != receiver)
        return OSL_ACCESS_DENIED;
    g_receiver = nullptr;
    return OSL_OK;
}

oslStatus DeliverScan(const uint16_t* text, uint32_t length)
{
    if (!text || length == 0)
        return OSL_BAD_PARAMETER;
    std::lock_guard<std::mutex> hold(g_receiverLock);
    if (!g_receiver)
        return OSL_OK;
    Scanner::ClearReady();  // before the send: the receiver may call Ready at once
    auto* msg = new (std::nothrow) ScannerMsg(reinterpret_cast<const wchar_t*>(text), static_cast<int32_t>(length));
    if (!msg)
        return OSL_OUT_OF_MEMORY;
    // The message belongs to the receiver once the send succeeds; after a failed send it is still
    // ours to delete.
    const oslStatus st = msg->Send(g_receiver);
    if (st != OSL_OK)
        delete msg;
    return st;
}
