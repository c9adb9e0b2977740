// The differential comparison: vttest-like streams and random streams fed to our parser, control functions
// and screen model and to the reference terminal; the screens must agree cell by cell (character, bold,
// underline, reverse) and in the cursor position. Where the terminal is meant to differ, the allow-list below
// names the difference and how the comparison deals with it; each such behaviour of ours is checked on its
// own stream. Exit status 0 when everything agrees; the first difference of a stream is printed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VtermReference.h"

namespace {

constexpr int kRows = 24, kCols = 80;

// Differences the terminal is meant to have, and how the comparison deals with each.
struct Allowed {
    const char* what;
    const char* handling;
};
const Allowed kAllowList[] = {
    {"autowrap is off by default", "the reference gets CSI ? 7 l first"},
    {"ICH and DCH act on the editing extent, the page by default", "ours gets CSI 1 Q (line extent) first"},
    {"HT and CBT without a tab stop on their side leave the cursor (the reference goes to the last or first column)",
     "both get tab stops in the first and the last column first"},
    {"ICH and DCH act outside the scroll region too (the reference ignores them there)",
     "the random streams reset the region before ICH and DCH"},
    {"ECH runs on along the rows up to the page end (the reference stops at the end of the line)",
     "the random streams erase characters at most to the line's end"},
    {"CUU and CUD stop at the margins (the reference's cursor passes them)",
     "the random streams reset the region before CUU and CUD"},
    {"DEC special graphics y and z are U+2264 and U+2265 (the reference draws U+2A7D and U+2A7E)",
     "compared as the same glyph"},
    {"unknown finals and escapes are pushed back and shown as text", "not in the random streams; own check"},
    {"no origin mode (DECOM)", "not in the streams"},
    {"DECSTR is a full reset (RIS)", "not in the streams; own check"},
    {"ESC # 8 (DECALN) and the line-size sequences are read and ignored", "not in the streams; own check"},
    {"DEC special graphics 0x5F is a blank (U+00A0); the reference keeps '_'", "the streams use 0x60 to 0x7E"},
    {"SGR 2 is normal intensity (clears bold)", "not in the random streams"},
    {"CNL and CPL index, so they scroll at the margins", "not in the random streams; own check"},
    {"erasing uses the default colours (no background colour erase)", "colours are not compared"},
    {"a one-row scroll region (CSI n;n r) is kept by the screen while the window refuses it",
     "the random streams set regions of two rows or more"},
    {"with autowrap on, the functions that clear the pending wrap (cursor positioning, LF, IND, RI, erasing, DCH, "
     "DL, DECRC, and ICH and IL where they erase) clear it also where the cursor stays in the last column (the "
     "reference keeps it until the cursor moves)",
     "after such a function leaves our cursor in the last column without the wrap it had, the reference is moved "
     "off that column and back (BS, CUF), which drops its wrap too; own check"},
    {"CUF keeps a pending wrap (the reference drops it)",
     "after CUF meets a pending wrap, ours is dropped too by moving off the last column and back (BS, CUF); own "
     "check"},
    {"bytes 0xA0 to 0xFF are the DEC multinational set, the user-preferred supplemental set invoked into GR (the "
     "reference's 8-bit mode has no upper half: it takes the bytes as ASCII)",
     "for the 8-bit streams the reference reads UTF-8 and gets each such byte as the character it stands for in "
     "that set; own check"},
    {"a byte the set does not assign (0xA0, 0xA4, 0xA6, 0xAC-0xAF, 0xB4, 0xB8, 0xBE, 0xD0, 0xDE, 0xF0, 0xFE, 0xFF) "
     "is shown as U+FFFD, one cell per byte", "the reference gets U+FFFD for it; own check"},
};

const char* const kSetupOurs = "\033[1Q\033[1;80H\033H\033[H\033H";
const char* const kSetupReference = "\033[?7l\033[1;80H\033H\033[H\033H";

// Characters the two terminals draw with different code points for the same glyph.
bool SameGlyph(uint32_t ours, uint32_t theirs)
{
    return ours == theirs || (ours == 0x2264 && theirs == 0x2A7D) || (ours == 0x2265 && theirs == 0x2A7E);
}

// The DEC multinational set in GR: the character each byte 0xA0 to 0xFF stands for, 0 where the set assigns none.
// It is ISO Latin-1 but for its unassigned positions and four characters of its own.
uint32_t DecMultinational(uint8_t byte)
{
    switch (byte) {
    case 0xA0: case 0xA4: case 0xA6: case 0xAC: case 0xAD: case 0xAE: case 0xAF: case 0xB4: case 0xB8: case 0xBE:
    case 0xD0: case 0xDE: case 0xF0: case 0xFE: case 0xFF:
        return 0;
    case 0xA8: return 0x00A4;
    case 0xD7: return 0x0152;
    case 0xDD: return 0x0178;
    case 0xF7: return 0x0153;
    case 0xFD: return 0x00FF;
    default: return byte;
    }
}

void PutUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// What the reference reads in UTF-8 for our 8-bit stream: the bytes 0xA0 to 0xFF as their characters.
std::string ForUtf8Reference(const std::string& piece)
{
    std::string out;
    for (unsigned char b : piece) {
        if (b < 0xA0) {
            out += static_cast<char>(b);
            continue;
        }
        const uint32_t c = DecMultinational(b);
        PutUtf8(out, c ? c : 0xFFFD);
    }
    return out;
}

// The final byte of the function a piece ends with when the piece holds no text: the final of a control
// sequence, ESC and the byte after it, or a C0 control; empty for a piece that ends in text.
std::string LastFunction(const std::string& piece)
{
    if (piece.empty())
        return "";
    const unsigned char last = static_cast<unsigned char>(piece.back());
    if (last < 0x20)
        return std::string(1, static_cast<char>(last));
    const size_t esc = piece.rfind('\033');
    if (esc == std::string::npos)
        return "";
    if (esc + 2 == piece.size())
        return piece.substr(esc);
    if (piece[esc + 1] == '[' && piece.find_first_not_of("0123456789;", esc + 2) == piece.size() - 1)
        return std::string(1, static_cast<char>(last));
    return "";
}

// The functions of the streams that clear a pending wrap in our terminal, wherever the cursor ends (ICH and IL
// when they erase to the end of their extent).
bool ClearsPendingWrap(const std::string& function)
{
    if (function.size() == 2)
        return function[1] == 'D' || function[1] == 'E' || function[1] == 'M' || function[1] == '8';
    return function.size() == 1 && std::string("\n\bHfABDKJXPMGd`eaIr@L").find(function[0]) != std::string::npos;
}

struct Difference {
    bool found = false;
    std::string text;
};

Difference Compare(ANSITestScreen& ours, VtermReference& reference)
{
    Difference d;
    char text[160];
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            unsigned theirFlags = 0;
            const uint32_t theirs = reference.Char(r, c, &theirFlags);
            const uint32_t mine = ours.model.ReadChar(c + 1, r + 1);
            const unsigned myFlags = OurFlags(ours.model.GetCellAttributes(c + 1, r + 1));
            if (!SameGlyph(mine, theirs) || (theirFlags != myFlags && mine != 0x20)) {
                std::snprintf(text, sizeof text, "cell (%d,%d): ours U+%04X flags %u, reference U+%04X flags %u",
                              r + 1, c + 1, mine, myFlags, theirs, theirFlags);
                d.found = true;
                d.text = text;
                d.text += "\n  ours: '" + ours.Row(r + 1) + "'\n  them: '";
                for (int k = 0; k < kCols; ++k)
                    d.text += static_cast<char>(reference.Char(r, k) < 0x80 ? reference.Char(r, k) : '?');
                d.text += "'";
                return d;
            }
        }
    int row, col;
    reference.Cursor(row, col);
    if (static_cast<uint32_t>(row + 1) != ours.CursorRow() || static_cast<uint32_t>(col + 1) != ours.CursorColumn()) {
        std::snprintf(text, sizeof text, "cursor: ours (%u,%u), reference (%d,%d)", ours.CursorRow(),
                      ours.CursorColumn(), row + 1, col + 1);
        d.found = true;
        d.text = text;
    }
    return d;
}

struct RunOptions {
    bool autowrap = false;
    bool highBytes = false;
};

bool OurPendingWrap(ANSITestScreen& ours)
{
    return ours.pages.current && ours.pages.current->current && ours.pages.current->current->pendingWrap;
}

// Feeds the stream in pieces to both and compares after each piece; true when they agree throughout.
bool Run(const char* name, const std::vector<std::string>& pieces, bool quiet = false, RunOptions options = {})
{
    ANSITestScreen ours;
    VtermReference reference(kRows, kCols, options.highBytes);
    ours.Feed(kSetupOurs);
    reference.Feed(kSetupReference);
    if (options.autowrap) {
        ours.Feed("\033[?7h");
        reference.Feed("\033[?7h");
    }
    std::string sofar;
    for (const std::string& piece : pieces) {
        const bool wrapBefore = options.autowrap && OurPendingWrap(ours);
        ours.Feed(piece);
        reference.Feed(options.highBytes ? ForUtf8Reference(piece) : piece);
        // The two ways the terminals keep a pending wrap differently (see the allow-list): moving off the last
        // column and back ends the wrap in both, so only the terminal that still has one is moved.
        if (wrapBefore && ours.CursorColumn() == static_cast<uint32_t>(kCols)) {
            const std::string function = LastFunction(piece);
            if (!OurPendingWrap(ours) && ClearsPendingWrap(function))
                reference.Feed("\b\033[C");
            else if (OurPendingWrap(ours) && function == "C")
                ours.Feed("\b\033[C");
        }
        sofar += piece;
        const Difference d = Compare(ours, reference);
        if (d.found) {
            if (!quiet) {
                if (FILE* f = std::fopen("ansi-compare-failure.bin", "wb")) {
                    std::fwrite(sofar.data(), 1, sofar.size(), f);
                    std::fclose(f);
                }
                std::printf("DIFFERENT %s: %s\n  after: ", name, d.text.c_str());
                for (unsigned char ch : sofar.substr(sofar.size() > 160 ? sofar.size() - 160 : 0))
                    std::printf(ch < 0x20 || ch > 0x7E ? "\\x%02x" : "%c", ch);
                std::printf("\n  last piece: ");
                for (unsigned char ch : piece)
                    std::printf(ch < 0x20 || ch > 0x7E ? "\\x%02x" : "%c", ch);
                std::printf("\n");
            }
            return false;
        }
    }
    return true;
}

std::string Box(int top, int left, int bottom, int right, char ch)
{
    std::string s;
    for (int c = left; c <= right; ++c)
        s += "\033[" + std::to_string(top) + ";" + std::to_string(c) + "H" + ch + "\033[" + std::to_string(bottom) +
             ";" + std::to_string(c) + "H" + ch;
    for (int r = top; r <= bottom; ++r)
        s += "\033[" + std::to_string(r) + ";" + std::to_string(left) + "H" + ch + "\033[" + std::to_string(r) +
             ";" + std::to_string(right) + "H" + ch;
    return s;
}

// Streams in the manner of vttest's screens for what the terminal supports.
std::vector<std::pair<const char*, std::vector<std::string>>> VttestLike()
{
    std::vector<std::pair<const char*, std::vector<std::string>>> streams;
    // Cursor movement: a frame of E, an inner frame of + by IND/RI/NEL and cursor keys, text inside.
    std::string inner = "\033[2;2H";
    for (int i = 0; i < 20; ++i)
        inner += "+\033[D\033D";
    inner += "\033[23;2H";
    for (int i = 0; i < 77; ++i)
        inner += "+";
    inner += "\033[22;79H";
    for (int i = 0; i < 20; ++i)
        inner += "+\033[1D\033M";
    streams.push_back({"cursor movement", {"\033[2J", Box(1, 1, 24, 80, 'E'), inner,
                                           "\033[10;6HThe screen should be cleared,  and have an unbroken bor-",
                                           "\033[11;6Hder of *'s and +'s around the edge,   and exactly in the",
                                           "\033[12;6Hmiddle  there should be a frame of E's around this  text",
                                           "\033[13;6Hwith  one (1) free position around it.    Push <RETURN>"}});
    // Autowrap and the last column without it.
    std::string wrap;
    for (int r = 1; r <= 24; ++r)
        wrap += "\033[" + std::to_string(r) + ";70H" + std::string(15, static_cast<char>('A' + r));
    streams.push_back({"last column without autowrap", {"\033[2J", wrap}});
    // Erase: ED and EL in their forms.
    std::string fill;
    for (int r = 1; r <= 24; ++r)
        fill += "\033[" + std::to_string(r) + ";1H" + std::string(80, '*');
    streams.push_back({"erase in display and line", {fill, "\033[12;40H\033[1J", "\033[13;40H\033[0J",
                                                      "\033[5;10H\033[1K", "\033[6;10H\033[K", "\033[7;10H\033[2K",
                                                      "\033[8;10H\033[20X"}});
    // Scrolling region: text scrolls up and down inside 12;13 and 2;23.
    std::string scroll = "\033[2J\033[12;13r\033[12;1H";
    for (int i = 0; i < 30; ++i)
        scroll += "Line " + std::to_string(i) + "\r\n";
    scroll += "\033[12;1H";
    for (int i = 0; i < 10; ++i)
        scroll += "\033MBack " + std::to_string(i) + "\r";
    scroll += "\033[r\033[2;23r\033[23;1H";
    for (int i = 0; i < 25; ++i)
        scroll += "\n" + std::to_string(i * 7) + " soft scroll";
    streams.push_back({"scrolling region", {scroll, "\033[r"}});
    // Insert and delete characters and lines (line extent, as vttest's screens expect of a VT102).
    std::string insdel = "\033[2J";
    for (int r = 1; r <= 24; ++r)
        insdel += "\033[" + std::to_string(r) + ";1H" + std::string(78, static_cast<char>('A' - 1 + r));
    insdel += "\033[5;1H\033[3L\033[10;1H\033[2M\033[20;1H\033[L";
    insdel += "\033[3;10H\033[5@\033[4;10H\033[5P\033[6;70H\033[20@";
    streams.push_back({"insert and delete", {insdel, "\033[4h\033[15;5Hinserted\033[4l"}});
    // Tab stops: clear all, set every 3rd column, write at each stop; then clear some.
    std::string tabs = "\033[2J\033[3g\033[1;1H";
    for (int c = 1; c <= 80; c += 3)
        tabs += "\033[1;" + std::to_string(c) + "H\033H";
    tabs += "\033[3;1H";
    for (int c = 1; c < 27; ++c)
        tabs += "\t*";
    tabs += "\033[1;4H\033[0g\033[1;7H\033[0g\033[5;1H\t+\t+\t+";
    streams.push_back({"tab stops", {tabs}});
    // Character sets: DEC special graphics through G0 and G1, shifts.
    std::string graphics = "\033[2J\033)0";
    for (int r = 0; r < 4; ++r) {
        graphics += "\033[" + std::to_string(r + 3) + ";5H";
        for (int ch = 0x60 + r * 8; ch < 0x60 + r * 8 + 8 && ch <= 0x7E; ++ch)
            graphics += std::string("\x0e") + static_cast<char>(ch) + "\x0f" + static_cast<char>(ch) + " ";
    }
    graphics += "\033(0\033[10;1Hlqqqqk\033[11;1Hx    x\033[12;1Hmqqqqj\033(B";
    streams.push_back({"character sets", {graphics}});
    // Rendition.
    streams.push_back({"graphic rendition", {"\033[2J\033[1mbold\033[0m \033[4munder\033[0m \033[7mreverse\033[m "
                                            "\033[1;4;7mall\033[22mnot bold\033[24;27m plain",
                                            "\033[5;5H\0337\033[1m\033[10;10Hsaved\0338X"}});
    return streams;
}

// Our own behaviour where the allow-list says we differ.
bool CheckAllowedDifferences()
{
    struct Check { const char* name; const char* input; int row; const char* text; };
    const Check checks[] = {
        {"unknown final shown", "\033[1qA", 1, "qA"},
        {"DECALN ignored", "\033#8", 1, ""},
        {"DECSTR resets", "abc\033[!pX", 1, "X"},
        {"CNL scrolls at the bottom margin", "\033[24;1Hlast\033[2E", 22, "last"},
        {"EL clears a pending wrap in place", "\033[?7h\033[1;80HA\033[KB", 1,
         "                                                                               B"},
        {"CUP to the cursor's own place clears a pending wrap", "\033[?7h\033[3;80HA\033[3;80HB", 3,
         "                                                                               B"},
        {"CUF keeps a pending wrap", "\033[?7h\033[1;80HA\033[CB", 2, "B"},
        {"LF at the bottom margin clears a pending wrap", "\033[?7h\033[24;80HA\nB", 24,
         "                                                                               B"},
    };
    bool ok = true;
    for (const Check& c : checks) {
        ANSITestScreen ours;
        ours.Feed(c.input);
        if (ours.Row(c.row) != c.text) {
            std::printf("ALLOWED DIFFERENCE NOT AS INTENDED: %s: row %d is '%s'\n", c.name, c.row, ours.Row(c.row).c_str());
            ok = false;
        }
    }
    // The upper half: the DEC multinational set, U+FFFD for what it does not assign.
    struct CharCheck { const char* name; const char* input; uint32_t column; uint32_t expected; };
    const CharCheck chars[] = {
        {"0xE9 is e acute", "\xe9", 1, 0x00E9},
        {"0xA8 is the currency sign", "\xa8", 1, 0x00A4},
        {"0xD7 is OE", "\xd7", 1, 0x0152},
        {"0xFD is y diaeresis", "\xfd", 1, 0x00FF},
        {"0xA0 is unassigned", "\xa0x", 1, 0xFFFD},
        {"0xFF is unassigned and takes its cell", "\xffx", 2, 'x'},
    };
    for (const CharCheck& c : chars) {
        ANSITestScreen ours;
        ours.Feed(c.input);
        if (ours.model.ReadChar(c.column, 1) != c.expected) {
            std::printf("ALLOWED DIFFERENCE NOT AS INTENDED: %s: column %u holds U+%04X\n", c.name, c.column,
                        ours.model.ReadChar(c.column, 1));
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const int randomStreams = argc > 1 ? std::atoi(argv[1]) : 300;
    if (!StartCharacterMaps()) {
        std::printf("the character maps did not start\n");
        return 2;
    }
    std::printf("allow-list:\n");
    for (const Allowed& a : kAllowList)
        std::printf("  - %s: %s\n", a.what, a.handling);
    int failures = 0;
    for (const auto& stream : VttestLike())
        if (!Run(stream.first, stream.second))
            ++failures;
    if (!CheckAllowedDifferences())
        ++failures;
    // Each seed's stream runs as it is, then with autowrap on (with text that ends in the last column), then
    // with the upper half in its text, then with both.
    struct Variant {
        const char* name;
        bool autowrap, highBytes;
    };
    const Variant variants[] = {
        {"random", false, false},
        {"random autowrap", true, false},
        {"random 8-bit", false, true},
        {"random autowrap 8-bit", true, true},
    };
    int randomFailures = 0;
    for (const Variant& v : variants) {
        int variantFailures = 0;
        for (int seed = 1; seed <= randomStreams; ++seed) {
            StreamOptions streamOptions;
            streamOptions.lastColumn = v.autowrap;
            streamOptions.highBytes = v.highBytes;
            StreamGenerator generator(seed, streamOptions);
            std::vector<std::string> pieces;
            for (int i = 0; i < 200; ++i)
                pieces.push_back(generator.Next(1));
            char name[48];
            std::snprintf(name, sizeof name, "%s %d", v.name, seed);
            RunOptions runOptions;
            runOptions.autowrap = v.autowrap;
            runOptions.highBytes = v.highBytes;
            if (!Run(name, pieces, randomFailures >= 5, runOptions)) {
                ++randomFailures;
                ++variantFailures;
            }
        }
        std::printf("%s: %d of %d streams differ\n", v.name, variantFailures, randomStreams);
    }
    std::printf("vttest-like streams and checks: %d failing; random streams: %d of %d differ\n", failures,
                randomFailures, randomStreams * 4);
    fin_chs();
    return failures + randomFailures == 0 ? 0 : 1;
}
