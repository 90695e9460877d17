/*
 * Hands a drop target a list of paths through the COM data-object interface. A test sets the list
 * in the constructor or through the public field, and GetData packs it into newly allocated global
 * memory on each request, so a later change reaches the next one. QueryGetData answers without
 * building anything. Enumeration, storing and advise calls return E_NOTIMPL, so a target has to
 * name the format it wants.
 */
#ifndef CORVANE_TESTS_FILELISTDATA_H
#define CORVANE_TESTS_FILELISTDATA_H
// A data object for drops in tests: it offers a file list (CF_HDROP) and,
// when asked, the shell's "Preferred DropEffect". It lives on the test's
// stack, so its reference count never frees it.
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace batch_test {

class FileListData : public IDataObject {
public:
    explicit FileListData(std::vector<std::string> list = {}, bool offersPreferred = false)
        : files(std::move(list)), preferred(offersPreferred)
    { }
    virtual ~FileListData() = default;

    std::vector<std::string> files;  // the paths a drop hands over
    bool preferred;                  // "Preferred DropEffect" offered too

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        // Each path ends in a null and one more null closes the list: "C:\a" and "C:\b" give 5 + 5
        // + 1 = 11 bytes. The string's size counts these nulls, so the copy below takes them
        // along.
        std::string list;
        for (const std::string& file : files)
            list += file + '\0';
        list += '\0';
        // The zeroed block leaves fWide at 0, which marks the paths as single-byte text; pFiles
        // then gives the offset at which they begin.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size());
        auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
        header->pFiles = sizeof(DROPFILES);
        memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size());
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // With no release object set, ReleaseStgMedium frees the block itself, so ownership passes
        // to the caller.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        static const CLIPFORMAT kPreferred = static_cast<CLIPFORMAT>(
            RegisterClipboardFormatA(CFSTR_PREFERREDDROPEFFECT));
        if (format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL))
            return S_OK;
        if (preferred && format->cfFormat == kPreferred)
            return S_OK;
        return DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    // Starts with the test's own reference, so balanced AddRef and Release calls bring it back to
    // 1.
    ULONG m_refs = 1;
};

}  // namespace batch_test

#endif
