/*
 * tolvan_jchuff.c: TOLVAN's Huffman entropy encoder for libjpeg 9f, built
 * into the module's library in place of the tarball's jchuff.c. It includes
 * the tarball's jchuff.c unchanged, so the tables, the progressive and
 * statistics-gathering paths, restarts and the end of a scan are the
 * library's own code; it replaces the MCU encoder of sequential scans.
 *
 * The library passes every code through a 24-bit buffer and writes each
 * whole byte as soon as it has one, checking for 0xFF byte by byte. Here
 * an MCU's codes gather in a 64-bit buffer and leave it four bytes at a
 * time, stored at once when none is 0xFF and the output buffer has room;
 * otherwise, and for the last bytes of the MCU, one by one exactly as the
 * library writes them. At the end of each MCU no more than 7 bits are left
 * over, in the library's own form, so the library's restart markers and
 * final flush work on them unchanged, the output buffer is emptied at the
 * same byte counts, and a suspending destination sees the same MCU
 * retried: the bytes are the library's. Within a block, the coefficients
 * are taken in zig-zag order into a copy and a mask of the non-zero ones,
 * and only the mask's set bits are visited, so the branch the library
 * takes on every coefficient is taken once per non-zero one.
 *
 * The library's initializer stays here as tolvan_ijg_jinit_huff_encoder.
 */

#define jinit_huff_encoder tolvan_ijg_jinit_huff_encoder
#include "jchuff.c"
#undef jinit_huff_encoder

#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define TOLVAN_INLINE __attribute__((always_inline)) inline
#else
#define TOLVAN_INLINE
#endif

EXTERN(void) jinit_huff_encoder JPP((j_compress_ptr cinfo));

/* The bits of an MCU on their way out: COUNT of them, the last one lowest
 * in BUFFER (bits above them are left over from earlier and ignored). */
typedef struct {
  uint64_t buffer;
  int count;
} bit_buffer64;

/* Adds the low SIZE bits of CODE (SIZE 1..16). */
#define PUT_BITS(bits, code, size)  \
  ((bits).buffer = ((bits).buffer << (size)) | \
		   ((uint64_t) (code) & (((uint64_t) 1 << (size)) - 1)), \
   (bits).count += (size))

/* Writes the byte C as the library does: a 0 after a 0xFF. */
#define WRITE_BYTE(state, c)  \
  { int c_ = (c); \
    emit_byte_s(state, c_, return FALSE); \
    if (c_ == 0xFF) \
      emit_byte_s(state, 0, return FALSE); }

/* Writes the four oldest of at least 32 bits. */
LOCAL(boolean)
write_four_bytes (working_state * state, bit_buffer64 * bits)
{
  uint32_t word = (uint32_t) (bits->buffer >> (bits->count - 32));
  uint32_t inverse = ~word;

  bits->count -= 32;
  /* No byte of the word is 0xFF (no byte of the inverse is 0), and there
   * is room for all four without the output buffer filling up. */
  if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) == 0 && state->free_in_buffer > 4) {
    JOCTET *out = state->next_output_byte;
    out[0] = (JOCTET) (word >> 24);
    out[1] = (JOCTET) (word >> 16);
    out[2] = (JOCTET) (word >> 8);
    out[3] = (JOCTET) word;
    state->next_output_byte = out + 4;
    state->free_in_buffer -= 4;
    return TRUE;
  }
  WRITE_BYTE(state, (int) (word >> 24) & 0xFF);
  WRITE_BYTE(state, (int) (word >> 16) & 0xFF);
  WRITE_BYTE(state, (int) (word >> 8) & 0xFF);
  WRITE_BYTE(state, (int) word & 0xFF);
  return TRUE;
}

#define MAKE_ROOM(state, bits)  \
  { if ((bits).count >= 32 && ! write_four_bytes(state, &(bits))) \
      return FALSE; }

/* The number of bits of a magnitude of 1 or more. */
#if defined(__GNUC__) || defined(__clang__)
#define MAGNITUDE_BITS(m)  (32 - __builtin_clz((unsigned int) (m)))
#else
LOCAL(int)
magnitude_bits (int m)
{
  int n = 0;
  do n++; while ((m >>= 1));
  return n;
}
#define MAGNITUDE_BITS(m)  magnitude_bits(m)
#endif

/* The index of the lowest set bit of a non-zero M. (On 32-bit targets
 * the 64-bit builtin is a call into libgcc, which the module must not
 * need: the halves are counted apart.) */
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__LP64__) || defined(_WIN64))
#define LOWEST_BIT(m)  __builtin_ctzll(m)
#elif defined(__GNUC__) || defined(__clang__)
#define LOWEST_BIT(m)  \
  ((uint32_t) (m) != 0 ? __builtin_ctz((uint32_t) (m)) : 32 + __builtin_ctz((uint32_t) ((m) >> 32)))
#else
LOCAL(int)
lowest_bit (uint64_t m)
{
  int n = 0;
  while (! (m & 1)) {
    m >>= 1;
    n++;
  }
  return n;
}
#define LOWEST_BIT(m)  lowest_bit(m)
#endif

/* jpeg_natural_order for 8x8 blocks, known to the compiler: the
 * natural-order position of each coefficient in zig-zag order. */
static const unsigned char zigzag_8x8_order[DCTSIZE2] = {
   0,  1,  8, 16,  9,  2,  3, 10,
  17, 24, 32, 25, 18, 11,  4,  5,
  12, 19, 26, 33, 40, 48, 41, 34,
  27, 20, 13,  6,  7, 14, 21, 28,
  35, 42, 49, 56, 57, 50, 43, 36,
  29, 22, 15, 23, 30, 37, 44, 51,
  58, 59, 52, 45, 38, 31, 39, 46,
  53, 60, 61, 54, 47, 55, 62, 63
};

/* The AC coefficients of an 8x8 BLOCK into ZIGZAG[1..63] in zig-zag
 * order, and the mask of the non-zero ones (bit k for ZIGZAG[k]). The
 * loop is unrolled, so every position is a constant. */
LOCAL(TOLVAN_INLINE uint64_t)
zigzag_8x8 (const JCOEF * block, JCOEF zigzag[])
{
  uint64_t nonzero = 0;
  int k;

#if defined(__clang__)
#pragma clang loop unroll(full)
#elif defined(__GNUC__)
#pragma GCC unroll 63
#endif
  for (k = 1; k < DCTSIZE2; k++) {
    zigzag[k] = block[zigzag_8x8_order[k]];
    nonzero |= (uint64_t) (zigzag[k] != 0) << k;
  }
  return nonzero;
}

/* The library's encode_one_block, into BITS. */
LOCAL(boolean)
encode_block64 (working_state * state, bit_buffer64 * bitsp, JCOEFPTR block, int last_dc_val,
		c_derived_tbl *dctbl, c_derived_tbl *actbl)
{
  bit_buffer64 bits = *bitsp;
  int temp, temp2, nbits, size, r, k, last;
  JCOEF zigzag[DCTSIZE2];
  uint64_t nonzero;
  int Se = state->cinfo->lim_Se;
  int max_coef_bits = state->cinfo->data_precision + 3;
  const int * natural_order = state->cinfo->natural_order;

  /* The DC difference: its magnitude's category, then its bits. */
  temp = block[0] - last_dc_val;
  if (temp == 0) {
    if ((size = dctbl->ehufsi[0]) == 0)
      ERREXIT(state->cinfo, JERR_HUFF_MISSING_CODE);
    PUT_BITS(bits, dctbl->ehufco[0], size);
  } else {
    temp2 = temp;
    if (temp < 0) {
      temp = -temp;
      temp2--;
    }
    nbits = MAGNITUDE_BITS(temp);
    if (nbits > max_coef_bits)
      ERREXIT(state->cinfo, JERR_BAD_DCT_COEF);
    if ((size = dctbl->ehufsi[nbits]) == 0)
      ERREXIT(state->cinfo, JERR_HUFF_MISSING_CODE);
    PUT_BITS(bits, dctbl->ehufco[nbits], size);
    PUT_BITS(bits, (unsigned int) temp2, nbits);
  }
  MAKE_ROOM(state, bits);

  /* The AC coefficients: the library walks them in zig-zag order, a
   * branch on each. Here they are first copied in that order with a mask
   * of the non-zero ones, which has no branch, and then each non-zero one
   * is coded from the mask's next set bit, the run of zeros before it
   * being the distance from the last: the same codes in the same order. */
  if (Se == DCTSIZE2 - 1 && natural_order == jpeg_natural_order)
    nonzero = zigzag_8x8(block, zigzag);
  else {
    nonzero = 0;
    for (k = 1; k <= Se; k++) {
      zigzag[k] = block[natural_order[k]];
      nonzero |= (uint64_t) (zigzag[k] != 0) << k;
    }
  }
  last = 0;
  while (nonzero != 0) {
    k = LOWEST_BIT(nonzero);
    nonzero &= nonzero - 1;
    r = k - last - 1;
    last = k;
    while (r > 15) {
      if ((size = actbl->ehufsi[0xF0]) == 0)
	ERREXIT(state->cinfo, JERR_HUFF_MISSING_CODE);
      PUT_BITS(bits, actbl->ehufco[0xF0], size);
      MAKE_ROOM(state, bits);
      r -= 16;
    }
    temp2 = temp = zigzag[k];
    if (temp < 0) {
      temp = -temp;
      temp2--;
    }
    nbits = MAGNITUDE_BITS(temp);
    if (nbits >= max_coef_bits)
      ERREXIT(state->cinfo, JERR_BAD_DCT_COEF);
    temp = (r << 4) + nbits;
    if ((size = actbl->ehufsi[temp]) == 0)
      ERREXIT(state->cinfo, JERR_HUFF_MISSING_CODE);
    PUT_BITS(bits, actbl->ehufco[temp], size);
    PUT_BITS(bits, (unsigned int) temp2, nbits);
    MAKE_ROOM(state, bits);
  }
  /* Zeros after the last non-zero coefficient: the end of the block. */
  if (last < Se) {
    if ((size = actbl->ehufsi[0]) == 0)
      ERREXIT(state->cinfo, JERR_HUFF_MISSING_CODE);
    PUT_BITS(bits, actbl->ehufco[0], size);
    MAKE_ROOM(state, bits);
  }

  *bitsp = bits;
  return TRUE;
}

/* The library's encode_mcu_huff with the 64-bit buffer. */
METHODDEF(boolean)
tolvan_encode_mcu_huff (j_compress_ptr cinfo, JBLOCKARRAY MCU_data)
{
  huff_entropy_ptr entropy = (huff_entropy_ptr) cinfo->entropy;
  working_state state;
  bit_buffer64 bits;
  int blkn, ci;
  jpeg_component_info * compptr;

  state.next_output_byte = cinfo->dest->next_output_byte;
  state.free_in_buffer = cinfo->dest->free_in_buffer;
  ASSIGN_STATE(state.cur, entropy->saved);
  state.cinfo = cinfo;

  if (cinfo->restart_interval) {
    if (entropy->restarts_to_go == 0)
      if (! emit_restart_s(&state, entropy->next_restart_num))
	return FALSE;
  }

  /* The library's leftover bits (at most 7, left-justified in 24) into
   * the 64-bit buffer. */
  bits.count = state.cur.put_bits;
  bits.buffer = (uint64_t) ((state.cur.put_buffer >> (24 - bits.count)) & ((1 << bits.count) - 1));

  for (blkn = 0; blkn < cinfo->blocks_in_MCU; blkn++) {
    ci = cinfo->MCU_membership[blkn];
    compptr = cinfo->cur_comp_info[ci];
    if (! encode_block64(&state, &bits,
			 MCU_data[blkn][0], state.cur.last_dc_val[ci],
			 entropy->dc_derived_tbls[compptr->dc_tbl_no],
			 entropy->ac_derived_tbls[compptr->ac_tbl_no]))
      return FALSE;
    state.cur.last_dc_val[ci] = MCU_data[blkn][0][0];
  }

  /* Every whole byte out, the rest back in the library's form. */
  while (bits.count >= 8) {
    bits.count -= 8;
    WRITE_BYTE(&state, (int) (bits.buffer >> bits.count) & 0xFF);
  }
  state.cur.put_bits = bits.count;
  state.cur.put_buffer = (INT32) ((bits.buffer & ((1u << bits.count) - 1)) << (24 - bits.count));

  cinfo->dest->next_output_byte = state.next_output_byte;
  cinfo->dest->free_in_buffer = state.free_in_buffer;
  ASSIGN_STATE(entropy->saved, state.cur);

  if (cinfo->restart_interval) {
    if (entropy->restarts_to_go == 0) {
      entropy->restarts_to_go = cinfo->restart_interval;
      entropy->next_restart_num++;
      entropy->next_restart_num &= 7;
    }
    entropy->restarts_to_go--;
  }

  return TRUE;
}

/* The library's start_pass, then this file's MCU encoder in place of the
 * library's sequential one. */
METHODDEF(void)
tolvan_start_pass_huff (j_compress_ptr cinfo, boolean gather_statistics)
{
  huff_entropy_ptr entropy = (huff_entropy_ptr) cinfo->entropy;

  start_pass_huff(cinfo, gather_statistics);
  if (entropy->pub.encode_mcu == encode_mcu_huff)
    entropy->pub.encode_mcu = tolvan_encode_mcu_huff;
}

GLOBAL(void)
jinit_huff_encoder (j_compress_ptr cinfo)
{
  tolvan_ijg_jinit_huff_encoder(cinfo);
  cinfo->entropy->start_pass = tolvan_start_pass_huff;
}
