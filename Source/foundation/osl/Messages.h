// The messages of the foundation layer and of the input path. Each class X has its X::Receiver interface
// (QueueMsg, Handle) and Send (see oslMessage.h for who owns a message when).
#pragma once

#include "foundation/osl/oslMessage.h"

#include <cstdint>

static_assert(sizeof(wchar_t) == 2, "text of the input messages is UTF-16");

// Stop request for a task: its handler sets the task's stop flag.
class ShutdownMsg : public oslMessageOf<ShutdownMsg> {
public:
    ShutdownMsg() = default;
};

// One internal key code.
class KeyMsg : public oslMessageOf<KeyMsg> {
public:
    explicit KeyMsg(uint16_t key) : m_key(key) {}
    uint16_t GetKey() const { return m_key; }

private:
    uint16_t m_key;
};

// A touch or click position, as the sending window computes it.
class TouchMsg : public oslMessageOf<TouchMsg> {
public:
    TouchMsg(int32_t x, int32_t y) : m_x(x), m_y(y) {}
    int32_t GetX() const { return m_x; }
    int32_t GetY() const { return m_y; }

private:
    int32_t m_x;
    int32_t m_y;
};

// One scan: an owned copy of the scanned UTF-16 text. Created with length 0 (or when the copy cannot be made)
// it carries no text and length 0.
class ScannerMsg : public oslMessageOf<ScannerMsg> {
public:
    ScannerMsg(const wchar_t* text, int32_t length);
    ~ScannerMsg() override;
    // The text (not terminated), valid while the message lives; null when there is none.
    const wchar_t* GetData() const { return m_text; }
    int32_t GetLength() const { return m_length; }
    uint32_t GetFirstWord() const { return m_firstWord; }

private:
    uint32_t m_firstWord;
    wchar_t* m_text;
    int32_t m_length;
};

// Window command for a session window.
class WindowingMsg : public oslMessageOf<WindowingMsg> {
public:
    enum Command : int32_t { Show = 0, Hide = 1, MoveResize = 2 };
    explicit WindowingMsg(int32_t command, int32_t x = 0, int32_t y = 0, int32_t width = 0, int32_t height = 0)
        : m_command(command), m_x(x), m_y(y), m_width(width), m_height(height)
    {
    }
    int32_t GetCommand() const { return m_command; }
    int32_t GetX() const { return m_x; }
    int32_t GetY() const { return m_y; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }

private:
    int32_t m_command;
    int32_t m_x;
    int32_t m_y;
    int32_t m_width;
    int32_t m_height;
};

// Data read from a port opened through the serial task.
class SerialInputMsg : public oslMessageOf<SerialInputMsg> {
public:
    // Takes ownership of data (allocated with new[]; null allowed with length 0).
    SerialInputMsg(uint32_t handle, uint8_t* data, uint32_t length) : m_handle(handle), m_length(length), m_data(data) {}
    ~SerialInputMsg() override { delete[] m_data; }
    uint32_t GetHandle() const { return m_handle; }
    uint32_t GetLength() const { return m_length; }
    // 15 when the message holds no data (out-parameter untouched); with release the caller now frees it.
    oslStatus GetData(uint8_t** data, bool release);

private:
    uint32_t m_handle;
    uint32_t m_length;
    uint8_t* m_data;
};

// Console output handed to the console task's thread. Kind 0 is text to print.
class ConsoleTaskMsg : public oslMessageOf<ConsoleTaskMsg> {
public:
    // Takes ownership of text (allocated with new[]).
    ConsoleTaskMsg(int32_t kind, char* text, uint32_t length) : m_kind(kind), m_length(length), m_text(text) {}
    ~ConsoleTaskMsg() override { delete[] m_text; }
    int32_t GetKind() const { return m_kind; }
    uint32_t GetLength() const { return m_length; }
    // 15 when the message holds no text (out-parameter untouched); with release the caller now frees it.
    oslStatus GetData(char** text, bool release);

private:
    int32_t m_kind;
    uint32_t m_length;
    char* m_text;
};

// One console command line for a registered application.
class ConsoleCommandMsg : public oslMessageOf<ConsoleCommandMsg> {
public:
    static constexpr unsigned kAppNameSize = 32;
    // Takes ownership of command (NUL-terminated, allocated with new[]; null allowed). The name starts empty.
    explicit ConsoleCommandMsg(char* command);
    ~ConsoleCommandMsg() override;
    // Stores at most 31 characters.
    void SetAppName(const char* name);
    const char* GetAppName() const { return m_appName; }
    // Stores the text pointer (null possible); always 0. With release the caller now frees it.
    oslStatus GetCommand(char** command, bool release);

private:
    char m_appName[kAppNameSize];
    char* m_command;
};

// Request to play a sound (0 normal, 1 error, 2 key click, 3 scan accepted, 4 scan rejected, 5 low battery).
class AudioMsg : public oslMessageOf<AudioMsg> {
public:
    explicit AudioMsg(int32_t sound) : m_sound(sound), m_always(false) {}
    int32_t GetSound() const { return m_sound; }
    bool GetAlways() const { return m_always; }
    void SetAlways(bool always) { m_always = always; }

private:
    int32_t m_sound;
    bool m_always;
};
