#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Layout positions are given in twips; we lay them out at 15 twips per device-independent pixel.
constexpr int TwipsPerPixel = 15;

constexpr int twips(int value)
{
    return (value + TwipsPerPixel / 2) / TwipsPerPixel;
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return {twips(left), twips(top), twips(width), twips(height)};
}
