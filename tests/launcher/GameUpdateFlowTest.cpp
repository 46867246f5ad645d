// The three package roads and the download step end to end: the launcher's scene, a real kx-cdn serving
// packages built by kx-pack's library code, the answers given through pointer input.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "OnlineFlow.h"
#include "framework/ui/UILabel.h"
#include "framework/ui/UIProgress.h"
#include "launcher/FileOffsetDecryption.h"
#include "launcher/RemoteServices.h"
#include "platform/base/Format.h"
#include "platform/packages/PackSys.h"

using Engine::LogType;
using Engine::NetworkReachability;
using KXTest::AskText;
using KXTest::BundleBytes;
using KXTest::Rule;

namespace {

// Drives the launcher from start to a settled state and checks what the player saw, what was
// logged and reported, and what the server was asked for. A test prepares its packages first, then
// starts the server if the road needs one, then the launcher. RunUntilSettled also returns while a
// question or the failed dialog is open, so a test that answers a question has to run it, or
// PumpUntil, again. The offline and editor roads are picked by the resType written to the config:
// 4 and 1.
class GameUpdateFlowTest : public KXTest::OnlineFlowFixture {};

} // namespace

TEST_F(GameUpdateFlowTest, OnWifiBothPackagesDownloadWithoutAQuestionAndTheGameIsEntered) {
    PublishBoth();
    StartCdn();
    auto* launcher = StartOnline();
    ASSERT_TRUE(RunUntilSettled(launcher));
    ASSERT_TRUE(launcher->GameEntered()) << launcher->showText;
    EXPECT_FALSE(launcher->IsDownloadFailedShown());
    EXPECT_TRUE(GameUpdate::IsReady());
    EXPECT_EQ(launcher->playMode, ResourcePlayMode::HostPlayMode);
    // The bar stays at 0.6 here although the last text says 100%; the offline road below ends with
    // the bar at 1.0.
    EXPECT_NEAR(launcher->progressBar->Progress(), 0.6f, 1e-6f);

    // The label showed each text once, in the order of the road.
    std::vector<std::string> road;
    // Download texts carry running byte counts, so how many appear depends on timing. They are
    // left out of the order check, and the finished one is looked up separately below.
    for (const auto& line : statusLines)
        if (!line.starts_with("资源下载中")) road.push_back(line);
    // A text replaced within the frame it was set in is never shown (the game entry follows "加载中 60%"
    // at once with "加载中 100%"; on a busy machine other steps may share a frame too): what the label
    // showed is the road's texts in order, some left out, ending with the entry's.
    const std::vector<std::string> texts{"等待网络连接", "加载中 10%", "加载中 20%", "加载中 40%",
                                         "加载中 60%", "加载中 100%"};
    // Matches the shown texts as an ordered subsequence. After "加载中 10%" the search resumes at the
    // 20% text, so a jump to 40% passes, while a second 10% or a step back runs to the end and
    // fails.
    auto next = texts.begin();
    for (const auto& shown : road) {
        next = std::find(next, texts.end(), shown);
        ASSERT_NE(next, texts.end()) << shown << " out of order";
        // Stepping past the match is what rejects a repeated text. The assertion before it leaves
        // the test at the end iterator, which must not be incremented.
        ++next;
    }
    // Has to stop the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(road.empty());
    EXPECT_EQ(road.back(), "加载中 100%");
    EXPECT_NE(
        std::find(statusLines.begin(), statusLines.end(),
                  Base::Format("资源下载中{0:.2f}/{0:.2f}m (1/1)", BundleBytes(base, {"code"}) / 1048576.0)),
        statusLines.end());

    for (const char* name : {"BasePackage", "DefaultPackage"})
        EXPECT_EQ(Count(std::string("[UpdateLauncher] PackSys initialized. package:") + name +
                        " mode:HostPlayMode"),
                  1u);
    // Both packages are published as 1.0.0 and the line does not name the package, so the same
    // text is counted twice.
    EXPECT_EQ(Count("[UpdateLauncher] Package manifest updated. version:1.0.0"), 2u);
    EXPECT_EQ(Count("[UpdateLauncher] Resource hot update finished."), 2u);
    // The order matters: the first finish comes before the second start, so the packages are
    // updated one after the other and not side by side.
    EXPECT_EQ(Reports(), (std::vector<std::string>{"app_start", "hot_update_start", "hot_update_finish",
                                                   "hot_update_start", "hot_update_finish"}));
    EXPECT_TRUE(log().Messages(LogType::Error).empty());

    // Every file came from the chosen root + "/" + its name; the untagged bundle of DefaultPackage stays.
    std::vector<std::string> expected = {
        "/content/BasePackage.version", "/content/BasePackage_1.0.0.manifest",
        "/content/DefaultPackage.version", "/content/DefaultPackage_1.0.0.manifest"};
    for (const auto& bundle : base.manifest.Bundles())
        expected.push_back("/content/" + bundle.fileName);
    // Only bundles whose file name starts with ui_ are expected from DefaultPackage, whereas
    // BasePackage is expected in full. A request for the untagged bundle would make the lists
    // differ.
    for (const auto& bundle : defaults.manifest.Bundles())
        if (bundle.fileName.starts_with("ui_")) expected.push_back("/content/" + bundle.fileName);
    // Sorting takes the request order out of the comparison but keeps duplicates, so a file
    // fetched twice still fails the test.
    auto requested = ContentRequests();
    std::sort(requested.begin(), requested.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(requested, expected);

    auto handle = launcher->package->LoadAssetSync("Assets/UI/main.txt");
    ASSERT_NE(handle->AssetObject(), nullptr) << handle->Error();
    EXPECT_EQ(handle->AssetObject()->text(), "main screen");
    handle->Release();
}

TEST_F(GameUpdateFlowTest, OnMobileDataOneQuestionForBothPackages) {
    PublishBoth();
    StartCdn();
    auto* launcher = StartOnline(NetworkReachability::ReachableViaCarrierDataNetwork);
    ASSERT_TRUE(RunUntilSettled(launcher));
    ASSERT_TRUE(Asked(launcher));
    EXPECT_EQ(launcher->labDownloadText->LabelText(), AskText(BundleBytes(base, {"code"})));
    // DefaultPackage does not exist yet while the question is open: the road waits for the answer
    // before it goes on to the second package.
    EXPECT_EQ(PackSys::GetPackage("DefaultPackage"), nullptr);
    // The player takes over three seconds to answer; the reported time includes them.
    StepFrames(200);
    // One click has to be enough. The run that follows reaches the game without another answer,
    // although DefaultPackage has files to download too.
    Click("UIButton1");
    Step();
    ASSERT_TRUE(RunUntilSettled(launcher));
    EXPECT_TRUE(launcher->GameEntered());
    EXPECT_FALSE(launcher->IsDownloadConfirmShown());
    EXPECT_EQ(Count("[UpdateLauncher] Resource hot update finished."), 2u);
    std::vector<nlohmann::json> finished;
    for (const auto& call : KXTest::SceneLauncher::bridge->calls) {
        if (!call.starts_with("Report ")) continue;
        // "Report " is 7 characters long, so the JSON starts at index 7. Its eventData is a string
        // that itself holds JSON, hence the second parse below.
        const auto report = nlohmann::json::parse(call.substr(7));
        if (report.at("eventType") == "hot_update_finish")
            finished.push_back(nlohmann::json::parse(report.at("eventData").get<std::string>()));
    }
    ASSERT_EQ(finished.size(), 2u);
    // The first finish belongs to BasePackage, whose question was left open. 200 frames of 1/60 s
    // are about 3.33 s, which gives at least 3 in whole seconds.
    EXPECT_GE(finished[0].at("updatetime").get<int>(), 3);
    EXPECT_EQ(finished[0].at("update_size").get<int>(), 0); // 40 KB: truncated to whole MiB
}

TEST_F(GameUpdateFlowTest, NothingToDownloadForBasePackageAsksFirstForDefaultPackage) {
    PublishBoth(/*baseBuiltIn=*/true);
    StartCdn();
    auto* launcher = StartOnline(NetworkReachability::ReachableViaCarrierDataNetwork);
    ASSERT_TRUE(RunUntilSettled(launcher));
    ASSERT_TRUE(Asked(launcher));
    EXPECT_EQ(Count("[UpdateLauncher] No resources need to be downloaded."), 1u);
    // Unlike in the test before, DefaultPackage already exists when the question appears, because
    // BasePackage had nothing to ask about. The size in the question is therefore that of the ui
    // bundle.
    EXPECT_NE(PackSys::GetPackage("DefaultPackage"), nullptr);
    EXPECT_EQ(launcher->labDownloadText->LabelText(), AskText(BundleBytes(defaults, {"ui"})));
    // No hot_update_finish is listed, although BasePackage has already been passed: having nothing
    // to download does not report a finished update.
    EXPECT_EQ(Reports(), (std::vector<std::string>{"app_start", "hot_update_start"}));
}

TEST_F(GameUpdateFlowTest, DecliningTenMebibytesCancelsQuietlyAndQuits) {
    // One asset sized so that its bundle file is exactly 10485760 bytes.
    const auto probe = Publish("BasePackage", {{"big/a.bin", "x"}}, {Rule("big", {"big/"})}, "0.1");
    // The probe's asset is one byte long, so the rest of its bundle file is overhead. With an
    // overhead of 100, for example, the second build gets 10485660 bytes of content and the file
    // comes to 10485760.
    const std::size_t overhead = probe.manifest.Bundles()[0].fileSize - 1;
    const auto build = Publish("BasePackage", {{"big/a.bin", std::string(10485760 - overhead, 'x')}},
                               {Rule("big", {"big/"})}, "1.0");
    // The sum only works if the overhead does not change with the content's length, so the size is
    // checked before the text relies on it: 10485760 / 1048576 gives exactly 10.00.
    ASSERT_EQ(build.manifest.Bundles()[0].fileSize, 10485760u);
    StartCdn();
    auto* launcher = StartOnline(NetworkReachability::ReachableViaCarrierDataNetwork);
    ASSERT_TRUE(RunUntilSettled(launcher));
    ASSERT_TRUE(Asked(launcher));
    EXPECT_EQ(launcher->labDownloadText->LabelText(),
              "当前处于非wifi环境，是否继续下载？\n需要下载10.00m的资源");

    Click("UIButton2");
    // The click only gives the answer; the flow needs further frames to unwind, and the checks
    // below look at the state after that.
    ASSERT_TRUE(PumpUntil([&] { return !launcher->IsUpdateFlowRunning(); }));
    EXPECT_TRUE(Engine::Application::QuitRequested());
    EXPECT_FALSE(GameUpdate::IsReady());
    EXPECT_FALSE(launcher->GameEntered());
    EXPECT_FALSE(launcher->IsDownloadFailedShown());
    EXPECT_EQ(PackSys::GetPackage("DefaultPackage"), nullptr);
    EXPECT_EQ(Count("资源更新已取消：用户取消资源下载"), 1u);
    // Declining is an ordinary outcome: one log line and a request to quit, without an exception
    // record or the failed dialog.
    EXPECT_TRUE(log().Messages(LogType::Exception).empty());
    EXPECT_EQ(Reports(), (std::vector<std::string>{"app_start", "hot_update_start"}));
}

TEST_F(GameUpdateFlowTest, VersionRequestFailureShowsTheFailedDialogAndStops) {
    StartCdn();
    auto* launcher = StartOnline();
    ASSERT_TRUE(RunUntilSettled(launcher));
    // The run can settle on the dialog while the flow is still going, so its end is awaited
    // separately.
    ASSERT_TRUE(PumpUntil([&] { return !launcher->IsUpdateFlowRunning(); }));
    EXPECT_TRUE(launcher->IsDownloadFailedShown());
    EXPECT_TRUE(Shown("UIButton111"));
    EXPECT_FALSE(launcher->GameEntered());
    EXPECT_FALSE(GameUpdate::IsReady());
    EXPECT_EQ(PackSys::GetPackage("DefaultPackage"), nullptr);
    // Nothing is published, so the server has no BasePackage: one line that names the launcher's fixed
    // package names, no exception with a stack (other version failures: GameUpdateFaultsTest).
    EXPECT_TRUE(log().Messages(LogType::Exception).empty());
    std::vector<std::string> missing;
    for (const auto& line : log().Messages(LogType::Warning))
        if (line.find("content server") != std::string::npos) missing.push_back(line);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_TRUE(missing[0].starts_with("BasePackage is not on the content server (")) << missing[0];
    EXPECT_NE(missing[0].find("\"BasePackage\" (the game's code) and \"DefaultPackage\" (the game's data)"),
              std::string::npos)
        << missing[0];
    // The label keeps the last step reached, which places the failure after the 40% text and
    // before the 60% one.
    EXPECT_EQ(launcher->labUpdate->LabelText(), "加载中 40%");
}

TEST_F(GameUpdateFlowTest, OfflineRoadBringsBothPackagesUpFromTheShippedFiles) {
    PublishBoth(/*baseBuiltIn=*/true);
    // The flag above covers BasePackage only. DefaultPackage is published again under the same
    // version with its bundle tagged buildin, since no server is started on this road.
    Publish("DefaultPackage", {{"Assets/UI/main.txt", "main screen"}},
            {Rule("ui", {"Assets/UI/"}, {"buildin"}, true)}, "1.0.0", false, true);
    WriteConfig(R"({"resType":4})");
    auto* launcher = LoadUpdateScene();
    ASSERT_TRUE(RunUntilSettled(launcher));
    ASSERT_TRUE(launcher->GameEntered());
    EXPECT_EQ(Count("资源包初始化成功！"), 2u);
    EXPECT_NEAR(launcher->progressBar->Progress(), 1.0f, 1e-6f);
    ASSERT_NE(launcher->basePackage, nullptr);
    auto handle = launcher->basePackage->LoadAssetSync("Assets/ResourcesAB/AOTAssembly/allaot.txt");
    ASSERT_NE(handle->AssetObject(), nullptr) << handle->Error();
    EXPECT_EQ(handle->AssetObject()->text(), "mscorlib|");
    handle->Release();
}

TEST_F(GameUpdateFlowTest, OfflineInitialisationFailureIsShownAndTheRoadGoesOn) {
    WriteConfig(R"({"resType":4})");
    auto* launcher = LoadUpdateScene();
    ASSERT_TRUE(RunUntilSettled(launcher));
    EXPECT_TRUE(launcher->GameEntered());
    // The road goes on and replaces the failure text, so it is searched for in the history of the
    // label and not in its present text.
    EXPECT_NE(std::find(statusLines.begin(), statusLines.end(), "资源包初始化失败"), statusLines.end());
    const auto errors = log().Messages(LogType::Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(errors[0].starts_with("资源包初始化失败：")) << errors[0];
}

TEST_F(GameUpdateFlowTest, EditorRoadLoadsBothPackagesFromTheSimulatedBuildFolders) {
    // The simulated build folders are found from the working folder, as in the development environment.
    for (const char* name : {"BasePackage", "DefaultPackage"}) {
        const auto folder = dataDir() / "assets-editor" / name;
        std::filesystem::create_directories(folder / "t");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // BuildPackage reads it. Its content is the package's name, which later tells which
        // package an asset came from.
        std::ofstream(folder / "t" / "a.txt") << name;
        PackageDescription description;
        description.packageName = name;
        description.bundles = {Rule("t", {"t/"})};
        BuildOptions options;
        options.assetFolder = folder;
        options.packageVersion = "1.0";
        options.editorOutput = dataDir() / "Bundles" / "Android" / name / "Simulate";
        BuildPackage(description, options);
    }
    // The working folder belongs to the whole process. It is put back before the first assertion,
    // because a failing ASSERT returns at once and would leave later tests in this folder; that is
    // why the result is kept in settled.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dataDir());
    WriteConfig(R"({"resType":1})");
    auto* launcher = LoadUpdateScene();
    const bool settled = RunUntilSettled(launcher);
    // Loaded while the working folder still points at the builds. Both packages hold t/a.txt, so
    // the text checked below shows that a load without a named package goes to DefaultPackage.
    auto handle = PackSys::LoadAssetSync("t/a.txt");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(settled);
    EXPECT_TRUE(launcher->GameEntered());
    EXPECT_EQ(Count("资源包初始化成功！"), 2u);
    EXPECT_TRUE(log().Messages(LogType::Error).empty());
    ASSERT_NE(handle->AssetObject(), nullptr) << handle->Error();
    EXPECT_EQ(handle->AssetObject()->text(), "DefaultPackage");
    handle->Release();
}

TEST_F(GameUpdateFlowTest, ProgressRecordsShowMebibytesFilesAndTheBar) {
    struct Case {
        std::int64_t current, total;
        std::int32_t currentFiles, totalFiles;
        std::string text;
        float bar;
    };
    // The bar matches the share of files in these rows: 3/20 = 0.15, 20/20 = 1 and 1/2 = 0.5. The
    // last row has a total of zero bytes, where a share of bytes would be 0/0. The text divides by
    // 1048576, so 1572864 shows as 1.50.
    const std::vector<Case> cases = {
        {1572864, 10485760, 3, 20, "资源下载中1.50/10.00m (3/20)", 0.15f},
        {10485760, 10485760, 20, 20, "资源下载中10.00/10.00m (20/20)", 1.0f},
        {0, 0, 1, 2, "资源下载中0.00/0.00m (1/2)", 0.5f},
    };
    auto* launcher = LoadUpdateScene();
    Step();
    for (const auto& c : cases) {
        // The record takes totals before current values, the reverse of the order in Case.
        // Swapped, the first row would read 20/3.
        launcher->OnDownloadProgress({"BasePackage", 0, c.totalFiles, c.currentFiles, c.total, c.current});
        EXPECT_EQ(launcher->showText, c.text);
        EXPECT_NEAR(launcher->progressBar->Progress(), c.bar, 1e-6f) << c.text;
        EXPECT_TRUE(
            log().Contains(Base::Format("[UpdateLauncher] Download progress: {0}/{1} files, {2}/{3} bytes",
                                        c.currentFiles, c.totalFiles, c.current, c.total)));
    }
    GameUpdate::OnDownloadError({"BasePackage", "code_1.bundle", "HTTP/1.1 404 Not Found"});
    EXPECT_TRUE(
        log().Contains("[UpdateLauncher] Download failed. file:code_1.bundle error:HTTP/1.1 404 Not Found"));
}

TEST_F(GameUpdateFlowTest, RemoteAddressesAreTheRootSlashFileAndBundlesOpenPastKxPacksOffset) {
    RemoteServices remote("http://cdn.example/root", "http://cdn.example/root");
    for (const std::string file : {"BasePackage.version", "code_0123.bundle", "a/b.bundle"}) {
        EXPECT_EQ(remote.GetRemoteMainURL(file), "http://cdn.example/root/" + file);
        EXPECT_EQ(remote.GetRemoteFallbackURL(file), remote.GetRemoteMainURL(file));
    }
    // Reader and packer must agree on this offset, or a bundle would be opened at the wrong byte.
    // The load below tries it on a file the packer has just written, straight from the folder.
    EXPECT_EQ(FileOffsetDecryption::GetFileOffset(), PackageDescription::DefaultBundleOffset);
    const auto build = Publish("BasePackage", {{"t/a.txt", "alpha"}}, {Rule("t", {"t/"})}, "1.0");
    const auto& info = build.manifest.Bundles()[0];
    FileOffsetDecryption decryption;
    auto bundle = decryption.LoadAssetBundle({"t", (cdnFolder() / info.fileName).string(), info.fileCRC});
    const auto bytes = bundle->ReadAsset("t/a.txt");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "alpha");
    EXPECT_THROW(decryption.LoadAssetBundleFallback({}), Base::NotImplementedException);
}
