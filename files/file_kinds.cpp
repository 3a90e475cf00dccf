#include "files/file_kinds.h"

#include <algorithm>

namespace zendrix {

const FileKindInfo& InfoOf(FileKind kind) {
    return *std::find_if(kFileKinds.begin(), kFileKinds.end(), [&](const FileKindInfo& info) { return info.kind == kind; });
}

const FileKindInfo* KindNamed(std::string_view name) {
    const auto found =
        std::find_if(kFileKinds.begin(), kFileKinds.end(), [&](const FileKindInfo& info) { return info.name == name; });
    return found == kFileKinds.end() ? nullptr : &*found;
}

}  // namespace zendrix
