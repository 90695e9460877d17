#ifndef OVKECOLORSERVER_H
#define OVKECOLORSERVER_H
// Colour servers of the engine: the colour server applies a colour
// description (OvkZColorTransform: its gained 3x3 matrix, as a 10-bit fixed-
// point matrix) to 48-bit rows; the monochrome, white-balance, sepia and
// colour-balance servers only build descriptions (the filter pipeline folds
// them into one colour server); the HSV server shifts hue and scales
// saturation and value. All work on 48-bit rows: three 16-bit values a
// pixel, blue, green, red.
#include <stdint.h>

#include "OvkEImageServer.h"
#include "OvkZColorTransform.h"

class OvkEColorServer : public OvkEProcessServer {
public:
    OvkEColorServer() { }
    ~OvkEColorServer() override { }

    int32_t GetTypeId() const override { return kOvkETypeColorServer; }
    // A source of 48 bits per pixel (or none); -1 (nothing changed) otherwise.
    OvkZResult AttachSource(OvkEImageServer* server) override;
    // Resets the description's input side (gamma 1.0, maximum 65,535, no
    // tone curve, scale 100, factors 1.0), then begins the source.
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;
    // The source's row through the description's fixed-point matrix; the
    // row passes unchanged while the matrix is the identity.
    OvkZResult NextRow(void* row) override;
    // Ends the source and frees the description's tables.
    OvkZResult EndRows() override;

    // Copies the whole record in; its tables are baked on the next rows. 0.
    virtual OvkZResult SetColorDescription(const OvkZColorTransform& record);
    // Copies the record out (without tables). 0.
    virtual OvkZResult GetColorDescription(OvkZColorTransform* out) const;
    // Folds an effect server's description in after this one's: the
    // product of the two gained matrices (this one applied first) becomes
    // this description's matrix, with gains 1.0. 0.
    OvkZResult FoldIn(const OvkEColorServer& effect);

    // count pixels of row through the matrix K (K[3i + j]: input j's share of
    // output i, times 1,024), each result limited to 0 .. white.
    static void ApplyFixedMatrix(uint16_t* row, int32_t count, const int32_t* k, int32_t white);

protected:
    OvkZColorTransform m_description;
};

// Monochrome: mode 0 the weighted grey 0.1 blue + 0.6 green + 0.3 red, mode 1
// the mean of the three. Built in mode 0.
class OvkEMonochromeServer : public OvkEColorServer {
public:
    OvkEMonochromeServer();

    int32_t GetTypeId() const override { return kOvkETypeMonochromeServer; }
    // 0 or 1; -1 (nothing changed) otherwise.
    virtual OvkZResult SetMode(int32_t mode);
    virtual int32_t GetMode() const { return m_mode; }

private:
    int32_t m_mode = 0;
};

// One of thirteen white-balance presets: the preset's matrix with gains
// from its base values. Built with preset 0.
class OvkEWhiteBalanceServer : public OvkEColorServer {
public:
    static const int32_t kPresetCount = 13;

    OvkEWhiteBalanceServer();

    int32_t GetTypeId() const override { return kOvkETypeWhiteBalanceServer; }
    // 0 .. 12; -1 and the description unchanged otherwise.
    virtual OvkZResult SetPreset(int32_t preset);
    virtual int32_t GetPreset() const { return m_preset; }

    // The preset's base values (red, green, blue) and matrix (row = input
    // channel blue, green, red; column = output channel); false outside 0 .. 12.
    static bool GetPresetValues(int32_t preset, double base[3], OvkZMatrix3* matrix);

private:
    int32_t m_preset = 0;
};

// Sepia: every channel the weighted grey times the tint of a toning colour
// (blue, green, red; 56, 146, 230 by default).
class OvkESepiaServer : public OvkEColorServer {
public:
    OvkESepiaServer();

    int32_t GetTypeId() const override { return kOvkETypeSepiaServer; }
    // color: blue, green, red (null: the default). -1 when the three sum to 0
    // (within 1e-10); the previous colour and description stay.
    virtual OvkZResult SetColor(const double* color);
    // Hue, saturation and value on the 0 .. 255 scale (each truncated and
    // taken modulo 256) as the colour; null: the default colour.
    virtual OvkZResult SetHsv(const double* hsv);
    virtual void GetColor(double* color) const;
    virtual void GetHsv(double* hsv) const;

private:
    double m_color[3] = {56.0, 146.0, 230.0};
};

// Per-channel gains: red, green and blue factors times a brightness factor,
// normalised to keep the weighted grey when keep-luminance is on.
class OvkEColorBalanceServer : public OvkEColorServer {
public:
    OvkEColorBalanceServer();

    int32_t GetTypeId() const override { return kOvkETypeColorBalanceServer; }
    // -1 (nothing changed) when keep-luminance is on and 3 red + 6 green +
    // blue is 0.
    virtual OvkZResult SetBalance(double red, double green, double blue, double brightness, uint8_t keepLuminance);
    virtual void GetBalance(double* red, double* green, double* blue, double* brightness, uint8_t* keepLuminance) const;

private:
    double m_red = 1.0, m_green = 1.0, m_blue = 1.0, m_brightness = 1.0;
    uint8_t m_keepLuminance = 0;
};

// Hue shift (degrees, kept in 0 .. 359), saturation and value factors.
class OvkEHsvServer : public OvkEProcessServer {
public:
    int32_t GetTypeId() const override { return kOvkETypeHsvServer; }
    // A source of 48 bits per pixel (or none); -1 otherwise.
    OvkZResult AttachSource(OvkEImageServer* server) override;
    // With hue 0 and both factors 1.0 the row passes untouched; otherwise
    // each pixel goes through 16-bit HSV. -1 for a source that is not 48-bit.
    OvkZResult NextRow(void* row) override;

    virtual OvkZResult SetAdjust(int32_t hue, double saturation, double value);
    virtual void GetAdjust(int32_t* hue, double* saturation, double* value) const;

    // count 48-bit pixels of row through the adjustment.
    static void AdjustRow(uint16_t* row, int32_t count, int32_t hue, double saturation, double value);

private:
    int32_t m_hue = 0;
    double m_saturation = 1.0;
    double m_value = 1.0;
};

#endif
