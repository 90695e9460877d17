// The maker's JPEG and TIFF writers, whose Exif data (and TIFF header) the
// maker's metadata library builds, the plain writer by extension, and the
// save body that picks a writer by format.
//
// Fallback: when the library cannot make its Exif writer, or any step after
// it fails (a full disk excepted), the base class writes the file again
// without the maker's Exif. The stream is rewound and cut to length 0
// first, so a partly written file is never followed by a second one.
#include <memory>
#include <new>
#include <stdio.h>
#include <string.h>
#include <string>
#include <windows.h>

#include "OvkEImageOutput.h"
#include "OvkEImageOutputShared.h"
#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkERangeToneServer.h"
#include "OvkEServices.h"
#include "OvkETalExifLib.h"
#include "OvkETalvornImageSettings.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTiffExif.h"

namespace {
namespace ovke_talvorn_writers {

// Saves pictures as JPEG, as TIFF or by extension. OvkETalvorn_SaveFile looks the format up in
// kSaveChoices, sets up a writer and drives it through Open, Write and Close. The maker's two
// writers share their first steps: StartMaker obtains a library object, BuildBlock fills it and
// gets the Exif block back, and the writer then puts out that block and the pixels. MakerExif
// carries the library object and the thumbnail bytes between these steps, so it must live until
// the block is used.
enum : uint16_t { kTagMakerNote = 37500 };

// The file layer's code for a full disk: answered at once, without a
// second write.
const OvkZResult kDiskFull = kOvkErrStreamShortWrite;  // 0xD697

// The common steps of the maker's writers up to the Exif writer object.
struct MakerExif {
    const OvkETalExifApi* lib = nullptr;
    // Owned and released by the destructor, so each way out of WriteFile lets it go.
    ITalExifFile* writer = nullptr;
    ITalUnknown* makerData = nullptr;  // lent by the settings
    OvkZTypedBuffer<uint8_t> thumbnail;
    bool madeThumbnail = false;

    ~MakerExif() { OvkETalRelease(writer); }
};

// Step 2: the thumbnail bytes (JPEG at quality 100) for the modes that make
// one; -1 for modes 5 and above 6, or a missing picture.
OvkZResult MakeThumbnailBytes(int32_t mode, OvkZTccb* picture, MakerExif* m)
{
    // Mode 0 has no thumbnail and mode 1 keeps the one in the metadata, which BuildBlock fetches,
    // so neither needs a picture. Modes 2, 3, 4 and 6 do.
    if (mode == 0 || mode == 1)
        return kOvkOk;
    if (mode == 5 || mode > 6 || mode < 0 || picture == nullptr)
        return -1;
    const OvkZResult r = OvkEEncodeThumbnail100(picture, &m->thumbnail);
    m->madeThumbnail = r == kOvkOk;
    return r;
}

// Step 3: the marks of applied development recorded in the maker data.
void RecordMarks(const OvkETalExifApi* lib, OvkEImageSettings* settings, ITalUnknown* makerData)
{
    ITalImgProperty* property = nullptr;
    if (lib->getProperty(&property, makerData, 0, 0, 0, 0, 0) != 0 || property == nullptr) {
        OvkETalRelease(property);
        return;
    }
    void* made = nullptr;
    if (property->QueryInterface(*lib->property2Id, &made) == 0 && made != nullptr) {
        ITalImgProperty2* note = static_cast<ITalImgProperty2*>(made);
        // The numbers cross over: flag 2 sets mark 1 and flag 1 sets mark 2. The marks go into the
        // object lent by the settings, not into a copy made here.
        if (settings->GetFlag2() != 0)
            (void)note->SetMark(1, 1);
        if (settings->GetFlag1() != 0)
            (void)note->SetMark(2, 1);
        if (settings->GetFlag3() != 0) {
            int32_t value = 0;
            // Unreadable or 0 becomes 2, and 1 becomes 3. Other values stay, so saving the same
            // picture twice does not raise the value again.
            if (note->GetNoiseReduction(&value) != 0 || value == 0)
                (void)note->SetNoiseReduction(2);
            else if (value == 1)
                (void)note->SetNoiseReduction(3);
        }
        OvkETalRelease(note);
    }
    OvkETalRelease(property);
}

// Steps 1 to 4. False when there is no Exif writer object (the base
// writes); an error in *result ends the write.
bool StartMaker(OvkEImageOutput* output, OvkEImageServerTccb* image, int32_t thumbnailMode, OvkZTccb* picture,
                MakerExif* m, OvkZResult* result)
{
    *result = kOvkOk;
    OvkEImageSettings* settings = image->GetSettings();
    // The metadata is prepared before the library is looked for, so this is done even when the
    // base class ends up writing the file.
    OvkEPrepareOutputMetadata(output, image, image->GetMetadata());
    *result = MakeThumbnailBytes(thumbnailMode, picture, m);
    // A thumbnail failure ends the whole write; the base class is not tried.
    if (*result != kOvkOk)
        return true;
    m->lib = OvkEGetTalExifLib();
    if (m->lib == nullptr)
        return false;
    // The cast holds only for settings of kind 1. For others makerData stays null and BuildBlock
    // adds no maker data.
    if (settings != nullptr && settings->GetKind() == 1) {
        m->makerData = static_cast<OvkETalvornImageSettings*>(settings)->GetExifFile();
        if (m->makerData != nullptr)
            RecordMarks(m->lib, settings, m->makerData);
    }
    void* made = nullptr;
    if (m->lib->createObject(m->lib->exifFileId, &made) != 0 || made == nullptr)
        return false;
    m->writer = static_cast<ITalExifFile*>(made);
    return true;
}

// The picture's metadata as a TIFF block for the library (its maker note
// removed when the mode writes none).
bool SourceExif(OvkZTiffExif* metadata, bool keepMakerNote, OvkZTypedBuffer<uint8_t>* out)
{
    // False just means that the block is built without the picture's Exif data; BuildBlock does
    // not take it as an error.
    if (metadata == nullptr || metadata->GetIfdCount() == 0)
        return false;
    // The maker note is removed from a clone, so the picture's own metadata stays whole.
    std::unique_ptr<OvkZTiffExif> copy(metadata->Clone());
    if (!copy)
        return false;
    if (!keepMakerNote)
        (void)copy->RemoveExifTag(0, kTagMakerNote);
    (void)copy->SetTiffStream(1);
    return copy->WriteToMemory(out) == kOvkOk;
}

// Step 6: the values every Exif block takes, then the block.
OvkZResult BuildBlock(MakerExif* m, OvkEImageServerTccb* image, const OvkZRect& rect, int32_t thumbnailMode,
                      int32_t kind, bool withMaker, bool sourceExif, bool keepMakerNote, const uint8_t** data,
                      int32_t* size)
{
    ITalExifFile* w = m->writer;
    OvkEImageSettings* settings = image->GetSettings();
    OvkZTiffExif* metadata = image->GetMetadata();
    // 0x4949 is "II", the little-endian mark that the TIFF writer later looks for in the header.
    if (w->SetKind(kind) != 0 || w->SetSize(rect.Width(), rect.Height()) != 0 || w->SetByteOrder(0x4949) != 0)
        return -1;
    if (withMaker && m->makerData != nullptr && w->SetMakerData(m->makerData) != 0)
        return -1;
    // Declared at this level so that the bytes outlive the call and are still there when Build
    // runs.
    OvkZTypedBuffer<uint8_t> source;
    if (sourceExif && SourceExif(metadata, keepMakerNote, &source) &&
        w->SetSourceExif(source.GetData(), source.GetCount()) != 0)
        return -1;
    // Orientation is set only in the two thumbnail cases. A fresh thumbnail goes with the file
    // orientation; a kept one goes with the file and applied orientations combined, where a result
    // of 0 or less becomes 1.
    if (m->madeThumbnail) {
        if (w->SetThumbnail(m->thumbnail.GetData(), m->thumbnail.GetCount(), 1) != 0)
            return -1;
        if (settings != nullptr)
            (void)w->SetOrientation(OvkZTiffExif::CheckOrientation(settings->GetFileOrientation(), 1));
    } else if (thumbnailMode == 1 && metadata != nullptr && metadata->HasJpegThumbnail()) {
        OvkZTypedBuffer<uint8_t> own;
        if (metadata->GetThumbnail(&own) == kOvkOk && w->SetThumbnail(own.GetData(), own.GetCount(), 1) != 0)
            return -1;
        if (settings != nullptr) {
            const int o = OvkZTiffExif::ComposeOrientation(settings->GetFileOrientation(),
                                                           settings->GetAppliedOrientation());
            (void)w->SetOrientation(o > 0 ? o : 1);
        }
    }
    if (settings != nullptr && settings->GetSoftwareText() != nullptr)
        (void)w->SetSoftware(settings->GetSoftwareText());
    const int32_t space = settings != nullptr ? settings->GetColorSpace() : 0;
    (void)w->SetColorSpace(space == 1 || space == 2 ? space : 0);
    return w->Build(data, size) == 0 && *data != nullptr && *size > 0 ? kOvkOk : -1;
}

// Step 7: the profile the file embeds: the metadata's as prepared, else the
// engine's profile for the colour space when the output ICC method is set.
const OvkZTypedBuffer<uint8_t>* ProfileFor(OvkEImageServerTccb* image)
{
    // The returned pointer is borrowed, and null means no profile. StartMaker must have run
    // before, because the metadata's prepared profile comes first.
    const OvkZTiffExif* metadata = image->GetMetadata();
    const OvkZTypedBuffer<uint8_t>* profile = metadata != nullptr ? metadata->GetIccProfile() : nullptr;
    if (profile == nullptr && OvkEGetOutputIccMethod() != 0) {
        const int32_t space = image->GetSettings() != nullptr ? image->GetSettings()->GetColorSpace() : 0;
        profile = OvkEGetIccProfile(space == 1 ? 1 : space == 2 ? 2 : 0);
    }
    return profile;
}

}  // namespace ovke_talvorn_writers
}  // namespace

// ---------------------------------------------------------------- JPEG

OvkZResult OvkETalvornJpegWriter::SetExifOption(uint8_t flag)
{
    m_exifOption = flag;
    return kOvkOk;
}

OvkZResult OvkETalvornJpegWriter::WriteFile(OvkZStorage* storage, OvkEImageServerTccb* image, const OvkZRect& rect,
                                            int32_t kind, int32_t exifMode, int32_t thumbnailMode, OvkZTccb* thumbnail,
                                            int32_t previewFlag, OvkZTccb* preview, const OvkZRect& previewRect)
{
    using namespace ovke_talvorn_writers;
    if (storage == nullptr || image == nullptr)
        return -1;
    MakerExif m;
    OvkZResult r = kOvkOk;
    if (!StartMaker(this, image, thumbnailMode, thumbnail, &m, &r))
        return OvkEImageOutputJpeg::WriteFile(storage, image, rect, kind, exifMode, thumbnailMode, thumbnail,
                                              previewFlag, preview, previewRect);
    if (r != kOvkOk)
        return r;
    (void)m.writer->SetOption(0, m_exifOption ? 1 : 0);
    (void)m.writer->SetOption(1, m_code - 544 + 0x220);

    OvkZTiffExif* metadata = image->GetMetadata();
    bool build = false, withMaker = false;
    // Mode 1 builds a block only when the metadata has tags, mode 2 builds one without maker data
    // and maker note, and mode 3 one that may hold both. Other modes build none, but the profile
    // and Photoshop resources are still set.
    if (exifMode == 1) {
        build = metadata != nullptr && metadata->GetExifTagCount(0) > 0;
        withMaker = build;
    } else if (exifMode == 2 || exifMode == 3) {
        build = true;
        withMaker = exifMode == 3;
    }
    OvkZJpegAppSegments segments;
    if (build) {
        const uint8_t* data = nullptr;
        int32_t size = 0;
        r = BuildBlock(&m, image, rect, thumbnailMode, kTalKindExifJpeg, withMaker, true, exifMode != 2, &data, &size);
        if (r == kOvkOk)
            r = segments.SetExifData(data, size);
        // Any failure becomes -1 here, so it cannot pass for a full disk below and leads to the
        // second write.
        if (r != kOvkOk)
            r = -1;
    }
    if (r == kOvkOk)
        r = segments.SetIccProfileData(ProfileFor(image));
    if (r == kOvkOk && metadata != nullptr)
        r = segments.SetPhotoshopResources(metadata);
    // Rendering waits until the segments are ready. The result is freed after encoding, before the
    // base class may have to start over with the same picture.
    if (r == kOvkOk)
        r = image->Render(nullptr, nullptr);
    if (r == kOvkOk && image->GetResultBuffer() == nullptr)
        r = -1;
    if (r == kOvkOk) {
        // build is true only in modes 1 to 3, so the value is 4 with an Exif block and 1 without.
        const int32_t sampling = build && exifMode != 0 ? 4 : 1;
        r = EncodeScan(image->GetResultBuffer(), storage, QuantTablesFor(image), sampling, &segments, m_formatWord);
        (void)image->FreeResult();
    }
    if (r == kOvkOk || r == kDiskFull)
        return r;
    const OvkZResult restarted = RestartStorage(storage);
    if (restarted != kOvkOk)
        return restarted;
    return OvkEImageOutputJpeg::WriteFile(storage, image, rect, kind, exifMode, thumbnailMode, thumbnail, previewFlag,
                                          preview, previewRect);
}

// ---------------------------------------------------------------- TIFF

OvkZResult OvkETalvornTiffWriter::SetExifOption(uint8_t flag)
{
    m_exifOption = flag;
    return kOvkOk;
}

OvkZResult OvkETalvornTiffWriter::WriteFile(OvkZStorage* storage, OvkEImageServerTccb* image, const OvkZRect& rect,
                                            int32_t kind, int32_t exifMode, int32_t thumbnailMode, OvkZTccb* thumbnail,
                                            int32_t previewFlag, OvkZTccb* preview, const OvkZRect& previewRect)
{
    using namespace ovke_talvorn_writers;
    int32_t b = 0;
    if (storage == nullptr || image == nullptr || CheckSize(image, kind, rect, &b) != kOvkOk)
        return -1;
    const int32_t w = rect.Width(), h = rect.Height();
    MakerExif m;
    OvkZResult r = kOvkOk;
    if (!StartMaker(this, image, thumbnailMode, thumbnail, &m, &r))
        return OvkEImageOutputTiff::WriteFile(storage, image, rect, kind, exifMode, thumbnailMode, thumbnail,
                                              previewFlag, preview, previewRect);
    if (r != kOvkOk)
        return r;
    (void)m.writer->SetOption(0, m_exifOption ? 1 : 0);
    (void)m.writer->SetOption(1, m_code - 544 + 0x220);

    OvkZTiffExif* metadata = image->GetMetadata();
    // Unlike the JPEG writer, this one needs a block in each mode, because the block is the head
    // of the file. Mode 0, and mode 1 without tags, take the plain TIFF kind.
    int32_t fileKind = kTalKindTiff;
    bool withMaker = false;
    if (exifMode == 1 && metadata != nullptr && metadata->GetExifTagCount(0) > 0) {
        fileKind = kTalKindExifJpeg;
        withMaker = true;
    } else if (exifMode == 2) {
        fileKind = kTalKindTiffExif;
    } else if (exifMode == 3) {
        fileKind = kTalKindExifJpeg;
        withMaker = true;
    }
    char bits[32];
    // With b at 8 this gives "8 8 8", one entry for each of three samples.
    snprintf(bits, sizeof bits, "%d %d %d", b, b, b);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    r = m.writer->SetBitsPerSample(bits) == 0 ? kOvkOk : -1;
    // The profile is part of the header, so it has to be set before BuildBlock runs.
    const OvkZTypedBuffer<uint8_t>* profile = ProfileFor(image);
    if (r == kOvkOk && profile != nullptr && m.writer->SetProfile(profile->GetData(), profile->GetCount()) != 0)
        r = -1;
    if (r == kOvkOk)
        r = BuildBlock(&m, image, rect, thumbnailMode, fileKind, withMaker, exifMode != 0, exifMode != 2, &data, &size);
    // Tested before anything is written; a picture that does not fit ends here without a try by
    // the base class.
    if (r == kOvkOk && !OvkETiffFits(size, w, h, b))
        return -1;
    // The header the library built must be a little-endian TIFF header, or
    // the file would not be one.
    if (r == kOvkOk && (size < 8 || data[0] != 'I' || data[1] != 'I' || data[2] != 42 || data[3] != 0))
        r = -1;
    // The header goes to the start and the rows follow it. OvkEWriteTiffRows is given no offset,
    // so it relies on the position the header leaves.
    if (r == kOvkOk)
        r = storage->SeekTo(0, kOvkSeekStart);
    if (r == kOvkOk)
        r = OvkEWriteAll(storage, data, size);
    if (r == kOvkOk)
        r = OvkEWriteTiffRows(storage, image, rect, b);
    if (r == kOvkOk || r == kDiskFull)
        return r;
    const OvkZResult restarted = RestartStorage(storage);
    if (restarted != kOvkOk)
        return restarted;
    return OvkEImageOutputTiff::WriteFile(storage, image, rect, kind, exifMode, thumbnailMode, thumbnail, previewFlag,
                                          preview, previewRect);
}

// ---------------------------------------------------------------- by extension

OvkZResult OvkEImageOutputFile::Open(const char* path)
{
    // Just stores a copy of the path; the file itself is made in Write. The old path is dropped
    // before the new one is checked, so after a null path Write refuses to run.
    if (m_image == nullptr)
        return -1;
    m_path.Free();
    if (path == nullptr)
        return -1;
    const int n = static_cast<int>(strlen(path)) + 1;
    if (m_path.SetSize(n, 1) == nullptr)
        return -1;
    memcpy(m_path.GetData(), path, static_cast<size_t>(n));
    return kOvkOk;
}

OvkZResult OvkEImageOutputFile::Close()
{
    // Only the path is let go, so closing cannot fail, and Write needs a new Open afterwards.
    m_path.Free();
    return kOvkOk;
}

OvkZResult OvkEImageOutputFile::Write(const OvkZRect* rect, OvkZProgress* progress)
{
    if (m_path.GetData() == nullptr || m_image == nullptr)
        return -1;
    std::unique_ptr<OvkEImageServerTccb> local;
    OvkZResult r = OvkEBuildLocalImage(m_image, rect, progress, &local);
    if (r != kOvkOk)
        return r;
    // The file-format layer takes pictures of 4-byte pixels.
    if (local->GetPixelFormat() != 32) {
        // The conversion must be finished before local is replaced, since the assignment destroys
        // the picture it was made from.
        std::unique_ptr<OvkEImageServerTccb> narrow(OvkEConvert8(local.get(), nullptr));
        if (!narrow)
            return -1;
        local = std::move(narrow);
    }
    r = local->Render(nullptr, nullptr);
    if (r == kOvkOk)
        r = OvkESaveFileBuffer(local->GetResultBuffer(), m_path.GetData());
    (void)local->FreeResult();
    return r;
}

// ---------------------------------------------------------------- the save body

namespace {
namespace ovke_talvorn_writers {

struct SaveChoice {
    int32_t writer;  // 0 TIFF, 1 JPEG, 2 by extension
    int32_t kind;
    int32_t exifMode;
    int32_t thumbnailMode;  // -1: from the thumbnail code
};

// Indexed by format, so the order of the rows must stay. Format 3 is a JPEG of pixel kind 29 with
// Exif mode 3 and thumbnail mode 2; only format 4 leaves the thumbnail to the caller's code.
const SaveChoice kSaveChoices[10] = {
    {0, 25, 3, 2}, {0, 49, 3, 2}, {0, -2, 3, 0}, {1, 29, 3, 2}, {0, 25, 0, -1},
    {0, 49, 0, 0}, {0, -2, 0, 0}, {1, -2, 0, 0}, {2, -2, 0, 0}, {2, -2, 0, 0},
};

int32_t ThumbnailModeOf(int32_t code)
{
    // Codes 1, 2 and 3 give the modes 2, 6 and 4, for which MakeThumbnailBytes needs a picture;
    // any other code means no thumbnail.
    return code == 1 ? 2 : code == 2 ? 6 : code == 3 ? 4 : 0;
}

// Dispose decides whether the writer is deleted; when it answers false, the object is left alone.
struct WriterDeleter {
    void operator()(OvkEImageOutput* w) const
    {
        if (w != nullptr && w->Dispose())
            delete w;
    }
};

}  // namespace ovke_talvorn_writers
}  // namespace

OvkZResult OvkETalvorn_SaveFile(const char* path, OvkEImageServerTccb* image, int32_t format, int32_t thumbnail,
                                int32_t qualityType, int32_t quality)
{
    using namespace ovke_talvorn_writers;
    // The range check also guards the index into the ten rows of kSaveChoices.
    if (path == nullptr || image == nullptr || format < 0 || format > 9)
        return -1;
    const SaveChoice& c = kSaveChoices[format];
    std::unique_ptr<OvkEImageOutput, WriterDeleter> writer;
    if (c.writer == 0) {
        writer.reset(new (std::nothrow) OvkETalvornTiffWriter);
    } else if (c.writer == 1) {
        OvkETalvornJpegWriter* jpeg = new (std::nothrow) OvkETalvornJpegWriter;
        // The pointer is owned before the quality is set, so the early return frees it. The other
        // writers ignore both quality arguments.
        writer.reset(jpeg);
        if (jpeg != nullptr) {
            const OvkZResult q = jpeg->SetQuality(quality, qualityType);
            if (q != kOvkOk)
                return q;
        }
    } else {
        writer.reset(new (std::nothrow) OvkEImageOutputFile);
    }
    if (!writer)
        return -1;
    (void)writer->SetImage(image);
    (void)writer->SetPixelKind(c.kind);
    (void)writer->SetExifMode(c.exifMode);
    (void)writer->SetThumbnail(c.thumbnailMode < 0 ? ThumbnailModeOf(thumbnail) : c.thumbnailMode, 160, 120);
    (void)writer->SetProfileMode(OvkEGetOutputIccMethod(), nullptr, 0);

    // TIFF and JPEG files are written beside the target and put in its place
    // only when complete; the plain writer's saver does the same itself.
    const bool besides = c.writer != 2;
    // "a.tif" is written as "a.tif.tmp" in the same folder, so the move stays on one volume. The
    // plain writer gets the real path, because the extension decides its format.
    const std::string temp = besides ? std::string(path) + ".tmp" : std::string(path);
    if (writer->Open(temp.c_str()) != kOvkOk) {
        if (besides)
            (void)::DeleteFileA(temp.c_str());
        return -1;
    }
    OvkZResult r = writer->Write(nullptr, nullptr);
    // The file must be closed before it is moved. A closing error counts only when Write
    // succeeded, so the first error is the one returned.
    const OvkZResult closed = writer->Close();
    if (r == kOvkOk)
        r = closed;
    if (besides) {
        // An existing target is replaced only at this point; after any earlier failure it is still
        // as it was, and the temporary file is deleted.
        if (r == kOvkOk && !::MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
            r = kOvkErrFileRename;
        if (r != kOvkOk)
            (void)::DeleteFileA(temp.c_str());
    }
    return r;
}

OvkZResult OvkETalvorn_SetFileOrientation(const char* path, int32_t angle, uint8_t compose, uint8_t mirror)
{
    return OvkEWriteOrientation(path, angle, compose, mirror);
}

// The caller owns the new picture, just as OvkEImageOutputFile::Write owns the one it gets from
// the same conversion.
OvkEImageServerTccb* OvkETalvorn_Convert08Channel(OvkEImageServer* image)
{
    return OvkEConvert8(image, nullptr);
}

OvkEImageServerTccb* OvkETalvorn_Convert16Channel(OvkEImageServer* image)
{
    return OvkEConvert16(image, nullptr);
}

void OvkETalvorn_SetOutputIccMethod(int32_t value)
{
    // ProfileFor and OvkETalvorn_SaveFile read this value. With 0, ProfileFor finds a profile only
    // in the picture's own metadata.
    OvkESetOutputIccMethod(value);
}
