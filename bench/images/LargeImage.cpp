#include "platform/hotupdate/Registration.h"

// Stored in the file, so the image really is this large.
extern "C" __attribute__((visibility("default"), used)) const unsigned char kBenchPayload[20 << 20] = {1};

KX_HOTUPDATE_ENTRY(types) {
    static_cast<void>(types);
}
