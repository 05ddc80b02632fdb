// The movie picture's questions, folder picker and progress window in the game: message boxes owned
// by the view, the toolkit's save dialog run as a folder picker, and the progress window.
#pragma once
#include <string>

#include "pictures/MoviePicture.h"

namespace shell {

class ShellMovieUserInterface : public MovieUserInterface {
  public:
    int Ask(const std::string& text, const std::string& caption, win::UINT buttons) override;
    // A save dialog with a placeholder name, so that OK needs no file: the folder it was in when it
    // closed is the answer.
    int PickFolder(const std::string& title, const std::string& initialFolder, std::string* folder) override;
    void OpenProgress(const std::string& text) override;
    void SetProgress(int percent) override;
    void CloseProgress() override;
};

// Makes the game's interface the movie picture's for the rest of the run.
void InstallMovieUserInterface();

} // namespace shell
