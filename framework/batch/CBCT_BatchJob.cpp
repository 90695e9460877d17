#include "CBCT_BatchJob.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"

#include <memory>

namespace {

const CBCT_BatchFormat kFormats[8] = {
    {".jpg", 3, true, true, 0},   {".jpg", 7, true, false, 1},   {".tif", 0, false, true, 2},
    {".tif", 4, false, false, 3}, {".tif", 5, false, false, 4},  {".bmp", 8, false, false, 5},
    {".trf", -1, false, true, 6}, {".tef", -1, false, false, 7},
};

// Longest composed path a run writes (the length less 5 may not pass 246).
const int kMaxComposedPath = 251;

}  // namespace

const CBCT_BatchFormat* CBCT_GetBatchFormat(int entry)
{
    return entry >= 0 && entry < 8 ? &kFormats[entry] : nullptr;
}

int CBCT_GetBatchQuality(int compressionEntry)
{
    static const int kQualities[3] = {99, 95, 91};
    return compressionEntry >= 0 && compressionEntry < 3 ? kQualities[compressionEntry] : 75;
}

bool CBCT_BatchPictureIO::ReadRecord(const CString& source, CBCT_NameSource* record)
{
    record->m_strPath = source;
    COleDateTime date;
    if (!CBCT_Calc::GetUpdateTime(source, date, nullptr))
        return false;
    record->m_bHasRecord = TRUE;
    record->m_fileDate = date;
    return true;
}

bool CBCT_BatchPictureIO::WriteComment(const CString&, const CString&)
{
    return true;
}

CString CBCT_BatchJob::GetConvertFileName_Ex(const CBCT_BatchSettings& settings, int kind, int slot, int index,
                                             const CBCT_NameSource* source)
{
    if (source == nullptr)
        return CString();
    const NameConvertionRule& rule = settings.m_rule;
    return CBCT_NameRule::ItemText(kind, rule.m_nSelect[slot], rule.m_nFigures[slot], rule.m_nStartNumber[slot], index,
                                   *source, settings.m_pHistories != nullptr ? &settings.m_pHistories[slot] : nullptr);
}

CString CBCT_BatchJob::GetConvertFileName(const CBCT_BatchSettings& settings, const CString& separator, int index,
                                          int sepNo, const CBCT_NameSource* source)
{
    return CBCT_NameRule::ResolveSeparator(separator, index, sepNo, settings.m_rule, source);
}

CString CBCT_BatchJob::ComposeName(const CBCT_BatchSettings& settings, int index, const CBCT_NameSource& source)
{
    const CBCT_BatchFormat* format = CBCT_GetBatchFormat(settings.m_nFormat);
    CString extension = format != nullptr ? CString(format->extension) : CString();
    if (settings.m_nSaveNameMode == 0)
        return CBCT_Calc::GetFileName(source.m_strPath) + extension;
    const NameConvertionRule& rule = settings.m_rule;
    CString sep1 = GetConvertFileName(settings, rule.m_strSeparator[0], index, 0, &source);
    CString sep2 = GetConvertFileName(settings, rule.m_strSeparator[1], index, 1, &source);
    return CBCT_NameRule::BuildStem(rule, index, source, settings.m_pHistories, sep1, sep2) + extension;
}

CBCT_FolderNames* CBCT_BatchJob::CreateFolderNames(const CString& folder)
{
    return new CBCT_FolderNames(folder);
}

void CBCT_BatchJob::Message(UINT text, const CString& argument)
{
    if (m_fnMessage)
        m_fnMessage(text, argument);
}

std::vector<int> CBCT_BatchJob::Run(const CStringArray& sources, const CBCT_BatchSettings& settings)
{
    std::vector<int> outcomes;
    m_outputs.RemoveAll();
    const CBCT_BatchFormat* format = CBCT_GetBatchFormat(settings.m_nFormat);
    if (format == nullptr || m_pIO == nullptr)
        return outcomes;
    int quality = format->jpeg ? CBCT_GetBatchQuality(settings.m_nCompression) : 75;
    // One listing of the save folder for the whole run.
    std::unique_ptr<CBCT_FolderNames> names(CreateFolderNames(settings.m_strSaveFolder));
    const int count = static_cast<int>(sources.GetSize());
    for (int i = 0; i < count; ++i) {
        if (m_fnProgress && !m_fnProgress(i + 1, count)) {
            break;  // Cancel: the pictures before are complete
        }
        const CString& source = sources[i];
        CBCT_NameSource record;
        record.m_strPath = source;
        m_pIO->ReadRecord(source, &record);
        record.m_strPath = source;
        CString name = ComposeName(settings, i, record);
        CString composed = names->Folder() + name;
        if (composed.GetLength() > kMaxComposedPath) {
            CString text;
            text.Format(CBCT_ApplicationApp::LoadStringData(40094), static_cast<const char*>(composed));
            Message(40094, text);
            outcomes.push_back(kSkippedPath);
            continue;
        }
        void* picture = m_pIO->ReadAndFilter(source, settings.m_nFormat);
        if (picture == nullptr) {
            Message(40016);
            outcomes.push_back(kSkippedRead);
            continue;
        }
        // The name is reserved by an exclusive create right before the save,
        // so a file that appeared since the listing is never replaced.
        HANDLE file = INVALID_HANDLE_VALUE;
        DWORD error = 0;
        CString path = names->Reserve(name, &file, &error);
        if (path.IsEmpty()) {
            m_pIO->ReleasePicture(picture);
            if (error == ERROR_FILE_EXISTS) {
                Message(40016, composed);  // every numbered name is taken: skipped
                outcomes.push_back(kSkippedTaken);
                continue;
            }
            Message(40016, composed);  // the folder refuses the file: the run ends
            outcomes.push_back(kFailedSave);
            break;
        }
        bool saved = m_pIO->Save(picture, path, file, *format, quality, &error);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        m_pIO->ReleasePicture(picture);
        if (!saved) {
            // Only the file this run reserved goes; nothing else is touched.
            DeleteFileA(path);
            names->Remove(CBCT_Calc::GetFileNameExt(path));
            Message(40016, path);
            outcomes.push_back(kFailedSave);
            break;
        }
        if (format->comment)
            m_pIO->WriteComment(path, settings.m_strComment);
        m_outputs.Add(path);  // only once the save succeeded
        outcomes.push_back(kSaved);
        if (format->entry == 6 && settings.m_bRawCopyNotice)
            Message(40035);
    }
    return outcomes;
}
