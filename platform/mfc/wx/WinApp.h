#pragma once
// The application object of a document framework, after MFC's CWinApp, over wxWidgets: AfxWinMain runs
// the one application object (made by the program as a static object) inside wxWidgets' own application:
// InitInstance when it starts, OnIdle whenever the message loop is idle, ExitInstance when it ends. The
// profile (the recent-file list) lives in a wxConfig file under the registry key and the application's
// name; documents are the framework-free CDocument of a document template, held by a wxDocument, and open
// in child frames of the main frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wx/docview.h>

#include "platform/mfc/Document.h"

class CMDIFrameWnd;
class wxAuiMDIChildFrame;
class wxAuiMDIParentFrame;
class wxFrame;
class wxTimer;
template <class ChildFrame, class ParentFrame>
class wxDocChildFrameAny;

// What MFC's command-line parse found: a file to open, or a new document.
struct CCommandLineInfo
{
    enum Shell
    {
        FileNew,
        FileOpen,
    };
    Shell shellCommand = FileNew;
    std::u16string fileName;
};

// Words are separated by blanks, a word in double quotes may hold blanks; a word that starts with "-" or "/"
// is a switch (none is known here, so it is skipped); the first other word is the file to open.
void ParseCommandLineText(const std::u16string& commandLine, CCommandLineInfo& info);

// The document type, its frame and its view, and the texts of the template's resource string: window
// title, document name, new-file name, filter name, extension, file-type identifier and name, separated by
// line feeds.
class CMultiDocTemplate : public wxDocTemplate
{
public:
    using DocumentMaker = std::function<std::unique_ptr<CDocument>()>;
    using ChildFrame = wxDocChildFrameAny<wxAuiMDIChildFrame, wxAuiMDIParentFrame>;
    using FrameMaker = std::function<ChildFrame*(wxDocument*, wxView*, wxAuiMDIParentFrame*, int resourceId)>;
    using ViewMaker = std::function<wxView*()>;

    CMultiDocTemplate(wxDocManager* manager, int resourceId, DocumentMaker document, FrameMaker frame,
                      ViewMaker view);

    // The child frame of a view, in the main frame.
    ChildFrame* CreateFrame(wxDocument* document, wxView* view);
    // "Mission" for "Mission1", "Mission2", ...
    const std::u16string& NewFileName() const { return newFileName; }

protected:
    wxDocument* DoCreateDocument() override;
    wxView* DoCreateView() override;

private:
    int resourceId;
    DocumentMaker makeDocument;
    FrameMaker makeFrame;
    ViewMaker makeView;
    std::u16string newFileName;
};

// The wxDocument around a framework-free document: new, open and save go to it, and so does the modified
// flag. A file is read before the document gets its view, so that a file that is refused leaves no window
// behind. Save writes whether or not the document is modified, as MFC's does; a document never saved asks
// for its name first. Closing a modified document asks "Save changes to <name>?": Save, Don't Save or
// Cancel. Don't Save leaves the document modified until it closes.
class kxWxDocument final : public wxDocument
{
public:
    explicit kxWxDocument(std::unique_ptr<CDocument> held);

    CDocument* Document() const { return document.get(); }

    // Asks about a modified document; false when the user cancels or the save fails. Before a quit (not
    // `closing`), Don't Save is kept until the quit closes the document, or is forgotten when it is cancelled.
    bool AskToSave(bool closing);
    void ForgetAnswer() { discardAnswered = false; }

    bool OnCreate(const wxString& path, long flags) override;
    bool OnNewDocument() override;
    bool OnOpenDocument(const wxString& file) override;
    bool OnSaveDocument(const wxString& file) override;
    bool Save() override;
    bool OnSaveModified() override;
    bool IsModified() const override;
    void Modify(bool modified) override;

private:
    // The views' OnInitialUpdate, once the document is new or read.
    void InitialUpdate();

    std::unique_ptr<CDocument> document;
    // The file read by OnCreate, which OnOpenDocument then takes as read.
    bool readOnCreate = false;
    // Don't Save was answered for the quit under way.
    bool discardAnswered = false;
};

class CWinApp
{
public:
    // The program's one application object.
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // False ends the run (after ExitInstance).
    virtual bool InitInstance() { return true; }
    // Saves the profile and lets the documents and their manager go; the run's result.
    virtual int ExitInstance();
    // Called while the message loop is idle with a count that starts at 0 after each message and grows
    // while the answer is true; the framework's wants one more round after the first.
    virtual bool OnIdle(long count);

    // The profile's folder: the configuration folder's "<key>/<application name>.conf".
    void SetRegistryKey(const std::u16string& key);
    // The recent-file list of up to `maxRecentFiles` entries, read from the profile.
    void LoadStdProfileSettings(unsigned maxRecentFiles);
    void ParseCommandLine(CCommandLineInfo& info) const;
    // A new document or the named one; false when none could be made.
    bool ProcessShellCommand(const CCommandLineInfo& info);
    wxDocument* OpenDocumentFile(const std::u16string& path);
    void OnFileNew();
    // The main window; closing it ends the run, whatever tool windows remain.
    void SetMainWnd(wxFrame* frame);
    // Another idle round follows at once (0), or after that many milliseconds, as a message posted to the
    // application's own thread wakes its loop.
    void WakeIdle(int afterMilliseconds = 0);
    // Asks about every changed document in turn (saving those the user saves) before any closes; false as
    // soon as one is cancelled or fails to save, and then every document keeps its changes and is asked again.
    bool SaveAllModified();

    // Its document manager, made by LoadStdProfileSettings or on first use.
    wxDocManager* DocManager();
    const std::u16string& ProfilePath() const { return profilePath; }

    // The application's title.
    std::u16string m_pszAppName;
    const char16_t* m_lpCmdLine = u"";
    int m_nCmdShow = 1;
    // Its main window, null until InitInstance sets it and again once the window is gone.
    wxFrame* m_pMainWnd = nullptr;

    // For the wxWidgets application: an idle event of the loop; true asks for another at once.
    bool IdleStep();

private:
    std::u16string registryKey;
    std::u16string profilePath;
    unsigned recentFiles = 4;
    wxDocManager* docManager = nullptr;
    std::unique_ptr<wxTimer> wakeTimer;
    long idleCount = 0;
    bool wakeNow = false;
};

// The application object; null before it is made.
CWinApp* AfxGetApp();

// Runs the application object inside a wxWidgets application until its main window closes; ExitInstance's
// result, or -1 when InitInstance failed.
int AfxWinMain(void* instance, void* previousInstance, const char16_t* commandLine, int showCommand);
