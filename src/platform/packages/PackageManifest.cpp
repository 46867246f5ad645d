/*
 * Builds, serialises, parses and searches package manifests. A manifest is filled either through
 * AddBundle, AddAsset and AddDelta or by Parse, which checks the trailing checksum first and then
 * reads bundles, assets and named members in the order Serialize writes them. Asset entries hold
 * no text, only offsets into one byte buffer, so sorting moves small entries and a parsed manifest
 * can use its own input as that buffer. Lookup and serialisation both rely on the entries being in
 * address order, which sorted_ tracks.
 */
#include "platform/packages/PackageManifest.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "platform/base/Errors.h"
#include "platform/packages/PathRules.h"

namespace PackSys {

namespace {

constexpr char Magic[4] = {'K', 'X', 'P', 'M'};
constexpr std::string_view DeltasMember = "deltas";

class Writer {
public:
    void Bytes(const void* data, size_t size) {
        auto p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
    }
    // Writes the lowest byte first whatever the machine's byte order: a uint16_t 0x0102 becomes 02
    // 01. Signed values pass through uint64_t, so their two's complement bits survive and
    // Reader::Number can cast them back.
    template <class T> void Number(T value) {
        uint8_t buffer[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            buffer[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
        Bytes(buffer, sizeof(T));
    }
    void Text(std::string_view text) {
        // The length prefix is a u16; a longer text would have its length cut and every field
        // after it would be read from the wrong place.
        if (text.size() > 0xFFFF)
            throw Base::ArgumentException("manifest text too long: " + std::string(text));
        Number<uint16_t>(static_cast<uint16_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    std::vector<uint8_t> out;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : data_(bytes) {}

    const uint8_t* Take(size_t size) {
        // position_ never exceeds the data size, so this subtraction cannot wrap, whereas
        // position_ + size could for a large size. Nothing is consumed when it throws.
        if (data_.size() - position_ < size) throw Base::FormatException("manifest is truncated");
        const uint8_t* p = data_.data() + position_;
        position_ += size;
        return p;
    }
    template <class T> T Number() {
        const uint8_t* p = Take(sizeof(T));
        uint64_t value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<uint64_t>(p[i]) << (8 * i);
        return static_cast<T>(value);
    }
    // The view points into the reader's input and is valid only as long as those bytes are;
    // callers that keep the text copy it or store its offset.
    std::string_view Text() {
        auto size = Number<uint16_t>();
        return {reinterpret_cast<const char*>(Take(size)), size};
    }
    size_t Remaining() const { return data_.size() - position_; }

private:
    std::span<const uint8_t> data_;
    size_t position_ = 0;
};

// Members after the assets: each a name, a u32 byte length and that many bytes. A reader takes the names
// it knows and steps over the others, so later writers can add members without breaking older readers.
constexpr std::string_view SequenceMember = "sequence";
constexpr std::string_view SignedAtMember = "signedAt";
constexpr std::string_view ExpiresAtMember = "expiresAt";

// The length lets a reader skip a name it does not know. For "sequence" this writes 2 + 8 bytes of
// name, 4 of length and 8 of value, 22 in all.
template <class T> void Member(Writer& w, std::string_view name, T value) {
    w.Text(name);
    w.Number<uint32_t>(sizeof(T));
    w.Number<T>(value);
}

template <class T> T MemberNumber(std::string_view name, std::span<const uint8_t> value) {
    // A known member must have exactly its type's size; this also keeps the loop below inside the
    // value.
    if (value.size() != sizeof(T))
        throw Base::FormatException("manifest member " + std::string(name) + " has the wrong size");
    uint64_t number = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        number |= static_cast<uint64_t>(value[i]) << (8 * i);
    return static_cast<T>(number);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

bool BundleInfo::HasAnyTag(std::span<const std::string> wanted) const {
    for (const auto& tag : tags)
        if (std::find(wanted.begin(), wanted.end(), tag) != wanted.end()) return true;
    return false;
}

PackageManifest::PackageManifest(std::string packageName, std::string packageVersion)
    : packageName_(std::move(packageName)), packageVersion_(std::move(packageVersion)) {}

void PackageManifest::SetRelease(uint64_t sequence, int64_t signedAt, std::optional<int64_t> expiresAt) {
    sequence_ = sequence;
    signedAt_ = signedAt;
    expiresAt_ = expiresAt;
}

std::string_view PackageManifest::AssetAddress(size_t index) const {
    const auto& entry = assets_[index];
    return Addresses().substr(entry.addressOffset, entry.addressLength);
}

// Binary search for the first entry not below `address`, which is a hit only if it is equal: with
// "a" and "c" listed, looking up "b" lands on "c" and returns nothing. The first call after
// unordered additions sorts, and so throws if an address was listed twice.
std::optional<uint32_t> PackageManifest::FindAsset(std::string_view address) const {
    if (!sorted_) SortAssets();
    auto it = std::lower_bound(assets_.begin(), assets_.end(), address,
                               [this](const AssetEntry& e, std::string_view a) {
                                   return Addresses().substr(e.addressOffset, e.addressLength) < a;
                               });
    if (it == assets_.end() || AssetAddress(static_cast<size_t>(it - assets_.begin())) != address)
        return std::nullopt;
    return it->bundle;
}

// The returned index is what AddAsset and AddDelta take, so a bundle has to be added before
// anything that refers to it.
uint32_t PackageManifest::AddBundle(BundleInfo bundle) {
    if (!IsSafeBundleName(bundle.fileName))
        throw Base::ArgumentException("unsafe bundle file name: " + Quoted(bundle.fileName));
    bundles_.push_back(std::move(bundle));
    return static_cast<uint32_t>(bundles_.size() - 1);
}

void PackageManifest::AddAsset(std::string_view address, uint32_t bundle) {
    if (!IsSafeAssetAddress(address))
        throw Base::ArgumentException("unsafe asset address: " + Quoted(address));
    if (bundle >= bundles_.size()) throw Base::ArgumentException("no bundle " + std::to_string(bundle));
    // Only the last entry needs comparing while the list is in order; once the flag is false it
    // stays so until SortAssets runs. Equality clears it too, so that adding "a" twice reaches the
    // duplicate check there.
    if (!assets_.empty() && AssetAddress(assets_.size() - 1) >= address) sorted_ = false;
    assets_.push_back(
        {static_cast<uint32_t>(addresses_.size()), static_cast<uint32_t>(address.size()), bundle});
    // The text goes in after the entry has taken the buffer's old size as its offset. The buffer
    // only grows, so earlier offsets stay right.
    addresses_.insert(addresses_.end(), address.begin(), address.end());
}

void PackageManifest::AddDelta(DeltaInfo delta) {
    if (!IsSafeBundleName(delta.fileName))
        throw Base::ArgumentException("unsafe delta file name: " + Quoted(delta.fileName));
    if (delta.bundle >= bundles_.size())
        throw Base::ArgumentException("no bundle " + std::to_string(delta.bundle));
    deltas_.push_back(std::move(delta));
}

void PackageManifest::SortAssets() const {
    std::sort(assets_.begin(), assets_.end(), [this](const AssetEntry& a, const AssetEntry& b) {
        return Addresses().substr(a.addressOffset, a.addressLength) <
               Addresses().substr(b.addressOffset, b.addressLength);
    });
    // After sorting, equal addresses are neighbours, so one pass finds them. The throw leaves
    // sorted_ false, and later lookups or serialisations fail again instead of using an ambiguous
    // list.
    for (size_t i = 1; i < assets_.size(); ++i)
        if (AssetAddress(i - 1) == AssetAddress(i))
            throw Base::ArgumentException("asset address listed twice: " + Quoted(AssetAddress(i)));
    sorted_ = true;
}

std::vector<uint8_t> PackageManifest::Serialize() const {
    // Parse refuses assets that are not in strictly ascending order, so they must be sorted before
    // they are written.
    if (!sorted_) SortAssets();
    Writer w;
    w.Bytes(Magic, sizeof Magic);
    w.Number<uint16_t>(FormatVersion);
    // Parse reads this field and ignores its value.
    w.Number<uint16_t>(0);
    w.Text(packageName_);
    w.Text(packageVersion_);
    w.Number<uint32_t>(static_cast<uint32_t>(bundles_.size()));
    for (const auto& bundle : bundles_) {
        w.Text(bundle.fileName);
        w.Number<uint64_t>(bundle.fileSize);
        w.Bytes(bundle.fileHash.data(), bundle.fileHash.size());
        w.Number<uint32_t>(bundle.fileCRC);
        w.Number<uint16_t>(static_cast<uint16_t>(bundle.tags.size()));
        for (const auto& tag : bundle.tags)
            w.Text(tag);
    }
    w.Number<uint32_t>(static_cast<uint32_t>(assets_.size()));
    for (size_t i = 0; i < assets_.size(); ++i) {
        w.Number<uint32_t>(assets_[i].bundle);
        w.Text(AssetAddress(i));
    }
    Member<uint64_t>(w, SequenceMember, sequence_);
    Member<int64_t>(w, SignedAtMember, signedAt_);
    // Left out when there is no expiry; Parse then leaves expiresAt_ empty, which keeps "no
    // expiry" distinct from a time of 0.
    if (expiresAt_) Member<int64_t>(w, ExpiresAtMember, *expiresAt_);
    if (!deltas_.empty()) {
        // The member's byte length precedes its contents and file names vary in length, so the
        // entries are written to a separate buffer first.
        Writer member;
        member.Number<uint32_t>(static_cast<uint32_t>(deltas_.size()));
        for (const auto& delta : deltas_) {
            member.Number<uint32_t>(delta.bundle);
            member.Bytes(delta.baseHash.data(), delta.baseHash.size());
            member.Number<uint64_t>(delta.baseSize);
            member.Text(delta.fileName);
            member.Number<uint64_t>(delta.fileSize);
            member.Bytes(delta.fileHash.data(), delta.fileHash.size());
        }
        w.Text(DeltasMember);
        w.Number<uint32_t>(static_cast<uint32_t>(member.out.size()));
        w.Bytes(member.out.data(), member.out.size());
    }
    // The checksum covers all bytes before it and must stay last: CheckedBody takes the final 8
    // bytes as the checksum and the rest as the body.
    w.Number<uint64_t>(XXH3_64bits(w.out.data(), w.out.size()));
    return std::move(w.out);
}

PackageManifest PackageManifest::Parse(std::span<const uint8_t> bytes) {
    // The manifest has to own the bytes its addresses lie in, so a borrowed span is copied first.
    return Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

namespace {

// The bytes before the checksum trailer, once the magic and the checksum are right.
std::span<const uint8_t> CheckedBody(std::span<const uint8_t> bytes) {
    // Asset entries hold 32-bit offsets into the bytes.
    if (bytes.size() > UINT32_MAX) throw Base::FormatException("manifest is too large");
    // The smallest size is 4 bytes of magic, 4 for the two u16 fields and 8 of checksum, 16 in
    // all. Testing it first keeps the memcmp and the subtraction below in range.
    if (bytes.size() < sizeof Magic + 4 + 8 || std::memcmp(bytes.data(), Magic, sizeof Magic) != 0)
        throw Base::FormatException("not a package manifest");
    std::span<const uint8_t> body = bytes.first(bytes.size() - 8);
    Reader trailer(bytes.last(8));
    if (trailer.Number<uint64_t>() != XXH3_64bits(body.data(), body.size()))
        throw Base::FormatException("manifest checksum does not match");
    return body;
}

BundleInfo ReadBundle(Reader& r) {
    BundleInfo bundle;
    bundle.fileName = r.Text();
    if (!IsSafeBundleName(bundle.fileName))
        throw Base::FormatException("manifest lists an unsafe bundle file name: " + Quoted(bundle.fileName));
    bundle.fileSize = r.Number<uint64_t>();
    std::memcpy(bundle.fileHash.data(), r.Take(32), 32);
    bundle.fileCRC = r.Number<uint32_t>();
    auto tagCount = r.Number<uint16_t>();
    for (uint16_t t = 0; t < tagCount; ++t)
        bundle.tags.emplace_back(r.Text());
    return bundle;
}

} // namespace

PackageManifest PackageManifest::Parse(std::vector<uint8_t>&& stored) {
    const std::span<const uint8_t> bytes(stored);
    Reader r(CheckedBody(bytes));
    r.Take(sizeof Magic);
    auto format = r.Number<uint16_t>();
    if (format != FormatVersion)
        throw Base::FormatException("unsupported manifest format version " + std::to_string(format));
    r.Number<uint16_t>();
    std::string name(r.Text());
    std::string version(r.Text());
    PackageManifest manifest(std::move(name), std::move(version));
    // The name and version are checked here because the constructor accepts any text.
    if (!IsSafeName(manifest.packageName_) || !IsSafeName(manifest.packageVersion_))
        throw Base::FormatException("manifest has an unsafe package name or version");

    auto bundleCount = r.Number<uint32_t>();
    // Each bundle takes at least 48 bytes, which bounds the reservation by the input's size.
    if (bundleCount > r.Remaining() / 48) throw Base::FormatException("manifest is truncated");
    manifest.bundles_.reserve(bundleCount);
    for (uint32_t i = 0; i < bundleCount; ++i)
        manifest.bundles_.push_back(ReadBundle(r));

    auto assetCount = r.Number<uint32_t>();
    // The smallest asset is a 4-byte bundle index, a 2-byte length and a 1-byte address, 7 bytes.
    // With 70 bytes left, a count of 11 is refused before memory is reserved for it.
    if (assetCount > r.Remaining() / 7) throw Base::FormatException("manifest is truncated");
    manifest.assets_.reserve(assetCount);
    std::string_view previous;
    for (uint32_t i = 0; i < assetCount; ++i) {
        auto bundle = r.Number<uint32_t>();
        std::string_view address = r.Text();
        // Addresses are lookup keys; the one place they name a file (editor simulation) joins them inside
        // its root, so they are not checked one by one here.
        if (bundle >= bundleCount) throw Base::FormatException("manifest asset refers to a missing bundle");
        // Strictly ascending order rules out duplicates as well, so sorted_ can keep its initial
        // true and FindAsset can search without sorting.
        if (address.empty() || (i > 0 && !(previous < address)))
            throw Base::FormatException("manifest assets are not in order");
        previous = address;
        // The addresses stay in the stored bytes: copying them out would touch as much fresh memory again.
        manifest.assets_.push_back(
            {static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(address.data()) - bytes.data()),
             static_cast<uint32_t>(address.size()), bundle});
    }
    std::vector<std::string_view> seen;
    while (r.Remaining() != 0) {
        std::string_view member = r.Text();
        auto size = r.Number<uint32_t>();
        std::span<const uint8_t> value(r.Take(size), size);
        // Refusing repeats, unknown names included, leaves one meaning per member and means
        // ReadDeltas runs at most once per parse.
        if (std::find(seen.begin(), seen.end(), member) != seen.end())
            throw Base::FormatException("manifest member " + std::string(member) + " appears twice");
        seen.push_back(member);
        if (member == SequenceMember) manifest.sequence_ = MemberNumber<uint64_t>(member, value);
        if (member == SignedAtMember) manifest.signedAt_ = MemberNumber<int64_t>(member, value);
        if (member == ExpiresAtMember) manifest.expiresAt_ = MemberNumber<int64_t>(member, value);
        if (member == DeltasMember) manifest.ReadDeltas(value);
    }
    // Hashes the whole stored file, checksum trailer included, while `bytes` still refers to
    // `stored`.
    manifest.contentHash_ = Sha256::Of(bytes);
    // Entry offsets count from the start of the file, so the whole file becomes the address
    // buffer. With a one-letter package name and version and one untagged bundle with a one-letter
    // file name, the first address starts at byte 77: 14 bytes of header, 4 of bundle count, 49 of
    // bundle, 4 of asset count and 6 before the text.
    manifest.addresses_ = std::move(stored);
    return manifest;
}

// Reads the value of one member through a reader of its own, so a bad count cannot run on into the
// members after it. The bundles must already be loaded, as each entry's index is checked against
// them.
void PackageManifest::ReadDeltas(std::span<const uint8_t> member) {
    Reader r(member);
    const auto count = r.Number<uint32_t>();
    // Each entry takes at least 86 bytes, which bounds the reservation by the member's size.
    if (count > r.Remaining() / 86) throw Base::FormatException("manifest deltas are truncated");
    deltas_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        DeltaInfo delta;
        delta.bundle = r.Number<uint32_t>();
        std::memcpy(delta.baseHash.data(), r.Take(32), 32);
        delta.baseSize = r.Number<uint64_t>();
        delta.fileName = r.Text();
        delta.fileSize = r.Number<uint64_t>();
        std::memcpy(delta.fileHash.data(), r.Take(32), 32);
        if (delta.bundle >= bundles_.size())
            throw Base::FormatException("manifest delta refers to a missing bundle");
        if (!IsSafeBundleName(delta.fileName))
            throw Base::FormatException("manifest lists an unsafe delta file name: " +
                                        Quoted(delta.fileName));
        deltas_.push_back(std::move(delta));
    }
    // The count must account for the member's entire length; leftover bytes mean the two disagree.
    if (r.Remaining() != 0) throw Base::FormatException("manifest deltas have trailing bytes");
}

} // namespace PackSys
