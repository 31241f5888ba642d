// The encoder's quantization by reciprocals (src/libjpeg/tolvan_jcdctmgr.c)
// against the library's division, written here as jcdctmgr.c has it: for
// every divisor the reciprocal is given (2..TOLVAN_RECIPROCAL_DIVISORS) and
// every dividend below 2^17, both signs. The quotient of a multiply by a
// reciprocal only grows with the dividend, so equality at both sides of
// every multiple of the divisor is equality everywhere: that check runs on
// every platform (under Valgrind, Wine and qemu too); where the build runs
// its tests natively every dividend is also tried, one by one.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "image/jpeg_library.h"
#include "libjpeg/tolvan_quantize.h"

namespace {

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
