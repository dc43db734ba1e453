// Whole-code parameters (a record's knee and anchor codes) moved together
// to lower the largest of many differences that depend on them through a
// computation too involved to fit directly (what the library shows for a
// record): the differences are linearised by one-code steps, the
// linearisation's minimax step found by reweighted least squares, and the
// step kept only where the true largest difference falls.
#ifndef VELMORA_TOOLS_HOST_MINIMAX_CODE_STEP_H
#define VELMORA_TOOLS_HOST_MINIMAX_CODE_STEP_H

#include <functional>
#include <vector>

namespace velmora_cli {

// The differences for given codes; every call must give as many.
using CodeDifferences = std::function<std::vector<double>(const std::vector<int>& codes)>;

// Codes at least as good as `codes` (their largest absolute difference no
// larger), after at most `rounds` steps; `steps[j]` is the move of code j
// used to linearise.
std::vector<int> minimax_code_steps(std::vector<int> codes, const std::vector<int>& steps,
                                    const CodeDifferences& differences, unsigned rounds);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_MINIMAX_CODE_STEP_H
