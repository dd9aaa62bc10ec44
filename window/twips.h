// SPDX-License-Identifier: GPL-3.0-or-later
// The window is laid out in twips: 15 of them make one logical pixel.
#pragma once

#include <QColor>
#include <QRect>

namespace window {

constexpr int kTwipsPerPixel = 15;

constexpr int Pixels(int twips) {
    return twips / kTwipsPerPixel;
}
constexpr int Twips(int pixels) {
    return pixels * kTwipsPerPixel;
}

constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return {Pixels(left), Pixels(top), Pixels(width), Pixels(height)};
}

// Colours are written &H00BBGGRR: blue is the high byte.
inline QColor BgrColor(unsigned bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

} // namespace window
