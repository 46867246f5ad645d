/*
 * Checks the helpers that create a directory, or the directory a file path needs, along with any
 * missing parents. Each test works in a temporary directory and compares the whole tree below it
 * with the expected set, so an extra folder fails a test just as a missing one does.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "framework/core/PathTool.h"
#include "platform/base/Errors.h"
#include "support/TempDir.h"

using KX::PathTool;
namespace fs = std::filesystem;

namespace {

class PathToolTest : public ::testing::Test {
protected:
    std::string At(const std::string& relative) const { return (root.path() / relative).string(); }

    // Every entry under the root, as relative paths.
    std::set<std::string> Tree() const {
        // A set, because directory iteration has no guaranteed order.
        std::set<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(root.path()))
            entries.insert(fs::relative(entry.path(), root.path()).string());
        return entries;
    }

    KXTest::TempDir root;
};

TEST_F(PathToolTest, CreateDirMakesMissingParentsAndAcceptsAnExistingDirectory) {
    PathTool::CreateDir(At("a/b/c"));
    // This directory already exists as a parent from the call above; asking for it again must be
    // accepted and change nothing.
    PathTool::CreateDir(At("a/b"));
    EXPECT_EQ(Tree(), (std::set<std::string>{"a", "a/b", "a/b/c"}));
}

TEST_F(PathToolTest, CreateDirFailuresReachTheCaller) {
    // A plain file blocks both calls that follow: the first wants a directory under the same name,
    // the second needs the file as a parent.
    std::ofstream(At("file")) << "x";
    EXPECT_THROW(PathTool::CreateDir(At("file")), Base::IOException);
    EXPECT_THROW(PathTool::CreateDir(At("file/below")), Base::IOException);
    EXPECT_THROW(PathTool::CreateDir(""), Base::ArgumentException);
}

TEST_F(PathToolTest, CreateDirWithFilePathCreatesTheFilesDirectory) {
    // The last two rows repeat a folder's name as the file name. Cutting the name out wherever it
    // occurs in the path, instead of dropping the last part, would lose the folder too: "a/x/x"
    // must still give "a/x".
    const struct {
        const char* filePath;
        std::set<std::string> tree;
    } cases[] = {
        {"a/b/c.txt", {"a", "a/b"}},
        // A file named like one of its folders keeps that folder.
        {"a/x/x", {"a", "a/x"}},
        {"data/a/a", {"data", "data/a"}},
    };
    for (const auto& c : cases) {
        // A new root for each row, so folders left by one row cannot hide what the next one fails
        // to create.
        KXTest::TempDir fresh;
        PathTool::CreateDirWithFilePath((fresh.path() / c.filePath).string());
        std::set<std::string> tree;
        for (const auto& entry : fs::recursive_directory_iterator(fresh.path()))
            tree.insert(fs::relative(entry.path(), fresh.path()).string());
        EXPECT_EQ(tree, c.tree) << c.filePath;
    }
}

TEST_F(PathToolTest, CreateDirWithFilePathOfABareNameCreatesNothing) {
    const auto cwd = fs::current_path();
    // A bare name is relative to the working directory, so that is moved to the root, where
    // anything created by mistake would show up in the tree. It is put back before the check.
    fs::current_path(root.path());
    PathTool::CreateDirWithFilePath("file.txt");
    fs::current_path(cwd);
    EXPECT_TRUE(Tree().empty());
}

TEST_F(PathToolTest, CreateDirWithFilePathRejectsAPathWithoutAFileName) {
    // The trailing slash leaves the file name empty. The path is refused before any folder is
    // made, so the tree stays empty.
    EXPECT_THROW(PathTool::CreateDirWithFilePath(At("a/b/")), Base::ArgumentException);
    EXPECT_TRUE(Tree().empty());
}

} // namespace
