// Barcode scanners and the scanner task, the composite of every scanner of the program. Scans leave through one
// delivery function to the one registered scan receiver (the presentation manager) as a ScannerMsg.
//
// The scan handshake: the receiver opens the scanners (enabled) and calls Ready (ready). A scanner accepts a
// scan only while both are set, else it plays the bad-scan sound and drops it. DeliverScan clears ready; the
// receiver forwards the scan, plays the good-scan sound (the bad one when the scan could not be forwarded) and
// calls Ready again. So at most one scan is on its way at any time.
//
// The sound rule: a scanner's own sound operation plays only while "sound played" is clear and then sets it, so
// that a fan-out over several scanners plays one sound, and the scans rejected while one scan is on its way
// (not ready, disabled) sound once. Each fan-out starts from a clear flag (such a rejection never silences the
// next scan's own sound) and clears it when done. A scan that is dropped after it was read (it cannot be
// converted, is too long, or could not be forwarded) is sounded through the fan-out, so every one is heard.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/osl/Messages.h"
#include "foundation/osl/oslList.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/osl/oslThread.h"

class oslAudioTask;

class Scanner : public oslThread {
public:
    ~Scanner() override;

    virtual oslStatus Open() = 0;
    virtual oslStatus Close() = 0;
    virtual oslStatus Ready() = 0;
    virtual void FocusLost() {}
    virtual int32_t FocusGained() { return 1; }
    // Sounds 3 (scan accepted) and 4 (scan rejected) through the audio task, each only while "sound played" is
    // clear; then it is set.
    virtual void GoodScanSound();
    virtual void BadScanSound();

    // The process-wide switches of the scanner family.
    static bool IsEnabled() { return s_enabled.load(); }
    static bool IsReady() { return s_ready.load(); }
    static void ClearReady() { s_ready.store(false); }

protected:
    Scanner(int32_t priorityClass, const char* name, oslStatus* status);
    oslMutex* GetMutex() const { return m_mutex; }

    static std::atomic<bool> s_enabled;
    static std::atomic<bool> s_ready;
    static std::atomic<bool> s_soundPlayed;

private:
    void PlayOnce(int32_t sound);

    oslMutex* m_mutex = nullptr;
};

class ScannerTaskAPI : public Scanner {
public:
    virtual oslStatus AddScanner(Scanner* scanner) = 0;

protected:
    using Scanner::Scanner;
};

class ScannerTask : public ScannerTaskAPI {
public:
    class ScannerList {
    public:
        class Item : public oslListItem {
        public:
            explicit Item(Scanner* scanner) : scanner(scanner) {}
            ~Item() override;
            Scanner* scanner;  // owned
        };
        ~ScannerList();
        oslList list;
    };

    // Creates the task on the first call; null when memory runs out. The audio task is the WinAudioTask
    // singleton, taken now.
    static ScannerTask* GetInstance();
    // The task when it exists; never creates one.
    static ScannerTask* Peek();
    // Deletes the task and with it every scanner; the next GetInstance makes a new one.
    ~ScannerTask() override;

    // Each takes the task's mutex and applies the operation to every scanner in list order.
    oslStatus Start() override;   // the first non-zero status
    oslStatus End() override;     // 0
    uint32_t Main() override { return 0; }  // the task has no thread of its own
    oslStatus Open() override;    // sets enabled first
    oslStatus Close() override;   // clears enabled first
    oslStatus Ready() override;   // sets ready first
    void FocusLost() override;
    int32_t FocusGained() override;
    void GoodScanSound() override;
    void BadScanSound() override;
    // Appends an item that owns the scanner; no lock (start-up only). 2 without memory (the scanner is then
    // deleted).
    oslStatus AddScanner(Scanner* scanner) override;

    // Where the scanner family's sounds go (null: nowhere). Set at creation to the WinAudioTask singleton.
    static void SetAudioTask(oslAudioTask* audio);
    static oslAudioTask* GetAudioTask();

private:
    ScannerTask(oslStatus* status);
    template <class Op>
    void ForEach(Op op);
    void SoundFanOut(bool good);

    ScannerList m_scanners;
};

// The one receiver of every scan: 0, or 15 when a receiver is already registered (nothing changes).
oslStatus RegisterScanReceiver(ScannerMsg::Receiver* receiver);
// 0, or 15 when no receiver or another one is registered.
oslStatus ReleaseScanReceiver(ScannerMsg::Receiver* receiver);
// 3 for a null text or a length of 0 (ready is left as it was); 0 without sending when no receiver is
// registered; otherwise clears ready and sends a ScannerMsg with a copy of the text: 2 when it cannot be made,
// else the send's status.
oslStatus DeliverScan(const uint16_t* text, uint32_t length);
