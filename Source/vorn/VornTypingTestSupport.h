// For the typing tests only: the reference text typed into a field of the mixed Japanese EBCDIC pair, as UTF-16
// units (from the UTF-8 file), and the bytes the build machine's iconv gives it, without the shift bytes (those
// belong to a field's text, not to a character).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/charmap/charmapTestSupport.h"

struct VornTypedReference {
    std::u16string typed;
    std::string bytes;
};

inline VornTypedReference ReadTypedReference()
{
    VornTypedReference r;
    const std::vector<uint8_t> utf8 = charmap_test::ReadAll(charmap_test::ReferenceFile("vorn_dbcs_typed.utf8"));
    const std::vector<uint8_t> ebcdic = charmap_test::ReadAll(charmap_test::ReferenceFile("vorn_dbcs_typed.ibm930"));
    r.typed.assign(utf8.size(), u'\0');
    if (!utf8.empty())
        r.typed.resize(MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(utf8.data()),
                                           static_cast<int>(utf8.size()), reinterpret_cast<wchar_t*>(&r.typed[0]),
                                           static_cast<int>(r.typed.size())));
    for (uint8_t b : ebcdic)
        if (b != 0x0E && b != 0x0F)
            r.bytes.push_back(static_cast<char>(b));
    return r;
}
