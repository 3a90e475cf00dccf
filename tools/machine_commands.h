// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/machine.h"

namespace zendrix::tool {

// A command's words with "--machine NAME" (anywhere, once) taken out, and the machine it names
// (nullptr when not given); an unknown NAME is a UsageError.
struct MachineWords {
    std::vector<std::string> words;
    const Machine* machine = nullptr;
    std::string name;  // as given
};
MachineWords TakeMachine(std::span<const std::string> args);

// The entries a visible pixel may take on the machine: `among` (empty: all) less each colour 0
// that shows nothing; UsageError when none is left.
EntrySet ShownAmong(const Machine& machine, const EntrySet& among);

int RunMachines(std::span<const std::string> args);
int RunTiles(std::span<const std::string> args);
int RunSubPalettes(std::span<const std::string> args);

}  // namespace zendrix::tool
