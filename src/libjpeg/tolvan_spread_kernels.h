/*
 * tolvan_spread_kernels.h: the dithering's pass after each row
 * (tolvan_jquant2.c's spread_errors), written once over the eight 32-bit
 * lanes of tolvan_lanes.h. ERRORS points at column -1 of the carried
 * values of a row of WIDTH pixels, three entries a pixel, and the pass
 * reads columns -2..WIDTH+1; those of columns 0..WIDTH-1 are made into
 * the errors in place, (a * 9363 - 42136) >> 16, and the next row's entries FSERRORS
 * get 3 x the error ahead in the scan direction DIR (+1 or -1), 5 x their
 * own and the one behind: entries 0..3 x WIDTH + 2 going right, 3..3 x
 * WIDTH + 5 going left, as the C form writes them. The sums are in 32-bit
 * lanes as the C form's int sums are, and each store keeps the low 16
 * bits, as the C form's store to a 16-bit FSERROR does (JCOEF is the same
 * 16-bit type). The tails shorter than a vector are done here too, so the
 * routine always does the whole pass and returns 1.
 */

#define SPREAD_ERROR(a)  (((a) * 9363 - 42136) >> 16)

LANES_TARGET GLOBAL(int)
LANES_ISA(tolvan_spread_errors) (JCOEF * errors, JCOEF * fserrors, JDIMENSION width, int dir)
{
  const ptrdiff_t n = ((ptrdiff_t) width + 2) * 3;
  const lanes bias = l_set1(-42136);
  const JCOEF *ahead, *behind;
  ptrdiff_t i, start, end;

  for (i = 3; i + 8 <= n - 3; i += 8)
    l_store_coef(errors + i, l_sar(l_add(l_mulc16(l_load_coef(errors + i), 9363), bias), 16));
  for (; i < n - 3; i++)
    errors[i] = (JCOEF) SPREAD_ERROR((int) errors[i]);

  if (dir > 0) {
    ahead = errors + 3, behind = errors - 3, start = 0, end = n - 3;
  } else {
    ahead = errors - 3, behind = errors + 3, start = 3, end = n;
  }
  for (i = start; i + 8 <= end; i += 8) {
    lanes own = l_load_coef(errors + i), next = l_load_coef(ahead + i);
    /* 3 x next + 5 x own + behind, by shifts and adds, which wrap as the
     * products do */
    lanes sum = l_add(l_add(l_shl(next, 1), next), l_add(l_shl(own, 2), own));
    l_store_coef(fserrors + i, l_add(sum, l_load_coef(behind + i)));
  }
  for (; i < end; i++)
    fserrors[i] = (JCOEF) (ahead[i] * 3 + errors[i] * 5 + behind[i]);
  return 1;
}

#undef SPREAD_ERROR
