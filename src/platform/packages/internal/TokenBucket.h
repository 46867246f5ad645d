#pragma once
// A token bucket for a download rate cap: bytes may be taken while the bucket is not empty, it refills at
// `rate` bytes per second up to one burst, and a take may leave it in debt, which later time pays off.
// Shared by every transfer of one download; the caller passes the time, so it runs on any clock.
#include <cstdint>

namespace PackSys {

class TokenBucket {
public:
    // 0: no cap.
    void SetRate(int64_t bytesPerSecond, double now);
    int64_t Rate() const { return rate_; }
    bool Limited() const { return rate_ > 0; }

    // Whether bytes may flow at `now`.
    bool HasTokens(double now);
    void Take(uint64_t bytes, double now);

    // A tenth of a second of the rate, at least 16 KiB: smooth, yet a transfer's buffer fits.
    double Burst() const;

private:
    void Refill(double now);

    int64_t rate_ = 0;
    double tokens_ = 0;
    double last_ = 0;
};

} // namespace PackSys
