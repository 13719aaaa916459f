// The file dialogs and the desktop opener of the client behind one chooser and
// one opener: windows ask here for a file to open or a name to save under, and
// hand documents to the desktop to show. Both can be replaced (headless runs
// answer without a window). Filters are given as "描述|*.ext|描述|*.ext".
// UI thread only.
#pragma once
#include <functional>
#include <string>

namespace qx {

struct TqxFileRequest {
    enum Kind { Open, Save };
    Kind kind = Open;
    std::string Title;
    std::string Filter;
    // The name the save dialog proposes.
    std::string FileName;
    // A save over an existing file asks first.
    bool ConfirmOverwrite = true;
};

// The chosen path (UTF-8), empty when the user cancelled.
std::string ChooseFile(const TqxFileRequest& request);
using TqxFileChooser = std::function<std::string(const TqxFileRequest&)>;
// Replaces the chooser; an empty function brings the dialogs back. Answers the previous one.
TqxFileChooser SetFileChooser(TqxFileChooser chooser);

// Shows the document with the desktop's program for its kind; false when none took it.
bool OpenDocument(const std::string& path);
using TqxDocumentOpener = std::function<bool(const std::string&)>;
TqxDocumentOpener SetDocumentOpener(TqxDocumentOpener opener);

// A "描述|*.ext" filter in the form of the Qt dialogs ("描述 (*.ext)").
std::string QtFileFilter(const std::string& filter);

}  // namespace qx
