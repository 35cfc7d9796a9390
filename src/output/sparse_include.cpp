// SPDX-License-Identifier: MIT
// The sparse include file.
#include "sparse_include.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outputs.h"
#include "report.h"

namespace {

// The characters of "%i," for v: its digits, a minus sign when negative,
// and the comma.
constexpr int decimal_chars(long long v)
{
    int n = v < 0 ? 2 : 1;
    do {
        ++n;
        v /= 10;
    } while (v != 0);
    return n;
}

// The room each piece of a line takes at its widest, from the widest value
// it holds; a line is given the room of its widest form, and checked after
// it is written (fits).
// A bound "%4i,": a column, right-aligned in four characters.
constexpr int bound_chars = std::max(5, decimal_chars(table_columns - 1));
// The two bounds of a line of the int layout and the space after them.
constexpr int bounds_chars = 2 * bound_chars + 1;
// A value: "0x%08X," for a mantissa; for an exponent "%i," of its negation,
// from -2147483647 to 2147483648.
constexpr int value_chars = std::max({11, decimal_chars(-static_cast<long long>(INT32_MAX)),
                                      decimal_chars(-static_cast<long long>(INT32_MIN))});
// A line of the compact rows' array, "{%i,%i,%i,0},\n": two bounds, then a
// start less a bound, which lies between -8191 and the number of values.
constexpr int offset_chars =
    std::max(decimal_chars(-(table_columns - 1)), decimal_chars(computed_rows * max_window_columns));
constexpr int compact_row_chars = 1 + 2 * bound_chars + offset_chars + 4;
// The rows' array's opening, less its array's name.
constexpr char rows_opening[] = "};\nconst int16_t %s%s[%d][4] = {\n";
constexpr int rows_opening_chars = sizeof rows_opening + decimal_chars(computed_rows);
// The closing "};\n".
constexpr int closing_chars = 3;

// The text gathered for one include file, output text_output, written
// whenever what comes next might not fit, and at the closing: a few large
// writes, from a buffer of a few pages.
char text[1 << 14];
std::size_t used = 0;
int text_output = -1;
std::size_t reserved = 0; // the end of the room last reserved in text

// Writes the gathered text; false (recorded) on failure.
bool write_gathered()
{
    const std::size_t n = used;
    used = 0;
    return n == 0 || write_output(text_output, text, n);
}

// Room for at least n more characters of output's text, reserved for what
// is written next (fits checks it); false (recorded) if the text gathered
// had to be written and that failed.
bool make_room(int output, std::size_t n)
{
    bool ok = true;
    if (output != text_output || used + n > sizeof text)
        ok = write_gathered();
    text_output = output;
    reserved = used + n;
    return ok;
}

// Checks that the text up to end, just written, took at most the room
// reserved for it.  Every room above is its text's widest form, so this
// never fails unless one of them is counted wrong, which would let a line
// run past the buffer: the run stops there, by abort().  On POSIX its
// SIGABRT comes from the process itself, not the kernel, so the interrupt
// handling takes it for an interrupt (interrupts.h): the run's own files
// are removed and it ends by SIGABRT (or, were it to come during a hold,
// abort() ends it by its default, with no clean-up).  On Windows abort()
// is no interrupt: the run ends with no clean-up, and the next run in the
// folder sweeps what it left.
void fits(const char* end)
{
    if (end <= text + reserved)
        return;
    say_failure("cannot write an include file: %d characters written past the room reserved",
                static_cast<int>(end - (text + reserved)));
    std::abort();
}

// x with its eight bytes in the reverse order (compilers make this one
// instruction).
constexpr std::uint64_t byte_swapped(std::uint64_t x)
{
    x = (x & 0x00000000FFFFFFFFu) << 32 | (x & 0xFFFFFFFF00000000u) >> 32;
    x = (x & 0x0000FFFF0000FFFFu) << 16 | (x & 0xFFFF0000FFFF0000u) >> 16;
    return (x & 0x00FF00FF00FF00FFu) << 8 | (x & 0xFF00FF00FF00FF00u) >> 8;
}

// Appends "0x%08X,": the entry's 32 bits as eight upper-case hex digits.
char* put_hex(char* out, std::uint32_t v)
{
    // All eight digits at once in a 64-bit word: first each nibble of v
    // into a byte of its own, the most significant nibble in the most
    // significant byte (halves, then bytes, then nibbles spread apart).
    std::uint64_t x = v;
    x = (x | x << 16) & 0x0000FFFF0000FFFFu;
    x = (x | x << 8) & 0x00FF00FF00FF00FFu;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Fu;
    // Then each nibble n to its digit: '0' + n, and 7 more from 10 on
    // ('A' is '0' + 17); n + 6 carries into bit 4 exactly when n >= 10.
    const std::uint64_t from_ten = ((x + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
    x += 0x3030303030303030u + 7 * from_ten;
    // The most significant digit goes first: the word's bytes in memory are
    // in that order on a big-endian host, reversed on a little-endian one.
    if constexpr (std::endian::native == std::endian::little)
        x = byte_swapped(x);
    out[0] = '0';
    out[1] = 'x';
    std::memcpy(out + 2, &x, 8);
    out[10] = ',';
    return out + 11;
}

// Appends "%4i,": a row bound, right-aligned in four characters.
char* put_bound(char* out, int v)
{
    if (v < 0 || v > 9999) // never a column; printf for the general case
        return out + std::snprintf(out, 16, "%4i,", v);
    out[0] = v >= 1000 ? static_cast<char>('0' + v / 1000) : ' ';
    out[1] = v >= 100 ? static_cast<char>('0' + v / 100 % 10) : ' ';
    out[2] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ';
    out[3] = static_cast<char>('0' + v % 10);
    out[4] = ',';
    return out + 5;
}

// "%i," of each number from 0 to 99: its characters, padded to four, and
// how many of them count.
struct small_decimal {
    char text[4];
    int length;
};
constexpr auto small_decimals = [] {
    struct {
        small_decimal of[100];
    } t{};
    for (int v = 0; v < 100; ++v) {
        small_decimal& d = t.of[v];
        const int tens = v / 10, ones = v % 10;
        d.text[0] = static_cast<char>('0' + (tens ? tens : ones));
        d.text[1] = tens ? static_cast<char>('0' + ones) : ',';
        d.text[2] = tens ? ',' : '\0';
        d.length = tens ? 3 : 2;
    }
    return t;
}();

// Appends "%i,": v in decimal, no padding, a minus sign when negative.
// Inlined where the shift counts are written, which a call per value
// would make 6% dearer in a whole run.
[[gnu::always_inline]] inline char* put_decimal(char* out, long long v)
{
    // The shift counts, 0 to 32, from the table: four characters copied at
    // once (the line has room for them; those past the length are written
    // over next).
    if (v >= 0 && v < 100) {
        const small_decimal& d = small_decimals.of[v];
        std::memcpy(out, d.text, 4);
        return out + d.length;
    }
    // Modulo 2^64, the negation is exact for every v, the smallest included.
    const auto bits = static_cast<unsigned long long>(v);
    unsigned long long magnitude = v < 0 ? 0ull - bits : bits;
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (v < 0)
        *out++ = '-';
    while (n > 0)
        *out++ = digits[--n];
    *out++ = ',';
    return out;
}

} // namespace

// The stretch of a row under kind's listing rule, from its columns
// [span.begin, span.end) only, whose entries are values[0], values[1], ...
stretch find_stretch(const std::int32_t* values, column_span span, include_kind kind)
{
    // A mantissa is listed when positive, an exponent when above -32 (the
    // doubling limit).  An overflow marker (INT32_MIN) is neither.
    const std::int32_t threshold = kind == include_kind::mantissa ? 0 : -max_doublings;
    // The first listed column from the left, the last from the right.
    const int n = span.end - span.begin;
    int first = 0;
    while (first < n && values[first] <= threshold)
        ++first;
    if (first == n) // none is listed
        return {table_columns - 1, 0};
    int last = n - 1;
    while (values[last] <= threshold)
        --last;
    return {span.begin + first, span.begin + last};
}

int listed_values(stretch s) { return s.first <= s.last ? s.last - s.first + 1 : 0; }

int line_elements(stretch s) { return 2 + listed_values(s); }

int array_elements(const stretch rows[computed_rows], layout l)
{
    int elements = 0;
    for (int r = 0; r < computed_rows; ++r)
        elements += l == layout::int_arrays ? line_elements(rows[r]) : listed_values(rows[r]);
    return elements;
}

const char* element_type(include_kind kind, layout l)
{
    // Each set's mantissas first, then its exponents.
    return described(l).element_types[kind == include_kind::mantissa ? 0 : 1];
}

// Begins the include file with its opening; whatever an earlier file that
// was never closed left gathered is dropped.
bool write_include_opening(int output, const char* array_name, include_kind kind, layout l)
{
    used = 0;
    text_output = output;
    const char* before = l == layout::int_arrays ? "\n" : "#include <stdint.h>\n\n";
    const int n =
        std::snprintf(text, sizeof text, "%sconst %s %s[] = {\n", before, element_type(kind, l), array_name);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text)
        return false;
    used = static_cast<std::size_t>(n);
    return true;
}

// Appends the line of a row: "%4i,%4i, " with the stretch's bounds, each
// value from first to last, then "\n".  The values are formatted by hand:
// printf would cost more than the whole table evaluation.
bool write_include_line(int output, const std::int32_t* values, column_span span, stretch s,
                        include_kind kind, layout l)
{
    char* out;
    if (l == layout::int_arrays) {
        if (!make_room(output, bounds_chars))
            return false;
        out = put_bound(put_bound(text + used, s.first), s.last);
        *out++ = ' ';
        fits(out);
        used = static_cast<std::size_t>(out - text);
    }
    // The values, in as many batches as the text takes.
    const int listed = listed_values(s);
    const std::int32_t* v = values + (s.first - span.begin);
    for (int k = 0; k < listed;) {
        if (!make_room(output, value_chars))
            return false;
        const int room = static_cast<int>((sizeof text - used) / value_chars);
        const int batch = listed - k < room ? listed - k : room;
        reserved = used + static_cast<std::size_t>(batch) * value_chars;
        out = text + used;
        if (kind == include_kind::mantissa) {
            for (int i = k; i < k + batch; ++i)
                out = put_hex(out, static_cast<std::uint32_t>(v[i]));
        } else { // the shift counts; widened so that any int32 negates
            for (int i = k; i < k + batch; ++i)
                out = put_decimal(out, -static_cast<long long>(v[i]));
        }
        fits(out);
        used = static_cast<std::size_t>(out - text);
        k += batch;
    }
    if (!make_room(output, 1))
        return false;
    text[used++] = '\n';
    return true;
}

// Compact layout: ends the values' array and appends the rows' array.
// Row r's values start after those of the rows before it, counted here
// from their stretches as the lines were written.
bool write_compact_rows(int output, const char* array_name, const stretch stretches[computed_rows])
{
    // Every bound is a column, and every start at most the number of
    // values, so that each, and a start less a bound, fits in 16 bits.
    static_assert(table_columns - 1 <= 32767 && computed_rows * max_window_columns <= 32767);
    const char* rows = described(layout::compact).rows_suffix;
    if (!make_room(output, rows_opening_chars + std::strlen(array_name) + std::strlen(rows)))
        return false;
    const int n = std::snprintf(text + used, sizeof text - used, rows_opening, array_name, rows, computed_rows);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text - used)
        return false;
    fits(text + used + n);
    used += static_cast<std::size_t>(n);
    int start = 0; // where row r's values start
    for (int r = 0; r < computed_rows; ++r) {
        if (!make_room(output, compact_row_chars))
            return false;
        char* out = text + used;
        *out++ = '{';
        out = put_decimal(out, stretches[r].first);
        out = put_decimal(out, stretches[r].last);
        out = put_decimal(out, start - stretches[r].first);
        *out++ = '0';
        *out++ = '}';
        *out++ = ',';
        *out++ = '\n';
        fits(out);
        used = static_cast<std::size_t>(out - text);
        start += listed_values(stretches[r]);
    }
    return true;
}

// Ends the file with its closing and writes what is gathered.
bool write_include_closing(int output)
{
    if (!make_room(output, closing_chars))
        return false;
    std::memcpy(text + used, "};\n", closing_chars);
    used += closing_chars;
    return write_gathered();
}
