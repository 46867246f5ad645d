// Publishing into a CDN folder that clients are reading: what is published stays as it is, whatever a
// later build does or wherever it stops; old versions go only through prune.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "packaging/CdnPruner.h"
#include "packaging/PackageBuilder.h"
#include "packaging/UnCompressService.h"
#include "platform/base/Errors.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/Sha256.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Every file below a folder with its inode and bytes.
using Snapshot = std::map<std::string, std::pair<ino_t, std::string>>;

// Maps each regular file, by its path relative to the folder, to its inode and bytes. The inode
// matters: a file replaced through a rename by another with the same bytes compares equal by
// content, but not by inode, so comparing whole pairs also catches a file that was needlessly
// replaced.
Snapshot Take(const fs::path& folder) {
    Snapshot files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        struct stat info {};
        ::stat(item.path().c_str(), &info);
        std::ifstream in(item.path(), std::ios::binary);
        files[item.path().lexically_relative(folder).string()] = {
            info.st_ino, std::string(std::istreambuf_iterator<char>(in), {})};
    }
    return files;
}

// Matches files and folders at every depth by the prefix of their own name. The tests pass the
// whole temporary folder, not just the CDN folder, so staging left beside the output is found as
// well.
std::vector<std::string> StagingFolders(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.path().filename().string().starts_with(".kx-pack-")) found.push_back(item.path().string());
    return found;
}

// Each test gets its own temporary folder with the asset sources and the CDN output side by side
// in it, so versions and sequences start from nothing in every test.
class Publishing : public testing::Test {
protected:
    // Writing an address a second time truncates the old file, which is how the tests change
    // content between builds. The temporary stream closes at the end of the statement, so the
    // bytes are on file before a build reads them.
    void Put(const std::string& address, const std::string& content) {
        const auto path = assets() / address;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    fs::path assets() const { return dir.path() / "assets"; }
    fs::path cdn() const { return dir.path() / "cdn"; }

    // The bundles are split by folder, so a change below Code/ leaves the art bundle's content
    // alone; the tests on shared bundles and deltas rely on that. The package name is pasted into
    // the JSON unescaped and must not need quoting.
    static PackageDescription Description(const std::string& package = "BasePackage") {
        return PackageDescription::Parse(R"({"package": ")" + package + R"(",
            "bundles": [{"name": "code", "assets": ["Code/"]}, {"name": "art", "assets": ["Art/"]}]})");
    }
    // Leaves signing time, validity and previous version at their defaults; tests that need one of
    // them fill in BuildOptions themselves.
    BuildResult Build(const std::string& version, const std::string& package = "BasePackage") {
        BuildOptions options;
        options.assetFolder = assets();
        options.cdnOutput = cdn();
        options.packageVersion = version;
        return BuildPackage(Description(package), options);
    }

    // The version the version file names is complete: its manifest reads and every bundle it names is
    // there with its size and hash.
    void ExpectLiveVersionComplete(const std::string& package = "BasePackage") {
        // The whole file is taken as the version text, without trimming: the bytes "2" lead to
        // BasePackage_2.manifest, and a trailing newline would lead to a manifest name that does
        // not exist.
        const auto version = PackSys::ReadWholeFile(cdn() / (package + ".version"));
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(version);
        const std::string live(version->begin(), version->end());
        const auto stored = PackSys::ReadWholeFile(cdn() / (package + "_" + live + ".manifest"));
        ASSERT_TRUE(stored) << "no manifest for the live version " << live;
        // The stored bytes are not what Parse reads: they go through RestoreManifest first.
        const auto manifest = PackSys::PackageManifest::Parse(UnCompressService().RestoreManifest(*stored));
        for (const auto& bundle : manifest.Bundles()) {
            // Hashing the file on disk, not just looking for it, also catches a bundle that was
            // cut short or overwritten.
            EXPECT_EQ(PackSys::Sha256::OfFile(cdn() / bundle.fileName), bundle.fileHash) << bundle.fileName;
        }
    }

    KXTest::TempDir dir;
    KXTest::LogCapture log;
};

TEST_F(Publishing, ANewVersionLeavesEveryPublishedFileAsItWas) {
    Put("Code/Game.dll.bytes", "code 1");
    Put("Art/bg.png", "art");
    Build("1");
    Snapshot before = Take(cdn());
    Put("Code/Game.dll.bytes", "code 2");
    const auto second = Build("2");

    Snapshot after = Take(cdn());
    // Walks the old snapshot, not the new one: files added by version 2 are allowed, while a
    // published one that is missing or differs fails.
    for (const auto& [name, file] : before) {
        if (name == "BasePackage.version") continue;
        ASSERT_TRUE(after.contains(name)) << name;
        EXPECT_EQ(after[name], file) << name << " was written again";
    }
    // The version file is the one file skipped above, because replacing it is what makes version 2
    // live.
    EXPECT_EQ(after["BasePackage.version"].second, "2");
    ExpectLiveVersionComplete();
    // The art bundle did not change: both versions name the one published file.
    const auto& art = second.manifest.Bundles()[*second.manifest.FindAsset("Art/bg.png")];
    // FindAsset gives an index into Bundles(). Finding the name from version 2's manifest in the
    // snapshot taken before that build shows that the bundle was reused and not published under a
    // second name.
    EXPECT_TRUE(before.contains(art.fileName));
    EXPECT_TRUE(StagingFolders(dir.path()).empty());
}

// Both packages hold the same assets, so the second build meets bundles that are already in the
// folder. It must name them without replacing them, or the inode of the art file would change
// under clients of the first package.
TEST_F(Publishing, PackagesShareABundleOfTheSameContentReadOnly) {
    Put("Code/Game.dll.bytes", "code");
    Put("Art/bg.png", "shared art");
    Build("1", "BasePackage");
    const Snapshot before = Take(cdn());
    const auto other = Build("1", "DefaultPackage");
    const auto& art = other.manifest.Bundles()[*other.manifest.FindAsset("Art/bg.png")];
    EXPECT_EQ(Take(cdn())[art.fileName], before.at(art.fileName));
    ExpectLiveVersionComplete("BasePackage");
    ExpectLiveVersionComplete("DefaultPackage");
}

// Covers both ways of building a version that exists: the same content is accepted, other content
// is refused and must leave no trace.
TEST_F(Publishing, AVersionIsPublishedOnce) {
    Put("Code/Game.dll.bytes", "code");
    Put("Art/bg.png", "art");
    Build("1");
    const Snapshot published = Take(cdn());
    EXPECT_NO_THROW(Build("1")); // the same content again: only the version file is replaced
    const Snapshot again = Take(cdn());
    Snapshot sameInodes = again;
    // Replacing the version file may give it a new inode. Putting the old inode into the copy
    // takes just that out of the comparison; the version file's bytes, all other inodes and the
    // set of file names must still match.
    sameInodes["BasePackage.version"].first = published.at("BasePackage.version").first;
    EXPECT_EQ(sameInodes, published);

    Put("Art/bg.png", "other art");
    try {
        Build("1");
        FAIL() << "version 1 was published again with other content";
    } catch (const Base::ArgumentException& e) {
        EXPECT_NE(std::string(e.what()).find("is published already with other content"), std::string::npos)
            << e.what();
    }
    // Compared with the snapshot taken after the second build, whose version file was replaced.
    // The refused build must not touch even that file, so its inode counts here.
    EXPECT_EQ(Take(cdn()), again);
    EXPECT_TRUE(StagingFolders(dir.path()).empty());
}

// Follows the numbers through four builds: BasePackage gets 1 and 2, DefaultPackage starts at 1 by
// itself, and the repeated "0.9" stays at 2 where a new publication would get 3.
TEST_F(Publishing, EachPublicationTakesTheNextSequenceOfItsPackage) {
    Put("Code/Game.dll.bytes", "code 1");
    Put("Art/bg.png", "art");
    EXPECT_EQ(Build("1.0.0").manifest.Sequence(), 1u);
    Put("Code/Game.dll.bytes", "code 2");
    // Version texts have no order: "0.9" published after "1.0.0" is the newer one.
    EXPECT_EQ(Build("0.9").manifest.Sequence(), 2u);
    // The count belongs to the package, not the folder: two releases of BasePackage are already
    // there.
    EXPECT_EQ(Build("1", "DefaultPackage").manifest.Sequence(), 1u);
    // Published again with the same content, a version keeps its release.
    const auto again = Build("0.9");
    EXPECT_EQ(again.manifest.Sequence(), 2u);
    // Reads the manifest back from the folder, so that the result returned by the repeated build
    // is checked against what clients would load.
    const auto stored = PackSys::ReadWholeFile(cdn() / "BasePackage_0.9.manifest");
    const auto read = PackSys::PackageManifest::Parse(UnCompressService().RestoreManifest(*stored));
    EXPECT_EQ(read.Sequence(), 2u);
    EXPECT_EQ(read.SignedAt(), again.manifest.SignedAt());
    // Without validForDays the manifest carries no expiry at all.
    EXPECT_FALSE(read.ExpiresAt());
}

TEST_F(Publishing, AValidityBecomesASignedExpiry) {
    Put("Code/Game.dll.bytes", "code");
    Put("Art/bg.png", "art");
    BuildOptions options;
    options.assetFolder = assets();
    options.cdnOutput = cdn();
    options.packageVersion = "1";
    // A fixed signing time makes the expiry exact: 7 days of 86400 seconds are 604800, which gives
    // 1800604800.
    options.signedAt = 1'800'000'000;
    options.validForDays = 7;
    BuildPackage(Description(), options);
    const auto stored = PackSys::ReadWholeFile(cdn() / "BasePackage_1.manifest");
    const auto read = PackSys::PackageManifest::Parse(UnCompressService().RestoreManifest(*stored));
    EXPECT_EQ(read.SignedAt(), 1'800'000'000);
    EXPECT_EQ(read.ExpiresAt(), 1'800'000'000 + 7 * 86400);
    // Version 2 is not published yet, so the refusal cannot come from the rule that a version is
    // published once. A validity of zero days is an error and does not mean "no expiry"; leaving
    // the option unset does.
    options.packageVersion = "2";
    options.validForDays = 0;
    EXPECT_THROW(BuildPackage(Description(), options), Base::ArgumentException);
}

// Going back to old content is a new release with a higher sequence, not a return to the old
// number: after 1 and 2 the republished content of version 1 gets 3.
TEST_F(Publishing, RepublishPutsOldContentLiveUnderTheNextSequence) {
    Put("Code/Game.dll.bytes", "code 1");
    Put("Art/bg.png", "art");
    const auto first = Build("1");
    Put("Code/Game.dll.bytes", "code 2");
    Build("2");
    const Snapshot before = Take(cdn());

    // Filled by position, so the order of the members matters: folder, package, the version to
    // take the content from, the new version name, then three options left unset.
    RepublishOptions options{cdn(), "BasePackage", "1", "1-r3", std::nullopt, std::nullopt, std::nullopt};
    const auto republished = RepublishPackage(options);
    EXPECT_EQ(republished.manifest.Sequence(), 3u);
    EXPECT_EQ(republished.manifest.PackageVersion(), "1-r3");
    ExpectLiveVersionComplete();
    const auto live = PackSys::ReadWholeFile(cdn() / "BasePackage.version");
    EXPECT_EQ(std::string(live->begin(), live->end()), "1-r3");
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(republished.manifest.Bundles().size(), first.manifest.Bundles().size());
    for (size_t i = 0; i < first.manifest.Bundles().size(); ++i)
        EXPECT_EQ(republished.manifest.Bundles()[i].fileName, first.manifest.Bundles()[i].fileName);
    // Nothing published was written again; a version is not republished under a published name.
    const Snapshot after = Take(cdn());
    for (const auto& [name, file] : before)
        if (name != "BasePackage.version") {
            EXPECT_EQ(after.at(name), file) << name;
        }
    // The same options fail the second time because "1-r3" now exists, even though its content
    // would be identical.
    EXPECT_THROW(RepublishPackage(options), Base::ArgumentException);
    // The new name is free this time, so what is refused is the source: no version "0" was
    // published.
    options.fromVersion = "0";
    options.packageVersion = "1-r4";
    EXPECT_THROW(RepublishPackage(options), Base::ArgumentException);
}

TEST_F(Publishing, EmptyFoldersAndNamesThatAreNotUtf8AreRefusedBeforeAnythingIsWritten) {
    // The folder exists but is empty, so neither bundle finds an asset.
    fs::create_directories(assets());
    EXPECT_THROW(Build("1"), Base::ArgumentException);
    // Linux file names are plain bytes, so this file can be created. In UTF-8, E9 opens a
    // three-byte character and the dot after it cannot continue one.
    Put("Art/caf\xE9.png", "latin-1 name");
    EXPECT_THROW(Build("1"), Base::ArgumentException);
    // Nothing in the test creates the CDN folder, so its absence shows that both builds were
    // refused before their first write there.
    EXPECT_FALSE(fs::exists(cdn()));
}

TEST_F(Publishing, PruneKeepsTheLiveVersionAndTheNewestOthersAndWhatTheyName) {
    Put("Art/bg.png", "art for all");
    std::vector<BuildResult> versions;
    // Each round changes the code bundle only. The manifests are dated 9, 8 and 7 hours back, so
    // version 3 is both the newest and the live one.
    for (int v = 1; v <= 3; ++v) {
        Put("Code/Game.dll.bytes", "code " + std::to_string(v));
        versions.push_back(Build(std::to_string(v)));
        // Manifests are ordered by their time: make the order unambiguous.
        fs::last_write_time(cdn() / ("BasePackage_" + std::to_string(v) + ".manifest"),
                            fs::file_time_type::clock::now() - std::chrono::hours(10 - v));
    }
    // Keeping zero versions would remove the live one too, so it is refused. The checks below
    // would also show if this call had removed something.
    EXPECT_THROW(PruneCdn(cdn(), 0), Base::ArgumentException);
    // The live version counts towards the two that are kept: versions 3 and 2 stay, version 1
    // goes.
    const auto result = PruneCdn(cdn(), 2);

    auto codeOf = [](const BuildResult& r) {
        return r.manifest.Bundles()[*r.manifest.FindAsset("Code/Game.dll.bytes")].fileName;
    };
    EXPECT_FALSE(fs::exists(cdn() / "BasePackage_1.manifest"));
    EXPECT_FALSE(fs::exists(cdn() / codeOf(versions[0])));
    // Exactly the manifest and the code bundle of version 1. Its art bundle is not among them,
    // because the kept versions name the same file.
    EXPECT_EQ(result.removed.size(), 2u);
    // The values are indexes into versions, so the manifest number is one higher: index 1 is
    // version 2, index 2 is version 3.
    for (int v : {1, 2}) {
        EXPECT_TRUE(fs::exists(cdn() / ("BasePackage_" + std::to_string(v + 1) + ".manifest")));
        EXPECT_TRUE(fs::exists(cdn() / codeOf(versions[static_cast<size_t>(v)])));
    }
    EXPECT_TRUE(fs::exists(cdn() / versions[0].manifest.Bundles()[*versions[0].manifest.FindAsset("Art/bg.png")].fileName));
    ExpectLiveVersionComplete();
}

TEST_F(Publishing, ChangedBundlesGetDeltasThatArePrunedWithTheirVersions) {
    Put("Art/bg.png", "art for all");
    std::vector<BuildResult> versions;
    for (int v = 1; v <= 3; ++v) {
        // The long common start leaves just the last character different between versions, so a
        // delta has much to reuse and can be smaller than the bundle.
        Put("Code/Game.dll.bytes", std::string(4000, 'c') + " code " + std::to_string(v));
        BuildOptions options;
        options.assetFolder = assets();
        options.cdnOutput = cdn();
        options.packageVersion = std::to_string(v);
        // Version 3 is made against version 1, not the live one.
        if (v == 3) options.previousVersion = "1";
        versions.push_back(BuildPackage(Description(), options));
        fs::last_write_time(cdn() / ("BasePackage_" + std::to_string(v) + ".manifest"),
                            fs::file_time_type::clock::now() - std::chrono::hours(10 - v));
    }
    auto code = [](const BuildResult& r) -> const PackSys::BundleInfo& {
        return r.manifest.Bundles()[*r.manifest.FindAsset("Code/Game.dll.bytes")];
    };
    // The first version has nothing to be made against.
    EXPECT_TRUE(versions[0].manifest.Deltas().empty());
    for (size_t v : {1u, 2u}) {
        ASSERT_EQ(versions[v].manifest.Deltas().size(), 1u) << "only the changed bundle has one";
        const auto& delta = versions[v].manifest.Deltas()[0];
        // delta.bundle is an index into the bundle list of the delta's own manifest; it must point
        // at the new code bundle, not at the unchanged art.
        EXPECT_EQ(versions[v].manifest.Bundles()[delta.bundle].fileHash, code(versions[v]).fileHash);
        // Version 1 is the base in both rounds: for version 2 because it was live then, for
        // version 3 because previousVersion asked for it.
        EXPECT_EQ(delta.baseHash, code(versions[0]).fileHash);
        EXPECT_LT(delta.fileSize, code(versions[v]).fileSize);
        EXPECT_EQ(PackSys::Sha256::OfFile(cdn() / delta.fileName), delta.fileHash);
    }
    BuildOptions missing;
    missing.assetFolder = assets();
    missing.cdnOutput = cdn();
    missing.packageVersion = "4";
    // A previous version that was never published is an error; the build does not quietly go on
    // without deltas.
    missing.previousVersion = "0.9";
    EXPECT_THROW(BuildPackage(Description(), missing), Base::ArgumentException);

    // Keeping one leaves version 3 alone. The delta named by version 2 goes with it, while the one
    // named by version 3 stays although its base is version 1.
    PruneCdn(cdn(), 1);
    EXPECT_FALSE(fs::exists(cdn() / versions[1].manifest.Deltas()[0].fileName));
    EXPECT_TRUE(fs::exists(cdn() / versions[2].manifest.Deltas()[0].fileName));
    ExpectLiveVersionComplete();
}

// kx-pack stopped by SIGTERM at different moments of a build with one large asset.
TEST_F(Publishing, AStoppedBuildLeavesTheLiveVersionCompleteAndNoStagingFiles) {
    Put("Code/Game.dll.bytes", "code 1");
    Put("Art/bg.png", "art");
    Build("1");
    {
        // Seeking to the last byte and writing it makes a file of 64 MiB, 67108864 bytes, without
        // writing the rest. Its size gives the build enough work to be caught midway; the block
        // closes the stream before a build reads the file.
        std::ofstream big(assets() / "Art/big.bin", std::ios::binary);
        big.seekp((64 << 20) - 1);
        big.put('\1');
    }
    const auto description = dir.path() / "description.json";
    std::ofstream(description) << R"({"package": "BasePackage",
        "bundles": [{"name": "code", "assets": ["Code/"]}, {"name": "art", "assets": ["Art/"]}]})";
    int stopped = 0;
    for (const int delayMs : {0, 5, 20, 60, 150, 400}) {
        // New content and a new version name in every round, so each build has something to
        // publish even if an earlier one ran to its end.
        Put("Code/Game.dll.bytes", "code " + std::to_string(delayMs));
        const std::string version = "2-" + std::to_string(delayMs);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child does nothing but exec. The argument list must end in a null of pointer
            // type, since execl is variadic.
            const std::string program = KX_BINARY_DIR "/bin/kx-pack";
            execl(program.c_str(), program.c_str(), "build", "--assets", assets().c_str(), "--description",
                  description.c_str(), "--version", version.c_str(), "--cdn", cdn().c_str(),
                  static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit skips the exit handlers and stream buffers
            // copied from the test process, and 127 fails the check of the exit code below.
            _exit(127);
        }
        // Counted from the moment the build has begun to write, however long the program took to start.
        int status = 0;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls until staging appears, the child ends or 20 seconds pass. Once waitpid has
        // returned the child it is reaped and status is filled, so it must be neither signalled
        // nor waited for again; ended keeps track of that.
        while (StagingFolders(dir.path()).empty() && !ended && std::chrono::steady_clock::now() < deadline) {
            ended = waitpid(child, &status, WNOHANG) == child;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            kill(child, SIGTERM);
            // Waits for the exit, so the checks see the folder after the program's own cleanup.
            waitpid(child, &status, 0);
        }
        // A child killed outright by a signal has not exited and becomes -1, which fails. SIGTERM
        // has to be handled by the program and turned into exit code 143, that is 128 + 15.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << "status " << status;
        stopped += code == 128 + SIGTERM;
        // Holds whichever version is live: the last one completed if this build was stopped, the
        // new one if it got through.
        ExpectLiveVersionComplete();
        EXPECT_TRUE(StagingFolders(dir.path()).empty()) << "after " << delayMs << " ms";
    }
    // Guards against an empty pass: if every build finished first, the rounds above would have
    // shown nothing about stopping.
    EXPECT_GT(stopped, 0) << "no build was stopped before it finished";
}

// Each row pairs a description with a part of the message it must cause, so whoever wrote the file
// learns which member to correct. The row with C0 80 is an ordinary literal because a raw string
// would keep the escapes as text.
TEST(PackageDescription, EachFaultNamesTheMember) {
    const struct {
        const char* json;
        const char* says;
    } cases[] = {
        {"not json", "package description"},
        {R"([1])", "must be a JSON object"},
        {R"({"bundles": []})", "\"package\" is missing"},
        {R"({"package": "P", "bundles": []})", "\"bundles\" lists no bundle"},
        {R"({"package": "P", "codeimages": [], "bundles": [{"name": "a", "assets": ["x"]}]})",
         "unknown member \"codeimages\""},
        {R"({"package": "P", "bundles": [{"name": "a", "asset": ["x"]}]})", "unknown member \"asset\" in bundle 0"},
        {R"({"package": 7, "bundles": [{"name": "a", "assets": ["x"]}]})", "\"package\" must be a string"},
        {R"({"package": "P", "bundles": [{"name": "a", "assets": "x"}]})", "\"assets\" must be an array of strings"},
        {R"({"package": "P", "bundles": [{"name": "a", "assets": ["x"], "buildin": 1}]})", "\"buildin\" must be true or false"},
        {R"({"package": "P", "bundleOffset": -1, "bundles": [{"name": "a", "assets": ["x"]}]})", "\"bundleOffset\" must be 0 to 1048576"},
        {R"({"package": "P", "bundleOffset": 99999999999, "bundles": [{"name": "a", "assets": ["x"]}]})", "\"bundleOffset\" must be 0 to 1048576"},
        {R"({"package": "P", "bundleOffset": 1.5, "bundles": [{"name": "a", "assets": ["x"]}]})", "\"bundleOffset\" must be an integer"},
        {R"({"package": "P", "scrambleByte": 300, "bundles": [{"name": "a", "assets": ["x"]}]})", "\"scrambleByte\" must be 0 to 255"},
        {R"({"package": "../P", "bundles": [{"name": "a", "assets": ["x"]}]})", "unsafe package name"},
        {R"({"package": "P", "bundles": [{"name": "a/b", "assets": ["x"]}]})", "unsafe bundle name"},
        {R"({"package": "P", "bundles": [{"name": "a", "assets": ["../x"]}]})", "unsafe asset address \"../x\""},
        {R"({"package": "P", "codeImages": ["a/../../b"], "bundles": [{"name": "a", "assets": ["x"]}]})", "unsafe asset address"},
        {"{\"package\": \"P\", \"bundles\": [{\"name\": \"a\", \"assets\": [\"\xC0\x80\"]}]}", "package description"},
        {R"({"package": "P", "bundleOffset": 1e400, "bundles": [{"name": "a", "assets": ["x"]}]})", "number overflow"},
    };
    for (const auto& c : cases) {
        try {
            PackageDescription::Parse(c.json);
            // ADD_FAILURE lets the remaining rows run, where FAIL would leave the test. An
            // exception of another type is not caught here and fails the test as well.
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const Base::FormatException& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.json << " → " << e.what();
        }
    }
    // The largest offset the error message allows is itself accepted, next to the optional members
    // in their valid form.
    EXPECT_EQ(PackageDescription::Parse(R"({"package": "P", "bundleOffset": 1048576,
        "bundles": [{"name": "a", "assets": ["x/"], "tags": ["buildin"], "buildin": true}]})").bundleOffset, 1048576u);
}

} // namespace
