// Fuzz target: form definitions as a host downloads them, into a store of forms, and the reply of each form
// shown. Every field must lie within the page, no value may be longer than its field, the store never holds
// more than ten forms, and an error is one of the report's codes.
#include "ansi/ANSIForm.h"

#include "FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ANSIFormStore store;
    // Definitions are separated by a zero byte; each byte becomes one UTF-16 unit, a 0xFF byte pair one unit
    // above U+00FF.
    std::u16string text;
    auto install = [&] {
        const uint32_t rows = 1 + text.size() % 60, columns = 1 + (text.size() * 7) % 132;
        ANSIForm form;
        int error = ANSIParseForm(text, rows, columns, &form);
        FUZZ_CHECK(error >= 0 && error <= 15);
        if (error == 0) {
            for (const ANSIFormField& f : form.fields) {
                if (f.flags & ANSI_FF_DELETE)
                    continue;
                FUZZ_CHECK(f.row >= 0 && f.row < static_cast<int>(rows));
                FUZZ_CHECK(f.column >= 0 && f.column < static_cast<int>(columns));
                FUZZ_CHECK(f.length >= 1);
                FUZZ_CHECK(static_cast<int64_t>(f.row) * columns + f.column + f.length <= int64_t(rows) * columns);
                FUZZ_CHECK(f.value.size() <= static_cast<size_t>(f.length));
            }
            ANSIForm* shown = nullptr;
            error = store.Install(std::move(form), columns, &shown);
            FUZZ_CHECK(error >= 0 && error <= 15);
            if (shown != nullptr) {
                shown->current = shown->fields.empty() ? -1 : 0;
                const std::u16string reply = ANSIFormReplyText(shown, rows - 1, columns - 1);
                FUZZ_CHECK(reply.size() >= shown->name.size() + 4);
            }
        }
        FUZZ_CHECK(store.Count() <= ANSI_FORM_MAX_STORED);
        text.clear();
    };
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            install();
        } else if (data[i] == 0xFF && i + 1 < size) {
            text.push_back(static_cast<char16_t>(0x100 + data[++i] * 0x40));
        } else {
            text.push_back(data[i]);
        }
    }
    install();
    return 0;
}
