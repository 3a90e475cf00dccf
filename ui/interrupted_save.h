// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

class QWidget;

namespace zendrix {

class IModalServices;

// Before a load of `path`: where a save of it was interrupted, asks whether to put back the
// bytes it had before (kept beside it) and does so; a restore that fails says why. True when
// the load is to go on.
bool OfferToRestore(IModalServices& services, QWidget& owner, const std::filesystem::path& path);

}  // namespace zendrix
