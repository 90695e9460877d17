/*
 * Checks the file classes against real files, each such test in a temporary folder of its own, and
 * the memory file against plain blocks. Failures arrive in two ways: constructors and operations
 * on files throw a CFileException pointer, while Open returns FALSE and fills in the exception
 * object it was given. FileErrorCause turns the first kind into a number that can be compared.
 * Inner blocks close a file before it is opened again or examined by name.
 */
#include "afx.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TestSupport.h"

namespace {
namespace afx_file_test {

// Runs a call that should throw a CFileException and answers its cause
// (-1 when nothing was thrown); the exception is freed the way callers do.
template <class F> int FileErrorCause(F call, CString* fileName = nullptr)
{
    // Only CFileException is caught; an exception of another type passes through and fails the
    // test.
    try {
        call();
    } catch (CFileException* e) {
        // Cause and name are copied out first, because Delete frees the exception.
        int cause = e->m_cause;
        if (fileName)
            *fileName = e->m_strFileName;
        e->Delete();
        return cause;
    }
    return -1;
}

}  // namespace afx_file_test
}  // namespace

TEST(CFile, WritesReadsSeeksAndTruncates)
{
    corvane_test::TempFolder folder;
    CString path = folder.File("data.bin").c_str();
    {
        // Closed at the end of this block, so the later opens do not meet a handle that is still
        // in use.
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
        file.Write("hello world", 11);
        EXPECT_EQ(file.GetLength(), 11u);
        // Five back from the end of eleven bytes is position 6, the "w".
        EXPECT_EQ(file.Seek(-5, CFile::end), 6u);
        char buf[16] = {};
        // Sixteen bytes are asked for and only five are left, so a short count is a normal result.
        // The zeroed buffer supplies the terminator.
        EXPECT_EQ(file.Read(buf, sizeof(buf)), 5u);
        EXPECT_STREQ(buf, "world");
        // At the end of the file a read answers 0 and does not throw.
        EXPECT_EQ(file.Read(buf, sizeof(buf)), 0u);
        file.SetLength(5);
        EXPECT_EQ(file.GetLength(), 5u);
        EXPECT_STREQ(file.GetFileName(), "data.bin");
        EXPECT_STREQ(file.GetFileTitle(), "data");
        EXPECT_EQ(file.GetFilePath(), path);
    }
    CFile file;
    CFileException error;
    // With an error object given, a failure would come back as FALSE and details, not as an
    // exception.
    ASSERT_TRUE(file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error));
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, 8), 5u);
    EXPECT_STREQ(buf, "hello");
    file.Close();
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    // modeNoTruncate keeps the contents.
    CFile again(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
    // modeCreate alone would have emptied the file, leaving 0 here and not the 5 bytes of "hello".
    EXPECT_EQ(again.GetLength(), 5u);
}

TEST(CFile, ReportsMissingAndLockedFilesAsExceptions)
{
    using namespace afx_file_test;
    corvane_test::TempFolder folder;
    CString missing = folder.File("missing.txt").c_str();
    CString name;
    EXPECT_EQ(FileErrorCause([&] { CFile f(missing, CFile::modeRead); }, &name), CFileException::fileNotFound);
    EXPECT_EQ(name, missing);
    // A missing folder on the way is told apart from a missing file in an existing folder.
    EXPECT_EQ(FileErrorCause([&] { CFile f(folder.File("no\\such\\dir.txt").c_str(), CFile::modeRead); }),
              CFileException::badPath);

    CFile quiet;
    CFileException error;
    EXPECT_FALSE(quiet.Open(missing, CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ERROR_FILE_NOT_FOUND);
    char text[256];
    EXPECT_TRUE(error.GetErrorMessage(text, sizeof(text)));
    EXPECT_NE(std::string(text).find("missing.txt"), std::string::npos);

    CString locked = folder.File("locked.txt").c_str();
    // The holder denies all sharing while the second open denies nothing, so the refusal can come
    // only from the holder's mode.
    CFile holder(locked, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
    EXPECT_EQ(FileErrorCause([&] { CFile f(locked, CFile::modeRead | CFile::shareDenyNone); }),
              CFileException::sharingViolation);
    holder.Close();
    // The same open now succeeds, and -1 is the helper's answer for no exception.
    EXPECT_EQ(FileErrorCause([&] { CFile f(locked, CFile::modeRead | CFile::shareDenyNone); }), -1);

    // Errors on an open file throw as well.
    CFile reader(locked, CFile::modeRead);
    EXPECT_EQ(FileErrorCause([&] { reader.Write("x", 1); }), CFileException::accessDenied);
    EXPECT_EQ(FileErrorCause([&] { CFile::Remove(missing); }), CFileException::fileNotFound);
    EXPECT_EQ(FileErrorCause([&] { CFile::Rename(missing, locked); }), CFileException::fileNotFound);
}

TEST(CFile, ReadsAndWritesStatus)
{
    corvane_test::TempFolder folder;
    CString path = folder.File("status.txt").c_str();
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.Write("12345", 5);
        CFileStatus own;
        ASSERT_TRUE(file.GetStatus(own));
        // The open file's status already counts the five bytes just written.
        EXPECT_EQ(own.m_size, 5);
    }
    CFileStatus status;
    EXPECT_FALSE(CFile::GetStatus(folder.File("none").c_str(), status));
    // The pattern would match status.txt, which exists, so this shows that a name with wildcards
    // is refused and not searched for.
    EXPECT_FALSE(CFile::GetStatus(folder.File("*.txt").c_str(), status));
    ASSERT_TRUE(CFile::GetStatus(path, status));
    EXPECT_EQ(status.m_size, 5);
    EXPECT_STREQ(status.m_szFullName, path);
    EXPECT_EQ(status.m_attribute & CFile::directory, 0);

    // A new write time and read-only + hidden, then times again on the
    // read-only file (the flag is lifted and restored around it).
    status.m_mtime = CTime(2010, 6, 7, 8, 9, 10);
    status.m_attribute = CFile::readOnly | CFile::hidden;
    CFile::SetStatus(path, status);
    CFileStatus back;
    ASSERT_TRUE(CFile::GetStatus(path, back));
    EXPECT_EQ(back.m_mtime.GetTime(), status.m_mtime.GetTime());
    // The archive bit is masked out because the system sets it by itself when a file is written.
    EXPECT_EQ(back.m_attribute & ~CFile::archive, CFile::readOnly | CFile::hidden);
    back.m_mtime = CTime(2011, 1, 2, 3, 4, 6);
    CFile::SetStatus(path, back);
    CFileStatus third;
    ASSERT_TRUE(CFile::GetStatus(path, third));
    EXPECT_EQ(third.m_mtime.GetTime(), back.m_mtime.GetTime());
    EXPECT_EQ(third.m_attribute & ~CFile::archive, CFile::readOnly | CFile::hidden);
    // Zero is a value to be set, not a wish to leave the flags alone. Without this step the file
    // would stay read-only, and a plain delete would be refused.
    third.m_attribute = 0;
    CFile::SetStatus(path, third);
    ASSERT_TRUE(CFile::GetStatus(path, third));
    EXPECT_EQ(third.m_attribute & (CFile::readOnly | CFile::hidden), 0);
    EXPECT_EQ(afx_file_test::FileErrorCause([&] { CFile::SetStatus(folder.File("none").c_str(), third); }),
              CFileException::fileNotFound);

    ASSERT_TRUE(CFile::GetStatus(folder.Path().c_str(), status));
    EXPECT_NE(status.m_attribute & CFile::directory, 0);
}

TEST(CStdioFile, ReadsAndWritesLines)
{
    corvane_test::TempFolder folder;
    CString path = folder.File("lines.txt").c_str();
    {
        // Text mode turns each "\n" into CR LF. Leaving the block closes the file, so the buffered
        // text is on disk before the bytes are checked.
        CStdioFile out(path, CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        out.WriteString("first\nsecond\n");
        out.WriteString(CString('x', 1500) + "\nlast");
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(std::string(path), &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "first\r\n") << "text mode writes CR LF";

    CStdioFile in;
    ASSERT_TRUE(in.Open(path, CFile::modeRead | CFile::typeText));
    CString line;
    std::vector<std::string> lines;
    // ReadString fails only when nothing at all is left, so "last" still counts though no line end
    // follows it, which makes four lines.
    while (in.ReadString(line))
        lines.push_back(std::string(line));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1], "second");
    // The long line has to come back whole, not cut into pieces by a read buffer.
    EXPECT_EQ(lines[2].size(), 1500u);
    EXPECT_EQ(lines[3], "last");
    in.Close();

    CStdioFile missing;
    CFileException error;
    EXPECT_FALSE(missing.Open(folder.File("nothing.txt").c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
}

TEST(CMemFile, GrowsSeeksAndGivesItsBlockAway)
{
    // The block grows in steps of 16 bytes, so the 400 bytes written below force it to be enlarged
    // many times with its contents kept.
    CMemFile mem(16);
    for (int i = 0; i < 100; ++i)
        mem.Write(&i, sizeof(i));
    EXPECT_EQ(mem.GetLength(), 400u);
    // Byte 8 is where the third four-byte integer starts, and its value is 2.
    mem.Seek(8, CFile::begin);
    int v = 0;
    EXPECT_EQ(mem.Read(&v, sizeof(v)), sizeof(v));
    EXPECT_EQ(v, 2);
    // Seeking past the end is allowed. The write then puts one byte at 410, giving length 411 with
    // bytes 400 to 409 as the gap.
    mem.Seek(410, CFile::begin);
    mem.Write("z", 1);
    EXPECT_EQ(mem.GetLength(), 411u);
    EXPECT_EQ(afx_file_test::FileErrorCause([&] { mem.Seek(-1, CFile::begin); }), CFileException::badSeek);
    // Saved first, because Detach leaves the file empty. The block then belongs to the caller, who
    // releases it with free.
    ULONGLONG length = mem.GetLength();
    BYTE* block = mem.Detach();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[405], 0) << "the gap left by a seek reads as zeros";
    EXPECT_EQ(block[410], 'z');
    free(block);
    EXPECT_EQ(length, 411u);
    EXPECT_EQ(mem.GetLength(), 0u);

    BYTE fixed[4] = {1, 2, 3, 4};
    // Wraps the caller's array without a growth step, so its four bytes are also the limit.
    CMemFile view(fixed, sizeof(fixed));
    EXPECT_EQ(view.GetLength(), 4u);
    BYTE got[8];
    EXPECT_EQ(view.Read(got, 8), 4u);
    bool thrown = false;
    // The read above left the position at 4, so one more byte would need a larger block. This
    // failure is a CMemoryException, which FileErrorCause does not catch.
    try {
        view.Write("x", 1);
    } catch (CMemoryException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown) << "a fixed block cannot grow";
}

TEST(CFileFind, ListsAFolder)
{
    corvane_test::TempFolder folder;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.jpg"), "1", 1));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("b.jpg"), "22", 2));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("c.txt"), "333", 3));
    ASSERT_TRUE(CreateDirectoryA(folder.File("sub").c_str(), nullptr));

    CFileFind find;
    std::set<std::string> names;
    int dots = 0;
    BOOL more = find.FindFile((folder.Path() + "\\*.*").c_str());
    ASSERT_TRUE(more);
    // FindFile only starts the search; an entry can be read after FindNextFile. That call answers
    // FALSE while delivering the last entry, so the body has to handle the entry before the loop
    // tests the result.
    while (more) {
        more = find.FindNextFile();
        if (find.IsDots()) {
            ++dots;
            continue;
        }
        names.insert(std::string(find.GetFileName()) + (find.IsDirectory() ? "/" : ""));
        EXPECT_EQ(find.GetFilePath(), CString(folder.File(std::string(find.GetFileName())).c_str()));
        if (find.GetFileName() == "c.txt") {
            EXPECT_EQ(find.GetLength(), 3u);
            EXPECT_STREQ(find.GetFileTitle(), "c");
            CTime written;
            EXPECT_TRUE(find.GetLastWriteTime(written));
            // An hour's margin is enough to show that the time is a current one, without depending
            // on its exact value.
            EXPECT_LT(abs(static_cast<long long>(written.GetTime() - CTime::GetCurrentTime().GetTime())), 3600);
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.jpg", "b.jpg", "c.txt", "sub/"}));
    // The two are "." and "..", which the system lists in any folder below the root.
    EXPECT_EQ(dots, 2);
    EXPECT_EQ(find.GetRoot(), CString((folder.Path() + "\\").c_str()));

    EXPECT_TRUE(find.FindFile((folder.Path() + "\\*.jpg").c_str()));
    int jpgs = 0;
    for (BOOL go = TRUE; go;) {
        // The second match comes together with FALSE, so counting after the call and before the
        // test gives 2 and not 1.
        go = find.FindNextFile();
        ++jpgs;
    }
    EXPECT_EQ(jpgs, 2);
    EXPECT_FALSE(find.FindFile((folder.Path() + "\\*.none").c_str()));
    EXPECT_FALSE(find.FindNextFile());
}
