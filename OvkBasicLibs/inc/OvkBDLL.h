#ifndef OVKBDLL_H
#define OVKBDLL_H
// The object base of the file layer and its two companion interfaces.
//
// Every reader, writer and device that an access hands out derives from
// OvkBDLL, whether it is built into the library or comes from a plug-in
// library. Plug-in objects are called through their virtual operations, so
// the declaration order of the virtual operations in this header and in
// OvkBGIO.h and OvkBMDevice.h is a contract between separately built
// modules: never reorder, insert or remove a virtual operation.

// Result codes of the file layer (16-bit signed).
typedef short OvkBResult;

enum OvkBResultCode : short {
    kOvkBOk = 0,
    kOvkBFailed = -1,  // failure or not supported
    kOvkBNoMemory = -2,
    kOvkBBadArgument = -3,  // null pointer, index or selector out of range, missing path
    kOvkBEndOfData = -5,    // a stream read at or past the end (status only)
    kOvkBNotOpen = -6,
    kOvkBNullDestination = -7,
    kOvkBAlreadyOpen = -8,
    kOvkBException = -14,  // the reader facade caught an exception
};

// The longest name (with its terminator) that GetName may write; callers
// hand GetName a buffer of at least this size.
enum { kOvkBNameMax = 256 };

// Base of every reader, writer and device: the index under which the owning
// access created the object.
class OvkBDLL {
public:
    OvkBDLL() = default;
    OvkBDLL(const OvkBDLL&) = delete;
    OvkBDLL& operator=(const OvkBDLL&) = delete;

    virtual int GetVersion() = 0;                  // 769 for the library's own objects
    virtual OvkBResult GetName(char* buffer) = 0;  // name with terminator; 0 on success
    virtual void SetIndex(int index) { m_index = index; }
    virtual int GetIndex() { return m_index; }
    virtual ~OvkBDLL() = default;

protected:
    int m_index = 0;
};

// Progress and cancel interface of the file layer. The base does nothing;
// callers that want progress pass an object of their own. Readers and writers
// call Begin at open, End at close, SetRange when a picture is loaded or
// decoding begins and Step before each row: a non-zero Step asks them to stop.
class OvkBProgress {
public:
    OvkBProgress() = default;
    OvkBProgress(const OvkBProgress&) = delete;
    OvkBProgress& operator=(const OvkBProgress&) = delete;

    virtual OvkBResult Begin();
    virtual OvkBResult End();
    virtual OvkBResult SetRange(int first, int last);
    virtual OvkBResult Step(int position);
    virtual OvkBResult GetRange(int* first, int* last);
    virtual OvkBResult SetRange2(int a, int b);
    virtual bool IsCancelled();
    // Runs the base End first when Begin was called.
    virtual ~OvkBProgress();

    bool IsStarted() const { return m_started != 0; }

protected:
    unsigned char m_started = 0;
};

// Error interface that every device owns; nothing in the library reports
// through it. No destructor slot: a device holds its own handler by value.
class OvkBError {
public:
    virtual OvkBResult Report(int a, int b);
    virtual OvkBResult ReportEx(int a, int b);
};

// Error object thrown and caught inside one operation of the reader and
// writer bases; it never leaves the operation that throws it.
class OvkBErrNo {
public:
    explicit OvkBErrNo(int code) : m_code(code) { }
    virtual ~OvkBErrNo() = default;
    virtual int Report(int, int) { return 0; }
    virtual int ReportEx(int, int) { return 0; }
    int GetCode() const { return m_code; }

private:
    int m_code;
};

#endif
