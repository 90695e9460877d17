// The file records the application keeps for the clipboard and for drags:
// the records of the files put on the clipboard and of the files of an
// internal drag travel with the files, so that their classes follow them.
// Both arrays own their records. Interface thread only.
#include "CBCT_ApplicationApp.h"
#include "CBCT_FileData.h"

namespace {
namespace cbct_app_file_records {

void DeleteRecords(CPtrArray& records)
{
    for (INT_PTR i = 0; i < records.GetSize(); ++i)
        delete static_cast<CBCT_FileData*>(records[i]);
    records.SetSize(0);
}

}  // namespace cbct_app_file_records
}  // namespace

void CBCT_ApplicationApp::RemoveClipFileData()
{
    using namespace cbct_app_file_records;
    DeleteRecords(m_ClipFileData);
}

void CBCT_ApplicationApp::RemoveMoveFileData()
{
    using namespace cbct_app_file_records;
    DeleteRecords(m_MoveFileData);
}
