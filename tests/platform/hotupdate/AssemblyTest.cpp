// Code images loaded from their bytes: what they declare, the clean errors, and named stack frames.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "support/TestImages.h"
#include "platform/engine/async/Task.h"
#include "platform/hotupdate/Assembly.h"
#include "platform/hotupdate/Errors.h"
#include "platform/hotupdate/RuntimeApi.h"
#include "platform/packages/AssetPackage.h"
#include "support/LogCapture.h"

namespace {

using HotUpdate::Assembly;

using KXTest::ImageFile;

std::shared_ptr<const Assembly> LoadImage(const std::string& name) {
    return Assembly::Load(name, ImageFile(name + ".dll"), ImageFile(name + ".pdb"));
}

class AssemblyTest : public testing::Test {
protected:
    KXTest::LogCapture log;
};

TEST_F(AssemblyTest, BytesThatAreNoImageAreRefusedCleanly) {
    const auto image = ImageFile("TestGame.dll");
    std::vector<uint8_t> random(4096);
    std::mt19937 generator(7);
    for (auto& byte : random)
        byte = static_cast<uint8_t>(generator());
    auto otherMachine = image;
    otherMachine[18] = 0xB7; // EM_AARCH64 on this machine, or EM_X86_64's low byte on an Arm one
    if (otherMachine[18] == image[18]) otherMachine[18] = 0x3E;
    const std::vector<uint8_t> cutInHeader(image.begin(), image.begin() + 40);
    const std::vector<uint8_t> cutInBody(image.begin(), image.begin() + image.size() / 2);
    auto otherWordSize = image;
    otherWordSize[4] = otherWordSize[4] == 2 ? 1 : 2;

    const struct {
        const char* name;
        const std::vector<uint8_t>& bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "empty"},
        {"random", random, "not an ELF file"},
        {"other word size", otherWordSize, "another word size"},
        {"cut in the header", cutInHeader, "cut inside its ELF header"},
        {"cut in the body", cutInBody, "the image is cut"},
        {"other machine", otherMachine, "another machine"},
    };
    for (const auto& c : cases) {
        try {
            Assembly::Load("Game", c.bytes, {});
            ADD_FAILURE() << c.name << " was loaded";
        } catch (const HotUpdate::BadImageFormatException& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("Game: ", 0), 0u) << e.what();
        }
    }
}

TEST_F(AssemblyTest, AnImageWithoutRegistrationEntryIsRefused) {
    try {
        LoadImage("TestMetaA");
        FAIL() << "loaded";
    } catch (const HotUpdate::BadImageFormatException& e) {
        EXPECT_NE(std::string(e.what()).find("no registration entry KXHotUpdateRegister"), std::string::npos);
    }
}

TEST_F(AssemblyTest, AGameImageNeedsItsBindLoadedFirst) {
    // Only an earlier test of this program may have loaded TestBind.
    if (!Assembly::Loaded().empty()) GTEST_SKIP() << "TestBind is already loaded in this process";
    try {
        LoadImage("TestGame");
        FAIL() << "loaded";
    } catch (const HotUpdate::BadImageFormatException& e) {
        EXPECT_NE(std::string(e.what()).find("libTestBind.so"), std::string::npos) << e.what();
    }
}

TEST_F(AssemblyTest, TypesPropertiesAndMethodsAreFoundByNameOrNamedWhenMissing) {
    LoadImage("TestBind");
    auto game = LoadImage("TestGame");
    const auto& type = game->GetType("Game");
    EXPECT_EQ(type.FullName(), "Game");
    const auto instance = type.GetProperty("Instance").GetValue();
    ASSERT_EQ(HotUpdate::Type::Of(instance), &type);
    const auto& method = type.GetMethod("RegisterModulesAsync");
    EXPECT_EQ(method.Signature(), "Game.RegisterModulesAsync(std::shared_ptr<PackSys::AssetPackage>)");

    const auto message = [](auto&& call) {
        try {
            call();
        } catch (const Base::Exception& e) {
            return std::string(e.TypeName()) + ": " + e.what();
        }
        return std::string("nothing thrown");
    };
    EXPECT_EQ(message([&] { game->GetType("Bind.Greeting"); }),
              "TypeLoadException: Could not load type 'Bind.Greeting' from the code image TestGame.");
    EXPECT_EQ(message([&] { type.GetProperty("instance"); }), "MissingMemberException: Member 'Game.instance' not found.");
    EXPECT_EQ(message([&] { type.GetMethod("Register"); }), "MissingMethodException: Method 'Game.Register' not found.");
    EXPECT_EQ(message([&] { method.Invoke(instance, {42}); }),
              "ArgumentException: Game.RegisterModulesAsync(std::shared_ptr<PackSys::AssetPackage>) cannot be "
              "called with (int)");
    EXPECT_EQ(message([&] { method.Invoke(instance, {}); }),
              "ArgumentException: Game.RegisterModulesAsync(std::shared_ptr<PackSys::AssetPackage>) cannot be "
              "called with ()");
    EXPECT_EQ(message([&] { method.Invoke(std::string("x"), {std::shared_ptr<PackSys::AssetPackage>()}); }),
              "TargetException: Game.RegisterModulesAsync called on std::__cxx11::basic_string<char, "
              "std::char_traits<char>, std::allocator<char> >, not on a Game");
}

TEST_F(AssemblyTest, EachLoadIsItsOwnImage) {
    // Loaded one after the other, the second must not be handed the first under a reused descriptor.
    LoadImage("TestBind");
    auto first = LoadImage("TestGame");
    auto second = LoadImage("TestGameNoType");
    EXPECT_NO_THROW(first->GetType("Game"));
    EXPECT_THROW(second->GetType("Game"), HotUpdate::TypeLoadException);
    EXPECT_NO_THROW(second->GetType("Other.Game"));
}

TEST_F(AssemblyTest, AStackTraceThroughTheImageNamesItsFunctionAndLine) {
#if !defined(KX_DEVICE_SYMBOLS)
    GTEST_SKIP() << "built without naming frames on the device (KX_DEVICE_SYMBOLS off)";
#endif
    LoadImage("TestBind");
    auto game = LoadImage("TestGameThrows");
    const auto& type = game->GetType("Game");
    const auto instance = type.GetProperty("Instance").GetValue();
    auto task = std::any_cast<Engine::Task<>>(
        type.GetMethod("RegisterModulesAsync").Invoke(instance, {std::shared_ptr<PackSys::AssetPackage>()}));
    ASSERT_TRUE(task.IsFaulted());
    try {
        task.Result();
        FAIL() << "no exception";
    } catch (const Base::Exception& e) {
        const std::string trace = e.trace().ToString();
        EXPECT_NE(trace.find("ThrowFromGame() (TestGame.cpp:"), std::string::npos) << trace;
        EXPECT_NE(trace.find("[TestGameThrows]"), std::string::npos) << trace;
    }
}

TEST_F(AssemblyTest, WithoutSymbolsFramesAreNamedByOffset) {
    LoadImage("TestBind");
    auto game = Assembly::Load("Unnamed", ImageFile("TestGameThrows.dll"), {});
    const auto& type = game->GetType("Game");
    auto task = std::any_cast<Engine::Task<>>(type.GetMethod("RegisterModulesAsync")
                                                  .Invoke(type.GetProperty("Instance").GetValue(),
                                                          {std::shared_ptr<PackSys::AssetPackage>()}));
    try {
        task.Result();
    } catch (const Base::Exception& e) {
        EXPECT_NE(e.trace().ToString().find("Unnamed+0x"), std::string::npos) << e.trace().ToString();
    }
}

TEST_F(AssemblyTest, ADebugFileOfAnotherBuildIsNotUsed) {
#if !defined(KX_DEVICE_SYMBOLS)
    GTEST_SKIP() << "built without naming frames on the device (KX_DEVICE_SYMBOLS off)";
#endif
    LoadImage("TestBind");
    auto game = Assembly::Load("Mismatched", ImageFile("TestGameThrows.dll"), ImageFile("TestGame.pdb"));
    EXPECT_TRUE(log.Contains("Mismatched: the debug file is of another build; frames are named by offset"));
    const auto& type = game->GetType("Game");
    auto task = std::any_cast<Engine::Task<>>(type.GetMethod("RegisterModulesAsync")
                                                  .Invoke(type.GetProperty("Instance").GetValue(),
                                                          {std::shared_ptr<PackSys::AssetPackage>()}));
    try {
        task.Result();
    } catch (const Base::Exception& e) {
        EXPECT_NE(e.trace().ToString().find("Mismatched+0x"), std::string::npos) << e.trace().ToString();
    }
}

TEST_F(AssemblyTest, MetadataImagesLoadForTheProcessAndBadOnesAreReported) {
    EXPECT_EQ(HotUpdate::RuntimeApi::LoadMetadataForAOTAssembly(ImageFile("TestMetaB.dll"),
                                                                HotUpdate::HomologousImageMode::SuperSet),
              HotUpdate::LoadImageErrorCode::Ok);
    EXPECT_TRUE(log.Contains("TestMetaB loaded"));
    const std::vector<uint8_t> junk{1, 2, 3};
    EXPECT_EQ(HotUpdate::RuntimeApi::LoadMetadataForAOTAssembly(junk, HotUpdate::HomologousImageMode::SuperSet),
              HotUpdate::LoadImageErrorCode::BadImage);
    EXPECT_TRUE(log.Contains("metadata image refused: the image is not an ELF file"));
}

} // namespace
