// The maker's settings object: the shading and distortion the lens data
// gives, and the orientation, flags and colour space read from the file
// through the maker's metadata library.
#include "OvkETalvornImageSettings.h"

#include <math.h>
#include <new>
#include <vector>

#include "OvkETalExifLib.h"
#include "OvkZTiffExif.h"

namespace {
namespace ovke_talvorn_image_settings {

const int kShadingPoints = 32;
const double kDefaultFocalLength = 35.0;
const double kDefaultDiagonal = 43.2;
// Both the room offered to the library for the note's table and the largest entry count accepted
// back from it.
const int kMaxTable = 4096;

// Puts object in slot with a reference of its own. The new object is referenced before the old one
// is released: if both are the same object with a single reference, the other order would destroy
// it before it was stored. A null object just empties the slot.
template <class T> void Hold(T*& slot, T* object)
{
    if (object != nullptr)
        object->AddRef();
    OvkETalRelease(slot);
    slot = object;
}

}  // namespace ovke_talvorn_image_settings
}  // namespace

void OvkEDistortionSet::Set(double c0, double c1, double c2)
{
    // active is derived from the values, so a set of zeros counts as absent: {0, 0, 0} is
    // inactive, while {0, 0.02, 0} is active. Values within 1e-10 of zero count as zero.
    c[0] = c0;
    c[1] = c1;
    c[2] = c2;
    active = 0;
    for (double v : c)
        if (v < -1e-10 || v > 1e-10)
            active = 1;
}

// ---------------------------------------------------------------- curves

OvkZResult OvkETalvorn_LensShadingCurve(OvkZCurvePoints* curve, double focalLength, double diagonal)
{
    using namespace ovke_talvorn_image_settings;
    if (curve == nullptr)
        return -1;
    // A lens value of 0 or below would divide by zero or turn the curve.
    if (!(focalLength > 0.0))
        focalLength = kDefaultFocalLength;
    // The test is written as a negation so that a NaN, which fails every comparison, also gets the
    // default.
    if (!(diagonal > 0.0))
        diagonal = kDefaultDiagonal;
    OvkZPointW points[kShadingPoints];
    for (int i = 0; i < kShadingPoints; ++i) {
        const double x = static_cast<double>(i) / (kShadingPoints - 1);
        // The fourth power of the cosine of the angle at which the point lies, x being the share
        // of the half diagonal. With the defaults, x = 1 gives 43.2 * 0.5 / 35 = 0.617, a squared
        // cosine of 0.724 and so a value of about 0.524; x = 0 gives exactly 1.
        const double c = cos(atan(x * diagonal * 0.5 / focalLength));
        points[i] = OvkZPointW(x, c * c * c * c);
    }
    return curve->SetPoints(points, kShadingPoints, true);
}

// Fills curve from the note's table when there is a usable one, otherwise from the lens model.
// note may be null, which means switch off and lens model. shadingSwitch is written before the
// size is read, so it can change even when the call then fails; shadingModel is written only on
// success, 0 for the table and 1 for the lens model.
OvkZResult OvkETalvorn_BuildShadingCurve(ITalImgProperty* property, ITalImgProperty2* note, OvkZCurvePoints* curve,
                                         uint8_t* shadingModel, uint8_t* shadingSwitch)
{
    using namespace ovke_talvorn_image_settings;
    if (property == nullptr || curve == nullptr)
        return -1;
    int32_t third = 0;
    const uint8_t on = note != nullptr && note->GetFlagQuery(3, &third) == 0 && third == 1 ? 1 : 0;
    if (shadingSwitch != nullptr)
        *shadingSwitch = on;
    // A size that cannot be read or is not positive ends the call for the lens model too, not only
    // for the table.
    int32_t w = 0, h = 0;
    if (property->GetImageSize(&w, &h) != 0 || w <= 0 || h <= 0)
        return -1;

    // The note's fall-off table, unless the switch is set. A step ratio
    // that is not positive (denominator 0 included) or a fall-off value of
    // 0 cannot describe a curve: the table is refused and the lens model
    // serves.
    std::vector<OvkZPointW> points;
    if (!on && note != nullptr) {
        std::vector<uint16_t> v(kMaxTable);
        int32_t n = 0, p = 0, q = 0;
        if (note->GetShadingTable(v.data(), kMaxTable, &n, &p, &q) == 0 && n >= 1 && n <= kMaxTable && q != 0) {
            // s is the distance between table entries and d the half diagonal in pixels, so s * k
            // / d places entry k on the same 0 to 1 scale as the lens model. A 6000 x 4000 picture
            // has d of about 3605.6; with p / q = 100, entry 1 lies at 0.0277 and entry 36 near
            // 0.998.
            const double s = static_cast<double>(p) / q;
            const double d = sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h) / 2.0;
            bool good = s > 0.0 && d > 0.0;
            for (int32_t k = 0; good && k < n; ++k)
                good = v[k] != 0;
            if (good) {
                // The table has no entry for the centre, so it is added here with the value 1, and
                // n entries make n + 1 points. An entry of 8192 also gives 1.0, and one of 16384
                // gives 0.5.
                points.push_back(OvkZPointW(0.0, 1.0));
                for (int32_t k = 1; k <= n; ++k)
                    points.push_back(OvkZPointW(s * k / d, 8192.0 / v[k - 1]));
            }
        }
    }
    // Once the table has given points there is no way back to the lens model: if the curve refuses
    // them, the call fails.
    if (!points.empty()) {
        if (curve->SetPoints(points.data(), static_cast<int>(points.size()), true) != kOvkOk)
            return -1;
        if (shadingModel != nullptr)
            *shadingModel = 0;
        return kOvkOk;
    }
    // The defaults are set again after a failed query, whatever it left in the variable. A value
    // that is read but not positive is replaced later, in OvkETalvorn_LensShadingCurve.
    double f = kDefaultFocalLength, d = kDefaultDiagonal;
    if (property->GetRational(0, &f) != 0)
        f = kDefaultFocalLength;
    if (property->GetRational(1, &d) != 0)
        d = kDefaultDiagonal;
    if (OvkETalvorn_LensShadingCurve(curve, f, d) != kOvkOk)
        return -1;
    if (shadingModel != nullptr)
        *shadingModel = 1;
    return kOvkOk;
}

// Gives the distortion in one of two forms. From version 2 on, the three sets are filled and curve
// is emptied; otherwise, also when there is no operator or its version query fails, curve gets
// three points and the sets are cleared. Mind the parameter order A, C, B: all three have the same
// type, so a swap would compile. Data that is missing or too short returns -1 before any output is
// touched.
OvkZResult OvkETalvorn_ReadDistortionSets(ITalImgProperty* property, ITalImgProperty2* note,
                                          ITalTiffOperator* tiffOperator, OvkEDistortionSet* setA,
                                          OvkEDistortionSet* setC, OvkEDistortionSet* setB, OvkZCurvePoints* curve)
{
    if (property == nullptr || setA == nullptr || setB == nullptr || setC == nullptr || curve == nullptr)
        return -1;
    int32_t version = 0;
    if (tiffOperator != nullptr && tiffOperator->GetDistortionVersion(&version) == 0 && version >= 2) {
        double c[16];
        int32_t n = 0;
        if (note == nullptr || note->GetCoefficients(c, 16, &n) != 0 || n < 9)
            return -1;
        // Nine coefficients are needed, stored in the order A, B, C, unlike the parameters.
        setA->Set(c[0], c[1], c[2]);
        setB->Set(c[3], c[4], c[5]);
        setC->Set(c[6], c[7], c[8]);
        (void)curve->SetPoints(nullptr, 0, false);
        return kOvkOk;
    }
    int32_t values[16];
    int32_t n = 0, macro = 0;
    if (property->GetDistortionTable(values, 16, &n) != 0 || property->GetDistortionChoice(&macro) != 0)
        return -1;
    // The table holds two groups of three. A nonzero macro takes entries 0 to 2 and needs n of at
    // least 3; zero takes entries 3 to 5 and needs at least 6.
    const int32_t first = macro ? 0 : 3;
    if (n < first + 3)
        return -1;
    // Entries are in units of 0.0001: a first entry of -150 becomes -0.015 at x = 0.6.
    const OvkZPointW points[3] = {OvkZPointW(0.6, values[first] * 0.0001), OvkZPointW(0.9, values[first + 1] * 0.0001),
                                  OvkZPointW(1.0, values[first + 2] * 0.0001)};
    setA->Clear();
    setB->Clear();
    setC->Clear();
    return curve->SetPoints(points, 3, true);
}

// ---------------------------------------------------------------- the class

OvkETalvornImageSettings::OvkETalvornImageSettings()
{
    using namespace ovke_talvorn_image_settings;
    // A new object starts with the default lens curve in all three places, so there is a shading
    // curve even if SetSourcePath is never called or fails.
    OvkZCurvePoints lens;
    if (OvkETalvorn_LensShadingCurve(&lens, kDefaultFocalLength, kDefaultDiagonal) == kOvkOk)
        SetShadingCurves(&lens, &lens, &lens);
}

// The library's file and memory objects are shared with the other object by reference count, not
// duplicated, so either object may go first.
OvkETalvornImageSettings::OvkETalvornImageSettings(const OvkETalvornImageSettings& other) : OvkEImageSettings(other)
{
    CopyMakerFields(other);
}

OvkETalvornImageSettings::~OvkETalvornImageSettings()
{
    ReleaseLibraryObjects();
}

OvkEImageSettings* OvkETalvornImageSettings::Clone() const
{
    return new (std::nothrow) OvkETalvornImageSettings(*this);
}

void OvkETalvornImageSettings::AssignAll(const OvkETalvornImageSettings& other)
{
    if (&other == this)
        return;
    Assign(other);
    CopyMakerFields(other);
}

void OvkETalvornImageSettings::CopyMakerFields(const OvkETalvornImageSettings& other)
{
    using namespace ovke_talvorn_image_settings;
    Hold(m_file, other.m_file);
    Hold(m_memory, other.m_memory);
    m_makerFlag = other.m_makerFlag;
    m_ownCurve = other.m_ownCurve;
    m_setA = other.m_setA;
    m_setB = other.m_setB;
    m_setC = other.m_setC;
    m_shadingModel = other.m_shadingModel;
}

OvkZResult OvkETalvornImageSettings::SetExifFile(ITalUnknown* file)
{
    using namespace ovke_talvorn_image_settings;
    // Takes a reference of its own, so the caller keeps and must still release the one it has.
    // m_memory is left alone.
    Hold(m_file, file);
    return kOvkOk;
}

void OvkETalvornImageSettings::SetSets(const OvkEDistortionSet& a, const OvkEDistortionSet& b,
                                       const OvkEDistortionSet& c)
{
    m_setA = a;
    m_setB = b;
    m_setC = c;
}

void OvkETalvornImageSettings::ReleaseLibraryObjects()
{
    // The file goes before the memory: after SetSourcePath it may have been opened over the bytes
    // that m_memory owns.
    OvkETalRelease(m_file);
    OvkETalRelease(m_memory);
}

void OvkETalvornImageSettings::ClearSets()
{
    m_setA.Clear();
    m_setB.Clear();
    m_setC.Clear();
}

// A strength of 0 or more blends sets A and B, so 0.25 gives 0.75 * A + 0.25 * B, and needs both
// active. A negative strength takes the first that is active of C, A (perhaps averaged with B) and
// B. With nothing to use, the base class answers. A curve built here lives in m_ownCurve, so the
// next call that builds one overwrites what the earlier pointer shows.
const OvkZCurvePoints* OvkETalvornImageSettings::GetDistortionCurve(double strength)
{
    double c[3] = {0.0, 0.0, 0.0};
    if (strength >= 0.0) {
        if (!m_setA.active || !m_setB.active)
            return OvkEImageSettings::GetDistortionCurve(strength);
        for (int i = 0; i < 3; ++i)
            c[i] = (1.0 - strength) * m_setA.c[i] + strength * m_setB.c[i];
    } else if (m_setC.active) {
        for (int i = 0; i < 3; ++i)
            c[i] = m_setC.c[i];
    } else if (m_setA.active) {
        // Without m_makerFlag, A and B are averaged when both are active; with it, A serves alone.
        const bool mean = m_setB.active && m_makerFlag == 0;
        for (int i = 0; i < 3; ++i)
            c[i] = mean ? (m_setA.c[i] + m_setB.c[i]) / 2.0 : m_setA.c[i];
    } else if (m_setB.active) {
        for (int i = 0; i < 3; ++i)
            c[i] = m_setB.c[i];
    } else {
        return OvkEImageSettings::GetDistortionCurve(strength);
    }
    // Samples c0 * x^2 + c1 * x^4 + c2 * x^6 at 0.1 to 1.0. With c = {-0.02, 0.01, 0}, x = 0.5
    // gives -0.005 + 0.000625 = -0.004375. The value at 0 would be 0 and is not among the points.
    OvkZPointW points[10];
    for (int k = 1; k <= 10; ++k) {
        const double x = k * 0.1, x2 = x * x;
        points[k - 1] = OvkZPointW(x, c[2] * x2 * x2 * x2 + c[1] * x2 * x2 + c[0] * x2);
    }
    // If the points are refused, the curve is emptied, so that the result of an earlier call is
    // not returned as this one's.
    if (m_ownCurve.SetPoints(points, 10, true) != kOvkOk)
        (void)m_ownCurve.SetPoints(nullptr, 0, false);
    return &m_ownCurve;
}

OvkZResult OvkETalvornImageSettings::ReadMetadata()
{
    OvkZTiffExif* metadata = GetMetadata();
    if (metadata == nullptr)
        return kOvkOk;
    // The orientation is SetSourcePath's when the maker's library read the
    // file. Readers that never hand their path over (the fast JPEG decode,
    // the general loader) and files the library refused have only the
    // metadata to say how the picture stands: without it an upright read
    // would serve such a picture on its side.
    if (m_file == nullptr) {
        const int orientation = metadata->GetOrientation(0);
        if (OvkZTiffExif::IsValidOrientation(orientation)) {
            SetOrientation(orientation);
            SetFileOrientation(orientation);
        }
    }
    SetColorTransform(metadata->GetColorTransform());
    (void)SetIccProfile(metadata->GetIccProfile());
    // A colour space that is already known, such as the one SetSourcePath read from the note, wins
    // over the metadata. Kind 1 becomes 0, kind 2 becomes 1, and other kinds leave it unknown at
    // -1.
    if (GetColorSpace() == -1) {
        const int kind = metadata->GetColorSpaceKind();
        SetColorSpace(kind == 1 ? 0 : kind == 2 ? 1 : -1);
    }
    return kOvkOk;
}

// Opens the file through the maker's library and takes the settings from it. A failure returns -1
// with both library objects released and before any setting is changed; the null m_file then makes
// ReadMetadata use the metadata's orientation.
OvkZResult OvkETalvornImageSettings::SetSourcePath(const char* path)
{
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    OvkETalRelease(m_file);
    if (lib == nullptr || path == nullptr) {
        ReleaseLibraryObjects();
        return -1;
    }
    ITalUnknown* file = nullptr;
    if (lib->openFile(&file, path, 4) < 0 || file == nullptr) {
        OvkETalRelease(file);
        ReleaseLibraryObjects();
        return -1;
    }
    m_file = file;

    ITalExifFile* reader = nullptr;
    ITalImgProperty* property = nullptr;
    int32_t kind = 0;
    bool accepted = false;
    void* made = nullptr;
    if (lib->createObject(lib->exifFileId, &made) == 0 && made != nullptr) {
        reader = static_cast<ITalExifFile*>(made);
        (void)reader->SetOption(0, 0);
        (void)reader->SetFile(m_file);
        if (lib->getProperty(&property, m_file, 0, 0, 0, 0, 0) == 0 && property != nullptr &&
            property->GetFileKind(&kind) == 0)
            accepted = kind == 1 || kind == 65537 || kind == 65538 || kind == 65539 || kind == 131074;
    }
    if (!accepted) {
        OvkETalRelease(property);
        OvkETalRelease(reader);
        ReleaseLibraryObjects();
        return -1;
    }

    // Work from a memory copy of the file when the library gives one.
    OvkETalRelease(m_memory);
    ITalMemory* memory = nullptr;
    if (reader->GetMemoryCopy(&memory) == 0 && memory != nullptr) {
        // The reference that came with the copy is kept as it is, without AddRef. The copy must
        // stay as long as m_file, which is reopened over its bytes; if that fails, the file opened
        // from the path stays in use.
        m_memory = memory;
        ITalUnknown* inMemory = nullptr;
        if (lib->openMemory(&inMemory, m_memory->GetData(), m_memory->GetSize()) == 0 && inMemory != nullptr) {
            OvkETalRelease(m_file);
            m_file = inMemory;
        } else {
            OvkETalRelease(inMemory);
        }
    }

    int32_t orientation = 1;
    if (property->GetOrientation(&orientation) != 0)
        orientation = 1;
    else
        orientation = OvkZTiffExif::CheckOrientation(orientation, 1);
    SetOrientation(orientation);

    void* noteMade = nullptr;
    // Without the note interface the call still succeeds, but only the orientation has been set;
    // the steps in this block are skipped.
    if (property->QueryInterface(*lib->property2Id, &noteMade) == 0 && noteMade != nullptr) {
        ITalImgProperty2* note = static_cast<ITalImgProperty2*>(noteMade);
        int32_t value = 0;
        if (note->GetNoteOrientation(&value) == 0) {
            // The note's orientation is combined with the file's. SetOrientation above keeps the
            // file's own value, and only the file orientation gets the combined one; a result of 0
            // or below falls back to the plain value.
            const int composed = OvkZTiffExif::ComposeOrientation(OvkZTiffExif::CheckOrientation(value, 1),
                                                                  orientation);
            SetFileOrientation(composed > 0 ? composed : orientation);
        } else {
            SetFileOrientation(orientation);
        }
        if (note->GetFlagQuery(1, &value) == 0 && value == 1)
            SetFlag2(1);
        if (note->GetFlagQuery(2, &value) == 0 && (value == 2 || value == 3))
            SetFlag3(1);

        OvkZCurvePoints shading;
        uint8_t model = 1, shadingSwitch = 0;
        if (OvkETalvorn_BuildShadingCurve(property, note, &shading, &model, &shadingSwitch) == kOvkOk) {
            SetShadingCurves(&shading, &shading, &shading);
            m_shadingModel = model;
            SetFlag1(shadingSwitch);
        }

        // With flag 2 set no distortion is read, and the empty sets send GetDistortionCurve to the
        // base class.
        if (GetFlag2() != 0) {
            ClearSets();
        } else {
            void* operatorMade = nullptr;
            ITalTiffOperator* tiffOperator = nullptr;
            if (property->QueryInterface(*lib->tiffOperatorId, &operatorMade) == 0)
                tiffOperator = static_cast<ITalTiffOperator*>(operatorMade);
            OvkZCurvePoints curve;
            // Only the older form leaves points in curve. The newer one empties it and fills the
            // sets, so the count tells which of the two was read.
            if (OvkETalvorn_ReadDistortionSets(property, note, tiffOperator, &m_setA, &m_setC, &m_setB, &curve) !=
                kOvkOk)
                ClearSets();
            else if (curve.GetCount() > 1)
                SetAutoDistortionCurve(&curve);
            OvkETalRelease(tiffOperator);
        }

        int32_t flag = 0;
        m_makerFlag = property->GetFlag(&flag) == 0 && flag != 0 ? 1 : 0;

        int32_t flags = 0, space = -1;
        bool read = false;
        // Bit 0x20 says that the extended query is worth asking first; if the bit is clear or that
        // query fails, the plain one is asked. An answer outside 0 to 2 is stored as -1, which
        // leaves the choice to ReadMetadata.
        if (note->GetFlags(&flags) == 0 && (flags & 0x20) != 0)
            read = note->GetColorSpaceEx(&space) == 0;
        if (!read)
            read = note->GetColorSpace(&space) == 0;
        SetColorSpace(read && space >= 0 && space <= 2 ? space : -1);
        OvkETalRelease(note);
    }
    OvkETalRelease(property);
    OvkETalRelease(reader);
    return kOvkOk;
}
