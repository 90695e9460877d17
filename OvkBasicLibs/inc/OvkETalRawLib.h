#ifndef OVKETALRAWLIB_H
#define OVKETALRAWLIB_H
// The maker's raw-image library TalRawLib as the engine sees it: the raw-
// image interface of one file and the one entry the engine resolves by
// ordinal from "TalRawLib.dll". Ordinal 1 (raw-image interface out, the
// file's image-property interface of TalExifLib, 0) answers the file's
// interface; 0 is success everywhere, as in TalExifLib.
//
// The interface answers what the camera recorded (output size, picture-area
// offsets, noise-reduction flag, white-balance multipliers, colour matrix,
// gain, tone curve, the ranges of contrast, sharpness and saturation),
// takes the development settings, develops the picture itself and serves
// the developed rows in bands: three 16-bit values a pixel, blue, green,
// red.
#include <stdint.h>

#include "OvkETalExifLib.h"

class ITalRawImage : public ITalUnknown {
public:
    virtual int32_t GetOutputWidth(int32_t* width) = 0;
    virtual int32_t GetOutputHeight(int32_t* height) = 0;
    virtual int32_t GetAreaOffset(int32_t* x, int32_t* y) = 0;
    virtual int32_t GetNoiseReductionFlag(int32_t* flag) = 0;
    virtual int32_t GetWhiteBalance(uint16_t* red, uint16_t* green, uint16_t* blue) = 0;
    // Nine signed values, row by row, 256 = 1.0.
    virtual int32_t GetColorMatrix(int16_t values[9]) = 0;
    // Non-zero (gain untouched) when the file records none.
    virtual int32_t GetGain(uint16_t* gain) = 0;
    // The curve's values: with values null only the count; otherwise up to
    // capacity values and the count.
    virtual int32_t GetToneCurve(uint16_t* values, int32_t capacity, int32_t* count) = 0;
    virtual int32_t GetContrastRange(int32_t* minimum, int32_t* maximum) = 0;
    virtual int32_t GetSharpnessRange(int32_t* minimum, int32_t* maximum) = 0;
    virtual int32_t GetSaturationRange(int32_t* minimum, int32_t* maximum) = 0;
    // Development settings (the answers are not relied on).
    virtual int32_t SetExposureBias(int32_t value, int32_t denominator) = 0;
    virtual int32_t SetColorTemperature(int32_t kelvin) = 0;
    virtual int32_t SetTemperatureStep(int32_t step) = 0;
    virtual int32_t SetWhiteBalanceGains(uint8_t red, uint8_t green, uint8_t blue) = 0;
    virtual int32_t SetOutputColorSpace(int32_t space) = 0;
    virtual int32_t SetContrast(int32_t value) = 0;
    virtual int32_t SetSharpness(int32_t value) = 0;
    virtual int32_t SetSaturation(int32_t value) = 0;
    virtual int32_t SetSaturationPreset(int32_t preset) = 0;
    virtual int32_t SetWhiteBalanceMode(int32_t mode) = 0;  // 0 as shot, 1 gains, 2 temperature
    virtual int32_t SetColorConversion(int32_t on) = 0;
    virtual int32_t SetContrastSwitch(int32_t on) = 0;
    virtual int32_t SetSharpnessSwitch(int32_t on) = 0;
    virtual int32_t SetSaturationMode(int32_t mode) = 0;  // 0 off, 1 value, 2 preset
    virtual int32_t SetNoiseMode(int32_t mode) = 0;
    // Band reading: prepare (rows a band, bytes a band row, 0), fill the
    // band that starts at row, end.
    virtual int32_t BeginBands(int32_t rowsPerBand, int32_t bytesPerRow, int32_t reserved) = 0;
    virtual int32_t ReadBand(int32_t row, void* band) = 0;
    virtual int32_t EndBands() = 0;
    // The developed values of one pixel (x, y within the output size); an
    // object that cannot answer fails.
    virtual int32_t GetPixel(int32_t, int32_t, uint16_t*, uint16_t*, uint16_t*) { return -1; }

protected:
    ~ITalRawImage() { }
};

typedef int32_t (*OvkETalRawOpen)(ITalRawImage** out, ITalImgProperty* property, intptr_t reserved);

// The library's ordinal 1, loaded on first use and kept until the process
// ends; null when the library or the entry is missing. A stand-in set by
// OvkESetTalRawOpen is answered instead (null goes back to the library).
OvkETalRawOpen OvkEGetTalRawOpen();
void OvkESetTalRawOpen(OvkETalRawOpen open);

#endif
