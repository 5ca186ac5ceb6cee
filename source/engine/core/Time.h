#pragma once

#include <cstddef>
#include <cstdint>

class nString;

namespace Bv {

// A time value of the platform clock: whole seconds and nanoseconds, kept
// normalised so that |nanoseconds| < 1,000,000,000. The two fields may carry
// different signs ({1, -500000000} is half a second).
struct Time
{
    int32_t seconds = 0;
    int32_t nanoseconds = 0;

    Time() = default;
    explicit Time(int32_t wholeSeconds) : seconds(wholeSeconds) {}
    Time(int32_t secs, int32_t nanos) : seconds(secs), nanoseconds(nanos) { Normalize(); }
    Time(const Time& other) = default;
    Time& operator=(const Time& other);

    static Time FromNanoseconds(int32_t nanos) { return Time(0, nanos); }
    static Time FromSeconds(float secs);
    static Time TenMilliseconds() { return Time(0, 10000000); }

    Time& Normalize();

    Time& operator+=(const Time& other);
    Time& operator-=(const Time& other);
    Time operator+(const Time& other) const { Time t(*this); t += other; return t; }
    Time operator-(const Time& other) const { Time t(*this); t -= other; return t; }

    // Compared by the whole value, so mixed-sign fields compare correctly.
    bool operator==(const Time& other) const { return TotalNanoseconds() == other.TotalNanoseconds(); }
    bool operator!=(const Time& other) const { return !(*this == other); }
    bool operator<(const Time& other) const { return TotalNanoseconds() < other.TotalNanoseconds(); }
    bool operator>(const Time& other) const { return TotalNanoseconds() > other.TotalNanoseconds(); }
    bool operator<=(const Time& other) const { return TotalNanoseconds() <= other.TotalNanoseconds(); }
    bool operator>=(const Time& other) const { return TotalNanoseconds() >= other.TotalNanoseconds(); }

    int64_t TotalNanoseconds() const { return int64_t(seconds) * 1000000000 + nanoseconds; }

    float ToNanoseconds() const;
    float ToMilliseconds() const;
    float ToSeconds() const;
    float ToMinutes() const;
    float ToHours() const;
    float ToDays() const;

    // "hh:mm:ss:mmm"; the hours wrap at 60, as every log reader expects.
    nString Format() const;
    // The same text into a caller's buffer, without allocating (the file log
    // stamps its lines with it). Returns the number of characters written.
    int FormatTo(char* out, size_t size) const;
};

} // namespace Bv
