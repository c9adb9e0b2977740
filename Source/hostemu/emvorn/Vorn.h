// The Vorn library: the host side of the Vorn protocol inside the program. One object serves every terminal
// of one emulation: it turns each host screen into Vorn pages and the command stream the terminal reads,
// reusing the pages the terminal still holds where that is cheaper, and turns the terminal's replies back
// into response screens for the emulation. Portable: no window, thread or socket; every entry runs under the
// emulation's host lock (the transport's entries take it through the emulation's LockLibrary).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hostemu/EmulationCfg.h"
#include "hostemu/HostScreenRecord.h"
#include "hostemu/TerminalProtocolIntf.h"
#include "hostemu/TerminalTransportIntf.h"
#include "hostemu/VornScreenConversionIntf.h"

class DebugBase;

enum : uint32_t {
    VORN_OUT_TEXT = 4096,       // command bytes of one outgoing record
    VORN_LIB_MAX_PAGES = 80,
    VORN_LIB_MAX_FIELDS = 208,
    VORN_LIB_MAX_LOCALS = 8,
    VORN_NODE_BLOCK = 100,      // attribute nodes allocated at once
};

// Terminal flags.
enum : uint8_t {
    VT_ONLINE = 0x01,
    VT_PARAM = 0x02,
    VT_LOCKED = 0x04,
    VT_ERRKEY = 0x08,
    VT_RECOV = 0x10,
    VT_RKB = 0x40,
};

// Terminal features.
enum : uint8_t {
    VF_PRINTER = 0x01,
    VF_VIDEO = 0x02,
    VF_PROCEDURES = 0x04,
    VF_LOCALPROC = 0x20,
};

// Page flags.
enum : uint8_t {
    VP_NEW = 0x01,
    VP_REUSED = 0x02,
    VP_CLEARENTRIES = 0x08,
    VP_MODIFIED = 0x10,
    VP_SHOWN = 0x20,
    VP_STORED = 0x40,
    VP_ALARM = 0x80,
};

// Field states of a reused page (set by the cost estimate, read by the command generator), and the
// modified-by-a-reply bit.
enum : uint16_t {
    VS_DELETE = 0,
    VS_DEFINE = 0x01,
    VS_SAME = 0x02,
    VS_DATA = 0x04,
    VS_ATTR = 0x08,
    VS_REPLIED = 0x10,
    VS_ERASE = 0x40,
    VS_EBYTE = 0x80,
    VS_AIAGOFF = 0x100,
};

// Match kinds of a field.
enum : uint8_t {
    VM_HIDDEN = 0x01,
    VM_VISIBLE = 0x02,
    VM_ZEROFILL = 0x04,
    VM_AIAG = 0x08,
};

enum : uint16_t { VORN_COST_INCOMPATIBLE = 0xFFFF };

struct VornFieldNode {
    VornFieldNode* next;
    uint8_t number;
    uint16_t state;
    uint8_t size;
    uint8_t dataLength;      // the size without trailing empty cells
    uint8_t s, f, e;
    uint8_t match;
    uint8_t row, column;     // on the terminal
    uint16_t position;       // host screen position of the first character
    uint16_t offset;         // of its text in the page text
    uint16_t attrPosition;
    uint8_t fg, bg;
    char valid[5];
    uint8_t validLength;
};

struct VornPageBlock {
    VornPageBlock* next;
    VornFieldNode* fields;   // ascending position
    VornFieldNode* freeNodes;
    VornFieldNode* array;
    uint8_t number;          // 255 none yet
    uint8_t flags;
    uint8_t font;            // 0 none, else font + 1
    uint8_t cursorField;     // 255 none
    uint16_t wholeCost;
    uint16_t matchCost;
    uint8_t* text;           // rows x columns of the terminal
    uint16_t rows, columns, maxFields;
    uint8_t topRow;          // the host row shown on the terminal's first row
    bool local;              // the page of a local screen
};

// The terminal's current host screen and page.
struct VornScreenBuffer {
    VornPageBlock* page;
    uint8_t headerFlags;     // 0x02 local screen, 0x04 more-local field
    bool present;            // the emulation has delivered a screen
    HostScreenRecord record;
};

struct VornReplyText {
    VornReplyText* next;
    std::string text;
};

struct VornLocalScreen {
    VornLocalScreen* next;
    VornPageBlock* page;
    uint8_t flags;
    HostScreenRecord record;
    VornReplyText* pending;  // oldest first
    uint8_t number;          // 1 .. 8
    uint8_t procedureId;     // 0 not defined, else '@' + procedure number
};

struct VornMap80 {
    uint8_t bits[10];
    bool Test(uint32_t n) const { return n < 80 && (bits[n / 8] & (1u << (n % 8))); }
    void Set(uint32_t n) { if (n < 80) bits[n / 8] |= static_cast<uint8_t>(1u << (n % 8)); }
    void Clear(uint32_t n) { if (n < 80) bits[n / 8] &= static_cast<uint8_t>(~(1u << (n % 8))); }
    int Lowest() const
    {
        for (uint32_t n = 0; n < 80; ++n)
            if (Test(n))
                return static_cast<int>(n);
        return -1;
    }
};

struct VornSetScreen;

struct VornTerm {
    VornPageBlock* saved;        // newest first
    VornScreenBuffer* buffer;
    VornLocalScreen* locals;     // newest first
    uint8_t milestone;           // 0 none pending
    uint8_t mack;                // milestone acknowledgement to send
    uint8_t displayed, selected; // 255 unknown
    VornMap80 freePages;
    int pagesInUse;
    uint16_t number;             // 1-based
    uint8_t qwdMode;
    uint8_t flags;
    // Parameters from the terminal's identification.
    uint8_t type;
    uint8_t version;             // x 10
    uint8_t supported, enabled, active;
    uint16_t columns, rows, maxFields;
    int16_t maxPages;
    int16_t appParameter;
    VornMap80 procFree, procReleased;
    int reported;
    // Screen sets.
    HostScreenRecord* setHost;   // the host screen as the emulation delivered it
    VornSetScreen* setMatch;
    VornSetScreen* setShown;
    HostScreenRecord* setLocal;
    bool setPresent;             // the emulation has delivered a screen into setHost
    char lastName[8];
};

struct VornOutRecord {
    char type;                   // 'H' commands, 'I' initialise, 'A' abort
    int16_t terminal;
    uint8_t zero;
    uint8_t text[VORN_OUT_TEXT];
    int16_t length;
};

struct VornLibSettings {
    uint32_t visibleMatchCharacter = 0;
    uint32_t hiddenMatchCharacter = 0;
    uint32_t printStartLine = 0;
    uint32_t printFormLength = 0;
    uint32_t transmitUponEntry = 0;
    uint32_t fixedFieldOverhead = 5;
    uint32_t pages = 1;
    uint32_t entryLineNumber = 0;
    uint32_t aiag = 0;
    uint32_t barcode = 0;
    uint32_t serialIO = 0;
    bool alarm = false;
    bool hostPrint = false;
    bool remotePrint = false;
    bool clearEntryFields = false;
    bool proceduresForTerminal = false;
    bool passthru = false;
    bool qwdo = false;
    bool localScreenEntry = false;
    uint32_t regionUp = 0, regionLeft = 0, regionDown = 0, regionRight = 0;
};

// Where the library reads its settings; the emulation's store reader in the program, a table in tests.
class VornSettingsSource {
public:
    virtual ~VornSettingsSource() = default;
    // Overrides the defaults already in `settings` with what the store holds for application `app`.
    virtual void Read(uint8_t app, VornLibSettings* settings) = 0;
};

// Screen sets (screen-set reformatting and their files).
struct VornSetScreen {
    VornSetScreen* next;         // the next host screen, or the next terminal screen
    VornSetScreen* terminals;    // host screens only
    int16_t number;              // 0 local, 1.. host screens, -1.. terminal screens
    uint16_t hostNumber;
    char name[8];                // 7 characters and a terminating zero
    HostScreenRecord record;
};

class Vorn : public TerminalProtocolIntf,
             public TerminalTransportCbIntf,
             public VornScreenConversionIntf,
             public VornScreenChangeIntf {
public:
    // The configuration is not owned. Without a settings source the defaults hold.
    explicit Vorn(TerminalProtocolCfg* cfg, VornSettingsSource* settings = nullptr);
    ~Vorn() override;
    Vorn(const Vorn&) = delete;
    Vorn& operator=(const Vorn&) = delete;

    // ---- TerminalProtocolIntf (1-based terminals) ----
    const char* GetApplicationName() override;
    oslStatus RegisterCallback(TerminalProtocolCbIntf* callback) override;
    oslStatus UnregisterCallback() override;
    oslStatus HostScreenChanged(uint16_t terminal, const char* statusText, int32_t reported) override;
    oslStatus AbortTerminal(uint16_t terminal) override;
    oslStatus TakeTerminalOffline(uint16_t terminal) override;
    oslStatus Initialize(const char* title, const char* statusText) override;
    oslStatus WakeTerminal(uint16_t terminal) override;
    void ConsoleCommand(const char* text) override;

    // Own operations.
    virtual void VPrintTo(FILE* target, const char* format, va_list args);
    virtual void PrintTo(FILE* target, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual void VPrint(const char* format, va_list args);
    virtual void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual int SetTransport(TerminalTransportIntf* transport);
    virtual int ClearTransport();

    // ---- TerminalTransportCbIntf (absolute terminals) ----
    oslStatus TerminalReset(uint16_t terminal, const uint8_t* data, uint32_t length) override;
    oslStatus TerminalInit(uint16_t terminal, const uint8_t* data, uint32_t length) override;
    oslStatus TerminalData(uint16_t terminal, const uint8_t* data, uint32_t length) override;
    oslStatus GetStatusText(uint16_t terminal, char* buffer, int size) override;

    // ---- VornScreenConversionIntf / VornScreenChangeIntf ----
    AttributeNode* AddAttribute(HostScreenRecord* record, uint16_t position, uint32_t word,
                                int8_t occupiesCell) override;
    AttributeNode* AddAttributeEx(HostScreenRecord* record, uint16_t position, uint32_t word, uint8_t fg,
                                  uint8_t bg, const char* valid, uint8_t validLength, int8_t occupiesCell) override;
    HostScreenRecord* GetHostScreen(uint16_t terminal) override;
    AttributeNode* AllocAttributeNode() override;
    HostScreenRecord* GetResponseScreen() override;

    // Where console output goes from Initialize on (not owned); null: standard output.
    void SetConsole(DebugBase* console) { m_console = console; }
    // The program's data directory, where screen-set files are read and written (ends without a separator).
    void SetDataDirectory(const char* directory);

    // ---- record operations ----
    void ClearRecord(HostScreenRecord* record);
    bool CopyRecord(HostScreenRecord* destination, const HostScreenRecord* source);
    void FreeAttributeList(HostScreenRecord* record);
    void FreeNode(AttributeNode* node);
    // Puts a converter's head-first list into ascending order (converters add in ascending order).
    static void ReverseAttributes(HostScreenRecord* record);

    // ---- state for tests and the consoles ----
    const VornLibSettings& Settings() const { return m_settings; }
    VornTerm* Terminal(uint16_t index) const;
    uint16_t TerminalCount() const { return m_termCount; }
    int DebugLevel() const { return m_debug; }
    void SetDebugLevel(int level) { m_debug = level; }
    uint32_t NodeBlocks() const { return m_nodeBlocks; }
    uint32_t FreeNodeCount() const;

    // ---- screen sets and their files ----
    // Reads a set file into *set (freed first); 0, the system's error code, -10 out of memory, -12 bad code.
    int ReadScreenSet(const char* path, VornSetScreen** set);
    // Writes the set; 0 or the system's error code.
    int WriteScreenSet(const char* path, const VornSetScreen* set);
    void FreeScreenSet(VornSetScreen** set);
    // The full path of a set file named by the editor (its last '\' or '/' on, extension ".qwx").
    std::string SetFilePath(const char* name) const;
    VornSetScreen* LoadedSet() const { return m_loadedSet; }
    VornSetScreen* EditorSet() const { return m_editorSet; }

protected:
    // ---- core ----
    VornTerm* SelectTerminal(uint16_t index);
    bool SelectBuffer(VornTerm* term);
    uint16_t Absolute(uint16_t index) const { return static_cast<uint16_t>(m_first + index - 1); }
    int IndexOf(uint16_t absolute) const;
    void Oops(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FatalPrint(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Trace(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Outgoing record.
    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // hidden (when given) marks the bytes of the command that are text of a field with hidden input: the traces
    // of the outgoing record show them masked.
    void AppendBytes(const uint8_t* bytes, uint32_t count, const bool* hidden = nullptr);
    // out[k]: whether page text cell offset + k lies in a field with hidden input, for count cells.
    static void MarkHiddenCells(const VornPageBlock* page, uint32_t offset, uint32_t count, bool* out);
    // The record's commands as the traces show them.
    std::string TraceOut(uint32_t from, uint32_t count) const;
    int SendRecord();
    int SendControl(char type, uint16_t index);
    uint32_t OutLength() const { return static_cast<uint32_t>(m_out.length); }

    void InitTerminal(VornTerm* term, const uint8_t* data, uint32_t length);
    void ReadParameters(VornTerm* term, const uint8_t* p);
    void WaitingScreen(VornTerm* term, bool initializing);
    void ProcessReply(VornTerm* term, const uint8_t* data, uint32_t length);
    void FreeTerminalPages(VornTerm* term);

    // ---- pages and fields ----
    VornPageBlock* NewPage(VornTerm* term);
    void FreePage(VornPageBlock* page);
    VornPageBlock* CopyPage(const VornPageBlock* page);
    VornPageBlock* ScanAttr(VornTerm* term, HostScreenRecord* rec, bool forPrint);
    uint8_t SetTopRow(VornTerm* term, const HostScreenRecord* rec);
    void CommandRegion(HostScreenRecord* rec);
    void CreateFields(VornTerm* term, VornPageBlock* page, const HostScreenRecord* rec, const AttributeNode* a,
                      uint32_t start, uint32_t end);
    void AddField(VornTerm* term, VornPageBlock* page, const HostScreenRecord* rec, const AttributeNode* a,
                  uint32_t position, uint32_t length, bool entry);
    void FieldBytes(VornTerm* term, const HostScreenRecord* rec, const AttributeNode* a, VornFieldNode* f,
                    bool entry);
    void FinishPage(VornTerm* term, VornPageBlock* page, const HostScreenRecord* rec);
    void CleanPages(VornTerm* current);

    // ---- page cache ----
    int ShowScreen(VornTerm* term);
    bool ExactMatch(const VornPageBlock* n, const VornPageBlock* p) const;
    void PutAway(VornTerm* term, VornPageBlock* page);
    bool Compatible(const VornPageBlock* n, const VornPageBlock* c) const;
    uint16_t UpdateCost(const VornPageBlock* n, VornPageBlock* c) const;
    VornPageBlock* ChoosePage(VornTerm* term, VornPageBlock* n, VornPageBlock* previous);
    void BringUpToDate(VornPageBlock* r, const VornPageBlock* n);
    bool DeleteOldestSaved(VornTerm* term);
    void ReleasePageNumber(VornTerm* term, uint8_t number);
    uint8_t CursorField(const VornPageBlock* page, uint16_t cursor) const;
    bool ProceduresActive(const VornTerm* term) const;

    // ---- command generation ----
    void DoPage(VornTerm* term, VornPageBlock* page, bool printing);
    void FieldDefinitions(VornTerm* term, VornPageBlock* page);
    void ErasePass(VornPageBlock* page);
    void DataPass(VornPageBlock* page);
    void DataCommand(const VornPageBlock* page, const VornFieldNode* f);
    void ColourAndValidation(VornTerm* term, const VornFieldNode* f, bool newField);
    void StatusAndCursor(VornTerm* term, VornPageBlock* page);
    void CursorCommand(VornTerm* term, VornPageBlock* page);
    void LockCommand(VornTerm* term, VornPageBlock* page);
    uint8_t NewMilestone(VornTerm* term);

    // ---- replies and response screens ----
    bool ApplyReply(VornTerm* term, const uint8_t* p, uint32_t length);
    std::string TraceReply(const VornTerm* term, const uint8_t* p, uint32_t length) const;
    void MarkResponse(VornTerm* term);
    void SendResponse(VornTerm* term);
    bool PrintPage(VornTerm* term);
    bool PassThrough(VornTerm* term);
    void SendPassThroughData(VornTerm* term, uint32_t start, uint8_t port, uint8_t escape);

    // ---- local screens ----
    bool LocalScreen(VornTerm* term);
    void DefineLocal(VornTerm* term, VornLocalScreen* local);
    void LocalInput(VornTerm* term, const uint8_t* p, uint32_t length);
    void MoreLocalMarker(VornTerm* term, HostScreenRecord* rec);
    void RedefineLocals(VornTerm* term);
    void FreeLocals(VornTerm* term, bool screensToo);

    // ---- screen sets ----
    enum class CopyRoad { HostToTerminal, HostToLocal, LocalToTerminal, TerminalToHost, TerminalToLocal, LocalToHost };
    int StartQwdo();
    void NumberCopyRules(VornSetScreen* set);
    int IdentifyScreen(VornTerm* term, const VornSetScreen* s, const HostScreenRecord* h) const;
    void AlignWithMatch(HostScreenRecord* h, const VornSetScreen* m);
    bool CopyData(const HostScreenRecord* from, const AttributeNode* s, HostScreenRecord* to, AttributeNode* d);
    void CopyRules(HostScreenRecord* from, HostScreenRecord* to, CopyRoad road);
    void CopyIntoLocal(HostScreenRecord* from, AttributeNode* s, HostScreenRecord* local, AttributeNode* d);
    void CopyExpression(VornTerm* term, HostScreenRecord* sourceRec, AttributeNode* source, HostScreenRecord* localRec,
                        AttributeNode* d);
    bool EnsureSetRecords(VornTerm* term);
    int ShowSetScreen(VornTerm* term);
    int ShowSetTerminalScreen(VornTerm* term, VornSetScreen* t);
    void EndOfSetScreens(VornTerm* term);
    void SetReply(VornTerm* term);
    // The terminal's current host screen, through the screen set when that mode runs.
    int ShowCurrent(VornTerm* term) { return m_settings.qwdo ? ShowSetScreen(term) : ShowScreen(term); }
    bool HasCurrentScreen(const VornTerm* term) const
    {
        return m_settings.qwdo ? term->setPresent : (term->buffer && term->buffer->present);
    }

    // ---- consoles ----
    void DebugCommand(const char* text);
    VornTerm* ConsoleTerminal(const char* text, int* number);
    void PrintScreenStatus(const HostScreenRecord* rec);
    void PrintTerminalStatus(const VornTerm* term);
    void PrintTerminalDefinition(const VornTerm* term);
    void PrintPageText(const VornPageBlock* page);
    void EditorCommand(const char* text);
    // A screen to the editor; a terminal's screens (not the editor's own set) with their secret text masked.
    void SendScreenToEditor(char kind, const char* name, const HostScreenRecord* rec, const VornTerm* term,
                            bool maskSecrets = true);
    void StartWatch(char letter, const char* argument);
    void EndWatch();
    void PassHeldScreen();
    void Transfer(char letter, const char* argument);
    void TransferLine(const char* line);
    void ReceiveHostScreen(uint16_t index, const std::string& lines);
    void ReceiveScreens(const std::string& lines, bool replace);
    void PlaceReceivedScreen(VornSetScreen* screen, bool replace);
    void ForgetEditorSetScreens();
    void ShowTestScreen(VornTerm* term);
    void ResetLocalRecord(VornTerm* term, const VornSetScreen* set);
    // The editor's watch over a terminal: it sees the terminal's host screens, and in intercept mode it
    // answers the host in the terminal's place.
    bool Watched(const VornTerm* term) const { return m_editTerminal && term->number == m_editTerminal; }
    bool Intercepted(const VornTerm* term) const { return Watched(term) && m_editMode == 'i'; }
    bool Monitored(const VornTerm* term) const { return Watched(term) && m_editMode == 'm'; }
    void HoldResponse(VornTerm* term, bool lockAsItGoes);

    TerminalProtocolCfg* m_cfg;
    VornSettingsSource* m_settingsSource;
    TerminalTransportIntf* m_transport = nullptr;
    TerminalProtocolCbIntf* m_emulation = nullptr;
    DebugBase* m_console = nullptr;
    bool m_consoleOutput = false;
    FILE* m_debugFile = nullptr;
    int m_debug = 0;
    VornLibSettings m_settings;
    bool m_allowNul = false;
    uint16_t m_first = 1, m_termCount = 0;
    uint32_t m_transmitPosition = 0;
    bool m_region = false;
    uint8_t* m_regionText = nullptr;
    char m_title[41] = {};
    char m_status[41] = {};
    std::string m_dataDirectory;

    VornOutRecord m_out;
    bool m_outHidden[VORN_OUT_TEXT] = {};   // per byte of m_out.text: hidden input, masked in the traces
    HostScreenRecord m_hostScreen;
    HostScreenRecord* m_responseScreen = nullptr;
    VornTerm** m_terms = nullptr;
    VornTerm* m_current = nullptr;
    VornScreenBuffer* m_buffer = nullptr;
    uint8_t m_lastPage = 255;
    bool m_printing = false;

    // Attribute node pool.
    AttributeNode* m_freeNodes = nullptr;
    void** m_blocks = nullptr;
    uint32_t m_nodeBlocks = 0;

    // Screen sets.
    VornSetScreen* m_loadedSet = nullptr;
    VornSetScreen* m_editorSet = nullptr;

    // The screen editor: one watch mode at a time, and one transfer of lines at a time.
    uint16_t m_editTerminal = 0;   // the watched terminal (1-based), 0 none
    char m_editMode = 0;           // 'i' intercept, 'm' monitor, 'n' new-data test
    bool m_editHeld = false;       // monitor mode: the terminal's completed response waits for 'p'
    bool m_editHeldLocks = false;  // ... and its host record is locked as it goes
    char m_transfer = 0;           // 'r', 'u' or 'v' while the editor sends lines, else 0
    std::string m_receive;         // the lines of the transfer, each ended by a newline
};
