// The reference terminal (libvterm, built for this machine) beside our parser, control functions and screen
// model: the same bytes go to both, and the screens are read back cell by cell.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ansi/ANSITestHarness.h"
#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"

inline bool StartCharacterMaps()
{
    DataFile_SetPath(OLVAREN_DATA_FILE);
    return UnicodeProperties_Build() == 0 && ini_chs() == 0;
}

class VtermReference {
public:
    // utf8: the reference reads its input as UTF-8 (it has no 8-bit upper half of its own; see the comparison).
    VtermReference(int rows, int cols, bool utf8 = false) : m_vt(vterm_new(rows, cols))
    {
        vterm_set_utf8(m_vt, utf8 ? 1 : 0);
        m_screen = vterm_obtain_screen(m_vt);
        m_state = vterm_obtain_state(m_vt);
        vterm_screen_reset(m_screen, 1);
    }
    ~VtermReference() { vterm_free(m_vt); }
    VtermReference(const VtermReference&) = delete;
    VtermReference& operator=(const VtermReference&) = delete;

    void Feed(const std::string& bytes) { vterm_input_write(m_vt, bytes.data(), bytes.size()); }
    void Feed(const char* bytes, size_t length) { vterm_input_write(m_vt, bytes, length); }
    // The cell's character (a blank for an empty cell) and its bold, underline and reverse flags.
    uint32_t Char(int row, int col, unsigned* flags = nullptr) const
    {
        VTermScreenCell cell;
        vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell);
        if (flags)
            *flags = (cell.attrs.bold ? 1 : 0) | (cell.attrs.underline ? 2 : 0) | (cell.attrs.reverse ? 4 : 0);
        return cell.chars[0] == 0 ? 0x20 : cell.chars[0];
    }
    void Cursor(int& row, int& col) const
    {
        VTermPos pos;
        vterm_state_get_cursorpos(m_state, &pos);
        row = pos.row;
        col = pos.col;
    }

private:
    VTerm* m_vt;
    VTermScreen* m_screen;
    VTermState* m_state;
};

// Bold, underline and reverse of one of our cells, with the default video words.
inline unsigned OurFlags(uint16_t attributes)
{
    return ((attributes & 1) ? 1 : 0) | ((attributes & 128) ? 2 : 0) | ((attributes & 32) ? 4 : 0);
}

// What a random stream carries besides the functions both terminals share.
struct StreamOptions {
    // Text that ends in the last column, so that the next function meets a pending wrap (for autowrap runs).
    bool lastColumn = false;
    // Text with bytes 0xA0 to 0xFF, the upper half in GR.
    bool highBytes = false;
};

// Random host streams of the functions both terminals share (see the allow-list in the comparison).
class StreamGenerator {
public:
    explicit StreamGenerator(uint32_t seed, StreamOptions options = {}) : m_random(seed), m_options(options) {}

    std::string Next(size_t tokens)
    {
        std::string out;
        for (size_t i = 0; i < tokens; ++i)
            out += Token();
        return out;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    std::string N(int max) { return std::to_string(Pick(max + 1)); }
    std::string Csi(const std::string& body) { return "\033[" + body; }

    char TextByte() { return static_cast<char>(m_options.highBytes && Pick(3) == 0 ? 0xA0 + Pick(96) : 0x20 + Pick(95)); }

    std::string Token()
    {
        if (m_options.lastColumn && Pick(8) == 0) {
            const int n = 1 + Pick(8);
            std::string text = Csi(std::to_string(81 - n) + "G");
            for (int i = 0; i < n; ++i)
                text += TextByte();
            return text;
        }
        switch (Pick(30)) {
        case 0: case 1: case 2: case 3: case 4: case 5: {
            std::string text;
            const int n = 1 + Pick(40);
            for (int i = 0; i < n; ++i)
                text += TextByte();
            return text;
        }
        case 6: return "\r";
        case 7: return "\n";
        case 8: return "\b";
        case 9: return "\t";
        case 10: return Csi(N(30) + ";" + N(90) + "H");
        case 11:
            // CUU and CUD inside a region: see the allow-list.
            return Pick(2) ? Csi(N(5) + "CD"[Pick(2)]) : Csi("r") + Csi(N(24) + ";" + N(80) + "H") + Csi(N(5) + "AB"[Pick(2)]);
        case 12: return Csi(N(2) + "K");
        case 13: return Csi(N(1) + "J");  // ED 0 and 1; ED 2 also homes nothing, see below
        case 14:
            // ICH and DCH outside the scroll region: see the allow-list.
            return Pick(3) == 0 ? Csi(N(74) + "G") + Csi(N(6) + "X") : Csi("r") + Csi(N(24) + ";" + N(80) + "H") + Csi(N(6) + "@P"[Pick(2)]);
        case 15: return Csi(N(4) + "LM"[Pick(2)]);
        case 16: {
            const int top = 1 + Pick(12), bottom = top + 1 + Pick(12);
            return Csi(std::to_string(top) + ";" + std::to_string(bottom) + "r");
        }
        case 17: return Csi("r");
        case 18: return "\033" + std::string(1, "DEM"[Pick(3)]);
        case 19: { static const char* const sgr[] = {"0", "1", "4", "7", "22", "24", "27", "1;4;7"}; return Csi(std::string(sgr[Pick(8)]) + "m"); }
        case 20: return "\0337";
        case 21: return "\0338";
        case 22: return Csi(N(90) + "G");
        case 23: return Csi(N(30) + "d");
        case 24: return Csi(N(90) + "`");
        case 25: return "\033H";
        case 26: return Csi(Pick(2) ? "0g" : "3g") + Csi("80G") + "\033H" + Csi("G") + "\033H";  // keeps the stops of the first and last columns
        case 27: return Csi(N(3) + "ea"[Pick(2)]);
        case 28: return Csi(N(3) + "IZ"[Pick(2)]);
        default: return Csi("2J");
        }
    }

    std::mt19937 m_random;
    StreamOptions m_options;
};
