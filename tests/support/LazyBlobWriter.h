#pragma once
// Writes lazy config-table blobs for test data only: a 20-byte index record per key, then one gzip
// stream per group, in the order given.
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/zip/Gzip.h"

namespace ConfigTest {

struct LazyRecord {
    std::int32_t key;
    std::vector<std::uint8_t> payload;
};

class LazyBlobWriter {
public:
    // A group of records: their payloads concatenated and compressed as one gzip stream.
    LazyBlobWriter& Group(const std::vector<LazyRecord>& records) {
        std::vector<std::uint8_t> plain;
        const auto groupOffset = static_cast<std::int32_t>(data_.size());
        for (const auto& r : records) {
            index_.push_back({r.key, groupOffset, 0, static_cast<std::int32_t>(plain.size()),
                              static_cast<std::int32_t>(r.payload.size())});
            plain.insert(plain.end(), r.payload.begin(), r.payload.end());
        }
        const auto compressed = Gzip::Compress(plain);
        for (std::size_t i = index_.size() - records.size(); i < index_.size(); ++i)
            index_[i].groupLength = static_cast<std::int32_t>(compressed.size());
        data_.insert(data_.end(), compressed.begin(), compressed.end());
        return *this;
    }

    std::vector<std::uint8_t> Blob() const {
        std::vector<std::uint8_t> blob;
        Put(blob, static_cast<std::int32_t>(index_.size() * 20));
        for (const auto& r : index_) {
            Put(blob, r.key);
            Put(blob, r.groupOffset);
            Put(blob, r.groupLength);
            Put(blob, r.valueOffset);
            Put(blob, r.valueLength);
        }
        blob.insert(blob.end(), data_.begin(), data_.end());
        return blob;
    }

    static void Put(std::vector<std::uint8_t>& out, std::int32_t v) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }

private:
    struct IndexRecord {
        std::int32_t key, groupOffset, groupLength, valueOffset, valueLength;
    };
    std::vector<IndexRecord> index_;
    std::vector<std::uint8_t> data_;
};

} // namespace ConfigTest
