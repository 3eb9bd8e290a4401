#include "platform/mfc/Document.h"

bool CDocument::OnNewDocument()
{
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const std::u16string&)
{
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const std::u16string&)
{
    SetModifiedFlag(false);
    return true;
}

void CDocument::DeleteContents()
{
}

void CDocument::SetPathName(const std::u16string& path)
{
    pathName = path;
    const std::size_t slash = path.find_last_of(u"\\/");
    title = slash == std::u16string::npos ? path : path.substr(slash + 1);
}
