// Metadata from varied camera files: N camera-like JPEGs (2,000 by default;
// the first argument gives another count, the second the number of timed
// pairs, at least 5) made once by CameraFilesSupport (both byte orders, the
// seven makers' notes the library reads and files without one, tag sets
// drawn per file, GPS, interoperability, IFD1 thumbnails, IPTC and ICC
// segments, picture bodies from 320 x 240 to 3000 x 2000), each read as the
// program shows it:
//   library  the container of the file's maker reads the file by path; every
//            tag of every directory through its typed getter, every typed
//            accessor and display text of the container, every maker-note
//            tag, the IPTC records and the per-file record's IPTC fields;
//   panel    the property pane's values (CBCT_FileData::ReadExifData(1)
//            through the maker's metadata library) and the Exif information
//            list (every entry named and formatted as CDlgBCTInfo lists it);
// against `exiv2 -pa` over the same files in one run, ours and exiv2
// alternating (A B A B), with the median and range of each and of their
// ratio. Before timing, our values of a sample of files are compared with
// exiv2's (every Exif, GPS, interoperability and IFD1 value, the maker-note
// values exiv2 lists under the maker's own group, the IPTC texts), and every
// file's counts with what the generator wrote; every timed pass must give
// the values of the first, so a fast wrong path cannot pass. Stage timers:
// one Win32 open and read of each file (the floor of any reader), the
// container's parse from memory, and each step of the library and panel
// reads. A third and fourth argument (a stage: floor, file, parse, library,
// values, list, split, libsplit or all; and a count) only repeat that stage over the
// files, for a profiler, and print the best time; "file" is the library's
// file stream alone (the path's state, the open and the head's read), so that
// library - file - parse is what the read-ahead and the wrapping cost;
// "split" times each step of the two panels after the library's read (the
// path's full name, the kept head's state, the library's open and the walk
// of the entries against each panel's whole read); "libsplit" times the
// library's read step by step beside the same Win32 calls made bare.
#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "CBCT_TextLibrary.h"
#include "CBCT_FileData.h"
#include "CBCT_FileDataInternal.h"
#include "CDlgBCTInfo.h"
#include "OvkETalExifLib.h"
#include "OvkZStorage.h"
#include "OvkZStorageReadAhead.h"
#include "OvkZString.h"
#include "OvkZTiffExif.h"
#include "OvkZTiffExifMakerNote.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "CameraFilesSupport.h"
#include "TestSupport.h"

using bench::CameraFile;
using bench::Fail;
using bench::Maker;
using bench::Now;

namespace {
namespace metadata_read_bench {

// The container class the engine constructs for a camera of the maker.
std::unique_ptr<OvkZTiffExif> ContainerFor(Maker maker)
{
    switch (maker) {
    case Maker::kTalvorn:
        return std::unique_ptr<OvkZTiffExif>(new OvkZTiffExifTalvorn);
    case Maker::kCanon:
        return std::unique_ptr<OvkZTiffExif>(new OvkZTiffExifCanon);
    case Maker::kNikon:
        return std::unique_ptr<OvkZTiffExif>(new OvkZTiffExifNikon);
    case Maker::kPentax:
        return std::unique_ptr<OvkZTiffExif>(new OvkZTiffExifPentax);
    case Maker::kFuji:
        return std::unique_ptr<OvkZTiffExif>(new OvkZTiffExifFuji);
    case Maker::kMinolta:
        return std::unique_ptr<OvkZTiffExif>(new OvkZTiffExifMinolta);
    case Maker::kMamiya:
        return std::unique_ptr<OvkZTiffExif>(new OvkZTiffExifMamiya);
    default:
        return std::unique_ptr<OvkZTiffExif>(new OvkZTiffExif);
    }
}

// Everything a pass read, folded into one number per file, so that no read
// can be left out and every pass can be compared with the first.
struct Sink {
    uint64_t sum = 1469598103934665603ull;
    void Add(uint64_t v) { sum = (sum ^ v) * 1099511628211ull; }
    void AddInt(int v) { Add(static_cast<uint32_t>(v)); }
    void AddReal(double v) { Add(static_cast<uint64_t>(static_cast<int64_t>(v * 1000.0))); }
    void AddText(const char* s)
    {
        for (; s && *s; ++s)
            Add(static_cast<uint8_t>(*s));
        Add(0);
    }
    void AddBytes(const uint8_t* p, int n)
    {
        for (int i = 0; i < n; ++i)
            Add(p[i]);
    }
};

// One tag's values through the getter of its type, and its first value as
// an integer and a real.
void ReadTag(const OvkZTiffExifTag& tag, Sink* s)
{
    s->Add(tag.GetTag());
    s->Add(tag.GetType());
    s->Add(tag.GetCount());
    switch (tag.GetType()) {
    case 2: {
        OvkZString text;
        if (tag.GetAscii(&text) == kOvkOk)
            s->AddText(text);
        break;
    }
    case 1:
    case 6:
    case 7: {
        OvkZTypedBuffer<uint8_t> b;
        if ((tag.GetType() == 7 ? tag.GetUndefined(&b) : tag.GetBytes(&b)) == kOvkOk)
            s->AddBytes(b.GetData(), b.GetCount());
        break;
    }
    case 3: {
        OvkZTypedBuffer<uint16_t> v;
        if (tag.GetShorts(&v) == kOvkOk)
            for (int i = 0; i < v.GetCount(); ++i)
                s->Add(v[i]);
        break;
    }
    case 8: {
        OvkZTypedBuffer<int16_t> v;
        if (tag.GetSShorts(&v) == kOvkOk)
            for (int i = 0; i < v.GetCount(); ++i)
                s->AddInt(v[i]);
        break;
    }
    case 4:
    case 9: {
        OvkZTypedBuffer<uint32_t> v;
        if (tag.GetLongs(&v) == kOvkOk)
            for (int i = 0; i < v.GetCount(); ++i)
                s->Add(v[i]);
        break;
    }
    case 5: {
        OvkZTypedBuffer<OvkZTiffExifRational> v;
        if (tag.GetRationals(&v) == kOvkOk)
            for (int i = 0; i < v.GetCount(); ++i)
                s->Add((static_cast<uint64_t>(v[i].numerator) << 32) | v[i].denominator);
        break;
    }
    case 10: {
        OvkZTypedBuffer<OvkZTiffExifSRational> v;
        if (tag.GetSRationals(&v) == kOvkOk)
            for (int i = 0; i < v.GetCount(); ++i)
                s->Add((static_cast<uint64_t>(static_cast<uint32_t>(v[i].numerator)) << 32) |
                       static_cast<uint32_t>(v[i].denominator));
        break;
    }
    default:
        break;
    }
    int i = 0;
    double d = 0;
    if (tag.GetInteger(&i) == kOvkOk)
        s->AddInt(i);
    if (tag.GetReal(&d) == kOvkOk)
        s->AddReal(d);
}

// Every tag of every directory; answers the number of tags.
int WalkTags(const OvkZTiffExif& e, Sink* s)
{
    int n = 0;
    OvkZTiffExifTag tag;
    for (int d = 0; d < e.GetIfdCount(); ++d)
        for (int i = 0; i < e.GetTagCount(d); ++i, ++n)
            if (e.GetTagAt(&tag, d, i) == kOvkOk)
                ReadTag(tag, s);
    for (int d = 0; d < e.GetExifIfdCount(); ++d)
        for (int i = 0; i < e.GetExifTagCount(d); ++i, ++n)
            if (e.GetExifTagAt(&tag, d, i) == kOvkOk)
                ReadTag(tag, s);
    for (int d = 0; d < e.GetInteropIfdCount(); ++d)
        for (int i = 0; i < e.GetInteropTagCount(d); ++i, ++n)
            if (e.GetInteropTagAt(&tag, d, i) == kOvkOk)
                ReadTag(tag, s);
    for (int d = 0; d < e.GetGpsIfdCount(); ++d)
        for (int i = 0; i < e.GetGpsTagCount(d); ++i, ++n)
            if (e.GetGpsTagAt(&tag, d, i) == kOvkOk)
                ReadTag(tag, s);
    for (int d = 0; d < e.GetSubIfdCount(); ++d)
        for (int i = 0; i < e.GetSubIfdTagCount(d); ++i, ++n)
            if (e.GetSubIfdTagAt(&tag, d, i) == kOvkOk)
                ReadTag(tag, s);
    return n;
}

// Every typed accessor of the container.
void ReadTyped(const OvkZTiffExif& e, Sink* s)
{
    OvkZString text;
    OvkZTypedBuffer<uint32_t> longs;
    OvkZTypedBuffer<uint16_t> shorts;
    for (int d = 0; d < 2; ++d) {
        s->AddInt(e.IsReducedResolution(d));
        s->AddInt(e.GetImageWidth(d));
        s->AddInt(e.GetImageLength(d));
        s->AddInt(e.GetBitsPerSample(d));
        s->AddInt(e.GetCompression(d));
        s->AddInt(e.GetPhotometricInterpretation(d));
        if (e.GetMake(&text, d) == kOvkOk)
            s->AddText(text);
        if (e.GetModel(&text, d) == kOvkOk)
            s->AddText(text);
        s->AddInt(e.GetStripOffsets(&longs, d));
        int angle = 0;
        uint8_t mirror = 0;
        if (e.GetRotation(&angle, &mirror, d) == kOvkOk)
            s->AddInt(angle * 2 + mirror);
        s->AddInt(e.GetOrientation(d));
        s->AddInt(e.GetSamplesPerPixel(d));
        s->AddInt(e.GetRowsPerStrip(d));
        s->AddInt(e.GetStripByteCounts(&longs, d));
        s->AddInt(e.GetMinSampleValue(&shorts, d));
        s->AddInt(e.GetMaxSampleValue(&shorts, d));
        s->AddReal(e.GetXResolution(d));
        s->AddReal(e.GetYResolution(d));
        s->AddInt(e.GetResolutionUnit(d));
        s->AddText(e.GetSoftware(d));
        s->AddText(e.GetDateTime(d));
        s->AddInt(e.GetJpegInterchangeFormat(d));
        s->AddInt(e.GetJpegInterchangeFormatLength(d));
        s->AddInt(e.GetReferenceBlackWhite(&longs, d));
        s->AddInt(e.GetExifIfdPointer(d));
    }
    s->AddReal(e.GetExposureTime());
    s->AddReal(e.GetFNumber());
    s->AddInt(e.GetExposureProgram());
    s->AddInt(e.GetPixelXDimension());
    s->AddInt(e.GetPixelYDimension());
    s->AddInt(e.GetIsoSpeed());
    s->AddText(e.GetExifVersion());
    s->AddText(e.GetDateTimeOriginal());
    s->AddReal(e.GetShutterSpeedValue());
    s->AddReal(e.GetApertureValue());
    s->AddReal(e.GetExposureBiasValue());
    s->AddReal(e.GetSubjectDistance());
    s->AddInt(e.GetMeteringMode());
    int mode = 0, function = 0, redEye = 0;
    s->AddInt(e.GetFlash(&mode, &function, &redEye));
    s->AddInt(mode * 4 + function * 2 + redEye);
    s->AddInt(e.GetColorSpace());
    s->AddReal(e.GetFocalLength());
    s->AddText(e.GetSubSecTimeOriginal());
    int columns = 0, rows = 0;
    OvkZTypedBuffer<uint8_t> cfa;
    if (e.GetCfaPattern(&columns, &rows, &cfa) == kOvkOk)
        s->AddBytes(cfa.GetData(), cfa.GetCount());
    s->AddInt(e.GetCfaPatternKind());
    s->AddInt(e.GetExposureMode());
    s->AddReal(e.GetEffectiveExposureTime());
    s->AddReal(e.GetEffectiveFNumber());
    s->AddText(e.GetInteropIndex());
    s->AddText(e.GetInteropVersion());
    s->AddInt(e.GetRelatedImageWidth());
    s->AddInt(e.GetRelatedImageLength());
    uint8_t version[4] = {};
    if (e.GetGpsVersionId(version) == kOvkOk)
        s->AddBytes(version, 4);
    s->AddText(e.GetGpsVersionText());
    if (e.GetGpsLatitudeRef(&text) == kOvkOk)
        s->AddText(text);
    s->AddInt(e.GetGpsLatitudeHemisphere());
    OvkZTypedBuffer<OvkZTiffExifRational> rationals;
    s->AddInt(e.GetGpsLatitude(&rationals));
    double dd = 0, mm = 0, ss = 0;
    if (e.GetGpsLatitudeDms(&dd, &mm, &ss) == kOvkOk)
        s->AddReal(dd + mm + ss);
    if (e.GetGpsLongitudeRef(&text) == kOvkOk)
        s->AddText(text);
    s->AddInt(e.GetGpsLongitudeHemisphere());
    s->AddInt(e.GetGpsLongitude(&rationals));
    if (e.GetGpsLongitudeDms(&dd, &mm, &ss) == kOvkOk)
        s->AddReal(dd + mm + ss);
    s->AddInt(e.IsGpsAboveSeaLevel());
    s->AddReal(e.GetGpsAltitude());
    s->AddInt(e.GetColorSpaceKind());
    OvkZTypedBuffer<uint8_t> thumbnail;
    if (e.GetThumbnail(&thumbnail) == kOvkOk)
        s->AddInt(thumbnail.GetCount());
    s->AddInt(e.GetThumbnailSize());
    const OvkZTypedBuffer<uint8_t>* icc = e.GetIccProfile();
    s->AddInt(icc ? icc->GetCount() : -1);
}

// Every display text of the container.
void ReadTexts(const OvkZTiffExif& e, Sink* s)
{
    s->AddText(e.GetExposureTimeText());
    s->AddText(e.GetFNumberText());
    s->AddText(e.GetExposureProgramText());
    s->AddText(e.GetIsoSpeedText());
    s->AddText(e.GetShutterSpeedText());
    s->AddText(e.GetApertureText());
    s->AddText(e.GetExposureBiasText());
    s->AddText(e.GetSubjectDistanceText());
    s->AddText(e.GetMeteringModeText());
    s->AddText(e.GetFlashText());
    s->AddText(e.GetFocalLengthText());
    s->AddText(e.GetEffectiveExposureTimeText());
    s->AddText(e.GetEffectiveFNumberText());
    s->AddText(e.GetShootingDateText());
    s->AddText(e.GetExposureSummaryText());
    s->AddText(e.GetProgramAndBiasText());
    s->AddText(e.GetCameraName());
    s->AddText(e.GetFlashShortText());
    s->AddText(e.GetGpsLatitudeText());
    s->AddText(e.GetGpsLongitudeText());
    s->AddText(e.GetGpsAltitudeText());
}

// Every maker-note tag; answers their number (0 for a plain container).
int ReadMakerNote(const OvkZTiffExif& e, Sink* s)
{
    const OvkZTiffExifWithMakerNote* m = dynamic_cast<const OvkZTiffExifWithMakerNote*>(&e);
    if (!m)
        return 0;
    OvkZTiffExifTag tag;
    const int n = m->GetMakerNoteTagCount();
    for (int i = 0; i < n; ++i)
        if (m->GetMakerNoteTagAt(&tag, i) == kOvkOk)
            ReadTag(tag, s);
    return n;
}

// The IPTC records and the per-file record's IPTC fields; answers the
// number of data sets.
int ReadIptc(OvkZTiffExif* e, CBCT_FileData* record, Sink* s)
{
    std::unique_ptr<OvkZIptcRecord> iptc(e->GetIptc());
    int n = 0;
    if (iptc) {
        n = iptc->GetNumContainers();
        for (int k = 0; k < n; ++k) {
            const OvkZIptcElem* elem = iptc->GetElem(k);
            s->Add(elem->GetRecord());
            s->Add(elem->GetDataSet());
            s->AddBytes(elem->GetData(), elem->GetLength());
        }
    }
    record->ReadIPTCInfo(e);
    s->AddText(record->m_IPTC.m_strByLine);
    s->AddText(record->m_IPTC.m_strCaption);
    s->AddInt(static_cast<int>(record->m_IPTC.m_Keywords.GetSize()));
    return n;
}

// The Exif information list of a file, as CDlgBCTInfo fills it: every row
// made in the same name and value texts.
struct Listing {
    Sink* sink;
    int rows = 0;
    CString name, value;
};

bool ListEntry(ITalTiffOperator* op, TalEntry entry, ITalStackExifID* path, void* context)
{
    Listing* listing = static_cast<Listing*>(context);
    uint8_t header[12];
    if (op == nullptr || op->GetEntryHeader(entry, header) != 0)
        return false;
    if (g_fnDescribeExifEntry(op, entry, path, listing->name, listing->value)) {
        ++listing->rows;
        listing->sink->AddText(listing->name);
        listing->sink->AddText(listing->value);
    }
    return true;
}

int ListFile(const char* path, Sink* s)
{
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    if (!lib)
        Fail("the maker's metadata library");
    ITalUnknown* file = nullptr;
    Listing listing{s};
    if (lib->openFile(&file, path, 7) < 0 || file == nullptr)
        return -1;
    ITalImgProperty* property = nullptr;
    ITalTiffOperator* op = nullptr;
    if (lib->getProperty(&property, file, 0, 0, 0, 0, 0) >= 0 && property != nullptr &&
        property->QueryInterface(*lib->tiffOperatorId, reinterpret_cast<void**>(&op)) >= 0 && op != nullptr)
        (void)op->EnumerateEntries(ListEntry, &listing);
    OvkETalRelease(op);
    OvkETalRelease(property);
    OvkETalRelease(file);
    return listing.rows;
}

// Where the panels' time goes: each file read by the library first (the
// kept head the panels read), then each step of the two panels alone, in the
// order the program takes them, over every file; seconds per sub-stage.
enum Split { kPathQuery, kHeadOpen, kValuesOpen, kValuesWhole, kListOpen, kListWalk, kListWhole, kSplitCount };
const char* const kSplitNames[kSplitCount] = {
    "  the path's full name (GetFullPathNameA)",
    "  the kept head's open (full name, state by path)",
    "  values: the library's open (head parsed), release",
    "  values: ReadExifData(1), open (head parsed) to texts",
    "  list: the library's open (reading left), release",
    "  list: the walk of every entry, no text made",
    "  list: the whole list, open to texts",
};

bool CountEntry(ITalTiffOperator*, TalEntry, ITalStackExifID*, void* context)
{
    ++*static_cast<int*>(context);
    return true;
}

// The library's open of the path as the property values take it (the file,
// its property object twice, the tag path and the TIFF operator); with walk,
// every entry is walked through the operator as the Exif list walks them.
void PanelOpen(const char* path, bool walk)
{
    CBCT_FileDataInternal::Opened o;
    if (!o.Open(path))
        Fail("the library's open of a file");
    o.OpenHelpers();
    int entries = 0;
    if (walk && o.op != nullptr)
        (void)o.op->EnumerateEntries(CountEntry, &entries);
}

void SplitPanels(const std::vector<CameraFile>& files, double split[kSplitCount])
{
    // An empty file beside the others: the library's open of it drops the
    // reading a panel left (its kept head is no other's) and keeps nothing,
    // so that the property values parse the head as after the library's
    // read in a pass.
    const std::string empty = files.front().path.substr(0, files.front().path.rfind('\\') + 1) + "split-empty.bin";
    if (!corvane_test::WriteWholeFile(empty, std::vector<uint8_t>()))
        Fail("writing an empty file");
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    for (const CameraFile& f : files) {
        Sink sink;
        std::unique_ptr<OvkZTiffExif> e = ContainerFor(f.maker);
        (void)e->SetReadThumbnail(1);
        if (e->ReadFile(f.path.c_str()) != kOvkOk)
            Fail(("reading " + f.name).c_str());
        double t0 = Now();
        char full[MAX_PATH];
        (void)GetFullPathNameA(f.path.c_str(), MAX_PATH, full, nullptr);
        double t1 = Now();
        split[kPathQuery] += t1 - t0;
        {
            OvkZStorageReadFile file;
            (void)file.Open(f.path.c_str());
        }
        t0 = Now();
        split[kHeadOpen] += t0 - t1;
        PanelOpen(f.path.c_str(), false);
        t1 = Now();
        split[kValuesOpen] += t1 - t0;
        ITalUnknown* none = nullptr;
        if (lib->openFile(&none, empty.c_str(), 7) >= 0)
            OvkETalRelease(none);
        t0 = Now();
        CBCT_FileData record(f.path.c_str());
        (void)record.ReadExifData(1);
        t1 = Now();
        split[kValuesWhole] += t1 - t0;
        PanelOpen(f.path.c_str(), false);
        t0 = Now();
        split[kListOpen] += t0 - t1;
        PanelOpen(f.path.c_str(), true);
        t1 = Now();
        split[kListWalk] += t1 - t0;
        (void)ListFile(f.path.c_str(), &sink);
        t0 = Now();
        split[kListWhole] += t0 - t1;
    }
    (void)DeleteFileA(empty.c_str());
}

// Where the library's read of a file goes: the steps of ReadFile by path
// taken one by one over the same classes (the file stream's open: full name,
// CreateFile, length and the handle's times; the read-ahead's head read and
// the parse from it; the close), then file calls made bare (the state by
// path, the open, the length, one 64 kB read, the handle's times, the
// close), so that what Wine charges
// for each call stands beside what the library adds. Also the underlying
// reads a file took and where its metadata ends (the start of scan).
enum LibrarySplit {
    kLibOpen,
    kLibReadParse,
    kLibClose,
    kBareState,
    kBareOpen,
    kBareSize,
    kBareRead,
    kBareHandleState,
    kBareClose,
    kLibrarySplitCount
};
const char* const kLibrarySplitNames[kLibrarySplitCount] = {
    "  library: the file stream's open (name, CreateFile, length, times)",
    "  library: the head's read and the parse from it",
    "  library: the close (CloseHandle)",
    "  bare: GetFileAttributesExA",
    "  bare: CreateFileA",
    "  bare: GetFileSizeEx (Wine fetches the handle's file here)",
    "  bare: ReadFile of 64 kB",
    "  bare: GetFileInformationByHandleEx, basic (the times)",
    "  bare: CloseHandle",
};

// The bytes before a JPEG's start of scan in its first bytes (all of them
// when the scan lies beyond).
size_t MetadataEnd(const uint8_t* p, size_t n)
{
    size_t at = 2;
    while (at + 4 <= n && p[at] == 0xFF && p[at + 1] != 0xDA)
        at += 2 + ((p[at + 2] << 8) | p[at + 3]);
    return at < n ? at : n;
}

void SplitLibrary(const std::vector<CameraFile>& files, double split[kLibrarySplitCount], int reads[4],
                  int metadataEnds[4])
{
    static uint8_t buffer[65536];
    for (const CameraFile& f : files) {
        std::unique_ptr<OvkZTiffExif> e = ContainerFor(f.maker);
        (void)e->SetReadThumbnail(1);
        double t0 = Now(), t1 = 0;
        {
            OvkZStorageReadFile file;
            if (file.Open(f.path.c_str()) != kOvkOk)
                Fail(("opening " + f.name).c_str());
            t1 = Now();
            split[kLibOpen] += t1 - t0;
            OvkZStorageReadAhead ahead(&file);
            if (e->Read(&ahead) != kOvkOk)
                Fail(("reading " + f.name).c_str());
            const int n = ahead.GetUnderlyingReads();
            ++reads[n < 3 ? n : 3];
            t0 = Now();
            split[kLibReadParse] += t0 - t1;
        }
        t1 = Now();
        split[kLibClose] += t1 - t0;
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        if (!GetFileAttributesExA(f.path.c_str(), GetFileExInfoStandard, &attributes))
            Fail(("the state of " + f.name).c_str());
        t0 = Now();
        split[kBareState] += t0 - t1;
        HANDLE h = CreateFileA(f.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            Fail(("opening " + f.name).c_str());
        t1 = Now();
        split[kBareOpen] += t1 - t0;
        LARGE_INTEGER size;
        if (!GetFileSizeEx(h, &size))
            Fail(("the size of " + f.name).c_str());
        t0 = Now();
        split[kBareSize] += t0 - t1;
        DWORD got = 0;
        if (!ReadFile(h, buffer, static_cast<DWORD>(sizeof buffer), &got, nullptr) || got == 0)
            Fail(("reading " + f.name).c_str());
        t1 = Now();
        split[kBareRead] += t1 - t0;
        FILE_BASIC_INFO basic;
        if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
            Fail(("the times of " + f.name).c_str());
        t0 = Now();
        split[kBareHandleState] += t0 - t1;
        CloseHandle(h);
        t1 = Now();
        split[kBareClose] += t1 - t0;
        const size_t end = MetadataEnd(buffer, got);
        ++metadataEnds[end <= 8192 ? 0 : end <= 16384 ? 1 : end <= 32768 ? 2 : 3];
    }
}

enum Stage { kLibraryRead, kWalk, kTyped, kTexts, kNote, kIptc, kPanelValues, kPanelList, kStageCount };
const char* const kStageNames[kStageCount] = {
    "library: ReadFile by path (open, read, parse)",
    "library: every tag through its typed getter",
    "library: typed accessors",
    "library: display texts",
    "library: maker-note tags",
    "library: IPTC records and the record's fields",
    "panel: property values (ReadExifData(1))",
    "panel: Exif information list",
};

struct FileResult {
    uint64_t library = 0, panel = 0;
    int tags = 0, noteTags = 0, iptcSets = 0, rows = 0;
};

// One pass over every file; stage seconds summed into stages.
void ReadAll(const std::vector<CameraFile>& files, std::vector<FileResult>* results, double stages[kStageCount])
{
    results->assign(files.size(), FileResult());
    for (size_t i = 0; i < files.size(); ++i) {
        const CameraFile& f = files[i];
        FileResult& r = (*results)[i];
        Sink lib, panel;
        double t0 = Now();
        std::unique_ptr<OvkZTiffExif> e = ContainerFor(f.maker);
        (void)e->SetReadThumbnail(1);
        if (e->ReadFile(f.path.c_str()) != kOvkOk)
            Fail(("reading " + f.name).c_str());
        double t1 = Now();
        stages[kLibraryRead] += t1 - t0;
        r.tags = WalkTags(*e, &lib);
        t0 = Now();
        stages[kWalk] += t0 - t1;
        ReadTyped(*e, &lib);
        t1 = Now();
        stages[kTyped] += t1 - t0;
        ReadTexts(*e, &lib);
        t0 = Now();
        stages[kTexts] += t0 - t1;
        r.noteTags = ReadMakerNote(*e, &lib);
        t1 = Now();
        stages[kNote] += t1 - t0;
        CBCT_FileData record(f.path.c_str());
        r.iptcSets = ReadIptc(e.get(), &record, &lib);
        t0 = Now();
        stages[kIptc] += t0 - t1;
        if (!record.ReadExifData(1))
            Fail(("the property values of " + f.name).c_str());
        for (int k = 0; k < CBCT_FileData::kDisplayItems; ++k)
            panel.AddText(record.m_strDisplay[k]);
        panel.AddText(record.m_strIso);
        panel.AddInt(record.m_nOrientation);
        panel.AddInt(record.m_nHasShootDate);
        t1 = Now();
        stages[kPanelValues] += t1 - t0;
        r.rows = ListFile(f.path.c_str(), &panel);
        t0 = Now();
        stages[kPanelList] += t0 - t1;
        r.library = lib.sum;
        r.panel = panel.sum;
        // What the generator wrote.
        const int written = f.mainTags + f.exifTags + f.interopTags + f.gpsTags;
        if (r.tags != written || r.iptcSets != f.iptcSets || (f.maker != Maker::kNone && r.noteTags != f.noteTags) ||
            r.rows < 8 || e->GetThumbnailSize() != f.thumbnailBytes ||
            (f.iso != 0 && record.m_strIso != std::to_string(f.iso).c_str()) ||
            (f.orientation != 0 && record.m_nOrientation != f.orientation) ||
            (!f.iptcByline.empty() && record.m_IPTC.m_strByLine != f.iptcByline.c_str()) ||
            record.m_IPTC.m_Keywords.GetSize() != std::min(f.keywords, 10))
            Fail(("the values of " + f.name + " (" + bench::MakerName(f.maker) + ")").c_str());
    }
}

// ------------------------------------------------------------ floors

// One Win32 open, 64 kB read and close of a file: what any reader of the
// file pays at least.
void OneOpenRead(const char* path)
{
    static char buffer[65536];
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        Fail("opening a file");
    DWORD got = 0;
    if (!ReadFile(h, buffer, static_cast<DWORD>(sizeof buffer), &got, nullptr) || got == 0)
        Fail("reading a file");
    CloseHandle(h);
}

double OpenReadFloor(const std::vector<CameraFile>& files)
{
    const double start = Now();
    for (const CameraFile& f : files)
        OneOpenRead(f.path.c_str());
    return Now() - start;
}

// The heads of the files (up to their first 128 kB) in memory.
std::vector<std::vector<uint8_t>> Heads(const std::vector<CameraFile>& files)
{
    std::vector<std::vector<uint8_t>> heads;
    for (const CameraFile& f : files) {
        std::vector<uint8_t> bytes;
        if (!corvane_test::ReadWholeFile(f.path, &bytes))
            Fail("reading a file");
        if (bytes.size() > 131072)
            bytes.resize(131072);
        heads.push_back(bytes);
    }
    return heads;
}

// The containers' parse of every file from memory.
double ParseFromMemory(const std::vector<CameraFile>& files, const std::vector<std::vector<uint8_t>>& heads)
{
    const double start = Now();
    for (size_t i = 0; i < files.size(); ++i) {
        std::unique_ptr<OvkZTiffExif> e = ContainerFor(files[i].maker);
        (void)e->SetReadThumbnail(1);
        OvkZStorageMemBrowse memory(heads[i].data(), static_cast<int>(heads[i].size()));
        if (e->Read(&memory) != kOvkOk)
            Fail("parsing a file from memory");
    }
    return Now() - start;
}

// ------------------------------------------------------------ the check

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\0'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\0' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

// A tag's values as exiv2 prints them plainly (-Pv).
std::string PlainValue(const OvkZTiffExifTag& tag)
{
    std::string out;
    char buffer[48];
    auto join = [&out](const char* text) {
        if (!out.empty())
            out += ' ';
        out += text;
    };
    switch (tag.GetType()) {
    case 2: {
        OvkZString text;
        if (tag.GetAscii(&text) == kOvkOk)
            out = static_cast<const char*>(text);
        return Trim(out);
    }
    case 1:
    case 6:
    case 7: {
        OvkZTypedBuffer<uint8_t> b;
        if ((tag.GetType() == 7 ? tag.GetUndefined(&b) : tag.GetBytes(&b)) == kOvkOk)
            for (int i = 0; i < b.GetCount(); ++i) {
                snprintf(buffer, sizeof buffer, "%u", b[i]);
                join(buffer);
            }
        return out;
    }
    case 3: {
        OvkZTypedBuffer<uint16_t> v;
        if (tag.GetShorts(&v) == kOvkOk)
            for (int i = 0; i < v.GetCount(); ++i) {
                snprintf(buffer, sizeof buffer, "%u", v[i]);
                join(buffer);
            }
        return out;
    }
    case 8: {
        OvkZTypedBuffer<int16_t> v;
        if (tag.GetSShorts(&v) == kOvkOk)
            for (int i = 0; i < v.GetCount(); ++i) {
                snprintf(buffer, sizeof buffer, "%d", v[i]);
                join(buffer);
            }
        return out;
    }
    case 4:
    case 9: {
        OvkZTypedBuffer<uint32_t> v;
        if (tag.GetLongs(&v) == kOvkOk)
            for (int i = 0; i < v.GetCount(); ++i) {
                if (tag.GetType() == 9)
                    snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(v[i]));
                else
                    snprintf(buffer, sizeof buffer, "%u", v[i]);
                join(buffer);
            }
        return out;
    }
    case 5: {
        OvkZTypedBuffer<OvkZTiffExifRational> v;
        if (tag.GetRationals(&v) == kOvkOk)
            for (int i = 0; i < v.GetCount(); ++i) {
                snprintf(buffer, sizeof buffer, "%u/%u", v[i].numerator, v[i].denominator);
                join(buffer);
            }
        return out;
    }
    case 10: {
        OvkZTypedBuffer<OvkZTiffExifSRational> v;
        if (tag.GetSRationals(&v) == kOvkOk)
            for (int i = 0; i < v.GetCount(); ++i) {
                snprintf(buffer, sizeof buffer, "%d/%d", v[i].numerator, v[i].denominator);
                join(buffer);
            }
        return out;
    }
    default:
        return "?";
    }
}

// "group tag value" lines of a container, by exiv2's group names.
std::multimap<std::string, std::string> OurValues(const OvkZTiffExif& e, const char* makerGroup)
{
    std::multimap<std::string, std::string> v;
    OvkZTiffExifTag tag;
    auto add = [&v, &tag](const char* group) {
        char key[32];
        snprintf(key, sizeof key, "%s 0x%04x", group, tag.GetTag());
        v.insert({key, PlainValue(tag)});
    };
    for (int d = 0; d < e.GetIfdCount() && d < 2; ++d)
        for (int i = 0; i < e.GetTagCount(d); ++i)
            if (e.GetTagAt(&tag, d, i) == kOvkOk)
                add(d == 0 ? "Image" : "Thumbnail");
    for (int i = 0; i < e.GetExifTagCount(0); ++i)
        if (e.GetExifTagAt(&tag, 0, i) == kOvkOk)
            add("Photo");
    for (int i = 0; i < e.GetInteropTagCount(0); ++i)
        if (e.GetInteropTagAt(&tag, 0, i) == kOvkOk)
            add("Iop");
    for (int i = 0; i < e.GetGpsTagCount(0); ++i)
        if (e.GetGpsTagAt(&tag, 0, i) == kOvkOk)
            add("GPSInfo");
    const OvkZTiffExifWithMakerNote* m = dynamic_cast<const OvkZTiffExifWithMakerNote*>(&e);
    if (m && makerGroup)
        for (int i = 0; i < m->GetMakerNoteTagCount(); ++i)
            if (m->GetMakerNoteTagAt(&tag, i) == kOvkOk)
                add(makerGroup);
    std::unique_ptr<OvkZIptcRecord> iptc(e.GetIptc());
    for (int k = 0; iptc && k < iptc->GetNumContainers(); ++k) {
        const OvkZIptcElem* elem = iptc->GetElem(k);
        // The record version is a number, which exiv2 prints its own way.
        if (elem->GetRecord() == 2 && elem->GetDataSet() == 0)
            continue;
        char key[32];
        snprintf(key, sizeof key, "%s 0x%04x", elem->GetRecord() == 1 ? "Envelope" : "Application2",
                 elem->GetDataSet());
        const char* data = reinterpret_cast<const char*>(elem->GetData());
        v.insert({key, Trim(std::string(data ? data : "", static_cast<size_t>(elem->GetLength())))});
    }
    return v;
}

const char* ExivMakerGroup(Maker maker)
{
    switch (maker) {
    case Maker::kCanon:
        return "Canon";
    case Maker::kNikon:
        return "Nikon3";
    case Maker::kPentax:
        return "Pentax";
    case Maker::kFuji:
        return "Fujifilm";
    case Maker::kMinolta:
        return "Minolta";
    default:
        return nullptr;
    }
}

// Our values of every tenth... file against exiv2's: every value exiv2
// lists in the standard groups and the IPTC texts must be ours and the
// other way round; every value it lists in the maker's group must be ours.
void CheckAgainstExiv2(const corvane_test::TempFolder& folder, const std::vector<CameraFile>& files, int step)
{
    std::string names;
    std::vector<size_t> sample;
    for (size_t i = 0; i < files.size(); i += static_cast<size_t>(step)) {
        sample.push_back(i);
        names += " " + files[i].name;
    }
    std::string output;
    if (bench::RunCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && exiv2 -PEIxgkycv" + names, &output) !=
        0)
        Fail(("exiv2 over the sample: " + output.substr(0, 400)).c_str());
    // Lines: file, tag, group, key, type, count, value.
    std::map<std::string, std::multimap<std::string, std::string>> theirs;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(at, end - at);
        at = end + 1;
        size_t p = 0;
        std::string field[6];
        for (int k = 0; k < 6; ++k) {
            while (p < line.size() && line[p] == ' ')
                ++p;
            const size_t q = line.find(' ', p);
            field[k] = line.substr(p, q == std::string::npos ? std::string::npos : q - p);
            p = q == std::string::npos ? line.size() : q;
        }
        // The value follows the count after two blanks.
        const std::string value = p + 2 <= line.size() ? Trim(line.substr(p + 2)) : std::string();
        const std::string& group = field[2];
        const std::string& type = field[4];
        if (field[0].empty() || group == "MakerNote" || field[1] == "0x927c" || field[1] == "0x9286")
            continue;
        // Only the IPTC texts: exiv2 formats dates and numbers its own way.
        if ((group == "Envelope" || group == "Application2") && type != "String")
            continue;
        theirs[field[0]].insert({group + " " + field[1], value});
    }
    int compared = 0, makerValues = 0;
    for (size_t i : sample) {
        const CameraFile& f = files[i];
        std::unique_ptr<OvkZTiffExif> e = ContainerFor(f.maker);
        if (e->ReadFile(f.path.c_str()) != kOvkOk)
            Fail("reading a sample file");
        const char* makerGroup = ExivMakerGroup(f.maker);
        std::multimap<std::string, std::string> ours = OurValues(*e, makerGroup);
        const std::multimap<std::string, std::string>& exiv = theirs[f.name];
        if (exiv.empty())
            Fail(("exiv2 lists nothing of " + f.name).c_str());
        for (const auto& t : exiv) {
            const std::string group = t.first.substr(0, t.first.find(' '));
            const bool standard = group == "Image" || group == "Thumbnail" || group == "Photo" || group == "Iop" ||
                                  group == "GPSInfo" || group == "Envelope" || group == "Application2";
            if (!standard && (!makerGroup || group != makerGroup))
                continue;
            bool found = false;
            auto range = ours.equal_range(t.first);
            for (auto o = range.first; o != range.second; ++o)
                if (o->second == t.second) {
                    ours.erase(o);
                    found = true;
                    break;
                }
            if (!found) {
                fprintf(stderr, "%s (%s): exiv2 has %s = \"%s\"\n", f.name.c_str(), bench::MakerName(f.maker),
                        t.first.c_str(), t.second.c_str());
                Fail("a value differs from exiv2's");
            }
            ++compared;
            if (!standard)
                ++makerValues;
        }
        for (const auto& o : ours) {
            const std::string group = o.first.substr(0, o.first.find(' '));
            if (makerGroup && group == makerGroup)
                continue;  // exiv2 splits some maker arrays into groups of their own
            if (group == "Photo" && (o.first == "Photo 0x927c" || o.first == "Photo 0x9286"))
                continue;
            fprintf(stderr, "%s: ours has %s = \"%s\", exiv2 not\n", f.name.c_str(), o.first.c_str(), o.second.c_str());
            Fail("a value exiv2 does not list");
        }
    }
    printf("check: %d values of %zu files equal to exiv2's (%d of them maker-note values)\n", compared, sample.size(),
           makerValues);
    if (makerValues == 0)
        Fail("no maker-note value compared");
}

using bench::Median;

}  // namespace metadata_read_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace metadata_read_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    const int count = argc > 1 ? atoi(argv[1]) : 2000;
    const int pairs = argc > 2 ? atoi(argv[2]) : 5;
    if (count < 10 || pairs < 5) {
        fprintf(stderr, "usage: bench_MetadataReadBench [files [pairs [stage repeats]]]\n");
        return 2;
    }
    // The program starts its text library before any panel shows a name.
    CBCT_TextLibrary::Start("en");
    corvane_test::TempFolder folder;
    const double made = Now();
    const std::vector<CameraFile> files = bench::MakeCameraFiles(folder, count, 97);
    size_t bytes = 0;
    int perMaker[8] = {}, big = 0, thumbs = 0, iptc = 0, icc = 0;
    for (const CameraFile& f : files) {
        bytes += f.bytes;
        ++perMaker[static_cast<int>(f.maker)];
        big += f.bigEndian;
        thumbs += f.thumbnailBytes > 0;
        iptc += f.iptcSets > 0;
        icc += f.icc;
    }
    printf("metadata from files: %d camera-like JPEGs, %.1f MB, made in %.1f s\n", count, bytes / 1e6, Now() - made);
    printf("  makers:");
    for (int m = 0; m < 8; ++m)
        printf(" %s %d", bench::MakerName(static_cast<Maker>(m)), perMaker[m]);
    printf("\n  big-endian %d, IFD1 thumbnail %d, IPTC %d, ICC %d\n", big, thumbs, iptc, icc);

    if (argc > 4) {
        const std::string stage = argv[3];
        // Only the parse from memory needs the heads (reading them all moves
        // 440 MB, which a profile of another stage would see).
        const std::vector<std::vector<uint8_t>> heads = stage == "parse" ? Heads(files)
                                                                         : std::vector<std::vector<uint8_t>>();
        std::vector<char> piece(OvkZStorageReadAhead::kDefaultPiece);
        double best = 1e9;
        for (int r = atoi(argv[4]); r > 0; --r) {
            const double start = Now();
            if (stage == "libsplit") {
                double split[kLibrarySplitCount] = {};
                int reads[4] = {}, ends[4] = {};
                SplitLibrary(files, split, reads, ends);
                for (int k = 0; k < kLibrarySplitCount; ++k)
                    printf("%-70s %7.1f us/file\n", kLibrarySplitNames[k], split[k] / count * 1e6);
                printf("  files read with 0, 1, 2, more underlying reads: %d %d %d %d\n", reads[0], reads[1], reads[2],
                       reads[3]);
                printf("  metadata ends within 8, 16, 32 kB, beyond: %d %d %d %d\n", ends[0], ends[1], ends[2],
                       ends[3]);
            }
            if (stage == "split") {
                double split[kSplitCount] = {};
                SplitPanels(files, split);
                for (int k = 0; k < kSplitCount; ++k)
                    printf("%-58s %7.1f us/file\n", kSplitNames[k], split[k] / count * 1e6);
            }
            if (stage == "all") {
                std::vector<FileResult> results;
                double stages[kStageCount] = {};
                ReadAll(files, &results, stages);
                for (int k = 0; k < kStageCount; ++k)
                    printf("  %-58s %7.1f us/file\n", kStageNames[k], stages[k] / count * 1e6);
            }
            for (size_t i = 0; i < files.size() && stage != "all" && stage != "split" && stage != "libsplit"; ++i) {
                const CameraFile& f = files[i];
                Sink sink;
                if (stage == "parse") {
                    std::unique_ptr<OvkZTiffExif> e = ContainerFor(f.maker);
                    (void)e->SetReadThumbnail(1);
                    OvkZStorageMemBrowse memory(heads[i].data(), static_cast<int>(heads[i].size()));
                    (void)e->Read(&memory);
                } else if (stage == "library") {
                    std::unique_ptr<OvkZTiffExif> e = ContainerFor(f.maker);
                    (void)e->SetReadThumbnail(1);
                    (void)e->ReadFile(f.path.c_str());
                } else if (stage == "floor") {
                    OneOpenRead(f.path.c_str());
                } else if (stage == "file") {
                    // The library's file stream alone: the path's state,
                    // the open and the head's one read.
                    OvkZStorageReadFile file;
                    if (file.Open(f.path.c_str()) == kOvkOk) {
                        int n = OvkZStorageReadAhead::kDefaultPiece;
                        (void)file.Read(piece.data(), &n);
                    }
                } else if (stage == "values") {
                    CBCT_FileData record(f.path.c_str());
                    (void)record.ReadExifData(1);
                } else if (stage == "list") {
                    (void)ListFile(f.path.c_str(), &sink);
                }
            }
            const double t = Now() - start;
            best = t < best ? t : best;
        }
        printf("%s: best %.3f s, %.1f us/file\n", stage.c_str(), best, best / count * 1e6);
        return 0;
    }

    CheckAgainstExiv2(folder, files, std::max(1, count / 120));

    // The values of a first (warming) pass are what every timed pass must
    // give.
    std::vector<FileResult> first, again;
    double stages[kStageCount] = {};
    ReadAll(files, &first, stages);
    const std::vector<std::vector<uint8_t>> heads = Heads(files);

    const std::string unixFolder = corvane_test::UnixPath(folder.Path());
    const std::string peer = "cd '" + unixFolder +
                             "' && s=$(date +%s%N); exiv2 -pa f*.jpg >/dev/null 2>&1; e=$(date +%s%N); echo $((e-s))";
    std::vector<double> ours, theirs, ratios, library, panel, floors, parses;
    std::vector<double> stageRuns[kStageCount];
    for (int p = 0; p < pairs; ++p) {
        double s[kStageCount] = {};
        const double start = Now();
        ReadAll(files, &again, s);
        ours.push_back(Now() - start);
        for (size_t i = 0; i < files.size(); ++i)
            if (again[i].library != first[i].library || again[i].panel != first[i].panel)
                Fail("a pass read other values than the first");
        double lib = 0, pan = 0;
        for (int k = 0; k < kStageCount; ++k) {
            stageRuns[k].push_back(s[k]);
            (k < kPanelValues ? lib : pan) += s[k];
        }
        library.push_back(lib);
        panel.push_back(pan);
        std::string output;
        if (bench::RunCommand(peer, &output, 3600u * 1000u) != 0)
            Fail(("exiv2 -pa: " + output).c_str());
        theirs.push_back(atof(output.c_str()) / 1e9);
        ratios.push_back(ours.back() / theirs.back());
        floors.push_back(OpenReadFloor(files));
        parses.push_back(ParseFromMemory(files, heads));
        printf("  pair %d: ours %.3f s, exiv2 -pa %.3f s, ratio %.2f\n", p + 1, ours.back(), theirs.back(),
               ratios.back());
    }
    auto line = [count](const char* what, const std::vector<double>& v) {
        printf("%-50s %8.3f s  %7.1f us/file  (range %.3f-%.3f)\n", what, Median(v), Median(v) / count * 1e6,
               *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    printf("\nmedians of %d pairs (ours and exiv2 alternating):\n", pairs);
    line("ours: library and panel, every file", ours);
    line("exiv2 -pa over the same files", theirs);
    printf("\nstages (medians):\n");
    for (int k = 0; k < kStageCount; ++k)
        line(kStageNames[k], stageRuns[k]);
    line("floor: one Win32 open, 64 kB read, close", floors);
    line("library: the containers' parse from memory", parses);
    std::vector<double> libraryRatios, panelRatios;
    for (int p = 0; p < pairs; ++p) {
        libraryRatios.push_back(library[static_cast<size_t>(p)] / theirs[static_cast<size_t>(p)]);
        panelRatios.push_back(panel[static_cast<size_t>(p)] / theirs[static_cast<size_t>(p)]);
    }
    auto ratio = [](const char* what, const std::vector<double>& v) {
        printf("ratio %-44s %.2f  (range %.2f-%.2f)\n", what, Median(v), *std::min_element(v.begin(), v.end()),
               *std::max_element(v.begin(), v.end()));
    };
    printf("\nour time / exiv2's (below 1: we are faster):\n");
    ratio("library and panel / exiv2 -pa", ratios);
    ratio("library alone / exiv2 -pa", libraryRatios);
    ratio("panel alone / exiv2 -pa", panelRatios);
    printf("goal: library and panel, ratio ours / exiv2 -pa below 1.00: %s\n",
           Median(ratios) < 1.0 ? "met" : "NOT met");
    return 0;
}
