#ifndef OVKZCOLORMODEL_H
#define OVKZCOLORMODEL_H
// Conversions between RGB and HSV in 16 and 8 bits, and grey conversions of
// pixel rows. Samples are in the library's order blue, green, red; a fourth
// sample, where present, is copied or left alone. Rows belong to the caller.
//
// Hue runs once around the circle: 0 .. 65535 in 16 bits (a sixth is about
// 10,923 units), 0 .. 255 in 8 bits (red 0, green 85, blue 170).
#include "OvkZError.h"

void OvkHsvToRgb16(unsigned short hue, unsigned short saturation, unsigned short value, unsigned short* blue,
                   unsigned short* green, unsigned short* red);
void OvkRgbToHsv16(unsigned short blue, unsigned short green, unsigned short red, unsigned short* hue,
                   unsigned short* saturation, unsigned short* value);

// One pixel in 8 bits (the rules of the row forms below).
void OvkHsvToRgb8Pixel(unsigned char hue, unsigned char saturation, unsigned char value, unsigned char* blue,
                       unsigned char* green, unsigned char* red);
void OvkRgbToHsv8Pixel(unsigned char blue, unsigned char green, unsigned char red, unsigned char* hue,
                       unsigned char* saturation, unsigned char* value);

// Rows of (hue, saturation, value) to (blue, green, red) and back; 3 or 4
// bytes a pixel (the fourth copied), else -10002 and nothing written. The
// output row may be the input row.
[[nodiscard]] OvkZResult OvkHsvToRgb8(const unsigned char* in, unsigned char* out, int count, int bytesPerPixel);
[[nodiscard]] OvkZResult OvkRgbToHsv8(const unsigned char* in, unsigned char* out, int count, int bytesPerPixel);

// Grey conversions in place: each pixel's three samples take the grey value.
// step is the distance in bytes from one pixel to the next. Answer 0.
OvkZResult OvkGrayWeighted8(unsigned char* row, int count, int step);  // (B + 6G + 3R) / 10 up
OvkZResult OvkGrayAverage8(unsigned char* row, int count, int step);   // (B + G + R) / 3
OvkZResult OvkGrayMaximum8(unsigned char* row, int count, int step);
OvkZResult OvkGrayWeighted16(unsigned short* row, int count, int step);  // (B + 6G + 3R) / 10
OvkZResult OvkGrayAverage16(unsigned short* row, int count, int step);
OvkZResult OvkGrayMaximum16(unsigned short* row, int count, int step);

#endif
