// The per-file record read through the maker's metadata library (the full
// and the quick read), its IPTC sub-record, and the rewrites of the user
// comment, shooting date and orientation in the picture file.
#include "CBCT_FileData.h"

#include <memory>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "CBCT_Calc.h"
#include "CBCT_FileDataInternal.h"
#include "CBCT_JpegHead.h"
#include "OvkEExport.h"
#include "OvkEImageServer.h"
#include "OvkEServices.h"
#include "OvkETalExifLib.h"
#include "OvkNWholeImage.h"
#include "OvkZTiffExif.h"

namespace {
namespace cbct_file_data_exif {

using namespace CBCT_FileDataInternal;

const TextOf kTemperatures[] = {{3000, 20247}, {3300, 20248}, {3600, 20249}, {3900, 20250}, {4000, 20251},
                                {4300, 20252}, {4500, 20253}, {4800, 20254}, {5300, 20255}, {5500, 20256},
                                {6000, 20257}, {6500, 20258}, {6600, 20259}, {7500, 20260}};
const TextOf kPresetsAdjusted[] = {{0, 10506}, {256, 30132}, {257, 30133}, {258, 30134}, {259, 30135}};
const TextOf kPresetsShot[] = {{0, 10506},   {16, 20260},  {17, 20257}, {18, 20255}, {20, 20247},
                               {21, 20249},  {33, 20259},  {34, 20253}, {35, 20251}, {256, 30132},
                               {257, 30133}, {258, 30134}, {259, 30135}};

bool Integral(double v)
{
    return v == static_cast<double>(static_cast<long long>(v));
}

// The fine step of a white balance appended to its text.
void AppendStep(ITalImgProperty2* p2, int32_t adjusted, CString* text)
{
    int32_t raw = 0;
    if (p2->GetWhiteBalanceStep(adjusted, &raw) != 0)
        return;
    const int s = static_cast<int16_t>(raw & 0xFFFF);
    const CString unit = Text(10512), before = *text;
    if (s > 0)
        text->Format("%s +%d%s", static_cast<const char*>(before), s, static_cast<const char*>(unit));
    else if (s < 0)
        text->Format("%s %d%s", static_cast<const char*>(before), s, static_cast<const char*>(unit));
}

// A new Exif writer for the path, or null.
ITalExifWriter* NewWriter(const CString& path)
{
    const OvkETalExifApi* api = OvkEGetTalExifLib();
    void* made = nullptr;
    if (api == nullptr || api->exifWriterId == nullptr)
        return nullptr;
    if (api->createObject(api->exifWriterId, &made) != 0 || made == nullptr) {
        if (made != nullptr)
            static_cast<ITalUnknown*>(made)->Release();
        return nullptr;
    }
    ITalExifWriter* writer = static_cast<ITalExifWriter*>(made);
    if (writer->SetPath(path) != 0) {
        writer->Release();
        return nullptr;
    }
    return writer;
}

// The text of an IPTC data set's bytes.
CString IptcText(const OvkZIptcElem* elem)
{
    CString s;
    if (elem != nullptr && elem->GetData() != nullptr && elem->GetLength() > 0) {
        const char* data = reinterpret_cast<const char*>(elem->GetData());
        const void* end = memchr(data, 0, static_cast<size_t>(elem->GetLength()));
        const int n = end != nullptr ? static_cast<int>(static_cast<const char*>(end) - data) : elem->GetLength();
        // The bytes up to the first zero, as "%.*s" gives them, without
        // the formatting's two passes.
        s = CString(data, n);
    }
    return s;
}

// The library's shooting date as year, month, day, hour, minute, second;
// false when it gives none or one of year 0 (which is no date).
bool ShootFields(ITalImgProperty* p, int fields[6])
{
    char date[20];
    memset(date, 0, sizeof date);
    if (p->GetShootingDate(date) != 0)
        return false;
    date[19] = 0;
    const int at[6] = {0, 5, 8, 11, 14, 17};
    for (int i = 0; i < 6; ++i)
        fields[i] = atoi(date + at[i]);
    return fields[0] != 0;
}

// Opens the file for its date: from its head when that is a whole JPEG head
// (CBCT_FileData::ReadHead), else through the library's own read of the file.
bool OpenForShootDate(Opened* o, const CString& path, const std::vector<uint8_t>& head)
{
    const bool inHead = !head.empty() && CBCT_JpegHead::Length(head.data(), head.size()) > 0;
    return inHead ? o->OpenMemory(head.data(), static_cast<int32_t>(head.size())) : o->Open(path);
}

}  // namespace cbct_file_data_exif
}  // namespace

bool CBCT_FileData::ReadExifData(int full)
{
    return !m_path.IsEmpty() && ReadExifValues(full, nullptr, 0);
}

bool CBCT_FileData::ReadExifDataFromJpegHead(const void* head, int bytes)
{
    if (m_path.IsEmpty() || head == nullptr || bytes < 4 ||
        CBCT_JpegHead::Length(static_cast<const uint8_t*>(head), size_t(bytes)) <= 0)
        return false;
    return ReadExifValues(0, static_cast<const uint8_t*>(head), bytes);
}

bool CBCT_FileData::ReadExifValues(int full, const uint8_t* head, int bytes)
{
    using namespace cbct_file_data_exif;
    Opened o;
    if (!(head != nullptr ? o.OpenMemory(head, bytes) : o.Open(m_path))) {
        o.Release();
        // A file the library opened exists; only one it could not open is
        // looked for (a missing file reads nothing).
        if (head == nullptr && ::GetFileAttributesA(m_path) == INVALID_FILE_ATTRIBUTES)
            return false;
        // Without Exif: the engine tells the size and depth. A quick read
        // (lists of thousands of files) takes the size from the picture's
        // header and decodes nothing.
        m_nFileType = CBCT_Calc::CheckFileType(m_path);
        long depth = 0;
        if (head != nullptr) {
            int w = 0, h = 0;
            if (CBCT_JpegHead::FrameSize(head, size_t(bytes), &w, &h)) {
                m_nWidth = w;
                m_nHeight = h;
            } else {
                m_nWidth = m_nHeight = 0;
            }
        } else if (full != 1) {
            const OvkNSize size = OvkNGetImageFileSize(m_path, nullptr, nullptr);
            m_nWidth = size.width;
            m_nHeight = size.height;
        } else if (int32_t colour = 0, marker = 0, w = 0, h = 0;
                   OvkEGetJpegFrame(m_path, &colour, &marker, &w, &h) == 0 && colour != 0 && w > 0 && h > 0) {
            // A JPEG's frame header tells its size, and the engine gives
            // every JPEG it reads 4 bytes a pixel: no need to decode the
            // picture (a second for a camera picture).
            m_nWidth = w;
            m_nHeight = h;
            depth = 32;
        } else {
            std::unique_ptr<OvkEImageServerTccb> image(
                Tal_OvkETalvorn_Read(static_cast<const char*>(m_path), nullptr, 0, 1, -2, 0, nullptr));
            if (image) {
                OvkZRect r;
                image->GetBounds(&r);
                m_nWidth = r.right - r.left;
                m_nHeight = r.bottom - r.top;
                depth = image->GetBytesPerPixel() * 8;
            }
        }
        m_strDisplay[21].Format("%d x %d", m_nWidth, m_nHeight);
        static const TextOf kDepths[] = {{1, 10522},  {2, 10521},  {4, 10520}, {8, 10516},
                                         {16, 10515}, {24, 10514}, {32, 10514}};
        m_strDisplay[25] = OrNone(Lookup(kDepths, static_cast<int>(depth)));
        static const TextOf kFormats[] = {{1, 15000},  {2, 15001},  {4, 15002},   {8, 15003},  {16, 15004},
                                          {32, 15006}, {64, 15007}, {128, 15008}, {256, 15009}};
        const CString format = Lookup(kFormats, m_nFileType);
        if (!format.IsEmpty())
            m_strDisplay[20] = format;
        return true;
    }
    o.OpenHelpers();
    ITalImgProperty* p = o.p;
    ITalImgProperty2* p2 = o.p2;
    const CString biasUnit = Text(30264), fPrefix = Text(10505), mm = Text(10511), timeUnit = Text(30078);
    int32_t mask = 0;
    const bool hasMask = p2->GetMakerValue(kTalMakerEditedMask, &mask) == 0;
    if (!hasMask)
        mask = 0;

    m_strDisplay[1] = GetModelName(p, o.op);
    if (full == 1) {
        m_strDisplay[20] = GetFileFormat(p);
        m_strDisplay[2] = GetCameraID(p);
        m_strDisplay[3] = GetLensInfo(p2, p, o.op, o.path);
        uint32_t fn = 0, fd = 0;
        if (p->GetFocalLength(&fn, &fd) != 0) {
            m_strDisplay[27] = kNone;
            m_strDisplay[4] = kNone;
        } else {
            const double focal = fd != 0 ? static_cast<double>(fn) / fd : 0.0;
            if (fn == 0 || fd == 0)
                m_strDisplay[27] = kNone;
            else
                m_strDisplay[27].Format("%.1f%s", focal, static_cast<const char*>(mm));
            uint32_t dn = 0, dd = 0;
            if (p->GetSensorDiagonal(&dn, &dd) != 0) {
                m_strDisplay[4] = kNone;
            } else if (dn != 0 && dd != 0 && focal != 0.0) {
                const double diagonal = static_cast<double>(dn) / dd;
                m_strDisplay[4].Format("%.1f%s", focal * 43.2 / diagonal, static_cast<const char*>(mm));
            } else {
                m_strDisplay[4] = kNone;
            }
        }
        m_strDisplay[8] = GetFlashMode(p2, p);
        m_strDisplay[10] = GetSaturation(p2, o.op, o.path);
        m_strDisplay[11] = GetContrast(p2, o.op, o.path);
        m_strDisplay[12] = GetSharpness(p2, o.op, o.path);
        m_strDisplay[14] = GetExposureMode(p2, p);
        m_strDisplay[15] = GetMeteringMode(p2, o.op, o.path);
        m_strDisplay[17] = GetFocusMode(p2);
        m_strDisplay[18] = GetMacroMode(p);
        m_strDisplay[19] = GetDriveMode(p2);
        m_strDisplay[24] = GetUserComment(p);
        GetNoiseReductionMode(p2);
        m_strDisplay[21] = GetPixels(p);
        m_strDisplay[25] = GetColorDepth(p, 0);
    } else {
        int32_t w = 0, h = 0;
        if (p->GetImageSize(&w, &h) == 0) {
            m_nWidth = m_nQuickWidth = w;
            m_nHeight = m_nQuickHeight = h;
        }
        m_strDisplay[20] = GetFileFormat(p);
    }

    // Both depths.
    m_strDisplay[13] = GetColorSpace(p2, p, o.op, o.path);

    TakeShootDate(p);

    uint32_t n = 0, d = 0;
    if (p->GetExposureTime(&n, &d) == 0) {
        CString t;
        const char* unit = timeUnit;
        if (n == 0 || d == 0) {
            t = kNone;
        } else if (n > d) {
            const double v = static_cast<double>(n) / d;
            if (Integral(v))
                t.Format("%d %s", static_cast<int>(v), unit);
            else
                t.Format("%.1f %s", v, unit);
        } else if (n < d) {
            const double v = static_cast<double>(d) / n;
            if (Integral(v))
                t.Format("1/%d %s", static_cast<int>(v), unit);
            else
                t.Format("1/%.1f %s", v, unit);
        } else {
            t.Format("%d %s", 1, unit);
        }
        m_strDisplay[5] = t;
        m_strExposureTime = t;
    }

    if (p->GetFNumber(&n, &d) != 0) {
        m_strDisplay[6] = kNone;
    } else {
        CString t;
        if (n == 0 || d == 0) {
            t = Text(10542);
        } else {
            const double v = static_cast<double>(n) / d;
            t.Format(Integral(v) ? "%s%.0f" : "%s%.1f", static_cast<const char*>(fPrefix), v);
        }
        m_strDisplay[6] = t;
        m_strAperture = t;
    }

    int32_t bn = 0, bd = 0;
    CString bias;
    if (p->GetExposureBias(&bn, &bd) != 0)
        bias = kNone;
    else if (bd == 0)
        bias.Format("0.0 %s", static_cast<const char*>(biasUnit));
    else if (static_cast<double>(bn) / bd > 0)
        bias.Format("+%.1f %s", static_cast<double>(bn) / bd, static_cast<const char*>(biasUnit));
    else
        bias.Format("%.1f %s", static_cast<double>(bn) / bd, static_cast<const char*>(biasUnit));
    m_strDisplay[7] = bias;
    m_strExposureBias = bias;

    // White balance: the mask's two low bits choose the source.
    m_strDisplay[9].Empty();
    CString wb = kNone;
    const int source = mask & 3;
    if (source == 1) {
        int32_t w = 0, preset = 0;
        if (p2->GetWhiteBalanceTemperature(1, &w) == 0) {
            w &= 0xFFFF;
            if (w == 0)
                wb = OrNone(p2->GetWhiteBalancePreset(1, &preset) == 0 ? Lookup(kPresetsAdjusted, preset & 0xFFFF)
                                                                       : CString());
            else
                wb = OrNone(Lookup(kTemperatures, w));
        }
        AppendStep(p2, 1, &wb);
    } else if (source == 0) {
        int32_t preset = 0, t = 0;
        const bool hasPreset = p2->GetWhiteBalancePreset(0, &preset) == 0;
        preset &= 0xFFFF;
        if (hasPreset)
            wb = OrNone(Lookup(kPresetsShot, preset));
        if (wb == kNone && p2->GetWhiteBalanceTemperature(0, &t) == 0) {
            t &= 0xFFFF;
            if (t == 0)
                wb = OrNone(hasPreset && (preset == 0 || (preset >= 256 && preset <= 259))
                                ? Lookup(kPresetsAdjusted, preset)
                                : CString());
            else
                wb = OrNone(Lookup(kTemperatures, t));
        }
        if (wb != kNone)
            AppendStep(p2, 0, &wb);
    } else if (source == 2) {
        wb = Text(20030);
    }
    if (source != 3) {
        m_strDisplay[9] = wb;
        m_strWhiteBalance = wb;
    }

    int32_t iso = 0;
    if (p->GetIsoSpeed(&iso) == 0) {
        m_strDisplay[16].Format("%d", iso & 0xFFFF);
        m_strIso = m_strDisplay[16];
    }
    int32_t orientation = 0;
    if (p->GetOrientation(&orientation) == 0)
        m_nOrientation = orientation & 0xFFFF;

    int32_t a = 0, b = 0;
    if (p2->GetEditedPair(&a, &b) == 0 && a != 0 && a != b)
        m_nEdited = 1;
    if (m_nEdited == 0)
        m_nEdited = hasMask && (mask & 0xFFFF) != 0 ? 1 : 0;
    return true;
}

void CBCT_FileData::TakeShootDate(ITalImgProperty* p)
{
    using namespace cbct_file_data_exif;
    // No date, or one of year 0: the record keeps what it held and says it
    // has none.
    int f[6];
    if (!ShootFields(p, f)) {
        m_nHasShootDate = 0;
        return;
    }
    m_ShootDate.SetDateTime(f[0], f[1], f[2], f[3], f[4], f[5]);
    m_strShootDate = CBCT_Calc::GetSystemFormatTime(&m_ShootDate, 0, 0);
    m_strDisplay[23] = CBCT_Calc::GetTimeString(&m_ShootDate, 3, -1);
    if (m_strShootDate.IsEmpty()) {
        m_strShootDate = kNone;
        m_strDisplay[23] = kNone;
        m_nHasShootDate = 0;
    } else {
        m_nHasShootDate = 1;
    }
}

bool CBCT_FileData::ReadShootDate()
{
    if (m_path.IsEmpty())
        return false;
    std::vector<uint8_t> head;
    ReadHead(m_path, &head);
    return ReadShootDate(head);
}

void CBCT_FileData::ReadHead(const char* path, std::vector<uint8_t>* head)
{
    // A JPEG's date lies in its head (up to the start of scan): one open and
    // one read (two for a long head), parsed from memory as the thumbnail
    // worker parses it.
    head->clear();
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        ReadHead(file, head);
        ::CloseHandle(file);
    }
}

void CBCT_FileData::ReadHead(HANDLE file, std::vector<uint8_t>* head)
{
    // The date is read from memory only when the whole head is there
    // (OpenForShootDate), so the second read is asked for by the head's own
    // end, not by the frame header as the thumbnail worker's read is: a head
    // whose frame header lies in the first piece and its start of scan past
    // it would otherwise go to the library's own read, a second open. Under
    // Wine the second read costs no server call (the handle's file is known
    // from the first), the open does.
    const DWORD first = 16 * 1024, most = 128 * 1024;
    DWORD got = 0;
    head->resize(first);
    if (!::ReadFile(file, head->data(), first, &got, nullptr))
        got = 0;
    head->resize(got);
    if (got < first || CBCT_JpegHead::Length(head->data(), head->size()) != 0)
        return;
    DWORD more = 0;
    head->resize(most);
    if (!::ReadFile(file, head->data() + got, most - got, &more, nullptr))
        more = 0;
    head->resize(got + more);
}

bool CBCT_FileData::ReadShootDate(const std::vector<uint8_t>& head)
{
    using namespace cbct_file_data_exif;
    if (m_path.IsEmpty())
        return false;
    // Other files, and a JPEG whose head is not whole in what was read, go
    // through the library's own read of the file.
    Opened o;
    if (!OpenForShootDate(&o, m_path, head))
        return false;
    TakeShootDate(o.p);
    return true;
}

bool CBCT_FileData::ReadShootTime(const char* path, const std::vector<uint8_t>& head, SYSTEMTIME* shot)
{
    using namespace cbct_file_data_exif;
    Opened o;
    int f[6];
    if (path == nullptr || *path == 0 || !OpenForShootDate(&o, path, head) || !ShootFields(o.p, f))
        return false;
    // As TakeShootDate: a date whose text cannot be made is no date.
    COleDateTime date;
    date.SetDateTime(f[0], f[1], f[2], f[3], f[4], f[5]);
    return date.GetAsSystemTime(*shot) && !CBCT_Calc::GetSystemFormatTime(&date, 0, 0).IsEmpty();
}

void CBCT_FileData::ReadIPTCInfo(OvkZTiffExif* exif)
{
    using namespace cbct_file_data_exif;
    m_IPTC.ClearData();
    if (exif == nullptr)
        return;
    // The container's own records, looked at in place (no copy of them).
    const OvkZIptcRecord* record = exif->GetIptcRecords();
    if (record == nullptr)
        return;
    struct Single {
        uint8_t dataSet;
        CString* field;
    };
    CBCT_IPTCData& i = m_IPTC;
    const Single singles[] = {{5, &i.m_strObjectName},
                              {80, &i.m_strByLine},
                              {85, &i.m_strByLineTitle},
                              {120, &i.m_strCaption},
                              {122, &i.m_strWriter},
                              {116, &i.m_strCopyright},
                              {15, &i.m_strCategory},
                              {55, &i.m_strDateCreated},
                              {90, &i.m_strCity},
                              {95, &i.m_strProvinceState},
                              {101, &i.m_strCountry},
                              {110, &i.m_strCredit},
                              {115, &i.m_strSource},
                              {105, &i.m_strHeadline},
                              {40, &i.m_strSpecialInstructions},
                              {103, &i.m_strTransmissionReference}};
    for (const Single& s : singles)
        if (const OvkZIptcElem* elem = record->FindIptcElem(2, s.dataSet))
            *s.field = IptcText(elem);
    for (int k = 0; k < record->GetNumContainers(); ++k) {
        const OvkZIptcElem* elem = record->GetElem(k);
        if (elem == nullptr || elem->GetRecord() != 2)
            continue;
        if (elem->GetDataSet() == 25 && i.m_Keywords.GetSize() < 10)
            i.m_Keywords.Add(IptcText(elem));
        else if (elem->GetDataSet() == 20 && i.m_SupplementalCategories.GetSize() < 10)
            i.m_SupplementalCategories.Add(IptcText(elem));
    }
    if (const OvkZIptcElem* urgency = record->FindIptcElem(2, 10))
        i.m_nUrgency = atoi(IptcText(urgency));
}

BOOL CBCT_FileData::ChangeExifComment(CString comment)
{
    if (m_path.IsEmpty())
        return FALSE;
    if (comment.GetLength() >= 117)
        comment = comment.Left(117);
    ITalExifWriter* writer = cbct_file_data_exif::NewWriter(m_path);
    const bool written = writer != nullptr && writer->WriteUserComment(comment, 0) == 0;
    OvkETalRelease(writer);
    if (written)
        ChangeExifCommentData(comment);
    return written ? TRUE : FALSE;
}

BOOL CBCT_FileData::ChangeExifShootDate(COleDateTime* date)
{
    if (m_path.IsEmpty() || date == nullptr || date->GetStatus() != COleDateTime::valid)
        return FALSE;
    char buffer[20];
    memset(buffer, 0, sizeof buffer);
    const int fields[6] = {date->GetYear(), date->GetMonth(),  date->GetDay(),
                           date->GetHour(), date->GetMinute(), date->GetSecond()};
    static const int kOffsets[7] = {0, 5, 8, 11, 14, 17, 20};
    for (int k = 0; k < 6; ++k)
        snprintf(buffer + kOffsets[k], static_cast<size_t>(kOffsets[k + 1] - kOffsets[k]), "%d", fields[k]);
    ITalExifWriter* writer = cbct_file_data_exif::NewWriter(m_path);
    const bool written = writer != nullptr && writer->WriteShootingDate(buffer) == 0;
    OvkETalRelease(writer);
    if (written)
        ChangeExifShootDateData(date);
    return written ? TRUE : FALSE;
}

BOOL CBCT_FileData::ChnageExifRotational(int angle)
{
    using namespace cbct_file_data_exif;
    if (m_path.IsEmpty())
        return FALSE;
    int32_t current = 0;
    {
        Opened o;
        // An orientation that cannot be read is not rewritten.
        if (!o.Open(m_path) || o.p->GetOrientation(&current) != 0)
            return FALSE;
    }
    const int from = current & 0xFFFF;
    int column;
    if (angle == 90)
        column = 0;
    else if (angle == 180 || angle == -180)
        column = 1;
    else if (angle == 270 || angle == -90)
        column = 2;
    else {
        // Nothing to turn by; the record still learns the file's value.
        m_nOrientation = from;
        return FALSE;
    }
    static const int kTurned[4][4] = {{1, 6, 3, 8}, {3, 8, 1, 6}, {6, 3, 8, 1}, {8, 1, 6, 3}};
    int to = from;
    for (const auto& row : kTurned)
        if (row[0] == (from == 0 ? 1 : from))
            to = row[1 + column];
    if (to == from) {
        // A mirrored orientation stays as it is, in the file and the record.
        m_nOrientation = from;
        return TRUE;
    }
    ITalExifWriter* writer = NewWriter(m_path);
    const bool written = writer != nullptr && writer->WriteOrientation(to) == 0;
    OvkETalRelease(writer);
    if (written)
        m_nOrientation = to;
    return written ? TRUE : FALSE;
}

void CBCT_FileData::ChangeExifCommentData(CString comment)
{
    SetExifInfo(24, comment);
}

void CBCT_FileData::ChangeExifShootDateData(COleDateTime* date)
{
    using namespace cbct_file_data_exif;
    if (date == nullptr)
        return;
    m_ShootDate = *date;
    m_strShootDate = OrNone(CBCT_Calc::GetSystemFormatTime(&m_ShootDate, 0, 0));
    m_strDisplay[23] = OrNone(CBCT_Calc::GetTimeString(&m_ShootDate, 3, -1));
}
