#ifndef OVKETALVORNIMAGESETTINGS_H
#define OVKETALVORNIMAGESETTINGS_H
// The maker's per-picture settings: what the maker's lens data says about a
// picture (a shading curve from the lens geometry or the maker's note, three
// sets of distortion coefficients) and the orientation, flags and colour
// space read through the maker's metadata library when the source path is
// set. The engine's default settings object is one of these, so every
// picture carries one.
#include <stdint.h>

#include "OvkEImageSettings.h"
#include "OvkZCurve.h"

class ITalImgProperty;
class ITalImgProperty2;
class ITalMemory;
class ITalTiffOperator;
class ITalUnknown;

// Three distortion coefficients (for x^2, x^4 and x^6) and whether they act.
struct OvkEDistortionSet {
    double c[3] = {0.0, 0.0, 0.0};
    uint8_t active = 0;

    void Clear() { *this = OvkEDistortionSet(); }
    // Active when any value lies outside [-1e-10, 1e-10].
    void Set(double c0, double c1, double c2);
};

// Copies share the library objects (each holder takes its own reference);
// everything else is copied. One thread uses an object at a time.
class OvkETalvornImageSettings : public OvkEImageSettings {
public:
    // The base settings; all three shading curves the lens-geometry curve
    // of a 43.2 mm diagonal over a 35.0 mm focal length.
    OvkETalvornImageSettings();
    OvkETalvornImageSettings(const OvkETalvornImageSettings& other);
    ~OvkETalvornImageSettings() override;

    OvkEImageSettings* Clone() const override;
    int32_t GetKind() const override { return 1; }
    // strength >= 0: A to B by strength when both act; below 0: C, else A
    // (the mean of A and B when B acts too and the maker flag is clear),
    // else B; with none of those the base curve. Otherwise the ten points
    // y = c2 x^6 + c1 x^4 + c0 x^2, x = 0.1 .. 1.0.
    const OvkZCurvePoints* GetDistortionCurve(double strength) override;
    // Reads the file through the maker's library: 0 for a kind it handles
    // (TIFF, Exif JPEG, raw), -1 otherwise, with no library object held.
    OvkZResult SetSourcePath(const char* path) override;
    // The colour transform and profile of the metadata; the colour space
    // from its sRGB answer when none is recorded yet. Without a file of the
    // maker's library held, also the metadata's orientation (as picture and
    // file orientation).
    OvkZResult ReadMetadata() override;

    // The base Assign, then the library objects, maker flag, own curve,
    // coefficient sets and shading model of other.
    virtual void AssignAll(const OvkETalvornImageSettings& other);
    // Replaces the held file object, taking a reference; 0.
    virtual OvkZResult SetExifFile(ITalUnknown* file);
    virtual ITalUnknown* GetExifFile() const { return m_file; }  // lent
    // 1 when the shading curve is the lens-geometry model, 0 from the note.
    virtual uint8_t GetShadingModel() const { return m_shadingModel; }

    uint8_t GetMakerFlag() const { return m_makerFlag; }
    const OvkEDistortionSet& GetSetA() const { return m_setA; }
    const OvkEDistortionSet& GetSetB() const { return m_setB; }
    const OvkEDistortionSet& GetSetC() const { return m_setC; }
    void SetSets(const OvkEDistortionSet& a, const OvkEDistortionSet& b, const OvkEDistortionSet& c);
    void SetMakerFlag(uint8_t value) { m_makerFlag = value; }

private:
    // The fields of this class, library objects shared.
    void CopyMakerFields(const OvkETalvornImageSettings& other);
    void ReleaseLibraryObjects();
    void ClearSets();

    ITalUnknown* m_file = nullptr;   // one reference held
    ITalMemory* m_memory = nullptr;  // one reference held
    uint8_t m_makerFlag = 0;
    OvkZCurvePoints m_ownCurve;
    OvkEDistortionSet m_setA;
    OvkEDistortionSet m_setB;
    OvkEDistortionSet m_setC;
    uint8_t m_shadingModel = 1;
};

// The lens-geometry shading curve: 32 points x = i / 31, y =
// cos(atan(x d / 2 / f))^4; a focal length or diagonal of 0 or below takes
// 35.0 and 43.2.
OvkZResult OvkETalvorn_LensShadingCurve(OvkZCurvePoints* curve, double focalLength, double diagonal);
// The shading curve of a picture: the lens-geometry model when the note's
// shading switch is set or it has no usable fall-off table, else the
// table's points (0, 1) and (s k / D, 8192 / v_k). 0, or -1 without a
// picture size.
OvkZResult OvkETalvorn_BuildShadingCurve(ITalImgProperty* property, ITalImgProperty2* note, OvkZCurvePoints* curve,
                                         uint8_t* shadingModel, uint8_t* shadingSwitch);
// The distortion sets of a version-2 distortion block, or the three-point
// curve of the older table. 0 or -1.
OvkZResult OvkETalvorn_ReadDistortionSets(ITalImgProperty* property, ITalImgProperty2* note,
                                          ITalTiffOperator* tiffOperator, OvkEDistortionSet* setA,
                                          OvkEDistortionSet* setC, OvkEDistortionSet* setB, OvkZCurvePoints* curve);

#endif
