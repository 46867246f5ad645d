// The game entry against a real BasePackage built by kx-pack's library code into the streaming assets
// (offline play), with code images built by the tests (see tests/fixtures/images).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "support/TestImages.h"
#include "framework/core/EventSystem.h"
#include "framework/core/KXEvent.h"
#include "framework/ui/UIComponents.h"
#include "launcher/Config.h"
#include "launcher/GameUpdate.h"
#include "packaging/ManifestSigner.h"
#include "packaging/PackageBuilder.h"
#include "packaging/UnCompressService.h"
#include "platform/base/Errors.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/screen/ScreenRenderer.h"
#include "platform/engine/ui/PointerInput.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/PackSys.h"
#include "support/EngineFixture.h"
#include "support/GoldenImage.h"

namespace {

using Assets = std::map<std::string, std::vector<uint8_t>>;

// The tests pack files under these exact addresses and the entry asks for them by the same ones,
// so a constant changed here alone makes the entry fail as if the asset were missing.
constexpr const char* AotList = "Assets/ResourcesAB/AOTAssembly/allaot.txt";
constexpr const char* BindDll = "Assets/ResourcesAB/Code/Bind.dll.bytes";
constexpr const char* BindPdb = "Assets/ResourcesAB/Code/Bind.pdb.bytes";
constexpr const char* GameDll = "Assets/ResourcesAB/Code/Game.dll.bytes";
constexpr const char* GamePdb = "Assets/ResourcesAB/Code/Game.pdb.bytes";
constexpr const char* Hello = "Assets/ResourcesAB/Game/hello.txt";

using KXTest::ImageFile;

// The throwing game's frame, named from its debug file where the device names frames, else by offset.
#if defined(KX_DEVICE_SYMBOLS)
constexpr const char* kThrowingFrame = "ThrowFromGame() (TestGame.cpp:";
#else
constexpr const char* kThrowingFrame = "Game+0x";
#endif

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The name goes in unchanged: "GameData.dll" gives ".../GameData.dll.bytes", and a stray line
// break in a name stays inside the address.
std::string MetaAddress(const std::string& name) {
    return "Assets/ResourcesAB/AOTAssembly/" + name + ".bytes";
}

// What a build of the game puts into BasePackage; kx-pack scrambles the two code images.
Assets GameAssets(const std::string& game = "TestGame", const std::string& list = "TestMetaA|") {
    // Both metadata images are packed whatever the list says, so the list alone decides which of
    // them the entry loads. The default list ends with a bar, and the empty piece after it must
    // not stop the entry.
    return {{AotList, Bytes(list)},
            {MetaAddress("TestMetaA"), ImageFile("TestMetaA.dll")},
            {MetaAddress("TestMetaB"), ImageFile("TestMetaB.dll")},
            {BindDll, ImageFile("TestBind.dll")},
            {BindPdb, ImageFile("TestBind.pdb")},
            {GameDll, ImageFile(game + ".dll")},
            {GamePdb, ImageFile(game + ".pdb")},
            {Hello, Bytes("hello from the package")}};
}

// The builder puts leading bytes in front of each bundle, so both loaders open the file at the
// builder's own DefaultBundleOffset and pass on the CRC they were given. The offset has to stay
// the one the package was built with.
class OffsetDecryption final : public PackSys::IDecryptionServices {
public:
    std::shared_ptr<PackSys::AssetBundle> LoadAssetBundle(const PackSys::DecryptFileInfo& info) override {
        return PackSys::AssetBundle::LoadFromFile(info.FileLoadPath, info.FileLoadCRC,
                                                  PackageDescription::DefaultBundleOffset);
    }
    std::shared_ptr<PackSys::AssetBundleCreateRequest>
    LoadAssetBundleAsync(const PackSys::DecryptFileInfo& info) override {
        return PackSys::AssetBundle::LoadFromFileAsync(info.FileLoadPath, info.FileLoadCRC,
                                                       PackageDescription::DefaultBundleOffset);
    }
    std::shared_ptr<PackSys::AssetBundle> LoadAssetBundleFallback(const PackSys::DecryptFileInfo&) override {
        // Throwing, instead of returning null, makes an unexpected use of the fallback path
        // visible as an error.
        throw Base::NotImplementedException("fallback bundle load");
    }
};

// The using-declaration puts EnterGame in a public section so that tests can call it directly. It
// compiles only while GameUpdate keeps the method at least protected.
class EntryLauncher : public GameUpdate {
public:
    using GameUpdate::EnterGame;
};

// None leaves the builder without a key, Signed gives it the fixture's key, and Tampered signs
// first and then changes the stored manifest.
enum class Signing { None, Signed, Tampered };

// A test packs assets with OpenBasePackage, which hands the package to the launcher, then calls
// Enter and looks either at the statuses the game raised or at EntryFailure. PackSys, Config and
// the default event system are shared by the whole process, so the destructor resets them, and a
// test that enters with another package in between has to reset PackSys, the log and the statuses
// itself.
class GameEntryTest : public KXTest::EngineFixture {
protected:
    GameEntryTest() {
        Engine::ApplicationSettings settings;
        settings.streamingAssetsPath = streamingAssets().string();
        settings.persistentDataPath = persistentData().string();
        Engine::Application::Configure(settings);
        // Kept inactive: only the entry runs, not the launcher's own start.
        auto* object = Engine::GameObject::Create("GameUpdate");
        // Comes before AddComponent, so the component never joins an active object.
        object->SetActive(false);
        launcher = object->AddComponent<EntryLauncher>();
        // Differs from the final "加载中 100%", so a check for that text passes only if the entry has
        // set it.
        launcher->showText = "加载中 90%";
        eventSystem = Engine::GameObject::Create("EventSystem");
        launcher->eventSystemObj = eventSystem;
        // The destructor removes this same delegate object, which is why it is a member and not a
        // temporary.
        KX::EventSystem<>::Default().AddListener(KX::KXEvent::OnUpdateTextChanged, statusListener);
    }
    ~GameEntryTest() override {
        // One test installs a Config that allows unsigned code; without this reset it would still
        // hold in the tests that follow.
        Config::SetInstance(std::nullopt);
        // The listener captures this fixture, while the default event system lives on. Left
        // registered, it would write into a destroyed statuses vector.
        KX::EventSystem<>::Default().RemoveListener(KX::KXEvent::OnUpdateTextChanged, statusListener);
        // OpenPackage sets the public key only when PackSys is not yet initialized. The next
        // fixture generates a new key, so an instance left over from this one would reject its
        // manifests.
        PackSys::Destroy();
    }

    // A package in the streaming assets, every bundle shipped, opened in offline play: signed by the
    // fixture's key and the app holding it, as an app is shipped, unless a test says otherwise. A
    // tampered manifest has one byte changed after signing.
    std::shared_ptr<PackSys::AssetPackage> OpenPackage(const std::string& name, const Assets& assets,
                                                       Signing signing = Signing::Signed, bool appHasKey = true) {
        const auto folder = dataDir() / ("assets-" + name);
        // Cases reuse the package name, and a file left in the folder would be packed again. The
        // "absent code file" case, for example, would still find the Bind image staged by the case
        // before it.
        std::filesystem::remove_all(folder);
        for (const auto& [address, bytes] : assets) {
            std::filesystem::create_directories((folder / address).parent_path());
            EXPECT_EQ(PackSys::WriteFileAtomically(folder / address, bytes), "");
        }
        PackageDescription description;
        description.packageName = name;
        // Only images that are present are declared as code, since the builder refuses a declared
        // code image that has no file. Cases that leave one out must get past the build and fail
        // in the entry.
        for (const char* image : {BindDll, GameDll})
            if (assets.contains(image)) description.codeImages.push_back(image);
        // One bundle takes each address under "Assets/", because the builder refuses an asset that
        // no bundle takes. The last value marks the bundle as built in, which puts it into the
        // streaming assets.
        description.bundles = {{"all", {"Assets/"}, {}, true}};
        BuildOptions options;
        options.assetFolder = folder;
        options.streamingAssetsOutput = streamingAssets();
        options.packageVersion = "1";
        if (signing != Signing::None) options.signingKeyPem = signingKey;
        BuildPackage(description, options);
        if (signing == Signing::Tampered) {
            const auto manifest = streamingAssets() / "pks" / name / (name + "_1.manifest");
            auto bytes = *PackSys::ReadWholeFile(manifest);
            // XOR with 1 always changes the byte and keeps the length, so the signature made over
            // the earlier bytes no longer matches.
            bytes[bytes.size() / 2] ^= 1;
            EXPECT_EQ(PackSys::WriteFileAtomically(manifest, bytes), "");
        }

        // Settings count only for the first package after a Destroy. For a second package in the
        // same test appHasKey has no effect, and a test that wants another key setup must call
        // PackSys::Destroy first.
        if (!PackSys::IsInitialized()) {
            PackSys::Settings settings;
            if (appHasKey) settings.manifestPublicKeys = {ManifestSigner(signingKey).PublicKeyHex()};
            PackSys::Initialize(settings);
        }
        auto package = PackSys::CreatePackage(name);
        auto buildin = PackSys::FileSystemParameters::Buildin(std::make_shared<OffsetDecryption>());
        // Restores a manifest that was stored compressed before it is parsed.
        buildin.AddParameter("MANIFEST_SERVICES", std::make_shared<UnCompressService>());
        auto init = package->InitializeAsync(PackSys::OfflinePlayModeParameters{buildin});
        // Only completion is awaited here, not success: an unsigned or tampered package must still
        // reach the launcher, since it is the entry's refusal that the tests check.
        EXPECT_TRUE(PumpUntil([&] { return init->isDone(); }));
        // Has to be the same version as options.packageVersion above, which is also part of the
        // manifest's file name.
        auto update = package->UpdatePackageManifestAsync("1");
        EXPECT_TRUE(PumpUntil([&] { return update->isDone(); }));
        return package;
    }

    // Passes the package to the launcher through basePackage, so this has to run before Enter.
    void OpenBasePackage(const Assets& assets, Signing signing = Signing::Signed, bool appHasKey = true) {
        launcher->basePackage = OpenPackage("BasePackage", assets, signing, appHasKey);
    }

    // The name is relative to the root of the streaming assets, beside the "pks" folder that holds
    // the packages. The ASSERT inside needs a function returning void.
    void WriteStreamingAsset(const std::string& name, std::vector<uint8_t> bytes) {
        ASSERT_EQ(PackSys::WriteFileAtomically(streamingAssets() / name, bytes), "");
    }

    // Runs the entry until the game raised its status or the entry failed.
    void Enter() {
        // EnterGame only starts the work; the frames pumped afterwards carry it on. An old status
        // or exception ends the wait at once, so both must be cleared before a second entry. The
        // result of the wait is dropped, and an entry that ends in neither way shows up in the
        // caller's checks.
        launcher->EnterGame();
        PumpUntil([&] { return !statuses.empty() || !log().Messages(Engine::LogType::Exception).empty(); });
    }

    // The one uncaught error the entry ended with, after which the screen is as the entry left it.
    KXTest::LogLine EntryFailure() {
        std::vector<KXTest::LogLine> uncaught;
        for (const auto& line : log().Lines())
            if (line.type == Engine::LogType::Exception) uncaught.push_back(line);
        EXPECT_EQ(uncaught.size(), 1u);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty vector.
        EXPECT_TRUE(statuses.empty()) << "the game ran: " << statuses.front();
        // A failed entry has already moved the text to 100% and switched the event system off, so
        // both hold here just as after a successful run.
        EXPECT_EQ(launcher->showText, "加载中 100%");
        EXPECT_FALSE(eventSystem->activeSelf());
        // The count above is checked with EXPECT, which does not stop the function. With no
        // exception logged, an empty line is returned and the caller's search for its message
        // fails cleanly.
        return uncaught.empty() ? KXTest::LogLine{} : uncaught.front();
    }

    // Each test object makes its own key. OpenPackage signs with it and derives from it the public
    // key given to the app, so the two halves match within one test only.
    const std::string signingKey = ManifestSigner::GenerateKeyPem();
    EntryLauncher* launcher = nullptr;
    Engine::GameObject* eventSystem = nullptr;
    std::vector<std::string> statuses;
    // Appends each status text in the order it is raised; Enter treats the first one as the sign
    // that the game ran.
    Base::Delegate<void(std::string)> statusListener{[this](std::string text) { statuses.push_back(text); }};
};

TEST_F(GameEntryTest, ARealImagePairRunsTheGameWithTheBasePackage) {
    OpenBasePackage(GameAssets());
    Enter();
    // The text after "bound: " is what GameAssets stored under Hello, so the game can only have it
    // by reading from the package it was given.
    ASSERT_EQ(statuses, std::vector<std::string>{"bound: hello from the package"});
    EXPECT_TRUE(log().Messages(Engine::LogType::Exception).empty());
    EXPECT_TRUE(log().Contains("更新完毕"));
    EXPECT_TRUE(log().Contains("TestMetaA loaded"));
    EXPECT_EQ(launcher->showText, "加载中 100%");
    EXPECT_FALSE(eventSystem->activeSelf());
}

TEST_F(GameEntryTest, TheAotListIsSplitAtBarsWithoutTrimming) {
    // Splitting gives "TestMetaA", "", "TestMetaB" and "". The two empty pieces must not cause a
    // failed load, and the other two load in list order.
    OpenBasePackage(GameAssets("TestGame", "TestMetaA||TestMetaB|"));
    Enter();
    EXPECT_EQ(statuses.size(), 1u);
    const auto messages = log().Messages(Engine::LogType::Log);
    const auto a = std::find(messages.begin(), messages.end(), "TestMetaA loaded");
    const auto b = std::find(messages.begin(), messages.end(), "TestMetaB loaded");
    // Both have to be found before they are compared: were b missing, it would equal end() and a <
    // b would still hold.
    ASSERT_NE(a, messages.end());
    ASSERT_NE(b, messages.end());
    EXPECT_LT(a, b);
}

TEST_F(GameEntryTest, ALineBreakAfterTheLastNameMakesTheEntryFail) {
    // There is no bar, so the whole text including the line break is one name. The address becomes
    // "TestMetaA\n.bytes", which is not in the package.
    OpenBasePackage(GameAssets("TestGame", "TestMetaA\n"));
    Enter();
    const auto failure = EntryFailure();
    EXPECT_NE(failure.message.find("Assets/ResourcesAB/AOTAssembly/TestMetaA\n.bytes"), std::string::npos)
        << failure.message;
}

TEST_F(GameEntryTest, ACodeFileInTheStreamingAssetsWinsOverThePackages) {
    // The packaged game throws, so a raised status proves that the loose file was used in its
    // place.
    OpenBasePackage(GameAssets("TestGameThrows"));
    auto game = ImageFile("TestGame.dll");
    // The entry unscrambles a loose code file as it does a packaged one, so the file has to be
    // stored scrambled. Decryption serves for that because applying it twice gives the input back.
    WriteStreamingAsset("Game.dll.bytes", GameUpdate::Decryption(game));
    Enter();
    EXPECT_EQ(statuses, std::vector<std::string>{"bound: hello from the package"});
}

TEST_F(GameEntryTest, UnscramblingIsItsOwnInverseAndKeepsAnEmptyImageEmpty) {
    std::vector<uint8_t> stored{0x00, 0x5A, 0xFF, 0x12};
    auto bytes = stored;
    // Each byte is XORed with 0x5A: 0x00 gives 0x5A, 0x5A gives 0x00, 0xFF gives 0xA5 and 0x12
    // gives 0x48.
    EXPECT_EQ(GameUpdate::Decryption(bytes), (std::vector<uint8_t>{0x5A, 0x00, 0xA5, 0x48}));
    // Works in place and returns a reference to its argument. This second call also undoes the
    // first, which the next check relies on.
    EXPECT_EQ(&GameUpdate::Decryption(bytes), &bytes);
    EXPECT_EQ(bytes, stored);
    std::vector<uint8_t> empty;
    EXPECT_TRUE(GameUpdate::Decryption(empty).empty());
}

TEST_F(GameEntryTest, AMissingSymbolFileOnlyCostsTheNames) {
    auto assets = GameAssets();
    // The game image itself stays, so the entry must run through to the status without the debug
    // file.
    assets.erase(GamePdb);
    OpenBasePackage(assets);
    Enter();
    EXPECT_EQ(statuses.size(), 1u);
}

// Each case builds a package with one defect, enters it and expects exactly one uncaught error.
// The cases share a launcher, so the loop first puts back what the previous entry changed.
TEST_F(GameEntryTest, EveryFailureEndsTheEntryAsAnUncaughtErrorWithItsStackTrace) {
    // Symbols only where the trace is looked at: the packages are built for every case.
    auto lean = [](Assets assets) {
        assets.erase(BindPdb);
        assets.erase(GamePdb);
        return assets;
    };
    auto withGame = [&](const std::string& game) { return lean(GameAssets(game)); };
    auto without = [&](const char* address) {
        auto assets = lean(GameAssets());
        assets.erase(address);
        return assets;
    };
    // The builder scrambles these bytes and the entry unscrambles them again, so the image loader
    // sees exactly what is passed in here.
    auto replacingGame = [&](std::vector<uint8_t> bytes) {
        auto assets = lean(GameAssets());
        assets[GameDll] = std::move(bytes);
        return assets;
    };
    auto truncated = ImageFile("TestGame.dll");
    // A third of the file keeps the start of the image, so the loader gets past its ELF check and
    // reports a cut image, unlike the random bytes case.
    truncated.resize(truncated.size() / 3);
    const struct {
        const char* name;
        Assets assets;
        const char* message;
        // Searching for an empty string succeeds in any text, so "" means that only a non-empty
        // trace is required.
        const char* inTrace;
    } cases[] = {
        {"missing list", without(AotList), "IOException: asset not found in BasePackage: Assets/ResourcesAB/AOTAssembly/allaot.txt", ""},
        {"missing metadata image", without(MetaAddress("TestMetaA").c_str()), "TestMetaA.bytes", ""},
        {"absent code file", without(BindDll), "the code file Assets/ResourcesAB/Code/Bind.dll.bytes was found nowhere", ""},
        {"unknown type", withGame("TestGameNoType"), "TypeLoadException: Could not load type 'Game' from the code image Game.", ""},
        {"missing property", withGame("TestGameNoInstance"), "MissingMemberException: Member 'Game.Instance' not found.", ""},
        {"missing method", withGame("TestGameNoMethod"), "MissingMethodException: Method 'Game.RegisterModulesAsync' not found.", ""},
        {"other parameter", withGame("TestGameWrongParameter"), "ArgumentException: Game.RegisterModulesAsync(int) cannot be called with (std::shared_ptr<PackSys::AssetPackage>)", ""},
        {"throwing registration", GameAssets("TestGameThrows"), "InvalidOperationException: the game refused to start", kThrowingFrame},
        {"random bytes", replacingGame(Bytes("MZ not an image at all")), "BadImageFormatException: Game: the image is not an ELF file", ""},
        {"truncated image", replacingGame(truncated), "BadImageFormatException: Game: the image is cut", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // PackSys would otherwise keep the previous case's package. An old exception in the log
        // would end the wait in Enter at once and spoil the count of one in EntryFailure.
        PackSys::Destroy();
        std::filesystem::remove_all(streamingAssets());
        log().Clear();
        statuses.clear();
        // The entry switches this object off and sets the text to 100%. Without putting both back,
        // EntryFailure could pass on what the previous case left.
        eventSystem->SetActive(true);
        launcher->showText = "加载中 90%";

        OpenBasePackage(c.assets);
        Enter();
        const auto failure = EntryFailure();
        EXPECT_NE(failure.message.find(c.message), std::string::npos) << failure.message;
        EXPECT_FALSE(failure.stackTrace.empty());
        EXPECT_NE(failure.stackTrace.find(c.inTrace), std::string::npos) << failure.stackTrace;
        // This line is logged by failing entries as well, so it says nothing about whether the
        // game's code ran.
        EXPECT_TRUE(log().Contains("更新完毕"));
    }
}

// Both refused packages hold the same assets as the signed one at the end, so the signature is the
// only thing that decides the outcome.
TEST_F(GameEntryTest, WithAKeyConfiguredOnlyAVerifiedManifestsCodeRuns) {
    for (const auto signing : {Signing::None, Signing::Tampered}) {
        SCOPED_TRACE(signing == Signing::None ? "unsigned" : "tampered");
        PackSys::Destroy();
        std::filesystem::remove_all(streamingAssets());
        log().Clear();
        OpenBasePackage(GameAssets(), signing, true);
        Enter();
        const auto failure = EntryFailure();
        EXPECT_NE(failure.message.find("the code of BasePackage is not run: its manifest is not verified"),
                  std::string::npos)
            << failure.message;
        // The refusal comes before the metadata images are loaded, not just before the game image.
        EXPECT_FALSE(log().Contains("TestMetaA loaded"));
    }
    PackSys::Destroy();
    std::filesystem::remove_all(streamingAssets());
    log().Clear();
    OpenBasePackage(GameAssets(), Signing::Signed, true);
    Enter();
    // EntryFailure found statuses empty in both refused cases, so this single status belongs to
    // the signed package.
    EXPECT_EQ(statuses.size(), 1u);
}

TEST_F(GameEntryTest, WithoutAKeyPackageCodeRunsOnlyUnderTheDevelopmentSetting) {
    OpenBasePackage(GameAssets(), Signing::None, false);
    Enter();
    const auto failure = EntryFailure();
    EXPECT_NE(failure.message.find("the code of BasePackage is not run: the app has no manifest public key"),
              std::string::npos)
        << failure.message;
    EXPECT_FALSE(log().Contains("TestMetaA loaded"));
    EXPECT_TRUE(log().Messages(Engine::LogType::Warning).empty());

    Config development;
    development.allowUnsignedCode = true;
    // Only the setting changes: the same launcher enters again with the same package, so the
    // different result comes from allowUnsignedCode alone.
    Config::SetInstance(development);
    // Removes the refusal logged above, which would otherwise end the wait in the next Enter
    // before the game has run.
    log().Clear();
    Enter();
    EXPECT_EQ(statuses, std::vector<std::string>{"bound: hello from the package"});
    const auto warnings = log().Messages(Engine::LogType::Warning);
    // ASSERT, because the next line reads the first element.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("allowUnsignedCode: the code of BasePackage runs unverified")) << warnings[0];
}

TEST_F(GameEntryTest, WithoutAKeyTheAppsOwnCodeFilesStillLoad) {
    OpenBasePackage(GameAssets(), Signing::None, false);
    WriteStreamingAsset("Bind.dll.bytes", ImageFile("TestBind.dll"));
    // The address is looked up by its file name in the streaming assets first. The bytes come back
    // as stored, which is why the plain image written above is also the expected result.
    auto own = launcher->LoadDllBytes(BindDll);
    auto packaged = launcher->LoadDllBytes(GameDll);
    // A faulted task counts as completed too, so the wait ends although the packaged load is
    // refused.
    ASSERT_TRUE(PumpUntil([&] { return own.IsCompleted() && packaged.IsCompleted(); }));
    EXPECT_EQ(own.Result(), ImageFile("TestBind.dll"));
    ASSERT_TRUE(packaged.IsFaulted());
    // Result() throws the stored exception again when the task is faulted.
    EXPECT_THROW(packaged.Result(), Base::InvalidOperationException);
}

// The demo game's images and data as its build stages them, entered as the launcher does.
class DemoGameTest : public GameEntryTest {
protected:
    void EnterDemoGame() {
        Engine::Screen::SetResolution(1920, 1080);
        KX::UIComponents::Register();
        auto demo = [](const std::string& file) {
            std::ifstream in(std::string(KX_SOURCE_DIR) + "/demo/game/assets/" + file, std::ios::binary);
            EXPECT_TRUE(in) << file;
            return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
        };
        // This first call initializes PackSys with the public key; OpenBasePackage below finds it
        // initialized and only adds its package.
        OpenPackage("DefaultPackage",
                    {{"Assets/ResourcesAB/Config/ItemTable.bytes", demo("Config/ItemTable.bytes")},
                     {"Assets/ResourcesAB/Scenes/Main.json", demo("Scenes/Main.json")}});
        // A list without any bar is a single name, here "GameData.dll", whose address ends in
        // "GameData.dll.bytes".
        OpenBasePackage({{AotList, Bytes("GameData.dll")},
                         {MetaAddress("GameData.dll"), ImageFile("GameData.dll")},
                         {BindDll, ImageFile("Bind.dll")},
                         {BindPdb, ImageFile("Bind.pdb")},
                         {GameDll, ImageFile("Game.dll")},
                         {GamePdb, ImageFile("Game.pdb")}});
        launcher->EnterGame();
        // Enter() would stop at the first status, but the demo raises two before it is running, so
        // the wait is for its own log line instead.
        ASSERT_TRUE(PumpUntil([&] { return log().Contains("Default:游戏运行中"); })) << log().Messages().back();
    }

    static Engine::RectTransform* Hero() {
        // The cast is unchecked and the canvas comes with the demo's scene, so call this only
        // after EnterDemoGame has succeeded.
        return static_cast<Engine::RectTransform*>(Engine::GameObject::Find("Canvas")->transform()->Find("Field/Hero"));
    }
};

TEST_F(DemoGameTest, TheDemoGameRuns) {
    EnterDemoGame();
    EXPECT_EQ(statuses, (std::vector<std::string>{"读取配置", "加载场景"}));
    EXPECT_TRUE(log().Contains("Default:游戏启动, BasePackage 1"));
    EXPECT_TRUE(log().Contains("Default:物品 1001: 铁剑"));
    // Seventy frames have to cover the timer's first second, so a frame step well below 1/70 s
    // would be too short.
    StepFrames(70);
    EXPECT_TRUE(log().Contains("Default:计时器: 1 秒"));
    EXPECT_TRUE(Engine::GameObject::Find("Canvas"));
    EXPECT_TRUE(log().Messages(Engine::LogType::Exception).empty());
}

// What the player sees after the entry: the title, one row per item of the table, the hero with its
// turning coin on the field, and the joystick.
TEST_F(DemoGameTest, TheDemoGameDrawsItsOwnScreen) {
    EnterDemoGame();
    // The coin keeps turning, so the number of frames is part of the expected picture; changing it
    // means a new golden image.
    StepFrames(30);
    auto renderer = Engine::ScreenRenderer::Headless(1920, 1080);
    renderer->DrawFrame();
    EXPECT_TRUE(KXTest::MatchesGolden(renderer->Pixels(), 1920, 1080,
                                      std::filesystem::path(KX_SOURCE_DIR) / "tests/fixtures/render/DemoGame.png"));
    EXPECT_TRUE(log().Messages(Engine::LogType::Warning).empty()) << log().Messages(Engine::LogType::Warning).front();
}

TEST_F(DemoGameTest, TheJoystickMovesTheHero) {
    EnterDemoGame();
    Step();
    const Engine::Vector2 start = Hero()->anchoredPosition();
    // The stick's centre on the screen (origin at the bottom left), pushed to the right and up.
    const Engine::Vector2 centre{1330, 1080 - 890};
    Engine::PointerInput::Press(0, centre);
    Step();
    Engine::PointerInput::Move(0, centre + Engine::Vector2{110, 110});
    StepFrames(30);
    const Engine::Vector2 moved = Hero()->anchoredPosition();
    // 50 is only a lower bound that shows clear movement on both axes, not the expected distance.
    EXPECT_GT(moved.x, start.x + 50);
    EXPECT_GT(moved.y, start.y + 50);
    // It stops when the stick is let go, and stays inside its field however long it is pushed.
    Engine::PointerInput::Release(0, centre + Engine::Vector2{110, 110});
    StepFrames(10);
    // Read ten frames after the release, so the next ten must leave x exactly as it is.
    const Engine::Vector2 released = Hero()->anchoredPosition();
    StepFrames(10);
    EXPECT_EQ(Hero()->anchoredPosition().x, released.x);
    Engine::PointerInput::Press(0, centre);
    Engine::PointerInput::Move(0, centre + Engine::Vector2{110, 0});
    // Far more frames than the hero needs to reach the edge, so the final position is the limit
    // and does not depend on speed.
    StepFrames(600);
    EXPECT_FLOAT_EQ(Hero()->anchoredPosition().x, 425.0f);
}

} // namespace
