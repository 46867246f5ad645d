// The symbol store: debug files by build id in the debuggers' layout; no text from a report reaches outside
// the folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "packaging/SymbolStore.h"
#include "platform/base/Errors.h"
#include "support/TempDir.h"

namespace {

// Ends in a slash because the tests append bare file names.
const std::string kImages = std::string(KX_BINARY_DIR) + "/images/";

// The id is what ties a stripped image to its debug file: both give the same one, and another
// module's differs.
TEST(SymbolStore, AnImageAndItsDebugFileShareTheBuildIdThatNamesTheStoredFile) {
    KXTest::TempDir dir;
    const SymbolStore store(dir.path());
    const auto id = SymbolStore::BuildIdOf(kImages + "Game.pdb");
    ASSERT_EQ(id.size(), 40u); // SHA-1, as the linker writes it
    EXPECT_EQ(SymbolStore::BuildIdOf(kImages + "Game.dll"), id);
    EXPECT_NE(SymbolStore::BuildIdOf(kImages + "Bind.pdb"), id);

    const auto stored = store.Publish(kImages + "Game.pdb");
    // The first two digits name the folder and the other 38 the file, so an id starting "abcd" is
    // stored under ab/cd….debug.
    EXPECT_EQ(stored, dir.path() / ".build-id" / id.substr(0, 2) / (id.substr(2) + ".debug"));
    EXPECT_EQ(store.PathOf(id), stored);
    EXPECT_EQ(SymbolStore::BuildIdOf(stored), id);
}

TEST(SymbolStore, AFileWithoutABuildIdIsRefused) {
    KXTest::TempDir dir;
    std::ofstream(dir.path() / "text.debug") << "not an ELF file";
    // Text and a missing file both give an empty id instead of an exception; Publish is the one
    // that throws.
    EXPECT_EQ(SymbolStore::BuildIdOf(dir.path() / "text.debug"), "");
    EXPECT_EQ(SymbolStore::BuildIdOf(dir.path() / "missing.debug"), "");
    EXPECT_THROW(SymbolStore(dir.path() / "store").Publish(dir.path() / "text.debug"), Base::FormatException);
}

TEST(SymbolStore, OnlyLowerCaseHexBuildIdsNameAFile) {
    const SymbolStore store("/store");
    EXPECT_EQ(store.PathOf("abcd01"), std::filesystem::path("/store/.build-id/ab/cd01.debug"));
    // Too short, an odd number of digits, upper case, path parts, a trailing newline and excessive
    // length all give an empty path.
    const std::vector<std::string> bad = {"", "ab", "abc", "ABCD", "ab/../../x", "abcd\n", "../..", std::string(130, 'a')};
    for (const auto& id : bad)
        EXPECT_EQ(store.PathOf(id), std::filesystem::path()) << id;
}

} // namespace
