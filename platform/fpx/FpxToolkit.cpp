// The FlashPix toolkit over ole32's structured storage and libjpeg (layout
// in FpxToolkit.h). A created image collects its full-size pixels, and at
// close makes each smaller level from the next larger one by 2 × 2 averages,
// cuts every level into 64 × 64 tiles and writes the file beside its target,
// which it replaces only when the file is complete. An opened image reads
// tiles on demand and keeps the decoded tiles of one tile row per level.
#include "FpxToolkit.h"

#include "CompoundFileCheck.h"

#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <objbase.h>
#include <windows.h>

#include <jpeglib.h>

namespace {
namespace fpx_toolkit {

// Side of a tile in pixels. It is also written into the image's own description, and FpxOpenImage
// refuses any other value. Tiles at the right and bottom edges are stored cropped, not padded: a
// level 100 pixels wide has one column of 64 and one of 36.
const unsigned int kTile = 64;
const unsigned int kThumbSide = 96;  // the thumbnail's longest side at most
const unsigned int kMaxSide = 65535;
// 715827882 pixels. At three bytes each that is 2147483646 bytes, so the size of a full RGB buffer
// still fits a signed 32-bit number.
const unsigned long long kMaxPixels = 0x7FFFFFFFull / 3;
// The first four bytes of the "Image Contents" stream. There is no terminating zero, so it has to
// be compared by length with memcmp.
const char kSignature[4] = {'F', 'P', 'X', 'C'};

// Consulted only when an image is opened or created; calls on a handle that already exists do not
// look at it.
bool g_started = false;

// One entry of a level's tile table, 12 bytes in the file. The offset counts from the start of
// that level's data stream; compression is 0 for plain RGB and 1 for JPEG.
struct TileRef {
    unsigned int offset = 0;
    unsigned int length = 0;
    unsigned int compression = 0;
};

// One resolution of an image. A created image uses only the sizes and pixels; an opened one leaves
// pixels empty and works from the tile table, the open stream and one decoded band.
struct Level {
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int across = 0;
    unsigned int down = 0;
    std::vector<TileRef> tiles;  // read: the tile table
    // Set only after the whole tile table has passed its checks, so a level that failed to load is
    // tried again by the next read.
    bool loaded = false;
    IStream* data = nullptr;            // read: the level's data stream
    IStorage* storage = nullptr;        // read: the level's storage, held while its stream is used
    // The value -1 matches no row, so it marks the band's contents as unusable.
    int cachedBand = -1;                // read: tile row held in band
    std::vector<unsigned char> band;    // width × 64 × 3
    std::vector<unsigned char> pixels;  // write: the whole level, RGB
};

// Appends the low byte first, whatever the machine's own byte order: 320 becomes 40 01 00 00 in
// hexadecimal. GetU32 is its inverse.
void PutU32(std::vector<unsigned char>& v, unsigned int x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}

// The caller must have made sure that four bytes are there. The top byte is cast before the shift
// because p[3] would otherwise be promoted to a signed int, and a value of 128 or more would run
// into its sign bit.
unsigned int GetU32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned int>(p[3]) << 24);
}

unsigned int MaxOne(unsigned int n)
{
    return n > 0 ? n : 1;
}

// Converts from the system's ANSI code page, the one the A functions of Windows use for the same
// path. A failed conversion gives an empty string.
std::wstring Wide(const char* text)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    // The length -1 makes the count include the terminating zero, so "abc" gives 4. The string is
    // made that long for the second call and then cut back to 3.
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &w[0], n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

// Storage name of a level, counted from the smallest: index 4 gives "Resolution 0004". WriteFile
// and LoadLevel both take the name from here, so writer and reader cannot drift apart.
std::wstring LevelName(unsigned int index)
{
    wchar_t name[32];
    swprintf(name, 32, L"Resolution %04u", index);
    return name;
}

// Level sizes: the last the full size, each one before it half the next
// (integer division). Halving goes on until both sides fit one tile, so the
// smallest level is a single tile (1024 × 768 gives five levels down to
// 64 × 48); a side that would halve to nothing stops it early, which keeps
// a 1000 × 1 picture at one level.
unsigned int LevelCount(unsigned int width, unsigned int height, unsigned int tile)
{
    unsigned int n = 1;
    // Both sides are halved as long as either is too long. 1024 × 10 goes to 512 × 5, 256 × 2 and
    // 128 × 1 and stops there with four levels, because 1 / 2 is 0; such a smallest level is still
    // two tiles wide.
    while ((width > tile || height > tile) && width / 2 > 0 && height / 2 > 0) {
        width /= 2;
        height /= 2;
        ++n;
    }
    return n;
}

// ---- JPEG tiles through libjpeg -----------------------------------------

struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to the manager, and OnJpegError
    // casts it to the whole JpegError to reach the jump buffer.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. Jumping back
// to the setjmp in the calling tile function turns the error into a false result.
void OnJpegError(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Replaces libjpeg's default, which prints to stderr. Warnings are dropped here, so only a real
// libjpeg error makes a tile fail.
void OnJpegMessage(j_common_ptr) { }

// Compresses one tightly packed RGB tile of w × h pixels. On failure out keeps what it held
// before, since it is assigned only after libjpeg has finished.
bool CompressTile(const unsigned char* rgb, unsigned int w, unsigned int h, int quality,
                  std::vector<unsigned char>* out)
{
    jpeg_compress_struct c;
    JpegError error;
    c.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = OnJpegMessage;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&c);
        free(buffer);
        return false;
    }
    jpeg_create_compress(&c);
    // Given a null buffer, libjpeg allocates one itself and replaces it as the data grows. The
    // final buffer belongs to the caller and is not freed by jpeg_destroy_compress.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Derives its settings from the input colour space, so that must be set before, and it resets
    // the quantisation tables, so the quality must be set after.
    jpeg_set_defaults(&c);
    // FpxSetQuality accepts 0, which libjpeg's scale from 1 to 100 does not have; it becomes 1
    // here.
    jpeg_set_quality(&c, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (unsigned int y = 0; y < h; ++y) {
        JSAMPROW row = const_cast<unsigned char*>(rgb + static_cast<size_t>(y) * w * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The pointer and size are final only once jpeg_finish_compress has flushed the output, so the
    // copy has to wait until then.
    out->assign(buffer, buffer + size);
    free(buffer);
    return true;
}

// Decodes one tile into rgb, which must have room for w × h × 3 bytes. The size is dictated by the
// caller from the level's dimensions, not by the JPEG data.
bool DecompressTile(const unsigned char* bytes, unsigned int length, unsigned int w, unsigned int h, unsigned char* rgb)
{
    jpeg_decompress_struct d;
    JpegError error;
    d.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = OnJpegMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, const_cast<unsigned char*>(bytes), length);
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header fills in a default output colour space, so this has to come after it and
    // before decompression starts.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    // The tile's own header states its size. Comparing it before the first row is read keeps a
    // larger picture from writing past the end of rgb.
    if (d.output_width != w || d.output_height != h || d.output_components != 3) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    for (unsigned int y = 0; y < h; ++y) {
        JSAMPROW row = rgb + static_cast<size_t>(y) * w * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

// ---- Streams --------------------------------------------------------------

bool WriteStream(IStorage* storage, const std::wstring& name, const std::vector<unsigned char>& bytes)
{
    IStream* stream = nullptr;
    // Streams inside a storage must be opened with exclusive sharing; ole32 refuses other sharing
    // modes for them.
    if (FAILED(storage->CreateStream(name.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream)))
        return false;
    ULONG written = 0;
    // An empty vector writes nothing and still succeeds, since written stays 0 and equals the
    // size. For other data a short write counts as failure even when the result code reports
    // success.
    const HRESULT hr = bytes.empty() ? S_OK : stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    stream->Release();
    return SUCCEEDED(hr) && written == bytes.size();
}

// Reads a stream in full, provided it is no longer than most bytes. It succeeds on an empty stream
// too, so callers check the size before they index into the result.
bool ReadWholeStream(IStorage* storage, const std::wstring& name, std::vector<unsigned char>* out, size_t most)
{
    IStream* stream = nullptr;
    if (FAILED(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
        return false;
    STATSTG stat = {};
    // The stated length is compared with the limit before the resize, so a file cannot ask for an
    // arbitrary amount of memory.
    bool ok = SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart <= most;
    if (ok) {
        out->resize(static_cast<size_t>(stat.cbSize.QuadPart));
        ULONG got = 0;
        ok = out->empty() ||
             (SUCCEEDED(stream->Read(out->data(), static_cast<ULONG>(out->size()), &got)) && got == out->size());
    }
    stream->Release();
    return ok;
}

}  // namespace fpx_toolkit
}  // namespace

// The handle for both kinds of image; created decides which calls accept it. Writing needs a
// created image, while reading and placing in a world need an opened one. FpxCloseImage releases
// what it holds.
struct FpxImage {
    bool created = false;
    std::string path;  // created: the target
    unsigned int width = 0;
    unsigned int height = 0;
    int compression = kFpxCompressionNone;
    int quality = 75;
    // Also the index of the next row to fill. Lines can only be appended from the top down.
    unsigned int linesWritten = 0;
    bool writeFailed = false;
    IStorage* root = nullptr;   // opened images
    std::vector<fpx_toolkit::Level> levels;  // index 0 the smallest
    unsigned int thumbWidth = 0;
    unsigned int thumbHeight = 0;
    // Empty until the first successful FpxGetThumbnail, which keeps the pixels here for later
    // calls.
    std::vector<unsigned char> thumb;
};

// A plane measured in floating-point units that holds at most one image. The image must stay open
// for as long as the world is used to read it.
struct FpxWorld {
    float width = 0;
    float height = 0;
    // Names the channel that each byte of background stands for, in the same order.
    FpxColourSpace colourSpace = {};
    unsigned char background[4] = {};
    FpxImage* image = nullptr;  // not owned
};

// A rectangle of the world, in world units, and the number of pixels it is to be rendered into.
// The world must outlive it.
struct FpxWindow {
    FpxWorld* world = nullptr;  // not owned
    float x0 = 0, y0 = 0, width = 0, height = 0;
    unsigned int pixelWidth = 0, pixelHeight = 0;
};

namespace {
namespace fpx_toolkit {

// Loads a level's tile table and opens its data stream.
int LoadLevel(FpxImage* image, unsigned int index)
{
    Level& level = image->levels[index];
    if (level.loaded)
        return kFpxOk;
    IStorage* storage = nullptr;
    if (FAILED(image->root->OpenStorage(LevelName(index).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                        &storage)))
        return kFpxNotAFlashPixFile;
    std::vector<unsigned char> header;
    // The count comes from dimensions FpxOpenImage has already checked, not from the table, and it
    // limits how much of the header is read. A 1024 × 768 level has 16 × 12 = 192 tiles, so its
    // header must be exactly 16 + 2304 = 2320 bytes.
    const size_t tiles = static_cast<size_t>(level.across) * level.down;
    int status = kFpxOk;
    // The order of the tests matters: the header's length is confirmed before GetU32 reads from
    // it.
    if (!ReadWholeStream(storage, L"Subimage 0000 Header", &header, 16 + tiles * 12) ||
        header.size() != 16 + tiles * 12 || GetU32(&header[0]) != level.width || GetU32(&header[4]) != level.height ||
        GetU32(&header[8]) != level.across || GetU32(&header[12]) != level.down)
        status = kFpxNotAFlashPixFile;
    IStream* data = nullptr;
    STATSTG stat = {};
    if (status == kFpxOk &&
        (FAILED(storage->OpenStream(L"Subimage 0000 Data", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &data)) ||
         FAILED(data->Stat(&stat, STATFLAG_NONAME))))
        status = kFpxNotAFlashPixFile;
    if (status != kFpxOk) {
        // The stream may be open even though the status is bad, when OpenStream succeeded and Stat
        // did not.
        if (data)
            data->Release();
        storage->Release();
        return status;
    }
    level.tiles.resize(tiles);
    for (size_t t = 0; t < tiles; ++t) {
        const unsigned char* p = &header[16 + t * 12];
        TileRef& ref = level.tiles[t];
        ref.offset = GetU32(p);
        ref.length = GetU32(p + 4);
        ref.compression = GetU32(p + 8);
        // The sum is made in 64 bits because an offset near the top of the 32-bit range plus a
        // length would wrap round to a small number and pass. A tile may end exactly at the end of
        // the stream, but an empty one is refused.
        if (static_cast<unsigned long long>(ref.offset) + ref.length > stat.cbSize.QuadPart || ref.length == 0 ||
            (ref.compression != 0 && ref.compression != 1)) {
            data->Release();
            storage->Release();
            return kFpxNotAFlashPixFile;
        }
    }
    // From here the level owns both references, and FpxCloseImage releases them. The storage has
    // to be kept because ole32 invalidates a storage's open streams when the storage itself is
    // released.
    level.data = data;
    level.storage = storage;
    level.loaded = true;
    return kFpxOk;
}

// Decodes the tile row of a level that holds line y into its band.
int LoadBand(FpxImage* image, unsigned int index, unsigned int y)
{
    Level& level = image->levels[index];
    const int band = static_cast<int>(y / kTile);
    // A match is enough without looking at the level's table, because a band number is set only
    // after LoadLevel has succeeded.
    if (level.cachedBand == band)
        return kFpxOk;
    const int status = LoadLevel(image, index);
    if (status != kFpxOk)
        return status;
    // Sized for 64 full rows even when the level's last tile row is shorter, so the buffer keeps
    // the same size from band to band.
    level.band.resize(static_cast<size_t>(level.width) * kTile * 3);
    // The band is overwritten tile by tile below. Marking it invalid first means that a failure
    // halfway cannot leave the old number on a mixture of two rows.
    level.cachedBand = -1;
    const unsigned int top = static_cast<unsigned int>(band) * kTile;
    const unsigned int th = level.height - top < kTile ? level.height - top : kTile;
    std::vector<unsigned char> bytes, rgb(kTile * kTile * 3);
    for (unsigned int tx = 0; tx < level.across; ++tx) {
        const TileRef& ref = level.tiles[static_cast<size_t>(band) * level.across + tx];
        const unsigned int left = tx * kTile;
        const unsigned int tw = level.width - left < kTile ? level.width - left : kTile;
        bytes.resize(ref.length);
        LARGE_INTEGER at;
        at.QuadPart = ref.offset;
        ULONG got = 0;
        if (FAILED(level.data->Seek(at, STREAM_SEEK_SET, nullptr)) ||
            FAILED(level.data->Read(bytes.data(), ref.length, &got)) || got != ref.length)
            return kFpxFileReadError;
        if (ref.compression == 0) {
            // A plain tile has exactly one possible length: 36 × 36 pixels need 3888 bytes.
            // Anything else would overrun rgb or leave pixels of the previous tile in it.
            if (ref.length != tw * th * 3)
                return kFpxBadTile;
            memcpy(rgb.data(), bytes.data(), ref.length);
        } else if (!DecompressTile(bytes.data(), ref.length, tw, th, rgb.data())) {
            return kFpxBadTile;
        }
        // Rows lie tw × 3 bytes apart in the tile but width × 3 apart in the band, so they have to
        // be copied one at a time.
        for (unsigned int r = 0; r < th; ++r)
            memcpy(&level.band[(static_cast<size_t>(r) * level.width + left) * 3],
                   &rgb[static_cast<size_t>(r) * tw * 3], static_cast<size_t>(tw) * 3);
    }
    level.cachedBand = band;
    return kFpxOk;
}

// Stores an RGB pixel into a description at column x, line y.
void Put(const FpxImageDesc* desc, unsigned int x, unsigned int y, const unsigned char* rgb, unsigned char alpha)
{
    for (int c = 0; c < desc->components && c < 4; ++c) {
        const FpxImageDesc::Component& k = desc->component[c];
        // A component that is not red, green or blue receives the alpha value, whatever its colour
        // code.
        unsigned char v = alpha;
        if (k.colour == kFpxRed)
            v = rgb[0];
        else if (k.colour == kFpxGreen)
            v = rgb[1];
        else if (k.colour == kFpxBlue)
            v = rgb[2];
        k.base[static_cast<size_t>(y) * k.lineStride + static_cast<size_t>(x) * k.columnStride] = v;
    }
}

// Checks the number of components and their base pointers only. Strides and buffer size cannot be
// checked from here and are the caller's responsibility.
bool ValidDesc(const FpxImageDesc* desc)
{
    if (!desc || desc->components < 1 || desc->components > 4)
        return false;
    for (int c = 0; c < desc->components; ++c)
        if (!desc->component[c].base)
            return false;
    return true;
}

// Writes the file of a created image at a path; false on any failure.
bool WriteFile(FpxImage* image, const std::string& path)
{
    IStorage* root = nullptr;
    // STGM_CREATE replaces a file already at the path, such as a partial one left by an
    // interrupted close.
    if (FAILED(StgCreateDocfile(Wide(path.c_str()).c_str(),
                                STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DIRECT, 0, &root)))
        return false;
    bool ok = true;
    const unsigned int count = static_cast<unsigned int>(image->levels.size());
    // Nine fields of four bytes, 36 in all. FpxOpenImage reads them by fixed offset, with width at
    // 8, height at 12, level count at 16, tile side at 20, compression at 24 and quality at 28, so
    // the order here cannot change on its own.
    std::vector<unsigned char> contents(kSignature, kSignature + 4);
    PutU32(contents, 1);
    PutU32(contents, image->width);
    PutU32(contents, image->height);
    PutU32(contents, count);
    PutU32(contents, kTile);
    PutU32(contents, image->compression == kFpxCompressionJpeg ? 1 : 0);
    PutU32(contents, static_cast<unsigned int>(image->quality));
    PutU32(contents, 3);
    ok = WriteStream(root, L"Image Contents", contents);
    for (unsigned int i = 0; ok && i < count; ++i) {
        const Level& level = image->levels[i];
        IStorage* storage = nullptr;
        if (FAILED(root->CreateStorage(LevelName(i).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                       &storage))) {
            ok = false;
            break;
        }
        // The level's whole data stream is assembled in memory beside its tile table, and the two
        // are written together once the last tile is packed.
        std::vector<unsigned char> header, data, tile, packed;
        PutU32(header, level.width);
        PutU32(header, level.height);
        PutU32(header, level.across);
        PutU32(header, level.down);
        for (unsigned int ty = 0; ok && ty < level.down; ++ty)
            for (unsigned int tx = 0; ok && tx < level.across; ++tx) {
                const unsigned int left = tx * kTile, top = ty * kTile;
                const unsigned int tw = level.width - left < kTile ? level.width - left : kTile;
                const unsigned int th = level.height - top < kTile ? level.height - top : kTile;
                tile.resize(static_cast<size_t>(tw) * th * 3);
                for (unsigned int r = 0; r < th; ++r)
                    memcpy(&tile[static_cast<size_t>(r) * tw * 3],
                           &level.pixels[(static_cast<size_t>(top + r) * level.width + left) * 3],
                           static_cast<size_t>(tw) * 3);
                const bool jpeg = image->compression == kFpxCompressionJpeg;
                // Compression is lossy and done per tile, so each tile can later be read and
                // decoded without its neighbours. A failure ends both loops, and nothing of this
                // level is written.
                if (jpeg)
                    ok = CompressTile(tile.data(), tw, th, image->quality, &packed);
                else
                    packed = tile;
                // The size of the data before the tile is appended is that tile's offset. With
                // plain 64 × 64 tiles the first lies at 0 and the second at 12288.
                PutU32(header, static_cast<unsigned int>(data.size()));
                PutU32(header, static_cast<unsigned int>(packed.size()));
                PutU32(header, jpeg ? 1 : 0);
                data.insert(data.end(), packed.begin(), packed.end());
            }
        ok = ok && WriteStream(storage, L"Subimage 0000 Header", header) &&
             WriteStream(storage, L"Subimage 0000 Data", data);
        storage->Release();
    }
    if (ok) {
        // The smallest level, or for a thin picture whose smallest level is
        // longer than the thumbnail may be, that level sampled down to fit.
        const Level& small = image->levels[0];
        const unsigned int longer = small.width > small.height ? small.width : small.height;
        // A 1024 × 10 picture has a smallest level of 128 × 1. The width becomes 128 × 96 / 128 =
        // 96, and the height 96 / 128 = 0, which MaxOne raises to 1.
        const unsigned int tw = longer <= kThumbSide ? small.width : MaxOne(small.width * kThumbSide / longer);
        const unsigned int th = longer <= kThumbSide ? small.height : MaxOne(small.height * kThumbSide / longer);
        std::vector<unsigned char> thumb;
        PutU32(thumb, tw);
        PutU32(thumb, th);
        for (unsigned int y = 0; y < th; ++y)
            for (unsigned int x = 0; x < tw; ++x) {
                // Takes the nearest pixel at or before the exact position, without averaging. With
                // 128 pixels reduced to 96, column 95 reads 95 × 128 / 96 = 126, still inside the
                // row. When the sizes are equal this is a plain copy.
                const size_t from = (static_cast<size_t>(y) * small.height / th * small.width +
                                     static_cast<size_t>(x) * small.width / tw) *
                                    3;
                thumb.insert(thumb.end(), &small.pixels[from], &small.pixels[from] + 3);
            }
        ok = WriteStream(root, L"Thumbnail", thumb);
    }
    if (ok)
        ok = SUCCEEDED(root->Commit(STGC_DEFAULT));
    // The file is held open exclusively until this release. FpxCloseImage can move or delete it
    // only afterwards.
    root->Release();
    return ok;
}

}  // namespace fpx_toolkit
}  // namespace

extern "C" {

// Sets a flag and keeps no count, so after several calls a single FpxClearSystem is enough to stop
// images being opened or created.
int FpxInitSystem(void)
{
    using namespace fpx_toolkit;
    g_started = true;
    return kFpxOk;
}

int FpxInitSystemWithLimit(const unsigned long* bytes)
{
    using namespace fpx_toolkit;
    if (!bytes)
        return kFpxInvalidArgument;
    g_started = true;
    return kFpxOk;
}

// Images that are open stay valid and still have to be closed by the caller.
int FpxClearSystem(void)
{
    using namespace fpx_toolkit;
    g_started = false;
    return kFpxOk;
}

// Checks the range and stores nothing, so the unit does not affect any other call.
int FpxSetUnit(int unit)
{
    return unit >= 0 && unit <= 3 ? kFpxOk : kFpxInvalidArgument;
}

int FpxSetTileErrorMode(int mode)
{
    return mode >= 0 ? kFpxOk : kFpxInvalidArgument;
}

// A quick test that works before FpxInitSystem. It looks at the signature and the length only;
// FpxOpenImage also checks the sizes and can still refuse a file accepted here.
int FpxIsFlashPixFile(const char* path)
{
    using namespace fpx_toolkit;
    if (!path)
        return kFpxInvalidArgument;
    IStorage* root = nullptr;
    // The check has to stand first, so that || skips StgOpenStorage for a file that fails it.
    if (!CompoundFileIsSound(path) ||
        FAILED(StgOpenStorage(Wide(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root)))
        return kFpxNotAFlashPixFile;
    std::vector<unsigned char> contents;
    const bool ok = ReadWholeStream(root, L"Image Contents", &contents, 64) && contents.size() >= 36 &&
                    memcmp(contents.data(), kSignature, 4) == 0;
    root->Release();
    return ok ? kFpxOk : kFpxNotAFlashPixFile;
}

// Reads only the image's description. Tile tables are loaded at the first read from each level, so
// a damaged level shows up then and not here. The optional outputs are filled only on success.
int FpxOpenImage(const char* path, const char*, unsigned int* width, unsigned int* height, unsigned int* tileWidth,
                 unsigned int* tileHeight, FpxColourSpace* colourSpace, FpxImage** out)
{
    using namespace fpx_toolkit;
    if (!path || !out)
        return kFpxInvalidArgument;
    *out = nullptr;
    if (!g_started)
        return kFpxNotStarted;
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return kFpxFileNotFound;
    // ole32 follows the file's chains and directory links without noticing
    // a loop; a file that would make it spin is refused first.
    IStorage* root = nullptr;
    if (!CompoundFileIsSound(path) ||
        FAILED(StgOpenStorage(Wide(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root)))
        return kFpxNotAFlashPixFile;
    std::vector<unsigned char> c;
    if (!ReadWholeStream(root, L"Image Contents", &c, 64) || c.size() < 36 || memcmp(c.data(), kSignature, 4) != 0) {
        root->Release();
        return kFpxNotAFlashPixFile;
    }
    const unsigned int w = GetU32(&c[8]), h = GetU32(&c[12]), count = GetU32(&c[16]), tile = GetU32(&c[20]);
    // Sizes from the file are checked before anything is allocated.
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || static_cast<unsigned long long>(w) * h > kMaxPixels ||
        tile != kTile || count != LevelCount(w, h, kTile)) {
        root->Release();
        return kFpxNotAFlashPixFile;
    }
    std::unique_ptr<FpxImage> image(new (std::nothrow) FpxImage);
    if (!image) {
        root->Release();
        return kFpxNoMemory;
    }
    // The image now holds the root storage, and FpxCloseImage releases it.
    image->root = root;
    image->width = w;
    image->height = h;
    // Describes the image as a whole. Decoding does not use it but follows the compression stated
    // for each tile.
    image->compression = GetU32(&c[24]) ? kFpxCompressionJpeg : kFpxCompressionNone;
    image->quality = static_cast<int>(GetU32(&c[28]));
    image->levels.resize(count);
    unsigned int lw = w, lh = h;
    // Runs from the full size down with the same integer halving that FpxCloseImage used to make
    // the levels. For 1024 × 768, index 4 is the full size and index 0 is 64 × 48.
    for (unsigned int i = count; i-- > 0;) {
        Level& level = image->levels[i];
        level.width = lw;
        level.height = lh;
        // Rounds up, so that a partly filled last column counts: 100 pixels give (100 + 63) / 64 =
        // 2 tiles.
        level.across = (lw + kTile - 1) / kTile;
        level.down = (lh + kTile - 1) / kTile;
        lw /= 2;
        lh /= 2;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (tileWidth)
        *tileWidth = kTile;
    if (tileHeight)
        *tileHeight = kTile;
    if (colourSpace) {
        colourSpace->components = 3;
        colourSpace->colours[0] = kFpxRed;
        colourSpace->colours[1] = kFpxGreen;
        colourSpace->colours[2] = kFpxBlue;
        colourSpace->uncalibrated = 0;
    }
    *out = image.release();
    return kFpxOk;
}

// Nothing is written to disk until FpxCloseImage. The path is copied, and the full-size pixels are
// allocated here in one piece.
int FpxCreateImage(const char* path, unsigned int width, unsigned int height, unsigned int tileWidth,
                   unsigned int tileHeight, const FpxColourSpace* colourSpace, const unsigned char* background,
                   int compression, FpxImage** out)
{
    using namespace fpx_toolkit;
    if (!path || !out || tileWidth != kTile || tileHeight != kTile || width < 1 || height < 1 || width > kMaxSide ||
        height > kMaxSide || static_cast<unsigned long long>(width) * height > kMaxPixels)
        return kFpxInvalidArgument;
    *out = nullptr;
    if (!g_started)
        return kFpxNotStarted;
    if (compression != kFpxCompressionNone && compression != kFpxCompressionJpeg)
        return kFpxInvalidArgument;
    (void)colourSpace;
    std::unique_ptr<FpxImage> image(new (std::nothrow) FpxImage);
    if (!image)
        return kFpxNoMemory;
    image->created = true;
    image->path = path;
    image->width = width;
    image->height = height;
    image->compression = compression;
    // Only the last level gets its size and pixels now. The smaller ones can be computed only when
    // all lines are in, and stay empty until the image is closed.
    image->levels.resize(LevelCount(width, height, kTile));
    Level& full = image->levels.back();
    full.width = width;
    full.height = height;
    try {
        full.pixels.resize(static_cast<size_t>(width) * height * 3);
    } catch (const std::bad_alloc&) {
        return kFpxNoMemory;
    }
    // Three bytes in the order red, green, blue. They remain in rows and channels that
    // FpxWriteLine does not fill; without a background those are 0.
    if (background)
        for (size_t i = 0; i < full.pixels.size(); i += 3)
            memcpy(&full.pixels[i], background, 3);
    *out = image.release();
    return kFpxOk;
}

// Stores the next line from the top. The line must supply as many pixels as the image is wide; its
// line stride is not used.
int FpxWriteLine(FpxImage* image, const FpxImageDesc* line)
{
    using namespace fpx_toolkit;
    if (!image || !image->created || !ValidDesc(line))
        return kFpxInvalidArgument;
    if (image->linesWritten >= image->height)
        return kFpxFileWriteError;
    Level& full = image->levels.back();
    unsigned char* row = &full.pixels[static_cast<size_t>(image->linesWritten) * image->width * 3];
    for (int c = 0; c < line->components; ++c) {
        const FpxImageDesc::Component& k = line->component[c];
        // Components of another colour, such as alpha, are skipped. A channel the line does not
        // supply keeps its background value.
        const int channel = k.colour == kFpxRed ? 0 : k.colour == kFpxGreen ? 1 : k.colour == kFpxBlue ? 2 : -1;
        if (channel < 0)
            continue;
        for (unsigned int x = 0; x < image->width; ++x)
            row[x * 3 + channel] = k.base[static_cast<size_t>(x) * k.columnStride];
    }
    ++image->linesWritten;
    return kFpxOk;
}

// Tiles are compressed only at close, so the last value set before then applies to the whole
// image, lines already written included.
int FpxSetQuality(FpxImage* image, int quality)
{
    if (!image || quality < 0 || quality > 100)
        return kFpxInvalidArgument;
    image->quality = quality;
    return kFpxOk;
}

// Ends the handle whatever the outcome: when writing fails, the status says so, but the image is
// freed all the same and must not be used again.
int FpxCloseImage(FpxImage* image)
{
    using namespace fpx_toolkit;
    if (!image)
        return kFpxInvalidArgument;
    int status = kFpxOk;
    if (image->created) {
        // Each smaller level: 2 × 2 averages of the next larger one.
        for (size_t i = image->levels.size() - 1; i-- > 0;) {
            const Level& big = image->levels[i + 1];
            Level& small = image->levels[i];
            // An odd side loses its last column or row: 101 pixels become 50, and column 100
            // contributes to nothing. In return, every 2 × 2 block lies fully inside the larger
            // level.
            small.width = big.width / 2;
            small.height = big.height / 2;
            small.pixels.resize(static_cast<size_t>(small.width) * small.height * 3);
            for (unsigned int y = 0; y < small.height; ++y)
                for (unsigned int x = 0; x < small.width; ++x)
                    for (int ch = 0; ch < 3; ++ch) {
                        // The top left byte of the block for this channel; its right neighbour is
                        // 3 bytes on, and b is the same place one row below.
                        const size_t a = (static_cast<size_t>(2 * y) * big.width + 2 * x) * 3 + ch;
                        const size_t b = a + static_cast<size_t>(big.width) * 3;
                        const unsigned sum = big.pixels[a] + big.pixels[a + 3] + big.pixels[b] + big.pixels[b + 3];
                        // Adding 2 rounds to the nearest value: 10, 11, 11 and 11 sum to 43, and
                        // 45 / 4 gives 11 where 43 / 4 would give 10.
                        small.pixels[(static_cast<size_t>(y) * small.width + x) * 3 + ch] = static_cast<unsigned char>(
                            (sum + 2) / 4);
                    }
        }
        for (Level& level : image->levels) {
            level.across = (level.width + kTile - 1) / kTile;
            level.down = (level.height + kTile - 1) / kTile;
        }
        // Written beside the target and put in its place only when whole.
        const std::string temporary = image->path + ".fpxpart";
        // If writing fails, the partial file is removed and whatever stood at the target before is
        // left as it was.
        if (!WriteFile(image, temporary)) {
            DeleteFileA(temporary.c_str());
            status = kFpxFileWriteError;
        } else if (!MoveFileExA(temporary.c_str(), image->path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            DeleteFileA(temporary.c_str());
            status = kFpxFileWriteError;
        }
    }
    // Streams are released before their storage and the storages before the root, from the inside
    // out.
    for (Level& level : image->levels) {
        if (level.data)
            level.data->Release();
        if (level.storage)
            level.storage->Release();
    }
    if (image->root)
        image->root->Release();
    delete image;
    return status;
}

int FpxSetImageOption(FpxImage* image, int)
{
    return image ? kFpxOk : kFpxInvalidArgument;
}

// The count fits easily: with sides up to 65535 and tiles of 64 there are at most 11 levels.
int FpxGetResolutionCount(FpxImage* image, unsigned short* count)
{
    if (!image || !count)
        return kFpxInvalidArgument;
    *count = static_cast<unsigned short>(image->levels.size());
    return kFpxOk;
}

// Needs no image, so a caller can plan for a size in advance. The tile side may be any value but 0
// here.
int FpxCountLevels(unsigned int width, unsigned int height, unsigned int tile, unsigned int* count)
{
    if (!count || tile == 0 || width == 0 || height == 0)
        return kFpxInvalidArgument;
    *count = fpx_toolkit::LevelCount(width, height, tile);
    return kFpxOk;
}

// Both corners are inclusive, and pixel (x0, y0) goes to the start of the caller's buffer. If a
// band fails to load, the lines before it have already been stored.
int FpxReadRectangle(FpxImage* image, unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1,
                     unsigned int resolution, const FpxImageDesc* desc)
{
    using namespace fpx_toolkit;
    if (!image || image->created || !ValidDesc(desc) || resolution >= image->levels.size())
        return kFpxInvalidArgument;
    const Level& level = image->levels[resolution];
    if (x0 > x1 || y0 > y1 || x1 >= level.width || y1 >= level.height)
        return kFpxInvalidArgument;
    for (unsigned int y = y0; y <= y1; ++y) {
        const int status = LoadBand(image, resolution, y);
        if (status != kFpxOk)
            return status;
        const unsigned char* row = &level.band[static_cast<size_t>(y % kTile) * level.width * 3];
        for (unsigned int x = x0; x <= x1; ++x)
            Put(desc, x - x0, y - y0, row + static_cast<size_t>(x) * 3, 255);
    }
    return kFpxOk;
}

// With a null desc only the size is returned, so a caller can ask first, allocate a buffer and
// call again; the second call is served from memory.
int FpxGetThumbnail(FpxImage* image, unsigned int* width, unsigned int* height, const FpxImageDesc* desc)
{
    using namespace fpx_toolkit;
    if (!image || image->created || !width || !height)
        return kFpxInvalidArgument;
    if (image->thumb.empty()) {
        std::vector<unsigned char> t;
        if (!ReadWholeStream(image->root, L"Thumbnail", &t, 8 + kThumbSide * kThumbSide * 3) || t.size() < 8)
            return kFpxFileReadError;
        const unsigned int w = GetU32(&t[0]), h = GetU32(&t[4]);
        // The stream must hold exactly the pixels its two sizes announce, so indexing by those
        // sizes stays inside it. Both sizes are at least 1, so a loaded thumbnail is not taken for
        // a missing one.
        if (w < 1 || h < 1 || w > kThumbSide || h > kThumbSide || t.size() != 8 + static_cast<size_t>(w) * h * 3)
            return kFpxFileReadError;
        image->thumbWidth = w;
        image->thumbHeight = h;
        image->thumb.assign(t.begin() + 8, t.end());
    }
    *width = image->thumbWidth;
    *height = image->thumbHeight;
    if (desc) {
        if (!ValidDesc(desc))
            return kFpxInvalidArgument;
        for (unsigned int y = 0; y < image->thumbHeight; ++y)
            for (unsigned int x = 0; x < image->thumbWidth; ++x)
                Put(desc, x, y, &image->thumb[(static_cast<size_t>(y) * image->thumbWidth + x) * 3], 255);
    }
    return kFpxOk;
}

int FpxCreateWorld(float width, float height, const FpxColourSpace* colourSpace, const unsigned char* background,
                   FpxWorld** out)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!out || !(width > 0) || !(height > 0))
        return kFpxInvalidArgument;
    FpxWorld* world = new (std::nothrow) FpxWorld;
    if (!world)
        return kFpxNoMemory;
    world->width = width;
    world->height = height;
    if (colourSpace)
        world->colourSpace = *colourSpace;
    // Four bytes are read, even when the colour space has fewer components.
    if (background)
        memcpy(world->background, background, 4);
    *out = world;
    return kFpxOk;
}

// Leaves the image alone; it still has to be closed by its owner. Null is accepted.
int FpxDeleteWorld(FpxWorld* world)
{
    delete world;
    return kFpxOk;
}

// A world takes one opened image, always as layer 0, and refuses a second.
int FpxAddImage(FpxWorld* world, FpxImage* image, int* layer)
{
    if (!world || !image || image->created || world->image)
        return kFpxInvalidArgument;
    world->image = image;
    if (layer)
        *layer = 0;
    return kFpxOk;
}

namespace {
namespace fpx_toolkit {

// The image is placed at the world's origin, as large as fits.
float Scale(const FpxWorld* world)
{
    // The smaller factor fits both sides and keeps the proportions. In a world of 1 × 1 a 1024 ×
    // 768 image is scaled by 1/1024 and covers 1 × 0.75. The world must already have an image.
    const float sx = world->width / static_cast<float>(world->image->width);
    const float sy = world->height / static_cast<float>(world->image->height);
    return sx < sy ? sx : sy;
}

}  // namespace fpx_toolkit
}  // namespace

int FpxGetImageInWorld(FpxWorld* world, int layer, float placement[8])
{
    using namespace fpx_toolkit;
    if (!world || !world->image || layer != 0 || !placement)
        return kFpxInvalidArgument;
    const float s = Scale(world);
    // Elements 2 and 5 carry the scale, the same for both; the rest are fixed.
    const float values[8] = {0, 0, s, 0, 0, s, 1, 0};
    memcpy(placement, values, sizeof values);
    return kFpxOk;
}

// The rectangle in world units. It starts at the origin, and at least one of its sides reaches the
// world's edge, up to float rounding.
int FpxGetImageRect(FpxWorld* world, int layer, float* x0, float* y0, float* x1, float* y1)
{
    using namespace fpx_toolkit;
    if (!world || !world->image || layer != 0 || !x0 || !y0 || !x1 || !y1)
        return kFpxInvalidArgument;
    const float s = Scale(world);
    *x0 = 0;
    *y0 = 0;
    *x1 = static_cast<float>(world->image->width) * s;
    *y1 = static_cast<float>(world->image->height) * s;
    return kFpxOk;
}

// The world need not have an image yet; that is checked when the window is read. The rectangle may
// reach beyond the image or the world.
int FpxCreateWindow(FpxWorld* world, float x0, float y0, float width, float height, unsigned int pixelWidth,
                    unsigned int pixelHeight, FpxWindow** out)
{
    using namespace fpx_toolkit;
    if (!world || !out || !(width > 0) || !(height > 0) || pixelWidth < 1 || pixelHeight < 1 ||
        static_cast<unsigned long long>(pixelWidth) * pixelHeight > kMaxPixels)
        return kFpxInvalidArgument;
    FpxWindow* window = new (std::nothrow) FpxWindow;
    if (!window)
        return kFpxNoMemory;
    window->world = world;
    window->x0 = x0;
    window->y0 = y0;
    window->width = width;
    window->height = height;
    window->pixelWidth = pixelWidth;
    window->pixelHeight = pixelHeight;
    *out = window;
    return kFpxOk;
}

// Either argument may be null, which keeps the present value. Windows already created see the
// change, since they refer to the world.
int FpxSetViewBackground(FpxWorld* world, const FpxColourSpace* colourSpace, const unsigned char* background)
{
    if (!world)
        return kFpxInvalidArgument;
    if (colourSpace)
        world->colourSpace = *colourSpace;
    if (background)
        memcpy(world->background, background, 4);
    return kFpxOk;
}

// Renders the window by sampling one level of the image, with the background wherever the window
// reaches past it. The chosen level is decoded in full, however small the visible part is.
int FpxReadWindow(FpxWindow* window, const FpxImageDesc* desc)
{
    using namespace fpx_toolkit;
    if (!window || !window->world || !window->world->image || !ValidDesc(desc))
        return kFpxInvalidArgument;
    FpxWorld* world = window->world;
    FpxImage* image = world->image;
    const double s = Scale(world);
    // Output pixels across the whole image: the smallest level at least
    // that large is sampled. The world's sizes are floats, so a window of
    // exactly a level's size comes out a few millionths larger or smaller:
    // without the margin the next larger level would be resampled, which
    // differs from the stored level by rounding.
    const double needW = window->pixelWidth * (image->width * s) / window->width;
    const double needH = window->pixelHeight * (image->height * s) / window->height;
    const double margin = 1.0 - 1e-5;
    // The full size is the fallback when the window asks for more pixels than any level has; it is
    // then enlarged.
    unsigned int index = static_cast<unsigned int>(image->levels.size()) - 1;
    // Levels run from small to large, so the first that fits is the cheapest. A 1024 × 768 image
    // seen whole in 300 × 225 pixels passes over 64 × 48, 128 × 96 and 256 × 192 and takes 512 ×
    // 384.
    for (unsigned int i = 0; i < image->levels.size(); ++i)
        if (image->levels[i].width >= needW * margin && image->levels[i].height >= needH * margin) {
            index = i;
            break;
        }
    const Level& level = image->levels[index];
    std::vector<unsigned char> pixels;
    try {
        pixels.resize(static_cast<size_t>(level.width) * level.height * 3);
    } catch (const std::bad_alloc&) {
        return kFpxNoMemory;
    }
    FpxImageDesc all = {};
    all.components = 3;
    // Describes pixels as packed RGB. It relies on the codes for red, green and blue being
    // consecutive, as does the background lookup below.
    for (int c = 0; c < 3; ++c)
        all.component[c] = {pixels.data() + c, kFpxRed + c, 3, static_cast<int>(level.width) * 3};
    int status = FpxReadRectangle(image, 0, 0, level.width - 1, level.height - 1, index, &all);
    if (status != kFpxOk)
        return status;
    // World units per level pixel.
    const double unitX = image->width * s / level.width;
    // Divided by the level's real size and not by a power of two, because odd sides lose a pixel
    // when halved: 101 pixels over a level of 50 make 2.02 image pixels each.
    const double unitY = image->height * s / level.height;
    unsigned char background[3] = {0, 0, 0};
    unsigned char backgroundAlpha = 0;
    // Sorts the background bytes into red, green, blue order by their colour codes. Channels the
    // colour space does not name stay 0, alpha included.
    for (int c = 0; c < world->colourSpace.components && c < 4; ++c) {
        const int code = world->colourSpace.colours[c];
        if (code >= kFpxRed && code <= kFpxBlue)
            background[code - kFpxRed] = world->background[c];
        else if (code == kFpxAlpha)
            backgroundAlpha = world->background[c];
    }
    for (unsigned int j = 0; j < window->pixelHeight; ++j) {
        // The 0.5 takes the centre of the output pixel. Subtracting 0.5 again in level units makes
        // whole numbers of v fall on the centres of level pixels, so a window matching a level
        // pixel for pixel reproduces it without blurring.
        const double wy = window->y0 + (j + 0.5) * window->height / window->pixelHeight;
        const double v = wy / unitY - 0.5;
        for (unsigned int i = 0; i < window->pixelWidth; ++i) {
            const double wx = window->x0 + (i + 0.5) * window->width / window->pixelWidth;
            const double u = wx / unitX - 0.5;
            // Pixel centres lie at whole numbers, so the image extends half a pixel beyond the
            // first and last of them, from -0.5 to width - 0.5.
            if (u < -0.5 || v < -0.5 || u > level.width - 0.5 || v > level.height - 0.5) {
                Put(desc, i, j, background, backgroundAlpha);
                continue;
            }
            // Bilinear between the four nearest level pixels (edges held).
            const double fu = floor(u), fv = floor(v);
            const double ax = u - fu, ay = v - fv;
            int x0 = static_cast<int>(fu), y0 = static_cast<int>(fv);
            int x1 = x0 + 1, y1 = y0 + 1;
            const int maxX = static_cast<int>(level.width) - 1, maxY = static_cast<int>(level.height) - 1;
            // In the outer half of an edge pixel one neighbour lies outside. For u = -0.3 the
            // columns are -1 and 0; both become 0, so the weight of 0.7 mixes a pixel with itself.
            x0 = x0 < 0 ? 0 : x0 > maxX ? maxX : x0;
            x1 = x1 < 0 ? 0 : x1 > maxX ? maxX : x1;
            y0 = y0 < 0 ? 0 : y0 > maxY ? maxY : y0;
            y1 = y1 < 0 ? 0 : y1 > maxY ? maxY : y1;
            unsigned char rgb[3];
            for (int ch = 0; ch < 3; ++ch) {
                const double p00 = pixels[(static_cast<size_t>(y0) * level.width + x0) * 3 + ch];
                const double p01 = pixels[(static_cast<size_t>(y0) * level.width + x1) * 3 + ch];
                const double p10 = pixels[(static_cast<size_t>(y1) * level.width + x0) * 3 + ch];
                const double p11 = pixels[(static_cast<size_t>(y1) * level.width + x1) * 3 + ch];
                // Blends along the two rows first and then between them. The weights lie between 0
                // and 1, so the result stays within the range of the four pixels.
                const double top = p00 + (p01 - p00) * ax, bottom = p10 + (p11 - p10) * ax;
                const double value = top + (bottom - top) * ay;
                // Adding 0.5 before the cast drops the fraction rounds to the nearest value: 99.6
                // becomes 100.
                rgb[ch] = static_cast<unsigned char>(value + 0.5 > 255 ? 255 : value + 0.5);
            }
            Put(desc, i, j, rgb, 255);
        }
    }
    return kFpxOk;
}

// Only the window goes; its world and image are untouched. Null is accepted.
int FpxDeleteWindow(FpxWindow* window)
{
    delete window;
    return kFpxOk;
}
}
