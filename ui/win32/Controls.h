#pragma once

// Edit boxes and the memo: the system's EDIT control, read-only, no tab
// stop, a flat single border, colours of their own. The text can be
// selected and copied but not changed by the user.

#include "Colors.h"
#include "Form.h"
#include "Handles.h"

#include <string>

class TCustomEdit : public TControl {
public:
    void SetColor(TColor Color);
    void SetFontColor(TColor Color);
    TColor Color() const { return FColor; }
    TColor FontColor() const { return FFontColor; }
    std::string Text() const;
    HBRUSH ControlColor(HDC DC) override;

protected:
    TCustomEdit(TForm& Owner, DWORD Style);
    void SetText(const std::string& Text);
    LRESULT HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam) override;

private:
    LRESULT WMSysChar(WPARAM WParam, LPARAM LParam);

    TColor FColor = 0xFFFFFF;
    TColor FFontColor = clBlack;
    TBrush FBrush;
};

// One line.
class TEdit : public TCustomEdit {
public:
    explicit TEdit(TForm& Owner);
    using TCustomEdit::SetText;
};

// Several lines, wrapped at word boundaries, no scroll bars.
class TMemo : public TCustomEdit {
public:
    explicit TMemo(TForm& Owner);
    void Clear();
    // Text and a line break at the end of the text.
    void AppendLine(const std::string& Text);
};
