#pragma once

#include "Colors.h"

#include <QColor>

// A colour value of the window description as the toolkit takes it.
inline QColor ToQColor(TColor Color)
{
    return QColor(RedOf(Color), GreenOf(Color), BlueOf(Color));
}
