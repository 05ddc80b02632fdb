/*
 * Puts the movie picture's questions, folder choice and progress into windows owned by the view.
 * The class keeps no state: the three progress methods act on one shared window, opened first,
 * then updated and closed.
 */
#include "shell/MovieUserInterface.h"

#include <filesystem>
#include <system_error>

#include "platform/win/native_ui.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"

namespace shell {

namespace fs = std::filesystem;

int ShellMovieUserInterface::Ask(const std::string& text, const std::string& caption, win::UINT buttons) {
    return win::MessageBox(ViewWindow(), text, caption.c_str(), buttons);
}

int ShellMovieUserInterface::PickFolder(const std::string& title, const std::string& initialFolder,
                                        std::string* folder) {
    win::FileDialogRequest request;
    request.open = false;
    request.title = title;
    request.initialDir = initialFolder;
    request.fileName = "XXX";
    request.flags = win::OFN_HIDEREADONLY;
    // An empty name counts as a cancel, and folder stays untouched.
    if (win::GetNativeUi().FileDialog(ViewWindow(), request) != win::IDOK || request.fileName.empty())
        return IdCancel;
    const fs::path chosen(request.fileName);
    // With an error code, is_directory answers false for a path it cannot read instead of
    // throwing.
    std::error_code ec;
    std::string answer;
    // An existing folder is itself the answer; otherwise C:\Clips\XXX gives C:\Clips.
    if (fs::is_directory(chosen, ec))
        answer = chosen.string();
    else if (chosen.has_parent_path())
        answer = chosen.parent_path().string();
    else
        answer = initialFolder; // a bare name: the dialog never left its first folder
    if (answer.empty()) return IdCancel;
    // folder may be null; the answer is still IdOk.
    if (folder) *folder = answer;
    return IdOk;
}

void ShellMovieUserInterface::OpenProgress(const std::string& text) {
    OpenCutProgress(ViewWindow(), text);
}

void ShellMovieUserInterface::SetProgress(int percent) {
    SetCutProgressPos(percent);
}

void ShellMovieUserInterface::CloseProgress() {
    CloseCutProgress();
}

void InstallMovieUserInterface() {
    // Static, because the pointer stays in use after this returns.
    static ShellMovieUserInterface ui;
    SetMovieUserInterface(&ui);
}

} // namespace shell
