// The three find dialogs: "Color Match", "Find Edges" and "Find Nearby Pieces". Each may send every
// piece found straight into one of the four sorting boxes (the box choice: 0 none, 1-4 a box).
#pragma once
#include <cstdint>
#include <string>

#include "platform/win/dialog.h"

constexpr int kFindNearbyTemplateId = 170;
constexpr int kColorMatchTemplateId = 174;
constexpr int kFindEdgesTemplateId = 178;

// The box-choice radio group: "None", "Box 1" .. "Box 4".
constexpr int kBoxChoiceFirstId = 1009;
constexpr int kBoxChoiceLastId = 1013;

constexpr int kColorRangeSliderId = 1018;
constexpr int kThresholdSliderId = 1019;
constexpr int kEdgeTopCheckId = 1022;
constexpr int kEdgeBottomCheckId = 1023;
constexpr int kEdgeLeftCheckId = 1024;
constexpr int kEdgeRightCheckId = 1025;
constexpr int kNearbySliderId = 1005;
constexpr int kNearbyRangeEditId = 1008;

constexpr int32_t kColorSliderMin = 1;
constexpr int32_t kColorSliderMax = 100;
constexpr int32_t kNearbyMaxRange = 5;

// Registers the three templates (once).
void RegisterFindDialogTemplates();

// The box a search starts with: the sorting box under the cursor (gHitCode), else none.
int32_t DefaultBoxChoice();

// The box choice as controls: shows it, and reads it back (0 when no button is checked).
class CBoxChoiceDlg : public win::Dialog {
  public:
    int32_t boxChoice = 0;

  protected:
    CBoxChoiceDlg(int templateId, win::Window* parent);
    void ShowBoxChoice();
    void ReadBoxChoice();
    // Without sorting boxes in the game's network options the choice cannot be changed.
    void LockBoxChoiceWithoutSortingBoxes();
};

class CColorMatchDlg : public CBoxChoiceDlg {
  public:
    explicit CColorMatchDlg(win::Window* parent = nullptr);

    int32_t threshold = 5;   // percent of the piece that must match
    int32_t colourRange = 1; // percent a pixel may differ from the colour

    win::BOOL OnInitDialog() override;
    void OnOK() override;

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
};

class CFindEdgesDlg : public CBoxChoiceDlg {
  public:
    explicit CFindEdgesDlg(win::Window* parent = nullptr);

    uint32_t bottom = 1;
    uint32_t left = 1;
    uint32_t right = 1;
    uint32_t top = 1;

    // FindEdges' bits: top 1, bottom 2, left 4, right 8.
    uint32_t EdgeBits() const;

    win::BOOL OnInitDialog() override;
    void OnOK() override;
};

class CFindNearbyDlg : public CBoxChoiceDlg {
  public:
    explicit CFindNearbyDlg(win::Window* parent = nullptr);

    int32_t range = 1; // grid cells around the piece
    std::string rangeText;

    win::BOOL OnInitDialog() override;
    void OnOK() override;

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
};
