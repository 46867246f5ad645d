// The manifest, bundle and cache-index formats read outside input: every damage is a clean format error
// (the index passes damaged lines over).
#include <gtest/gtest.h>

#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "packaging/BundleWriter.h"
#include "packaging/ManifestSigner.h"
#include "platform/base/Errors.h"
#include "platform/packages/AssetBundle.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/ManifestSignature.h"
#include "platform/packages/PackageManifest.h"
#include "platform/packages/PathRules.h"
#include "platform/packages/internal/CacheIndex.h"
#include "support/TempDir.h"

namespace {

using PackSys::PackageManifest;

PackageManifest Sample() {
    PackageManifest manifest("BasePackage", "1.2");
    PackSys::BundleInfo bundle;
    bundle.fileName = "code_ab.bundle";
    bundle.fileSize = 1234;
    bundle.fileHash.fill(7);
    bundle.fileCRC = 0xDEADBEEF;
    bundle.tags = {"buildin", "code"};
    auto code = manifest.AddBundle(bundle);
    bundle.fileName = "art/ui.bundle";
    bundle.tags.clear();
    auto art = manifest.AddBundle(bundle);
    manifest.AddAsset("Assets/b.txt", art);
    manifest.AddAsset("Assets/a.txt", code);
    manifest.AddAsset("Assets/中文.txt", code);
    return manifest;
}

// The body with a fresh checksum, so the parser's own checks are what is tested.
std::vector<uint8_t> Resealed(std::vector<uint8_t> body) {
    uint64_t sum = XXH3_64bits(body.data(), body.size());
    // The checksum goes last, as eight bytes with the lowest first, which is the trailer the tests
    // strip from a serialized manifest.
    for (int i = 0; i < 8; ++i)
        body.push_back(static_cast<uint8_t>(sum >> (8 * i)));
    return body;
}

TEST(ManifestFormatTest, RoundTripsAndFindsAssetsByAddress) {
    auto parsed = PackageManifest::Parse(Sample().Serialize());
    EXPECT_EQ(parsed.PackageName(), "BasePackage");
    EXPECT_EQ(parsed.PackageVersion(), "1.2");
    ASSERT_EQ(parsed.Bundles().size(), 2u);
    EXPECT_EQ(parsed.Bundles()[0].fileCRC, 0xDEADBEEFu);
    EXPECT_EQ(parsed.Bundles()[0].tags, (std::vector<std::string>{"buildin", "code"}));
    EXPECT_EQ(parsed.Bundles()[1].fileName, "art/ui.bundle");
    ASSERT_EQ(parsed.AssetCount(), 3u);
    // Added second but found first: the addresses come out sorted.
    EXPECT_EQ(parsed.AssetAddress(0), "Assets/a.txt");
    // FindAsset answers with the index of the bundle that holds the asset, not with the asset's
    // own position: b.txt is in art, bundle 1.
    EXPECT_EQ(parsed.FindAsset("Assets/b.txt"), 1u);
    EXPECT_EQ(parsed.FindAsset("Assets/中文.txt"), 0u);
    EXPECT_EQ(parsed.FindAsset("Assets/c.txt"), std::nullopt);
}

TEST(ManifestFormatTest, EveryTruncationAndAnyFlippedByteIsRefused) {
    auto bytes = Sample().Serialize();
    // Tries each length from 0 up to one byte short of the whole. Whatever the cut falls in, the
    // answer must be a format error and not some other exception.
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(PackageManifest::Parse(cut), Base::FormatException) << size;
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        auto flipped = bytes;
        // Flips one bit of each byte in turn, the checksum's own bytes included.
        flipped[at] ^= 0x10;
        EXPECT_THROW(PackageManifest::Parse(flipped), Base::FormatException) << at;
    }
}

TEST(ManifestFormatTest, WellSealedButUnsafeContentIsRefused) {
    auto body = Sample().Serialize();
    // Takes off the 8-byte checksum. Each case below changes the bare body and seals it again, so
    // the checksum matches and cannot be the reason for the refusal.
    body.resize(body.size() - 8);
    // Overwrites the first match in place without adjusting any length field, so both strings must
    // be equally long: "code_ab.bundle" and "../../ab.bundl" are 14 bytes each. A missing match is
    // reported because the case would otherwise test nothing.
    auto replace = [&](const std::string& from, const std::string& to) {
        auto copy = body;
        auto it = std::search(copy.begin(), copy.end(), from.begin(), from.end());
        EXPECT_NE(it, copy.end()) << from;
        std::copy(to.begin(), to.end(), it);
        return Resealed(copy);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"bundle name climbing out", replace("code_ab.bundle", "../../ab.bundl")},
        {"absolute bundle name", replace("art/ui.bundle", "/etc/passwd00")},
        {"empty asset address",
         [&] {
             auto copy = body;
             const std::string address = "Assets/a.txt";
             auto it = std::search(copy.begin(), copy.end(), address.begin(), address.end());
             EXPECT_NE(it, copy.end());
             // The address is stored behind its length, whose low byte is two places before the
             // text. Here 12 becomes 0.
             it[-2] = 0;
             return Resealed(copy);
         }()},
        {"version with a path", replace("1.2", "../")},
        {"assets out of order", replace("Assets/a.txt", "Assets/z.txt")},
        {"format version 2",
         [&] {
             auto copy = body;
             // Byte 4 holds the format version.
             copy[4] = 2;
             return Resealed(copy);
         }()},
        {"trailing bytes",
         [&] {
             auto copy = body;
             // A single extra byte is too short even for the two-byte name length that would begin
             // another member.
             copy.push_back(0);
             return Resealed(copy);
         }()},
    };
    for (const auto& c : cases)
        EXPECT_THROW(PackageManifest::Parse(c.bytes), Base::FormatException) << c.name;
}

// A member appended after the assets, as a later writer may add one.
std::vector<uint8_t> WithMember(std::vector<uint8_t> bytes, const std::string& name, std::vector<uint8_t> content) {
    // Drops the old checksum so that the member can follow the body directly; Resealed adds a new
    // one at the end.
    bytes.resize(bytes.size() - 8);
    // A member is a two-byte name length, the name, a four-byte content length and the content,
    // low bytes first. "expiresAt" with {1, 2} becomes 9 0, the nine letters, 2 0 0 0, 1 2. The
    // high byte of the name length is fixed at 0, so names must stay under 256 bytes.
    bytes.push_back(static_cast<uint8_t>(name.size()));
    bytes.push_back(0);
    bytes.insert(bytes.end(), name.begin(), name.end());
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(content.size() >> (8 * i)));
    bytes.insert(bytes.end(), content.begin(), content.end());
    return Resealed(bytes);
}

TEST(ManifestFormatTest, ReleaseMembersRoundTripAndUnknownMembersAreSteppedOver) {
    auto manifest = Sample();
    manifest.SetRelease(42, 1'700'000'000, 1'700'086'400);
    const auto bytes = manifest.Serialize();
    const auto parsed = PackageManifest::Parse(bytes);
    EXPECT_EQ(parsed.Sequence(), 42u);
    EXPECT_EQ(parsed.SignedAt(), 1'700'000'000);
    EXPECT_EQ(parsed.ExpiresAt(), 1'700'086'400);

    // The parser does not know this name and uses the content length to step over it; the members
    // before it must still be read.
    const auto later = PackageManifest::Parse(WithMember(bytes, "bundleDeltas", {1, 2, 3}));
    EXPECT_EQ(later.Sequence(), 42u);
    EXPECT_EQ(later.AssetCount(), 3u);
    // These bytes already carry a sequence, so this is a second one, and a repeated member is
    // refused rather than left to override the first.
    EXPECT_THROW(PackageManifest::Parse(WithMember(bytes, "sequence", std::vector<uint8_t>(8))), Base::FormatException);
    // Serialized without an expiry, so that the member added below is the only expiresAt and is
    // refused for its two-byte content, not as a repeat.
    manifest.SetRelease(42, 1'700'000'000, std::nullopt);
    EXPECT_THROW(PackageManifest::Parse(WithMember(manifest.Serialize(), "expiresAt", {1, 2})), Base::FormatException);
}

TEST(SignatureFileTest, KeyIdsPickTheKeyAndTheOlderBareFormIsCheckedAgainstEveryKey) {
    const ManifestSigner a(ManifestSigner::GenerateKeyPem()), b(ManifestSigner::GenerateKeyPem()),
        c(ManifestSigner::GenerateKeyPem());
    const auto key = [](const ManifestSigner& s) { return *PackSys::ParsePublicKey(s.PublicKeyHex()); };
    // The key of c is left out. The signatures that should pass are made with b, the second entry,
    // so a check that stopped at the first key would fail here.
    const std::vector<PackSys::Ed25519PublicKey> accepted{key(a), key(b)};
    const std::vector<uint8_t> manifest{1, 2, 3};
    EXPECT_EQ(PackSys::CheckManifestSignature(manifest, b.SignatureFile(manifest), accepted), "");
    // The signature file carries a key id, so the message can name the key that is not accepted.
    EXPECT_EQ(PackSys::CheckManifestSignature(manifest, c.SignatureFile(manifest), accepted),
              "the manifest is signed with key " + c.KeyIdText() + ", which the app does not accept");
    // A bare signature has no key id, so each accepted key has to be tried, and a failure can only
    // say that the signature is not valid.
    const auto bare = b.Sign(manifest);
    EXPECT_EQ(PackSys::CheckManifestSignature(manifest, bare, accepted), "");
    EXPECT_EQ(PackSys::CheckManifestSignature(manifest, c.Sign(manifest), accepted),
              "the manifest signature is not valid");
    auto cut = b.SignatureFile(manifest);
    // One byte short, the file has neither the form with a key id nor the bare one, and it gets a
    // message of its own.
    cut.pop_back();
    EXPECT_EQ(PackSys::CheckManifestSignature(manifest, cut, accepted),
              "the manifest signature file is not a signature");
}

// Gives fixed sizes and hashes, so a test can call it again with any name to get the expected
// values. The bundle index is not checked here but by AddDelta.
PackSys::DeltaInfo SampleDelta(uint32_t bundle, const std::string& name) {
    PackSys::DeltaInfo delta;
    delta.bundle = bundle;
    delta.baseHash.fill(3);
    delta.baseSize = 999;
    delta.fileName = name;
    delta.fileSize = 77;
    delta.fileHash.fill(9);
    return delta;
}

TEST(ManifestFormatTest, DeltasRoundTripAndUnknownMembersArePassedOver) {
    auto manifest = Sample();
    manifest.AddDelta(SampleDelta(1, "art/ui_from_ab.delta"));
    // An unknown member follows the deltas, so the parser must stop exactly where the deltas end
    // to read on correctly.
    auto parsed = PackageManifest::Parse(WithMember(manifest.Serialize(), "laterMember", {1, 2, 3}));
    ASSERT_EQ(parsed.Deltas().size(), 1u);
    const auto& delta = parsed.Deltas()[0];
    EXPECT_EQ(delta.bundle, 1u);
    EXPECT_EQ(delta.baseHash, SampleDelta(1, "x").baseHash);
    EXPECT_EQ(delta.baseSize, 999u);
    EXPECT_EQ(delta.fileName, "art/ui_from_ab.delta");
    EXPECT_EQ(delta.fileSize, 77u);
    EXPECT_EQ(delta.fileHash, SampleDelta(1, "x").fileHash);
    EXPECT_EQ(parsed.AssetCount(), 3u);
    // A manifest without deltas is valid and gives an empty list.
    EXPECT_TRUE(PackageManifest::Parse(Sample().Serialize()).Deltas().empty());
}

TEST(ManifestFormatTest, BadDeltasAreRefused) {
    auto withDelta = Sample();
    withDelta.AddDelta(SampleDelta(1, "ok.delta"));
    auto body = withDelta.Serialize();
    body.resize(body.size() - 8);
    auto unsafe = body;
    const std::string name = "ok.delta";
    auto at = std::search(unsafe.begin(), unsafe.end(), name.begin(), name.end());
    ASSERT_NE(at, unsafe.end());
    // The replacement has the same 8 bytes as "ok.delta", so the stored name length still fits and
    // only the climbing path is wrong.
    std::copy_n("../k.del", 8, at);
    auto wrongIndex = body;
    const std::string member = "deltas";
    // Finds the member's name; 6 letters, 4 length bytes and 4 count bytes further on, at offset
    // 14, stands the low byte of the bundle index. The sample has bundles 0 and 1, so 2 is the
    // first index out of range.
    auto start = std::search(wrongIndex.begin(), wrongIndex.end(), member.begin(), member.end());
    ASSERT_NE(start, wrongIndex.end());
    // After the name: the member's length, the delta count, then the first delta's bundle index.
    start[6 + 4 + 4] = 2;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unsafe delta name", Resealed(unsafe)},
        {"delta for a missing bundle", Resealed(wrongIndex)},
        {"empty deltas member", WithMember(Sample().Serialize(), "deltas", {})},
    };
    for (const auto& c : cases)
        EXPECT_THROW(PackageManifest::Parse(c.bytes), Base::FormatException) << c.name;
    // A bad index given by a caller is an argument error, raised when the delta is added; the same
    // mistake in a file that is read is a format error.
    EXPECT_THROW(Sample().AddDelta(SampleDelta(5, "x.delta")), Base::ArgumentException);
}

TEST(PathRulesTest, NamesThatCouldLeaveTheirRootAreRefused) {
    for (const char* name : {"a.bundle", "dir/a_b-c.bundle", "x"})
        EXPECT_TRUE(PackSys::IsSafeBundleName(name)) << name;
    // Besides ways out of the root this covers names that stay inside but are still refused:
    // hidden parts, spaces, and empty parts as in "a//b" and "a/".
    for (const char* name :
         {"", "..", "../a", "a/../b", "/a", "a//b", "a\\b", ".hidden", "dir/.x", "a b", "a/"})
        EXPECT_FALSE(PackSys::IsSafeBundleName(name)) << name;
    // Package names and versions are a single path part, so "a/b" is refused here though it would
    // do as a bundle name.
    for (const char* name : {"1.0.0", "BasePackage", "2024-01-02_3"})
        EXPECT_TRUE(PackSys::IsSafeName(name)) << name;
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "a/b", "v 1", ".v", std::string(129, 'a')})
        EXPECT_FALSE(PackSys::IsSafeName(name)) << name;
    // Asset addresses are looser than bundle names: spaces and non-ASCII letters are accepted.
    EXPECT_TRUE(PackSys::IsSafeAssetAddress("Assets/UI/主界面 1.png"));
    for (const char* address : {"../x", "Assets/../../x", "/abs", "C:/x", "a\\b", "a/\n", "a//b"})
        EXPECT_FALSE(PackSys::IsSafeAssetAddress(address)) << address;
    EXPECT_EQ(PackSys::JoinInside("/data/pks", "a/b"), std::filesystem::path("/data/pks/a/b"));
    // A path that would leave the root comes back empty instead of throwing, so callers have to
    // check for that.
    EXPECT_TRUE(PackSys::JoinInside("/data/pks", "../x").empty());
    EXPECT_TRUE(PackSys::JoinInside("/data/pks", "/etc/passwd").empty());
}

class BundleFormatTest : public ::testing::Test {
protected:
    // Writes a bundle of three assets whose data begins after offset bytes, and keeps its size,
    // hash and CRC in written for the tests to compare with. One asset is empty, to cover an entry
    // without content.
    std::filesystem::path Write(uint64_t offset) {
        std::vector<BundleEntrySource> entries;
        for (auto [address, content] :
             {std::pair{"a.txt", "alpha"}, {"dir/b.txt", "bravo!"}, {"empty", ""}}) {
            // Numbered by the entries added so far, giving src-0, src-1 and src-2, because an
            // address such as "dir/b.txt" would need a subdirectory.
            auto path = dir.path() / ("src-" + std::to_string(entries.size()));
            PackSys::WriteFileAtomically(path,
                                         {reinterpret_cast<const uint8_t*>(content), std::strlen(content)});
            entries.push_back({address, path, false});
        }
        auto path = dir.path() / "test.bundle";
        written = WriteBundle(path, entries, offset, 0);
        return path;
    }
    KXTest::TempDir dir;
    WrittenBundle written;
};

TEST_F(BundleFormatTest, OpensPastTheOffsetAndReadsInPlace) {
    auto path = Write(32);
    auto bundle = PackSys::AssetBundle::LoadFromFile(path, written.fileCRC, 32);
    EXPECT_TRUE(bundle->Contains("dir/b.txt"));
    auto b = bundle->ReadAsset("dir/b.txt");
    EXPECT_EQ(std::string(b->begin(), b->end()), "bravo!");
    // An empty asset is found and has size 0, while a missing one gives nullopt; the two must not
    // be confused.
    EXPECT_EQ(bundle->ReadAsset("empty")->size(), 0u);
    EXPECT_EQ(bundle->ReadAsset("missing"), std::nullopt);
    // Hash and size are those of the whole file on disk, the 32 bytes in front included.
    EXPECT_EQ(PackSys::Sha256::OfFile(path), written.fileHash);
    EXPECT_EQ(std::filesystem::file_size(path), written.fileSize);
}

TEST_F(BundleFormatTest, DamageIsRefused) {
    auto path = Write(32);
    EXPECT_THROW(PackSys::AssetBundle::LoadFromFile(path, 0, 0), Base::FormatException) << "wrong offset";
    // The file is intact here; the expected CRC is off by one bit.
    EXPECT_THROW(PackSys::AssetBundle::LoadFromFile(path, written.fileCRC ^ 1, 32), Base::FormatException)
        << "CRC";
    // A file that is not there is an I/O error, kept apart from a damaged one.
    EXPECT_THROW(PackSys::AssetBundle::LoadFromFile(dir.path() / "none", 0, 32), Base::IOException);
    // Read once before the loop, because each round overwrites the file and the next cut has to
    // come from the whole bundle.
    auto bytes = *PackSys::ReadWholeFile(path);
    // The first cut ends inside the 32-byte offset, the next two 8 and 28 bytes past it, and the
    // last lacks a single byte.
    for (size_t size : {size_t{10}, size_t{40}, size_t{60}, bytes.size() - 1}) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        PackSys::WriteFileAtomically(path, cut);
        // The reads belong to the checked block because damage may show only when an asset is read
        // and not yet when the file is opened.
        EXPECT_THROW(
            {
                auto bundle = PackSys::AssetBundle::LoadFromFile(path, 0, 32);
                bundle->ReadAsset("empty");
                bundle->ReadAsset("a.txt");
                bundle->ReadAsset("dir/b.txt");
            },
            Base::FormatException)
            << size;
    }
}

TEST(CacheIndexFormatTest, DamagedLinesArePassedOver) {
    KXTest::TempDir dir;
    PackSys::Sha256Digest hash{};
    hash.fill(0xab);
    const std::string hex = PackSys::ToHex(hash);
    // 2^64 and 2^64 + 5 wrap round to 0 and 5, the sizes of the files below.
    const struct {
        std::string index;
        bool listed;
    } cases[] = {
        {hex + " 5\n", true},
        {hex + " 5", false},
        {hex + " 5x\n", false},
        {hex + " 5\n" + hex + " -\n", false},
        {hex + " 18446744073709551621\n", false},
        {hex + " 18446744073709551616\n", false},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty directory, so no file or index line from the case before
        // can make a bundle look present.
        std::filesystem::remove_all(dir.path() / "bundles");
        std::filesystem::create_directories(dir.path() / "bundles");
        PackSys::WriteFileAtomically(dir.path() / "bundles" / "index",
                                     {reinterpret_cast<const uint8_t*>(c.index.data()), c.index.size()});
        // Made after the index file has been written, and used for both sizes below.
        PackSys::CacheIndex index(dir.path() / "bundles");
        // Size 0 is there for the number that wraps to 0: an empty file would then match its
        // listing.
        for (uint64_t size : {0, 5}) {
            PackSys::WriteFileAtomically(index.PathOf(hash), std::vector<uint8_t>(size));
            // Presence takes both a valid index line and the right size. With the line " 5" a
            // query for 5 is true and one for 0 is false, although a file of that size exists at
            // the time.
            EXPECT_EQ(index.IsPresent(hash, size), c.listed && size == 5) << c.index << " size " << size;
        }
    }
}

} // namespace
