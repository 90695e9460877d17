#ifndef OVKZERROR_H
#define OVKZERROR_H
// Result codes of the imaging library's core classes. 16-bit signed values:
// 0 is success, failures are negative and grouped in hundreds by family.
// Where a code is widened to 32 bits it keeps its 16-bit value. The file
// layer's small codes (-1 .. -14) and the codec library's 1001 and up have
// their own enums beside their classes.

typedef short OvkZResult;

enum OvkZResultCode : short {
    kOvkOk = 0,
    // The plain failure most operations answer where the design names no
    // finer code (a refused argument, a check that does not hold, a short
    // allocation). Its value is fixed: callers and stored results compare
    // with -1.
    kOvkFailed = -1,

    // General (-10001 .. -10006)
    kOvkErrFailed = -10001,
    kOvkErrBadArgument = -10002,
    kOvkErrNoMemory = -10003,
    kOvkErrNoStream = -10004,  // missing stream or failed creation
    kOvkErrBadPixelSize = -10005,
    kOvkErrNotSet = -10005,  // a value asked for that was never set (layer information of image files)
    kOvkErrNotSupported = -10006,

    // Matrices (-101xx)
    kOvkErrSingularMatrix = -10101,

    // Lists (-102xx); the format readers also answer -10202 for a file they cannot use
    kOvkErrListPosition = -10202,

    // Virtual memory, frame pool and page files (-103xx)
    // -10318 and -10320 are also the file object's length codes (OvkZFile4html)
    kOvkErrFileNoLengthByPath = -10318,  // no length for the path of a closed file
    kOvkErrFileSetLength = -10320,       // the length cannot be set
    kOvkErrVmPoolStart = -10301,         // pool start failed: already started, zero size or count, no memory
    kOvkErrVmBadBlock = -10302,          // block index out of range, entry free, or not locked as required
    kOvkErrVmNotDirty = -10303,          // block to write is not dirty
    kOvkErrVmLocked = -10304,            // block to read or write is locked
    kOvkErrVmAlreadyInit = -10305,       // manager already initialised
    kOvkErrVmNotInit = -10306,           // manager not initialised; pool without memory
    kOvkErrVmNotFound = -10307,          // context not in the manager's list; address not on a block boundary
    kOvkErrVmFileOpen = -10308,          // page file already open
    kOvkErrVmFileNotOpenClose = -10309,  // page file not open (close)
    kOvkErrVmFileCreate = -10310,        // page file cannot be created or opened
    kOvkErrVmFileDelete = -10311,        // file cannot be deleted
    kOvkErrVmSeek = -10312,
    kOvkErrVmWrite = -10313,        // write failed or short
    kOvkErrVmRead = -10314,         // read failed or short
    kOvkErrVmFileNotOpen = -10315,  // page file not open (read, write, flush, length)
    kOvkErrVmNoBlock = -10316,      // no free block and the context cannot grow
    kOvkErrVmNoFrame = -10317,      // block has no frame
    kOvkErrVmFileMissing = -10318,  // page file to open does not exist
    kOvkErrVmFileSize = -10319,     // page file to open has another size
    kOvkErrVmSetLength = -10320,    // length cannot be set; the portable page file cannot shrink
    kOvkErrVmFileExists = -10322,   // page file to create already exists
    kOvkErrVmResize = -10323,       // pool cannot be resized
    kOvkErrVmDiffer = -10324,       // blocks to unify differ

    // Image buffers and sections (-104xx)
    kOvkErrTccbNotListed = -10401,  // a buffer (section) that its section (manager) does not list
    kOvkErrTccbPixelSize = -10402,  // pixel size not allowed for the operation
    kOvkErrTccbLock = -10403,       // a block of the buffer could not be locked
    kOvkErrTccbRectSize = -10406,   // buffer and caller rectangles differ in size
    kOvkErrTccbReadOnly = -10407,   // a write through a reading row accessor
    kOvkErrTccbNoTile = -10408,     // a tile has no block or frame
    kOvkErrTccbAccessor = -10409,   // a row accessor could not be made

    // File objects (-105xx)
    kOvkErrFileExists = -10501,  // the file to create exists already
    kOvkErrFileAlreadyOpen = -10502,
    kOvkErrFileNotOpen = -10503,
    kOvkErrFileNotFound = -10504,  // the file to open does not exist
    kOvkErrFileShortRead = -10510,
    kOvkErrFileOpen = -10513,  // opening the file failed
    kOvkErrFileRemove = -10514,
    kOvkErrFileShortWrite = -10515,
    kOvkErrFileSeek = -10518,      // bad origin or failed seek
    kOvkErrFileNoLength = -10519,  // the open file gives no length
    kOvkErrFileRename = -10520,

    // Byte streams (-106xx)
    kOvkErrStreamNoData = -1,  // memory-write read at the end; exact-count shortfall
    kOvkErrStreamShortWrite = -10601,
    kOvkErrStreamSetLength = -10603,  // the length cannot be set
    kOvkErrStreamSeek = -10604,
    kOvkErrStreamEnd = -10605,        // end of data
    kOvkErrStreamBadLength = -10606,  // a stored length that cannot be right (negative)

    // Container files (-107xx)
    kOvkErrContainerCreate = -10701,  // already open, the file exists, or it cannot be created
    kOvkErrContainerOpen = -10702,    // already open or the file cannot be opened
    kOvkErrContainerClose = -10703,   // closing when not open
    kOvkErrContainerTell = -10704,
    kOvkErrContainerSeek = -10705,
    kOvkErrContainerWrite = -10706,
    kOvkErrContainerRead = -10707,  // also the end of the file: no block follows
    kOvkErrContainerVersion = -10708,
    kOvkErrContainerBeginBlock = -10709,
    kOvkErrContainerEndBlock = -10710,
    kOvkErrContainerNextBlock = -10711,
    kOvkErrContainerRemove = -10712,
    kOvkErrContainerRename = -10714,
    kOvkErrContainerBadBlock = -10715,  // a block or record header that cannot be right

    // Colour reduction (-108xx)
    kOvkErrDecolorNoCallback = -10801,
    kOvkErrDecolorReadFailed = -10802,
    kOvkErrDecolorBadIndex = -10803,
    kOvkErrDecolorBadKind = -10804,
    kOvkErrDecolorWriteFailed = -10805,

    // Typed attributes (-15000 .. -15002)
    kOvkErrAttrNoBytes = -15000,  // no bytes to read
    kOvkErrAttrLength = -15001,   // wrong or negative length, or a record that does not fit
    kOvkErrAttrTime = -15002,     // a time-stamp field out of range

    // Working-set calls (-21000, -21001); -21000 is also a layer position out of range
    kOvkErrWorkingSetSet = -21000,
    kOvkErrLayerPosition = -21000,  // a layer position out of range
    kOvkErrWorkingSetGet = -21001,

    // Layer display (-25000)
    kOvkErrLayerNoObject = -25000,  // an empty layer or a position code that names no object

    // Image host and its loaders (-26000 .. -26006)
    kOvkErrHostSwapDirectory = -26000,  // the swap directory's full path cannot be formed
    kOvkErrHostNoSection = -26001,      // no swap section could be claimed
    kOvkErrHostDiskSpace = -26002,      // too little free disk space for the swap file
    kOvkErrHostUnreadable = -26005,     // a loader's file is missing, short or of a size or kind not known
    kOvkErrHostNoWriter = -26006,       // no image-file writer is installed
};

// A short English description of a code, for logs and test messages.
const char* OvkZResultText(int code);

// Broken invariants: logged to the debugger output and reported, never silent.
void OvkZAssertFailed(const char* expression, const char* file, int line);
// Where reports go instead of the debugger output and stderr (null: back to
// those); answers the hook it replaces. Lets a test count the reports it provokes.
typedef void (*OvkZAssertHook)(const char* expression, const char* file, int line);
OvkZAssertHook OvkZSetAssertHook(OvkZAssertHook hook);
#define OVK_ASSERT(e) ((e) ? (void)0 : OvkZAssertFailed(#e, __FILE__, __LINE__))

#endif
