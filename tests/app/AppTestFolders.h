#ifndef CORVANE_APPTESTFOLDERS_H
#define CORVANE_APPTESTFOLDERS_H
// The folders and registry keys of a test program that runs the application
// object: a temporary root and a maker key of its own, removed when the
// program ends. The thumbnail tests use it too.
#include <windows.h>

#include <string>

#include "CBCT_ApplicationApp.h"
#include "TestSupport.h"

namespace app_test {

struct TestFolders {
    corvane_test::TempFolder root;
    std::string maker;
    TestFolders()
    {
        // The root's unique name also names the registry key.
        const std::string& path = root.Path();
        maker = "TALVORN-" + path.substr(path.find_last_of('\\') + 1);
        CBCT_ApplicationApp::SetFolderRootForTest(root.Path().c_str(), maker.c_str());
    }
    ~TestFolders()
    {
        CBCT_ApplicationApp::SetFolderRootForTest(nullptr, nullptr);
        RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\" + maker).c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("Software\\" + maker).c_str());
    }
};

// The program's one set, made on first use.
inline TestFolders& Folders()
{
    static TestFolders folders;
    return folders;
}

}  // namespace app_test

#endif
