// Code images loaded from their bytes: what they declare, the clean errors, and named stack frames.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <span>

#include "support/TestImages.h"
#include "platform/base/InterfaceVersion.h"
#include "platform/engine/async/Task.h"
#include "platform/hotupdate/Assembly.h"
#include "platform/hotupdate/Errors.h"
#include "platform/hotupdate/RuntimeApi.h"
#include "platform/packages/AssetPackage.h"
#include "support/LogCapture.h"

namespace {

using HotUpdate::Assembly;

using KXTest::ImageFile;

// Takes both files by one stem, which also becomes the name the image is loaded under and so the
// name seen in messages and stack frames. A refused image throws, so callers get a usable assembly
// or an exception.
std::shared_ptr<const Assembly> LoadImage(const std::string& name) {
    return Assembly::Load(name, ImageFile(name + ".dll"), ImageFile(name + ".pdb"));
}

class AssemblyTest : public testing::Test {
protected:
    KXTest::LogCapture log;
};

// Apart from the empty and random inputs, each case damages a copy of one good image in a single
// way, so the reason reported can be tied to that damage.
TEST_F(AssemblyTest, BytesThatAreNoImageAreRefusedCleanly) {
    const auto image = ImageFile("TestGame.dll");
    std::vector<uint8_t> random(4096);
    // The fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
    std::mt19937 generator(7);
    for (auto& byte : random)
        byte = static_cast<uint8_t>(generator());
    auto otherMachine = image;
    // Byte 18 is where e_machine starts: 16 bytes of identification, then the two-byte e_type.
    otherMachine[18] = 0xB7; // EM_AARCH64 on this machine, or EM_X86_64's low byte on an Arm one
    if (otherMachine[18] == image[18]) otherMachine[18] = 0x3E;
    // 40 bytes is past the 16 identification bytes but short of a whole ELF header, which takes 52
    // bytes for 32-bit files and 64 for 64-bit ones.
    const std::vector<uint8_t> cutInHeader(image.begin(), image.begin() + 40);
    const std::vector<uint8_t> cutInBody(image.begin(), image.begin() + image.size() / 2);
    auto otherWordSize = image;
    // Byte 4 is the ELF class, 1 for 32-bit and 2 for 64-bit; swapping them gives the class this
    // image does not have.
    otherWordSize[4] = otherWordSize[4] == 2 ? 1 : 2;
    ElfW(Ehdr) header;
    // Copied out rather than cast in place, because the byte vector promises no alignment for the
    // ELF structs.
    std::memcpy(&header, image.data(), sizeof header);
    auto sectionsPastTheEnd = image;
    // The table now starts inside the file, yet 8 bytes cannot hold even one section header. A
    // check of the start offset alone would let this pass.
    const ElfW(Off) pastTheEnd = image.size() - 8;
    std::memcpy(sectionsPastTheEnd.data() + offsetof(ElfW(Ehdr), e_shoff), &pastTheEnd, sizeof pastTheEnd);
    // The string table's address moved far beyond every segment.
    auto stringsOutside = image;
    for (size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type != PT_DYNAMIC) continue;
        // Reads entries from the untouched image and writes the changed one at the same offset in
        // the copy. The condition stops before an entry that would reach past the segment.
        for (size_t at = segment.p_offset; at + sizeof(ElfW(Dyn)) <= segment.p_offset + segment.p_filesz;
             at += sizeof(ElfW(Dyn))) {
            ElfW(Dyn) entry;
            std::memcpy(&entry, image.data() + at, sizeof entry);
            if (entry.d_tag != DT_STRTAB) continue;
            entry.d_un.d_ptr = 0x7fff0000;
            std::memcpy(stringsOutside.data() + at, &entry, sizeof entry);
        }
    }
    // If no DT_STRTAB entry was found, the copy would still be the good image and its case would
    // prove nothing.
    ASSERT_NE(stringsOutside, image);

    const struct {
        const char* name;
        // A reference, so the vectors above are not copied. The empty vector made in the first
        // case lives as long as the array, because it is bound during aggregate initialization.
        const std::vector<uint8_t>& bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "empty"},
        {"random", random, "not an ELF file"},
        {"other word size", otherWordSize, "another word size"},
        {"cut in the header", cutInHeader, "cut inside its ELF header"},
        {"cut in the body", cutInBody, "the image is cut"},
        {"other machine", otherMachine, "another machine"},
        {"section headers past the end", sectionsPastTheEnd, "the image is cut: its section headers"},
        {"string table outside", stringsOutside, "points outside the image (string table)"},
    };
    for (const auto& c : cases) {
        try {
            Assembly::Load("Game", c.bytes, {});
            ADD_FAILURE() << c.name << " was loaded";
        } catch (const HotUpdate::BadImageFormatException& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
            // rfind with position 0 can match only at the very start, so this asks for a prefix:
            // the name given to Load comes first.
            EXPECT_EQ(std::string(e.what()).rfind("Game: ", 0), 0u) << e.what();
        }
    }
}

// Where a cut is likeliest to slip through: at each end of every header, segment and section.
std::set<size_t> HeaderBoundaries(const std::vector<uint8_t>& image) {
    std::set<size_t> at{0, EI_NIDENT, sizeof(ElfW(Ehdr))};
    ElfW(Ehdr) header;
    std::memcpy(&header, image.data(), sizeof header);
    // The <= also adds the end of the table. Three 56-byte headers from offset 64 give 64, 120,
    // 176 and 232.
    for (size_t i = 0; i <= header.e_phnum; ++i)
        at.insert(header.e_phoff + i * sizeof(ElfW(Phdr)));
    for (size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        // Start, end and the last byte. For an empty segment at offset 0 the last value wraps
        // round to a huge number, which the caller skips as lying beyond the image.
        at.insert({segment.p_offset, segment.p_offset + segment.p_filesz, segment.p_offset + segment.p_filesz - 1});
    }
    for (size_t i = 0; i <= header.e_shnum; ++i)
        at.insert(header.e_shoff + i * sizeof(ElfW(Shdr)));
    for (size_t i = 0; i < header.e_shnum; ++i) {
        ElfW(Shdr) section;
        std::memcpy(&section, image.data() + header.e_shoff + i * sizeof section, sizeof section);
        // A NOBITS section such as .bss takes no bytes in the file, so its size marks no place to
        // cut.
        if (section.sh_type != SHT_NOBITS)
            at.insert({section.sh_offset, section.sh_offset + section.sh_size, section.sh_offset + section.sh_size - 1});
    }
    return at;
}

TEST_F(AssemblyTest, AnImageCutAnywhereIsRefusedBeforeTheLoaderSeesIt) {
    const auto& image = ImageFile("TestGame.dll");
    // HeaderBoundaries copies a whole ELF header without checking the size itself.
    ASSERT_GE(image.size(), sizeof(ElfW(Ehdr)));
    auto cuts = HeaderBoundaries(image);
    // Page-sized steps add cuts inside large sections, far from any boundary.
    for (size_t at = 4096; at < image.size(); at += 4096)
        cuts.insert(at);
    for (const size_t cut : cuts) {
        // A cut at the full size is the whole image and would rightly load; larger values would
        // also be out of range for first().
        if (cut >= image.size()) continue;
        try {
            Assembly::Load("Game", std::span(image).first(cut), {});
            ADD_FAILURE() << "cut at byte " << cut << " of " << image.size() << " was loaded";
        } catch (const HotUpdate::BadImageFormatException& e) {
            // Which check refuses the cut depends on where it falls, so just the common start of
            // the messages is compared.
            EXPECT_EQ(std::string(e.what()).rfind("Game: the image ", 0), 0u) << cut << ": " << e.what();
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

TEST_F(AssemblyTest, AnImageBuiltAgainstAnotherInterfaceIsRefusedBeforeItsCodeRuns) {
    // The image is expected to carry a number one higher than this build's: with interface 4 here,
    // the message names 5 for the image and 4 for libkx.
    const std::string expected = "TestOtherInterface: the image is built against libkx interface " +
                                 std::to_string(KX_INTERFACE_VERSION + 1) + ", this libkx has interface " +
                                 std::to_string(KX_INTERFACE_VERSION);
    try {
        LoadImage("TestOtherInterface");
        FAIL() << "loaded";
    } catch (const HotUpdate::BadImageFormatException& e) {
        EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
    }
    // The exception alone would not show that the refusal came early enough; the image's own log
    // line must be missing too.
    EXPECT_FALSE(log.Contains("TestOtherInterface ran"));
}

// Other tests here load TestBind into the same process, so this one can check something only when
// it runs before them or by itself.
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
    // Compares addresses: the type found from the instance must be the very object GetType
    // returned, not an equal copy.
    ASSERT_EQ(HotUpdate::Type::Of(instance), &type);
    const auto& method = type.GetMethod("RegisterModulesAsync");
    EXPECT_EQ(method.Signature(), "Game.RegisterModulesAsync(std::shared_ptr<PackSys::AssetPackage>)");

    // Puts the exception's type and text into one string, so a single comparison checks both. A
    // call that does not throw returns a text that matches none of the expected ones.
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
    // Differs from the real 'Instance' only in case, so a lookup that ignored case would fail
    // here.
    EXPECT_EQ(message([&] { type.GetProperty("instance"); }), "MissingMemberException: Member 'Game.instance' not found.");
    // A prefix of RegisterModulesAsync: only the full name may match.
    EXPECT_EQ(message([&] { type.GetMethod("Register"); }), "MissingMethodException: Method 'Game.Register' not found.");
    EXPECT_EQ(message([&] { method.Invoke(instance, {42}); }),
              "ArgumentException: Game.RegisterModulesAsync(std::shared_ptr<PackSys::AssetPackage>) cannot be "
              "called with (int)");
    EXPECT_EQ(message([&] { method.Invoke(instance, {}); }),
              "ArgumentException: Game.RegisterModulesAsync(std::shared_ptr<PackSys::AssetPackage>) cannot be "
              "called with ()");
    // The argument is of the right type here, so the refusal can come only from the object the
    // method is called on.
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
    // TestGame has 'Game' and this image has 'Other.Game' instead. Had the second load been given
    // the first image, this lookup would succeed.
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
    // Invoke returns a std::any, and the cast throws unless it holds exactly a Task<>. The
    // exception from the game code does not come out of Invoke; it is kept in the task.
    auto task = std::any_cast<Engine::Task<>>(
        type.GetMethod("RegisterModulesAsync").Invoke(instance, {std::shared_ptr<PackSys::AssetPackage>()}));
    ASSERT_TRUE(task.IsFaulted());
    try {
        // Rethrows the exception stored in the task, with the trace that is checked below.
        task.Result();
        FAIL() << "no exception";
    } catch (const Base::Exception& e) {
        const std::string trace = e.trace().ToString();
        // The text stops after the colon, so the line number may change when the test source is
        // edited.
        EXPECT_NE(trace.find("ThrowFromGame() (TestGame.cpp:"), std::string::npos) << trace;
        EXPECT_NE(trace.find("[TestGameThrows]"), std::string::npos) << trace;
    }
}

TEST_F(AssemblyTest, WithoutSymbolsFramesAreNamedByOffset) {
    LoadImage("TestBind");
    // Loaded with no debug bytes and under a name unlike its file's, which shows that the frame
    // label comes from the name passed to Load.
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
    // Code from one image with the debug file of another. The load still succeeds; the mismatch is
    // logged and frames fall back to name and offset.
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

// Unlike Assembly::Load, this call reports a bad image through its return code and the log, not by
// throwing.
TEST_F(AssemblyTest, MetadataImagesLoadForTheProcessAndBadOnesAreReported) {
    EXPECT_EQ(HotUpdate::RuntimeApi::LoadMetadataForAOTAssembly(ImageFile("TestMetaB.dll"),
                                                                HotUpdate::HomologousImageMode::SuperSet),
              HotUpdate::LoadImageErrorCode::Ok);
    EXPECT_TRUE(log.Contains("TestMetaB loaded"));
    // Three bytes are fewer than the four of the ELF magic number, so this cannot be taken for an
    // ELF file.
    const std::vector<uint8_t> junk{1, 2, 3};
    EXPECT_EQ(HotUpdate::RuntimeApi::LoadMetadataForAOTAssembly(junk, HotUpdate::HomologousImageMode::SuperSet),
              HotUpdate::LoadImageErrorCode::BadImage);
    EXPECT_TRUE(log.Contains("metadata image refused: the image is not an ELF file"));
}

} // namespace
