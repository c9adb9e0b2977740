// The pop-up picker of the characters the keyboard cannot produce (key IKEY_CUSTOM_CHARS): up to twenty characters set by
// the administrator in `viewmgr.customchar.1` to `viewmgr.customchar.20` (the control-panel applet's numbering),
// shown one at a time, large, with their code; OK types the shown character into the active session. A UI
// service: its thread waits on "OlvarenCustomCharsNotify" and runs dialog 600.
#pragma once

#include <cstdint>

#include "frontend/UiService.h"

class CustomCharacters : public UiService {
public:
    class CustomCharactersImplementation : public UiService::Implementation {
    public:
        virtual void Show() {}
    };

    // Built on first use with an OlvarenCustomChars, which reads the character list then; never starts the
    // thread.
    static CustomCharacters* GetInstance(oslStatus* status);
    static CustomCharacters* Peek();
    ~CustomCharacters() override;

    void Show();
    CustomCharactersImplementation* GetPickerImplementation() const
    {
        return static_cast<CustomCharactersImplementation*>(GetImplementation());
    }

    // The service around an implementation, for its GetInstance; null without memory.
    static CustomCharacters* Create(CustomCharactersImplementation* implementation);

private:
    explicit CustomCharacters(CustomCharactersImplementation* implementation);
};

class OlvarenCustomChars : public CustomCharacters::CustomCharactersImplementation {
public:
    static constexpr uint32_t kMaxCharacters = 20;
    static constexpr uint32_t kFirstSettingIndex = 1;   // viewmgr.customchar.1 to .20

    // Reads the list: the non-zero values of viewmgr.customchar.1 to .20, in order.
    OlvarenCustomChars();

    uint32_t Run() override;
    void Stop() override { m_runner.Stop(); }
    void Show() override { m_runner.Show(); }
    void Rearm() override { m_runner.Rearm(); }

    uint32_t GetCount() const { return m_count; }
    uint16_t GetCharacter(uint32_t i) const { return i < m_count ? m_characters[i] : 0; }
    uint32_t GetCurrentIndex() const { return m_current; }
    HWND GetDialog() const { return m_runner.GetDialog(); }

    // The GDI character set the preview uses for a character: by its script, 1 (default) for the others.
    static uint8_t PreviewCharsetOf(uint16_t character);
    // The label text of a character: "(U+%04x)".
    static void FormatLabel(uint16_t character, wchar_t* out, uint32_t size);

private:
    static void RunDialog(void* self);
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void Update(HWND dialog);
    void DrawPreview(const DRAWITEMSTRUCT* item);

    uint16_t m_characters[kMaxCharacters] = {};
    uint32_t m_count = 0;
    uint32_t m_current = 0;   // kept between openings; the dialog's thread only
    PopupDialogRunner m_runner;
};
