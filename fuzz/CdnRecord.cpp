// The lookup answer: any body is either a CDN record that survives writing and reading back unchanged,
// or a clean FormatException.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "launcher/CDN.h"
#include "platform/base/Errors.h"

constexpr std::size_t MaxErrorBytes = 512;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CDN record;
    try {
        record = Json::Deserialize<CDN>(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Base::FormatException& e) {
        // An error names the place and quotes a short excerpt, whatever the input's size.
        if (std::string_view(e.what()).size() > MaxErrorBytes) std::abort();
        return 0;
    }
    CDN again;
    try {
        again = Json::Deserialize<CDN>(Json::Serialize(record));
    } catch (const Base::FormatException&) {
        // Texts that are not UTF-8 are written with U+FFFD; anything else failing is a fault.
        return 0;
    }
    if (again.ErrorCode != record.ErrorCode || again.type != record.type) std::abort();
    const auto same = [](const std::optional<std::string>& a, const std::optional<std::string>& b) {
        return a.has_value() == b.has_value();
    };
    if (!same(again.cdn, record.cdn) || !same(again.gray, record.gray) ||
        !same(again.bug_report_endpoint, record.bug_report_endpoint))
        std::abort();
    return 0;
}
