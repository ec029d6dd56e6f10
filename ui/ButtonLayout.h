#pragma once

// Where a speed button's picture and caption go inside its drawing area
// (the button less its one-pixel border), the same for every window layer:
// no toolkit here.

// Between the picture and the caption, in pixels at 96 DPI.
constexpr int ButtonSpacing = 4;

struct TExtent {
    int Width = 0;
    int Height = 0;
};

struct TPlace {
    int Left = 0;
    int Top = 0;
};

struct TButtonContent {
    TPlace Glyph;   // meaningless without a picture
    TPlace Caption;
};

// Centred in Span, an odd spare pixel going before it.
int Centred(int Span, int Size);

// Picture and caption left to right in Area, relative to its top left: the
// content starts Margin inside the area, or is centred across it when
// Margin is negative; the caption comes Spacing after the picture, or where
// the picture would start without one (a Glyph of width 0). Each is centred
// vertically. Margin and Spacing are in the same pixels as the sizes.
TButtonContent PlaceButtonContent(TExtent Area, TExtent Glyph, TExtent Caption, int Margin, int Spacing);
