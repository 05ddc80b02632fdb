// The functions that every player of a hosted game may use, opened from "Create Net Game".
#pragma once
#include "platform/win/dialog.h"

namespace net {

constexpr int kAllowedFunctionsDlgId = 314;
constexpr int kAllowArrangeId = 1070;
constexpr int kAllowSolveId = 1071;
constexpr int kAllowFindNearbyId = 1072;
constexpr int kAllowFindEdgesId = 1073;
constexpr int kAllowFindByColorId = 1074;
constexpr int kAllowPuzzleOutlineId = 1075;

// The six functions a host may allow (0 or 1 each).
struct AllowedFunctions {
    int arrange = 1;
    int findByColor = 1;
    int findEdges = 0;
    int findNearby = 0;
    int solve = 0;
    int puzzleOutline = 0;

    friend bool operator==(const AllowedFunctions&, const AllowedFunctions&) = default;
};

void RegisterAllowedFunctionsDlgTemplate();

class CAllowedFunctionsDlg : public win::Dialog {
  public:
    explicit CAllowedFunctionsDlg(win::Window* parent = nullptr);

    AllowedFunctions allowed; // in before DoModal, out after IDOK

    win::BOOL OnInitDialog() override;
    void OnOK() override;
};

} // namespace net
