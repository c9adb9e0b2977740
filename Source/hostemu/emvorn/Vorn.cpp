// The library core: settings, terminal records, the outgoing record, the attribute node pool and the entries
// of the transport and the emulation.
#include "hostemu/emvorn/Vorn.h"

#include <cstring>
#include <new>

#include "foundation/console/DebugInterface.h"

namespace {
// Size of the stack buffer in Append, so a single formatted command is cut at 8191 characters
// before AppendBytes applies its own limit.
constexpr uint32_t kMaxLine = 8192;

// Writes a small number as one character counted up from '0'. Values past 9 simply run on through
// the character set: 4 gives '4', 12 gives '<' and 16 gives '@'. ReadParameters decodes the
// terminal's bytes the same way round.
uint8_t Num(int value)
{
    return static_cast<uint8_t>('0' + value);
}
}  // namespace

// Only stores the partners; settings are read and the terminal table is made in Initialize. The
// key of -1 is the same mark that ClearRecord leaves on an emptied record.
Vorn::Vorn(TerminalProtocolCfg* cfg, VornSettingsSource* settings) : m_cfg(cfg), m_settingsSource(settings)
{
    std::memset(&m_out, 0, sizeof m_out);
    std::memset(&m_hostScreen, 0, sizeof m_hostScreen);
    m_hostScreen.key = -1;
}

// Terminals are taken down first and the node blocks last: FreeAttributeList writes into the nodes
// it returns to the free list, so their blocks must still exist. The transport, the emulation and
// the configuration are not owned and stay untouched.
Vorn::~Vorn()
{
    for (uint16_t i = 0; m_terms && i < m_termCount; ++i) {
        VornTerm* term = m_terms[i];
        // Slots are filled on first use by SelectTerminal, so an empty one is normal.
        if (!term)
            continue;
        FreeTerminalPages(term);
        FreeLocals(term, true);
        if (term->buffer) {
            FreeAttributeList(&term->buffer->record);
            delete term->buffer;
        }
        for (HostScreenRecord* r : {term->setHost, term->setLocal}) {
            if (r) {
                FreeAttributeList(r);
                delete r;
            }
        }
        delete term;
    }
    delete[] m_terms;
    delete[] m_regionText;
    FreeScreenSet(&m_loadedSet);
    FreeScreenSet(&m_editorSet);
    if (m_debugFile)
        std::fclose(m_debugFile);
    // The node blocks are chained through their first node.
    AttributeNode* block = reinterpret_cast<AttributeNode*>(m_blocks);
    while (block) {
        // The link lives inside the block, so it is read before the block goes. Node 0 is also the
        // address new[] returned, which is why it can be given to delete[].
        AttributeNode* following = block->next;
        delete[] block;
        block = following;
    }
}

// ---- printing ----------------------------------------------------------------------------------------------

void Vorn::VPrintTo(FILE* target, const char* format, va_list args)
{
    // The console gets the text only when no file is named, no debug file is open and console
    // output is on. Otherwise the order is the named file, the debug file, then standard output,
    // flushed after each print.
    if (m_consoleOutput && !target && !m_debugFile && m_console) {
        m_console->VPrintf(format, args);
        return;
    }
    FILE* out = target ? target : (m_debugFile ? m_debugFile : stdout);
    std::vfprintf(out, format, args);
    std::fflush(out);
}

void Vorn::PrintTo(FILE* target, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VPrintTo(target, format, args);
    va_end(args);
}

void Vorn::VPrint(const char* format, va_list args)
{
    VPrintTo(nullptr, format, args);
}

void Vorn::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VPrint(format, args);
    va_end(args);
}

void Vorn::Trace(int level, const char* format, ...)
{
    // The level is tested before formatting, so a silent trace costs little. A message of level 2
    // appears from m_debug 2 upwards.
    if (m_debug < level)
        return;
    va_list args;
    va_start(args, format);
    VPrint(format, args);
    va_end(args);
}

void Vorn::Oops(const char* format, ...)
{
    if (m_debug < 1)
        return;
    // Longer messages are cut at 511 characters; vsnprintf still terminates them.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Print("oops: %s\n", text);
}

// Unlike Oops, this prints at whatever debug level is set.
void Vorn::FatalPrint(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Print("***FATAL: %s\n", text);
}

// ---- partners ----------------------------------------------------------------------------------------------

const char* Vorn::GetApplicationName()
{
    // Callers get an empty text, not null, while no emulation is registered.
    return m_emulation ? m_emulation->GetApplicationName() : "";
}

oslStatus Vorn::RegisterCallback(TerminalProtocolCbIntf* callback)
{
    m_emulation = callback;
    return 0;
}

oslStatus Vorn::UnregisterCallback()
{
    m_emulation = nullptr;
    return 0;
}

// Keeps the pointer without taking ownership. The 0 returned here is what the builder passes on as
// the result of its build.
int Vorn::SetTransport(TerminalTransportIntf* transport)
{
    m_transport = transport;
    return 0;
}

int Vorn::ClearTransport()
{
    m_transport = nullptr;
    return 0;
}

void Vorn::SetDataDirectory(const char* directory)
{
    // Null counts as no directory. Trailing separators of both kinds are dropped, so "dumps//"
    // becomes "dumps" and "/" alone becomes empty.
    m_dataDirectory = directory ? directory : "";
    while (!m_dataDirectory.empty() && (m_dataDirectory.back() == '\\' || m_dataDirectory.back() == '/'))
        m_dataDirectory.pop_back();
}

// ---- attribute nodes and records ---------------------------------------------------------------------------

AttributeNode* Vorn::AllocAttributeNode()
{
    // Nodes come from a free list that grows by a whole block when it runs dry. Null means that no
    // block could be allocated.
    if (!m_freeNodes) {
        // One node more than the block holds: the first one chains the blocks for the destructor.
        AttributeNode* block = new (std::nothrow) AttributeNode[VORN_NODE_BLOCK + 1];
        if (!block)
            return nullptr;
        std::memset(block, 0, sizeof(AttributeNode) * (VORN_NODE_BLOCK + 1));
        block[0].next = reinterpret_cast<AttributeNode*>(m_blocks);
        m_blocks = reinterpret_cast<void**>(block);
        ++m_nodeBlocks;
        // Runs downwards so that node 1 ends up at the head and is handed out first. It stops at 1
        // because node 0 carries the block chain and must not be given out.
        for (uint32_t i = VORN_NODE_BLOCK; i >= 1; --i) {
            block[i].next = m_freeNodes;
            m_freeNodes = &block[i];
        }
    }
    AttributeNode* node = m_freeNodes;
    m_freeNodes = node->next;
    // A recycled node still holds its old contents and its free-list link. Callers set just some
    // of the members and rely on the rest being zero.
    std::memset(node, 0, sizeof *node);
    return node;
}

// Puts the node at the head of the free list; its memory stays in the block until the destructor.
// The next link is overwritten, so a caller walking a list must read it first, and a node must not
// be freed twice or the free list would loop.
void Vorn::FreeNode(AttributeNode* node)
{
    if (!node)
        return;
    node->next = m_freeNodes;
    m_freeNodes = node;
}

// Walks the whole free list, so the cost grows with the number of free nodes.
uint32_t Vorn::FreeNodeCount() const
{
    uint32_t n = 0;
    for (AttributeNode* a = m_freeNodes; a; a = a->next)
        ++n;
    return n;
}

AttributeNode* Vorn::AddAttribute(HostScreenRecord* record, uint16_t position, uint32_t word, int8_t occupiesCell)
{
    return AddAttributeEx(record, position, word, '/', '/', nullptr, 0, occupiesCell);
}

// Adds the node at the front of the record's list, so the list ends up in the reverse order of the
// calls; ReverseAttributes turns it round. Null comes back for a null record or when no node can
// be had, with the list unchanged.
AttributeNode* Vorn::AddAttributeEx(HostScreenRecord* record, uint16_t position, uint32_t word, uint8_t fg,
                                    uint8_t bg, const char* valid, uint8_t validLength, int8_t occupiesCell)
{
    if (!record)
        return nullptr;
    AttributeNode* node = AllocAttributeNode();
    if (!node)
        return nullptr;
    // A position beyond the screen is moved to the last cell instead of being refused.
    node->position = position < HOST_SCREEN_SIZE ? position : HOST_SCREEN_SIZE - 1;
    node->attr = word;
    node->occupiesCell = occupiesCell ? 1 : 0;
    node->fg = fg;
    node->bg = bg;
    if (valid && validLength) {
        // At most 4 bytes are kept and no terminator is added; validLength tells how many count.
        node->validLength = validLength > 4 ? 4 : validLength;
        std::memcpy(node->valid, valid, node->validLength);
    }
    node->next = record->attributes;
    record->attributes = node;
    return node;
}

// Turns the list round in place by relinking next. The copyRules chain runs through copyLink and
// therefore keeps its order.
void Vorn::ReverseAttributes(HostScreenRecord* record)
{
    AttributeNode* reversed = nullptr;
    AttributeNode* a = record->attributes;
    while (a) {
        AttributeNode* following = a->next;
        a->next = reversed;
        reversed = a;
        a = following;
    }
    record->attributes = reversed;
}

// With qwdo on, the record is the one of m_current, so the terminal must have been selected
// before. Otherwise all terminals share m_hostScreen, which is why HostScreenChanged copies it
// into the terminal's buffer.
HostScreenRecord* Vorn::GetHostScreen(uint16_t terminal)
{
    if (m_settings.qwdo && m_current && m_current->setHost)
        return m_current->setHost;
    return &m_hostScreen;
}

HostScreenRecord* Vorn::GetResponseScreen()
{
    return m_responseScreen;
}

// The copyRules chain links nodes that are also in the attributes list, so it is just reset here;
// freeing along it as well would return those nodes twice.
void Vorn::FreeAttributeList(HostScreenRecord* record)
{
    AttributeNode* a = record->attributes;
    while (a) {
        AttributeNode* following = a->next;
        FreeNode(a);
        a = following;
    }
    record->attributes = nullptr;
    record->copyRules = nullptr;
}

void Vorn::ClearRecord(HostScreenRecord* record)
{
    // The list goes back to the pool before the record is zeroed, since the memset wipes the only
    // pointer to it.
    FreeAttributeList(record);
    std::memset(record, 0, sizeof *record);
    record->key = -1;
}

// Deep copy: the plain members are copied as a block and the attribute nodes one by one in their
// order. False means the nodes ran out; the destination then holds a shorter but properly ended
// list that can still be freed.
bool Vorn::CopyRecord(HostScreenRecord* destination, const HostScreenRecord* source)
{
    // Copying a record onto itself must stop here, because the next step would free the very list
    // that is to be copied.
    if (destination == source)
        return true;
    FreeAttributeList(destination);
    std::memcpy(destination, source, sizeof *destination);
    // The block copy brought over the source's list heads. They are cleared so that the two
    // records never share nodes.
    destination->attributes = nullptr;
    destination->copyRules = nullptr;
    AttributeNode** tail = &destination->attributes;
    AttributeNode** ruleTail = &destination->copyRules;
    for (const AttributeNode* a = source->attributes; a; a = a->next) {
        AttributeNode* node = AllocAttributeNode();
        if (!node)
            return false;
        *node = *a;
        // The assignment also copied the source node's links, which point into the source's lists,
        // so both are cut before the node joins the new ones.
        node->next = nullptr;
        node->copyLink = nullptr;
        *tail = node;
        tail = &node->next;
        // The rule chain is rebuilt from the copied nodes, and only with qwdo on; otherwise
        // copyRules stays null.
        if (m_settings.qwdo && node->copyRule) {
            *ruleTail = node;
            ruleTail = &node->copyLink;
        }
    }
    return true;
}

// ---- terminals ---------------------------------------------------------------------------------------------

VornTerm* Vorn::Terminal(uint16_t index) const
{
    // Indexes count from 1. This lookup neither creates a terminal nor changes m_current, unlike
    // SelectTerminal, and gives null for a terminal not used so far.
    if (!m_terms || index < 1 || index > m_termCount)
        return nullptr;
    return m_terms[index - 1];
}

// Turns the transport's absolute terminal number into the library's index from 1, or -1 outside
// the range. With m_first 10 and three terminals, 10 gives 1, 12 gives 3, and 9 and 13 give -1.
int Vorn::IndexOf(uint16_t absolute) const
{
    if (absolute < m_first)
        return -1;
    const int index = absolute - m_first + 1;
    return index <= m_termCount ? index : -1;
}

// Makes the terminal current, creating its record on first use. Output and GetHostScreen work on
// m_current, so entries call this first; on failure the previous terminal stays current.
VornTerm* Vorn::SelectTerminal(uint16_t index)
{
    if (!m_terms || index < 1 || index > m_termCount)
        return nullptr;
    // A reference to the table entry, so the new record is stored by the assignment below.
    VornTerm*& slot = m_terms[index - 1];
    if (!slot) {
        slot = new (std::nothrow) VornTerm();
        if (!slot) {
            FatalPrint("select_term: no pool\n");
            return nullptr;
        }
        slot->number = index;
    }
    m_current = slot;
    return slot;
}

// Points m_buffer at the terminal's screen buffer, made on first use and kept until the
// destructor. The entries that touch m_buffer need this after each SelectTerminal, as it may still
// point at another terminal's buffer.
bool Vorn::SelectBuffer(VornTerm* term)
{
    if (!term->buffer) {
        term->buffer = new (std::nothrow) VornScreenBuffer();
        if (!term->buffer) {
            FatalPrint("select_buffer: no pool\n");
            return false;
        }
        term->buffer->record.key = -1;
    }
    m_buffer = term->buffer;
    return true;
}

// Frees the saved pages, the buffer's page and the pages of the local screens. The buffer's record
// and the local screens themselves stay.
void Vorn::FreeTerminalPages(VornTerm* term)
{
    while (term->saved) {
        VornPageBlock* p = term->saved;
        // The block is unlinked before it is freed, since its next pointer goes with it.
        term->saved = p->next;
        FreePage(p);
    }
    if (term->buffer && term->buffer->page) {
        FreePage(term->buffer->page);
        term->buffer->page = nullptr;
    }
    for (VornLocalScreen* l = term->locals; l; l = l->next) {
        FreePage(l->page);
        l->page = nullptr;
    }
}

// ---- settings and start ------------------------------------------------------------------------------------

oslStatus Vorn::Initialize(const char* title, const char* statusText)
{
    // Starts from the defaults, so values from an earlier call do not linger when the source
    // leaves some unset.
    m_settings = VornLibSettings();
    const uint8_t app = m_cfg ? m_cfg->GetAppNumber() : 0;
    if (m_settingsSource)
        m_settingsSource->Read(app, &m_settings);
    m_allowNul = m_cfg && m_cfg->AllowNullInFields();
    m_consoleOutput = true;
    m_debug = 0;
    // Without a configuration the library serves one terminal with number 1. A last number below
    // the first gives no terminals; 5 to 8 gives four.
    const uint16_t first = m_cfg ? m_cfg->GetFirstTerminal() : 1;
    const uint16_t last = m_cfg ? m_cfg->GetLastTerminal() : 1;
    m_first = first;
    m_termCount = last >= first ? static_cast<uint16_t>(last - first + 1) : 0;
    if (m_settings.pages > VORN_LIB_MAX_PAGES)
        m_settings.pages = VORN_LIB_MAX_PAGES;
    // The setting counts lines from 1 and the code from 0: 0 and 1 both give 0, 5 gives 4, and 30
    // is held at 23.
    m_settings.printStartLine = m_settings.printStartLine ? m_settings.printStartLine - 1 : 0;
    if (m_settings.printStartLine > 23)
        m_settings.printStartLine = 23;
    // Turns the row setting into a position at 80 cells a row: 3 gives 240, and 24 or more gives
    // 1920.
    m_transmitPosition = (m_settings.transmitUponEntry > 24 ? 24 : m_settings.transmitUponEntry) * 80;
    VornLibSettings& s = m_settings;
    // The region counts only when all four edges are set and lie on the screen. One row is enough,
    // but it needs at least two columns because left must be below right.
    m_region = s.regionUp && s.regionLeft && s.regionDown && s.regionRight && s.regionDown >= s.regionUp &&
               s.regionLeft < s.regionRight && s.regionDown <= HOST_SCREEN_ROWS && s.regionRight <= HOST_SCREEN_COLUMNS;
    delete[] m_regionText;
    m_regionText = nullptr;
    if (m_region) {
        // One byte per cell plus one: rows 2 to 3 and columns 1 to 80 need 161 bytes. If they
        // cannot be had, the region is switched off and the start goes on.
        m_regionText = new (std::nothrow) uint8_t[(s.regionRight - s.regionLeft + 1) * (s.regionDown - s.regionUp + 1) + 1];
        if (!m_regionText)
            m_region = false;
    }
    if (!m_terms && m_termCount) {
        // The trailing parentheses zero the table, which SelectTerminal relies on to see an unused
        // slot. An existing table is kept, and with it the terminals' state.
        m_terms = new (std::nothrow) VornTerm*[m_termCount]();
        if (!m_terms) {
            FatalPrint("No pool for 'ttp'\n");
            m_termCount = 0;
            return 1;
        }
    }
    // Texts that are too long are cut to the member's size; null becomes empty, and WaitingScreen
    // then leaves that line out.
    std::snprintf(m_title, sizeof m_title, "%s", title ? title : "");
    std::snprintf(m_status, sizeof m_status, "%s", statusText ? statusText : "");
    return StartQwdo();
}

// ---- outgoing records --------------------------------------------------------------------------------------

void Vorn::AppendBytes(const uint8_t* bytes, uint32_t count, const bool* hidden)
{
    if (count > VORN_OUT_TEXT)
        count = VORN_OUT_TEXT;
    // Commands are never split between records: a full record goes out and the command starts the next.
    if (m_out.length + count > VORN_OUT_TEXT && m_out.length > 0)
        SendRecord();
    // Set after the possible SendRecord above, which clears type and length. The terminal number
    // is that of m_current and applies to the whole record, so pending text must be sent before
    // another terminal is selected.
    m_out.type = 'H';
    m_out.terminal = m_current ? static_cast<int16_t>(m_current->number) : 0;
    const uint32_t at = static_cast<uint32_t>(m_out.length);
    std::memcpy(m_out.text + at, bytes, count);
    // A mark is written for every byte, also for visible ones, so none is left over from an
    // earlier record.
    for (uint32_t i = 0; i < count; ++i)
        m_outHidden[at + i] = hidden != nullptr && hidden[i];
    m_out.length = static_cast<int16_t>(m_out.length + count);
    if (m_debug >= 6) {
        const std::string shown = TraceOut(at, count);
        Print("zdk=>%d: %.*s\n", m_out.terminal, static_cast<int>(shown.size()), shown.c_str());
    }
}

// Copies part of the outgoing text for tracing, with a '*' for each hidden byte; the record itself
// is unchanged. Text "ab12" with the last two bytes hidden shows as "ab**".
std::string Vorn::TraceOut(uint32_t from, uint32_t count) const
{
    std::string out(reinterpret_cast<const char*>(m_out.text + from), count);
    for (uint32_t i = 0; i < count; ++i)
        if (m_outHidden[from + i])
            out[i] = '*';
    return out;
}

void Vorn::Append(const char* format, ...)
{
    char text[kMaxLine];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    // vsnprintf returns the length the full text would have had, so a cut text must be limited to
    // the 8191 bytes that are really in the buffer.
    AppendBytes(reinterpret_cast<const uint8_t*>(text), n < static_cast<int>(sizeof text) ? n : sizeof text - 1);
}

int Vorn::SendRecord()
{
    const int16_t index = m_out.terminal;
    if (m_debug >= 2) {
        Print("zdk=>%d: ", index);
        // From level 6 on AppendBytes has already shown each command, so the whole text is printed
        // only at levels 3 to 5.
        if (m_debug >= 3 && m_debug <= 5) {
            const std::string shown = TraceOut(0, static_cast<uint32_t>(m_out.length));
            Print("'%.*s' ", static_cast<int>(shown.size()), shown.c_str());
        }
        Print("(%d)\n", m_out.length);
    }
    int result = 0;
    // An empty record never reaches the transport and counts as success.
    if (m_out.length == 0) {
        m_out.type = 0;
        return 0;
    }
    const uint16_t absolute = Absolute(static_cast<uint16_t>(index));
    if (m_out.type != 'H')
        result = 12;
    else if (!m_transport)
        result = 12;
    else
        result = m_transport->SendMessage(absolute, m_out.text, static_cast<uint32_t>(m_out.length));
    // The record is emptied even when sending failed: the text is dropped, not kept for another
    // try, and only the result tells.
    m_out.type = 0;
    m_out.length = 0;
    return result;
}

// Goes straight to the transport and leaves text pending in m_out alone. 'I' initializes and every
// other type aborts; 12 means that there is no transport.
int Vorn::SendControl(char type, uint16_t index)
{
    if (!m_transport)
        return 12;
    const uint16_t absolute = Absolute(index);
    return type == 'I' ? m_transport->Initialize(absolute) : m_transport->Abort(absolute);
}

// ---- entries of the emulation ------------------------------------------------------------------------------

oslStatus Vorn::HostScreenChanged(uint16_t terminal, const char* statusText, int32_t reported)
{
    if (terminal < 1 || terminal > m_termCount) {
        Print("Terminal %d not supported\n", terminal);
        return 3;
    }
    VornTerm* term = SelectTerminal(terminal);
    if (!term || !SelectBuffer(term))
        return 2;
    term->reported = reported;
    // Must come before GetHostScreen, which falls back to the shared record while the terminal has
    // no setHost.
    if (m_settings.qwdo && !EnsureSetRecords(term))
        return 2;
    // A response the editor held back belongs to the screen this one replaces.
    if (Watched(term))
        m_editHeld = false;
    HostScreenRecord* rec = GetHostScreen(terminal);
    ClearRecord(rec);
    if (statusText && statusText[0])
        std::strncpy(rec->statusLine, statusText, HOST_STATUS_LINE_SIZE);
    // What the emulation puts into the record has to be there when this call returns, because the
    // result is stored right after it.
    if (m_emulation)
        m_emulation->ReceiveFromEmulation(terminal);
    if (m_settings.qwdo) {
        // With qwdo the emulation wrote into the terminal's own record, so a flag is enough. In
        // the other branch the shared record must be copied before another terminal's screen
        // overwrites it.
        term->setPresent = true;
    } else {
        if (!CopyRecord(&m_buffer->record, rec))
            return 2;
        m_buffer->present = true;
    }
    // 15 says that the screen is stored but not shown, as the terminal is offline or its
    // parameters are still awaited. InitTerminal or ProcessReply shows it once they have arrived.
    if (!(term->flags & VT_ONLINE) || (term->flags & VT_PARAM))
        return 15;
    return ShowCurrent(term);
}

oslStatus Vorn::AbortTerminal(uint16_t terminal)
{
    if (terminal < 1 || terminal > m_termCount)
        return 4;
    return SendControl('A', terminal) == 0 ? 0 : 0;
}

oslStatus Vorn::TakeTerminalOffline(uint16_t terminal)
{
    VornTerm* term = SelectTerminal(terminal);
    if (!term)
        return 2;
    // A terminal that is already offline gets no second abort. Setting VT_LOCKED makes
    // WakeTerminal leave it alone; its pages and screen records are kept.
    if (term->flags & VT_ONLINE) {
        SendControl('A', terminal);
        term->flags &= static_cast<uint8_t>(~(VT_ONLINE | VT_RECOV));
        term->flags |= VT_LOCKED;
    }
    return 0;
}

oslStatus Vorn::WakeTerminal(uint16_t terminal)
{
    if (!m_terms)
        return 2;
    VornTerm* term = Terminal(terminal);
    if (!term)
        return 4;
    // AppendBytes addresses the record by m_current, so it is set before anything is appended.
    m_current = term;
    Trace(2, "zdk=>%d: wake terminal\n", terminal);
    // Returns 0 with nothing sent for a locked terminal and 1 after a wake was sent. The lock set
    // below keeps a repeated call from sending another.
    if (term->flags & VT_LOCKED)
        return 0;
    Append("W<");
    term->flags |= VT_LOCKED;
    SendRecord();
    return 1;
}

// ---- entries of the transport ------------------------------------------------------------------------------

namespace {
// Holds the emulation's host lock for one transport entry. A lock the emulation could not give within its
// bound holds nothing: the entry answers 5 (Timed Out) and leaves the terminal as it was.
class LibraryLock {
public:
    // Without an emulation there is nothing to lock and the lock counts as held. When locking
    // fails, the pointer is dropped so that Release does not unlock what was never locked.
    explicit LibraryLock(TerminalProtocolCbIntf* emulation) : m_emulation(emulation)
    {
        if (m_emulation && m_emulation->LockLibrary() != 0)
            m_emulation = nullptr;
        else
            m_held = true;
    }
    ~LibraryLock() { Release(); }
    bool Held() const { return m_held; }
    // Can be called early and again by the destructor: the cleared pointer makes the second call
    // do nothing. Held keeps telling whether the lock was obtained, not whether it is still on.
    void Release()
    {
        if (m_emulation)
            m_emulation->UnlockLibrary();
        m_emulation = nullptr;
    }

private:
    // A copy of its own, so the unlock goes to the object that was locked even if the library's
    // callback changes meanwhile.
    TerminalProtocolCbIntf* m_emulation;
    bool m_held = false;
};
}  // namespace

oslStatus Vorn::TerminalInit(uint16_t terminal, const uint8_t* data, uint32_t length)
{
    LibraryLock lock(m_emulation);
    if (!lock.Held())
        return 5;
    // The transport names terminals by absolute number, the library by index. The callbacks below
    // are given the absolute number again.
    const int index = IndexOf(terminal);
    if (index < 0)
        return 4;
    VornTerm* term = SelectTerminal(static_cast<uint16_t>(index));
    if (!term || !SelectBuffer(term))
        return 2;
    term->reported = 1;
    // Runs before the callbacks because it fills in the type, rows and columns that
    // TerminalParameters reports.
    InitTerminal(term, data, length);
    if (m_emulation) {
        m_emulation->TerminalInitialized(terminal);
        m_emulation->TerminalParameters(terminal, term->type, term->rows, term->columns);
    }
    return 0;
}

oslStatus Vorn::TerminalData(uint16_t terminal, const uint8_t* data, uint32_t length)
{
    LibraryLock lock(m_emulation);
    if (!lock.Held())
        return 5;
    const int index = IndexOf(terminal);
    if (index < 0)
        return 4;
    VornTerm* term = SelectTerminal(static_cast<uint16_t>(index));
    if (!term)
        return 2;
    term->reported = 1;
    // Null data is passed on with length 0. The entry answers 0 even when ProcessReply drops the
    // reply.
    ProcessReply(term, data, data ? length : 0);
    return 0;
}

oslStatus Vorn::TerminalReset(uint16_t terminal, const uint8_t* data, uint32_t length)
{
    LibraryLock lock(m_emulation);
    if (!lock.Held())
        return 5;
    const int index = IndexOf(terminal);
    if (index < 0)
        return 4;
    VornTerm* term = SelectTerminal(static_cast<uint16_t>(index));
    if (!term || !SelectBuffer(term))
        return 2;
    FreeTerminalPages(term);
    ClearRecord(&m_buffer->record);
    m_buffer->present = false;
    // The host lock is given back before the emulation is told, so TerminalClosed runs without it;
    // its result becomes this entry's result.
    lock.Release();
    return m_emulation ? m_emulation->TerminalClosed(terminal) : 0;
}

oslStatus Vorn::GetStatusText(uint16_t terminal, char* buffer, int size)
{
    return m_emulation ? m_emulation->GetConnectionInfo(terminal, buffer, size) : 12;
}

// ---- terminal initialisation -------------------------------------------------------------------------------

void Vorn::InitTerminal(VornTerm* term, const uint8_t* data, uint32_t length)
{
    if (m_debug >= 2) {
        Print("zdk<=%d: (%d)", term->number, static_cast<int>(length));
        if (m_debug >= 3)
            Print(" I'%.*s'", static_cast<int>(length), reinterpret_cast<const char*>(data ? data : (const uint8_t*)""));
        Print("\n");
    }
    // The transport is initialized before any text is sent, and the terminal's page state is reset
    // so that nothing refers to what it showed before.
    SendControl('I', term->number);
    term->flags |= VT_ONLINE | VT_LOCKED;
    term->displayed = 0;
    term->selected = 0;
    term->milestone = 0;
    term->mack = 0;
    // The terminal keeps none of the pages it had: the current page goes with the saved ones.
    FreeTerminalPages(term);
    // ReadParameters reads exactly 8 bytes, so shorter data counts as no parameters. They must be
    // in place before the local screens are redefined or a screen is built.
    if (data && length >= 8) {
        term->flags &= static_cast<uint8_t>(~VT_PARAM);
        ReadParameters(term, data);
        RedefineLocals(term);
        if (HasCurrentScreen(term)) {
            ShowCurrent(term);
            return;
        }
        WaitingScreen(term, false);
        return;
    }
    // Asks the terminal for its parameters. Until they arrive VT_PARAM makes ProcessReply accept
    // only the '!' answer and HostScreenChanged hold screens back. The "!" stays in the record and
    // goes out along with the waiting screen.
    term->flags |= VT_PARAM;
    Append("!");
    WaitingScreen(term, true);
}

// Sends a screen of up to three lines: title, status and state. field counts the lines placed so
// far, so a missing line leaves no gap. A text is preceded by its length as one character: title
// "HOST" gives "f0004HOST".
void Vorn::WaitingScreen(VornTerm* term, bool initializing)
{
    m_current = term;
    Append("E");
    int field = 0;
    const size_t titleLength = std::strlen(m_title);
    if (titleLength) {
        Append("f000%c%s", Num(static_cast<int>(titleLength)), m_title);
        ++field;
    }
    const size_t statusLength = std::strlen(m_status);
    if (term->rows > 2 && statusLength) {
        Append("f1%c0%c%s", Num(field), Num(static_cast<int>(statusLength)), m_status);
        ++field;
    }
    if (initializing)
        Append("f%c%c0<Initializing", Num(field), Num(field));
    else
        Append("f%c%c0@Waiting for Host", Num(field), Num(field));
    SendRecord();
}

// Decodes the 8 parameter bytes, each a number counted up from '0', and rebuilds the page
// bookkeeping. The caller must supply all 8; the terminal's pages are freed before, in
// InitTerminal, as every page is marked free again here.
void Vorn::ReadParameters(VornTerm* term, const uint8_t* p)
{
    auto value = [&](int i) { return static_cast<int>(p[i]) - '0'; };
    term->type = static_cast<uint8_t>(value(0));
    term->version = static_cast<uint8_t>(value(1));
    term->supported = static_cast<uint8_t>(value(2));
    term->enabled = static_cast<uint8_t>(value(3));
    term->active = term->supported & term->enabled;
    // Columns come in pairs: 'X' is 40 and gives 80. Bytes below '0' would go negative and give 0;
    // large ones are held at 255.
    const int columns = value(4) * 2;
    term->columns = static_cast<uint16_t>(columns < 0 ? 0 : (columns > 255 ? 255 : columns));
    // One byte holds two values: the low four bits are half the rows, the high four bits the field
    // count less 32. 'l' is 60, or 0x3C: 24 rows and 80 fields. Field counts above 192 all become
    // 208.
    const uint8_t rowsFields = static_cast<uint8_t>(value(5));
    term->rows = static_cast<uint16_t>((rowsFields & 0x0F) * 2);
    int fields = (rowsFields & 0xF0) + 32;
    if (fields > 192 && fields != 208)
        fields = 208;
    term->maxFields = static_cast<uint16_t>(fields);
    term->maxPages = static_cast<int16_t>(value(6));
    term->appParameter = static_cast<int16_t>(value(7));
    // For type 0 the version received is replaced by 21, which also puts the terminal on the
    // below-40 path in ProcessReply.
    if (term->type == 0) {
        term->active |= VF_PRINTER;
        term->displayed = 255;
        term->selected = 255;
        term->version = 21;
    }
    if (m_debug >= 3) {
        Print("param's from %d: %d, %d.%d, 0x%02x, 0x%02x, %d, %d, %d, %d\n", term->number, term->type,
              term->version / 10, term->version % 10, term->supported, term->enabled, term->columns, term->rows,
              term->maxFields, term->maxPages);
    }
    // Uses the smaller of the configured and the terminal's page count, but at least 1: 8
    // configured and 5 in the terminal give 5, and a terminal reporting 0 still gets 1.
    int n = static_cast<int>(m_settings.pages) < term->maxPages ? static_cast<int>(m_settings.pages) : term->maxPages;
    if (n < 1)
        n = 1;
    if (n > static_cast<int>(VORN_LIB_MAX_PAGES))
        n = VORN_LIB_MAX_PAGES;
    std::memset(&term->freePages, 0, sizeof term->freePages);
    for (int i = 0; i < n; ++i)
        term->freePages.Set(static_cast<uint32_t>(i));
    term->pagesInUse = 0;
    std::memset(&term->procFree, 0xFF, sizeof term->procFree);
    std::memset(&term->procReleased, 0, sizeof term->procReleased);
}

// ---- replies -----------------------------------------------------------------------------------------------

void Vorn::ProcessReply(VornTerm* term, const uint8_t* data, uint32_t length)
{
    if (!(term->flags & VT_ONLINE)) {
        Oops("Data from offline terminal %d", term->number);
        return;
    }
    if (m_debug >= 2) {
        Print("zdk<=%d: (%d)", term->number, static_cast<int>(length));
        if (m_debug >= 3)
            Print(" '%s'", TraceReply(term, data, data ? length : 0).c_str());
        Print("\n");
    }
    if (term->flags & VT_PARAM) {
        // The answer is '!' and the 8 parameter bytes. Anything else is ignored while parameters
        // are awaited, and the flag stays set.
        if (length >= 9 && data[0] == '!') {
            ReadParameters(term, data + 1);
            term->flags &= static_cast<uint8_t>(~VT_PARAM);
            RedefineLocals(term);
            if (HasCurrentScreen(term)) {
                if (SelectBuffer(term))
                    ShowCurrent(term);
            } else {
                WaitingScreen(term, false);
            }
        }
        return;
    }
    if (!term->buffer) {
        Oops("Data from not inited terminal %d", term->number);
        return;
    }
    // The terminal has a buffer here, so this cannot fail; it is needed because m_buffer may
    // belong to another terminal.
    SelectBuffer(term);
    const uint8_t* p = data;
    uint32_t n = length;
    if (term->milestone) {
        // A later mark settles an earlier one: with milestone 'C', both "N1C" and "N1D" do. The
        // three bytes are taken off and the rest is handled as a reply.
        if (n >= 3 && p[0] == 'N' && p[1] == '1' && p[2] >= term->milestone) {
            Trace(4, "Mack(%s) response: %d\n", "mile", term->number);
            term->milestone = 0;
            p += 3;
            n -= 3;
        } else if (term->version < 40) {
            if (term->milestone < 'B') {
                Trace(4, "Mack(%s) response: %d\n", "wake", term->number);
                term->milestone = 0;
            } else {
                --term->milestone;
                Trace(4, "Mack(%s:%c) continue: %d\n", "wake", term->milestone, term->number);
                return;
            }
        } else {
            Trace(4, "Mack(%s:%c) continue: %d\n", "mile", term->milestone, term->number);
            return;
        }
    } else if (n >= 2 && p[0] == 'N') {
        // A message the terminal still held from before its milestone was settled.
        const uint32_t skip = 2 + static_cast<uint32_t>(p[1] > '0' ? p[1] - '0' : 0);
        p += skip < n ? skip : n;
        n -= skip < n ? skip : n;
    }
    if (ApplyReply(term, p, n)) {
        if (m_settings.qwdo && term->setHost)
            SetReply(term);
        else
            SendResponse(term);
        // Cleared only after the response, so SetReply and SendResponse still find the flag as it
        // was.
        term->flags &= static_cast<uint8_t>(~VT_ERRKEY);
    }
}
