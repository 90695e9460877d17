/*
 * Splits a path text into drive, directory, base name and extension, lets each be read, replaced
 * or compared without regard to case, and joins them again; a second class wraps one Win32 file
 * handle opened by such a path. Setting the whole path cuts it at the object's current separators,
 * while setting a part joins the parts without cutting anew. The whole text and its parts are both
 * stored, so each setter has to leave them in agreement. Separators have to be set before the path
 * they are to cut.
 */
#include "OvkBMPathName.h"

#include "OvkZString.h"

#include <windows.h>
#include <string.h>
#include <string>

// For "C:\a\b.txt" the fields hold drive "C", directory "\a\", fileName "b.txt", baseName "b" and
// extension "txt". tag and label take no part in the path.
struct OvkBMPathName::Body {
    uint32_t tag = 0;
    std::string whole;
    std::string drive;      // without its separator
    std::string directory;  // after the drive separator, up to and including the last separator
    std::string fileName;
    std::string baseName;
    std::string extension;  // without its separator
    std::string driveSeparator = ":";
    std::string dirSeparator = "\\";
    std::string extSeparator = ".";
    mutable std::string subDirectory;  // last GetDirectory with a range
    std::string label;
};

namespace {
namespace ovkbm_path_name {

const char* Answer(const std::string& text, char* buffer)
{
    // Without a buffer the answer points into the object and lasts until that part changes or the
    // object goes. A buffer gets a copy with its terminator, and the caller has to provide size +
    // 1 bytes, since no length is passed.
    if (!buffer)
        return text.c_str();
    memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

// Last occurrence of a separator compared as a whole text.
size_t FindLast(const std::string& text, const std::string& separator)
{
    // rfind would report an empty separator as found at the end of the text; here it counts as not
    // found.
    if (separator.empty())
        return std::string::npos;
    return text.rfind(separator);
}

// The case-folded copy used by the comparisons: bytes are lowered one by
// one, except a Shift-JIS lead byte and the byte after it.
std::string FoldCase(const char* text)
{
    std::string out = Text(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        // The second byte of a pair may have the value of a capital letter: 83 41 would turn into
        // 83 61, a different character.
        if (OvkZMbcs::IsLeadByteValue(c)) {
            if (i + 1 >= out.size())
                break;  // a lead byte at the end stops the walk
            ++i;
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            out[i] = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace ovkbm_path_name
}  // namespace

OvkBMPathName::OvkBMPathName() : m_body(new Body) { }

OvkBMPathName::OvkBMPathName(const char* path) : m_body(new Body)
{
    SetPath(path);
}

OvkBMPathName::OvkBMPathName(const OvkBMPathName& other) : m_body(new Body)
{
    // Only the path text is copied. The new object cuts it with the default separators, and label
    // and tag do not come along.
    SetPath(other.GetPath(nullptr));
}

OvkBMPathName::~OvkBMPathName()
{
    delete m_body;
}

OvkBMPathName& OvkBMPathName::operator=(const OvkBMPathName& other)
{
    // This object keeps its own separators, label and tag; the text is cut by its separators, not
    // by those of other. Assigning an object to itself is skipped, as a new cut could change parts
    // that were set one by one.
    if (this != &other)
        SetPath(std::string(other.GetPath(nullptr)).c_str());
    return *this;
}

OvkBMPathName& OvkBMPathName::operator=(const char* path)
{
    SetPath(path);
    return *this;
}

void OvkBMPathName::SetPath(const char* path)
{
    using namespace ovkbm_path_name;
    Body& b = *m_body;
    const std::string whole = Text(path);  // path may point into this body
    b.whole = whole;
    size_t restStart = 0;
    // The first drive separator counts, wherever it stands: in "C:\a\b.txt" it is found at 1, the
    // drive is "C" and the rest starts at 2.
    const size_t drivePos = b.driveSeparator.empty() ? std::string::npos : whole.find(b.driveSeparator);
    if (drivePos == std::string::npos) {
        b.drive.clear();
    } else {
        b.drive = whole.substr(0, drivePos);
        restStart = drivePos + b.driveSeparator.size();
    }
    b.directory.clear();
    b.fileName.clear();
    b.baseName.clear();
    b.extension.clear();
    if (restStart >= whole.size())
        return;

    size_t cut = FindLast(whole, b.dirSeparator);
    size_t cutLength = b.dirSeparator.size();
    if (cut == std::string::npos) {
        // Without a directory separator the file name starts after the drive: "C:b.txt" cuts at 1
        // and gives "b.txt" with an empty directory.
        cut = FindLast(whole, b.driveSeparator);
        cutLength = b.driveSeparator.size();
    }
    if (cut == std::string::npos) {
        b.fileName = whole;
    } else {
        const size_t end = cut + cutLength;
        b.fileName = whole.substr(end);
        if (end > restStart)
            b.directory = whole.substr(restStart, end - restStart);
    }
    // The last separator counts: "a.tar.gz" gives "a.tar" and "gz", and ".cfg" an empty base name
    // and "cfg".
    const size_t dot = FindLast(b.fileName, b.extSeparator);
    if (dot == std::string::npos) {
        b.baseName = b.fileName;
    } else {
        b.baseName = b.fileName.substr(0, dot);
        b.extension = b.fileName.substr(dot + b.extSeparator.size());
    }
}

const char* OvkBMPathName::GetPath(char* buffer) const
{
    return ovkbm_path_name::Answer(m_body->whole, buffer);
}

void OvkBMPathName::Rebuild()
{
    Body& b = *m_body;
    b.whole = b.drive;
    if (!b.drive.empty())
        b.whole += b.driveSeparator;
    // No separator is added after the directory, so it must bring its own: drive "C", directory
    // "\a" and file name "b" join to "C:\ab".
    b.whole += b.directory;
    b.whole += b.fileName;
}

void OvkBMPathName::RebuildFileName()
{
    Body& b = *m_body;
    // The separator stays also for an empty extension: "x" becomes "x.".
    b.fileName = b.baseName + b.extSeparator + b.extension;
    Rebuild();
}

void OvkBMPathName::SetDrive(const char* drive)
{
    using namespace ovkbm_path_name;
    m_body->drive = Text(drive);
    Rebuild();
}

void OvkBMPathName::SetDirectory(const char* directory)
{
    using namespace ovkbm_path_name;
    m_body->directory = Text(directory);
    Rebuild();
}

void OvkBMPathName::SetFileName(const char* fileName)
{
    using namespace ovkbm_path_name;
    Body& b = *m_body;
    // A directory in the text is not split off: "a\b.txt" goes into fileName whole. Unlike in
    // RebuildFileName no extension separator is added, so "x" stays "x".
    b.fileName = Text(fileName);
    const size_t dot = FindLast(b.fileName, b.extSeparator);
    if (dot == std::string::npos) {
        b.baseName = b.fileName;
        b.extension.clear();
    } else {
        b.baseName = b.fileName.substr(0, dot);
        b.extension = b.fileName.substr(dot + b.extSeparator.size());
    }
    Rebuild();
}

void OvkBMPathName::SetBaseName(const char* baseName)
{
    using namespace ovkbm_path_name;
    m_body->baseName = Text(baseName);
    RebuildFileName();
}

void OvkBMPathName::SetExtension(const char* extension)
{
    using namespace ovkbm_path_name;
    m_body->extension = Text(extension);
    RebuildFileName();
}

void OvkBMPathName::SetDriveSeparator(const char* separator)
{
    using namespace ovkbm_path_name;
    m_body->driveSeparator = Text(separator);
    Rebuild();
}

void OvkBMPathName::SetDirSeparator(const char* separator)
{
    using namespace ovkbm_path_name;
    Body& b = *m_body;
    const std::string next = Text(separator);
    // An empty old separator would be found at the same place again and again, and the loop would
    // not end.
    if (!b.dirSeparator.empty()) {
        std::string rewritten;
        size_t from = 0;
        // Old separators in the directory are exchanged for the new one: with "/" given, "\a\b\"
        // becomes "/a/b/". The old one has to stay in dirSeparator until this is done, as the
        // search uses it.
        for (;;) {
            const size_t at = b.directory.find(b.dirSeparator, from);
            if (at == std::string::npos)
                break;
            rewritten += b.directory.substr(from, at - from);
            rewritten += next;
            from = at + b.dirSeparator.size();
        }
        rewritten += b.directory.substr(from);
        b.directory = rewritten;
    }
    b.dirSeparator = next;
    Rebuild();
}

void OvkBMPathName::SetExtSeparator(const char* separator)
{
    using namespace ovkbm_path_name;
    m_body->extSeparator = Text(separator);
    RebuildFileName();
}

const char* OvkBMPathName::GetDrive(char* buffer) const
{
    return ovkbm_path_name::Answer(m_body->drive, buffer);
}

const char* OvkBMPathName::GetFileName(char* buffer) const
{
    return ovkbm_path_name::Answer(m_body->fileName, buffer);
}

const char* OvkBMPathName::GetBaseName(char* buffer) const
{
    return ovkbm_path_name::Answer(m_body->baseName, buffer);
}

const char* OvkBMPathName::GetExtension(char* buffer) const
{
    return ovkbm_path_name::Answer(m_body->extension, buffer);
}

const char* OvkBMPathName::GetDriveSeparator(char* buffer) const
{
    return ovkbm_path_name::Answer(m_body->driveSeparator, buffer);
}

const char* OvkBMPathName::GetDirSeparator(char* buffer) const
{
    return ovkbm_path_name::Answer(m_body->dirSeparator, buffer);
}

const char* OvkBMPathName::GetExtSeparator(char* buffer) const
{
    return ovkbm_path_name::Answer(m_body->extSeparator, buffer);
}

const char* OvkBMPathName::GetDirectory(char* buffer, int first, int count) const
{
    const Body& b = *m_body;
    // A count of 0 asks for the whole directory, whatever first is; a negative count or first
    // gives an empty text.
    if (count == 0)
        return ovkbm_path_name::Answer(b.directory, buffer);
    b.subDirectory.clear();
    if (!b.dirSeparator.empty() && first >= 0 && count > 0) {
        int level = 0;
        size_t from = 0;
        for (;;) {
            const size_t at = b.directory.find(b.dirSeparator, from);
            if (at == std::string::npos)
                break;  // the text after the last separator is no level
            // Written as a difference because first + count could overflow an int. Levels are the
            // texts before each separator, so in "\a\b\" level 0 is empty and first 1 with count 1
            // gives "a\".
            if (level >= first && level - first < count) {
                b.subDirectory += b.directory.substr(from, at - from);
                b.subDirectory += b.dirSeparator;
            }
            ++level;
            from = at + b.dirSeparator.size();
        }
    }
    return ovkbm_path_name::Answer(b.subDirectory, buffer);
}

int OvkBMPathName::GetDirectoryDepth() const
{
    const Body& b = *m_body;
    if (b.dirSeparator.empty())
        return 0;
    // Counts separators, so "\a\b\" has depth 3, the leading separator included; GetDirectory
    // takes levels 0 to 2 of it.
    int depth = 0;
    for (size_t at = b.directory.find(b.dirSeparator); at != std::string::npos;
         at = b.directory.find(b.dirSeparator, at + b.dirSeparator.size()))
        ++depth;
    return depth;
}

void OvkBMPathName::SetLabel(const char* label)
{
    using namespace ovkbm_path_name;
    m_body->label = Text(label);
}

const char* OvkBMPathName::GetLabel(char* buffer) const
{
    return ovkbm_path_name::Answer(m_body->label, buffer);
}

void OvkBMPathName::SetTag(uint32_t tag)
{
    m_body->tag = tag;
}

uint32_t OvkBMPathName::GetTag() const
{
    return m_body->tag;
}

int OvkBMPathName::CompareNoCase(const char* a, const char* b)
{
    // Null compares equal to an empty text. The order is by the byte values of the folded texts,
    // not by the rules of a language.
    const std::string fa = ovkbm_path_name::FoldCase(a);
    const std::string fb = ovkbm_path_name::FoldCase(b);
    const int c = fa.compare(fb);  // bytes compared unsigned
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int OvkBMPathName::CompareDrive(const OvkBMPathName& other) const
{
    return CompareNoCase(m_body->drive.c_str(), other.m_body->drive.c_str());
}

int OvkBMPathName::CompareDirectory(const OvkBMPathName& other) const
{
    return CompareNoCase(m_body->directory.c_str(), other.m_body->directory.c_str());
}

int OvkBMPathName::CompareFileName(const OvkBMPathName& other) const
{
    return CompareNoCase(m_body->fileName.c_str(), other.m_body->fileName.c_str());
}

int OvkBMPathName::CompareBaseName(const OvkBMPathName& other) const
{
    return CompareNoCase(m_body->baseName.c_str(), other.m_body->baseName.c_str());
}

int OvkBMPathName::CompareExtension(const OvkBMPathName& other) const
{
    return CompareNoCase(m_body->extension.c_str(), other.m_body->extension.c_str());
}

int OvkBMPathName::CompareLabel(const OvkBMPathName& other) const
{
    return CompareNoCase(m_body->label.c_str(), other.m_body->label.c_str());
}

// ---------------------------------------------------------------------------

struct OvkBMFileHandle::Record {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

OvkBMFileHandle::OvkBMFileHandle() : m_record(new Record) { }

OvkBMFileHandle::~OvkBMFileHandle()
{
    Close();
    delete m_record;
}

short OvkBMFileHandle::OpenWith(const OvkBMPathName* path, unsigned long disposition)
{
    if (!m_record || !path)
        return -1;
    // A null path is refused before this and leaves the open file alone; once here, a failing
    // CreateFileA leaves the object closed.
    Close();  // never leak a handle opened before
    HANDLE h = CreateFileA(path->GetPath(nullptr), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    m_record->handle = h;
    return 0;
}

short OvkBMFileHandle::Create(const OvkBMPathName* path)
{
    // An existing file is emptied at once; OvkBMWrite_MSDOS::Create, by contrast, leaves the
    // target alone until its Close.
    return OpenWith(path, CREATE_ALWAYS);
}

short OvkBMFileHandle::Open(const OvkBMPathName* path)
{
    return OpenWith(path, OPEN_EXISTING);
}

short OvkBMFileHandle::Close()
{
    if (!m_record || m_record->handle == INVALID_HANDLE_VALUE)
        return -1;
    CloseHandle(m_record->handle);
    m_record->handle = INVALID_HANDLE_VALUE;
    return 0;
}

short OvkBMFileHandle::Read(void* buffer, int count, int* done)
{
    if (done)
        *done = 0;
    if (!m_record || m_record->handle == INVALID_HANDLE_VALUE || !buffer || count < 0)
        return -1;
    DWORD got = 0;
    if (!ReadFile(m_record->handle, buffer, static_cast<DWORD>(count), &got, nullptr))
        return -1;
    // The end of the file is no failure: the answer is 0 with done 0, so a read loop has to watch
    // done.
    if (done)
        *done = static_cast<int>(got);
    return 0;
}

short OvkBMFileHandle::Write(const void* buffer, int count, int* done)
{
    if (done)
        *done = 0;
    if (!m_record || m_record->handle == INVALID_HANDLE_VALUE || !buffer || count < 0)
        return -1;
    DWORD put = 0;
    if (!WriteFile(m_record->handle, buffer, static_cast<DWORD>(count), &put, nullptr))
        return -1;
    // A short write also answers 0; done compared with count shows it.
    if (done)
        *done = static_cast<int>(put);
    return 0;
}

short OvkBMFileHandle::Seek(int position)
{
    if (!m_record || m_record->handle == INVALID_HANDLE_VALUE || position < 0)
        return -1;
    LARGE_INTEGER to;
    to.QuadPart = position;
    LARGE_INTEGER at;
    if (!SetFilePointerEx(m_record->handle, to, &at, FILE_BEGIN) || at.QuadPart != position)
        return -1;
    return 0;
}

int OvkBMFileHandle::GetSize() const
{
    if (!m_record || m_record->handle == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER size;
    // The largest size answered is 0x7FFFFFFF; one byte more gives -1, as a closed object does,
    // while an empty file gives 0.
    if (!GetFileSizeEx(m_record->handle, &size) || size.QuadPart > 0x7FFFFFFF)
        return -1;
    return static_cast<int>(size.QuadPart);
}

int OvkBMFileHandle::IsOpen() const
{
    return m_record && m_record->handle != INVALID_HANDLE_VALUE ? 1 : 0;
}
