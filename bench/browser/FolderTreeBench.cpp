// The folder tree over a folder of 2,000 sub-folders:
// - expansion: the folder's item is reset and filled again (enumeration,
//   attributes, names, icons, insertion and the sort by CompareIDs);
// - resync: one sub-folder is added on disk and the item's children are
//   synchronised with the shell's list;
// beside a bare IShellFolder::EnumObjects walk of the same folder (the
// shell's own cost), all in one run: the expansion alternately with the
// walk, then a resync alternately with an expansion (at least five pairs
// each; every run's count checked). Prints the medians, ranges, ratios and
// load (goals: ratio expansion / walk at most 3.0, resync / expansion at
// most 1.0).
#include <windows.h>
#include <shlobj.h>
#include <stdio.h>

#include <string>

#include "BenchSupport.h"
#include "OvkNFileTree.h"
#include "OvkNShellItem.h"

namespace {
namespace folder_tree_bench {

const int kFolders = 2000;

std::string MakeFolder()
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    char longName[MAX_PATH] = {};
    GetLongPathNameA(temp, longName, MAX_PATH);
    const std::string root = std::string(longName[0] != 0 ? longName : temp) + "ovkntree_bench";
    CreateDirectoryA(root.c_str(), nullptr);
    for (int i = 0; i < kFolders; ++i) {
        char name[32];
        sprintf(name, "\\d%04d", i);
        CreateDirectoryA((root + name).c_str(), nullptr);
    }
    RemoveDirectoryA((root + "\\added").c_str());
    return root;
}

int BareWalk(IShellFolder* folder)
{
    IEnumIDList* list = nullptr;
    if (folder->EnumObjects(nullptr, SHCONTF_FOLDERS, &list) != S_OK || list == nullptr)
        return -1;
    int n = 0;
    LPITEMIDLIST child = nullptr;
    ULONG fetched = 0;
    while (list->Next(1, &child, &fetched) == S_OK && child != nullptr) {
        ++n;
        CoTaskMemFree(child);
        child = nullptr;
    }
    list->Release();
    return n;
}

int CountChildren(OvkNFileTree2& tree, HTREEITEM item)
{
    int n = 0;
    for (HTREEITEM c = tree.GetTreeCtrl()->GetChildItem(item); c != nullptr;
         c = tree.GetTreeCtrl()->GetNextSiblingItem(c))
        ++n;
    return n;
}

}  // namespace folder_tree_bench
}  // namespace

int main()
{
    using namespace folder_tree_bench;
    OleInitialize(nullptr);
    OvkNSetShellErrorReporting(FALSE);
    const std::string root = MakeFolder();
    printf("folder tree over %d sub-folders of %s\n", kFolders, root.c_str());

    LPITEMIDLIST list = OvkNParseDisplayName(nullptr, root.c_str(), nullptr, nullptr, nullptr);
    IShellFolder* folder = list != nullptr ? OvkNBindToFolder(list, nullptr) : nullptr;
    if (folder == nullptr)
        bench::Fail("binding the folder");
    const auto walk = [folder]() {
        const double t0 = bench::Now();
        const int n = BareWalk(folder);
        const double t = bench::Now() - t0;
        if (n != kFolders)
            bench::Fail("the bare walk's count");
        return t;
    };

    HWND parent = CreateWindowExA(0, "STATIC", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 300, 600, nullptr, nullptr, nullptr,
                                  nullptr);
    CWnd parentWnd;
    parentWnd.Attach(parent);
    {
        OvkNFileTree2 tree;
        if (!tree.Create(&parentWnd, kOvkNTreeCtrlId))
            bench::Fail("creating the tree");
        tree.MoveWindow(0, 0, 300, 600, FALSE);
        const HTREEITEM item = tree.GetSpecifiedFolderItem(root.c_str(), nullptr, nullptr);
        if (item == nullptr)
            bench::Fail("finding the folder's item");
        tree.StopDriveWatch(TRUE);
        const auto expand = [&]() {
            tree.ResetItem(item);
            TVITEMA tv = {};
            tv.hItem = item;
            const double t0 = bench::Now();
            tree.FillChildren(&tv);
            const double t = bench::Now() - t0;
            if (CountChildren(tree, item) != kFolders)
                bench::Fail("the expansion's count");
            return t;
        };
        const auto resync = [&]() {
            CreateDirectoryA((root + "\\added").c_str(), nullptr);
            const double t0 = bench::Now();
            tree.UpdateItemChildren(item, FALSE);
            const double t = bench::Now() - t0;
            if (CountChildren(tree, item) != kFolders + 1)
                bench::Fail("the resync's count after adding");
            RemoveDirectoryA((root + "\\added").c_str());
            tree.UpdateItemChildren(item, FALSE);
            if (CountChildren(tree, item) != kFolders)
                bench::Fail("the resync's count after removing");
            return t;
        };
        const bench::Comparison expansion = bench::Alternate(expand, walk);
        const bench::Comparison resyncing = bench::Alternate(resync, expand);
        bench::Report("expansion of " + std::to_string(kFolders) + " sub-folders", "ours", "bare EnumObjects walk",
                      expansion, 3.0);
        bench::Report("resync after one sub-folder added", "resync", "expansion", resyncing, 1.0);
        tree.DestroyWindow();
    }
    parentWnd.Detach();
    DestroyWindow(parent);
    folder->Release();
    CoTaskMemFree(list);
    OleUninitialize();
    return 0;
}
