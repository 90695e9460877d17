// The reader facade and the module's default accesses.
//
// Every operation that reaches into a reader runs inside a catch-all: a
// reader (a plug-in's above all) may throw, and nothing may unwind into the
// facade's caller.
#include "OvkBGIORDerive.h"

#include "OvkBDLLAccess.h"
#include "OvkBGIO.h"
#include "OvkBMDevice.h"
#include "OvkBMPathName.h"

#include <new>

namespace {
namespace ovkbgior_derive {

// Runs one operation and returns its code, turning an exception into kOvkBException. Guards nest:
// MakeReady calls LoadImage, which has its own Guard, so an exception in there reaches the outer
// operation as an ordinary code.
template <class F> OvkBResult Guard(F f)
{
    try {
        return f();
    } catch (...) {
        return kOvkBException;
    }
}

// The same for operations that return a value: the caller gets the fallback and cannot tell an
// exception from a reader that answered with that value. T is deduced from the fallback, so 0
// gives int, while a null pointer needs the type spelled out, as in GuardValue<void*>.
template <class T, class F> T GuardValue(T fallback, F f)
{
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

// A row read: done (a local when null) receives the code of a failed ready()
// or of an exception, else read(done) delivers the rows.
template <class Ready, class Read> void* GuardRows(int* done, Ready ready, Read read)
{
    int own = 0;
    // The local lives until this function returns, so read gets a usable pointer. A caller that
    // passed null sees only the returned pointer and loses the code.
    if (!done)
        done = &own;
    try {
        // When ready() fails, *done holds a result code and not a row count, so a caller has to
        // look at the returned pointer before it reads *done as a number of rows.
        const OvkBResult r = ready();
        if (r != kOvkBOk) {
            *done = r;
            return nullptr;
        }
        return read(done);
    } catch (...) {
        *done = kOvkBException;
        return nullptr;
    }
}

// Null until one of the setters below has run. The accesses are borrowed: nothing here deletes
// them, so an installed one must live as long as a facade may still open or release through it.
OvkBGIORAccess* g_defaultReaders = nullptr;
OvkBGIOWAccess* g_defaultWriters = nullptr;
OvkBMDeviceAccess* g_defaultDevices = nullptr;
// Makes OvkBGInitDefaultAccess act once. The single setters ignore it and can replace a default at
// any time.
bool g_defaultsInitialised = false;

// The module's own accesses, serving when none was installed.
OvkBGIORAccess& ModuleReaders()
{
    // Built on the first call, so a host that installs its own access never constructs this one.
    static OvkBGIORAccess access;
    return access;
}

OvkBGIOWAccess& ModuleWriters()
{
    static OvkBGIOWAccess access;
    return access;
}

OvkBMDeviceAccess& ModuleDevices()
{
    static OvkBMDeviceAccess access;
    return access;
}

}  // namespace ovkbgior_derive
}  // namespace

OvkBResult OvkBGSetDefaultReaderAccess(OvkBGIORAccess* readers)
{
    using namespace ovkbgior_derive;
    if (readers) {
        // An installed access is taken as it is; LoadPlugins is called only for the module's own
        // one.
        g_defaultReaders = readers;
        return kOvkBOk;
    }
    // The module's access becomes the default whatever LoadPlugins returns. The caller learns of
    // the failure from the code but still has an access to open with.
    const OvkBResult r = ModuleReaders().LoadPlugins();
    g_defaultReaders = &ModuleReaders();
    return r;
}

OvkBResult OvkBGSetDefaultWriterAccess(OvkBGIOWAccess* writers)
{
    using namespace ovkbgior_derive;
    if (writers) {
        g_defaultWriters = writers;
        return kOvkBOk;
    }
    // Same order as for the readers: the result is kept, the access is installed, and only then is
    // the result reported.
    const OvkBResult r = ModuleWriters().LoadPlugins();
    g_defaultWriters = &ModuleWriters();
    return r;
}

OvkBResult OvkBGSetDefaultDeviceAccess(OvkBMDeviceAccess* devices)
{
    using namespace ovkbgior_derive;
    // Devices have no plug-in step, so this setter has no failure to report.
    g_defaultDevices = devices ? devices : &ModuleDevices();
    return kOvkBOk;
}

OvkBResult OvkBGInitDefaultAccess(OvkBGIORAccess* readers, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices)
{
    using namespace ovkbgior_derive;
    // A later call returns success without looking at its arguments, so the first caller decides
    // the accesses. To change one afterwards, use its setter.
    if (g_defaultsInitialised)
        return kOvkBOk;
    g_defaultsInitialised = true;
    // The plug-in results of the two calls that follow are dropped on purpose: a failed load still
    // leaves the module's access installed, so initialising counts as done.
    OvkBGSetDefaultDeviceAccess(devices);
    (void)OvkBGSetDefaultReaderAccess(readers);
    (void)OvkBGSetDefaultWriterAccess(writers);
    return kOvkBOk;
}

OvkBGIORAccess* OvkBGGetDefaultReaderAccess()
{
    using namespace ovkbgior_derive;
    return g_defaultReaders;
}

OvkBGIOWAccess* OvkBGGetDefaultWriterAccess()
{
    using namespace ovkbgior_derive;
    return g_defaultWriters;
}

OvkBMDeviceAccess* OvkBGGetDefaultDeviceAccess()
{
    using namespace ovkbgior_derive;
    return g_defaultDevices;
}

// ---------------------------------------------------------------------------
// Facade: opening and closing

OvkBGIORDerive::~OvkBGIORDerive()
{
    // Testing m_open alone would miss a reader set through SetReader, or one that stayed behind
    // after a failed memory open.
    if (m_open || m_reader || m_device)
        Close();
    // Does nothing after Close, which has already cleared both owned pointers; deleting null is
    // harmless.
    DeleteOwned();
}

// Frees the reader and stream that a memory or storage open created. Readers and devices obtained
// from an access are not touched here; they go back through ReleaseReader and ReleaseDevice.
void OvkBGIORDerive::DeleteOwned()
{
    try {
        // m_reader is a second pointer to the same object after such an open, so it is cleared
        // before the object goes away.
        if (m_reader && m_reader == m_ownedReader)
            m_reader = nullptr;
        // The reader goes first because it was given the stream through SetStream and may still
        // use it while being destroyed.
        delete m_ownedReader;
        delete m_ownedStream;
    } catch (...) {
    }
    // Cleared outside the try block, so a second call cannot delete the same objects again even if
    // a destructor threw.
    m_ownedReader = nullptr;
    m_ownedStream = nullptr;
}

// Records whether an output size is in force. Either way the reader's decoding flag is dropped,
// because a decode begun for another size or image no longer fits; the next row read then begins a
// new one through ReadyForRows.
void OvkBGIORDerive::SizeChosen(bool chosen)
{
    m_sizeChosen = chosen ? 1 : 0;
    if (m_reader)
        m_reader->SetDecoding(false);
}

OvkBResult OvkBGIORDerive::OpenReader(const OvkBMPathName* path, const void* block, int size)
{
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        if (!m_reader)
            return kOvkBNotOpen;
        // Path and block are both null when ReadOwnedStream calls this; the reader then works from
        // the stream it was given before.
        OvkBResult r = m_reader->Open(path, block, size);
        if (r == kOvkBOk)
            r = m_reader->SetRowOrder(1);
        // Set only when both the open and the row order succeeded. After a failure m_reader stays
        // in place, so OpenMemory and OpenStorage answer kOvkBAlreadyOpen until Close has run.
        if (r == kOvkBOk)
            m_open = 1;
        return r;
    });
}

OvkBResult OvkBGIORDerive::Open(const char* path, OvkBMDeviceAccess* devices, OvkBGIORAccess* readers,
                                OvkBProgress* progress)
{
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        // Tested before the path object is built from it.
        if (!path)
            return kOvkBBadArgument;
        const OvkBMPathName p(path);
        return OpenPath(&p, devices, readers, progress);
    });
}

OvkBResult OvkBGIORDerive::OpenPath(const OvkBMPathName* path, OvkBMDeviceAccess* devices, OvkBGIORAccess* readers,
                                    OvkBProgress* progress)
{
    // Checked before any member changes, so a refused call leaves the open image and its accesses
    // as they were.
    if (m_open)
        return kOvkBAlreadyOpen;
    // The accesses are kept in members because Close needs them to give the device and reader
    // back. An access passed in must therefore outlive the open facade.
    m_devices = devices ? devices : OvkBGGetDefaultDeviceAccess();
    m_readers = readers ? readers : OvkBGGetDefaultReaderAccess();
    // Reached when the caller passed none and no default was ever installed.
    if (!m_devices || !m_readers)
        return kOvkBException;
    if (!path)
        return kOvkBBadArgument;
    OvkBMDevice* device = nullptr;
    OvkBGIOR* reader = nullptr;
    try {
        // A device or reader can still be held while m_open is 0, for example after
        // SetOpenFlag(false) or SetReader. They are let go before new ones are fetched.
        if (m_device) {
            m_devices->ReleaseDevice(m_device);
            m_device = nullptr;
        }
        if (m_reader) {
            // An owned reader was made for this facade and is deleted together with its stream;
            // any other reader goes back to the access.
            if (m_reader == m_ownedReader)
                DeleteOwned();
            else
                m_readers->ReleaseReader(m_reader);
            m_reader = nullptr;
        }
        // The device is fetched before the reader because the reader must have it before Open is
        // called.
        device = m_devices->GetDeviceForPath(path);
        if (!device)
            return kOvkBFailed;
        reader = m_readers->GetReaderForPath(path);
        if (!reader) {
            // From here on each early exit has to give the device back, since no member refers to
            // it yet.
            m_devices->ReleaseDevice(device);
            return kOvkBFailed;
        }
        reader->SetDevice(device);
        // The argument wins over a progress stored earlier by SetProgress. It is handed over
        // before Open so that opening can already report to it.
        OvkBProgress* p = progress ? progress : m_pendingProgress;
        if (p)
            reader->SetProgress(p);
        // The stored progress is used up by this attempt, whether the open succeeds or not and
        // even if the argument was preferred.
        m_pendingProgress = nullptr;
        OvkBResult r = reader->Open(path, nullptr, 0);
        if (r == kOvkBOk)
            r = reader->SetRowOrder(1);
        if (r == kOvkBOk) {
            // The members take over only after full success. Until then the two locals are the
            // only references, which lets the failure paths release them without touching the
            // facade's state.
            m_device = device;
            m_reader = reader;
            m_open = 1;
            m_sizeChosen = 0;
            return kOvkBOk;
        }
        // Open may have succeeded and SetRowOrder failed, so the reader may need closing before it
        // is released.
        if (reader->IsOpen())
            reader->Close();
        m_readers->ReleaseReader(reader);
        m_devices->ReleaseDevice(device);
        return r;
    } catch (...) {
        // Leave the facade closed, holding nothing.
        try {
            // Releasing calls into the accesses again and may throw as well, hence the inner try
            // block.
            if (reader)
                m_readers->ReleaseReader(reader);
            if (device)
                m_devices->ReleaseDevice(device);
        } catch (...) {
        }
        m_reader = nullptr;
        m_device = nullptr;
        m_open = 0;
        return kOvkBException;
    }
}

OvkBResult OvkBGIORDerive::OpenMemory(const void* block, int size, int type, OvkBGIORAccess* readers)
{
    // Unlike OpenPath, this does not fall back on the default readers; the caller has to pass an
    // access.
    if (!block || size < 1 || !readers)
        return kOvkBBadArgument;
    if (m_open || m_reader)
        return kOvkBAlreadyOpen;  // a memory open needs Close first
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        DeleteOwned();
        // The nothrow form turns a failed allocation into a null pointer and so into kOvkBNotOpen,
        // where a throwing new would end as kOvkBException.
        OvkBMRead_Mem* stream = new (std::nothrow) OvkBMRead_Mem;
        if (!stream)
            return kOvkBNotOpen;
        // Stored before it is opened, so that DeleteOwned finds the stream even if the next call
        // throws.
        m_ownedStream = stream;
        if (stream->Open(nullptr, block, size) != kOvkBOk) {
            DeleteOwned();
            return kOvkBNotOpen;
        }
        // With no path to choose a reader by, the caller's type decides.
        return ReadOwnedStream(type, readers);
    });
}

OvkBResult OvkBGIORDerive::OpenStorage(OvkZStorage* storage, int type, OvkBGIORAccess* readers)
{
    if (!storage || !readers)
        return kOvkBBadArgument;
    // The same precondition as for OpenMemory: a reader still held, even one that is not open,
    // must first go through Close.
    if (m_open || m_reader)
        return kOvkBAlreadyOpen;
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        DeleteOwned();
        OvkBMRead_ZStorage* stream = new (std::nothrow) OvkBMRead_ZStorage;
        if (!stream)
            return kOvkBNotOpen;
        m_ownedStream = stream;
        // Works like OpenMemory, except that the stream is attached to an existing storage instead
        // of being opened on a block.
        if (stream->Attach(storage) != kOvkBOk) {
            DeleteOwned();
            return kOvkBNotOpen;
        }
        return ReadOwnedStream(type, readers);
    });
}

// Second half of OpenMemory and OpenStorage. It expects m_ownedStream to be ready, and it runs
// inside their Guard.
OvkBResult OvkBGIORDerive::ReadOwnedStream(int type, OvkBGIORAccess* readers)
{
    m_readers = readers;
    OvkBGIOR* reader = readers->CreateReaderByType(type);
    if (!reader) {
        DeleteOwned();
        return kOvkBNotOpen;
    }
    // Having the reader in both pointers marks it as owned: Close and OpenPath compare them to
    // choose between deleting it and releasing it to the access.
    m_ownedReader = reader;
    m_reader = reader;
    m_sizeChosen = 0;
    if (m_pendingProgress) {
        reader->SetProgress(m_pendingProgress);
        m_pendingProgress = nullptr;
    }
    // Has to come before OpenReader, which passes neither path nor block.
    reader->SetStream(m_ownedStream);
    return OpenReader(nullptr, nullptr, 0);
}

// Returns kOvkBOk whatever happens on the way; failure codes and exceptions from the reader are
// dropped, and the facade ends up closed and empty.
OvkBResult OvkBGIORDerive::Close()
{
    try {
        // Unloading also ends a running decode, so the reader is closed with no decode left open.
        if (m_reader && m_reader->IsImageLoaded())
            UnloadImage();
        if (m_reader) {
            // A reader whose open failed, or that was set through SetReader while the facade was
            // closed, is released without its Close being called.
            if (m_open)
                m_reader->Close();
            m_reader->SetOpenFlag(false);
            if (m_reader == m_ownedReader) {
                DeleteOwned();
            } else if (m_readers) {
                m_readers->ReleaseReader(m_reader);
            }
            m_reader = nullptr;
        }
        // The device goes last, after the reader that was using it.
        if (m_device && m_devices)
            m_devices->ReleaseDevice(m_device);
    } catch (...) {
        // Forget what could not be given back rather than keep a broken state.
    }
    // Repeats the clearing above for the case where an exception skipped it. DeleteOwned then
    // frees owned objects that the try block did not reach.
    m_reader = nullptr;
    m_device = nullptr;
    DeleteOwned();
    m_cachedWidth = m_cachedHeight = m_cachedBytesPerLine = 0;
    m_sizeChosen = 0;
    m_open = 0;
    return kOvkBOk;
}

// ---------------------------------------------------------------------------
// Facade: loading, geometry and rows

OvkBResult OvkBGIORDerive::LoadImage(int index)
{
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        if (!m_reader)
            return kOvkBNotOpen;
        // Loading over a loaded image is refused; UnloadImage comes first when changing pages.
        if (m_reader->IsImageLoaded())
            return kOvkBFailed;
        (void)m_reader->GetImageCount();  // a multi-page reader reads its page table here
        const OvkBResult r = m_reader->LoadImage(index);
        if (r != kOvkBOk)
            return r;
        m_reader->SetLoadedFlag(true);
        // A size chosen for an earlier image does not carry over; MakeReady picks one again for
        // this image.
        SizeChosen(false);
        return kOvkBOk;
    });
}

// Brings the reader to the state most queries need: an image loaded and an output size set.
// Example: GetWidth straight after Open loads image 0, finds 640 by 480, sets that as the output
// size and then asks the reader for its width. Once both are done, further calls change nothing.
OvkBResult OvkBGIORDerive::MakeReady()
{
    if (!m_reader)
        return kOvkBNotOpen;
    if (!m_reader->IsImageLoaded()) {
        const OvkBResult r = LoadImage(0);
        if (r != kOvkBOk)
            return r;
    }
    // A size the caller set through SetOutputSize is kept; only without one do the image's own
    // dimensions become the output size.
    if (!m_sizeChosen) {
        int w = 0, h = 0;
        OvkBResult r = m_reader->GetImageDimensions(&w, &h, -1);
        if (r == kOvkBOk)
            r = m_reader->SetOutputSize(w, h);
        if (r != kOvkBOk)
            return r;
        // Marked only after the reader accepted the size, so a failed attempt is repeated on the
        // next call.
        SizeChosen(true);
    }
    return kOvkBOk;
}

OvkBResult OvkBGIORDerive::SetOutputSize(int width, int height)
{
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        if (!m_reader)
            return kOvkBNotOpen;
        const OvkBResult r = m_reader->SetOutputSize(width, height);
        // This also clears the decoding flag, so rows read after a size change start a new decode.
        // A refused size leaves the earlier choice in force.
        if (r == kOvkBOk)
            SizeChosen(true);
        return r;
    });
}

OvkBResult OvkBGIORDerive::GetImageDimensions(int* width, int* height, int selector)
{
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        if (!m_reader)
            return kOvkBNotOpen;
        // Loads the image but does not call MakeReady, so asking for dimensions does not settle
        // the output size and the caller can still base SetOutputSize on the answer. A failed load
        // is reported as kOvkBNotOpen, whatever its own code was.
        if (!m_reader->IsImageLoaded() && LoadImage(0) != kOvkBOk)
            return kOvkBNotOpen;
        return m_reader->GetImageDimensions(width, height, selector);
    });
}

int OvkBGIORDerive::GetBitmapInfoSize()
{
    // MakeReady fails without a reader, so m_reader is not dereferenced when it is null. The
    // single-expression getters below rely on this too.
    return ovkbgior_derive::GuardValue(0, [&]() { return MakeReady() == kOvkBOk ? m_reader->GetBitmapInfoSize() : 0; });
}

void* OvkBGIORDerive::GetBitmapInfo()
{
    return ovkbgior_derive::GuardValue<void*>(
        nullptr, [&]() { return MakeReady() == kOvkBOk ? m_reader->GetBitmapInfo() : nullptr; });
}

OvkBResult OvkBGIORDerive::CopyBitmapInfo(void* destination)
{
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        if (!m_reader)
            return kOvkBNotOpen;
        const OvkBResult r = MakeReady();
        return r != kOvkBOk ? r : m_reader->CopyBitmapInfo(destination);
    });
}

// Shared by BeginDecode and ReadyForRows. It has no catch of its own, so it must be called from
// inside Guard or GuardRows.
OvkBResult OvkBGIORDerive::BeginDecodeInner()
{
    if (!m_reader)
        return kOvkBFailed;
    OvkBResult r = MakeReady();
    if (r != kOvkBOk)
        return r;
    r = m_reader->BeginDecode();
    if (r != kOvkBOk)
        return r;
    // Read after BeginDecode has succeeded, so the values belong to the decode now running.
    // GetWidth, GetHeight and GetBytesPerLine answer from them until EndDecode or Close resets
    // them to 0.
    m_cachedWidth = m_reader->GetWidth();
    m_cachedHeight = m_reader->GetHeight();
    m_cachedBytesPerLine = m_reader->GetBytesPerLine();
    // Set last, so a failed begin leaves the flag off and the next row read tries again.
    m_reader->SetDecoding(true);
    return kOvkBOk;
}

OvkBResult OvkBGIORDerive::ReadyForRows()
{
    if (!m_reader)
        return kOvkBNotOpen;
    // Begins the decode on the first row read, so a caller may read rows without calling
    // BeginDecode. Later reads find the flag set and go on with the same decode.
    if (!m_reader->IsDecoding()) {
        const OvkBResult r = BeginDecodeInner();
        if (r != kOvkBOk)
            return r;
    }
    return MakeReady();
}

OvkBResult OvkBGIORDerive::BeginDecode()
{
    return ovkbgior_derive::Guard([&]() { return BeginDecodeInner(); });
}

OvkBResult OvkBGIORDerive::EndDecode()
{
    // Cleared before the check, so the sizes are forgotten even when no decode was running and the
    // call fails.
    m_cachedWidth = m_cachedHeight = m_cachedBytesPerLine = 0;
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        if (!m_reader || !m_reader->IsDecoding())
            return kOvkBFailed;
        const OvkBResult r = m_reader->EndDecode();
        // The flag goes down even if the reader's EndDecode returned an error, so the decode is
        // not ended twice.
        m_reader->SetDecoding(false);
        return r;
    });
}

void* OvkBGIORDerive::ReadLinesAt(int skip, int count, int* done, void* destination)
{
    // The inner lambda takes its own pointer because done may be null here; GuardRows passes
    // either the caller's int or its local one.
    return ovkbgior_derive::GuardRows(
        done, [this] { return ReadyForRows(); },
        [&](int* delivered) { return m_reader->ReadLinesAt(skip, count, delivered, destination); });
}

void* OvkBGIORDerive::ReadLines(int count, int* done, void* destination)
{
    return ovkbgior_derive::GuardRows(
        done, [this] { return ReadyForRows(); },
        [&](int* delivered) { return m_reader->ReadLines(count, delivered, destination); });
}

OvkBResult OvkBGIORDerive::StartRead()
{
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        if (!m_reader)
            return kOvkBNotOpen;
        const OvkBResult r = MakeReady();
        // Image and size have to be settled before the reader starts. No decode is begun here.
        return r != kOvkBOk ? r : m_reader->StartRead();
    });
}

int OvkBGIORDerive::GetImageBytes()
{
    return ovkbgior_derive::GuardValue(0, [&]() { return MakeReady() == kOvkBOk ? m_reader->GetImageBytes() : 0; });
}

OvkBResult OvkBGIORDerive::UnloadImage()
{
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        if (!m_reader)
            return kOvkBNotOpen;
        // A running decode is ended first. Its result is ignored, so it cannot stop the unload.
        if (m_reader->IsDecoding())
            EndDecode();
        const OvkBResult r = m_reader->UnloadImage();
        // The loaded flag and the size choice are reset whatever the reader returned; the reader's
        // code still reaches the caller.
        m_reader->SetLoadedFlag(false);
        SizeChosen(false);
        return r;
    });
}

int OvkBGIORDerive::GetSizeCount()
{
    return ovkbgior_derive::GuardValue(0, [&]() {
        if (!m_reader)
            return 0;
        // As with GetImageDimensions, only the image is loaded, so the sizes can be counted before
        // one is chosen.
        if (!m_reader->IsImageLoaded() && LoadImage(0) != kOvkBOk)
            return 0;
        return m_reader->GetSizeCount();
    });
}

OvkBResult OvkBGIORDerive::GetImagePosition(int* x, int* y)
{
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        if (!m_reader)
            return kOvkBNotOpen;
        const OvkBResult r = MakeReady();
        return r != kOvkBOk ? r : m_reader->GetImagePosition(x, y);
    });
}

int OvkBGIORDerive::GetCurrentRow()
{
    // A 0 can mean the first row as well as a failure to get ready.
    return ovkbgior_derive::GuardValue(0, [&]() { return MakeReady() == kOvkBOk ? m_reader->GetCurrentRow() : 0; });
}

int OvkBGIORDerive::GetHeight()
{
    // Zero means nothing is cached. While a decode runs, the answer comes from the values stored
    // by BeginDecodeInner and the reader is not asked.
    if (m_cachedHeight)
        return m_cachedHeight;
    return ovkbgior_derive::GuardValue(0, [&]() { return MakeReady() == kOvkBOk ? m_reader->GetHeight() : 0; });
}

int OvkBGIORDerive::GetWidth()
{
    if (m_cachedWidth)
        return m_cachedWidth;
    return ovkbgior_derive::GuardValue(0, [&]() { return MakeReady() == kOvkBOk ? m_reader->GetWidth() : 0; });
}

int OvkBGIORDerive::GetBytesPerLine()
{
    if (m_cachedBytesPerLine)
        return m_cachedBytesPerLine;
    return ovkbgior_derive::GuardValue(0, [&]() { return MakeReady() == kOvkBOk ? m_reader->GetBytesPerLine() : 0; });
}

OvkBResult OvkBGIORDerive::SkipLines(int count)
{
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        if (!m_reader)
            return kOvkBNotOpen;
        // Makes image and size ready but does not begin a decode, unlike the two row reads.
        const OvkBResult r = MakeReady();
        return r != kOvkBOk ? r : m_reader->SkipLines(count);
    });
}

// ---------------------------------------------------------------------------
// Facade: plain forwarding

#define OVKB_FORWARD_CODE(missing, call)                                                                               \
    return ovkbgior_derive::Guard([&]() -> OvkBResult { return m_reader ? (call) : static_cast<OvkBResult>(missing); })
// Both macros contain the return statement, so nothing after them in a function would run. The
// call is evaluated only with a reader present, and the fallback serves for a missing reader as
// well as for an exception.
#define OVKB_FORWARD_VALUE(type, fallback, call)                                                                       \
    return ovkbgior_derive::GuardValue<type>(fallback, [&]() -> type { return m_reader ? (call) : (fallback); })

int OvkBGIORDerive::GetInfoTextCount()
{
    OVKB_FORWARD_VALUE(int, 0, m_reader->GetInfoTextCount());
}
OvkBResult OvkBGIORDerive::GetInfoText(int index, OvkBGAttrValue* value)
{
    OVKB_FORWARD_CODE(kOvkBNotOpen, m_reader->GetInfoText(index, value));
}
OvkBResult OvkBGIORDerive::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    OVKB_FORWARD_CODE(kOvkBNotOpen, m_reader->GetAttribute(key, value));
}
OvkBResult OvkBGIORDerive::SetAttribute(uint32_t key, const OvkBGAttrValue* value)
{
    OVKB_FORWARD_CODE(kOvkBNotOpen, m_reader->SetAttribute(key, value));
}
int OvkBGIORDerive::GetThumbnailSize()
{
    OVKB_FORWARD_VALUE(int, 0, m_reader->GetThumbnailSize());
}
OvkBResult OvkBGIORDerive::CopyThumbnail(void* destination)
{
    OVKB_FORWARD_CODE(kOvkBNotOpen, m_reader->CopyThumbnail(destination));
}
OvkBResult OvkBGIORDerive::SetBlendColour(const unsigned char* colour)
{
    OVKB_FORWARD_CODE(kOvkBNotOpen, m_reader->SetBlendColour(colour));
}
bool OvkBGIORDerive::IsOpen()
{
    OVKB_FORWARD_VALUE(bool, false, m_reader->IsOpen());
}
OvkBResult OvkBGIORDerive::Query23(int value)
{
    OVKB_FORWARD_CODE(kOvkBNotOpen, m_reader->Query23(value));
}
bool OvkBGIORDerive::IsImageLoaded()
{
    OVKB_FORWARD_VALUE(bool, false, m_reader->IsImageLoaded());
}
int OvkBGIORDerive::GetRowOrder()
{
    // Without a reader the answer is 1, the same order that opening sets on a reader.
    OVKB_FORWARD_VALUE(int, 1, m_reader->GetRowOrder());
}
int OvkBGIORDerive::GetImageCount()
{
    // Needs the facade's own open flag too, so a reader that is set but not opened counts 0
    // images.
    OVKB_FORWARD_VALUE(int, 0, m_open ? m_reader->GetImageCount() : 0);
}
OvkBResult OvkBGIORDerive::SetPath(const OvkBMPathName* path)
{
    OVKB_FORWARD_CODE(kOvkBFailed, m_reader->SetPath(path));
}
OvkBResult OvkBGIORDerive::GetPath(OvkBMPathName* path)
{
    OVKB_FORWARD_CODE(kOvkBFailed, m_reader->GetPath(path));
}
OvkBResult OvkBGIORDerive::SetMemoryBlock(const void* block, int size)
{
    OVKB_FORWARD_CODE(kOvkBFailed, m_reader->SetMemoryBlock(block, size));
}
const void* OvkBGIORDerive::GetMemoryBlock(int* size)
{
    OVKB_FORWARD_VALUE(const void*, nullptr, m_reader->GetMemoryBlock(size));
}
OvkBResult OvkBGIORDerive::SetDevice(OvkBMDevice* device)
{
    OVKB_FORWARD_CODE(kOvkBFailed, m_reader->SetDevice(device));
}
OvkBMDevice* OvkBGIORDerive::GetDevice()
{
    OVKB_FORWARD_VALUE(OvkBMDevice*, nullptr, m_reader->GetDevice());
}
OvkBResult OvkBGIORDerive::SetProgress(OvkBProgress* progress)
{
    // Without a reader the progress is kept and handed to the reader of the next open. It is
    // borrowed, so it has to stay alive until then.
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        if (m_reader)
            m_reader->SetProgress(progress);
        else
            m_pendingProgress = progress;
        return kOvkBOk;
    });
}
OvkBProgress* OvkBGIORDerive::GetProgress()
{
    // A progress still waiting for a reader is not reported; the answer is null until a reader
    // holds one.
    OVKB_FORWARD_VALUE(OvkBProgress*, nullptr, m_reader->GetProgress());
}
OvkBResult OvkBGIORDerive::SetStream(OvkBMRead* stream)
{
    OVKB_FORWARD_CODE(kOvkBFailed, m_reader->SetStream(stream));
}
OvkBMRead* OvkBGIORDerive::GetStream()
{
    OVKB_FORWARD_VALUE(OvkBMRead*, nullptr, m_reader->GetStream());
}
bool OvkBGIORDerive::GetOpenFlag()
{
    // The facade's own flag, in contrast to IsOpen, which asks the reader.
    return m_open != 0;
}
bool OvkBGIORDerive::GetLoadedFlag()
{
    OVKB_FORWARD_VALUE(bool, false, m_reader->GetLoadedFlag());
}
OvkBResult OvkBGIORDerive::SetRowOrder(int order)
{
    OVKB_FORWARD_CODE(kOvkBFailed, m_reader->SetRowOrder(order));
}
OvkBResult OvkBGIORDerive::SetImageCount(int count)
{
    OVKB_FORWARD_CODE(kOvkBNotOpen, m_reader->SetImageCount(count));
}
OvkBResult OvkBGIORDerive::SetSizeCount(int count)
{
    OVKB_FORWARD_CODE(kOvkBNotOpen, m_reader->SetSizeCount(count));
}
OvkBResult OvkBGIORDerive::SetOpenFlag(bool flag)
{
    // Changes only the flag. After setting it to false, Close skips the reader's Close and
    // OpenPath no longer refuses.
    m_open = flag ? 1 : 0;
    return kOvkBOk;
}
OvkBResult OvkBGIORDerive::SetLoadedFlag(bool flag)
{
    return ovkbgior_derive::Guard([&]() -> OvkBResult {
        if (!m_reader)
            return kOvkBNotOpen;
        const OvkBResult r = m_reader->SetLoadedFlag(flag);
        // Changing the loaded state by hand invalidates the chosen size as well, so MakeReady
        // chooses again.
        SizeChosen(false);
        return r;
    });
}
OvkBResult OvkBGIORDerive::SetUsesStream(bool flag)
{
    OVKB_FORWARD_CODE(kOvkBNotOpen, m_reader->SetUsesStream(flag));
}
bool OvkBGIORDerive::UsesStream()
{
    OVKB_FORWARD_VALUE(bool, false, m_reader->UsesStream());
}
OvkBResult OvkBGIORDerive::SetImagePosition(int x, int y)
{
    OVKB_FORWARD_CODE(kOvkBNotOpen, m_reader->SetImagePosition(x, y));
}
OvkBResult OvkBGIORDerive::SetCurrentRow(int row)
{
    OVKB_FORWARD_CODE(kOvkBNotOpen, m_reader->SetCurrentRow(row));
}
OvkBResult OvkBGIORDerive::SetDecoding(bool flag)
{
    // Reaches the reader without going through BeginDecodeInner, so no sizes are cached and no
    // BeginDecode is called.
    OVKB_FORWARD_CODE(kOvkBNotOpen, m_reader->SetDecoding(flag));
}
bool OvkBGIORDerive::IsDecoding()
{
    OVKB_FORWARD_VALUE(bool, false, m_reader->IsDecoding());
}
OvkBResult OvkBGIORDerive::Reserve(int value)
{
    // Reserving and unreserving count as done when there is no reader, unlike the other calls that
    // return a code.
    OVKB_FORWARD_CODE(kOvkBOk, m_reader->Reserve(value));
}
OvkBResult OvkBGIORDerive::Unreserve()
{
    OVKB_FORWARD_CODE(kOvkBOk, m_reader->Unreserve());
}
bool OvkBGIORDerive::IsReserved()
{
    OVKB_FORWARD_VALUE(bool, false, m_reader->IsReserved());
}

OvkBResult OvkBGIORDerive::SetReader(OvkBGIOR* reader)
{
    // Replaces the pointer and nothing else: a reader held before is neither closed nor released,
    // and the open and size flags stay. The new reader is not owned, so Close hands it to
    // m_readers if an access is set.
    m_reader = reader;
    return kOvkBOk;
}

OvkBGIOR* OvkBGIORDerive::GetReader()
{
    return m_reader;
}

OvkBResult OvkBGIORDerive::GetName(char* buffer)
{
    // The name is empty here, so a buffer of one byte is enough; a null buffer is accepted.
    if (buffer)
        buffer[0] = 0;
    return kOvkBOk;
}
