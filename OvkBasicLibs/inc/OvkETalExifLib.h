#ifndef OVKETALEXIFLIB_H
#define OVKETALEXIFLIB_H
// The maker's metadata library TalExifLib as the engine sees it: the object
// interfaces it hands out, the entries the engine resolves by ordinal from
// "TalExifLib.dll", and the one loader through which every engine caller
// reaches them (a test may point it at a scripted stand-in).
//
// Entries: ordinal 1 opens a file by path into a file object (mode 4 a
// picture or raw file, 7 to read its values, 8 to write adjusted settings
// back: the second property interface of such a file takes them and they
// reach the file when the last reference goes); 3 a file image held in
// memory; 5 gives the image-property interface of a file object (or of a
// maker-data object, which is a file object); 6 creates an object of the
// class named by an identifier. The identifiers are data exported as
// ordinals 104 (TIFF operator), 106 (tag object, which is also a tag path),
// 108 (Exif file object), 109 (Exif writer) and 112 (the second property
// interface). The property object of ordinal 5 serves both property
// interfaces: ITalImgProperty2 extends ITalImgProperty, so one answer may be
// used as either. An answer of exactly 0 is
// success everywhere; objects are reference-counted and each is released
// through its Release when the caller is done.
//
// The library and the engine keep their own heaps: no object is deleted,
// and no block handed across is freed, by the other side. Byte blocks a
// library object lends stay valid until that object changes or goes.
#include <stdint.h>

// An identifier of an interface or class (sixteen bytes, compared whole).
struct TalIid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
bool TalIidEqual(const TalIid& a, const TalIid& b);

// Kinds answered by ITalImgProperty::GetFileKind.
enum : int32_t {
    kTalKindTiff = 1,  // a TIFF without an Exif directory
    kTalKindJpeg = 2,  // a JPEG without Exif
    kTalKindTiffExif = 65537,
    kTalKindExifJpeg = 65538,
    kTalKindRaw = 65539,  // a TIFF-structured raw file with the maker's note
};

// Kinds of embedded pictures: 1 the thumbnail, 2 the large preview.
enum : int32_t {
    kTalEmbeddedThumbnail = 1,
    kTalEmbeddedPreview = 2,
};

// The entries of the maker's note that the library answers from and
// records into (tag numbers of the maker-note directory).
enum : uint16_t {
    kTalNoteMacroMode = 0x0202,           // SHORT: non-zero chooses the macro distortion points
    kTalNoteDistortion = 0x0206,          // six SSHORTs: macro (1-3) then normal (4-6) distortion values (x 1e-4)
    kTalNoteNoiseReduction = 0x103A,      // SHORT: 0 none, 1 in camera, 2 by development, 3 both
    kTalNoteShadingTable = 0x3001,        // SHORTs v1..vn: the fall-off at steps k of the table
    kTalNoteShadingStep = 0x3002,         // two SLONGs p, q: the step ratio p / q in pixels
    kTalNoteLensFlags = 0x3003,           // three SHORTs: the three flag queries
    kTalNoteCoefficients = 0x3004,        // SRATIONALs: the distortion coefficient record
    kTalNoteDistortionVersion = 0x3005,   // SHORT: the distortion block's version
    kTalNoteColorSpace = 0x3006,          // SHORT: the camera's colour space (plain query)
    kTalNoteColorSpaceEx = 0x3007,        // SHORT: the same for the extended query
    kTalNoteFlags = 0x3008,               // LONG: bit 0x20 sends the colour space to the extended query
    kTalNoteOrientation = 0x3009,         // SHORT: the camera's own orientation value
    kTalNoteThumbOrientation = 0x300A,    // SHORT: the thumbnail's own orientation
    kTalNoteDistortionMark = 0x300B,      // SHORT: 1 once the distortion was corrected
    kTalNoteShadingMark = 0x300C,         // SHORT: 1 once the shading was corrected
    kTalNoteLensDiagonal = 0x300D,        // RATIONAL: the sensor's diagonal in millimetres
    kTalNoteMakerFlag = 0x300E,           // SHORT: the maker flag
    kTalNoteWhiteBalance = 0x3010,        // three SHORTs: the white-balance multipliers (red, green, blue)
    kTalNoteColorMatrix = 0x3011,         // nine SSHORTs: the colour matrix, 256 = 1.0
    kTalNoteGain = 0x3012,                // SHORT: the gain value
    kTalNoteToneCurve = 0x3013,           // SHORTs: the tone curve
    kTalNoteAppliedTemperature = 0x3020,  // two SHORTs: temperature and step sent to the development
    kTalNoteAppliedGains = 0x3021,        // three SHORTs: gains sent
    kTalNoteAppliedSaturation = 0x3022,   // two SSHORTs: saturation value and preset
    kTalNoteAppliedContrast = 0x3023,     // SSHORT
    kTalNoteAppliedSharpness = 0x3024,    // SSHORT
    kTalNoteAppliedColorSpace = 0x3025,   // SHORT
    kTalNoteAppliedNoise = 0x3026,        // SHORT
    kTalNoteAppliedEngine = 0x3027,       // SHORT: 1 when the engine developed
    kTalNoteAppliedBits = 0x3028,         // SHORT: which of the above were sent
    // The camera's settings as shot and as adjusted afterwards, which the
    // second property interface answers (ITalImgProperty2::GetMakerValue and
    // its neighbours) and a file opened with mode 8 takes back.
    kTalNoteEditedMask = 0x3040,         // LONG: adjusted settings (bits 0-1 white balance, 2 saturation,
                                         // 3 contrast, 4 sharpness, 5 colour space)
    kTalNoteEditedPair = 0x3041,         // two SHORTs: the edit count and the count at the last save
    kTalNoteShotWhiteBalance = 0x3042,   // three SSHORTs: preset, colour temperature, fine step
    kTalNoteAdjWhiteBalance = 0x3043,    // three SSHORTs: colour temperature (0 preset), preset, fine step
    kTalNoteShotContrast = 0x3044,       // three SSHORTs: value, neutral value, maximum
    kTalNoteShotSharpness = 0x3045,      // three SSHORTs: value, neutral value, maximum
    kTalNoteShotSaturation = 0x3046,     // three SSHORTs: value, neutral value, maximum
    kTalNoteShotSaturationSet = 0x3047,  // SHORT: 0 manual, 1-4 the presets
    kTalNoteAdjContrast = 0x3048,        // SSHORT
    kTalNoteAdjSharpness = 0x3049,       // SSHORT
    kTalNoteAdjSaturation = 0x304A,      // two SSHORTs: the setting (0 manual, 1-4) and the value
    kTalNoteShotColorSpace = 0x304B,     // SHORT: 0 sRGB, 1 Adobe RGB, 2 another
    kTalNoteAdjColorSpace = 0x304C,      // SHORT
    kTalNoteExposureMode = 0x304D,       // two SHORTs: the mode (1-5) and the second value (1 shift)
    kTalNoteMeteringMode = 0x304E,       // SHORT
    kTalNoteFocusMode = 0x304F,          // SHORT
    kTalNoteFlashMode = 0x3050,          // SHORT: the maker's flash word
    kTalNoteDriveMode = 0x3051,          // two SHORTs: the mode and the frame count
    kTalNoteLensName = 0x3052,           // ASCII
    kTalNoteLensAperture = 0x3053,       // two SHORTs: APEX aperture values (1/256 steps), wide and tele end
    kTalNoteLensFocal = 0x3054,          // two SHORTs: shortest and longest focal length in millimetres
    kTalNoteNoiseWord = 0x3055,          // SHORT: bit 0 noise reduction on
    kTalNoteCameraId = 0x3056,           // ASCII: the camera's own identification
    kTalNoteVersion = 0x3057,            // eight BYTEs: the version record (byte 6 the model version)
    kTalNoteAdjOutputMode = 0x3058,      // SHORT: the adjusted two-state development mode (mask bit 6)
    kTalNoteAdjSecondMode = 0x3059,      // SHORT: the second adjusted two-state setting (mask bit 7)
    kTalNoteAdjExtra = 0x305A,           // SHORT: the application's 16-bit development value
    kTalNoteAdjGains = 0x305B,           // three SHORTs: adjusted white-balance gains r, g, b (mask bits 0-1 = 2)
};

// What ITalImgProperty2::GetMakerValue answers.
enum : int32_t {
    kTalMakerEditedMask = 0,
    kTalMakerExposureMode = 1,
    kTalMakerExposureSecond = 2,
    kTalMakerMetering = 3,
    kTalMakerFocus = 4,
    kTalMakerFlash = 5,
    kTalMakerNoise = 6,
    kTalMakerShotSaturationSet = 7,
    kTalMakerAdjSaturationSet = 8,
    kTalMakerAdjSaturation = 9,
    kTalMakerAdjContrast = 10,
    kTalMakerAdjSharpness = 11,
    kTalMakerShotColorSpace = 12,
    kTalMakerAdjColorSpace = 13,
    kTalMakerAdjOutputMode = 14,
    kTalMakerAdjSecondMode = 15,
    kTalMakerAdjExtra = 16,
    kTalMakerCount = 17,
};
// The triples of ITalImgProperty2::GetShotSetting.
enum : int32_t {
    kTalShotContrast = 0,
    kTalShotSharpness = 1,
    kTalShotSaturation = 2,
};

// Every object.
class ITalUnknown {
public:
    // 0 and *out with a new reference when the object offers the interface,
    // else non-zero and *out null.
    virtual int32_t QueryInterface(const TalIid& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~ITalUnknown() { }
};

// The reference count the libraries' objects share: one reference when
// made, deleted with the last Release.
template <class Interface> class TalRefCounted : public Interface {
public:
    virtual ~TalRefCounted() { }
    uint32_t AddRef() override { return static_cast<uint32_t>(++m_count); }
    uint32_t Release() override
    {
        const long left = --m_count;
        if (left == 0)
            delete this;
        return static_cast<uint32_t>(left < 0 ? 0 : left);
    }

private:
    long m_count = 1;
};

// A text the library hands out; its characters stay valid until Release.
class ITalString : public ITalUnknown {
public:
    virtual const char* GetText() = 0;

protected:
    ~ITalString() { }
};

// A memory image of a file (the Exif file object's copy).
class ITalMemory : public ITalUnknown {
public:
    virtual const uint8_t* GetData() = 0;
    virtual int32_t GetSize() = 0;

protected:
    ~ITalMemory() { }
};

// A picture embedded in a file: type 2 for JPEG; the bytes are lent by
// GetBytes until GiveBackBytes.
class ITalEmbeddedImage : public ITalUnknown {
public:
    virtual int32_t GetType(int32_t* type) = 0;
    virtual int32_t GetOffset(int32_t* offset) = 0;
    virtual int32_t GetSize(int32_t* size) = 0;
    virtual int32_t GetBytes(const uint8_t** bytes) = 0;
    virtual int32_t GiveBackBytes() = 0;

protected:
    ~ITalEmbeddedImage() { }
};

// The properties of a file (ordinal 5).
class ITalImgProperty : public ITalUnknown {
public:
    virtual int32_t GetFileKind(int32_t* kind) = 0;
    virtual int32_t GetOrientation(int32_t* orientation) = 0;
    virtual int32_t GetImageSize(int32_t* width, int32_t* height) = 0;
    // Rational 0 the focal length, 1 the sensor diagonal (millimetres).
    virtual int32_t GetRational(int32_t index, double* value) = 0;
    // The maker flag.
    virtual int32_t GetFlag(int32_t* value) = 0;
    // The distortion points' integers (six: normal set, then macro set) and
    // the flag that chooses the macro set.
    virtual int32_t GetDistortionTable(int32_t* values, int32_t capacity, int32_t* count) = 0;
    virtual int32_t GetDistortionChoice(int32_t* macro) = 0;
    // The camera-type text (the model), copied with its terminator.
    virtual int32_t GetCameraType(char* text, int32_t capacity) = 0;
    virtual int32_t GetEmbeddedImage(int32_t kind, ITalEmbeddedImage** out) = 0;
    // A memory copy of the whole file (the raw library develops from it).
    virtual int32_t GetFileMemory(ITalMemory** out) = 0;

    // The Exif values of the file. Rationals come as numerator and
    // denominator as stored; an object that cannot answer one fails (the
    // plain forms below answer -1).
    virtual int32_t GetBitsPerPixel(int32_t*) { return -1; }
    virtual int32_t GetExifFlash(int32_t*) { return -1; }
    virtual int32_t GetMacroMode(int32_t*) { return -1; }
    virtual int32_t GetFNumber(uint32_t*, uint32_t*) { return -1; }
    virtual int32_t GetExposureTime(uint32_t*, uint32_t*) { return -1; }
    virtual int32_t GetExposureBias(int32_t*, int32_t*) { return -1; }
    virtual int32_t GetFocalLength(uint32_t*, uint32_t*) { return -1; }
    virtual int32_t GetSensorDiagonal(uint32_t*, uint32_t*) { return -1; }
    // The shooting date "YYYY:MM:DD HH:MM:SS" into a buffer of 20 bytes.
    virtual int32_t GetShootingDate(char*) { return -1; }
    virtual int32_t GetIsoSpeed(int32_t*) { return -1; }
    virtual int32_t GetExposureProgram(int32_t*) { return -1; }
    virtual int32_t GetModelText(ITalString**) { return -1; }
    // The camera's identification: the maker's own, then the body's serial.
    virtual int32_t GetCameraId(ITalString**) { return -1; }
    virtual int32_t GetCameraId2(ITalString**) { return -1; }
    virtual int32_t GetUserComment(ITalString**) { return -1; }
    // The embedded ICC profile's bytes.
    virtual int32_t GetIccProfile(ITalMemory**) { return -1; }

protected:
    ~ITalImgProperty() { }
};

// The maker's note of a file (ordinal 5 itself, or the property object's
// query with the identifier of ordinal 112).
class ITalImgProperty2 : public ITalImgProperty {
public:
    // The camera's own orientation value (the maker's note).
    virtual int32_t GetNoteOrientation(int32_t* orientation) = 0;
    virtual int32_t GetThumbnailOrientation(int32_t* orientation) = 0;
    // Flag query 1, 2 or 3.
    virtual int32_t GetFlagQuery(int32_t index, int32_t* value) = 0;
    // The fall-off table and its step ratio p / q.
    virtual int32_t GetShadingTable(uint16_t* values, int32_t capacity, int32_t* count, int32_t* p, int32_t* q) = 0;
    virtual int32_t GetCoefficients(double* values, int32_t capacity, int32_t* count) = 0;
    virtual int32_t GetFlags(int32_t* flags) = 0;
    virtual int32_t GetColorSpace(int32_t* value) = 0;
    virtual int32_t GetColorSpaceEx(int32_t* value) = 0;
    // The marks of applied development: 1 distortion corrected, 2 shading
    // corrected; and the noise-reduction value.
    virtual int32_t SetMark(int32_t mark, int32_t value) = 0;
    virtual int32_t GetNoiseReduction(int32_t* value) = 0;
    virtual int32_t SetNoiseReduction(int32_t value) = 0;
    // Recorders of the development settings a raw development applied,
    // kept in the maker's note so that a file written from the picture says
    // how it was developed.
    virtual int32_t RecordTemperature(int32_t kelvin, int32_t step) = 0;
    virtual int32_t RecordGains(int32_t red, int32_t green, int32_t blue) = 0;
    virtual int32_t RecordSaturation(int32_t value, int32_t preset) = 0;
    virtual int32_t RecordContrast(int32_t value) = 0;
    virtual int32_t RecordSharpness(int32_t value) = 0;
    virtual int32_t RecordColorSpace(int32_t value) = 0;
    virtual int32_t RecordNoise(int32_t value) = 0;
    virtual int32_t RecordEngineDevelopment(int32_t value) = 0;
    virtual int32_t RecordApplied(int32_t bits) = 0;

    // The camera's settings (kTalMaker... values).
    virtual int32_t GetMakerValue(int32_t, int32_t*) { return -1; }
    // As-shot triples (kTalShot...): value, neutral value, maximum.
    virtual int32_t GetShotSetting(int32_t, int32_t*, int32_t*, int32_t*) { return -1; }
    // White balance as shot (adjusted 0) or adjusted (1): the preset, the
    // colour temperature in kelvin (adjusted: 0 for a preset) and the step.
    virtual int32_t GetWhiteBalancePreset(int32_t, int32_t*) { return -1; }
    virtual int32_t GetWhiteBalanceTemperature(int32_t, int32_t*) { return -1; }
    virtual int32_t GetWhiteBalanceStep(int32_t, int32_t*) { return -1; }
    virtual int32_t GetEditedPair(int32_t*, int32_t*) { return -1; }
    virtual int32_t GetDriveMode(int32_t*, int32_t*) { return -1; }
    // The lens's name: the maker's note's, else the Exif LensModel.
    virtual int32_t GetLensName(ITalString**) { return -1; }
    // The lens ends: 0 the wide end, 1 the tele end.
    virtual int32_t GetLensAperture(int32_t, int32_t*) { return -1; }
    virtual int32_t GetLensFocalLength(int32_t, int32_t*) { return -1; }
    // Adjusted settings taken back by a file opened with mode 8
    // (kTalMaker... values of the adjusted kind, the mask, and the
    // adjusted white balance).
    virtual int32_t SetMakerValue(int32_t, int32_t) { return -1; }
    virtual int32_t SetAdjustedWhiteBalance(int32_t, int32_t, int32_t) { return -1; }
    // The adjusted exposure as the edited pair a / b, and the adjusted
    // white-balance gains (bytes r, g, b).
    virtual int32_t SetEditedPair(int32_t, int32_t) { return -1; }
    virtual int32_t GetAdjustedGains(int32_t*, int32_t*, int32_t*) { return -1; }
    virtual int32_t SetAdjustedGains(int32_t, int32_t, int32_t) { return -1; }

protected:
    ~ITalImgProperty2() { }
};

// A tag number to look for (identifier of ordinal 106).
class ITalTag : public ITalUnknown {
public:
    virtual int32_t SetTag(uint16_t number) = 0;
    virtual uint16_t GetTag() = 0;

protected:
    ~ITalTag() { }
};

// The same object as a tag path: directory tags pushed first, the tag last
// (34665 then 37381: MaxApertureValue of the Exif directory). SetTag is a
// path of one tag.
class ITalStackExifID : public ITalTag {
public:
    virtual int32_t Push(uint16_t number) = 0;
    virtual int32_t Clear() = 0;
    virtual int32_t GetDepth() = 0;
    virtual uint16_t GetAt(int32_t index) = 0;
    // A walk along the path from the first directory: the first position,
    // then each GetNextTag answers the tag there and advances (0 past the
    // end); IsAtEnd tells when the path is used up.
    virtual int32_t GetFirstPosition() { return 0; }
    virtual uint16_t GetNextTag(int32_t* position)
    {
        if (position == nullptr || *position < 0 || *position >= GetDepth())
            return 0;
        return GetAt((*position)++);
    }
    virtual bool IsAtEnd(int32_t position) { return position < 0 || position >= GetDepth(); }

protected:
    ~ITalStackExifID() { }
};

// The entry a TIFF operator found: directory and index. The directory's
// high 16 bits name its family (0 the IFD chain, 1 Exif, 2 GPS, 3
// interoperability, 4 the sub-directories of tag 330), the low 16 bits its
// number within the family.
struct TalEntry {
    int32_t directory;
    int32_t index;
};

// A byte array (identifier of ordinal 113 through ordinal 6, or handed out
// by a typed read). Its bytes stay valid until the size changes or the
// object goes.
class ITalByteArray : public ITalUnknown {
public:
    virtual int32_t SetSize(int32_t size) = 0;
    virtual int32_t GetSize() = 0;
    virtual uint8_t* GetData() = 0;

protected:
    ~ITalByteArray() { }
};

// An array of 32-bit values handed out by a typed read.
class ITalLongArray : public ITalUnknown {
public:
    virtual int32_t GetCount() = 0;
    virtual const uint32_t* GetData() = 0;

protected:
    ~ITalLongArray() { }
};

// The Exif values of a file (identifier of ordinal 103, through the TIFF
// operator's QueryInterface). 0 on success.
class ITalExifAccessor : public ITalUnknown {
public:
    // The four characters of ExifVersion.
    virtual int32_t GetVersion(char* version) = 0;
    virtual int32_t GetFlash(uint32_t* value) = 0;
    virtual int32_t GetFNumber(uint32_t* n, uint32_t* d) = 0;
    virtual int32_t GetExposureTime(uint32_t* n, uint32_t* d) = 0;
    virtual int32_t GetFocalLength(uint32_t* n, uint32_t* d) = 0;
    // The user comment's text (flag 1: without its character-code prefix).
    virtual int32_t GetUserComment(ITalString** out, int32_t flag) = 0;

protected:
    ~ITalExifAccessor() { }
};

class ITalTiffOperator;
// Called once per directory entry of a file by EnumerateEntries: the
// operator, the entry, the chain of pointer tags through which its
// directory is reached from the first one, and the caller's context.
// Answering false does not stop the walk.
typedef bool (*TalEntryCallback)(ITalTiffOperator* op, TalEntry entry, ITalStackExifID* path, void* context);

// Tag reads of a file's first directory and the maker's distortion block
// (identifier of ordinal 104, through the property object's query).
class ITalTiffOperator : public ITalUnknown {
public:
    virtual int32_t FindTag(TalEntry* out, ITalTag* tag) = 0;
    virtual int32_t GetInteger(const TalEntry& entry, int32_t* value) = 0;
    virtual int32_t GetDistortionVersion(int32_t* version) = 0;

    // A tag located by a path (IFD0, or the Exif (34665), GPS (34853) or
    // interoperability (40965) directory pushed first), as a handle.
    virtual int32_t FindPath(ITalStackExifID*, int64_t*) { return -1; }
    virtual int32_t GetShortAt(int64_t, uint16_t*) { return -1; }
    virtual int32_t GetRationalAt(int64_t, uint32_t*, uint32_t*) { return -1; }
    // Up to capacity value bytes (a text with its terminator); count the
    // bytes the tag holds.
    virtual int32_t GetBytesAt(int64_t, uint8_t*, int32_t, int32_t*) { return -1; }
    // The maker's version record (eight bytes; byte 6 the model version).
    virtual int32_t GetVersionRecord(uint8_t*, int32_t) { return -1; }

    // Every entry of the IFD chain and of the Exif, interoperability, GPS
    // and sub-directories, directory by directory. 0 when the walk ran.
    virtual int32_t EnumerateEntries(TalEntryCallback, void*) { return -1; }
    // True for a little-endian ("II") file.
    virtual bool IsIntelOrder() { return true; }
    // The twelve bytes of the entry as a directory holds them, in the
    // file's byte order: tag, type, count, value or offset.
    virtual int32_t GetEntryHeader(const TalEntry&, uint8_t*) { return -1; }
    // The value's bytes in the file's byte order: with a null buffer *size
    // becomes their number; with a buffer of *size bytes they are copied
    // (-1 when it is too small). 0 on success.
    virtual int32_t GetRawValue(const TalEntry&, void*, uint32_t*) { return -1; }
    // Typed reads of an entry's value (signed rational parts as stored,
    // the text up to its NUL, the bytes of a BYTE, SBYTE, ASCII or UNDEFINED
    // value, the 32-bit units of a LONG, SLONG, RATIONAL or SRATIONAL value,
    // and any integer type's values widened to 32 bits).
    virtual int32_t GetRational(const TalEntry&, int32_t*, int32_t*) { return -1; }
    virtual int32_t GetText(const TalEntry&, ITalString**) { return -1; }
    virtual int32_t GetByteArray(const TalEntry&, ITalByteArray**) { return -1; }
    virtual int32_t GetLongArray(const TalEntry&, ITalLongArray**) { return -1; }
    virtual int32_t GetIntegerArray(const TalEntry&, ITalLongArray**) { return -1; }
    // The entry a tag path names (directory tags first, as FindPath takes).
    virtual int32_t LocateEntry(ITalStackExifID*, TalEntry*) { return -1; }

protected:
    ~ITalTiffOperator() { }
};

// The Exif writer (identifier of ordinal 109): given a path, each write
// changes one value of that file's Exif data. The file is rewritten through
// a temporary file beside it and replaced only once that is complete, so a
// failed write leaves it as it was. 0 when the file was changed.
class ITalExifWriter : public ITalUnknown {
public:
    virtual int32_t SetPath(const char* path) = 0;
    // The user comment (ASCII); the flag is reserved (0).
    virtual int32_t WriteUserComment(const char* text, int32_t flag) = 0;
    // The shooting date: six decimal fields at offsets 0, 5, 8, 11, 14 and
    // 17 of a 20-byte buffer, each ended by a zero byte.
    virtual int32_t WriteShootingDate(const char* date) = 0;
    virtual int32_t WriteOrientation(int32_t orientation) = 0;

protected:
    ~ITalExifWriter() { }
};

// The Exif file object (identifier of ordinal 108). As a reader it is given
// a file object and serves a memory copy of it; as a writer it is given the
// picture's values and builds one block: for a JPEG the Exif data that
// follows the "Exif" identifier of APP1, for a TIFF the file header with
// its directories, the pixel rows to follow it.
class ITalExifFile : public ITalUnknown {
public:
    virtual int32_t SetOption(int32_t index, int32_t value) = 0;
    virtual int32_t SetFile(ITalUnknown* file) = 0;
    virtual int32_t GetMemoryCopy(ITalMemory** out) = 0;

    // The properties of an opened file (their Exif data become the source).
    virtual int32_t CopyProperties(ITalImgProperty* property) = 0;
    // The picture's own Exif data as a TIFF block (the library's reading of
    // the engine's metadata), used as the source when given.
    virtual int32_t SetSourceExif(const uint8_t* data, int32_t size) = 0;
    // The maker data (a file object) whose note goes into the block.
    virtual int32_t SetMakerData(ITalUnknown* file) = 0;
    virtual int32_t SetKind(int32_t kind) = 0;
    virtual int32_t SetSize(int32_t width, int32_t height) = 0;
    virtual int32_t SetByteOrder(int32_t order) = 0;
    // JPEG thumbnail bytes (flag 1), copied.
    virtual int32_t SetThumbnail(const uint8_t* data, int32_t size, int32_t flag) = 0;
    virtual int32_t SetOrientation(int32_t orientation) = 0;
    virtual int32_t SetSoftware(const char* text) = 0;
    // 0 sRGB, 1 Adobe RGB, 2 another space (ColorSpace uncalibrated).
    virtual int32_t SetColorSpace(int32_t value) = 0;
    virtual int32_t SetBitsPerSample(const char* text) = 0;
    virtual int32_t SetIptc(const uint8_t* data, int32_t size) = 0;
    virtual int32_t SetProfile(const uint8_t* data, int32_t size) = 0;
    // Builds the block; its bytes are lent until the object changes or goes.
    virtual int32_t Build(const uint8_t** data, int32_t* size) = 0;

protected:
    ~ITalExifFile() { }
};

// The entries of the library as resolved.
struct OvkETalExifApi {
    int32_t (*openFile)(ITalUnknown** out, const char* path, int32_t mode) = nullptr;    // ordinal 1
    int32_t (*openMemory)(ITalUnknown** out, const void* data, int32_t size) = nullptr;  // ordinal 3
    int32_t (*getProperty)(ITalImgProperty** out, ITalUnknown* object, intptr_t, intptr_t, intptr_t, intptr_t,
                           intptr_t) = nullptr;                        // ordinal 5
    int32_t (*createObject)(const TalIid* iid, void** out) = nullptr;  // ordinal 6
    const TalIid* tiffOperatorId = nullptr;                            // ordinal 104
    const TalIid* tagId = nullptr;                                     // ordinal 106
    const TalIid* exifFileId = nullptr;                                // ordinal 108
    const TalIid* exifWriterId = nullptr;                              // ordinal 109
    const TalIid* property2Id = nullptr;                               // ordinal 112
    const TalIid* exifAccessorId = nullptr;                            // ordinal 103
    const TalIid* byteArrayId = nullptr;                               // ordinal 113
};

// The library's entries, loaded with LoadLibraryA on first use (and kept
// until the process ends); null when the library or one of its entries is
// missing. A stand-in set by OvkESetTalExifApi is answered instead.
const OvkETalExifApi* OvkEGetTalExifLib();
// A stand-in (not owned; null goes back to the library). For tests.
void OvkESetTalExifApi(const OvkETalExifApi* api);
// The module name to load (null: "TalExifLib.dll"); the next use loads it.
// For tests of a missing library.
void OvkESetTalExifModule(const char* name);

// Releases a library object and clears the pointer (null is ignored).
template <class T> inline void OvkETalRelease(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

#endif
