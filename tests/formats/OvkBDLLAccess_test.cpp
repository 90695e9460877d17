// The accesses: extension choice, the built-in objects, and real plug-in
// libraries built beside this program (platform/testplugins).
#include "OvkBDLLAccess.h"

#include "BmpTestSupport.h"
#include "OvkBGAttr.h"
#include "OvkBGBmp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {
namespace ovkbdll_access_test {

// Cuts the program's full path after its last backslash and keeps that backslash, so callers
// append a name directly: "C:\t\tests.exe" gives "C:\t\". With no backslash at all, npos + 1 wraps
// to 0 and the result is empty.
std::string ProgramFolder()
{
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string folder = module;
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

OvkBMPathName Plugin(const char* name)
{
    return OvkBMPathName((ProgramFolder() + name).c_str());
}

// Gives an empty string for a null object or a failing GetName, so a comparison with the expected
// name fails as an ordinary test failure instead of dereferencing null.
std::string NameOf(OvkBDLL* object)
{
    char name[kOvkBNameMax] = {};
    return object && object->GetName(name) == 0 ? name : "";
}

// Tells whether a library's open function has run, by an environment variable named after the
// library. Only its presence counts: a value too long for the buffer still returns a size above 0,
// while an unset variable returns 0. The environment belongs to the whole process, so a mark left
// by an earlier test is still seen by later ones.
bool Opened(const char* library)
{
    char value[8];
    return GetEnvironmentVariableA((std::string("OVKB_TEST_PLUGIN_OPENED_") + library).c_str(), value, sizeof value) >
           0;
}

}  // namespace ovkbdll_access_test
}  // namespace

TEST(OvkBGIORAccess, ChoosesByExtensionIgnoringCase)
{
    OvkBGIORAccess readers;
    EXPECT_EQ(readers.GetCount(), 1);
    struct Case {
        const char* path;
        bool found;
    };
    // The extension is what follows the last dot and has to match in full: "a.b.bmp" is found,
    // "C:\bmp" has no dot, and a trailing dot or space is not trimmed away.
    const Case kCases[] = {{"C:\\pics\\PHOTO.BMP", true},
                           {"photo.Bmp", true},
                           {"a.b.bmp", true},
                           {".bmp", true},
                           {"C:\\x.jpg", false},
                           {"C:\\bmp", false},
                           {"C:\\x.bmp.", false},
                           {"x.bmp ", false},
                           {"x.bm", false},
                           {"x.bmpx", false}};
    for (const Case& c : kCases) {
        OvkBGIOR* r = readers.GetReaderForName(c.path);
        EXPECT_EQ(r != nullptr, c.found) << c.path;
        if (r) {
            EXPECT_EQ(ovkbdll_access_test::NameOf(r), "OvkBGIOR_BMP");
            EXPECT_EQ(r->GetIndex(), 0);
            // Readers chosen by name go back through the access that gave them, unlike the one
            // made by type further down, which is deleted directly.
            EXPECT_EQ(readers.ReleaseReader(r), 0);
        }
    }
    EXPECT_EQ(readers.GetReaderForName(nullptr), nullptr);
    // With one built-in row, index 0 is the only valid one; 1 is just past the end and -1 just
    // before the start, and both must give null.
    EXPECT_EQ(readers.CreateReaderByType(1), nullptr);
    EXPECT_EQ(readers.CreateReader(1), nullptr);
    EXPECT_EQ(readers.CreateReader(-1), nullptr);
    OvkBGIOR* byType = readers.CreateReaderByType(0);
    ASSERT_NE(byType, nullptr);
    delete byType;  // readers made by type belong to their user
    EXPECT_EQ(readers.ReleaseReader(nullptr), kOvkBBadArgument);
}

TEST(OvkBGIOWAccess, ChoosesByExtensionIgnoringCase)
{
    OvkBGIOWAccess writers;
    OvkBGIOW* w = writers.GetWriterForName("Z:\\OUT.BMP");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ovkbdll_access_test::NameOf(w), "OvkBGIOW_BMP");
    EXPECT_EQ(writers.ReleaseWriter(w), 0);
    EXPECT_EQ(writers.GetWriterForName("Z:\\out.png"), nullptr);
    EXPECT_EQ(writers.CreateWriter(1), nullptr);
}

TEST(OvkBMDeviceAccess, GivesANewFileSystemDeviceForEveryPath)
{
    OvkBMDeviceAccess devices;
    EXPECT_EQ(devices.GetCount(), 1);
    EXPECT_EQ(devices.LoadPlugins(), 0);
    // The path does not exist, which shows that choosing a device does not depend on the file
    // being there.
    OvkBMDevice* a = devices.GetDeviceForName("Z:\\no\\such\\file.bmp");
    OvkBMDevice* b = devices.GetDeviceForName("x.jpg");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both devices are still held here, so different addresses prove two objects. Had a been
    // released first, b could have been given the same address.
    EXPECT_NE(a, b);
    EXPECT_EQ(ovkbdll_access_test::NameOf(a), "MS-DOS");
    EXPECT_EQ(devices.CreateDevice(1), nullptr);
    EXPECT_EQ(devices.ReleaseDevice(a), 0);
    EXPECT_EQ(devices.ReleaseDevice(b), 0);
    EXPECT_EQ(devices.InitDevices(), 0);
}

TEST(OvkBMPluginFolders, HoldTheProgramFolder)
{
    using namespace ovkbdll_access_test;
    OvkBMPluginFolders& folders = OvkBMPluginFolders::Instance();
    OvkBMPathName slot;
    ASSERT_EQ(folders.GetFolder(OvkBMPluginFolders::kPluginSlot, &slot), 0);
    // The expected folders end in a backslash, and the comparison ignores case because Windows
    // paths do.
    EXPECT_EQ(OvkBMPathName::CompareNoCase(slot.GetPath(nullptr), ProgramFolder().c_str()), 0);
    ASSERT_EQ(folders.GetFolder(1, &slot), 0);
    EXPECT_EQ(OvkBMPathName::CompareNoCase(slot.GetPath(nullptr), (ProgramFolder() + "fload\\").c_str()), 0);
    ASSERT_EQ(folders.GetFolder(2, &slot), 0);
    EXPECT_EQ(OvkBMPathName::CompareNoCase(slot.GetPath(nullptr), (ProgramFolder() + "fsave\\").c_str()), 0);
    EXPECT_EQ(folders.GetFolder(7, &slot), kOvkBBadArgument);
}

TEST(OvkBDLLAccess, HigherVersionWinsInThePlaceFirstFound)
{
    using namespace ovkbdll_access_test;
    // Both load orders must end alike. With A first, B's version 770 replaces A's OvkBRTestBmp in
    // place at entry 0; with B first, A's later object of that name must not displace it. Either
    // way OvkBRTestTpx lands at entry 1.
    for (bool aFirst : {true, false}) {
        OvkBGIORAccess readers;
        const OvkBMPathName a = Plugin("OvkBRTestA.dll");
        const OvkBMPathName b = Plugin("OvkBRTestB.dll");
        ASSERT_EQ(readers.LoadPlugin(aFirst ? &a : &b), 0);
        ASSERT_EQ(readers.LoadPlugin(aFirst ? &b : &a), 0);
        EXPECT_TRUE(Opened("OvkBRTestA"));
        // A offers three objects (one without a name); B one of A's names.
        ASSERT_EQ(readers.GetPluginCount(), 2);
        int version = 0;
        const char* name = nullptr;
        ASSERT_TRUE(readers.GetPluginEntry(0, &version, &name));
        EXPECT_STREQ(name, aFirst ? "OvkBRTestBmp" : "OvkBRTestBmp");
        EXPECT_EQ(version, 770);
        ASSERT_TRUE(readers.GetPluginEntry(1, &version, &name));
        EXPECT_STREQ(name, "OvkBRTestTpx");
        OvkBMPathName from;
        ASSERT_EQ(readers.GetPluginPath(0, &from), 0);
        // Name and version alone would not show that the entry's library changed too, so the path
        // is checked against B even when A created the entry.
        EXPECT_EQ(from.CompareFileName(b), 0) << "the entry of B";
        EXPECT_EQ(readers.GetPluginPath(2, &from), kOvkBFailed);

        // Plug-in entries come before the built-in reader.
        OvkBGIOR* bmp = readers.GetReaderForName("Z:\\x.BMP");
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(NameOf(bmp), "OvkBRTestBmp");
        EXPECT_EQ(bmp->GetVersion(), 770);
        EXPECT_EQ(bmp->GetIndex(), 0);
        EXPECT_EQ(readers.ReleaseReader(bmp), 0);
        OvkBGIOR* tpx = readers.GetReaderForName("y.Tpx");
        ASSERT_NE(tpx, nullptr);
        EXPECT_EQ(NameOf(tpx), "OvkBRTestTpx");
        EXPECT_EQ(readers.ReleaseReader(tpx), 0);
        EXPECT_EQ(readers.GetReaderForName("y.nne"), nullptr) << "an object without a name is no entry";
        // The built-in reader follows the plug-in entries.
        OvkBGIOR* builtIn = readers.CreateReader(2);
        // Indices run through the plug-ins first: 0 and 1 are the two plug-in entries, 2 is the
        // built-in BMP reader, and 3 is past the end.
        ASSERT_NE(builtIn, nullptr);
        EXPECT_EQ(NameOf(builtIn), "OvkBGIOR_BMP");
        EXPECT_EQ(readers.ReleaseReader(builtIn), 0);
        EXPECT_EQ(readers.CreateReader(3), nullptr);
        EXPECT_EQ(readers.GetCount(), 1) << "the plain access counts its built-in row only";
    }
}

TEST(OvkBDLLAccess, RefusesLibrariesThatDoNotFit)
{
    using namespace ovkbdll_access_test;
    OvkBGIORAccess readers;
    const OvkBMPathName bad = Plugin("OvkBRTestBadVer.dll");
    EXPECT_EQ(readers.LoadPlugin(&bad), kOvkBFailed);
    EXPECT_FALSE(Opened("OvkBRTestBadVer")) << "the open function of a wrong version is never called";
    const OvkBMPathName missing = Plugin("OvkBRNoSuchLibrary.dll");
    EXPECT_EQ(readers.LoadPlugin(&missing), kOvkBFailed);
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    // This is a genuine Windows library that is present on the system, so the refusal comes from
    // its missing functions and not from a missing file.
    const OvkBMPathName plain((std::string(system) + "\\version.dll").c_str());
    EXPECT_EQ(readers.LoadPlugin(&plain), kOvkBFailed) << "a library without the plug-in functions";
    // None of the refused libraries may leave an entry behind.
    EXPECT_EQ(readers.GetPluginCount(), 0);
    EXPECT_EQ(readers.LoadPlugin(nullptr), kOvkBBadArgument);
}

TEST(OvkBDLLAccess, SearchesTheProgramFolder)
{
    OvkBGIORAccess readers;
    ASSERT_EQ(readers.LoadPlugins(), 0);
    EXPECT_EQ(readers.GetPluginCount(), 2) << "A and B's readers; the bad version and the writer library left out";
    OvkBGIOR* r = readers.GetReaderForName("photo.bmp");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetVersion(), 770);
    EXPECT_EQ(readers.ReleaseReader(r), 0);
    ASSERT_EQ(readers.LoadPlugins(), 0) << "again: entries and libraries are dropped first";
    EXPECT_EQ(readers.GetPluginCount(), 2);

    // The writer access searches the same program folder but keeps just the writer library's
    // entry, the counterpart of the reader count above.
    OvkBGIOWAccess writers;
    ASSERT_EQ(writers.LoadPlugins(), 0);
    EXPECT_EQ(writers.GetPluginCount(), 1);
    OvkBGIOW* w = writers.GetWriterForName("Z:\\OUT.bmp");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ovkbdll_access_test::NameOf(w), "OvkBWTestBmp");
    EXPECT_EQ(writers.ReleaseWriter(w), 0);

    // A folder whose path names its own pattern.
    OvkBGIORAccess own;
    const OvkBMPathName pattern = ovkbdll_access_test::Plugin("OvkBRTestB.dll");
    ASSERT_EQ(own.AddFolder(&pattern), 0);
    ASSERT_EQ(own.LoadPlugins(), 0);
    int version = 0;
    // The name output may be null when only the version is wanted.
    ASSERT_TRUE(own.GetPluginEntry(0, &version, nullptr));
    EXPECT_EQ(version, 770);
}

TEST(OvkBDLLAccess, PluginReaderReadsThroughTheFacade)
{
    corvane_test::TempFolder folder;
    OvkBGIOWAccess writers;
    OvkBMDeviceAccess devices;
    const bmp_test::Picture p = bmp_test::MakePicture(9, 5, 8, 77);
    const std::string file = folder.File("plugin.bmp");
    // No plug-ins were loaded into this writer access, so the built-in BMP writer makes the file
    // and the test exercises a plug-in on the reading side only.
    ASSERT_EQ(bmp_test::WritePicture(file, p, &writers, &devices), 0);

    // The module's default accesses load the plug-ins of the program folder.
    ASSERT_EQ(OvkBGSetDefaultReaderAccess(nullptr), 0);
    ASSERT_EQ(OvkBGSetDefaultDeviceAccess(nullptr), 0);
    ASSERT_NE(OvkBGGetDefaultReaderAccess(), nullptr);
    OvkBGIORDerive f;
    // Open is given no access of its own, so the defaults have to be set before this call for the
    // plug-in to be found.
    ASSERT_EQ(f.Open(file.c_str()), 0);
    ASSERT_NE(f.GetReader(), nullptr);
    // The built-in reader could return the same rows, so the name and version are what prove that
    // the plug-in did the reading. They are checked while the facade is still open and holds its
    // reader.
    EXPECT_EQ(ovkbdll_access_test::NameOf(f.GetReader()), "OvkBRTestBmp");
    EXPECT_EQ(f.GetReader()->GetVersion(), 770);
    bmp_test::Picture back;
    ASSERT_EQ(bmp_test::ReadOpenFacade(f, &back), 0);
    EXPECT_EQ(back.rows, p.rows);
    EXPECT_EQ(f.Close(), 0);
}
