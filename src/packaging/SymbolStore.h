#pragma once
// A folder of debug files laid out by GNU build id, as debuggers look them up
// (".build-id/<first two hex digits>/<the rest>.debug"): kx-symbols publishes each code image's debug file
// into it at build time, and the report server names native crash frames from it by build id and offset.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/Export.h"

class KX_API SymbolStore {
public:
    explicit SymbolStore(std::filesystem::path folder);

    // Copies the debug file (or an image with its debug sections) in under its build id and returns
    // where. Raises Base::FormatException for a file without a build id, Base::IOException when the copy
    // fails; a partly written copy never takes the stored name.
    std::filesystem::path Publish(const std::filesystem::path& debugFile) const;
    // Where the debug file of `buildId` is (or would be); empty for a build id that is no hex text of at
    // least two bytes, so no text from a report reaches outside the folder.
    std::filesystem::path PathOf(std::string_view buildId) const;

    // The GNU build id of an ELF file of this machine's kind, in lower-case hex; empty when it has none
    // or is no such file.
    static std::string BuildIdOf(const std::filesystem::path& file);

private:
    std::filesystem::path folder_;
};
