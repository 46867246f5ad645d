/*
 * Inflates a stored manifest within a limit set by its stored size, falling back to the stored
 * bytes when that throws.
 */
#include "packaging/UnCompressService.h"

#include "platform/zip/Gzip.h"
#include "platform/base/Format.h"
#include "platform/engine/log/Debug.h"

std::vector<uint8_t> UnCompressService::RestoreManifest(const std::vector<uint8_t>& fileData) {
    try {
        // 1000 stored bytes may grow to 128000; from 512 KiB stored, the absolute 64 MiB limit
        // applies.
        std::vector<uint8_t> result = Gzip::Decompress(fileData, RestoredLimit(fileData.size()));
        Engine::Debug::Log(Base::Format("清单文件解压缩完成，压缩大小: {0}, 解压后大小: {1}", fileData.size(),
                                        result.size()));
        return result;
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("解压缩清单文件失败: ") + e.what());
        return fileData;
    }
}
