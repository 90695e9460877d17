/*
 * Carries one picture of a batch run from its source file to its saved output. ReadAndFilter reads
 * and filters the source into a BatchPicture, PrepareSave turns the pixels into a temporary file,
 * Save moves that file onto the reserved path, and ReleasePicture frees what is left. The raw copy
 * and the edit file skip the temporary file and are written by Save directly. Pictures share the
 * run's edit data, whose filter parameters are copied in and out under a lock; the
 * CBCT_BatchEngine functions do the reading and filtering from those settings.
 */
#include "CBCT_BatchEngineIO.h"

#include "CBCT_Calc.h"
#include "CBCT_EditData.h"
#include "CBCT_FileData.h"
#include "OvkEExport.h"
#include "OvkEImageOutput.h"
#include "OvkEImageServer.h"
#include "OvkZProgress.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {
namespace cbct_batch_engine_io {

// What the job holds between reading and saving: the filtered picture
// (none for the raw copy, which reads nothing) and its source.
struct BatchPicture {
    std::unique_ptr<OvkEImageServerTccb> image;
    CString source;
    // After PrepareSave: the written temporary file (empty when writing
    // failed), ours until Save places it or the picture is released.
    bool prepared = false;
    CString temp;
};

// Entry numbers in the batch format table: 6 is the ".trf" copy, 7 the ".tef" file and 4 the last
// of the ".tif" entries.
const int kRawCopy = 6;
const int kEditFile = 7;
const int kSixteenBit = 4;

bool IsRawOrEdit(const CString& path)
{
    CString extension = CBCT_Calc::GetEXT(path);
    return extension.CompareNoCase("trf") == 0 || extension.CompareNoCase("tef") == 0;
}

bool IsTrf(const CString& path)
{
    return CBCT_Calc::GetEXT(path).CompareNoCase("trf") == 0;
}

// A file that is there and holds bytes.
bool HasBytes(const CString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    // The size comes in two 32-bit halves and both count: a file of exactly 4 GB has a low half of
    // 0 and a high half of 1.
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
}

// Brings a stored switch to the 0 or 1 the filter setters are given; 5 or -1 becomes 1.
unsigned char On(int value)
{
    return static_cast<unsigned char>(value != 0 ? 1 : 0);
}

}  // namespace cbct_batch_engine_io
}  // namespace

// ---------------------------------------------------------------------------
// The parameter set

void CBCT_BatchEngine::ExceptBatFilterMode(CBCT_EditData* edit)
{
    ExceptBatFilterMode(edit->m_Filter);
}

void CBCT_BatchEngine::ExceptBatFilterMode(OvkETalvornFilterParameter& f)
{
    // The setters take switch and value together, so each value is read first and written back
    // with the switch at 0. Passing a fresh value instead would lose the stored one.
    unsigned char on = 0;
    int a = 0, b = 0, c = 0;
    double d = 0.0;
    (void)f.GetBrightness(&on, &a);
    (void)f.SetBrightness(0, a);
    (void)f.GetContrastOffset(&on, &a);
    (void)f.SetContrastOffset(0, a);
    (void)f.GetGamma(&on, &d);
    (void)f.SetGamma(0, d);
    unsigned char keep = 0;
    (void)f.GetColorBalance(&on, &a, &b, &c, &keep);
    (void)f.SetColorBalance(0, a, b, c, keep);
    (void)f.GetSharpnessLevel(&on, &a);
    (void)f.SetSharpnessLevel(0, a);
    (void)f.GetHsv(&on, &a, &b, &c);
    (void)f.SetHsv(0, a, b, c);
    // Null tables keep the tables; only the switch goes off.
    (void)f.SetToneTables(0, nullptr, nullptr, nullptr);
    (void)f.SetTrimming(0, OvkZRect());
}

OvkEImageServerTccb* CBCT_BatchEngine::ParameterLinkFilter(CBCT_EditData* edit, OvkEImageServerTccb* image)
{
    if (edit == nullptr)
        return nullptr;
    // The parameters passed are the edit data's own, so this form leaves its changes in
    // edit->m_Filter.
    return ParameterLinkFilter(*edit, &edit->m_Filter, image);
}

OvkEImageServerTccb* CBCT_BatchEngine::ParameterLinkFilter(const CBCT_EditData& settings,
                                                           OvkETalvornFilterParameter* parameters,
                                                           OvkEImageServerTccb* image)
{
    using namespace cbct_batch_engine_io;
    if (parameters == nullptr || image == nullptr)
        return nullptr;
    const CBCT_EditData* edit = &settings;
    OvkETalvornFilterParameter& f = *parameters;
    ExceptBatFilterMode(f);

    // Resize only a picture larger than the stored long side.
    unsigned char on = 0;
    int size = 0;
    (void)f.GetResize(&on, &size);
    const OvkZRect bounds = image->QueryBounds();
    // The comparison is strict: with a size of 3000, a 4000 by 2000 picture is resized, while one
    // whose long side is exactly 3000 is left alone and never enlarged.
    const int longSide = std::max(bounds.right - bounds.left, bounds.bottom - bounds.top);
    (void)f.SetResize(On(edit->m_nApply[CBCT_EditData::kApplySize] != 0 && longSide > size), size);

    // For these three steps only the switch comes from the edit data; the automatic flag and the
    // amount or level are read and written back unchanged.
    unsigned char automatic = 0;
    double amount = 0.0;
    (void)f.GetDistortion(&on, &automatic, &amount);
    (void)f.SetDistortion(On(edit->m_nApply[CBCT_EditData::kApplyStrain]), automatic, amount);
    (void)f.GetShadingCorrection(&on, &automatic, &amount);
    (void)f.SetShadingCorrection(On(edit->m_nApply[CBCT_EditData::kApplyShade]), automatic, amount);
    int level = 0;
    (void)f.GetNoiseCut(&on, &automatic, &level);
    (void)f.SetNoiseCut(On(edit->m_nApply[CBCT_EditData::kApplyNoise]), automatic, level);

    // The effect filter.
    const bool filter = edit->m_nApply[CBCT_EditData::kApplyFilter] != 0 &&
                        edit->m_nBatchFilter[CBCT_EditData::kApplyFilter] != 0;
    // Read first so that a case with no kind of its own can write the stored one back.
    int kind = 0;
    (void)f.GetWhiteBalancePreset(&on, &kind);
    int hue = 0;
    unsigned char sepiaOn = 0;
    (void)f.GetSepia(&sepiaOn, &hue);
    // Modes 0 to 2 each set white balance, monochrome and sepia, so that a switch left on by an
    // earlier mode cannot combine with the chosen one. Another mode leaves the three as stored.
    switch (edit->m_Setting.GetFilterMode()) {
    case 0:
        // The settings hold the colour filter already in the engine's kinds.
        (void)f.SetWhiteBalancePreset(On(filter), edit->m_Setting.GetColorFilter());
        (void)f.SetMonochrome(0);
        (void)f.SetSepia(0, hue);
        break;
    case 1: {
        // Indexed by m_nMono: 0 gives kind 5, 1 gives 6 and 2 gives 4. A value outside 0 to 2
        // keeps the kind already stored.
        static const int kMonoKinds[3] = {5, 6, 4};
        if (edit->m_nMono >= 0 && edit->m_nMono <= 2)
            kind = kMonoKinds[edit->m_nMono];
        (void)f.SetWhiteBalancePreset(On(filter), kind);
        (void)f.SetMonochrome(On(filter));
        (void)f.SetSepia(0, hue);
        break;
    }
    case 2:
        (void)f.SetWhiteBalancePreset(0, kind);
        (void)f.SetMonochrome(0);
        (void)f.SetSepia(On(filter), hue);
        break;
    default:
        break;
    }

    int angle = 0, flip = 0;
    (void)f.GetRotation(&on, &angle, &flip);
    (void)f.SetRotation(On(edit->m_nApply[CBCT_EditData::kApplyRotate]), angle, flip);

    // The resize switch depends on this picture's size, so it goes off again after the filtering,
    // even when the result is null.
    OvkEImageServerTccb* result = Tal_OvkETalvorn_Filter(image, f, 0);
    (void)f.GetResize(&on, &size);
    (void)f.SetResize(0, size);
    return result;
}

OvkEImageServerTccb* CBCT_BatchEngine::ReadFileImage(const CString& path, int format, const CBCT_EditData& edit)
{
    using namespace cbct_batch_engine_io;
    const bool raw = IsRawOrEdit(path);
    // Both formats are made from raw data, so an ordinary picture is refused before anything is
    // read.
    if ((format == kRawCopy || format == kEditFile) && !raw)
        return nullptr;
    OvkZProgress progress;
    if (raw) {
        OvkETalvornDevelopParameter develop;
        DevelopParameters(edit, &develop);
        return Tal_OvkETalvorn_ReadTRF(static_cast<const char*>(path), &develop, 0, 1, format == kSixteenBit ? 64 : -2,
                                       0, nullptr);
    }
    std::unique_ptr<OvkEImageServerTccb> image(
        Tal_OvkETalvorn_Read(static_cast<const char*>(path), nullptr, 0, 1, -2, 0, &progress));
    if (image == nullptr)
        return nullptr;
    const int bits = image->GetBitsPerPixel();
    // 48 and 64 bits per pixel are three and four channels of 16 bits. The old image stays alive
    // during the conversion, as reset deletes it only after the new pointer is there; a failed
    // conversion therefore returns null.
    if (bits == 48 || bits == 64)
        image.reset(Tal_OvkETalvorn_Convert08Channel(image.get()));
    return image.release();
}

void CBCT_BatchEngine::DevelopParameters(const CBCT_EditData& edit, OvkETalvornDevelopParameter* out)
{
    if (edit.m_nApply[CBCT_EditData::kApplyRaw] != 0) {
        *out = edit.m_Develop;
        return;
    }
    (void)out->Reset();
    (void)out->SetOutputMode(2);
}

int CBCT_BatchEngine::ReadFileParameter(const CString& path, CBCT_EditData* edit)
{
    edit->ReadFileData(path);
    // The filter counts only with both of its switches set, the same condition ParameterLinkFilter
    // uses to turn the effect on.
    const bool any =
        edit->m_nApply[CBCT_EditData::kApplySize] != 0 || edit->m_nApply[CBCT_EditData::kApplyStrain] != 0 ||
        edit->m_nApply[CBCT_EditData::kApplyShade] != 0 || edit->m_nApply[CBCT_EditData::kApplyNoise] != 0 ||
        (edit->m_nApply[CBCT_EditData::kApplyFilter] != 0 && edit->m_nBatchFilter[CBCT_EditData::kApplyFilter] != 0);
    return any ? 0 : 1;
}

// ---------------------------------------------------------------------------
// The job's seam

bool CBCT_BatchEngineIO::ReadRecord(const CString& source, CBCT_NameSource* record)
{
    record->m_strPath = source;
    CBCT_FileData data(source);
    // Without readable metadata the base class dates the picture by its file's last write, and its
    // result is returned.
    if (!data.ReadExifData(1))
        return CBCT_BatchPictureIO::ReadRecord(source, record);
    record->m_bHasRecord = TRUE;
    // The text "---" is taken to mean that the picture has no shooting date.
    record->m_bHasShootDate = data.GetExifInfo(23) != "---" ? TRUE : FALSE;
    record->m_shootDate = data.m_ShootDate;
    // The metadata read leaves the record's file date at its reset value:
    // an undated picture is named by its file's last write, taken here.
    COleDateTime written;
    record->m_fileDate = CBCT_Calc::GetUpdateTime(source, written, nullptr) ? written : data.m_FileDate;
    return true;
}

void* CBCT_BatchEngineIO::ReadAndFilter(const CString& source, int format)
{
    using namespace cbct_batch_engine_io;
    // Held here until the end, so an early return frees everything; on success release() hands it
    // to the caller, who must give it to ReleasePicture.
    std::unique_ptr<BatchPicture> picture(new (std::nothrow) BatchPicture);
    if (picture == nullptr || m_pEdit == nullptr)
        return nullptr;
    picture->source = source;
    if (format == kRawCopy) {
        // The raw copy reads nothing; only a raw or edit file is copied.
        return IsRawOrEdit(source) && GetFileAttributesA(source) != INVALID_FILE_ATTRIBUTES ? picture.release()
                                                                                            : nullptr;
    }
    std::unique_ptr<OvkEImageServerTccb> read(ReadImage(source, format));
    if (read == nullptr)
        return nullptr;
    // The filter parameters are changed by every filtering in the same way
    // (whatever the picture): each picture takes its own copy, and the run's
    // are left as one thread would leave them.
    OvkETalvornFilterParameter filter;
    {
        // The lock covers the copying alone, not the filtering, so several workers can filter at
        // the same time.
        std::lock_guard<std::mutex> guard(m_filterLock);
        (void)filter.Assign(m_pEdit->m_Filter);
    }
    // The filter returns a separate image and does not release its input, so the picture as read
    // is freed when this method returns.
    picture->image.reset(FilterImage(&filter, read.get()));
    {
        std::lock_guard<std::mutex> guard(m_filterLock);
        (void)m_pEdit->m_Filter.Assign(filter);
    }
    if (picture->image == nullptr)
        return nullptr;
    return picture.release();
}

OvkEImageServerTccb* CBCT_BatchEngineIO::ReadImage(const CString& source, int format)
{
    // ReadAndFilter has already turned away a null m_pEdit before it calls this or FilterImage.
    return CBCT_BatchEngine::ReadFileImage(source, format, *m_pEdit);
}

OvkEImageServerTccb* CBCT_BatchEngineIO::FilterImage(OvkETalvornFilterParameter* filter, OvkEImageServerTccb* image)
{
    return CBCT_BatchEngine::ParameterLinkFilter(*m_pEdit, filter, image);
}

CString CBCT_BatchEngineIO::WriteImageTemp(const CString& path, OvkEImageServerTccb* image, int writeFormat,
                                           int thumbnail, int qualityType, int quality)
{
    return g_fnWriteSaveTemp(path, image, writeFormat, thumbnail, qualityType, quality);
}

void CBCT_BatchEngineIO::PrepareSave(void* data, const CBCT_BatchFormat& format, int quality)
{
    using namespace cbct_batch_engine_io;
    // Runs after ReadAndFilter, on a worker when the run has them. A second call does nothing,
    // because the first one releases the image.
    auto* picture = static_cast<BatchPicture*>(data);
    // The raw copy and the edit file are made by Save itself.
    if (picture == nullptr || picture->image == nullptr || format.entry == kRawCopy || format.entry == kEditFile)
        return;
    OvkEImageServerTccb* image = picture->image.get();
    std::unique_ptr<OvkEImageServerTccb> sixteen;
    // A ".trf" source was already developed at 16 bits per channel when it was read for this
    // entry; other sources are converted here.
    if (format.entry == kSixteenBit && !IsTrf(picture->source)) {
        // When the conversion fails the picture is saved as it is.
        sixteen.reset(OvkETalvorn_Convert16Channel(image));
        if (sixteen != nullptr)
            image = sixteen.get();
    }
    const bool jpeg = format.jpeg;
    // The output path is not known yet, so only the extension varies. The chosen quality applies
    // to JPEG alone; other formats are passed 75.
    picture->temp = WriteImageTemp(CString("output") + format.extension, image, format.writeFormat, jpeg ? 1 : 0,
                                   jpeg ? 1 : 0, jpeg ? quality : 75);
    // Set even when writing failed and temp is empty, so Save does not write again but passes the
    // empty name on to the placing step.
    picture->prepared = true;
    // The written file is all Save needs: the pixels go now.
    sixteen.reset();
    picture->image.reset();
}

bool CBCT_BatchEngineIO::Save(void* data, const CString& path, HANDLE& file, const CBCT_BatchFormat& format,
                              int quality, DWORD* error)
{
    using namespace cbct_batch_engine_io;
    auto* picture = static_cast<BatchPicture*>(data);
    // The writers replace the reserved (empty, ours) file from a complete
    // copy; it must not be held open.
    if (file != INVALID_HANDLE_VALUE) {
        // The caller closes the handle too unless it is invalid, so it is reset here to prevent a
        // second close.
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    *error = ERROR_WRITE_FAULT;
    if (picture == nullptr)
        return false;
    const int entry = format.entry;
    if (entry == kRawCopy) {
        CBCT_Calc::ChangeRowTag(picture->source, path, &m_pEdit->m_Develop, m_pEdit, 0);
        // The reserved file starts empty, so finding bytes in it shows that something was written.
        return HasBytes(path);
    }
    if (entry == kEditFile) {
        // The edit file is built from the pixels, which is why PrepareSave leaves the image in
        // place for this entry.
        if (picture->image == nullptr)
            return false;
        // The source's metadata goes into the edit file; a failed read does not stop the save.
        CBCT_FileData record(picture->source);
        (void)record.ReadExifData(1);
        (void)CBCT_Calc::Save_TEF_TSF(path, &record, picture->image.get(), m_pEdit);
        return HasBytes(path);
    }
    // Covers a caller that did not prepare the picture. If it is still unprepared afterwards there
    // was no image to write.
    if (!picture->prepared)
        PrepareSave(picture, format, quality);
    if (!picture->prepared)
        return false;
    // Placing removes the temporary file whatever the outcome.
    const CString temp = picture->temp;
    // Emptied before placing, so that ReleasePicture does not try to discard a file that placing
    // has already dealt with.
    picture->temp.Empty();
    if (!g_fnPlaceSaveTemp(temp, path))
        return false;
    *error = 0;
    return true;
}

bool CBCT_BatchEngineIO::WriteComment(const CString& path, const CString& comment)
{
    CBCT_FileData record(path);
    // The file just saved must have readable metadata to take the comment; otherwise it is left as
    // it is and the result is false.
    if (!record.ReadExifData(1))
        return false;
    return record.ChangeExifComment(comment) != FALSE;
}

void CBCT_BatchEngineIO::ReleasePicture(void* data)
{
    // The pointer travels as void*, so it must be cast back before delete for the image and
    // strings to be freed. Null is accepted.
    auto* picture = static_cast<cbct_batch_engine_io::BatchPicture*>(data);
    // A prepared picture the run never saved leaves no temporary file.
    if (picture != nullptr)
        g_fnDiscardSaveTemp(picture->temp);
    delete picture;
}
