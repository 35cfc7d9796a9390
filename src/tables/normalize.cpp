// SPDX-License-Identifier: MIT
// The mantissa-exponent normaliser.
#include "tables.h"

#include <bit>
#include <cmath>
#include <cstdint>

std::int32_t truncate_to_int32(double d)
{
    // The truncation fits exactly when -2^31 - 1 < d < 2^31; both bounds are
    // exact doubles.  NaN fails both comparisons.  Testing first keeps the
    // conversion itself defined.
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return overflow_marker;
    return static_cast<std::int32_t>(d);
}

namespace {

// 2^k for 0 <= k <= 33, exactly: the double with biased exponent 1023 + k
// and a zero fraction, made from its bits.
double power_of_two(int k)
{
    return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52);
}

// u * 2^k, the very double that k successive doublings u + u give.
// Multiplying by a power of two is exact whenever the product is neither
// beyond the double range nor below the smallest subnormal: it only adds
// k to the exponent (a subnormal u gains significant bits it already had).
// Here |u| < 2^32 and k <= 33, far from both limits; so it is also the
// double ldexp(u, k) gives.
double doubled(double u, int k) { return u * power_of_two(k); }

// floor(log2(u)) for a positive finite u: its unbiased binary exponent,
// read from the bits for a normal number (as ilogb gives it); a subnormal
// one, which no table entry is, goes to ilogb itself.
int binary_exponent(double u)
{
    const int biased = static_cast<int>(std::bit_cast<std::uint64_t>(u) >> 52); // the sign bit is 0
    return biased != 0 ? biased - 1023 : std::ilogb(u);
}

} // namespace

// The rule: M = trunc(u + 0.5); while M < 32767, set u = u + u, M =
// trunc(u + 0.5) and E = E - 1, stopping after the 32nd doubling (E = -32).
// Instead of looping, the number of doublings is found from u's binary
// exponent; each result is computed with exactly the operations the loop
// would use for its last step.
mantissa_exponent normalize_entry(double u)
{
    const std::int32_t m0 = truncate_to_int32(u + 0.5);
    if (m0 >= 32767)
        return {m0, 0};
    // u + 0.5 >= 2^31 (or NaN): every doubling stays out of range.
    if (m0 == overflow_marker)
        return {overflow_marker, -max_doublings};

    if (u > 0) {
        // With 2^e <= u < 2^(e+1), u * 2^(14-e) lies in [2^14, 2^15): its
        // mantissa is 32767 or more only near 2^15, and one doubling more
        // always is (at least 2^15).  Fewer doublings round to at most 2^14.
        // So the loop stops after 14 - e or 15 - e doublings, and after one
        // at least (u >= 2^14 here reaches 32768 after the first).  Past 31
        // doublings it stops at the 32nd, whatever the mantissa.
        // Both candidates lie in (0, 2^17): they convert to int32 exactly,
        // with no range check.
        const int e = binary_exponent(u);
        const int k = e <= 13 ? 14 - e : 1;
        if (k < max_doublings) {
            const auto m = static_cast<std::int32_t>(doubled(u, k) + 0.5);
            if (m >= 32767)
                return {m, -k};
            return {static_cast<std::int32_t>(doubled(u, k + 1) + 0.5), -(k + 1)};
        }
    }
    // u == 0 and negative u never reach 32767: the loop runs all 32
    // doublings, as it does for the smallest positive u.
    return {truncate_to_int32(doubled(u, max_doublings) + 0.5), -max_doublings};
}
