/*
 * Offers a list of characters read from the settings and sends the chosen one as a key. The
 * constructor fills m_characters once; the dialog procedure then moves m_current through that
 * list, and Update and DrawPreview show the character there as a code label and a drawn glyph. OK
 * sends it through UiService_SendKey and closes the dialog. An empty list is allowed: the dialog
 * still opens, but it has nothing to step through or send.
 */
#include "frontend/CustomCharacters.h"

#include <cstdio>
#include <new>

#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/osl/oslSingleService.h"
#include "frontend/MainWindow.h"
#include "frontend/SettingsRead.h"
#include "frontend/resources/resource.h"

namespace {

oslSingleService<CustomCharacters> s_single;

}  // namespace

CustomCharacters::CustomCharacters(CustomCharactersImplementation* implementation)
    : UiService("Custom Characters", implementation)
{
}

CustomCharacters::~CustomCharacters()
{
    s_single.Forget(this);
}

CustomCharacters* CustomCharacters::GetInstance(oslStatus* status)
{
    return UiService_GetInstance<CustomCharacters, OlvarenCustomChars>(s_single, status);
}

CustomCharacters* CustomCharacters::Create(CustomCharactersImplementation* implementation)
{
    return new (std::nothrow) CustomCharacters(implementation);
}

CustomCharacters* CustomCharacters::Peek()
{
    return s_single.Existing();
}

void CustomCharacters::Show()
{
    if (CustomCharactersImplementation* implementation = GetPickerImplementation())
        implementation->Show();
}

// ---- the picker ----

OlvarenCustomChars::OlvarenCustomChars()
{
    for (uint32_t i = 0; i < kMaxCharacters; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "viewmgr.customchar.%u", static_cast<unsigned>(kFirstSettingIndex + i));
        // Lies outside the 16-bit range, so it cannot be mistaken for a usable character.
        constexpr uint32_t kUnreadable = 0xFFFFFFFFu;
        const uint32_t value = Settings_ReadUint(name, kUnreadable);
        if (value == kUnreadable)
            break;   // a read that fails ends the list
        // Zero and values above 0xFFFF are skipped without leaving a gap: settings 0x41, 0, 0x42
        // give a list of two.
        if (value != 0 && value <= 0xFFFF)
            m_characters[m_count++] = static_cast<uint16_t>(value);
    }
}

// The first matching test wins, so the order matters: a character accepted by both the simplified
// Chinese and the Japanese test gets GB2312_CHARSET.
uint8_t OlvarenCustomChars::PreviewCharsetOf(uint16_t c)
{
    if (UnicodeProperties_IsHebrew(c))
        return HEBREW_CHARSET;
    if (UnicodeProperties_IsArabic(c))
        return ARABIC_CHARSET;
    if (UnicodeProperties_IsGreek(c))
        return GREEK_CHARSET;
    if (UnicodeProperties_IsThai(c))
        return THAI_CHARSET;
    if (UnicodeProperties_IsChineseSimplified(c))
        return GB2312_CHARSET;
    if (UnicodeProperties_IsChineseTraditional(c))
        return CHINESEBIG5_CHARSET;
    if (UnicodeProperties_IsJapanese(c))
        return SHIFTJIS_CHARSET;
    if (UnicodeProperties_IsKorean(c))
        return HANGUL_CHARSET;
    return DEFAULT_CHARSET;
}

void OlvarenCustomChars::FormatLabel(uint16_t character, wchar_t* out, uint32_t size)
{
    _snwprintf(out, size, L"(U+%04x)", static_cast<unsigned>(character));
    // _snwprintf adds no terminator when the text fills the buffer, so one is set here. The size
    // must be at least 1. A label such as "(U+05d0)" needs nine places including the terminator.
    out[size - 1] = 0;
}

uint32_t OlvarenCustomChars::Run()
{
    return m_runner.Run(L"OlvarenCustomCharsNotify", RunDialog, this);
}

void OlvarenCustomChars::RunDialog(void* self)
{
    // The object travels as the dialog's creation parameter and arrives as lParam of
    // WM_INITDIALOG.
    DialogBoxParamW(GetProgramInstance(), MAKEINTRESOURCEW(IDD_CUSTOMCHARS), GetMainWindow(), DialogProc,
                    reinterpret_cast<LPARAM>(self));
}

void OlvarenCustomChars::Update(HWND dialog)
{
    if (m_count == 0)
        return;   // the label keeps its resource text
    wchar_t label[16];
    FormatLabel(m_characters[m_current], label, 16);
    SetDlgItemTextW(dialog, IDC_CUSTOM_LABEL, label);
    // The preview is owner-drawn: invalidating it brings a WM_DRAWITEM, which ends in DrawPreview.
    InvalidateRect(GetDlgItem(dialog, IDC_CUSTOM_PREVIEW), nullptr, TRUE);
}

void OlvarenCustomChars::DrawPreview(const DRAWITEMSTRUCT* item)
{
    const RECT& r = item->rcItem;
    // Painted before the zero check, so a preview without a character is a plain white box.
    FillRect(item->hDC, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const uint16_t c = GetCharacter(m_current);
    if (c == 0)
        return;
    const int height = r.bottom - r.top, width = r.right - r.left;
    HFONT font = CreateFontW(height, width / 2, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, PreviewCharsetOf(c),
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DRAFT_QUALITY, FF_MODERN, nullptr);
    // If no font could be created, the text is drawn with the one already in the device context.
    HGDIOBJ old = font ? SelectObject(item->hDC, font) : nullptr;
    SetTextColor(item->hDC, RGB(0, 0, 0));
    SetBkColor(item->hDC, RGB(255, 255, 255));
    wchar_t text[2] = {static_cast<wchar_t>(c), 0};
    RECT box = r;
    // Without DT_NOPREFIX an ampersand would be taken as an underline mark and not drawn.
    DrawTextW(item->hDC, text, 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (font) {
        // A font must not be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(item->hDC, old);
        DeleteObject(font);
    }
}

INT_PTR CALLBACK OlvarenCustomChars::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        auto* self = reinterpret_cast<OlvarenCustomChars*>(lParam);
        // With no characters there is nothing to step through, so both buttons are greyed. The
        // handlers below check m_count too, because a modulo by zero is undefined.
        if (self->m_count == 0) {
            EnableWindow(GetDlgItem(dialog, IDC_CUSTOM_NEXT), FALSE);
            EnableWindow(GetDlgItem(dialog, IDC_CUSTOM_PREV), FALSE);
        }
        self->Update(dialog);
        self->m_runner.DialogOpened(dialog);
        return TRUE;
    }
    auto* self = reinterpret_cast<OlvarenCustomChars*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!self)
        return FALSE;
    if (PopupDialogRunner::HandleMessage(dialog, message))
        return TRUE;
    switch (message) {
    case WM_DRAWITEM:
        if (wParam == IDC_CUSTOM_PREVIEW)
            self->DrawPreview(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_CUSTOM_NEXT:
            if (self->m_count) {
                self->m_current = (self->m_current + 1) % self->m_count;
                self->Update(dialog);
            }
            return TRUE;
        case IDC_CUSTOM_PREV:
            if (self->m_count) {
                // Adding the count first keeps the sum from falling below zero: with three
                // characters, position 0 gives (0 + 3 - 1) % 3 = 2, the last one.
                self->m_current = (self->m_current + self->m_count - 1) % self->m_count;
                self->Update(dialog);
            }
            return TRUE;
        case IDOK:
            // With an empty list OK sends no key and simply closes the dialog.
            if (self->m_count)
                UiService_SendKey(self->m_characters[self->m_current]);
            self->m_runner.EndModal(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            self->m_runner.EndModal(dialog, IDCANCEL);
            return TRUE;
        default:
            return TRUE;
        }
    case WM_DESTROY:
        self->m_runner.DialogClosed();
        return FALSE;
    default:
        return FALSE;
    }
}
