/*
 * Checks that an archive gives back what was stored in it, and that damaged input ends in an
 * exception. The tests write through a storing CArchive and read through a loading one in the same
 * order, as the stream carries no names for its values. A storing archive buffers, so it is closed
 * or destroyed before the file's bytes are used, and a memory file just written is rewound before
 * loading. TestNode objects that point to each other show that object identity survives too.
 */
#include "afx.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"

// A serialisable node that may point to another node (shared or cyclic).
class TestNode : public CObject {
    // Together with IMPLEMENT_SERIAL this registers the class by name, which is how a load creates
    // a node before calling its Serialize. The class therefore needs a constructor without
    // arguments.
    DECLARE_SERIAL(TestNode)
public:
    // Both branches must keep the same order of members. Storing m_next stores the node it points
    // to as well; an object already in the archive goes out as a reference only, which ends the
    // walk in a cycle.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_value << m_name << m_next;
        else
            ar >> m_value >> m_name >> m_next;
    }
    int m_value = 0;
    CString m_name;
    CObject* m_next = nullptr;  // not owned
};
IMPLEMENT_SERIAL(TestNode, CObject, 1)

namespace {
namespace afx_archive_test {

// Leaves the file position at the end, so a caller that wants to load from mem has to rewind it
// first.
std::vector<BYTE> Bytes(CMemFile& mem)
{
    std::vector<BYTE> out(static_cast<size_t>(mem.GetLength()));
    mem.SeekToBegin();
    mem.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

}  // namespace afx_archive_test
}  // namespace

TEST(CArchive, RoundTripsValuesTextsCollectionsAndObjects)
{
    using namespace afx_archive_test;
    CMemFile mem;
    // With the empty and the short text these lengths cover each form of the length prefix: 0 and
    // 5 fit in one byte, 300 needs a word and 70000 a double word.
    CString longText('L', 300), hugeText('H', 70000);
    {
        // The buffer of 128 bytes is smaller than the two long texts, so storing them has to go
        // beyond one buffer.
        CArchive ar(&mem, CArchive::store, 128);
        ar << static_cast<BYTE>(7) << static_cast<WORD>(0xBEEF) << static_cast<LONG>(-5)
           << static_cast<DWORD>(0xDEADBEEF) << 2.5 << static_cast<LONGLONG>(-1) << true;
        ar << CString("") << CString("short") << longText << hugeText;
        CStringArray names;
        names.Add("one");
        names.Add("two");
        names.Serialize(ar);
        CTime t(2005, 5, 5, 5, 5, 5);
        COleDateTime d(2006, 6, 6, 6, 6, 6);
        ar << t << d;
        TestNode a, b;
        a.m_value = 1;
        a.m_name = "a";
        a.m_next = &b;
        b.m_value = 2;
        b.m_name = "b";
        b.m_next = &a;  // a cycle comes back as a cycle
        // b has already been stored through a.m_next, so here it becomes a reference. The cast
        // selects the overload for objects, which stores a null pointer as such.
        ar << &a << &b << static_cast<CObject*>(nullptr);
        ar.Close();
    }
    std::vector<BYTE> stored = Bytes(mem);
    EXPECT_EQ(stored[0], 7);
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    BYTE b8;
    WORD w;
    LONG l;
    DWORD dw;
    double d;
    LONGLONG ll;
    bool flag;
    ar >> b8 >> w >> l >> dw >> d >> ll >> flag;
    EXPECT_EQ(b8, 7);
    EXPECT_EQ(w, 0xBEEF);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(dw, 0xDEADBEEFu);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(ll, -1);
    EXPECT_TRUE(flag);
    CString s0, s1, s2, s3;
    ar >> s0 >> s1 >> s2 >> s3;
    EXPECT_TRUE(s0.IsEmpty());
    EXPECT_EQ(s1, "short");
    EXPECT_EQ(s2, longText);
    EXPECT_EQ(s3, hugeText);
    CStringArray names;
    names.Serialize(ar);
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_EQ(names[1], "two");
    CTime t;
    COleDateTime dt;
    ar >> t >> dt;
    EXPECT_EQ(t, CTime(2005, 5, 5, 5, 5, 5));
    EXPECT_EQ(dt, COleDateTime(2006, 6, 6, 6, 6, 6));
    CObject* first = nullptr;
    CObject* second = nullptr;
    // Starts as something other than null, so the check below proves that the load wrote the null.
    CObject* none = reinterpret_cast<CObject*>(1);
    ar >> first >> second >> none;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->IsKindOf(RUNTIME_CLASS(TestNode)));
    TestNode* a = static_cast<TestNode*>(first);
    EXPECT_EQ(a->m_name, "a");
    // Compares addresses, not contents: the node loaded inside the first must be the very object
    // returned as the second.
    EXPECT_EQ(a->m_next, second);
    EXPECT_EQ(static_cast<TestNode*>(second)->m_next, first);
    EXPECT_EQ(none, nullptr);
    // Loaded objects belong to the caller. The nodes do not own each other, so each is deleted
    // once.
    delete first;
    delete second;
}

TEST(CArchive, DamagedStreamsThrowInsteadOfCrashing)
{
    using namespace afx_archive_test;
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        CStringArray names;
        // The texts run from 0 to 380 characters, so lengths of one byte and longer ones are both
        // open to damage.
        for (int i = 0; i < 20; ++i)
            names.Add(CString('n', i * 20));
        names.Serialize(ar);
        TestNode node;
        node.m_name = "node";
        ar << &node;
    }
    std::vector<BYTE> good = Bytes(mem);
    auto corpus = corvane_test::MakeMutationCorpus(good, 40, 200);
    int failures = 0;
    for (std::vector<BYTE>& bytes : corpus) {
        CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&in, CArchive::load);
        CStringArray names;
        // Stays null when the names already throw, and deleting null does nothing.
        CObject* object = nullptr;
        try {
            names.Serialize(ar);
            ar >> object;
        } catch (CException* e) {
            ++failures;
            e->Delete();
        }
        delete object;
    }
    EXPECT_GT(failures, 40) << "every truncated copy fails";

    // A class the program does not know and a wrong expected class.
    CMemFile unknown;
    {
        CArchive ar(&unknown, CArchive::store);
        // Builds the start of a stored object by hand: the mark for a new class, schema 1 and the
        // length of the name that follows.
        ar << static_cast<WORD>(0xFFFF) << static_cast<WORD>(1) << static_cast<WORD>(7);
        ar.Write("Missing", 7);
    }
    unknown.SeekToBegin();
    CArchive ar(&unknown, CArchive::load);
    int cause = -1;
    try {
        CObject* o = nullptr;
        ar >> o;
        delete o;
    } catch (CArchiveException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(cause, CArchiveException::badClass);
}

TEST(CArchive, HugeCountsAndLengthsFailAtTheEndOfTheData)
{
    struct Case {
        std::vector<BYTE> bytes;
        bool text;
    };
    const Case kCases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 'a'}, false},             // 2^31-1 strings, one present
        {{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F, 'a', 'b'}, true},      // a 2 GB text, two bytes present
        {{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 'a', 0}, true},  // a 2 GB wide text
    };
    for (const Case& c : kCases) {
        // CMemFile works directly on the buffer it is given and wants it writable, so the constant
        // case is copied first.
        std::vector<BYTE> bytes = c.bytes;
        CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&in, CArchive::load);
        int cause = -1;
        // Only archive exceptions are caught. A failed attempt to allocate the whole claimed size
        // would surface as another exception and fail the test.
        try {
            if (c.text) {
                CString s;
                ar >> s;
            } else {
                CStringArray names;
                names.Serialize(ar);
            }
        } catch (CArchiveException* e) {
            cause = e->m_cause;
            e->Delete();
        }
        EXPECT_TRUE(cause == CArchiveException::endOfFile || cause == CArchiveException::genericException)
            << "case " << (&c - kCases);
    }
}

TEST(CArchive, ClosingALoadLeavesTheFileAfterTheLastByteUsed)
{
    corvane_test::TempFolder folder;
    CString path = folder.File("archive.bin").c_str();
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar << static_cast<DWORD>(0x01020304) << CString("tail");
        ar.Close();
        // Written past the archive, so Close has to come first to put the buffered bytes ahead of
        // it.
        file.Write("RAW", 3);
    }
    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    DWORD v = 0;
    CString s;
    ar >> v >> s;
    // Loading reads ahead into a buffer; Close sets the file back to the first byte the archive
    // did not use.
    ar.Close();
    EXPECT_EQ(v, 0x01020304u);
    EXPECT_EQ(s, "tail");
    // 4 bytes for the number, 1 for the text length and 4 for the text.
    EXPECT_EQ(file.GetPosition(), 9u);
    char raw[4] = {};
    EXPECT_EQ(file.Read(raw, 3), 3u);
    EXPECT_STREQ(raw, "RAW");
}
