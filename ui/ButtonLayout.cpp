/*
 * Places picture and caption as one row by integer arithmetic alone.
 */
#include "ButtonLayout.h"

int Centred(int Span, int Size)
{
    const int Spare = Span - Size;
    // Span 10 and Size 5 give 5 - 2 = 3 before, 2 after; a Size above Span gives a negative
    // offset.
    return Spare - Spare / 2;
}

TButtonContent PlaceButtonContent(TExtent Area, TExtent Glyph, TExtent Caption, int Margin, int Spacing)
{
    const int GlyphSpan = Glyph.Width > 0 ? Glyph.Width + Spacing : 0;
    const int Left = Margin >= 0 ? Margin : Centred(Area.Width, GlyphSpan + Caption.Width);
    TButtonContent Content;
    Content.Glyph = TPlace{Left, Centred(Area.Height, Glyph.Height)};
    Content.Caption = TPlace{Left + GlyphSpan, Centred(Area.Height, Caption.Height)};
    return Content;
}
