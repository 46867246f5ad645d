/*
 * Compresses a manifest through Gzip::Compress and logs both sizes; BuildPackage signs and
 * publishes whatever comes back, so after a caught failure that is the plain manifest.
 */
#include "packaging/CompressService.h"

#include "platform/zip/Gzip.h"
#include "platform/base/Format.h"
#include "platform/engine/log/Debug.h"

std::vector<uint8_t> CompressService::ProcessManifest(const std::vector<uint8_t>& fileData) {
    try {
        std::vector<uint8_t> result = Gzip::Compress(fileData);
        Engine::Debug::Log(
            Base::Format("清单文件压缩完成，原始大小: {0}, 压缩后大小: {1}", fileData.size(), result.size()));
        return result;
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("压缩清单文件失败: ") + e.what());
        return fileData;
    }
}
