/*
 * Opens bundle files at once or as a request, passing the path, the CRC and a fixed offset to the
 * bundle loader. Both loads ask `GetFileOffset`, so they cannot disagree on where the data starts.
 */
#include "launcher/FileOffsetDecryption.h"

#include "packaging/PackageDescription.h"
#include "platform/base/Errors.h"

std::uint64_t FileOffsetDecryption::GetFileOffset() {
    // Must equal the offset the bundles were written with, or the loader starts reading at the
    // wrong byte.
    return PackageDescription::DefaultBundleOffset;
}

std::shared_ptr<PackSys::AssetBundle>
FileOffsetDecryption::LoadAssetBundle(const PackSys::DecryptFileInfo& fileInfo) {
    return PackSys::AssetBundle::LoadFromFile(fileInfo.FileLoadPath, fileInfo.FileLoadCRC, GetFileOffset());
}

std::shared_ptr<PackSys::AssetBundleCreateRequest>
FileOffsetDecryption::LoadAssetBundleAsync(const PackSys::DecryptFileInfo& fileInfo) {
    return PackSys::AssetBundle::LoadFromFileAsync(fileInfo.FileLoadPath, fileInfo.FileLoadCRC,
                                                   GetFileOffset());
}

std::shared_ptr<PackSys::AssetBundle>
FileOffsetDecryption::LoadAssetBundleFallback(const PackSys::DecryptFileInfo&) {
    throw Base::NotImplementedException("FileOffsetDecryption: fallback bundle load");
}
