// A native crash inside a code image loaded from its bytes: captured in the crashing run, named from the
// image's separate debug file at the next start.
#include <elf.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "crash/ChildProcess.h"
#include "crash/ExceptionCatcher.h"
#include "crash/NativeCrashHandler.h"
#include "platform/engine/async/Task.h"
#include "platform/hotupdate/Assembly.h"
#include "platform/packages/AssetPackage.h"
#include "support/EngineFixture.h"
#include "support/LocalHttpServer.h"
#include "support/TestImages.h"

namespace {

using HotUpdate::Assembly;
using KXTest::ImageFile;

// The GNU build id of a 64-bit ELF file, in hex: the name its symbol file goes by in a symbol folder.
std::string BuildIdOf(const std::vector<uint8_t>& elf) {
    Elf64_Ehdr header;
    std::memcpy(&header, elf.data(), sizeof header);
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        std::memcpy(&section, elf.data() + header.e_shoff + i * sizeof section, sizeof section);
        if (section.sh_type != SHT_NOTE) continue;
        for (std::size_t at = section.sh_offset; at + sizeof(Elf64_Nhdr) <= section.sh_offset + section.sh_size;) {
            Elf64_Nhdr note;
            std::memcpy(&note, elf.data() + at, sizeof note);
            const std::size_t name = at + sizeof note;
            const std::size_t desc = name + ((note.n_namesz + 3) & ~3u);
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                std::memcmp(elf.data() + name, "GNU", 4) == 0) {
                std::string hex;
                for (std::size_t b = 0; b < note.n_descsz; ++b)
                    hex += fmt::format("{:02x}", elf[desc + b]);
                return hex;
            }
            at = desc + ((note.n_descsz + 3) & ~3u);
        }
    }
    return {};
}

class ImageCrashTest : public KXTest::EngineFixture {
protected:
    std::filesystem::path crashFolder() const { return persistentData() / "NativeCrashes"; }
};

} // namespace

TEST_F(ImageCrashTest, ACrashInALoadedImageIsReportedAtTheNextStartWithTheImagesFunctionAndLine) {
    const auto end = CrashTest::RunChild([&] {
        ::signal(SIGSEGV, SIG_DFL);
        NativeCrashHandler::Install(crashFolder());
        Assembly::Load("TestBind", ImageFile("TestBind.dll"), ImageFile("TestBind.pdb"));
        const auto game =
            Assembly::Load("TestGameCrashes", ImageFile("TestGameCrashes.dll"), ImageFile("TestGameCrashes.pdb"));
        NativeCrashHandler::RefreshModules();
        const auto& type = game->GetType("Game");
        type.GetMethod("RegisterModulesAsync")
            .Invoke(type.GetProperty("Instance").GetValue(), {std::shared_ptr<PackSys::AssetPackage>()});
        return 0;
    });
    ASSERT_FALSE(end.timedOut);
    EXPECT_EQ(end.signal, SIGSEGV);

    // The next start: the image's debug file is in a symbol folder under its build id.
    const auto symbols = persistentData() / "symbols";
    std::filesystem::create_directories(symbols);
    const auto& pdb = ImageFile("TestGameCrashes.pdb");
    const std::string buildId = BuildIdOf(pdb);
    ASSERT_FALSE(buildId.empty());
    std::ofstream(symbols / (buildId + ".debug"), std::ios::binary)
        .write(reinterpret_cast<const char*>(pdb.data()), static_cast<std::streamsize>(pdb.size()));
    NativeCrashHandler::SetSymbolFolders({symbols});

    KXTest::LocalHttpServer server;
    server.On("/bugs", KXTest::Answer{.status = 200});
    ExceptionCatcher::SetURL(server.Url("/bugs"));
    ExceptionCatcher::SetCheckInterval(50);
    ExceptionCatcher::Create();
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() >= 1; }));
    const auto report = nlohmann::json::parse(server.Requests().at(0).body);
    EXPECT_EQ(report["nativeCrash"], true);
    EXPECT_TRUE(report["logString"].get<std::string>().starts_with("SIGSEGV")) << report["logString"];
#if defined(KX_DEVICE_SYMBOLS)
    const auto trace = report["stackTrace"].get<std::string>();
    EXPECT_NE(trace.find("CrashInGame"), std::string::npos) << trace;
    EXPECT_NE(trace.find("TestGame.cpp:"), std::string::npos) << trace;
    // Unwound through the signal frame: the caller in the image is there too.
    EXPECT_NE(trace.find("RegisterModulesAsync"), std::string::npos) << trace;
#else
    // Named by the report server from the symbol store: the device sends the image's frames by build id
    // and offset, the faulting one and, unwound through the signal frame, its caller.
    const auto& frames = report["frames"];
    const auto inImage = std::count_if(frames.begin(), frames.end(),
                                       [&](const auto& frame) { return frame["buildId"] == buildId; });
    EXPECT_GE(inImage, 2) << frames;
#endif
    NativeCrashHandler::SetSymbolFolders({});
    ExceptionCatcher::SetURL(std::nullopt);
    ExceptionCatcher::SetCheckInterval(3000);
}
