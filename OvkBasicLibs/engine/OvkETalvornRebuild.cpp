// Rebuilding an edit-parameter file into its edited picture: the stored
// thumbnail or preview, or the raw picture developed again, filtered with
// the stored settings, captioned with the stored text layer and trimmed.
#include "OvkETalvorn.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "OvkEFilterPipeline.h"
#include "OvkEExport.h"
#include "OvkEFix.h"
#include "OvkEImageServer.h"
#include "OvkETalvornEditFile.h"
#include "OvkETalvornParams.h"
#include "OvkZBSStyledText.h"
#include "OvkZLayer.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExif.h"

namespace {
namespace ovke_talvorn_rebuild {

// Turns the stored edit settings into a finished picture. OvkETalvorn_ReadTEF reads the stored
// sets, then either returns a stored picture as it is or develops the raw data and runs it through
// filter, text and trim, in that order. The text step breaks its lines in OvkEBreakTextLines,
// which measures through LineFits, and places them with OvkETalvornTextPosition. The service table
// and code page are shared by the text functions and loaded at each use; the table is held by
// pointer, so it must outlive those calls.
std::atomic<const OvkETextLayerServices*> g_services{nullptr};
std::atomic<uint32_t> g_codePage{CP_ACP};

const char kLineBreak[] = "\r\n";
const int32_t kPlaceholders = 24;

// The Exif orientation of the file as an angle: 3 gives 180, 6 gives 90,
// 8 gives 270, anything else 0.
int32_t ExifAngle(const char* path)
{
    OvkZTiffExif exif;
    int orientation = 1;
    // Tag 274 is the orientation. A file that cannot be read or lacks the tag counts as upright,
    // as do the mirrored orientations 2, 4, 5 and 7.
    if (exif.ReadFile(path) != kOvkOk || exif.GetTagInteger(&orientation, 0, 274) != kOvkOk)
        return 0;
    switch (orientation) {
    case 3:
        return 180;
    case 6:
        return 90;
    case 8:
        return 270;
    default:
        return 0;
    }
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to)
{
    // An empty search text matches at every position, so the loop below would not end.
    if (from.empty())
        return;
    // The search goes on behind the inserted text, so a value holding its own caption is not
    // replaced again: with "a" to "aa", "ba" becomes "baa" and the search resumes at 3.
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

// Reaches LineFits through the void pointer of OvkEBreakTextLines. The style is borrowed and must
// outlive the breaking.
struct FitContext {
    OvkZRect area;
    const OvkZTextStyle* style;
    unsigned char alpha;
};

bool LineFits(void* context, const char* line)
{
    const FitContext* c = static_cast<const FitContext*>(context);
    OvkZStringList one;
    one.AddTail(line);
    const OvkETextLayerServices* services = g_services.load();
    const int fits = services != nullptr && services->fits != nullptr
                         ? services->fits(c->area, *c->style, one, c->alpha)
                         : OvkETextFitsWidth(c->area, *c->style, one, c->alpha);
    return fits != 0;
}

// The largest cut of the first length bytes of text at a character boundary
// whose line fits; at least one whole character.
size_t FittingCut(const std::string& text, size_t length, bool (*fits)(void*, const char*), void* context)
{
    // The character boundaries up to length.
    std::vector<size_t> boundaries;
    const UINT codePage = g_codePage.load();
    // A lead byte takes the next byte with it unless it ends the text. A one-byte and then a
    // two-byte character give the boundaries 1 and 3.
    for (size_t i = 0; i < length;) {
        const bool lead = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[i])) != 0 && i + 1 < text.size();
        i += lead ? 2 : 1;
        boundaries.push_back(i > length ? length : i);
    }
    // Tries the longest cut first, so the line loses no more characters than it must.
    for (size_t k = boundaries.size(); k-- > 0;) {
        if (fits(context, text.substr(0, boundaries[k]).c_str()))
            return boundaries[k];
    }
    // Not even one character fits: it is taken alone, so that the text
    // always moves on.
    return boundaries.empty() ? 0 : boundaries[0];
}

}  // namespace ovke_talvorn_rebuild
}  // namespace

void OvkESetTextLayerServices(const OvkETextLayerServices* services)
{
    using namespace ovke_talvorn_rebuild;
    g_services.store(services);
}

void OvkESetTextCodePage(uint32_t codePage)
{
    using namespace ovke_talvorn_rebuild;
    g_codePage.store(codePage);
}

int OvkETextFitsWidth(const OvkZRect& area, const OvkZTextStyle& style, const OvkZStringList& lines,
                      unsigned char alpha)
{
    const unsigned char opacity = alpha;
    OvkZBSStyledText* text = Tal_OvkE_CreateBSText(lines, style, opacity);
    if (text == nullptr)
        return 0;
    // The text is laid out in tenths of a pixel, so the scale must be set before the extent is
    // compared with the area.
    OvkZZoomTransform tenth;
    if (tenth.SetScale(0.1, 0, 0) != kOvkOk)
        tenth = OvkZZoomTransform();
    text->SetPlacement(tenth, nullptr);
    OvkZRect extent;
    text->GetRect(&extent, nullptr);
    delete text;
    // The comparison is strict: in an area from 100 to 400 an extent of 299 fits and one of 300
    // does not.
    return extent.Width() < area.right - area.left ? 1 : 0;
}

// Breaks at the stored line breaks first, then wherever a line is too wide, and appends to out
// without clearing it. When three characters fit, "abcde\r\nf" gives "abc", "de" and "f". Empty
// lines between breaks are kept; a break at the very end adds no further line.
void OvkEBreakTextLines(const char* source, bool (*fits)(void* context, const char* line), void* context,
                        OvkZStringList* out)
{
    using namespace ovke_talvorn_rebuild;
    if (source == nullptr || fits == nullptr || out == nullptr)
        return;
    std::string text(source);
    for (size_t p = text.find(kLineBreak); p != std::string::npos; p = text.find(kLineBreak)) {
        const size_t cut = p == 0 || fits(context, text.substr(0, p).c_str()) ? p : FittingCut(text, p, fits, context);
        out->AddTail(text.substr(0, cut).c_str());
        // A line used up to its break takes the two break bytes with it; after a shorter cut the
        // rest is examined again. FittingCut yields at least one character here, so the loop ends.
        text.erase(0, cut == p ? p + 2 : cut);
    }
    while (!text.empty()) {
        if (fits(context, text.c_str())) {
            out->AddTail(text.c_str());
            break;
        }
        const size_t cut = FittingCut(text, text.size(), fits, context);
        out->AddTail(text.substr(0, cut).c_str());
        text.erase(0, cut);
    }
}

// Carries the trim into the turned frame, which must start at 0,0 because just its right and
// bottom are read. For a frame of 300 by 400 and a trim of (10, 20, 110, 70), 90 degrees gives
// (230, 10, 280, 110), 180 gives (190, 330, 290, 380) and 270 gives (20, 290, 70, 390).
OvkZRect OvkETalvornMapTrim(const OvkZRect& trim, int32_t exifAngle, const OvkZRect& frame, int32_t flip)
{
    const int32_t X = frame.right, Z = frame.bottom;
    const int32_t l = trim.left, t = trim.top, r = trim.right, b = trim.bottom;
    OvkZRect m = trim;
    switch (exifAngle) {
    case 90:
        m = OvkZRect(X - b, l, X - t, r);
        break;
    case 180:
        m = OvkZRect(X - r, Z - b, X - l, Z - t);
        break;
    case 270:
        m = OvkZRect(t, Z - r, b, Z - l);
        break;
    default:
        break;
    }
    // A half turn within the frame, which exchanges the results of the two quarter turns: the 90
    // degree rectangle of the example becomes (20, 290, 70, 390), the one for 270.
    if ((exifAngle == 90 || exifAngle == 270) && (flip == 1 || flip == 2))
        m = OvkZRect(X - m.right, Z - m.bottom, X - m.left, Z - m.top);
    return m;
}

// Codes 0 to 8 count a three by three grid row by row, so 5 is the right column of the middle row.
// Code 9, or a mode of 10 and more, takes the stored position and ignores the area. w is in tenths
// of a pixel, hp in pixels.
OvkZPoint OvkETalvornTextPosition(int32_t insertMode, const OvkZRect& area, int32_t w, int32_t hp, int32_t spaceWidth,
                                  int32_t spaceHeight, int32_t textLeft, int32_t textTop)
{
    if (insertMode / 10 != 0)
        return OvkZPoint(textLeft, textTop);
    const int32_t code = insertMode % 10;
    if (code == 9)
        return OvkZPoint(textLeft, textTop);
    const int32_t column = code % 3, row = code / 3;
    int32_t x = 0, y = 0;
    // w / 20 is half the width in pixels, w / 10 the whole. In an area from 0 to 1000, with w at
    // 2000 and a space of 10, the columns start at 10, 400 and 790.
    if (column == 0)
        x = area.left + spaceWidth;
    else if (column == 1)
        x = (area.right - area.left) / 2 + area.left - w / 20;
    else
        x = area.right - spaceWidth - w / 10;
    if (row == 0)
        y = area.top + spaceHeight;
    else if (row == 1)
        y = (area.bottom - area.top) / 2 + area.top - hp / 2;
    else
        y = area.bottom - spaceHeight - hp;
    return OvkZPoint(x, y);
}

namespace {
namespace ovke_talvorn_rebuild {

// The text layer of the stored settings drawn over image: a new image, or
// null when the fixing fails.
OvkEImageServerTccb* DrawTextLayer(OvkEImageServerTccb* image, const OvkETalvornAppSettingParam& s, const char* path,
                                   const OvkZRect& area)
{
    // 1. Style.
    OvkZTextStyle style;
    const OvkZString face = s.GetFontFace();
    style.SetFaceName(face);
    style.SetValue1(s.GetTextRed());
    style.SetValue2(s.GetTextGreen());
    style.SetValue3(s.GetTextBlue());
    style.SetBold(s.GetFontWeight() != 400 ? 1 : 0);
    style.SetItalic(s.GetFontItalic());
    style.SetSize(s.GetFontSize());
    const unsigned char shadow = s.GetTextShadow();
    const unsigned char alpha = s.GetTextAlpha();

    // 2. Text with its placeholders filled.
    std::string text;
    std::unique_ptr<OvkZStringList> stored(s.GetTextLines());
    for (int i = 0; stored != nullptr && i < stored->GetCount(); ++i) {
        if (i > 0)
            text += kLineBreak;
        text += static_cast<const char*>(stored->GetAt(i));
    }
    // Placeholders are filled before the lines are broken, because the values change the widths.
    // The numbers run in order over the same text, so a value put in early can hold the caption of
    // a later number and is then replaced too.
    const OvkETextLayerServices* services = g_services.load();
    if (services != nullptr && services->caption != nullptr && services->value != nullptr)
        for (int32_t n = 0; n < kPlaceholders; ++n) {
            OvkZString caption, value;
            if (services->caption(n, &caption) && caption.GetLength() > 0 && services->value(n, path, &value))
                ReplaceAll(&text, static_cast<const char*>(caption), static_cast<const char*>(value));
        }

    // 4. Lines that fit the area.
    FitContext context = {area, &style, alpha};
    OvkZStringList lines;
    OvkEBreakTextLines(text.c_str(), LineFits, &context, &lines);

    // 5. Text objects.
    std::unique_ptr<OvkZBSStyledText> object(Tal_OvkE_CreateBSText(lines, style, alpha));
    if (object == nullptr)
        return nullptr;
    std::unique_ptr<OvkZBSStyledText> shade;
    if (shadow != 0) {
        OvkZTextStyle dark(style);
        dark.SetValue1(0);
        dark.SetValue2(0);
        dark.SetValue3(0);
        shade.reset(Tal_OvkE_CreateBSText(lines, dark, alpha));
    }
    // 6. Size in tenths of a pixel.
    OvkZRect bounds;
    // Measured before a placement is set, so in tenths: bounds of 2000 by 250 give w 2000 and hp
    // 25.
    object->GetRect(&bounds, nullptr);
    const int32_t w = bounds.Width(), hp = bounds.Height() / 10;
    // 7. Position.
    const OvkZPoint at = OvkETalvornTextPosition(s.GetInsertMode(), area, w, hp, s.GetSpaceWidth(), s.GetSpaceHeight(),
                                                 s.GetTextLeft(), s.GetTextTop());
    // 8. Placement.
    OvkZZoomTransform placement;
    if (placement.SetScale(0.1, at) != kOvkOk)
        placement = OvkZZoomTransform();
    object->SetPlacement(placement, nullptr);
    if (shade != nullptr) {
        OvkZZoomTransform offset;
        if (offset.SetScale(0.1, OvkZPoint(at.x + 2, at.y + 2)) != kOvkOk)
            offset = OvkZZoomTransform();
        shade->SetPlacement(offset, nullptr);
    }
    // 9. The layer: the shadow below the text.
    OvkZLayer layer;
    // Objects go in at the end, so the shadow must come first. A successful insert hands the
    // object to the layer, hence the release; a refused one stays with its pointer and is freed
    // here.
    if (shade != nullptr &&
        layer.InsertObject(shade.get(), OvkZLayer::kLast, nullptr, nullptr, false, nullptr) == kOvkOk)
        static_cast<void>(shade.release());
    if (layer.InsertObject(object.get(), OvkZLayer::kLast, nullptr, nullptr, false, nullptr) == kOvkOk)
        static_cast<void>(object.release());
    // 10.
    return Tal_OvkE_FixLayer(image, &layer);
}

}  // namespace ovke_talvorn_rebuild
}  // namespace

// The caller owns the returned image. The stored development is used when the stored settings ask
// for it, otherwise the caller's. Text is drawn from settingOut: without it there is none, and
// when the stored settings cannot be read, the values the caller passed in are used.
OvkEImageServerTccb* OvkETalvorn_ReadTEF(const char* path, OvkETalvornDevelopParameter* develop,
                                         OvkETalvornFilterParameter* filterOut, OvkETalvornAppSettingParam* settingOut,
                                         uint8_t thumbnail, uint8_t upright, int32_t format, uint8_t preview,
                                         OvkZProgress* progress, int32_t drawText)
{
    // 1. Extension.
    if (path == nullptr)
        return nullptr;
    const OvkZString extension = OvkZPath::GetFileExt(path, false);
    if (OvkZMbcs::CompareNoCase(extension, "TEF") != 0 && OvkZMbcs::CompareNoCase(extension, "TSF") != 0)
        return nullptr;
    // A file that is not there has nothing to rebuild, not even an empty
    // stored picture.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return nullptr;

    // 2. The stored sets.
    OvkETalvornDevelopParameter storedDevelop;
    OvkETalvornFilterParameter storedFilter;
    OvkETalvornAppSettingParam storedSetting;
    static_cast<void>(storedDevelop.SetOutputMode(2));
    OvkZTccbSection* section = OvkEGetDefaultSection();
    if (section == nullptr)
        return nullptr;
    static_cast<void>(OvkETalvornEditFile::ReadDevelop(path, &storedDevelop));
    const OvkZResult filterRead = OvkETalvornEditFile::ReadFilter(path, &storedFilter);
    const OvkZResult settingRead = OvkETalvornEditFile::ReadSetting(path, &storedSetting);

    // 3, 4.
    const OvkETalvornDevelopParameter* chosen = storedSetting.GetRawApply() != 0 ? &storedDevelop : develop;
    if (filterOut != nullptr && filterRead == kOvkOk)
        static_cast<void>(filterOut->Assign(storedFilter));
    if (settingOut != nullptr && settingRead == kOvkOk)
        static_cast<void>(settingOut->Assign(storedSetting));

    // 5. A stored picture: only the one asked for is read.
    if (thumbnail != 0 || preview != 0) {
        // A stored picture is returned without filter, text or trim, and the thumbnail wins when
        // both are asked for.
        OvkZTccb* stored = section->CreateTccb(4, nullptr, 0);
        // Frees the buffer on every way out of this block, success included, so the image must
        // hold the picture in its own right after SetBuffer.
        struct Owned {
            OvkZTccb*& buffer;
            ~Owned() { OvkEFreeBuffer(buffer); }
        } owned{stored};
        if (stored == nullptr)
            return nullptr;
        static_cast<void>(thumbnail != 0 ? OvkETalvornEditFile::ReadThumbnail(path, stored)
                                         : OvkETalvornEditFile::ReadPreview(path, stored));
        OvkEImageServerTccb* image = new (std::nothrow) OvkEImageServerTccb;
        if (image == nullptr)
            return nullptr;
        if (image->SetBuffer(stored, nullptr, nullptr, nullptr) != kOvkOk) {
            delete image;
            return nullptr;
        }
        return image;
    }

    // 6. Development.
    std::unique_ptr<OvkEImageServerTccb> developed(OvkETalvorn::ReadTRF(path, chosen, 0, upright, format, 0, progress));
    if (developed == nullptr)
        return nullptr;

    // 7. Geometry.
    uint8_t trimOn = 0;
    OvkZRect trim;
    static_cast<void>(storedFilter.GetTrimming(&trimOn, &trim));
    const int32_t exifAngle = ovke_talvorn_rebuild::ExifAngle(path);
    OvkZRect bounds;
    developed->GetBounds(&bounds);
    const int32_t W = bounds.right - bounds.left, H = bounds.bottom - bounds.top;
    uint8_t rotationOn = 0;
    int32_t rot = 0, flip = 0;
    static_cast<void>(storedFilter.GetRotation(&rotationOn, &rot, &flip));
    // A quarter turn in the filter set exchanges the sides: 400 by 300 becomes a frame of 300 by
    // 400.
    const OvkZRect frame = rot == 90 || rot == 270 ? OvkZRect(0, 0, H, W) : bounds;
    const OvkZRect mapped = OvkETalvornMapTrim(trim, exifAngle, frame, flip);

    // 8. Filter.
    OvkEImageServerTccb* result = OvkEFilterPipeline(developed.get(), storedFilter, 0);

    // 9. Trim-only set.
    OvkETalvornFilterParameter trimOnly;
    const bool trimming = trim.right - trim.left > 0 && trim.bottom - trim.top > 0;
    if (trimming)
        static_cast<void>(trimOnly.SetTrimming(1, mapped));

    // 10. Text layer.
    if (result != nullptr && settingOut != nullptr && settingOut->GetTextApply() != 0 && drawText != 0) {
        const OvkZRect area = trimming ? mapped : OvkZRect(0, 0, W, H);
        OvkEImageServerTccb* drawn = ovke_talvorn_rebuild::DrawTextLayer(result, *settingOut, path, area);
        delete result;
        result = drawn;
    }
    // 11. Trimming.
    if (result != nullptr && trimming) {
        // A failed trim, unlike a failed drawing, keeps the picture as it was.
        if (OvkEImageServerTccb* trimmed = OvkEFilterPipeline(result, trimOnly, 0)) {
            delete result;
            result = trimmed;
        }
    }
    return result;
}
