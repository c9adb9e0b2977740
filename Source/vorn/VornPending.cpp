// Parts of the Vorn terminal that are not built yet. Each body says so in the session's log and does
// nothing else: a command is consumed, a question answers "no", nothing pretends to have worked. The entries
// leave this file as their real bodies arrive.
#include "vorn/VornTerminal.h"

// The stringized name becomes the log tag, so a log entry shows which command arrived. The
// packet's first byte is logged with it, or a blank when the length is 0, because bytes[0] may
// only be read if there is one. The result is 1, the value do_print, do_job and do_thru also
// return on every path.
#define VORN_NOT_BUILT_HANDLER(name)                                  \
    int VornTerminal::name(VornPacket* cmd)                           \
    {                                                                 \
        Report(#name, "not built yet: %c", cmd->length ? cmd->bytes[0] : ' '); \
        return 1;                                                     \
    }

// Each use expands to a complete member function, so it takes no semicolon, and VornTerminal must
// declare the name as an int member taking a VornPacket*.
VORN_NOT_BUILT_HANDLER(do_set_attr)
VORN_NOT_BUILT_HANDLER(do_move_cursor)
VORN_NOT_BUILT_HANDLER(do_clear_entries)
VORN_NOT_BUILT_HANDLER(date_bro)
VORN_NOT_BUILT_HANDLER(do_erase_all)
VORN_NOT_BUILT_HANDLER(do_goto)
VORN_NOT_BUILT_HANDLER(do_advise)
VORN_NOT_BUILT_HANDLER(do_bits)
VORN_NOT_BUILT_HANDLER(do_clr_field)
VORN_NOT_BUILT_HANDLER(do_display)
VORN_NOT_BUILT_HANDLER(do_erase_field)
VORN_NOT_BUILT_HANDLER(do_fixed)
VORN_NOT_BUILT_HANDLER(do_heyyou)
VORN_NOT_BUILT_HANDLER(do_item)
VORN_NOT_BUILT_HANDLER(do_kopy)
VORN_NOT_BUILT_HANDLER(do_cursor_unlock)
VORN_NOT_BUILT_HANDLER(do_select)
VORN_NOT_BUILT_HANDLER(do_update)
VORN_NOT_BUILT_HANDLER(do_vmatch)
VORN_NOT_BUILT_HANDLER(do_wmatch)
VORN_NOT_BUILT_HANDLER(do_aiag)
VORN_NOT_BUILT_HANDLER(do_button)
VORN_NOT_BUILT_HANDLER(do_colour)
VORN_NOT_BUILT_HANDLER(do_scrolling)
VORN_NOT_BUILT_HANDLER(do_videoattr)
VORN_NOT_BUILT_HANDLER(pp_local)
VORN_NOT_BUILT_HANDLER(pp_Change_SoftKey)
VORN_NOT_BUILT_HANDLER(do_wake)
VORN_NOT_BUILT_HANDLER(do_thru)
VORN_NOT_BUILT_HANDLER(do_job)
VORN_NOT_BUILT_HANDLER(do_print)

void VornTerminal::KeyHandler(uint16_t key)
{
    // Key 13 is carriage return. While a fatal message is shown it answers that message and must
    // not fall through to the log; other keys are just logged, even then.
    if (key == 13 && IsFatalShown()) {
        FatalAnswered();
        return;
    }
    Report("KeyReceiver", "not built yet: key %04x", key);
}
void VornTerminal::ScanHandler(const uint16_t* text, uint32_t count) { Report("ScanReceiver", "not built yet"); }
void VornTerminal::TouchHandler(uint32_t row, uint32_t column) { Report("TouchReceiver", "not built yet"); }
void VornTerminal::SerialHandler(const uint8_t* bytes, uint32_t count) { Report("SerialReceiver", "not built yet"); }
void VornTerminal::ErasePages() {}
void VornTerminal::EraseWorkPage() {}
// Works already: the code goes to SetCharsetPair together with the configured partners.
void VornTerminal::ApplyCharset(uint16_t code) { SetCharsetPair(code, m_cfg.partners); }
void VornTerminal::RefreshSystemFields() {}
bool VornTerminal::IsAdvisoryShown() const { return false; }
bool VornTerminal::IsHeyYouOpen() const { return false; }
void VornTerminal::SetAdvisoryLine(const uint8_t* bytes, uint32_t count) { Report("SetAdvisoryLine", "not built yet"); }
void VornTerminal::RemoveAdvisoryLines() {}
// Clears the mode although no local work is done, so the terminal does not stay in local mode.
void VornTerminal::LocalProcessing() { m_localMode = 0; }
void VornTerminal::UpdateCursor() {}
// Null for every number, so callers must check the result; do_job turns it into a fatal "undefined
// page".
VornPage* VornTerminal::GetPage(int32_t number) const { return nullptr; }
VornField* VornTerminal::GetField(VornPage* page, int32_t number) const { return nullptr; }
void VornTerminal::DrawField(VornField* field) {}
// False means no text was stored. The fill step in SerialBlock then leaves the field's text state
// alone but still sets its attributes.
bool VornTerminal::SetFieldText(VornField* field, const uint16_t* text, uint32_t count, uint8_t state) { return false; }
void VornTerminal::DumpField(int32_t n) { ConsoleText("Field dump: not built yet\n"); }
void VornTerminal::DumpPage(int32_t n) { ConsoleText("Page dump: not built yet\n"); }
void VornTerminal::DumpJobs(int32_t n) { ConsoleText("Job dump: not built yet\n"); }
void VornTerminal::PrintInit(uint32_t setting) {}
void VornTerminal::PrintDeInit() {}
void VornTerminal::SerialInit(uint32_t kind, uint32_t setting) {}
void VornTerminal::SerialDeInit() {}
// The three Ext methods log under ExtApp names, which differ from the method names; search the log
// for those.
void VornTerminal::ExtClearFieldAt(uint32_t row, uint32_t column) { Report("ExtAppClearFieldAtRowCol", "not built yet"); }
void VornTerminal::ExtSetCursor(uint32_t row, uint32_t column) { Report("ExtAppSetCursor", "not built yet"); }
void VornTerminal::ExtSetText(const uint16_t* text, uint32_t count) { Report("ExtAppSetText", "not built yet"); }
void VornTerminal::ShowAdvisoryMessage(const uint16_t* text, uint32_t count) { Report("ShowAdvisoryMessage", "not built yet"); }
void VornTerminal::SendToSerial(const uint16_t* text, uint32_t count) { Report("do_serial", "not built yet"); }
