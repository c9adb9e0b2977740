// CspProvision LIBRARY DOCUMENT RESULT: hands one provisioning document (a UTF-8 file) to the terminal settings
// provider of LIBRARY through the project's configuration manager, in a process of its own, and writes the
// outcome to RESULT (UTF-8): the result code in hexadecimal, the error text and the document after processing,
// one to a line. The exit code is 0 when the document was applied, 1 when it failed, 2 for bad arguments.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "controlpanel/provider/CspConfigManager.h"

namespace {

std::wstring FromUtf8(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string ToUtf8(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: CspProvision LIBRARY DOCUMENT RESULT\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "CspProvision: cannot read the document\n");
        return 2;
    }
    std::stringstream document;
    document << in.rdbuf();
    CspRunResult r;
    {
        CspConfigManager manager(argv[1], CLSID_TerminalSettingsProvider, kTerminalSettingsType);
        r = manager.Process(FromUtf8(document.str()));
    }
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    char code[16];
    std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(r.result));
    out << code << "\n" << ToUtf8(r.errorText) << "\n" << ToUtf8(r.document) << "\n";
    return FAILED(r.result) ? 1 : 0;
}
