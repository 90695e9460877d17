// The kind text of a record, as the grid's tool tip and property columns
// show it: the registered type name (or the extension), then the details
// in brackets (Exif, progressive, chroma sampling) and the embedded
// thumbnail mark; fixed words for folders, drives and other files. The
// words are half-width katakana in the Shift-JIS code page.
#include <stdio.h>

#include <string>

#include "OvkBHJPEGDecoder.h"
#include "OvkNCatalogueUtil.h"
#include "OvkNFileData.h"
#include "OvkNScrambleExt.h"
#include "OvkYBase.h"
#include "OvkYFile.h"
#include "OvkYFileTypes.h"
#include "BrowserLocal.h"

namespace {
namespace ovkn_file_kind_text {

const char kProgressive[] = "\xCC\xDF\xDB\xB8\xDE\xDA\xAF\xBC\xCC\xDE";  // progressive
const char kOwnThumbnail[] = "+\xBB\xD1\xC8\xB2\xD9";                    // + thumbnail
const char kDrive[] = "\xC4\xDE\xD7\xB2\xCC\xDE";                        // drive
const char kFolder[] = "\xCC\xAB\xD9\xC0\xDE";                           // folder
const char kFileFormat[] = "%s \xCC\xA7\xB2\xD9";                        // <EXT> file

std::string SamplingWords(const int product[3], bool exif)
{
    if (exif && product[1] == 4 && product[2] == 4)
        return "4:2:0";
    char text[48];
    snprintf(text, sizeof text, "%d:%d:%d", 4 / product[0], 4 / product[1], 4 / product[2]);
    return text;
}

// "4:2:0", "4:2:2" ... from the frame header; empty when the header cannot
// be read or its layout is not known. progressive comes back set for a
// progressive frame.
std::string SamplingText(const char* path, bool exif, bool* progressive)
{
    *progressive = false;
    OvkBHJpegRead jpeg;
    OvkBHJHeaderInfo header;
    try {
        if (!jpeg.Open(path) || !jpeg.ReadHeader(&header, false))
            return std::string();
    } catch (...) {
        return std::string();
    }
    *progressive = header.frameMarker == 0xC2;
    int product[3];
    if (!OvkNSamplingProducts(header, product))
        return std::string();
    return SamplingWords(product, exif);
}

// The same from the format bits of a scrambled picture's record.
std::string ScrambledSamplingText(const char* path, const char* key, bool exif, bool* progressive)
{
    *progressive = false;
    OvkNScrambledRecord record;
    if (!ReadScrambledHeader(path, &record, key))
        return std::string();
    *progressive = (record.formatBits & kOvkNScrambledProgressive) != 0;
    static const int kProducts[4][3] = {{0, 0, 0}, {1, 2, 2}, {1, 4, 4}, {1, 1, 1}};
    const int* product = kProducts[(record.formatBits & kOvkNScrambledSamplingMask) >> 1];
    if (product[0] == 0)
        return std::string();
    return SamplingWords(product, exif);
}

}  // namespace ovkn_file_kind_text
}  // namespace

CString OvkNFileData::GetFileKindText(OvkNFileData* record, OvkBGIORAccess* readers, OvkBProgress* progress, BOOL store,
                                      const char* key)
{
    using namespace ovkn_file_kind_text;
    if (record == nullptr)
        return CString();
    CString text;
    const char* path = record->m_strPath;
    if ((record->m_dwFlags & kOvkNFlagContainer) != 0) {
        text = (record->m_dwFlags & kOvkNFlagDrive) != 0 ? kDrive : kFolder;
    } else {
        int scrambled = 0;
        const OvkZString inner = OvkNStripScrambleExt(path, &scrambled);
        if (record->m_nIsImage == -1)
            record->m_nIsImage = scrambled || OvkNIsSupportedImage(path, readers, nullptr) ? 1 : 0;
        const CString ext = OvkYFile::GetFileExt(scrambled ? static_cast<const char*>(inner) : path, false);
        if (record->m_nIsImage == 1) {
            OvkYFileTypes::BuildList();
            CString typeName;
            if (!OvkYFileTypes::FindTypeName(OvkYBase::MakeLower("." + ext), &typeName) || typeName.IsEmpty())
                typeName = OvkYBase::MakeUpper(ext);
            text = typeName;
            if (record->m_nHasReader == -1)
                (void)record->OpenReader(key, -1);
            const bool exif = record->m_nHasReader == 1;
            std::string details = exif ? "Exif" : "";
            if (IsJpegExt(ext) || scrambled) {
                bool progressive = false;
                const std::string sampling = scrambled ? ScrambledSamplingText(path, key, exif, &progressive)
                                                       : SamplingText(path, exif, &progressive);
                if (progressive)
                    details += kProgressive;
                if (!sampling.empty()) {
                    if (!details.empty())
                        details += " ";
                    details += sampling;
                }
            }
            if (!details.empty())
                text += CString("(") + details.c_str() + ")";
            if (record->m_nHasOwnThumbnail == -1)
                record->m_nHasOwnThumbnail = HasOwnThumbnail(path, readers, progress, nullptr) ? 1 : 0;
            if (record->m_nHasOwnThumbnail == 1 && !exif)
                text += kOwnThumbnail;
        } else {
            char line[MAX_PATH + 16];
            snprintf(line, sizeof line, kFileFormat, static_cast<const char*>(OvkYBase::MakeUpper(ext)));
            text = line;
        }
    }
    if (store)
        record->m_strTypeText = text;
    return text;
}
