#include "Controls.h"

#include "WideText.h"

TCustomEdit::TCustomEdit(TForm& Owner, DWORD Style) : TControl(Owner)
{
    CreateSystemWindow(0, L"EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY | Style, RECT{0, 0, 0, 0},
                       Owner.Handle());
    SetColor(FColor);
}

void TCustomEdit::SetColor(TColor Color)
{
    FColor = Color;
    FBrush = TBrush(CreateSolidBrush(static_cast<COLORREF>(Color)));
    InvalidateRect(Handle(), nullptr, TRUE);
}

void TCustomEdit::SetFontColor(TColor Color)
{
    FFontColor = Color;
    InvalidateRect(Handle(), nullptr, TRUE);
}

void TCustomEdit::SetText(const std::string& Text)
{
    SetWindowTextW(Handle(), Widen(Text).c_str());
}

std::string TCustomEdit::Text() const
{
    std::wstring Text(static_cast<std::size_t>(GetWindowTextLengthW(Handle())) + 1, L'\0');
    Text.resize(static_cast<std::size_t>(GetWindowTextW(Handle(), Text.data(), static_cast<int>(Text.size()))));
    return Narrow(Text);
}

HBRUSH TCustomEdit::ControlColor(HDC DC)
{
    SetTextColor(DC, static_cast<COLORREF>(FFontColor));
    SetBkColor(DC, static_cast<COLORREF>(FColor));
    return FBrush.Get();
}

LRESULT TCustomEdit::HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_SYSCHAR:
        return WMSysChar(WParam, LParam);
    default:
        return TControl::HandleMessage(Message, WParam, LParam);
    }
}

// Alt with a letter belongs to the form's shortcuts, whoever has the focus.
LRESULT TCustomEdit::WMSysChar(WPARAM WParam, LPARAM LParam)
{
    return SendMessageW(Owner().Handle(), WM_SYSCHAR, WParam, LParam);
}

TEdit::TEdit(TForm& Owner) : TCustomEdit(Owner, ES_AUTOHSCROLL)
{
}

// No ES_AUTOHSCROLL: lines wrap. ES_AUTOVSCROLL lets the text grow past
// the box's height without a scroll bar.
TMemo::TMemo(TForm& Owner) : TCustomEdit(Owner, ES_MULTILINE | ES_AUTOVSCROLL)
{
    SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);
}

void TMemo::Clear()
{
    SetWindowTextW(Handle(), L"");
}

void TMemo::AppendLine(const std::string& Text)
{
    const std::wstring Line = Widen(Text) + L"\r\n";
    const int End = GetWindowTextLengthW(Handle());
    SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(End), static_cast<LPARAM>(End));
    SendMessageW(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Line.c_str()));
}
