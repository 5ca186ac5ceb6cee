/*
 * Arithmetic and formatting for Time's seconds and nanoseconds pair. Each operation here that
 * writes a Time goes through Store, which sums in 64 bits, folds whole seconds out of the
 * nanoseconds and clamps seconds to the 32-bit range, so nanoseconds stay within ±999,999,999. The
 * To conversions return float and lose precision on large values, while FormatTo splits the 64-bit
 * TotalNanoseconds with integer arithmetic.
 */
#include "core/Time.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/nString.h"

namespace Bv {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

int32_t SaturateToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Folds whole seconds out of the nanoseconds; the fields may keep different
// signs. Seconds beyond the 32-bit range stick at its ends.
void Store(Time& t, int64_t secs, int64_t nanos)
{
    // Division truncates toward zero. For example, 1 s plus 1,500,000,000 ns becomes 2 s and
    // 500,000,000 ns, while 1 s and -300,000,000 ns stay as they are.
    secs += nanos / kNanosPerSecond;
    nanos %= kNanosPerSecond;
    t.seconds = SaturateToInt32(secs);
    t.nanoseconds = int32_t(nanos);
}

} // namespace

Time& Time::operator=(const Time& other)
{
    // Copying also normalises, so a copied Time never carries unfolded nanoseconds.
    Store(*this, other.seconds, other.nanoseconds);
    return *this;
}

Time Time::FromSeconds(float secs)
{
    if (std::isnan(secs))
        return Time();
    float whole = 0.0f;
    // modf keeps the sign in both parts: -1.25 gives whole -1 and fraction -0.25, stored as -1 s
    // and -250,000,000 ns.
    const float fraction = std::modf(secs, &whole);
    Time t;
    // Clamp before converting: an out-of-range float to int is undefined.
    const double clamped = std::fmax(std::fmin(double(whole), 2147483647.0), -2147483648.0);
    Store(t, int64_t(clamped), int64_t(double(fraction) * 1e9));
    return t;
}

Time& Time::Normalize()
{
    Store(*this, seconds, nanoseconds);
    return *this;
}

Time& Time::operator+=(const Time& other)
{
    Store(*this, int64_t(seconds) + other.seconds, int64_t(nanoseconds) + other.nanoseconds);
    return *this;
}

Time& Time::operator-=(const Time& other)
{
    Store(*this, int64_t(seconds) - other.seconds, int64_t(nanoseconds) - other.nanoseconds);
    return *this;
}

float Time::ToNanoseconds() const
{
    return float(seconds) * 1e9f + float(nanoseconds);
}

float Time::ToMilliseconds() const
{
    return float(nanoseconds) * 1e-6f + float(seconds) * 1000.0f;
}

float Time::ToSeconds() const
{
    return float(nanoseconds) * 1e-9f + float(seconds);
}

float Time::ToMinutes() const
{
    return ToSeconds() * (1.0f / 60.0f);
}

float Time::ToHours() const
{
    return ToMinutes() * (1.0f / 60.0f);
}

float Time::ToDays() const
{
    return ToHours() * (1.0f / 24.0f);
}

int Time::FormatTo(char* out, size_t size) const
{
    // Whole 64-bit arithmetic: milliseconds no longer fit 32 bits after 24.8 days.
    const int64_t total = TotalNanoseconds();
    const int64_t wholeSeconds = total / kNanosPerSecond;
    // Example: 3,723,456,000,000 ns gives 3723 whole seconds and 456 ms, printed as 01:02:03:456.
    const int millis = int((total / 1000000) % 1000);
    const int secs = int(wholeSeconds % 60);
    const int minutes = int((wholeSeconds / 60) % 60);
    const int hours = int((wholeSeconds / 3600) % 60);
    const int written = snprintf(out, size, "%02d:%02d:%02d:%03d", hours, minutes, secs, millis);
    if (written < 0)
        return 0;
    // Returns the characters actually stored: the full length, size - 1 when snprintf truncated,
    // or 0 for a zero size or an error.
    return size == 0 ? 0 : (size_t(written) < size ? written : int(size - 1));
}

nString Time::Format() const
{
    char text[64];
    FormatTo(text, sizeof(text));
    return nString(text);
}

} // namespace Bv
