// Levelled debug printers with hex and text dumps. DebugBase prints nothing; DebugInterface prints to the
// process's standard output; ConsoleDebug (ConsoleDebug.h) prints through a Console connection.
#pragma once

#include <cstdarg>
#include <cstdint>

class DebugBase {
public:
    DebugBase() = default;
    virtual ~DebugBase() = default;

    virtual bool IsValid() { return true; }
    virtual void Print(uint32_t level, const char* format, ...) {}
    virtual void HexDump(const uint8_t* bytes, uint32_t length, bool ebcdic) {}
    virtual void TextDump(const uint8_t* bytes, uint32_t length, bool ebcdic) {}
    virtual void Exit(int code) {}
    virtual void Fatal(const char* format, ...) {}
    virtual void Oops(const char* format, ...) {}
    virtual int Printf(const char* format, ...) { return 0; }
    virtual int VPrintf(const char* format, va_list args) { return 0; }
    virtual uint32_t GetLevel() { return 0; }
    virtual void SetLevel(uint32_t level) {}
    virtual void SetEbcdicVariant(bool bangLayout) {}
    // A new printer of the same kind; null when memory runs out.
    virtual DebugBase* Clone();
};

class DebugInterface : public DebugBase {
public:
    DebugInterface(uint32_t level, uint32_t lineWidth, uint32_t bytesPerRow);
    DebugInterface(const DebugInterface& other) = default;

    bool IsValid() override { return true; }
    // Prints when this printer's level is at least the message's level.
    void Print(uint32_t level, const char* format, ...) override;
    void HexDump(const uint8_t* bytes, uint32_t length, bool ebcdic) override;
    void TextDump(const uint8_t* bytes, uint32_t length, bool ebcdic) override;
    void Exit(int code) override;
    void Fatal(const char* format, ...) override;
    void Oops(const char* format, ...) override;
    int Printf(const char* format, ...) override;
    int VPrintf(const char* format, va_list args) override;
    uint32_t GetLevel() override { return level_; }
    void SetLevel(uint32_t level) override { level_ = level; }
    void SetEbcdicVariant(bool bangLayout) override;
    DebugBase* Clone() override;

    uint32_t GetLineWidth() const { return lineWidth_; }
    uint32_t GetBytesPerRow() const { return bytesPerRow_; }

private:
    uint32_t level_;
    uint32_t lineWidth_;
    uint32_t bytesPerRow_;
    uint32_t markerColumn_;  // always 3 x bytes per row
};
