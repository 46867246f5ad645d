/*
 * Turns the build ids and offsets of a crash report's frames into function names and source lines,
 * in place. Name groups the first frames by build id, finds each image's debug file in the store
 * and runs addr2line once per file with all its addresses. The answers go back to the frames by
 * position, and `named` records which frames got one; RenameTrace uses it to rewrite just those
 * lines of the stack trace. A failure along the way leaves the frames concerned as the device sent
 * them.
 */
#include "CrashSymbolizer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace {

// An empty `function` means the address is unknown; `file` and `line` are set together or not at
// all.
struct Name {
    std::string function;
    std::string file;
    int line = 0;
};

// Takes the whole text or nothing: "0x1f" gives 31, while "1f", "0x", "0x1g" and values over 64
// bits give no offset. The prefix is skipped by hand because from_chars does not accept it.
std::optional<std::uint64_t> Offset(const Json::Value& frame) {
    const auto it = frame.find("offset");
    if (it == frame.end() || !it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    if (!text.starts_with("0x") || text.size() < 3) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// addr2line's two lines per address: the function ("??" when unknown) and "file:line" ("??:0" or "??:?").
std::vector<Name> AddressNames(const std::filesystem::path& debugFile, const std::vector<std::uint64_t>& addresses) {
    // Arguments only, no shell: nothing from a report can change what runs.
    std::vector<std::string> arguments{"addr2line", "-f", "-C", "-e", debugFile.string()};
    for (const auto address : addresses)
        arguments.push_back(fmt::format("{:#x}", address));
    std::vector<char*> argv;
    // These pointers lead into `arguments`, which must not change from here until the spawn.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps both pipe ends out of spawned programs, also those started by another
    // thread at the same time. The child's standard output is a dup2 copy, which does not carry
    // the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "addr2line", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[4096];
        // The parent's own write end is closed by now, otherwise this read would never see the end
        // of the output. Reading comes before waitpid because a child with more output than the
        // pipe holds would block, and both would wait forever.
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Output of a run that failed or was killed may be cut short, so none of it is used.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text.clear();
    }
    ::close(out[0]);

    std::vector<Name> names;
    std::istringstream lines(text);
    std::string function, place;
    // Lines are taken in pairs, so names[k] belongs to addresses[k]. The result is shorter than
    // `addresses` when output is missing.
    while (names.size() < addresses.size() && std::getline(lines, function) && std::getline(lines, place)) {
        Name name;
        if (function != "??") name.function = function;
        const auto colon = place.rfind(':');
        if (colon != std::string::npos && place.compare(0, colon, "??") != 0) {
            int line = 0;
            const auto [end, error] = std::from_chars(place.data() + colon + 1, place.data() + place.size(), line);
            if (error == std::errc() && line > 0) {
                name.file = place.substr(0, colon);
                name.line = line;
            }
        }
        names.push_back(std::move(name));
    }
    return names;
}

// One run of addr2line per image: the indices of the frames of each build id.
std::map<std::string, std::vector<std::size_t>> FramesByImage(const Json::Value& frames, std::size_t count) {
    std::map<std::string, std::vector<std::size_t>> byImage;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& frame = frames[i];
        const auto buildId = frame.find("buildId");
        // Frames without a readable offset are left out here, which is what lets NameFrames
        // dereference Offset unchecked.
        if (!frame.is_object() || buildId == frame.end() || !buildId->is_string() || !Offset(frame)) continue;
        byImage[buildId->get<std::string>()].push_back(i);
    }
    return byImage;
}

// Names the frames of one image from its debug file; a return address is looked up one byte back, inside
// its call. Marks in `named` the frames it named.
void NameFrames(const std::filesystem::path& file, const std::vector<std::size_t>& indices, Json::Value& frames,
                std::vector<bool>& named) {
    std::vector<std::uint64_t> addresses;
    for (const auto i : indices) {
        const auto offset = *Offset(frames[i]);
        // `i` is the index in the whole report, so only the report's first frame is looked up as
        // it stands: 0x1000 in frame 3 becomes 0xfff. An offset of 0 stays, since subtracting
        // would wrap around.
        addresses.push_back(i > 0 && offset > 0 ? offset - 1 : offset);
    }
    const auto names = AddressNames(file, addresses);
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k].function.empty()) continue;
        auto& frame = frames[indices[k]];
        frame["function"] = names[k].function;
        if (!names[k].file.empty()) {
            frame["file"] = names[k].file;
            frame["line"] = names[k].line;
        } else {
            // A place sent by the device must not stand beside a function name it does not belong
            // to.
            frame.erase("file");
            frame.erase("line");
        }
        named[indices[k]] = true;
    }
}

// Only what the store named is written into the trace; the report's own members are outside input.
void RenameTrace(Json::Value& report, const Json::Value& frames, std::size_t count, const std::vector<bool>& named) {
    const auto trace = report.find("stackTrace");
    if (trace == report.end() || !trace->is_string()) return;
    std::vector<std::string> lines;
    std::istringstream text(trace->get<std::string>());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    if (lines.size() != frames.size()) return; // not the device's one line per frame
    std::string renamed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& frame = frames[i];
        // `named` has an entry for the first `count` frames only, while the trace may have more
        // lines.
        if (i < count && named[i]) {
            renamed += frame["function"].get<std::string>();
            // In a named frame, NameFrames has set "file" and "line" together or erased both, so
            // "line" is there and is a number.
            if (frame.contains("file"))
                renamed += fmt::format(" ({}:{})", frame["file"].get<std::string>(), frame["line"].get<int>());
        } else {
            renamed += lines[i];
        }
        renamed += '\n';
    }
    *trace = renamed;
}

} // namespace

CrashSymbolizer::CrashSymbolizer(std::filesystem::path store) : store_(std::move(store)) {}

void CrashSymbolizer::Name(Json::Value& report) const {
    const auto frames = report.find("frames");
    if (frames == report.end() || !frames->is_array()) return;
    const std::size_t count = std::min(frames->size(), MaximumFrames);
    std::vector<bool> named(count, false);
    for (const auto& [buildId, indices] : FramesByImage(*frames, count)) {
        const auto file = store_.PathOf(buildId);
        std::error_code error;
        // The error_code overload reports a missing or unreadable path as false instead of
        // throwing.
        if (file.empty() || !std::filesystem::is_regular_file(file, error)) continue;
        NameFrames(file, indices, *frames, named);
    }
    // Without a single name the trace keeps its exact text; RenameTrace would end its last line
    // with a newline.
    if (std::find(named.begin(), named.end(), true) == named.end()) return;
    RenameTrace(report, *frames, count, named);
}
