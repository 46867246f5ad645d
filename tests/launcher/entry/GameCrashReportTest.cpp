// A native crash inside the demo's Game image, end to end on loopback: the image's debug files are
// published into a symbol store by build id, the crash leaves a crash file that names the image by its own
// name and build id, and the next start uploads the report to kx-cdn, which names the frame with function,
// file and line from the store. The device has no symbols of the image: it sends image, build id, offset.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "crash/ExceptionCatcher.h"
#include "crash/NativeCrashHandler.h"
#include "packaging/SymbolStore.h"
#include "platform/hotupdate/Assembly.h"
#include "platform/hotupdate/RuntimeApi.h"
#include "support/CdnProcess.h"
#include "support/EngineFixture.h"
#include "support/TestImages.h"

namespace {

const std::string kImages = std::string(KX_BINARY_DIR) + "/images/";

// Runs a program of this build to its end; its exit code, or -1.
int RunProgram(const std::string& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The line of the faulting store in the demo's source.
int FaultLine() {
    std::ifstream source(std::string(KX_SOURCE_DIR) + "/demo/game/Game/Game.cpp");
    int number = 0;
    for (std::string line; std::getline(source, line);) {
        ++number;
        if (line.find("*nowhere = 1;") != std::string::npos) return number;
    }
    return 0;
}

class GameCrashReportTest : public KXTest::EngineFixture {
protected:
    ~GameCrashReportTest() override { ExceptionCatcher::SetURL(std::nullopt); }

    std::filesystem::path crashFolder() const { return persistentData() / "NativeCrashes"; }
};

} // namespace

TEST_F(GameCrashReportTest, ACrashInTheGameImageIsNamedByTheServerFromTheSymbolStore) {
    const auto store = dataDir() / "symbols";
    ASSERT_EQ(RunProgram(std::string(KX_BINARY_DIR) + "/bin/kx-symbols",
                  {"--store", store.string(), kImages + "Game.pdb", kImages + "Bind.pdb"}),
              0);
    const std::string buildId = SymbolStore::BuildIdOf(kImages + "Game.pdb");
    ASSERT_FALSE(buildId.empty());
    ASSERT_TRUE(std::filesystem::is_regular_file(SymbolStore(store).PathOf(buildId)));

    // The game's images loaded as the launcher loads them, then the fault in Game.
    const auto& meta = KXTest::ImageFile("GameData.dll");
    const auto& bind = KXTest::ImageFile("Bind.dll");
    const auto& game = KXTest::ImageFile("Game.dll");
    const auto& gamePdb = KXTest::ImageFile("Game.pdb");
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            ::signal(SIGSEGV, SIG_DFL);
            NativeCrashHandler::Install(crashFolder());
            HotUpdate::RuntimeApi::LoadMetadataForAOTAssembly(meta, HotUpdate::HomologousImageMode::SuperSet);
            HotUpdate::Assembly::Load("Bind", bind, {});
            const auto image = HotUpdate::Assembly::Load("Game", game, gamePdb);
            NativeCrashHandler::RefreshModules();
            const auto& type = image->GetType("Game");
            type.GetMethod("CrashForTest").Invoke(type.GetProperty("Instance").GetValue(), {});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;

    // The next start.
    KXTest::CdnProcess cdn({"--symbols", store.string()});
    ExceptionCatcher::SetURL(cdn.Url("/crash"));
    ExceptionCatcher::Create(); // its worker's first pass makes the crash file a report
    Step();
    const auto log = cdn.folder() / "crash.jsonl";
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(log) && std::filesystem::file_size(log) > 0; }, 30));
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::is_empty(crashFolder()); })); // sent: the file is gone

    std::ifstream in(log);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const auto report = nlohmann::json::parse(line);
    EXPECT_EQ(report["nativeCrash"], true);
    EXPECT_TRUE(report["logString"].get<std::string>().starts_with("SIGSEGV")) << report["logString"];
    const auto& frame = report["frames"].at(0);
    EXPECT_EQ(frame["module"], "Game"); // the image's own name, not the in-memory file's path
    EXPECT_EQ(frame["buildId"], buildId);
    EXPECT_NE(frame.value("function", std::string()).find("Game::CrashForTest()"), std::string::npos) << frame;
    EXPECT_TRUE(frame.value("file", std::string()).ends_with("demo/game/Game/Game.cpp")) << frame;
    EXPECT_EQ(frame.value("line", 0), FaultLine());
    const std::string trace = report["stackTrace"];
    const std::string first = trace.substr(0, trace.find('\n'));
    EXPECT_NE(first.find("Game::CrashForTest()"), std::string::npos) << trace;
    EXPECT_NE(first.find("Game.cpp:" + std::to_string(FaultLine()) + ")"), std::string::npos) << trace;
}
