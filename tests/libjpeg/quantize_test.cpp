// The encoder's quantization by reciprocals (src/libjpeg/tolvan_jcdctmgr.c)
// against the library's division, written here as jcdctmgr.c has it: for
// every divisor the reciprocal is given (2..TOLVAN_RECIPROCAL_DIVISORS) and
// every dividend below 2^17, both signs. The quotient of a multiply by a
// reciprocal only grows with the dividend, so equality at both sides of
// every multiple of the divisor is equality everywhere: that check runs on
// every platform (under Valgrind, Wine and qemu too); where the build runs
// its tests natively every dividend is also tried, one by one. The SIMD
// forms (src/libjpeg/tolvan_simd_*.c), each instruction set this
// processor runs called directly, are held to the same quotients on the
// same blocks, and must decline exactly the blocks with a dividend the
// reciprocal does not reach.
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "image/jpeg_library.h"
#include "libjpeg/tolvan_quantize.h"
#include "simd_variants.h"

namespace {

const std::vector<SimdVariant> variants = runnable_simd_variants();

// Whether the block has a dividend (magnitude plus half) the reciprocal
// does not take.
bool beyond_the_reciprocal(const tolvan_quantizer &q, const int *block)
{
    for (int i = 0; i < DCTSIZE2; ++i) {
        int64_t magnitude = block[i] < 0 ? -int64_t{block[i]} : int64_t{block[i]};
        if (magnitude + q.half[i] >= TOLVAN_RECIPROCAL_DIVIDENDS)
            return true;
    }
    return false;
}

// Each SIMD form on BLOCK against the C routine's OUT; where a form
// declines it must be a block the reciprocal does not reach. Returns
// whether all agreed (reporting the first disagreement).
bool simd_agrees(const tolvan_quantizer &q, const int *block, const JCOEF *out)
{
    for (const SimdVariant &variant : variants) {
        JCOEF got[DCTSIZE2];
        if (variant.quantize(&q, block, got)) {
            if (std::memcmp(got, out, sizeof(got)) != 0) {
                ADD_FAILURE() << variant.isa << " differs from the C routine on block starting " << block[0];
                return false;
            }
        } else if (!beyond_the_reciprocal(q, block)) {
            ADD_FAILURE() << variant.isa << " declined a block the reciprocal takes, starting " << block[0];
            return false;
        }
    }
    return true;
}

// jcdctmgr.c's forward_DCT, for one coefficient.
JCOEF library_quantize(int temp, int qval)
{
    if (temp < 0) {
        temp = -temp;
        temp += qval >> 1;
        if (temp >= qval) temp /= qval; else temp = 0;
        temp = -temp;
    } else {
        temp += qval >> 1;
        if (temp >= qval) temp /= qval; else temp = 0;
    }
    return static_cast<JCOEF>(temp);
}

// A quantizer whose 64 divisors are all D.
tolvan_quantizer quantizer_for(int d)
{
    std::vector<int> divisors(DCTSIZE2, d);
    tolvan_quantizer q{};
    EXPECT_TRUE(tolvan_quantizer_prepare(&q, divisors.data())) << "divisor " << d;
    return q;
}

// Quantizes the coefficients in blocks of 64 and compares each with the
// library's quotient; returns how many differ (reporting the first).
int count_differences(const tolvan_quantizer &q, int d, const std::vector<int> &coefficients)
{
    int differences = 0;
    int block[DCTSIZE2];
    JCOEF out[DCTSIZE2];
    for (size_t start = 0; start < coefficients.size(); start += DCTSIZE2) {
        size_t n = std::min<size_t>(DCTSIZE2, coefficients.size() - start);
        for (size_t i = 0; i < DCTSIZE2; ++i) {
            block[i] = i < n ? coefficients[start + i] : 0;
        }
        tolvan_quantize_block(&q, block, out);
        if (!simd_agrees(q, block, out))
            ++differences;
        for (size_t i = 0; i < n; ++i) {
            JCOEF want = library_quantize(block[i], d);
            if (out[i] != want && differences++ == 0) {
                ADD_FAILURE() << "divisor " << d << ", coefficient " << block[i] << ": " << out[i]
                              << " instead of " << want;
            }
        }
    }
    return differences;
}

constexpr int least_divided = static_cast<int>(TOLVAN_RECIPROCAL_DIVIDENDS);

TEST(Quantize, EqualsTheDivisionAtEveryMultipleOfEveryDivisor)
{
    for (int d = 2; d <= TOLVAN_RECIPROCAL_DIVISORS; ++d) {
        const int half = d >> 1;
        tolvan_quantizer q = quantizer_for(d);
        std::vector<int> coefficients;
        // Dividends (coefficient + half) just below and at each multiple,
        // the last one the reciprocal takes, and the first ones divided.
        for (int m = d; m - 1 < least_divided + 2 * d; m += d) {
            for (int dividend : {m - 1, m}) {
                if (dividend >= half) {
                    coefficients.push_back(dividend - half);
                    coefficients.push_back(-(dividend - half));
                }
            }
        }
        for (int dividend : {least_divided - 1, least_divided, 1 << 24, (1 << 30) + 12345}) {
            coefficients.push_back(dividend - half);
            coefficients.push_back(-(dividend - half));
        }
        ASSERT_EQ(count_differences(q, d, coefficients), 0);
    }
}

#ifdef TOLVAN_EXHAUSTIVE_TESTS
// Every dividend from the least (half the divisor) up, in blocks of 64
// alternately positive and negative; the library's quotient is counted
// along (it steps by one at each multiple of the divisor), as dividing
// two thousand million times would take most of a minute.
TEST(Quantize, EqualsTheDivisionOnEveryDividend)
{
    for (int d = 2; d <= TOLVAN_RECIPROCAL_DIVISORS; ++d) {
        const int half = d >> 1;
        tolvan_quantizer q = quantizer_for(d);
        int block[DCTSIZE2];
        JCOEF want[DCTSIZE2];
        JCOEF out[DCTSIZE2];
        int quotient = half / d, remainder = half % d;
        for (int dividend = half; dividend < least_divided;) {
            int n = 0;
            for (; n < DCTSIZE2 && dividend < least_divided; n += 2, ++dividend) {
                block[n] = dividend - half;
                block[n + 1] = half - dividend;
                want[n] = static_cast<JCOEF>(quotient);
                want[n + 1] = static_cast<JCOEF>(-quotient);
                if (++remainder == d) {
                    remainder = 0;
                    ++quotient;
                }
            }
            tolvan_quantize_block(&q, block, out);
            ASSERT_TRUE(simd_agrees(q, block, out)) << "divisor " << d;
            for (int i = 0; i < n; ++i) {
                if (out[i] != want[i]) {
                    ASSERT_EQ(out[i], library_quantize(block[i], d)) << "divisor " << d << ", coefficient " << block[i];
                    FAIL() << "the test's count is wrong at divisor " << d << ", coefficient " << block[i];
                }
            }
        }
    }
}
#endif

// Blocks of mixed divisors, as real tables give, with dividends on both
// sides of the reciprocal's reach and the extremes of int: the SIMD forms
// take a block only when all of it is in reach, and where they decline it
// the C routine's quotient stands.
TEST(Quantize, SimdDeclinesExactlyTheBlocksBeyondTheReciprocal)
{
    if (variants.empty())
        GTEST_SKIP() << "no SIMD routines on this target";
    std::mt19937 random(17);
    std::uniform_int_distribution<int> divisor(2, TOLVAN_RECIPROCAL_DIVISORS), pick(0, 63);
    std::uniform_int_distribution<int> in_reach(-(least_divided - 4097), least_divided - 4097);
    const int extremes[] = {least_divided, -least_divided, std::numeric_limits<int>::max(),
                            std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1, 1 << 30};
    int declined = 0;
    for (int n = 0; n < 20000; ++n) {
        std::vector<int> divisors(DCTSIZE2);
        for (int &d : divisors)
            d = divisor(random);
        tolvan_quantizer q{};
        ASSERT_TRUE(tolvan_quantizer_prepare(&q, divisors.data()));
        int block[DCTSIZE2];
        for (int &c : block)
            c = in_reach(random);
        // Every other block gets one coefficient out of reach, or at the
        // last value in reach, at a random place.
        int at = pick(random);
        if (n % 4 == 1)
            block[at] = extremes[(n / 4) % std::size(extremes)];
        else if (n % 4 == 3)
            block[at] = (n & 8 ? -1 : 1) * (least_divided - 1 - static_cast<int>(q.half[at]));
        JCOEF out[DCTSIZE2];
        tolvan_quantize_block(&q, block, out);
        ASSERT_TRUE(simd_agrees(q, block, out)) << "block " << n;
        declined += beyond_the_reciprocal(q, block);
    }
    EXPECT_GT(declined, 0);
}

// Divisors outside the proven range are refused, so the component keeps
// the library's division.
TEST(Quantize, RefusesDivisorsOutsideTheRange)
{
    for (int d : {-8, 0, 1, TOLVAN_RECIPROCAL_DIVISORS + 1, 32767 << 4}) {
        std::vector<int> divisors(DCTSIZE2, 16);
        divisors[63] = d;
        tolvan_quantizer q{};
        EXPECT_FALSE(tolvan_quantizer_prepare(&q, divisors.data())) << "divisor " << d;
    }
}

}  // namespace
