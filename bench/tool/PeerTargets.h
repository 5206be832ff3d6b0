// The targets of the comparison with the peers, one table (PeerTargets.cpp)
// that the printed lines and the verdicts both read.
#pragma once

#include "bench/TargetTally.h"
#include "bench/tool/PeerRow.h"

namespace toolbench {

// Prints every target that applies to the row's file, with its verdict.
void judgePeerTargets(const FileRow& row, TargetTally& tally);

} // namespace toolbench
