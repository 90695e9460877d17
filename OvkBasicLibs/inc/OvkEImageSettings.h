#ifndef OVKEIMAGESETTINGS_H
#define OVKEIMAGESETTINGS_H
// The per-picture settings that travel with the pixels through a chain of
// engine image servers: metadata, orientation, colour transform, distortion
// and shading curves, colour space, ICC profile, output options and the texts
// written back as Exif tags; and the engine-wide values kept beside them (the
// software text, the loaded ICC profiles, the default objects every new
// server clones).
#include <stdint.h>

#include "OvkBHJQuantTables.h"
#include "OvkZColorTransform.h"
#include "OvkZCurve.h"
#include "OvkZError.h"
#include "OvkZObjRef.h"
#include "OvkZObject.h"
#include "OvkZString.h"

class OvkZTiffExif;

// Owned by one server (or by the engine as its default); servers clone it
// from their source, so no object is shared between servers and none needs a
// lock. The metadata object is always a private clone.
class OvkEImageSettings {
public:
    // Format request -2 (the source's own depth), quality 95 in mode 1,
    // orientations 1, factors 1.0, the colour transform reset and then set to
    // gamma 2.2, maximum 255, scale 100, factors 1.0; colour space -1 (none
    // recorded); the engine's software text.
    OvkEImageSettings();
    // A copy as Assign makes it.
    OvkEImageSettings(const OvkEImageSettings& other);
    OvkEImageSettings& operator=(const OvkEImageSettings&) = delete;
    virtual ~OvkEImageSettings();

    // Copies every field of other: a clone of its metadata (none when it has
    // none or the clone fails), curves, options, texts, ICC bytes and flags;
    // the attached reference is shared. Itself: no change.
    virtual void Assign(const OvkEImageSettings& other);
    // A new copy (the caller owns it), null when memory runs out. The maker's
    // subclass answers its own class.
    virtual OvkEImageSettings* Clone() const;
    // 0 for this class; the maker's subclass answers 1.
    virtual int32_t GetKind() const { return 0; }

    virtual OvkZTiffExif* GetMetadata() const { return m_metadata; }
    // Deletes the held object and keeps a clone of metadata (none for null
    // or a failed clone); 0.
    virtual OvkZResult SetMetadata(const OvkZTiffExif* metadata);

    virtual int32_t GetFormatRequest() const { return m_formatRequest; }
    virtual void SetFormatRequest(int32_t value) { m_formatRequest = value; }
    // -1 (nothing changed) outside 0 .. 100; else mode 1 with that quality.
    virtual OvkZResult SetQuality(int32_t quality);
    virtual void SetOutputOptions(const OvkBHJQuantTables& record) { m_outputOptions = record; }
    virtual const OvkBHJQuantTables& GetOutputOptions() const { return m_outputOptions; }
    virtual int32_t GetQuantMode() const { return m_outputOptions.mode; }
    virtual int32_t GetQuality() const { return m_outputOptions.quality; }

    // The first two factors out (either pointer may be null) and in.
    virtual void GetFactors(double* first, double* second) const;
    virtual void SetFactors(double first, double second);
    virtual double GetFactor() const { return m_factor3; }
    virtual void SetFactor(double value) { m_factor3 = value; }

    virtual int32_t GetOrientation() const { return m_orientation; }
    virtual void SetOrientation(int32_t value) { m_orientation = value; }
    virtual int32_t GetFileOrientation() const { return m_fileOrientation; }
    virtual void SetFileOrientation(int32_t value) { m_fileOrientation = value; }

    virtual OvkZColorTransform* GetColorTransform() { return &m_colorTransform; }
    virtual const OvkZColorTransform* GetColorTransform() const { return &m_colorTransform; }
    // Copies record field by field (curves included; its tables are baked
    // again on first use), or with null resets the own record to its
    // defaults (maximum 255, scale 100, factors 1.0).
    virtual void SetColorTransform(const OvkZColorTransform* record);

    // strength below 0: the automatic distortion curve. Otherwise the manual
    // curve becomes ten points (k / 10, a (k / 10)^2), k = 1 .. 10, with
    // a = (strength - 0.5) x 0.4, and is answered (emptied when the points
    // cannot be stored).
    virtual const OvkZCurvePoints* GetDistortionCurve(double strength);
    // The automatic curve takes the points (null empties it).
    virtual void SetAutoDistortionCurve(const OvkZCurvePoints* points);
    // Shading curve 0, 1 or 2 (null for another index); each null given
    // empties its curve.
    virtual const OvkZCurvePoints* GetShadingCurve(int index) const;
    virtual void SetShadingCurves(const OvkZCurvePoints* first, const OvkZCurvePoints* second,
                                  const OvkZCurvePoints* third);

    // -1 none recorded, 0 sRGB.
    virtual int32_t GetColorSpace() const { return m_colorSpace; }
    virtual void SetColorSpace(int32_t value) { m_colorSpace = value; }
    // The profile's bytes, null when empty.
    virtual const OvkZTypedBuffer<uint8_t>* GetIccProfile() const;
    // Copies the bytes (null or empty frees them); 0, -1 when memory runs out
    // (the block is then empty).
    virtual OvkZResult SetIccProfile(const OvkZTypedBuffer<uint8_t>* profile);

    // Null when empty; a null text empties the string.
    virtual const char* GetSoftwareText() const;
    virtual void SetSoftwareText(const char* text) { m_software = text; }
    virtual const char* GetDateText() const;
    virtual void SetDateText(const char* text) { m_date = text; }

    // The turn a zoom server applies to the picture (Exif orientation).
    virtual int32_t GetAppliedOrientation() const { return m_appliedOrientation; }
    virtual void SetAppliedOrientation(int32_t value) { m_appliedOrientation = value; }

    // Three flag bytes whose meaning the readers, writers and the maker's
    // subclass settle; this class only keeps and copies them.
    virtual uint8_t GetFlag1() const { return m_flags[0]; }
    virtual void SetFlag1(uint8_t value) { m_flags[0] = value; }
    virtual uint8_t GetFlag2() const { return m_flags[1]; }
    virtual void SetFlag2(uint8_t value) { m_flags[1] = value; }
    virtual uint8_t GetFlag3() const { return m_flags[2]; }
    virtual void SetFlag3(uint8_t value) { m_flags[2] = value; }

    // No metadata, format request -2, quality 95, the engine's software
    // text; answers the last step's result.
    virtual OvkZResult Reset();
    // Nothing in this class (the maker's subclass keeps the path); 0.
    virtual OvkZResult SetSourcePath(const char* path);
    // Takes what the held metadata knows (orientation, colour transform, ICC
    // profile, sRGB, the maker's distortion points); 0.
    virtual OvkZResult ReadMetadata();
    // Writes the software and date texts and the ICC profile into metadata
    // before a file is written; -1 for null.
    virtual OvkZResult WriteMetadata(OvkZTiffExif* metadata) const;

    // The attached object: copies share it.
    OvkZObjRef& GetAttachedRef() { return m_attached; }

protected:
    OvkZTiffExif* m_metadata = nullptr;  // owned
    int32_t m_formatRequest = -2;
    OvkBHJQuantTables m_outputOptions;
    int32_t m_orientation = 1;
    int32_t m_fileOrientation = 1;
    double m_factor1 = 1.0;
    double m_factor2 = 1.0;
    double m_factor3 = 1.0;
    OvkZColorTransform m_colorTransform;
    OvkZCurvePoints m_autoDistortion;
    OvkZCurvePoints m_manualDistortion;
    OvkZCurvePoints m_shading[3];
    int32_t m_colorSpace = -1;
    OvkZTypedBuffer<uint8_t> m_iccProfile;
    OvkZObjRef m_attached;
    int32_t m_appliedOrientation = 1;
    uint8_t m_flags[3] = {0, 0, 0};
    OvkZString m_software;
    OvkZString m_date;
};

// ---------------------------------------------------------------- engine-wide values
// Written by the engine's start-up and read afterwards from any thread
// without a lock.

// The software text holds the engine's banner from load; a null text
// empties it. Get answers null while it is empty.
void OvkESetSoftwareName(const char* text);
const char* OvkEGetSoftwareName();

// The ICC profile loaded into slot 0, 1 or 2; null for an empty slot or
// another index. The slot itself is for the start-up that fills it.
const OvkZTypedBuffer<uint8_t>* OvkEGetIccProfile(int index);
OvkZTypedBuffer<uint8_t>* OvkEGetIccProfileSlot(int index);

// The default objects every new server clones (null: servers are made
// without). The setters take ownership and delete the earlier object.
OvkEImageSettings* OvkEGetDefaultSettings();
OvkZTiffExif* OvkEGetDefaultMetadata();
void OvkESetDefaultSettings(OvkEImageSettings* settings);
void OvkESetDefaultMetadata(OvkZTiffExif* metadata);

#endif
