/*
 * Formats debug messages and dumps and passes them all to the virtual VPrintf, so a derived
 * printer redirects everything by overriding that one method. Only Print compares levels; dumps,
 * Printf, Oops and Fatal print at every level. The dumps build their text in a temporary buffer
 * and print nothing when it cannot be allocated.
 */
#include "foundation/console/DebugInterface.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <memory>

#include "foundation/util/Ebcdic.h"

DebugBase* DebugBase::Clone() { return new (std::nothrow) DebugBase(); }

// Each byte takes two hex digits and a blank, so with 15 bytes per row the marker column is 45.
DebugInterface::DebugInterface(uint32_t level, uint32_t lineWidth, uint32_t bytesPerRow)
    : level_(level), lineWidth_(lineWidth), bytesPerRow_(bytesPerRow), markerColumn_(3 * bytesPerRow) {}

void DebugInterface::Print(uint32_t level, const char* format, ...) {
    if (level_ < level) return;
    va_list args;
    va_start(args, format);
    VPrintf(format, args);
    va_end(args);
}

// Translates first and tests the range afterwards, so EBCDIC 0xC1 shows as A. Control bytes become
// dots and can neither end the string nor break the row.
static char Printable(uint8_t byte, bool ebcdic) {
    uint8_t c = ebcdic ? Ebcdic_ToAscii(byte) : byte;
    return (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '.';
}

void DebugInterface::HexDump(const uint8_t* bytes, uint32_t length, bool ebcdic) {
    // Zero bytes per row must be refused, because the row loop would never advance.
    if (!bytes || length == 0 || bytesPerRow_ == 0) return;
    // A row needs 4 x bytes per row + 2 characters; a printer whose line width is smaller still builds the
    // whole row (in a buffer large enough for it) and then cuts it at the line width.
    const uint32_t rowChars = 4 * bytesPerRow_ + 2;
    // Sized for the larger of row and line width, plus the terminator: 15 bytes per row and width
    // 80 give a 62-character row in an 81-byte buffer.
    std::unique_ptr<char[]> row(new (std::nothrow) char[(rowChars > lineWidth_ ? rowChars : lineWidth_) + 1]);
    if (!row) return;
    Printf("\n");
    for (uint32_t start = 0; start < length; start += bytesPerRow_) {
        uint32_t n = length - start < bytesPerRow_ ? length - start : bytesPerRow_;
        // Blanks keep the marker and text columns of a short last row in line with the full rows.
        for (uint32_t i = 0; i < rowChars; ++i) row[i] = ' ';
        row[rowChars] = 0;
        for (uint32_t i = 0; i < n; ++i) {
            static const char hex[] = "0123456789abcdef";
            row[3 * i] = hex[bytes[start + i] >> 4];
            row[3 * i + 1] = hex[bytes[start + i] & 15];
            row[markerColumn_ + 2 + i] = Printable(bytes[start + i], ebcdic);
        }
        // With 15 bytes per row the marker fills columns 44 and 45, column 46 stays blank and the
        // characters start at 47.
        row[markerColumn_ - 1] = '=';
        row[markerColumn_] = '>';
        if (lineWidth_ < rowChars) row[lineWidth_] = 0;
        // The row goes through %s because dumped bytes may contain percent signs.
        Printf("%s\n", row.get());
    }
    Printf("\n");
}

// The line width only sets the size of the pieces, 80 when it is 0. No break is put between them;
// the one line feed comes at the end.
void DebugInterface::TextDump(const uint8_t* bytes, uint32_t length, bool ebcdic) {
    if (!bytes || length == 0) return;
    uint32_t chunk = lineWidth_ ? lineWidth_ : 80;
    std::unique_ptr<char[]> text(new (std::nothrow) char[chunk + 1]);
    if (!text) return;
    for (uint32_t start = 0; start < length; start += chunk) {
        uint32_t n = length - start < chunk ? length - start : chunk;
        for (uint32_t i = 0; i < n; ++i) text[i] = Printable(bytes[start + i], ebcdic);
        text[n] = 0;
        Printf("%s", text.get());
    }
    Printf("\n");
}

void DebugInterface::Exit(int code) {
    fflush(stdout);
    exit(code);
}

// Ends the process through the virtual Exit with code -1, after the message is out.
void DebugInterface::Fatal(const char* format, ...) {
    Printf("Fatal:");
    va_list args;
    va_start(args, format);
    VPrintf(format, args);
    va_end(args);
    Printf("\n");
    Exit(-1);
}

// Same form as Fatal, but returns to the caller.
void DebugInterface::Oops(const char* format, ...) {
    Printf("Oops:");
    va_list args;
    va_start(args, format);
    VPrintf(format, args);
    va_end(args);
    Printf("\n");
}

int DebugInterface::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = VPrintf(format, args);
    va_end(args);
    return n;
}

int DebugInterface::VPrintf(const char* format, va_list args) {
    int n = vfprintf(stdout, format, args);
    // Flushed after each call so that the text is out even if the program dies right afterwards.
    fflush(stdout);
    return n;
}

void DebugInterface::SetEbcdicVariant(bool bangLayout) { Ebcdic_SelectBangLayout(bangLayout ? 1 : 0); }

DebugBase* DebugInterface::Clone() { return new (std::nothrow) DebugInterface(*this); }
