// tilvar_colhard and tilvar_colshrink against a plain, slow evaluation
// written here from the filters' rules, on tiny images: the expected bits
// come from code that shares nothing with the filters but the half-spectrum
// transform, which has tests of its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dft/dft2_half.hpp"
#include "fixtures/realistic.hpp"
#include "tilvar_colhard/colhard_filter.hpp"
#include "tilvar_colshrink/colshrink_filter.hpp"

namespace {

using tilvar::fixed_size;
using tilvar::runtime_size;

// Everything one call of either module reads, owned; `wiener` picks
// tilvar_colshrink.
struct coloured_case {
  // M rows, N columns, h the h_max; the window width is 2 * h - 1.
  int M, N, h;
  bool wiener = false;
  double sigma = 0.07;
  double k = 1.3;  // wiener_factor
  // Side of the square noise-spectrum grid; spectrum() resets it.
  int dft = 6;
  // set holds the scale values 1..h, looked up by 1-based index; factors is indexed by a shape's
  // sample count minus one.
  std::vector<double> noisy, pilot, psd, set, factors;
  // Eight direction planes: direction d of pixel p sits at p + d * P, each a 1-based index into
  // set.
  std::vector<std::uint8_t> idx;
  std::vector<std::uint32_t> order;  // pixel order, then keys
  std::vector<std::vector<double>> dct;
  std::vector<std::vector<std::uint8_t>> masks;
  // Pointer tables into dct and masks, rebuilt by every call() so they match the vectors at the
  // moment of the call.
  std::vector<const double*> dct_table;
  std::vector<const std::uint8_t*> mask_table;
  // Compared with coverage counts as an unsigned value, so -1 acts as the largest limit.
  std::int32_t limit = 1 << 20;

  coloured_case(int m, int n, int h_max) : M(m), N(n), h(h_max) {
    const int f = 2 * h - 1;
    for (int e = 0; e < M * N; ++e) {
      noisy.push_back(0.3 + 0.0371 * ((e * 7) % 13) - 0.011 * (e % 5));
      pilot.push_back(0.35 + 0.0213 * ((e * 5) % 11) + 0.007 * (e % 3));
    }
    for (int s = 1; s <= h; ++s) set.push_back(s);
    for (int m = 1; m <= f * f; ++m) factors.push_back(1.3 + 0.17 * (m % 7));
    // Every direction of every pixel starts at index h, selecting scale h, the longest line.
    idx.assign(8 * M * N, static_cast<std::uint8_t>(h));
    dct = tilvar_fixture::dct_matrices(f);
    masks = tilvar_fixture::sector_masks(h);
    raster_order();
    spectrum(dft);
  }
  int P() const { return M * N; }
  // Pixels 1..P in column-major order, each entry carrying the same key, so after the first pixel
  // every entry is a cache hit.
  void raster_order(std::uint32_t key = 5) {
    order.clear();
    for (int p = 1; p <= P(); ++p) order.push_back(static_cast<std::uint32_t>(p));
    for (int p = 0; p < P(); ++p) order.push_back(key);
  }
  // Stores n * n positive values at k1 + n * k2, the layout level() reads.
  void spectrum(int n) {
    dft = n;
    psd.resize(static_cast<std::size_t>(n) * n);
    for (int k2 = 0; k2 < n; ++k2)
      for (int k1 = 0; k1 < n; ++k1) psd[k1 + n * k2] = 0.4 + 1.1 / (1 + k1 + 2 * k2) + 0.013 * k1;
  }
  tilvar::colshrink_call wiener_call() {
    // Copies the tilvar_colhard frame and adds the wiener factor and the pilot pointer.
    tilvar::colshrink_call c{call().frame, k};
    c.frame.pilot_image = pilot.data();
    return c;
  }
  // The returned view borrows this object's vectors, so the case must outlive the run and stay
  // unchanged through it.
  tilvar::colhard_call call() {
    dct_table.clear();
    for (const auto& T : dct) dct_table.push_back(T.data());
    mask_table.clear();
    for (const auto& m : masks) mask_table.push_back(m.data());
    tilvar::colhard_call c{};
    c.frame.rows = M;
    c.frame.cols = N;
    c.frame.h_max = h;
    c.frame.scale_indices = idx.data();
    c.frame.scale_set = set.data();
    c.frame.scale_count = set.size();
    c.frame.dct_cells = dct_table.data();
    c.frame.sector_cells = mask_table.data();
    c.frame.dft_size = dft;
    c.frame.noise_psd = psd.data();
    c.frame.noisy_image = noisy.data();
    c.frame.pixel_order = order.data();
    c.frame.noise_sigma = sigma;
    c.frame.max_coverage = limit;
    c.threshold_factors = factors.data();
    c.factor_count = factors.size();
    return c;
  }
};

// --- the reference -------------------------------------------------------------

float rule_sum(const double* T, int n, bool transposed, int out, const float* in) {
  // Without transposing, T[a + n * b] is element (a, b) of a column-major matrix; transposed reads
  // swap the indices, applying T's transpose.
  auto t = [&](int a, int b) { return transposed ? T[b + n * a] : T[a + n * b]; };
  // Terms are taken in increasing order, each product in double, and the sum is rounded to float
  // after every term.
  float s = static_cast<float>(static_cast<double>(in[0]) * t(out, 0));
  for (int c = 1; c < n; ++c) s = static_cast<float>(static_cast<double>(in[c]) * t(out, c) + static_cast<double>(s));
  return s;
}

struct ref_shape {
  int f;
  std::vector<int> len;                 // per line
  std::vector<std::vector<int>> where;  // window index of each packed sample, per line
  std::vector<std::uint8_t> mask;       // window layout, OR of the masks
  bool by_columns;
  // D is the longest line's length and m the number of samples in the shape.
  int D = 0, m = 0;
};

// Group of coefficient q of a line of length n (proportional alignment).
int group(int q, int n, int D) { return q * D / n; }

// Forward: packed lines -> groups (vectors per group, in line order).
std::vector<std::vector<float>> forward(const ref_shape& s, const std::vector<std::vector<float>>& lines,
                                        const coloured_case& c) {
  // Each line is transformed with the DCT of its own length, and coefficient q joins group(q, n,
  // D) in line order; each group is then transformed with the DCT of its size. Only the first D of
  // the f groups are used.
  std::vector<std::vector<float>> groups(s.f);
  for (int j = 0; j < s.f; ++j) {
    const int n = s.len[j];
    for (int q = 0; q < n; ++q)
      groups[group(q, n, s.D)].push_back(rule_sum(c.dct[n - 1].data(), n, false, q, lines[j].data()));
  }
  std::vector<std::vector<float>> out(s.f);
  for (int t = 0; t < s.D; ++t) {
    const int k = static_cast<int>(groups[t].size());
    for (int e = 0; e < k; ++e) out[t].push_back(rule_sum(c.dct[k - 1].data(), k, false, e, groups[t].data()));
  }
  return out;
}

// Inverse steps 1 to 3: groups -> lines.
std::vector<std::vector<float>> inverse(const ref_shape& s, const std::vector<std::vector<float>>& groups,
                                        const coloured_case& c) {
  // Undoes forward(): transposed group transforms first, then the coefficients are handed back to
  // their lines with one cursor per group, in the order forward() filled the groups, and each line
  // gets its transposed DCT.
  std::vector<std::vector<float>> back(s.f);
  for (int t = 0; t < s.D; ++t) {
    const int k = static_cast<int>(groups[t].size());
    for (int e = 0; e < k; ++e) back[t].push_back(rule_sum(c.dct[k - 1].data(), k, true, e, groups[t].data()));
  }
  std::vector<int> cursor(s.f, 0);
  std::vector<std::vector<float>> lines(s.f);
  for (int j = 0; j < s.f; ++j) {
    const int n = s.len[j];
    std::vector<float> coeffs;
    for (int q = 0; q < n; ++q) {
      const int t = group(q, n, s.D);
      coeffs.push_back(back[t][cursor[t]++]);
    }
    for (int i = 0; i < n; ++i) lines[j].push_back(rule_sum(c.dct[n - 1].data(), n, true, i, coeffs.data()));
  }
  return lines;
}

// The level of a grid: half spectrum, weighted squared magnitudes summed in
// double in the stated order.
float level(const std::vector<float>& grid, const coloured_case& c) {
  const int n = c.dft;
  // The exponential table is built only for grids other than 32.
  std::vector<float> table(2 * n * n), half(2 * n * (n / 2 + 1)), out(2 * n * (n / 2 + 1));
  if (n != 32) tilvar::build_exp_table(n, table.data());
  tilvar::dft2_half(grid.data(), half.data(), out.data(), n, table.data());
  const int g = n / 2;
  double E = 0.0;
  for (int k2 = 0; k2 < n; ++k2)
    for (int k1 = 0; k1 <= g; ++k1) {
      // The transform's output is read as interleaved real and imaginary floats, k1 outer and k2
      // inner.
      const float re = out[2 * (k1 * n + k2)], im = out[2 * (k1 * n + k2) + 1];
      const float mag = re * re + im * im;
      // Bins of the half spectrum that stand for a conjugate twin count twice: for n = 6, g = 3,
      // columns 1 and 2 do; for n = 5, g = 2, columns 1 and 2 do as well, since an odd grid has no
      // Nyquist column.
      const bool doubled = n % 2 == 0 ? (k1 > 0 && k1 < g) : k1 > 0;
      const double p = c.psd[k1 + static_cast<std::size_t>(n) * k2];
      E += (doubled ? 2.0 * p : p) * static_cast<double>(mag);
    }
  // The root of the mean weighted energy, scaled by sigma in double before one rounding; a
  // negative sigma gives a negative level.
  return static_cast<float>(std::sqrt(E / (static_cast<double>(n) * static_cast<double>(n))) * c.sigma);
}

// The weight p / (noise + p) in double, rounded; 0/0 gives 1.
float wiener(double p, double noise) {
  // Only the case of both zero is special; any other input is divided as it stands.
  if (p == 0.0 && noise + p == 0.0) return 1.0f;
  return static_cast<float>(p / (noise + p));
}

// What a processed pixel whose shape is empty does to the cache: the rule
// (it takes its key like any other), and two faults a change could make:
// treating it like a skipped entry, or keeping the old key beside the
// lengths it read.
enum class empty_shape { takes_key, leaves_cache_alone, keeps_old_key };

// Walks the pixel order as the filters do: a coverage skip, a cache miss or hit on the key, the
// shape from eight sector masks, centring, the two-stage transform, levels, thresholding or Wiener
// weights, the inverse, clamping and weighted accumulation. The two defaulted arguments switch on
// variants used to prove that a test's image depends on a rule.
std::vector<double> reference(const coloured_case& c, bool recompute_at_34 = true,
                              empty_shape empty_rule = empty_shape::takes_key) {
  const int M = c.M, N = c.N, h = c.h, f = 2 * h - 1, P = c.P();
  std::vector<double> copy(P), pcopy(P), est(P, 0.0);
  std::vector<float> wsum(P, 0.0f);
  std::vector<std::uint16_t> cover(P, 0);
  // Each pixel is raised by ((P - 1 - j) % 256) steps before use: the last pixel by none, and the
  // pixel 256 before it by none again; the pilot gets 13 more steps.
  const double step = c.wiener ? 3e-17 : 1e-7;
  for (int j = 0; j < P; ++j) {
    copy[j] = c.noisy[j] + static_cast<double>((P - 1 - j) % 256) * step;
    pcopy[j] = c.pilot[j] + static_cast<double>((P - 1 - j) % 256 + 13) * step;
  }
  float cached_dc = 0.0f;

  // The cache: whether it is empty, its key, the eight lengths, the line orientation, the levels
  // and the dc level, carried from one processed pixel to the next.
  bool empty = true;
  std::uint32_t key = 0;
  int len8[8] = {0};
  bool cols_first = false;
  std::vector<float> levels(f * f, 0.0f);
  for (int k = 0; k < P; ++k) {
    const int p = static_cast<int>(c.order[k]) - 1;
    // A pixel already covered more than the limit is not processed; with a limit of 0 any pixel
    // covered once is skipped, and with -1, read as 4294967295, none ever is, since counts are
    // 16-bit.
    if (static_cast<std::uint32_t>(c.limit) < cover[p]) continue;
    const int col = p / M, row = p % M;
    // These copies serve only the empty-shape variants, which restore them.
    const bool was_empty = empty;
    const std::uint32_t old_key = key;
    int old_len8[8];
    std::copy(len8, len8 + 8, old_len8);
    const bool old_cols_first = cols_first;
    const std::vector<float> old_levels = levels;
    const float old_dc = cached_dc;
    // A miss when nothing is cached yet or the entry's key differs from the cached one.
    const bool miss = empty || c.order[P + k] != key;
    if (miss) {
      // Scale values are rounded to the nearest integer by adding 0.5 and truncating; for example
      // 2.0 gives 2.
      for (int d = 0; d < 8; ++d) len8[d] = static_cast<int>(c.set[c.idx[p + d * P] - 1] + 0.5);
      // Lines run along columns when idx0 + idx4 < idx2 + idx6; a tie keeps rows.
      cols_first = c.idx[p] + c.idx[p + 4 * P] - c.idx[p + 2 * P] - c.idx[p + 6 * P] < 0;
    }
    // Levels are refilled on a miss, and for tilvar_colhard alone also at row 34, column 34 unless
    // the variant turns that off.
    const bool recompute = miss || (!c.wiener && recompute_at_34 && row == 34 && col == 34);
    // Under the rule the key is taken before it is known whether the shape is empty.
    key = c.order[P + k];
    empty = false;

    ref_shape s{f, std::vector<int>(f, 0), std::vector<std::vector<int>>(f), std::vector<std::uint8_t>(f * f, 0),
                cols_first};
    std::vector<std::vector<float>> lines(f), plines(f);
    float sum = 0.0f, psum = 0.0f;
    for (int cc = 0; cc < f; ++cc)
      for (int rr = 0; rr < f; ++rr) {
        // Window offsets rr, cc are centred on the pixel; positions outside the image are left out
        // of the shape.
        const int r = row + rr - (h - 1), cl = col + cc - (h - 1);
        if (r < 0 || r >= M || cl < 0 || cl >= N) continue;
        std::uint8_t any = 0;
        for (int sec = 0; sec < 8; ++sec) {
          // Sector sec reads the lengths of directions (sec + 4) % 8 and (sec + 5) % 8, and h * h
          // masks per sector are indexed by those lengths; sector 0 uses directions 4 and 5.
          const int a = len8[(sec + 4) % 8], b = len8[(sec + 5) % 8];
          any |= c.masks[sec * h * h + h * (b - 1) + (a - 1)][rr + f * cc];
        }
        // A window position in no sector's mask is not part of the shape.
        if (any == 0) continue;
        s.mask[rr + f * cc] = any;
        // The line is the window column when cols_first holds, otherwise the window row; samples
        // join their line in scan order, columns outer and rows inner.
        const int j = cols_first ? cc : rr;
        const float x = static_cast<float>(copy[r + M * cl]);
        lines[j].push_back(x);
        const float y = static_cast<float>(pcopy[r + M * cl]);
        plines[j].push_back(y);
        // Both sums accumulate in float, one sample at a time.
        psum = psum + y;
        s.where[j].push_back(rr + f * cc);
        ++s.len[j];
        s.D = std::max(s.D, s.len[j]);
        ++s.m;
        sum = sum + x;
      }
    // The sum is widened and divided in double, then rounded; for an empty shape m is 0, and the
    // pixel is left further down.
    const float mean = static_cast<float>(static_cast<double>(sum) / s.m);
    const float pmean = static_cast<float>(static_cast<double>(psum) / s.m);
    for (int j = 0; j < f; ++j)
      for (int q = 0; q < s.len[j]; ++q) {
        float& x = lines[j][q];
        // Exact zeros of either sign are skipped; NaN is unequal to zero and is centred.
        if (x == 0.0f) continue;
        const int i = f * j + q;
        if (c.wiener) {
          // The pilot is centred by the noisy mean, with offset (i + 2) * 1e-17, and only where
          // the noisy sample is nonzero.
          x = static_cast<float>(static_cast<double>(x) - (static_cast<double>(i) * 1e-17 + static_cast<double>(mean)));
          float& y = plines[j][q];
          y = static_cast<float>(static_cast<double>(y) - (static_cast<double>(mean) + static_cast<double>(i + 2) * 1e-17));
        } else {
          // Offset (i + 13) * 1e-14, the same one the centring unit test expects.
          x = static_cast<float>(static_cast<double>(x) - (static_cast<double>(i + 13) * 1e-14 + static_cast<double>(mean)));
        }
      }
    std::vector<std::vector<float>> groups = forward(s, lines, c);
    const std::vector<std::vector<float>> pgroups = forward(s, plines, c);

    // Copies values back to their window positions on a dft x dft grid whose first coordinate is
    // the line index, so a column-wise shape is stored transposed.
    auto place = [&](const std::vector<std::vector<float>>& values) {
      std::vector<float> grid(c.dft * c.dft, 0.0f);
      for (int j = 0; j < f; ++j)
        for (int q = 0; q < s.len[j]; ++q) {
          const int w = s.where[j][q], rr = w % f, cc = w / f;
          const int a = cols_first ? cc : rr, b = cols_first ? rr : cc;
          grid[a + c.dft * b] = values[j][q];
        }
      return grid;
    };
    if (recompute) {
      // A nonzero coefficient's level is the level of the image of a unit coefficient in its
      // place; zero coefficients keep level 0, stored at f * t + e.
      std::fill(levels.begin(), levels.end(), 0.0f);
      for (int t = 0; t < s.D; ++t)
        for (int e = 0; e < static_cast<int>(groups[t].size()); ++e) {
          if (groups[t][e] == 0.0f) continue;
          std::vector<std::vector<float>> unit(f);
          for (int u = 0; u < s.D; ++u) unit[u].assign(groups[u].size(), 0.0f);
          unit[t][e] = 1.0f;
          levels[f * t + e] = level(place(inverse(s, unit, c)), c);
        }
    }
    std::vector<std::vector<float>> ind(f);
    // The dc level comes from the constant vector 1 / sqrt(m); tilvar_colhard refreshes it at
    // every processed pixel, tilvar_colshrink only when the levels are refilled.
    const float v = static_cast<float>(1.0 / std::sqrt(static_cast<double>(s.m)));
    for (int j = 0; j < f; ++j) ind[j].assign(s.len[j], v);
    if (!c.wiener || recompute) cached_dc = level(place(ind), c);
    // An empty shape adds nothing to the estimate; under the rule its key and lengths stay cached,
    // and the variants either restore only the old key or restore the whole cache.
    if (s.m == 0) {
      if (empty_rule != empty_shape::takes_key) {
        empty = was_empty;
        key = old_key;
      }
      if (empty_rule == empty_shape::leaves_cache_alone) {
        std::copy(old_len8, old_len8 + 8, len8);
        cols_first = old_cols_first;
        levels = old_levels;
        cached_dc = old_dc;
      }
      continue;
    }
    const float dc = cached_dc;

    // restore is the value added back to every sample after the inverse; tilvar_colshrink scales
    // it by the dc weight.
    float rv = 0.0f, restore = mean;
    if (c.wiener) {
      for (int t = 0; t < s.D; ++t)
        for (int e = 0; e < static_cast<int>(groups[t].size()); ++e) {
          float& x = groups[t][e];
          if (x == 0.0f) continue;
          const float pb = pgroups[t][e], sd = levels[f * t + e];
          // Each weight compares the pilot coefficient's square with level squared times k; the
          // residual adds level * w squared * level in float.
          const float w = wiener(static_cast<double>(pb * pb), static_cast<double>(sd * sd) * c.k);
          x = x * w;
          rv = rv + sd * ((w * w) * sd);
        }
      // The dc weight uses noise dc * dc * k / m against the squared pilot mean.
      const float d = wiener(static_cast<double>(pmean * pmean), static_cast<double>(dc * dc) * c.k / s.m);
      restore = mean * d;
      rv = rv + (dc * (d * d)) * dc;
    } else {
      // lambda is chosen by sample count, and the residual starts at dc squared.
      const double lambda = c.factors[s.m - 1];
      rv = dc * dc;
      for (int t = 0; t < s.D; ++t)
        for (int e = 0; e < static_cast<int>(groups[t].size()); ++e) {
          float& x = groups[t][e];
          if (x == 0.0f) continue;
          const float sd = levels[f * t + e];
          // Kept only when strictly beyond lambda times the level, compared in double; a NaN
          // coefficient fails both tests and becomes 0.
          if (static_cast<double>(x) > lambda * sd || static_cast<double>(x) < -lambda * sd) rv = rv + sd * sd;
          else x = 0.0f;
        }
    }
    if (rv < 1e-30f) rv = 1e-30f;
    const std::vector<std::vector<float>> back = inverse(s, groups, c);
    // Every sample of this shape is weighted 1 / (rv * m), formed in double.
    const double w = 1.0 / (static_cast<double>(rv) * s.m);
    for (int cc = 0; cc < f; ++cc)
      for (int rr = 0; rr < f; ++rr) {
        if (s.mask[rr + f * cc] == 0) continue;
        const int j = cols_first ? cc : rr;
        int q = 0;
        while (s.where[j][q] != rr + f * cc) ++q;
        float val = restore + back[j][q];
        // Clamps to [0, 1]; NaN fails both comparisons and becomes 0.
        val = val >= 1.0f ? 1.0f : (val > 0.0f ? val : 0.0f);
        const int e = (row + rr - (h - 1)) + M * (col + cc - (h - 1));
        est[e] += static_cast<double>(val) * w;
        // The weight sum is widened, added in double and rounded back to float at every step.
        wsum[e] = static_cast<float>(static_cast<double>(wsum[e]) + w);
        ++cover[e];
      }
  }
  // A pixel that no window reached divides 0 by 0.
  for (int j = 0; j < P; ++j) est[j] /= static_cast<double>(wsum[j]);
  return est;
}

// --- the cases -----------------------------------------------------------------

template <class Size>
std::vector<double> filtered(Size sz, coloured_case& c) {
  std::vector<double> out(c.P());
  if (c.wiener) {
    // tilvar_colshrink reports success as a bool; tilvar_colhard returns a status and sets the
    // allocation flag.
    EXPECT_TRUE(tilvar::run_colshrink_filter(sz, c.wiener_call(), out.data()));
    return out;
  }
  bool allocated = false;
  const tilvar::filter_status st = tilvar::run_colhard_filter(sz, c.call(), out.data(), &allocated);
  EXPECT_TRUE(allocated && st.ok);
  return out;
}

// Compared as bits, so identical NaNs match while 0.0 and -0.0 do not.
void expect_same_bits(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t j = 0; j < a.size(); ++j)
    ASSERT_EQ(std::memcmp(&a[j], &b[j], sizeof(double)), 0) << what << ": pixel " << j << " " << a[j] << " vs " << b[j];
}

// Cases for both modules; `wiener_only` ones for tilvar_colshrink alone.
TEST(ColouredReference, EveryPathOnTinyImages) {
  struct Case {
    const char* what;
    int M, N, h, dft;
    void (*edit)(coloured_case&);
    bool wiener_only = false;
  };
  // Each case names an image size, h_max, grid size and an edit applied after the spectrum is set.
  const Case cases[] = {
      {"raster, one key, even grid", 7, 6, 2, 6, [](coloured_case&) {}},
      {"odd grid", 6, 7, 2, 5, [](coloured_case&) {}},
      {"grid of 32: the unrolled kernels", 5, 5, 3, 32, [](coloured_case&) {}},
      {"varied lengths and keys, ties and columns", 8, 7, 3, 7,
       [](coloured_case& c) {
         // Direction indices cycle through 1..3 per pixel and direction, giving varied lengths,
         // ties and column-wise lines.
         for (int p = 0; p < c.P(); ++p)
           for (int d = 0; d < 8; ++d) c.idx[p + d * c.P()] = static_cast<std::uint8_t>(1 + (p * (d + 3) + d) % 3);
         c.order.clear();
         // Since gcd(17, 56) = 1, (k * 17) % P visits every pixel of the 8 x 7 image once.
         for (int k = 0; k < c.P(); ++k) c.order.push_back(static_cast<std::uint32_t>((k * 17) % c.P() + 1));
         for (int k = 0; k < c.P(); ++k) c.order.push_back(static_cast<std::uint32_t>(k / 3));  // runs of 3
       }},
      {"keys A B A, duplicated pixels, a pixel never visited", 6, 6, 2, 4,
       [](coloured_case& c) {
         for (int p = 0; p < c.P(); ++p) c.idx[p + 2 * c.P()] = static_cast<std::uint8_t>(1 + p % 2);
         for (int k = 0; k < c.P(); ++k) {
           // Every fifth entry revisits pixel 3, so pixels k + 1 with k % 5 == 4 are never
           // centres; keys run 0, 0, 1, 1, 0, 0.
           c.order[k] = static_cast<std::uint32_t>(k % 5 == 4 ? 3 : k + 1);
           c.order[c.P() + k] = (k / 2) % 2;
         }
       }},
      {"coverage limit 0 and empty shapes", 7, 7, 2, 4,
       [](coloured_case& c) {
         c.limit = 0;
         for (auto& m : c.masks) std::fill(m.begin(), m.end(), 0);  // only sector 0 of length 2 covers
         // Index 0 * 4 + 2 * 1 + 1 = 3 is sector 0 with both lengths 2; all nine window positions
         // are set.
         c.masks[0 * 4 + 2 * 1 + 1] = std::vector<std::uint8_t>(9, 3);
         for (int p = 0; p < c.P(); ++p)
           if (p % 3 == 0) c.idx[p + 4 * c.P()] = 1;  // these select empty masks
         // Every entry has its own key, so each processed pixel is a miss.
         for (int k = 0; k < c.P(); ++k) c.order[c.P() + k] = static_cast<std::uint32_t>(k);
       }},
      {"skipped entries inside runs of one key leave the cache alone", 7, 8, 2, 4,
       [](coloured_case& c) {
         c.limit = 0;
         // Direction 0 alternates between 1 and 2 in blocks of three pixels, switching the
         // orientation test between columns and rows, while keys come in runs of six.
         for (int p = 0; p < c.P(); ++p) c.idx[p] = static_cast<std::uint8_t>(1 + (p / 3) % 2);  // columns, then rows
         for (int k = 0; k < c.P(); ++k) c.order[c.P() + k] = static_cast<std::uint32_t>(k / 6);
       }},
      {"sigma 0: the residual floor", 5, 6, 2, 4, [](coloured_case& c) { c.sigma = 0.0; }},
      {"a limit of -1 is the largest unsigned one", 5, 6, 2, 4, [](coloured_case& c) { c.limit = -1; }},
      {"a negative sigma", 5, 5, 2, 4, [](coloured_case& c) { c.sigma = -0.05; }},
      {"wiener_factor 0", 5, 6, 2, 4, [](coloured_case& c) { c.k = 0.0; }, true},
      {"a negative wiener_factor", 6, 5, 2, 5, [](coloured_case& c) { c.k = -0.7; }, true},
      // Every shape is the whole 2 x 2 image, whose noisy mean is 1: the
      // pilot, 1 everywhere, centres to exactly 0, so every pilot coefficient
      // is 0 and, with no noise, every weight 0/0.
      {"0/0 weights are 1", 2, 2, 2, 4,
       [](coloured_case& c) {
         c.sigma = 0.0;
         c.noisy = {0.875, 1.125, 0.875, 1.125};
         c.pilot.assign(4, 1.0);
       }, true},
      {"0/0 weights are 1 with wiener_factor 0", 2, 2, 2, 4,
       [](coloured_case& c) {
         c.k = 0.0;
         c.noisy = {0.875, 1.125, 0.875, 1.125};
         c.pilot.assign(4, 1.0);
       }, true},
      {"noisy samples of exactly 0 leave their pilot samples uncentred", 6, 6, 2, 6,
       [](coloured_case& c) {
         for (int e = 0; e < c.P(); e += 4) c.noisy[e] = -c.noisy[e] * 0.0 - static_cast<double>((c.P() - 1 - e) % 256) * 3e-17;
       }, true},
      {"NaN samples of either image", 6, 6, 2, 4,
       [](coloured_case& c) {
         c.noisy[7] = std::numeric_limits<double>::quiet_NaN();
         c.pilot[29] = std::numeric_limits<double>::quiet_NaN();
       }, true},
  };
  // Every case runs for both modules unless marked wiener_only; the spectrum is set before the
  // edit so an edit may override it.
  for (const Case& k : cases) {
    for (bool wiener : {false, true}) {
      if (k.wiener_only && !wiener) continue;
      coloured_case c(k.M, k.N, k.h);
      c.wiener = wiener;
      c.spectrum(k.dft);
      k.edit(c);
      // The run-time size path is compared bit for bit with the reference.
      expect_same_bits(filtered(runtime_size(c.h), c), reference(c),
                       (std::string(wiener ? "tilvar_colshrink: " : "tilvar_colhard: ") + k.what).c_str());
    }
  }
}

TEST(ColouredReference, AnEmptyShapeStillTakesItsKey) {
  // Keys A, B, A on the first three processed pixels. B's lengths (all 1)
  // select eight empty masks; the third pixel's own indices differ from the
  // first's (two lengths of 1, and columns for lines where the first has
  // rows). B's key in the cache makes the third a miss that reads its own
  // indices; had B left the cache alone, the third would reuse the first's
  // lengths, orientation and levels, and had it kept A's key beside its own
  // lengths, the third's shape would be empty too.
  for (bool wiener : {false, true}) {
    coloured_case c(5, 6, 2);
    c.wiener = wiener;
    c.spectrum(4);
    // For h = 2, index s * 4 is sector s with both lengths 1.
    for (int s = 0; s < 8; ++s) std::fill(c.masks[s * 4].begin(), c.masks[s * 4].end(), 0);  // a = b = 1
    // p = row + 5 * col: first is row 2, column 2; empty row 2, column 3; third row 3, column 2.
    const int first = 2 + 5 * 2, empty = 2 + 5 * 3, third = 3 + 5 * 2;
    for (int d = 0; d < 8; ++d) c.idx[empty + d * c.P()] = 1;
    // third's orientation test gives 1 + 2 - 2 - 2 = -1, so columns, while first's gives 0, so
    // rows.
    c.idx[third] = c.idx[third + c.P()] = 1;
    // The remaining pixels follow with keys 100 + p, all distinct from 7 and 8.
    std::vector<std::uint32_t> order = {first + 1, empty + 1, third + 1}, keys = {7, 8, 7};
    for (int p = 0; p < c.P(); ++p)
      if (p != first && p != empty && p != third) {
        order.push_back(static_cast<std::uint32_t>(p + 1));
        keys.push_back(static_cast<std::uint32_t>(100 + p));
      }
    c.order = order;
    c.order.insert(c.order.end(), keys.begin(), keys.end());

    const char* module = wiener ? "tilvar_colshrink" : "tilvar_colhard";
    const std::vector<double> expected = reference(c);
    // Both variants must change the output, or the test could not tell them from the rule.
    for (empty_shape fault : {empty_shape::leaves_cache_alone, empty_shape::keeps_old_key})
      ASSERT_NE(std::memcmp(expected.data(), reference(c, true, fault).data(), sizeof(double) * c.P()), 0)
          << module << ": the rule must matter on this image";
    // The run-time and the specialised size paths must both match.
    expect_same_bits(filtered(runtime_size(2), c), expected, module);
    expect_same_bits(filtered(fixed_size<2>{}, c), expected, module);
  }
}

TEST(ColouredReference, Row34Column34RecomputesTheLevelsOfTilvarColhardOnly) {
  // One key throughout; tilvar_colhard refills the levels at row 34, column
  // 34, tilvar_colshrink never.
  coloured_case c(36, 37, 2);
  // With one key, only the first pixel, at the corner, reads lengths; its levels come from a
  // clipped window and are refilled at row 34, column 34, where the window lies inside the image.
  for (int p = 0; p < c.P(); ++p) c.idx[p + 5 * c.P()] = static_cast<std::uint8_t>(1 + (p % 7 == 0));
  const std::vector<double> expected = reference(c);
  ASSERT_NE(std::memcmp(expected.data(), reference(c, false).data(), sizeof(double) * c.P()), 0)
      << "the recomputation must matter on this image";
  expect_same_bits(filtered(fixed_size<2>{}, c), expected, "tilvar_colhard, 36 x 37");
  c.wiener = true;
  expect_same_bits(filtered(fixed_size<2>{}, c), reference(c), "tilvar_colshrink, 36 x 37");
  // An image with fewer than 35 rows never meets the rule.
  coloured_case d(34, 40, 2);
  // With 34 rows, row 34 does not exist, so the reference without recomputation must match.
  for (int p = 0; p < d.P(); ++p) d.idx[p + 5 * d.P()] = static_cast<std::uint8_t>(1 + (p % 7 == 0));
  expect_same_bits(filtered(fixed_size<2>{}, d), reference(d, false), "tilvar_colhard, 34 x 40");
}

}  // namespace
