// Photoshop files as sources: the composite picture's channel rows, read for
// every row at its own place in the file (rows in any order).
#include "OvkESourceReader.h"

#include "OvkEImageSettings.h"
#include "OvkZPSFile.h"
#include "OvkZStorage.h"
#include "OvkZTiffExif.h"
#include "ReaderShared.h"

#include <new>

namespace {
namespace ovke_psd_reader {

// Sizes the plane array in ReadRow and caps how many channels it asks the file for; a file with
// more channels is still accepted, and the rest are not read.
const int kMaxChannelsRead = 5;
const int kColorModeCmyk = 4;

// The sum cannot pass 255 (255 + 255 - 255), so only the lower end is clamped. Ink 200 with k 100
// gives 45; ink 100 with k 100 gives -55, which becomes 0.
uint8_t CmykChannel(int ink, int k)
{
    // The inks are stored inverted (255 no ink): a channel is bright where
    // either ink is absent.
    const int v = ink + k - 255;
    return static_cast<uint8_t>(v < 0 ? 0 : v);
}

}  // namespace ovke_psd_reader
}  // namespace

OvkEPsdReader::OvkEPsdReader()
{
    // A failed allocation leaves null here; ReadHeader tries again and reports the failure.
    m_file = new (std::nothrow) OvkZPSFile;
}

OvkEPsdReader::~OvkEPsdReader()
{
    delete m_file;
    m_file = nullptr;
}

OvkEPathSource* OvkEPsdReader::NewInstance() const
{
    return new (std::nothrow) OvkEPsdReader;
}

OvkZResult OvkEPsdReader::ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds,
                                     OvkELevels* black, OvkELevels* white, OvkEImageSettings* settings)
{
    if (storage == nullptr || (format != -2 && format != 32))
        return kOvkFailed;
    // CloseFormat deletes the file object, so a reader that is opened again gets a new one here.
    if (m_file == nullptr)
        m_file = new (std::nothrow) OvkZPSFile;
    if (m_file == nullptr)
        return kOvkFailed;
    const OvkZResult read = m_file->Read(storage);
    if (read != kOvkOk)
        return read;
    const int width = m_file->GetWidth(), height = m_file->GetHeight();
    // ReadRow treats each plane as one byte per pixel, so any depth other than 8 is refused here.
    if (width <= 0 || height <= 0 || width > kOvkEMaxReaderSide || height > kOvkEMaxReaderSide ||
        m_file->GetHeader().depth != 8)
        return kOvkFailed;
    if (m_file->GetImageResources() == nullptr)
        return kOvkFailed;
    *formatOut = 32;
    bounds->Set(0, 0, width, height);
    *black = OvkELevels::All(0);
    *white = OvkELevels::All(255);
    // The settings take the metadata, with the IPTC record of resource 1028
    // when the file has one.
    if (settings != nullptr) {
        std::unique_ptr<OvkZTiffExif> metadata(OvkENewMetadata(m_metadata));
        std::unique_ptr<OvkZIptcRecord> iptc(m_file->GetImageResources()->GetIptc());
        // A file without an IPTC record still hands over its metadata. If there is a record and it
        // cannot be set, the metadata is withheld, yet the header read succeeds.
        if (metadata != nullptr && (iptc == nullptr || metadata->SetIptc(iptc.get()) == kOvkOk))
            (void)settings->SetMetadata(metadata.get());
        settings->SetFormatRequest(25);
    }
    return kOvkOk;
}

OvkZResult OvkEPsdReader::ReadRow(OvkZStorage* storage, void* row, int32_t format, const OvkZRect& bounds,
                                  const OvkZRect& readRect, const OvkELevels&, const OvkELevels& white,
                                  int32_t rowIndex)
{
    using namespace ovke_psd_reader;
    if (format != 32 || m_file == nullptr || storage == nullptr || row == nullptr)
        return kOvkFailed;
    const int channels = m_file->GetChannels();
    // Keeps the index x - bounds.left inside the plane rows, which are one picture width long.
    if (channels <= 0 || readRect.left < bounds.left || readRect.right > bounds.right)
        return kOvkFailed;
    const int count = channels < kMaxChannelsRead ? channels : kMaxChannelsRead;
    // The null start values matter: when a channel fails, the later planes were never filled, and
    // the delete loop at the end still visits all of them.
    uint8_t* planes[kMaxChannelsRead] = {};
    OvkZResult status = kOvkOk;
    for (int c = 0; c < count && status == kOvkOk; ++c)
        status = m_file->ReadRow(storage, c, rowIndex, &planes[c]);
    if (status == kOvkOk) {
        uint8_t* out = static_cast<uint8_t*>(row);
        // The fourth byte comes from the caller's white level rather than from a channel of the
        // file; a level of 65535 is cut to 255.
        const uint8_t fourth = static_cast<uint8_t>(white.c[3] > 255 ? 255 : white.c[3]);
        const bool cmyk = m_file->GetColorMode() == kColorModeCmyk && count >= 4;
        // The output starts at readRect.left while the planes start at bounds.left. With
        // bounds.left 0 and readRect.left 10, the first output pixel comes from index 10.
        for (int x = readRect.left; x < readRect.right; ++x, out += 4) {
            const int i = x - bounds.left;
            if (count == 1) {
                out[0] = out[1] = out[2] = planes[0][i];
            } else if (cmyk) {
                const int k = planes[3][i];
                out[0] = CmykChannel(planes[2][i], k);
                out[1] = CmykChannel(planes[1][i], k);
                out[2] = CmykChannel(planes[0][i], k);
            } else if (count >= 3) {
                // The planes are stored red first and the output is blue first, hence the reversed
                // order.
                out[0] = planes[2][i];
                out[1] = planes[1][i];
                out[2] = planes[0][i];
            } else {
                out[0] = out[1] = out[2] = planes[0][i];  // two channels: grey and its alpha
            }
            out[3] = fourth;
        }
    }
    // Reached on failure as well, so planes read before a failing channel are freed too.
    for (uint8_t* plane : planes)
        delete[] plane;
    return status;
}

OvkZResult OvkEPsdReader::CloseFormat()
{
    delete m_file;
    // The null keeps the destructor from deleting the object twice and tells ReadHeader to make a
    // new one.
    m_file = nullptr;
    return kOvkOk;
}
