// The full built-in format tables of the module's default accesses and the
// JPEG-only accesses of the catalogue.
#include "OvkBGIOAccessAll.h"

#include "OvkBGBmp.h"
#include "OvkBGCodecBridge.h"
#include "OvkBGCodecRegistry.h"
#include "OvkBGFpx.h"
#include "OvkBGImg.h"
#include "OvkBGJpg.h"
#include "OvkBGPcd.h"
#include "OvkBGPcx.h"
#include "OvkBGPict.h"
#include "OvkBGPsd.h"
#include "OvkBGTarga.h"
#include "OvkBMPathName.h"

#include <atomic>
#include <new>

namespace {
namespace ovkbgio_access_all {

// Turns table positions into codec objects for the default accesses and the JPEG-only ones. In the
// full accesses an index counts the plugins first and the built-in rows after them, so
// CreateReader and CreateWriter subtract the plugin count, build the row and store the whole index
// in the object. The release methods read that index back to tell a plugin object from one made
// here with new. The two switches are atomics, and the reader table consults only the GIF one. A
// failed allocation of a built-in codec gives null instead of an exception.
std::atomic<int> g_gifReaderSwitch{1};
std::atomic<int> g_switch2{1};

// A bridge reader told its decoder format code.
OvkBGIOR* NewCodecReader(int code)
{
    OvkBGIOR_G3NoExifDLL* reader = new (std::nothrow) OvkBGIOR_G3NoExifDLL;
    // A failed allocation skips the setter and travels up as null, the same answer as for a row
    // that does not exist.
    if (reader)
        reader->SetFormatCode(code);
    return reader;
}

OvkBGIOR* NewJpegReader(int mode)
{
    OvkBGIOR_JPG3NoDLL* reader = new (std::nothrow) OvkBGIOR_JPG3NoDLL;
    // The answer can be dropped because the callers here pass 0 to 3, the range SetExtensionIndex
    // accepts; another mode would leave the extension unchanged.
    if (reader)
        (void)reader->SetExtensionIndex(mode);
    return reader;
}

// Lets one reader class serve several rows that differ only in their index: the PCT reader stands
// in rows 4 and 9, the PSD reader in rows 5 and 19.
template <class Reader> OvkBGIOR* NewIndexed(int index)
{
    Reader* reader = new (std::nothrow) Reader;
    if (reader)
        (void)reader->SetExtensionIndex(index);
    return reader;
}

// Row of the built-in reader table; null beyond it.
OvkBGIOR* NewReaderRow(int row)
{
    // Callers address readers by these numbers, so moving a case changes what an existing index
    // means. The JPEG reader takes four separate rows: 1, 11, 20 and 21 give modes 0, 1, 2 and 3.
    switch (row) {
    case 0:
        return new (std::nothrow) OvkBGIOR_BMP;
    case 1:
        return NewJpegReader(0);
    case 2:
        return OvkBGNewFpxReader();
    case 3:
        return OvkBGNewPcdReader();
    case 4:
        return NewIndexed<OvkBGIOR_PCT>(0);
    case 5:
        return NewIndexed<OvkBGIOR_PSD>(0);
    case 6:
        return new (std::nothrow) OvkBGIOR_IMG;
    case 7:
        return new (std::nothrow) OvkBGIOR_TGA;
    case 8:
        return new (std::nothrow) OvkBGIOR_PCX(false);
    case 9:
        return NewIndexed<OvkBGIOR_PCT>(1);
    case 10:
        return new (std::nothrow) OvkBGIOR_PCX(true);
    case 11:
        return NewJpegReader(1);
    case 12:
        return NewCodecReader(0);
    case 13:
        return NewCodecReader(kOvkBGDecMag);
    case 14:
        return NewCodecReader(kOvkBGDecQ0);
    case 15:
        return NewCodecReader(kOvkBGDecRgb);
    case 16:
        return NewCodecReader(kOvkBGDecTrp);
    case 17:
        return NewCodecReader(kOvkBGDecPng);
    case 18:
        return NewCodecReader(kOvkBGDecTiff);
    case 19:
        return NewIndexed<OvkBGIOR_PSD>(1);
    case 20:
        return NewJpegReader(2);
    case 21:
        return NewJpegReader(3);
    case 22:
        return NewCodecReader(kOvkBGDecGif);
    default:
        return nullptr;
    }
}

// The row handed to SetRow is the writer's own numbering, not always the table's: table rows 4 and
// 5 pass 0 and 1, while row 6 passes 2.
template <class Writer> OvkBGIOW* NewRowWriter(int row)
{
    Writer* writer = new (std::nothrow) Writer;
    if (writer)
        writer->SetRow(row);
    return writer;
}

// Row of the built-in writer table; null beyond it.
OvkBGIOW* NewWriterRow(int row)
{
    switch (row) {
    case 0:
        return new (std::nothrow) OvkBGIOW_BMP;
    case 1:
        return OvkBGNewFpxWriter();
    case 2:
        return new (std::nothrow) OvkBGIOW_PCX(false);
    case 3:
        return new (std::nothrow) OvkBGIOW_PCX(true);
    case 4:
        return NewRowWriter<OvkBGIOW_G3_JPGNoExifDLL>(0);
    case 5:
        return NewRowWriter<OvkBGIOW_G3_JPGNoExifDLL>(1);
    case 6:
        return NewRowWriter<OvkBGIOW_G3NoExifDLL>(2);
    default:
        return nullptr;
    }
}

}  // namespace ovkbgio_access_all
}  // namespace

// ---------------------------------------------------------------------------
// FlashPix and Photo CD rows

OvkBGIOR* OvkBGNewFpxReader()
{
    return new (std::nothrow) OvkBGIOR_FPX;
}

OvkBGIOR* OvkBGNewPcdReader()
{
    return new (std::nothrow) OvkBGIOR_PCD;
}

OvkBGIOW* OvkBGNewFpxWriter()
{
    return new (std::nothrow) OvkBGIOW_FPX;
}

// ---------------------------------------------------------------------------
// Switches

void OvkBGSetGifReaderSwitch(int value)
{
    using namespace ovkbgio_access_all;
    g_gifReaderSwitch = value;
}

int OvkBGGetGifReaderSwitch()
{
    using namespace ovkbgio_access_all;
    return g_gifReaderSwitch;
}

void OvkBGSetSwitch2(int value)
{
    using namespace ovkbgio_access_all;
    g_switch2 = value;
}

int OvkBGGetSwitch2()
{
    using namespace ovkbgio_access_all;
    return g_switch2;
}

// Kind 1 sets both switches, 2 the GIF reader switch alone, 3 the second alone; another kind
// changes nothing. The two stores are separate, so another thread can briefly see one changed and
// the other not.
void OvkBGSetCodecSwitches(int value, int kind)
{
    using namespace ovkbgio_access_all;
    if (kind == 1 || kind == 2)
        g_gifReaderSwitch = value;
    if (kind == 1 || kind == 3)
        g_switch2 = value;
}

int OvkBGGetCodecSwitch(int kind)
{
    using namespace ovkbgio_access_all;
    // Kind 3 is reduced to 0 or 1, and every other kind gets the GIF switch as stored. After
    // OvkBGSetSwitch2(5) this answers 1 for kind 3, while OvkBGGetSwitch2 answers 5.
    return kind == 3 ? (g_switch2 != 0 ? 1 : 0) : g_gifReaderSwitch.load();
}

// ---------------------------------------------------------------------------
// Full reader access

int OvkBGIORAccessAllNoExifDLL::GetCount()
{
    using namespace ovkbgio_access_all;
    // Taking one off the total hides the GIF reader only if its row is the last, so a new built-in
    // reader must not be added behind it.
    return GetPluginCount() + (g_gifReaderSwitch ? kBuiltInRows : kBuiltInRows - 1);
}

OvkBResult OvkBGIORAccessAllNoExifDLL::ReleaseReader(OvkBGIOR* reader)
{
    if (!reader)
        return kOvkBOk;
    const int index = reader->GetIndex();
    // The test uses the present plugin count, so a reader has to be released while that count is
    // the same as at its creation; otherwise it could take the wrong branch.
    if (index < GetPluginCount())
        return ReleasePluginObject(reader);
    if (index - GetPluginCount() < kBuiltInRows)
        delete reader;
    return kOvkBOk;
}

OvkBGIOR* OvkBGIORAccessAllNoExifDLL::CreateReader(int index)
{
    using namespace ovkbgio_access_all;
    const int plugins = GetPluginCount();
    if (index < 0)
        return nullptr;
    if (index < plugins)
        return static_cast<OvkBGIOR*>(CreatePluginObject(index));
    const int row = index - plugins;
    // The switch is read again here because a caller may hold an index from before it was turned
    // off.
    if (row == kGifRow && !g_gifReaderSwitch)
        return nullptr;
    OvkBGIOR* reader = NewReaderRow(row);
    // ReleaseReader depends on this index, and it must be the full one: with 3 plugins, row 1 is
    // stored as 4.
    if (reader)
        reader->SetIndex(index);
    return reader;
}

OvkBGIOR* OvkBGIORAccessAllNoExifDLL::CreateReaderByType(int type)
{
    return type >= 0 && type < kBuiltInRows ? CreateReader(type) : nullptr;
}

// ---------------------------------------------------------------------------
// Full writer access

int OvkBGIOWAccessAllNoExifDLL::GetCount()
{
    return GetPluginCount() + kCountedRows;
}

OvkBResult OvkBGIOWAccessAllNoExifDLL::ReleaseWriter(OvkBGIOW* writer)
{
    if (!writer)
        return kOvkBOk;
    if (writer->GetIndex() < GetPluginCount())
        return ReleasePluginObject(writer);
    delete writer;
    return kOvkBOk;
}

OvkBGIOW* OvkBGIOWAccessAllNoExifDLL::CreateWriter(int index)
{
    const int plugins = GetPluginCount();
    if (index < 0)
        return nullptr;
    if (index < plugins)
        return static_cast<OvkBGIOW*>(CreatePluginObject(index));
    // The upper bound is not tested here; NewWriterRow answers null for a row beyond its last
    // case.
    OvkBGIOW* writer = ovkbgio_access_all::NewWriterRow(index - plugins);
    if (writer)
        writer->SetIndex(index);
    return writer;
}

// ---------------------------------------------------------------------------
// JPEG-only accesses

OvkBGIOR* OvkBGIORAccess_JpegNoDLL::GetReaderForPath(const OvkBMPathName* path)
{
    // In this mode the path is tested for null only and its name is ignored; any path gets the
    // reader of index 0.
    if (m_alwaysJpeg)
        return path ? CreateReader(0) : nullptr;
    return OvkBGIORAccess::GetReaderForPath(path);
}

OvkBResult OvkBGIORAccess_JpegNoDLL::ReleaseReader(OvkBGIOR* reader)
{
    // There are no plugin rows in this access, so each reader it made came from new, and deleting
    // null does nothing.
    delete reader;
    return kOvkBOk;
}

OvkBGIOR* OvkBGIORAccess_JpegNoDLL::CreateReader(int index)
{
    // Offers the first two JPEG modes only, though NewJpegReader can make four.
    if (index < 0 || index > 1)
        return nullptr;
    OvkBGIOR* reader = ovkbgio_access_all::NewJpegReader(index);
    if (reader)
        reader->SetIndex(index);
    return reader;
}

OvkBGIOW* OvkBGIOWAccess_JpegNoDLL::GetWriterForPath(const OvkBMPathName* path)
{
    if (m_alwaysJpeg)
        return path ? CreateWriter(0) : nullptr;
    return OvkBGIOWAccess::GetWriterForPath(path);
}

OvkBResult OvkBGIOWAccess_JpegNoDLL::ReleaseWriter(OvkBGIOW* writer)
{
    delete writer;
    return kOvkBOk;
}

OvkBGIOW* OvkBGIOWAccess_JpegNoDLL::CreateWriter(int index)
{
    // The index goes straight to SetRow, so this access reaches rows 0 to 3, where the full writer
    // table uses only 0 and 1 of this class.
    if (index < 0 || index > 3)
        return nullptr;
    OvkBGIOW* writer = ovkbgio_access_all::NewRowWriter<OvkBGIOW_G3_JPGNoExifDLL>(index);
    if (writer)
        writer->SetIndex(index);
    return writer;
}
