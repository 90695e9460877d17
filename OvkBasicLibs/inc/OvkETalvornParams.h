/*
 * Holds the editing choices for a picture in three independent value holders that can be saved to
 * a storage and read back. Each constructor runs Reset, since the number fields have no initial
 * values of their own; setters and getters then move one setting at a time, while Write and Read
 * move the whole set in one agreed field order. The first two sets have a stream of fixed length,
 * whereas the third carries point lists, a font name and text lines, so its length varies. A Read
 * that fails midway leaves a mix of new and old values, so a caller that must keep the old ones
 * reads into a spare object and takes it over only on success.
 */
#ifndef OVKETALVORNPARAMS_H
#define OVKETALVORNPARAMS_H
// The three edit-parameter sets of the maker's pictures: the develop set
// handed to the raw reader, the filter set of the filter pipeline and the
// application settings of the framework's editing. Each is a plain value
// holder with a reset and a stream form (little-endian integers, the
// storage's portable doubles) stored in edit-parameter files.
#include "OvkZGeometry.h"
#include "OvkZList.h"
#include "OvkZObject.h"
#include "OvkZStorage.h"
#include "OvkZString.h"

// Each member is a plain value, so the implicit copy carries the whole set, including the
// noise-cut switch that a trip through Write and Read does not carry.
class OvkETalvornDevelopParameter {
public:
    // A virtual call from a constructor reaches this class's own Reset, not an override in a
    // derived class, so a derived class has to set its own fields itself.
    OvkETalvornDevelopParameter() { Reset(); }
    virtual ~OvkETalvornDevelopParameter() { }

    // The constructor relies on this for the starting values: a number field added below but not
    // set here would start out indeterminate.
    virtual OvkZResult Reset();
    // 92 bytes; the noise-cut switch is not part of the stream.
    virtual OvkZResult Write(OvkZStorage* storage) const;
    // Fields read before a failure keep their new values.
    virtual OvkZResult Read(OvkZStorage* storage);

    // Mode and value travel together in the setters of this kind, so changing just one of them
    // means reading the pair first and passing the other back.
    virtual OvkZResult SetExposure(int mode, double bias);
    virtual OvkZResult GetExposure(int* mode, double* bias) const;
    // This and the automatic choice take no values, while the two setters after them bring their
    // own. All four choices share the one white-balance mode.
    virtual OvkZResult ResetWhiteBalance();
    virtual OvkZResult SetWhiteBalanceAuto();
    // Only red and blue are given, as the class holds no gain for green.
    virtual OvkZResult SetWhiteBalanceGains(double red, double blue);
    virtual OvkZResult SetWhiteBalanceTemperature(double temperature, int step);
    // Hands out the mode along with the gains, temperature and step in one call; the mode is what
    // tells a caller which choice is in force, not whether a value happens to be non-zero.
    virtual OvkZResult GetWhiteBalance(int* mode, double* red, double* blue, double* temperature, int* step) const;
    virtual OvkZResult SetSaturation(int mode);
    virtual OvkZResult GetSaturation(int* mode) const;
    virtual OvkZResult SetContrast(int mode, int value);
    virtual OvkZResult GetContrast(int* mode, int* value) const;
    virtual OvkZResult SetSharpness(int mode, int value);
    virtual OvkZResult GetSharpness(int* mode, int* value) const;
    virtual OvkZResult SetColorSpace(int value);
    virtual OvkZResult GetColorSpace(int* value) const;
    // The raw reader chooses its way of developing by this value: 0 and 2 go to the engine's own
    // reader, 1 to the maker's library, which also serves when the engine cannot develop.
    virtual OvkZResult SetOutputMode(int value);
    virtual OvkZResult GetOutputMode(int* value) const;
    virtual OvkZResult SetShading(int mode, double amount);
    virtual OvkZResult GetShading(int* mode, double* amount) const;
    virtual OvkZResult SetNoiseReduction(int mode);
    virtual OvkZResult GetNoiseReduction(int* mode) const;
    virtual OvkZResult SetReduction(int value);
    virtual OvkZResult GetReduction(int* value) const;
    // Separate from the noise-reduction mode above. A caller that restores a set from a file has
    // to supply this switch again, because the stream has no place for it.
    virtual OvkZResult SetNoiseCutSwitch(unsigned char value);
    virtual OvkZResult GetNoiseCutSwitch(unsigned char* value) const;

    // The sum of the stored fields: 13 integers of 4 bytes make 52 and 5 doubles of 8 bytes make
    // 40, together 92. A field added to the stream changes this number and the layout of files
    // already written.
    static const int kStreamSize = 92;

private:
    // Integers and doubles alternate here, so the object in memory has padding and a virtual table
    // pointer that the stream lacks. It has to be written field by field, not as one block of
    // memory.
    int m_exposureMode;
    double m_exposureBias;
    int m_whiteBalanceMode;
    double m_whiteBalanceRed;
    double m_whiteBalanceBlue;
    // A double with an integer step beside it; both are set by the same call and both are in the
    // stream.
    double m_colorTemperature;
    int m_colorTemperatureStep;
    int m_saturationMode;
    int m_contrastMode;
    int m_contrast;
    int m_sharpnessMode;
    int m_sharpness;
    int m_colorSpace;
    int m_outputMode;
    int m_shadingMode;
    double m_shading;
    int m_noiseMode;
    int m_reduction;
    // The one field left out of the 92 bytes; counting it would give 93.
    unsigned char m_noiseCutSwitch;
};

// Pairs each filter's values with a switch of its own, so a filter can be off and still remember
// its values. Since the members are held by value, the tone tables too, a copy shares nothing with
// its source.
class OvkETalvornFilterParameter {
public:
    OvkETalvornFilterParameter() { Reset(); }
    virtual ~OvkETalvornFilterParameter() { }

    // A virtual form of copying that answers a result code; the implicit copy operator exists
    // beside it and is not virtual.
    virtual OvkZResult Assign(const OvkETalvornFilterParameter& other);
    virtual OvkZResult Reset();
    // 888 bytes.
    virtual OvkZResult Write(OvkZStorage* storage) const;
    // Values read before a failure keep their new values.
    virtual OvkZResult Read(OvkZStorage* storage);

    // The switch and the value are set in one call. To turn a filter off without losing its value,
    // fetch the value with the getter and pass it back with the switch cleared.
    virtual OvkZResult SetResize(const unsigned char& on, const int& longSide);
    virtual OvkZResult GetResize(unsigned char* on, int* longSide) const;
    virtual OvkZResult SetRotation(const unsigned char& on, const int& angle, const int& flip);
    virtual OvkZResult GetRotation(unsigned char* on, int* angle, int* flip) const;
    // Two switches act here: one for the filter as a whole and one for the automatic choice, with
    // the amount held beside them. Shading correction and noise cut follow the same pattern.
    virtual OvkZResult SetDistortion(const unsigned char& on, const unsigned char& automatic, const double& amount);
    virtual OvkZResult GetDistortion(unsigned char* on, unsigned char* automatic, double* amount) const;
    virtual OvkZResult SetShadingCorrection(const unsigned char& on, const unsigned char& automatic,
                                            const double& amount);
    virtual OvkZResult GetShadingCorrection(unsigned char* on, unsigned char* automatic, double* amount) const;
    virtual OvkZResult SetNoiseCut(const unsigned char& on, const unsigned char& automatic, const int& level);
    virtual OvkZResult GetNoiseCut(unsigned char* on, unsigned char* automatic, int* level) const;
    virtual OvkZResult SetWhiteBalancePreset(const unsigned char& on, const int& preset);
    virtual OvkZResult GetWhiteBalancePreset(unsigned char* on, int* preset) const;
    virtual OvkZResult SetMonochrome(const unsigned char& on);
    virtual OvkZResult GetMonochrome(unsigned char* on) const;
    virtual OvkZResult SetSepia(const unsigned char& on, const int& hue);
    virtual OvkZResult GetSepia(unsigned char* on, int* hue) const;
    // A null table leaves that table unchanged.
    virtual OvkZResult SetToneTables(const unsigned char& on, const unsigned char* red, const unsigned char* green,
                                     const unsigned char* blue);
    // A full table is 256 bytes, so each buffer given for a colour needs room for that many.
    virtual OvkZResult GetToneTables(unsigned char* on, unsigned char* red, unsigned char* green,
                                     unsigned char* blue) const;
    virtual OvkZResult SetBrightness(const unsigned char& on, const int& offset);
    virtual OvkZResult GetBrightness(unsigned char* on, int* offset) const;
    virtual OvkZResult SetContrastOffset(const unsigned char& on, const int& offset);
    virtual OvkZResult GetContrastOffset(unsigned char* on, int* offset) const;
    // A factor held as a double, unlike the integer offsets of brightness and contrast, so it
    // takes 8 bytes in the stream where they take 4.
    virtual OvkZResult SetGamma(const unsigned char& on, const double& factor);
    virtual OvkZResult GetGamma(unsigned char* on, double* factor) const;
    virtual OvkZResult SetColorBalance(const unsigned char& on, const int& red, const int& green, const int& blue,
                                       const unsigned char& keepLuminance);
    virtual OvkZResult GetColorBalance(unsigned char* on, int* red, int* green, int* blue,
                                       unsigned char* keepLuminance) const;
    virtual OvkZResult SetSharpnessLevel(const unsigned char& on, const int& level);
    virtual OvkZResult GetSharpnessLevel(unsigned char* on, int* level) const;
    virtual OvkZResult SetHsv(const unsigned char& on, const int& hue, const int& saturation, const int& value);
    virtual OvkZResult GetHsv(unsigned char* on, int* hue, int* saturation, int* value) const;
    // The rectangle is copied into the set, so the caller's own may change or go away afterwards.
    virtual OvkZResult SetTrimming(const unsigned char& on, const OvkZRect& rect);
    virtual OvkZResult GetTrimming(unsigned char* on, OvkZRect* rect) const;

    // The sum of the fields: 20 single bytes, 768 for the three tables, 15 integers (60), 3
    // doubles (24) and the rectangle's four integers (16), together 888. Unlike the develop set,
    // no field is left out.
    static const int kStreamSize = 888;

private:
    // Single-byte switches stand between integers and doubles, so the compiler pads the object and
    // it is larger than its 888-byte stream. Copying the object's memory to a storage would not
    // give the stream form.
    unsigned char m_resizeOn;
    int m_longSide;
    unsigned char m_rotationOn;
    int m_angle;
    int m_flip;
    unsigned char m_distortionOn;
    unsigned char m_distortionAuto;
    double m_distortion;
    unsigned char m_shadingOn;
    unsigned char m_shadingAuto;
    double m_shading;
    unsigned char m_noiseOn;
    unsigned char m_noiseAuto;
    int m_noiseLevel;
    unsigned char m_whiteBalanceOn;
    int m_whiteBalancePreset;
    unsigned char m_monochromeOn;
    unsigned char m_sepiaOn;
    int m_sepiaHue;
    unsigned char m_toneOn;
    // The first index is the colour and the second one of 256 entries, so m_tables[1][0] is the
    // first green entry. The tables make up 768 of the 888 stream bytes.
    unsigned char m_tables[3][256];  // red, green, blue
    unsigned char m_brightnessOn;
    int m_brightness;
    unsigned char m_contrastOn;
    int m_contrast;
    unsigned char m_gammaOn;
    double m_gamma;
    unsigned char m_balanceOn;
    int m_balance[3];  // red, green, blue
    // Belongs to the colour balance above and is set by the same call, but it is not that filter's
    // on switch.
    unsigned char m_keepLuminance;
    unsigned char m_sharpnessOn;
    int m_sharpness;
    unsigned char m_hsvOn;
    int m_hsv[3];  // hue, saturation, value
    unsigned char m_trimmingOn;
    OvkZRect m_trimming;
};

// A point list of the application settings: x and y per point.
typedef OvkZTypedBuffer<OvkZPoint> OvkETalvornPointBuffer;

// Keeps its simple fields in two arrays indexed by enums, so that Write, Read, Reset and Assign
// can treat them in loops, with the named accessors as the way in for callers. Lists and text are
// owned by the object and handed out as copies.
class OvkETalvornAppSettingParam {
public:
    // Where the byte, integer and point-list fields are kept (the stream
    // code walks them in order); callers use the accessors below.
    enum ByteField {
        // The value is an index into m_bytes, not a position in the stream, where integers and
        // lists stand between the bytes. A field inserted midway moves all later ones and so
        // changes the order in which stored files are read.
        kGreyRed,
        kGreyGreen,
        kGreyBlue,
        kRawApply,
        kRawBatchFilter,
        kSizeBatchFilter,
        kStrainBatchFilter,
        kShadeBatchFilter,
        kNoiseBatchFilter,
        kFilterApply,
        kFilterBatchFilter,
        kMonoApplied,
        kRotateBatchFilter,
        kToneApply,
        kBrightApply,
        kTextApply,
        kTextRed,
        kTextGreen,
        kTextBlue,
        kTextAlpha,
        kTextShadow,
        kInsertMode,
        kFontItalic,
        // Has to stay last: it equals the number of names before it, 23, and sizes m_bytes.
        kByteFieldCount
    };
    enum IntField {
        // Numbered from 0 again, so a byte name used on m_ints would compile and reach the wrong
        // field: kGreyRed and kFilterMode are both 0.
        kFilterMode,
        kColorFilter,
        kSepia,
        kBright,
        kContrast,
        kFontSize,
        kTextLeft,
        kTextTop,
        kTextRight,
        kTextBottom,
        kSpaceHeight,
        kSpaceWidth,
        kFontWeight,
        // Counts the 13 names before it and sizes m_ints, so a new integer field goes above this
        // line.
        kIntFieldCount
    };
    // Picks one of the four point lists; kCurveCount is the array size and not a valid list.
    enum Curve { kMasterCurve, kRedCurve, kGreenCurve, kBlueCurve, kCurveCount };
    static const int kReservedSize = 251;

    // The lists and the font name construct themselves, but the byte and integer arrays hold
    // nothing defined until Reset has run.
    OvkETalvornAppSettingParam() { Reset(); }
    // Copying goes through Assign instead, which can answer a failure where a copy constructor has
    // no result to give.
    OvkETalvornAppSettingParam(const OvkETalvornAppSettingParam&) = delete;
    OvkETalvornAppSettingParam& operator=(const OvkETalvornAppSettingParam&) = delete;
    virtual ~OvkETalvornAppSettingParam() { }

    // The target gets point lists and text lines of its own, so the two objects can be changed or
    // destroyed independently afterwards.
    virtual OvkZResult Assign(const OvkETalvornAppSettingParam& other);
    virtual OvkZResult Reset();
    // No fixed size can be stated here as for the other two sets: each list goes out with a count,
    // which Read needs to size the list again.
    virtual OvkZResult Write(OvkZStorage* storage) const;
    // Each count is checked against the bytes left before a list is sized:
    // a count that cannot fit answers -1. Values read before a failure keep
    // their new values.
    virtual OvkZResult Read(OvkZStorage* storage);

    // One setter and one getter per field, in the field order of the stream.
    // Byte and integer setters take a pointer to the value; point lists and
    // lines are copied (nothing when given the held object itself), their
    // getters answer a new owned copy the caller deletes.
    virtual void SetGreyRed(const unsigned char* value) { m_bytes[kGreyRed] = *value; }
    virtual unsigned char GetGreyRed() const { return m_bytes[kGreyRed]; }
    // The pointer is read at once and not kept, so the address of a local variable will do, but it
    // must not be null. This holds for all byte and integer setters here.
    virtual void SetGreyGreen(const unsigned char* value) { m_bytes[kGreyGreen] = *value; }
    virtual unsigned char GetGreyGreen() const { return m_bytes[kGreyGreen]; }
    virtual void SetGreyBlue(const unsigned char* value) { m_bytes[kGreyBlue] = *value; }
    virtual unsigned char GetGreyBlue() const { return m_bytes[kGreyBlue]; }
    virtual void SetRawApply(const unsigned char* value) { m_bytes[kRawApply] = *value; }
    virtual unsigned char GetRawApply() const { return m_bytes[kRawApply]; }
    virtual void SetRawBatchFilter(const unsigned char* value) { m_bytes[kRawBatchFilter] = *value; }
    virtual unsigned char GetRawBatchFilter() const { return m_bytes[kRawBatchFilter]; }
    virtual void SetSizeBatchFilter(const unsigned char* value) { m_bytes[kSizeBatchFilter] = *value; }
    virtual unsigned char GetSizeBatchFilter() const { return m_bytes[kSizeBatchFilter]; }
    virtual void SetStrainBatchFilter(const unsigned char* value) { m_bytes[kStrainBatchFilter] = *value; }
    virtual unsigned char GetStrainBatchFilter() const { return m_bytes[kStrainBatchFilter]; }
    virtual void SetShadeBatchFilter(const unsigned char* value) { m_bytes[kShadeBatchFilter] = *value; }
    virtual unsigned char GetShadeBatchFilter() const { return m_bytes[kShadeBatchFilter]; }
    virtual void SetNoiseBatchFilter(const unsigned char* value) { m_bytes[kNoiseBatchFilter] = *value; }
    virtual unsigned char GetNoiseBatchFilter() const { return m_bytes[kNoiseBatchFilter]; }
    virtual void SetFilterApply(const unsigned char* value) { m_bytes[kFilterApply] = *value; }
    virtual unsigned char GetFilterApply() const { return m_bytes[kFilterApply]; }
    virtual void SetFilterBatchFilter(const unsigned char* value) { m_bytes[kFilterBatchFilter] = *value; }
    virtual unsigned char GetFilterBatchFilter() const { return m_bytes[kFilterBatchFilter]; }
    // The first integer in stream order: it follows the eleven bytes from kGreyRed to
    // kFilterBatchFilter, although its index in m_ints is 0.
    virtual void SetFilterMode(const int* value) { m_ints[kFilterMode] = *value; }
    virtual int GetFilterMode() const { return m_ints[kFilterMode]; }
    virtual void SetColorFilter(const int* value) { m_ints[kColorFilter] = *value; }
    virtual int GetColorFilter() const { return m_ints[kColorFilter]; }
    virtual void SetMonoApplied(const unsigned char* value) { m_bytes[kMonoApplied] = *value; }
    virtual unsigned char GetMonoApplied() const { return m_bytes[kMonoApplied]; }
    virtual void SetSepia(const int* value) { m_ints[kSepia] = *value; }
    virtual int GetSepia() const { return m_ints[kSepia]; }
    virtual void SetRotateBatchFilter(const unsigned char* value) { m_bytes[kRotateBatchFilter] = *value; }
    virtual unsigned char GetRotateBatchFilter() const { return m_bytes[kRotateBatchFilter]; }
    virtual void SetToneApply(const unsigned char* value) { m_bytes[kToneApply] = *value; }
    virtual unsigned char GetToneApply() const { return m_bytes[kToneApply]; }
    virtual void SetMasterCurve(const OvkETalvornPointBuffer& points) { SetCurve(kMasterCurve, points); }
    // Each call makes another copy, so a caller in a loop should fetch the list once, keep it and
    // delete it. Changing the copy has no effect here until it is passed to the setter.
    virtual OvkETalvornPointBuffer* GetMasterCurve() const { return GetCurve(kMasterCurve); }
    virtual void SetRedCurve(const OvkETalvornPointBuffer& points) { SetCurve(kRedCurve, points); }
    virtual OvkETalvornPointBuffer* GetRedCurve() const { return GetCurve(kRedCurve); }
    virtual void SetGreenCurve(const OvkETalvornPointBuffer& points) { SetCurve(kGreenCurve, points); }
    virtual OvkETalvornPointBuffer* GetGreenCurve() const { return GetCurve(kGreenCurve); }
    virtual void SetBlueCurve(const OvkETalvornPointBuffer& points) { SetCurve(kBlueCurve, points); }
    virtual OvkETalvornPointBuffer* GetBlueCurve() const { return GetCurve(kBlueCurve); }
    virtual void SetBrightApply(const unsigned char* value) { m_bytes[kBrightApply] = *value; }
    virtual unsigned char GetBrightApply() const { return m_bytes[kBrightApply]; }
    virtual void SetBright(const int* value) { m_ints[kBright] = *value; }
    virtual int GetBright() const { return m_ints[kBright]; }
    virtual void SetContrast(const int* value) { m_ints[kContrast] = *value; }
    virtual int GetContrast() const { return m_ints[kContrast]; }
    virtual void SetTextApply(const unsigned char* value) { m_bytes[kTextApply] = *value; }
    virtual unsigned char GetTextApply() const { return m_bytes[kTextApply]; }
    // The name goes in and comes out as a string value, so unlike the lists there is nothing for
    // the caller to delete.
    virtual void SetFontFace(const OvkZString& face) { m_fontFace = face; }
    virtual OvkZString GetFontFace() const { return m_fontFace; }
    virtual void SetTextRed(const unsigned char* value) { m_bytes[kTextRed] = *value; }
    virtual unsigned char GetTextRed() const { return m_bytes[kTextRed]; }
    virtual void SetTextGreen(const unsigned char* value) { m_bytes[kTextGreen] = *value; }
    virtual unsigned char GetTextGreen() const { return m_bytes[kTextGreen]; }
    virtual void SetTextBlue(const unsigned char* value) { m_bytes[kTextBlue] = *value; }
    virtual unsigned char GetTextBlue() const { return m_bytes[kTextBlue]; }
    virtual void SetTextLines(const OvkZStringList& lines);
    virtual OvkZStringList* GetTextLines() const;  // a new copy the caller deletes
    virtual void SetFontSize(const int* value) { m_ints[kFontSize] = *value; }
    virtual int GetFontSize() const { return m_ints[kFontSize]; }
    // The four edges are stored one by one with no check of their order, so a caller can set them
    // in any sequence, and left may for a time exceed right.
    virtual void SetTextLeft(const int* value) { m_ints[kTextLeft] = *value; }
    virtual int GetTextLeft() const { return m_ints[kTextLeft]; }
    virtual void SetTextTop(const int* value) { m_ints[kTextTop] = *value; }
    virtual int GetTextTop() const { return m_ints[kTextTop]; }
    virtual void SetTextRight(const int* value) { m_ints[kTextRight] = *value; }
    virtual int GetTextRight() const { return m_ints[kTextRight]; }
    virtual void SetTextBottom(const int* value) { m_ints[kTextBottom] = *value; }
    virtual int GetTextBottom() const { return m_ints[kTextBottom]; }
    virtual void SetTextAlpha(const unsigned char* value) { m_bytes[kTextAlpha] = *value; }
    virtual unsigned char GetTextAlpha() const { return m_bytes[kTextAlpha]; }
    virtual void SetTextShadow(const unsigned char* value) { m_bytes[kTextShadow] = *value; }
    virtual unsigned char GetTextShadow() const { return m_bytes[kTextShadow]; }
    virtual void SetInsertMode(const unsigned char* value) { m_bytes[kInsertMode] = *value; }
    virtual unsigned char GetInsertMode() const { return m_bytes[kInsertMode]; }
    virtual void SetSpaceHeight(const int* value) { m_ints[kSpaceHeight] = *value; }
    virtual int GetSpaceHeight() const { return m_ints[kSpaceHeight]; }
    virtual void SetSpaceWidth(const int* value) { m_ints[kSpaceWidth] = *value; }
    virtual int GetSpaceWidth() const { return m_ints[kSpaceWidth]; }
    virtual void SetFontWeight(const int* value) { m_ints[kFontWeight] = *value; }
    virtual int GetFontWeight() const { return m_ints[kFontWeight]; }
    virtual void SetFontItalic(const unsigned char* value) { m_bytes[kFontItalic] = *value; }
    virtual unsigned char GetFontItalic() const { return m_bytes[kFontItalic]; }
    // Answers the count from the held list directly, sparing the copy that GetTextLines would make
    // and the caller would have to delete.
    int GetTextLineCount() const { return m_lines.GetCount(); }

private:
    // Common to the four curve setters. Callers only ever receive copies of the lists, so the held
    // list itself can arrive here only from the class's own code.
    void SetCurve(Curve curve, const OvkETalvornPointBuffer& points);
    // The result is a new object that belongs to the caller; a pointer into m_curves would let
    // callers delete or change a list the object still owns.
    OvkETalvornPointBuffer* GetCurve(Curve curve) const;

    // Indexed by ByteField only; the accessors store values as given, so a switch may hold
    // something other than 0 or 1.
    unsigned char m_bytes[kByteFieldCount];
    int m_ints[kIntFieldCount];
    OvkETalvornPointBuffer m_curves[kCurveCount];
    OvkZString m_fontFace;
    // Being mutable, it can be walked from const methods such as Write, but the compiler then no
    // longer stops a const method from altering the lines.
    mutable OvkZStringList m_lines;  // its GetAt is not const
    // Has no accessor, so only the class's own methods can reach these bytes.
    unsigned char m_reserved[kReservedSize];
};

#endif
