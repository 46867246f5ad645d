#include "platform/packages/internal/TokenBucket.h"

#include <algorithm>

namespace PackSys {

void TokenBucket::SetRate(int64_t bytesPerSecond, double now) {
    Refill(now);
    const bool wasLimited = Limited();
    rate_ = std::max<int64_t>(0, bytesPerSecond);
    last_ = now;
    // A new cap starts with one burst; a changed one keeps what it had, up to the new burst.
    tokens_ = wasLimited ? std::min(tokens_, Burst()) : Burst();
}

double TokenBucket::Burst() const {
    return std::max(static_cast<double>(rate_) / 10.0, 16384.0);
}

void TokenBucket::Refill(double now) {
    if (rate_ > 0 && now > last_) tokens_ = std::min(Burst(), tokens_ + (now - last_) * static_cast<double>(rate_));
    last_ = std::max(last_, now);
}

bool TokenBucket::HasTokens(double now) {
    if (rate_ <= 0) return true;
    Refill(now);
    return tokens_ > 0;
}

void TokenBucket::Take(uint64_t bytes, double now) {
    if (rate_ <= 0) return;
    Refill(now);
    tokens_ -= static_cast<double>(bytes);
}

} // namespace PackSys
