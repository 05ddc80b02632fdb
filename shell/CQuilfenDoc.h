// The document: the framework's single document of a puzzle. It owns no game data; a new document
// builds a new puzzle from the chosen picture and grid.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/types.h"

// How a new puzzle gets its picture and grid when the player begins one: the picture path is
// chosen before the picture is loaded, the grid (and the rotation option) once its size is known.
// Either returns false when the player cancels.
struct NewPuzzleChooser {
    std::function<bool(std::string* picturePath)> choosePicture;
    std::function<bool(int32_t pictureWidth, int32_t pictureHeight)> chooseGrid;
};

class CQuilfenDoc {
  public:
    CQuilfenDoc();
    ~CQuilfenDoc();

    // Builds the new puzzle (or nothing while SilentNewFlag is set). TRUE unless the document
    // itself cannot be made; a failed picture or cut leaves the document without a puzzle.
    win::BOOL OnNewDocument();

    // The save prompt before this document is replaced or the program ends (SaveModifiedPuzzle):
    // FALSE when the player keeps the document.
    win::BOOL SaveModified();

    uint32_t SerialNumber() const { return serial_; }
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified) { modified_ = modified; }
    const std::string& Title() const { return title_; }

    // Set by the start of a game around the one new document that asks the player.
    void SetChooser(const NewPuzzleChooser* chooser) { chooser_ = chooser; }

  private:
    uint32_t serial_ = 0;
    bool modified_ = false;
    std::string title_;
    const NewPuzzleChooser* chooser_ = nullptr;
};

// The chooser of the game: the open-picture file dialog, then the piece-count dialog.
NewPuzzleChooser InteractiveNewPuzzleChooser();
