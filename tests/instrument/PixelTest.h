#pragma once
// Pixel tests: a fixture that saves the image under test as a PNG when a test fails, and small
// pixel helpers.

#include <QDir>
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

inline QRgb RgbOf(uint32_t Bgr) {
    return qRgb(Bgr & 0xFF, (Bgr >> 8) & 0xFF, (Bgr >> 16) & 0xFF);
}

// The pixels of Image inside Rect that have Colour.
inline int CountColour(const QImage& Image, const QRect& Rect, QRgb Colour) {
    int n = 0;
    for (int y = Rect.top(); y <= Rect.bottom(); ++y)
        for (int x = Rect.left(); x <= Rect.right(); ++x)
            if (Image.pixel(x, y) == (Colour | 0xFF000000)) ++n;
    return n;
}

// The bounding box of the pixels that differ from Background.
inline QRect DrawnBox(const QImage& Image, QRgb Background) {
    QRect box;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (Image.pixel(x, y) != (Background | 0xFF000000)) box |= QRect(x, y, 1, 1);
    return box;
}

class TPixelTest : public ::testing::Test {
protected:
    // What a failing test saves.
    QImage Shown;

    void TearDown() override {
        if (!HasFailure() || Shown.isNull()) return;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString file = QDir::temp().filePath(
            QString("%1.%2.png").arg(info->test_suite_name(), info->name()).replace('/', '_'));
        if (Shown.save(file)) std::printf("image saved as %s\n", qPrintable(file));
    }
};
