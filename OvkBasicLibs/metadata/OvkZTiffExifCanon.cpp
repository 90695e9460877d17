// Canon maker notes: a plain directory at the note's first byte with offsets
// from the TIFF header. CRW raw files are CIFF files, not TIFF files: they
// are read through the CIFF reader, which this class keeps, and their make
// and model become IFD0's Make and Model.
#include "OvkZTiffExifMakerNote.h"

#include <new>

#include "OvkZCiff.h"
#include "OvkZStorage.h"

namespace {
namespace ovkz_tiff_exif_canon {

const OvkZTiffExifTagName kTagNames[] = {
    {0x0006, "Model"},
    {0x0007, "FirmwareVersion"},
    {0x0081, "LosslessJpegRawOffset"},
    {0, nullptr},
};

const uint16_t kTagNoteModel = 0x0006;  // not IFD0's Model (272)
const uint16_t kTagLosslessJpegRawOffset = 0x0081;

}  // namespace ovkz_tiff_exif_canon
}  // namespace

OvkZTiffExifCanon::OvkZTiffExifCanon()
{
    using namespace ovkz_tiff_exif_canon;
    SetOwnTagNames(kTagNames);
}

OvkZTiffExifCanon::OvkZTiffExifCanon(const OvkZTiffExifCanon& other) : OvkZTiffExifWithMakerNote(other)
{
    if (other.Crw())
        m_crw.AddRef(other.Crw()->Clone());
}

const OvkZTiffExifTagName* OvkZTiffExifCanon::GetTagNames()
{
    using namespace ovkz_tiff_exif_canon;
    return kTagNames;
}

OvkZCRW* OvkZTiffExifCanon::Crw() const
{
    return m_crw.GetAs<OvkZCRW>();
}

OvkZTiffExif* OvkZTiffExifCanon::Clone() const
{
    OvkZTiffExifCanon* copy = new (std::nothrow) OvkZTiffExifCanon(*this);
    return KeepCompleteCopy(copy, !copy || copy->HasCrw() == HasCrw());
}

OvkZResult OvkZTiffExifCanon::AssignFrom(const OvkZTiffExifCanon& other)
{
    if (&other == this)
        return kOvkOk;
    OvkZResult result = CopyMakerNoteFrom(other);
    m_crw.Release();
    if (other.Crw()) {
        OvkZCRW* copy = other.Crw()->Clone();
        if (!copy)
            return kOvkFailed;
        m_crw.AddRef(copy);
    }
    return result;
}

int OvkZTiffExifCanon::FindMakerNoteDirectory(const uint8_t*, int)
{
    return 0;  // every maker note is a plain directory
}

OvkZResult OvkZTiffExifCanon::Read(OvkZStorage* storage)
{
    if (!storage)
        return kOvkFailed;
    const int32_t p = storage->Tell();
    if (p < 0)
        return kOvkFailed;
    OvkZCRW* crw = new (std::nothrow) OvkZCRW();
    if (!crw)
        return kOvkFailed;
    OvkZObjRef held(crw);  // the temporary reference of this read

    if (crw->Read(storage) != kOvkOk) {
        // Not a CRW file: a JPEG or TIFF file, whose reading drops the CRW
        // object of an earlier read.
        m_crw.Release();
        const OvkZResult result = storage->SeekTo(p, kOvkSeekStart);
        if (result != kOvkOk)
            return result;
        return OvkZTiffExifWithMakerNote::Read(storage);
    }

    m_crw.AddRef(crw);
    if (GetIfdCount() == 0) {
        const OvkZResult result = InsertIfd(OvkZTiffExifIFD(), -1);
        if (result != kOvkOk)
            return result;
    }
    const OvkZString make = crw->GetMake();
    const OvkZString model = crw->GetModel();
    OvkZResult result = kOvkFailed;
    if (!make.IsEmpty()) {
        result = SetMake(make, 0);
        if (result != kOvkOk)
            return result;
    }
    if (!model.IsEmpty())
        result = SetModel(model, 0);
    return result;
}

OvkZResult OvkZTiffExifCanon::DumpContents(OvkZTiffExifOutputProc callback, void* context) const
{
    const OvkZResult result = OvkZTiffExifWithMakerNote::DumpContents(callback, context);
    if (result != kOvkOk || !Crw())
        return result;
    return Crw()->DumpContents(callback, context);
}

void OvkZTiffExifCanon::GetCrw(OvkZObjRef* out) const
{
    if (!out)
        return;
    if (Crw())
        out->AddRef(Crw());
    else
        out->Release();
}

int OvkZTiffExifCanon::GetThumbnailOffset() const
{
    return Crw() ? Crw()->GetThumbnailOffset() : -1;
}

int OvkZTiffExifCanon::GetScreennailOffset() const
{
    return Crw() ? Crw()->GetScreennailOffset() : -1;
}

int OvkZTiffExifCanon::GetRawDataOffset() const
{
    return Crw() ? Crw()->GetRawDataOffset() : -1;
}

int OvkZTiffExifCanon::GetRawWidth() const
{
    return Crw() ? Crw()->GetRawWidth() : -1;
}

int OvkZTiffExifCanon::GetRawHeight() const
{
    return Crw() ? Crw()->GetRawHeight() : -1;
}

OvkZResult OvkZTiffExifCanon::GetDecoderTable(OvkZTypedBuffer<uint8_t>* out) const
{
    return Crw() ? Crw()->GetDecoderTable(out) : kOvkFailed;
}

int OvkZTiffExifCanon::GetLosslessJpegRawOffset() const
{
    using namespace ovkz_tiff_exif_canon;
    return MakerNoteIntegerOr(kTagLosslessJpegRawOffset, kOvkTiffExifMissing);
}

OvkZString OvkZTiffExifCanon::GetMakerNoteModel() const
{
    using namespace ovkz_tiff_exif_canon;
    OvkZString text;
    const OvkZTiffExifTag* tag = m_makerNote.FindTagPointer(kTagNoteModel);
    if (tag && tag->GetAscii(&text) != kOvkOk)
        text.Empty();
    return text;
}
