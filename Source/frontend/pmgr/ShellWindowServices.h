// The session windows' services as the program gives them: the view settings and the active session from the
// presentation manager, the main window and its session area, the keyboard handler and the key echo, the
// indicator bar, the scanner task and the voice add-on. Every session window the program makes gets it. A
// service that does not exist in the process (a test program without a presentation manager, a bar or a
// scanner task) gives the built-in answer.
#pragma once

#include "sessionwindow/SessionWindowServices.h"

class ShellWindowServices : public SessionWindowServices {
public:
    // The one instance; it lives to the end of the program, past every window.
    static ShellWindowServices& Get();

    uint32_t IncrementX() override;
    uint32_t IncrementY() override;
    bool CursorBlock() override;
    bool ShiftFitting() override;
    bool ScreenTapPanning() override;
    bool KeyboardEcho() override;
    bool TouchEcho() override;
    bool ScannerEcho() override;
    bool ScriptRecording() override;
    bool FontSizePreset(uint32_t n, uint32_t* rows, uint32_t* cols) override;
    bool NextFontChange(int32_t* index, uint32_t* rows, uint32_t* cols) override;
    void GetDesktopArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override;
    void SetActiveSession(int32_t slot) override;
    HWND MainWindow() override;
    bool KeyboardAvailable() override;
    int OnKeyDown(uint32_t virtualKey, uint32_t scanCode) override;
    int OnChar(uint16_t character) override;
    void EchoKey(int32_t slot, const char* name, uint16_t key, bool secret) override;
    void EchoTouch(int32_t slot, const char* name, int32_t x, int32_t y) override;
    void ShowSoftKeyLabel(uint32_t n, const uint16_t* text) override;
    void SetBarText(const uint16_t* text) override;
    void EnableAllScanners(bool on) override;
    uint32_t VoiceSession() override;
    void AttachVoice(ExtAppOwner* owner, uint32_t column, uint32_t row) override;
    void VoiceFieldAt(uint32_t column, uint32_t row) override;
    void ReleaseVoice() override;
};
