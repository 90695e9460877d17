// The develop-and-save run of the raw save dialog. For every picture, in
// list order: compose its name (own or from the rule), develop it with the
// settings record (the parameters the preview used), reserve the first free
// numbered name in the folder by an exclusive create, and write into that
// reserved file (or copy the raw file there with the new settings in its
// tags). Nothing existing is replaced: when every number up to 9998 is
// taken the picture is skipped. A picture that is not developed, saved or
// copied leaves no file behind and is named in one message at the end; the
// run goes on with the next.
#include "CDlgRawDevelopSave.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_NameRule.h"
#include "CBCT_RawEngine.h"
#include "OvkEImageServer.h"

#include <memory>

namespace {
namespace cdlg_raw_develop_save_run {

const int kWriteFormats[6] = {3, 7, 0, 4, 5, 8};

// A copy that is there and holds bytes.
bool HasBytes(const CString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
}

}  // namespace cdlg_raw_develop_save_run
}  // namespace

CBCT_FolderNames* CDlgRawDevelopSave::CreateFolderNames(const CString& folder)
{
    return new CBCT_FolderNames(folder);
}

OvkEImageServerTccb* CDlgRawDevelopSave::ReadFileImage(int picture)
{
    if (picture < 0 || picture >= m_Files.GetSize())
        return nullptr;
    const CString path = m_Files[picture];
    CBCT_RawEngine* engine = CBCT_GetRawEngine();
    const bool raw = CBCT_IsRawExtension(path);
    if ((m_nFormat == 6 || m_nFormat == 7) && !raw)
        return nullptr;
    if (raw)
        return engine->DevelopRaw(path, m_EditData, true);
    return engine->ReadPicture(path);
}

bool CDlgRawDevelopSave::SaveRawFiles()
{
    using namespace cdlg_raw_develop_save_run;
    ReadControls();
    m_written.RemoveAll();
    m_failed.RemoveAll();
    CBCT_RawEngine* engine = CBCT_GetRawEngine();
    const int format = m_nFormat;
    if (format < 0 || format > 6)
        return false;
    const int count = static_cast<int>(m_Files.GetSize());

    // A raw copy of a picture the settings are restricted for is refused
    // before anything is written.
    if (format >= 6) {
        for (int i = 0; i < count; ++i) {
            if (engine->ModelFlag(m_Files[i]) == 1) {
                Message(40095);
                return false;
            }
        }
    }

    std::unique_ptr<CBCT_FolderNames> names(CreateFolderNames(m_strFolder));
    const int quality = CBCT_JpegQualityOfEntry(m_nQuality, 75);
    for (int i = 0; i < count; ++i) {
        const CString source = m_Files[i];
        const CString composed = GetSaveFilePath(i);
        const CString name = composed.Mid(names->Folder().GetLength());
        // A composed name that would leave the folder is no name.
        if (name.IsEmpty() || name.FindOneOf("\\/:") >= 0) {
            m_failed.Add(source);
            continue;
        }

        std::unique_ptr<OvkEImageServerTccb> image;
        if (format < 6) {
            HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
            image.reset(ReadFileImage(i));
            SetCursor(previous);
            if (!image) {
                m_failed.Add(source);
                continue;
            }
        }

        // The name is reserved by an exclusive create right before the
        // write, as the batch run does, so no file that exists or appears
        // meanwhile is ever replaced.
        HANDLE file = INVALID_HANDLE_VALUE;
        DWORD error = 0;
        const CString path = names->Reserve(name, &file, &error);
        if (path.IsEmpty()) {
            m_failed.Add(source);
            continue;
        }
        // The writer replaces the reserved (empty, ours) file from a
        // complete temporary copy; it must not be held open.
        CloseHandle(file);

        bool done = false;
        if (format == 6) {
            engine->CopyRawWithTags(source, path, &m_EditData);
            done = HasBytes(path);
        } else {
            done = engine->SaveFile(path, image.get(), kWriteFormats[format], quality);
            if (done) {
                const int writeFormat = kWriteFormats[format];
                if (writeFormat == 3 || writeFormat == 0)
                    (void)engine->WriteComment(path, m_strComment);
                m_written.Add(path);
            }
        }
        if (!done) {
            // Only the file this run reserved goes.
            DeleteFileA(path);
            names->Remove(CBCT_Calc::GetFileNameExt(path));
            m_failed.Add(source);
        }
    }

    if (format < 6 && m_bOpenEditor && m_written.GetSize() > 0)
        engine->SendToEditor(m_written);

    if (m_failed.GetSize() > 0) {
        CString text;
        text.Format("%s\n%d\n%s", static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(40016)),
                    static_cast<int>(m_failed.GetSize()), static_cast<const char*>(m_failed[0]));
        CBCT_Calc::BCT_MessageBox(GetSafeHwnd() != nullptr ? this : nullptr, text, MB_ICONEXCLAMATION | MB_OK);
    }
    return true;
}
