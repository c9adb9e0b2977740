// Host-defined forms of an ANSI session, the portable half: a form definition as the host downloads it
// (NAME:FLAGS:{field}:{field}...), its fields, the session's store of at most ten forms (most recently used
// first), the reply text and the error report. The session (ANSITermForms.cpp) shows a form, edits it from
// the keys and sends the reply; nothing here touches a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

// Form flags.
enum : uint32_t {
    ANSI_FORM_UPDATE = 0x1,
    ANSI_FORM_LOAD = 0x2,
    ANSI_FORM_RECALL = 0x4,
    ANSI_FORM_DELETE = 0x8,
    ANSI_FORM_M = 0x10,       // accepted, no effect
    ANSI_FORM_VIEW = 0x20,    // view only
};

// Field flags.
enum : uint32_t {
    ANSI_FF_INPUT = 0x20,          // E
    ANSI_FF_SUBMIT = 0x40,         // X: submit when the last cell is filled
    ANSI_FF_HIDDEN = 0x80,         // N: every character shown as '*'
    ANSI_FF_RIGHT = 0x100,         // J
    ANSI_FF_DIGITS = 0x200,        // M
    ANSI_FF_NOT_DRAWN = 0x400,     // O
    ANSI_FF_ADVANCE = 0x800,       // A: next input field when the last cell is filled
    ANSI_FF_BLINK = 0x1000,        // I
    ANSI_FF_BOLD = 0x2000,         // B
    ANSI_FF_REVERSE = 0x4000,      // R
    ANSI_FF_UNDERLINE = 0x8000,    // U
    ANSI_FF_DEFAULT = 0x20000,     // V: cells beyond the value show the default text
    ANSI_FF_ALWAYS = 0x40000,      // T: always in the reply
    ANSI_FF_SCAN_ONLY = 0x80000,   // C
    ANSI_FF_ZERO_PAD = 0x100000,   // Z
    ANSI_FF_DELETE = 0x800000,     // D: in an update, delete the field of this name
};

// Error codes of the error report CSI > 0 ; n f.
enum : int {
    ANSI_FORM_ERR_MEMORY = 1,
    ANSI_FORM_ERR_NO_NAME = 2,
    ANSI_FORM_ERR_EMPTY_NAME = 3,
    ANSI_FORM_ERR_NOTHING_AFTER_NAME = 4,
    ANSI_FORM_ERR_NO_FIELD = 5,
    ANSI_FORM_ERR_EMPTY_FIELD = 6,
    ANSI_FORM_ERR_NOT_BRACED = 7,
    ANSI_FORM_ERR_NOTHING_AFTER_FIELD_NAME = 8,
    ANSI_FORM_ERR_EMPTY_ROW = 9,
    ANSI_FORM_ERR_NOTHING_AFTER_ROW = 10,
    ANSI_FORM_ERR_EMPTY_COLUMN = 11,
    ANSI_FORM_ERR_NOTHING_AFTER_COLUMN = 12,
    ANSI_FORM_ERR_NO_LENGTH = 13,
    ANSI_FORM_ERR_NOT_STORED = 14,
    ANSI_FORM_ERR_UNNAMED_DELETE = 15,
};

constexpr int32_t ANSI_FORM_MAX_DEFINITION = 8191;   // the download's largest Pn
constexpr size_t ANSI_FORM_MAX_STORED = 10;
constexpr size_t ANSI_FORM_NAME_UNITS = 31;
constexpr size_t ANSI_FORM_FIELD_NAME_UNITS = 32;
constexpr size_t ANSI_FORM_SCAN_UNITS = 256;

struct ANSIFormField {
    std::u16string name;
    int16_t row = 0, column = 0;   // 0-based
    int16_t length = 0;            // cells
    uint32_t flags = 0;
    bool hasValue = false;         // a value text was given (or made for an input field)
    std::u16string value;
    std::u16string defaultText;
    int16_t cursor = 0;            // index within the value
    bool modified = false;
};

struct ANSIForm {
    std::u16string name;
    uint32_t flags = 0;
    std::vector<ANSIFormField> fields;   // in order of their start position
    uint16_t inputCount = 0, otherCount = 0;
    int current = -1;                    // index of the current input field, -1 for none
    int16_t function = 0;                // 0 Enter, 1 to 30 F1 to F30
    bool collecting = false;             // a scan is being collected
    std::u16string scan;                 // at most ANSI_FORM_SCAN_UNITS
};

// Parses a definition for a page of rows x columns. 0 with the form, or the error code.
int ANSIParseForm(const std::u16string& text, uint32_t rows, uint32_t columns, ANSIForm* form);
// The inside of one field's braces; 0 with the field, or the error code.
int ANSIParseFormField(const std::u16string& inside, uint32_t rows, uint32_t columns, ANSIFormField* field);
int ANSIValidateFormField(ANSIFormField* field, uint32_t rows, uint32_t columns);
// Sorts the fields by start position (stable).
void ANSISortFormFields(ANSIForm* form, uint32_t columns);

// The session's stored forms, most recently used first.
class ANSIFormStore {
public:
    // Installs a parsed form by its flags. 0 and in *show the stored form to show (null: nothing to show), or
    // the error code (the store unchanged, except a partly made update when memory runs out).
    int Install(ANSIForm&& form, uint32_t columns, ANSIForm** show);
    ANSIForm* Find(const std::u16string& name);
    size_t Count() const { return m_forms.size(); }
    // Names, most recently used first.
    std::vector<std::u16string> Names() const;
    void Clear() { m_forms.clear(); }

private:
    void PutAtHead(ANSIForm&& form);
    std::list<ANSIForm> m_forms;
};

// The reply text: NAME:row:col and the included fields (cursor position 0-based). Clears the modified flags of
// the included fields; the caller empties the input fields after sending.
std::u16string ANSIFormReplyText(ANSIForm* form, uint32_t cursorRow, uint32_t cursorColumn);
// The header CSI > len f or CSI > len ; code f, with CSI as U+009B.
std::u16string ANSIFormReplyHeader(size_t length, int16_t function);
std::u16string ANSIFormErrorReport(int code);
