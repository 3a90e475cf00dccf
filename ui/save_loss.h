// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "files/file_kinds.h"

namespace zendrix {

// The kind as the save question names it: "JASC-PAL", "BGR 15", "GIMP palette", ...
QString KindTitle(FileKind kind);

// The question before a save in `kind` that would lose `loss`: "Saving as JASC-PAL drops the 4
// nodes." or "Saving as BGR 15 changes 173 colours: it keeps the top 5 bits of each
// component."; empty when nothing would be lost.
QString LossQuestion(FileKind kind, const SaveLoss& loss);

}  // namespace zendrix
