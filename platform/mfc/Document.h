#pragma once
// A document of the document framework: one file the user opens, edits and saves, with its path, title and
// modified flag. The framework (the editor's frames and views) calls the On... operations; a document
// class overrides those it needs. Reading and writing are the document's own; nothing here touches a file.
#include <string>

class CDocument
{
public:
    virtual ~CDocument() = default;

    // A new, empty document: the contents are dropped and the flag cleared.
    virtual bool OnNewDocument();
    // The contents are dropped, then the document class reads the file.
    virtual bool OnOpenDocument(const std::u16string& path);
    // The document class writes the file; the base clears the modified flag.
    virtual bool OnSaveDocument(const std::u16string& path);
    // Drops the contents; called before a new document and before an open.
    virtual void DeleteContents();

    virtual bool IsModified() const { return modified; }
    virtual void SetModifiedFlag(bool flag = true) { modified = flag; }

    const std::u16string& GetPathName() const { return pathName; }
    // The title becomes the file's name without its folder.
    void SetPathName(const std::u16string& path);
    const std::u16string& GetTitle() const { return title; }
    void SetTitle(const std::u16string& text) { title = text; }

private:
    std::u16string pathName;
    std::u16string title;
    bool modified = false;
};
