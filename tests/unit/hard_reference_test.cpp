// The whole tilvar_hard filter on tiny images, bit for bit against a plain,
// slow evaluation written here from the filter's rules. The evaluation takes
// nothing from the machinery: its own shape union and packing, transform
// passes, regrouping, threshold, scatter, aggregation, full square with its
// flat shortcut, jitter, coverage test and division.
//
// Every rule that a plausible alternative could replace has that alternative
// here too, and the cases are checked to tell each one from the rule: data in
// which the rule and its alternative give the same bits would test nothing.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/realistic.hpp"
#include "tilvar_hard/hard_filter.hpp"

// For a page that cannot be read.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Plausible replacements of the rules; `none` is the rules themselves.
enum class alt {
  none,
  adaptive_product_single,  // v*w of a shape formed in single precision
  weight_sum_single,        // weight_sum + float(w) instead of the widened sum
  square_product_double,    // v*w and c*w of a full square formed in double
  tie_gives_columns,        // d = 0 packs columns
  shape_factor_first,       // threshold_factors[0] instead of [m-1]
  square_factor_first,      // threshold_factors[0] instead of [g-1]
  lengths_test_inverted,    // the full square for pixels whose lengths are not all h_max
  inside_top,               // the inside test one row or column tighter on one side
  inside_bottom,
  inside_left,
  inside_right,
  product_single,       // transform products rounded to single before the add
  sum_rounded_once,     // transform sums held in double, rounded at the end
  terms_reversed,       // transform terms in decreasing order
  flat_total_double,    // flat test: total held in double
  flat_minimum_double,  // flat test: minimum held in double, difference in double
  flat_limit_single,    // flat test: compared with 1e-5f
  flat_weight_double,   // flat weight 1/g kept in double
  flat_start_max,       // flat test: minimum starts at the largest float
  factor_rule_swapped,  // the earlier list rounds its factor, the current one does not
  count_rule_swapped,   // the earlier list counts group positions, the current one walks the block
  count_exact_zeros,    // the earlier list's walk counts exact zeros too
  jitter_doubled,       // the jitter step 2e-14
  jitter_from_first,    // the ramp counted from the first element
};

// Everything one call reads, and the options of the call.
struct inputs : tilvar_fixture::hard_inputs {
  std::vector<double> map;  // empty: no noise_sigma_map
  std::int32_t limit = 1 << 20;
  bool proportional = true;
  bool earlier = false;
};

// Which paths the pixels took.
struct paths {
  int skipped = 0, flat = 0, transformed = 0, border = 0, adaptive = 0, empty = 0;
  int ties = 0, one_pixel = 0;
  // A bit per side where an all-h_max pixel next to the inside range went adaptive.
  unsigned border_sides = 0;
};

float clip(float v) { return v >= 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }

bool kept(float& y, float thr) {
  if (-thr < y && y < thr) {
    y = 0.0f;
    return false;
  }
  return true;
}

// The flat test of a square of samples x(q, p).
struct flat_test {
  float mean, difference;  // difference: mean - minimum in single precision
  bool flat;
};

template <class X>
flat_test test_flat(int f, X x, alt rule) {
  float minimum = rule == alt::flat_start_max ? FLT_MAX : 100000.0f, total = 0.0f;
  double minimum_d = 100000.0, total_d = 0.0;
  for (int p = 0; p < f; ++p)
    for (int q = 0; q < f; ++q) {
      const double v = x(q, p);
      total = static_cast<float>(static_cast<double>(total) + v);
      total_d += v;
      if (static_cast<double>(minimum) > v) minimum = static_cast<float>(v);
      if (minimum_d > v) minimum_d = v;
    }
  const float mean = rule == alt::flat_total_double ? static_cast<float>(total_d / (f * f))
                                                    : total / static_cast<float>(f * f);
  const float difference = mean - minimum;
  if (rule == alt::flat_minimum_double)
    return {mean, difference, static_cast<double>(mean) - minimum_d < 1e-5};
  if (rule == alt::flat_limit_single) return {mean, difference, difference < 1e-5f};
  return {mean, difference, static_cast<double>(difference) < 1e-5};
}

double jitter(std::size_t count, std::size_t j) {
  return static_cast<double>((count - 1 - j) % 256) * 1e-14;
}
double jittered(const std::vector<double>& image, std::size_t j) {
  return image[j] + jitter(image.size(), j);
}

class reference {
 public:
  reference(const inputs& in, alt rule)
      : in(in),
        rule(rule),
        M(in.rows),
        N(in.cols),
        h(in.h_max),
        f(2 * h - 1),
        g(f * f),
        P(static_cast<std::size_t>(M) * N),
        x(P),
        est(P, 0.0),
        ws(P, 0.0f),
        cov(P, 0) {
    for (std::size_t j = 0; j < P; ++j)
      x[j] = in.noisy[j] + (rule == alt::jitter_doubled ? 2.0 : 1.0) *
                               jitter(P, rule == alt::jitter_from_first ? P - 1 - j : j);
    for (double s : in.set) length_of.push_back(static_cast<std::int32_t>(s + 0.5));
    for (int k = 0; k < M; ++k)
      for (int l = 0; l < N; ++l) pixel(k, l);
    for (std::size_t j = 0; j < P; ++j) out.push_back(est[j] / static_cast<double>(ws[j]));
  }

  std::vector<double> out;
  paths seen;

 private:
  std::size_t at(int r, int c) const {
    return static_cast<std::size_t>(r) + static_cast<std::size_t>(M) * c;
  }
  std::uint8_t index(std::size_t i, int plane) const { return in.indices[i + plane * P]; }
  // T_n(a, b): row a is basis vector a.
  double T(int n, int a, int b) const { return in.dct[n - 1][a + n * b]; }

  // T_n*v, or T_n'*v when transposed, n = v.size(). Output e sums over
  // increasing c the products of v[c] (a block entry, or an image sample) and
  // a matrix element: each product in double, the single-precision partial
  // sum added to it in double, the result rounded to single after every term.
  template <class V>
  std::vector<float> product(const std::vector<V>& v, bool transposed) const {
    const int n = static_cast<int>(v.size());
    std::vector<float> out(n);
    for (int e = 0; e < n; ++e) {
      double exact = 0.0;
      for (int t = 0; t < n; ++t) {
        const int c = rule == alt::terms_reversed ? n - 1 - t : t;
        double p = static_cast<double>(v[c]) * (transposed ? T(n, c, e) : T(n, e, c));
        exact += p;
        if (rule == alt::product_single) p = static_cast<float>(p);
        out[e] = static_cast<float>(t == 0 ? p : p + static_cast<double>(out[e]));
      }
      if (rule == alt::sum_rounded_once) out[e] = static_cast<float>(exact);
    }
    return out;
  }

  // One pass over the columns of an f x f block (line a at c + f*a), or over
  // its rows (line a at a + f*c).
  template <class V>
  void square_pass(const std::vector<V>& from, std::vector<float>& to, bool rows,
                   bool transposed) const {
    for (int a = 0; a < f; ++a) {
      std::vector<V> v;
      for (int c = 0; c < f; ++c) v.push_back(from[rows ? a + f * c : c + f * a]);
      const std::vector<float> out = product(v, transposed);
      for (int j = 0; j < f; ++j) to[rows ? a + f * j : j + f * a] = out[j];
    }
  }

  float threshold(double factor, double sigma) const {
    const bool double_factor = in.earlier != (rule == alt::factor_rule_swapped);
    return static_cast<float>((double_factor ? factor : static_cast<float>(factor)) * sigma);
  }

  void pixel(int k, int l) {
    const std::size_t i = at(k, l);
    if (in.limit < static_cast<std::int32_t>(cov[i])) {
      ++seen.skipped;
      return;
    }
    std::int32_t len[8];
    bool all = true;
    for (int p = 0; p < 8; ++p) {
      len[p] = length_of[index(i, p) - 1];
      all = all && len[p] == h;
    }
    const double sigma = !in.earlier && !in.map.empty() ? in.map[i] : in.sigma;
    if (rule == alt::lengths_test_inverted) all = !all;
    const bool rows_in =
        k >= h - 1 + (rule == alt::inside_top) && k <= M - h - (rule == alt::inside_bottom);
    const bool cols_in =
        l >= h - 1 + (rule == alt::inside_left) && l <= N - h - (rule == alt::inside_right);
    if (all && rows_in && cols_in) return full_square(k, l, sigma);
    if (all) {
      ++seen.border;
      if (cols_in && k == h - 2) seen.border_sides |= 1;
      if (cols_in && k == M - h + 1) seen.border_sides |= 2;
      if (rows_in && l == h - 2) seen.border_sides |= 4;
      if (rows_in && l == N - h + 1) seen.border_sides |= 8;
    }
    adaptive(k, l, i, len, sigma);
  }

  void adaptive(int k, int l, std::size_t i, const std::int32_t len[8], double sigma) {
    const std::uint8_t* sector[8];
    for (int s = 0; s < 8; ++s) {
      const int a = len[(s + 4) % 8], b = len[(s + 5) % 8];
      sector[s] = in.masks[s * h * h + h * (b - 1) + (a - 1)].data();
    }
    const int d = index(i, 0) + index(i, 4) - index(i, 2) - index(i, 6);
    const bool by_columns = d < 0 || (d == 0 && rule == alt::tie_gives_columns);

    // Union over the clipped window, columns outer; each line lists its
    // pixels in scan order, which is also their order along the line.
    std::vector<std::vector<std::size_t>> line(f);
    float sum = 0.0f;
    int m = 0;
    for (int c = std::max(0, l - h + 1); c <= std::min(N - 1, l + h - 1); ++c)
      for (int r = std::max(0, k - h + 1); r <= std::min(M - 1, k + h - 1); ++r) {
        const int rr = r - k + h - 1, cc = c - l + h - 1;
        bool inside = false;
        for (int s = 0; s < 8; ++s) inside = inside || sector[s][rr + f * cc] != 0;
        if (!inside) continue;
        line[by_columns ? cc : rr].push_back(at(r, c));
        sum = sum + static_cast<float>(x[at(r, c)]);
        ++m;
      }
    if (m == 0) {
      ++seen.empty;
      return;
    }
    ++seen.adaptive;
    seen.ties += d == 0 && m > 1;
    seen.one_pixel += m == 1;
    const float mean = static_cast<float>(static_cast<double>(sum) / m);

    // Forward: lines, regrouping, groups.
    std::size_t D = 0;
    for (const auto& ln : line) D = std::max(D, ln.size());
    auto group_of = [&](int q, int n) { return in.proportional ? q * static_cast<int>(D) / n : q; };
    std::vector<std::vector<float>> group(D);
    for (const auto& ln : line) {
      std::vector<float> centred;
      for (std::size_t e : ln) centred.push_back(static_cast<float>(x[e]) - mean);
      const std::vector<float> coef = product(centred, false);
      for (int q = 0; q < static_cast<int>(ln.size()); ++q)
        group[group_of(q, static_cast<int>(ln.size()))].push_back(coef[q]);
    }
    std::vector<std::vector<float>> Y;
    for (const auto& grp : group) Y.push_back(product(grp, false));

    // Threshold. The earlier list walks the whole block: exact zeros (every
    // index off the groups among them) are neither tested nor counted.
    const std::size_t factor_at = rule == alt::shape_factor_first ? 0 : m - 1;
    const float thr = threshold(in.factors[factor_at], sigma);
    const bool walk_block = in.earlier != (rule == alt::count_rule_swapped);
    const bool zeros_count = walk_block && rule == alt::count_exact_zeros;
    int S = 1;
    for (auto& grp : Y)
      for (float& y : grp)
        if (!walk_block || y != 0.0f || zeros_count) S += kept(y, thr);
    if (zeros_count)
      for (int n = m; n < g; ++n) {
        float zero = 0.0f;
        S += kept(zero, thr);
      }

    // Inverse: groups, ungrouping, lines.
    std::vector<std::vector<float>> back;
    for (const auto& grp : Y) back.push_back(product(grp, true));
    std::vector<std::size_t> cursor(D, 0);
    const double w = 1.0 / (static_cast<double>(m) * static_cast<double>(S));
    for (const auto& ln : line) {
      const int n = static_cast<int>(ln.size());
      std::vector<float> coef;
      for (int q = 0; q < n; ++q) {
        const int t = group_of(q, n);
        coef.push_back(back[t][cursor[t]++]);
      }
      const std::vector<float> restored = product(coef, true);
      for (int q = 0; q < n; ++q) {
        const float v = clip(mean + restored[q]);
        const std::size_t e = ln[q];
        est[e] += rule == alt::adaptive_product_single
                      ? static_cast<double>(v * static_cast<float>(w))
                      : static_cast<double>(v) * w;
        ws[e] = rule == alt::weight_sum_single ? ws[e] + static_cast<float>(w)
                                               : static_cast<float>(static_cast<double>(ws[e]) + w);
        ++cov[e];
      }
    }
  }

  void full_square(int k, int l, double sigma) {
    auto pos = [&](int q, int p) { return at(k - h + 1 + q, l - h + 1 + p); };
    auto X = [&](int q, int p) { return x[pos(q, p)]; };
    const flat_test ft = test_flat(f, X, rule);
    if (ft.flat) {
      ++seen.flat;
      const float c = ft.mean > 1.0f ? 1.0f : (ft.mean < 0.0f ? 0.0f : ft.mean);
      const float wf = static_cast<float>(1.0 / g);
      for (int p = 0; p < f; ++p)
        for (int q = 0; q < f; ++q) {
          const std::size_t e = pos(q, p);
          if (rule == alt::flat_weight_double) {
            est[e] += static_cast<double>(c) * (1.0 / g);
            ws[e] = static_cast<float>(static_cast<double>(ws[e]) + 1.0 / g);
          } else {
            est[e] += rule == alt::square_product_double ? static_cast<double>(c) * wf
                                                         : static_cast<double>(c * wf);
            ws[e] = ws[e] + wf;
          }
          ++cov[e];
        }
      return;
    }
    ++seen.transformed;
    std::vector<double> square;  // window layout, the samples unrounded
    for (int p = 0; p < f; ++p)
      for (int q = 0; q < f; ++q) square.push_back(X(q, p));
    std::vector<float> I(g), Y(g);
    square_pass(square, I, false, false);  // T*X
    square_pass(I, Y, true, false);        // (T*X)*T'
    const float thr = threshold(in.factors[rule == alt::square_factor_first ? 0 : g - 1], sigma);
    int R = 1;
    for (int n = 1; n < g; ++n) R += kept(Y[n], thr);
    square_pass(Y, I, true, true);   // Y*T
    square_pass(I, Y, false, true);  // T'*(Y*T)
    const float w =
        static_cast<float>(1.0 / (static_cast<double>(f) * (static_cast<double>(f) * R)));
    for (int p = 0; p < f; ++p)
      for (int q = 0; q < f; ++q) {
        const float v = Y[q + f * p];
        const std::size_t e = pos(q, p);
        if (v > 1.0f) {
          est[e] += static_cast<double>(w);
        } else if (v > 0.0f) {
          est[e] += rule == alt::square_product_double ? static_cast<double>(v) * w
                                                       : static_cast<double>(v * w);
        }
        ws[e] = ws[e] + w;
        ++cov[e];
      }
  }

  const inputs& in;
  const alt rule;
  const int M, N, h, f, g;
  const std::size_t P;
  std::vector<std::int32_t> length_of;
  std::vector<double> x, est;
  std::vector<float> ws;
  std::vector<std::uint16_t> cov;
};

// --- the cases ------------------------------------------------------------

// A square of the image set by hand, centred on (k, l): 'f' nearly flat near
// 0.43; '<' and '>' a flat-test difference of the float just below and just
// above 1e-5; 'H' every sample 100001.5.
struct hand_square {
  int k, l;
  char kind;
};

struct filter_case {
  const char* name;
  int h;
  // One string per image row. Pixel kinds: F all lengths h_max, r random
  // scale indices, 1 all lengths 1 (one pixel), e lengths 2 and 1 alternating,
  // whose eight sector cells are empty (no pixel).
  std::vector<const char*> grid;
  bool proportional, earlier, map;
  std::int32_t limit;
  double sigma;
  double factor_scale;  // factors scaled by it and sigma divided by it
  std::vector<hand_square> squares;
};

// Samples of the square at (k, l) (min at its first sample, b elsewhere) for
// which the flat test's difference is `target`. For the float just below 1e-5
// the minimum is also chosen so that held in double it is not flat.
bool tune_flat_edge(inputs& in, int k, int l, bool above) {
  const int h = in.h_max, f = 2 * h - 1, g = f * f, M = in.rows;
  const float target = above ? std::nextafter(1e-5f, 1.0f) : 1e-5f;
  auto pos = [&](int q, int p) {
    return static_cast<std::size_t>(k - h + 1 + q) + static_cast<std::size_t>(M) * (l - h + 1 + p);
  };
  const double ulp = std::ldexp(1.0, -40);  // of samples near 1.4e-5
  for (int u = 0; u < 4; ++u) {
    const double a = static_cast<double>(static_cast<float>(1.4e-5)) + (u - 0.4) * ulp;
    const double b0 = (g * (static_cast<float>(a) + static_cast<double>(target)) - a) / (g - 1);
    for (int s = -400; s <= 400; ++s) {
      const double b = b0 * (1.0 + s * std::ldexp(1.0, -28));
      for (int p = 0; p < f; ++p)
        for (int q = 0; q < f; ++q) {
          const std::size_t e = pos(q, p);
          in.noisy[e] = (p == 0 && q == 0 ? a : b) - jitter(in.noisy.size(), e);
        }
      auto X = [&](int q, int p) { return jittered(in.noisy, pos(q, p)); };
      if (test_flat(f, X, alt::none).difference != target) continue;
      if (above || !test_flat(f, X, alt::flat_minimum_double).flat) return true;
    }
  }
  return false;
}

inputs build(const filter_case& cs, unsigned seed) {
  inputs in;
  in.h_max = cs.h;
  in.rows = static_cast<int>(cs.grid.size());
  in.cols = static_cast<int>(std::strlen(cs.grid[0]));
  const int h = cs.h, f = 2 * h - 1, g = f * f, M = in.rows, N = in.cols;
  const std::size_t P = static_cast<std::size_t>(M) * N;
  in.sigma = cs.sigma / cs.factor_scale;
  in.limit = cs.limit;
  in.proportional = cs.proportional;
  in.earlier = cs.earlier;
  // Entries that round to the same length keep different indices.
  in.set = h == 2 ? std::vector<double>{1.0, 1.6, 2.3} : std::vector<double>{1.0, 2.0, 2.6, 3.4};
  in.dct = tilvar_fixture::dct_matrices(f);
  in.masks = tilvar_fixture::sector_masks(h);
  // The eight cells an 'e' pixel selects, (a, b) = (2, 1) for even sectors
  // and (1, 2) for odd ones, hold no window pixel, its centre included.
  for (int s = 0; s < 8; ++s) in.masks[s * h * h + (s % 2 == 0 ? 1 : h)].assign(g, 0);
  for (int n = 0; n < g; ++n) in.factors.push_back((1.3 + 0.29 * ((n * 5) % 9)) * cs.factor_scale);

  std::vector<std::vector<std::uint8_t>> of_length(h + 1);  // scale indices of each length
  for (std::size_t s = 0; s < in.set.size(); ++s)
    of_length[static_cast<int>(in.set[s] + 0.5)].push_back(static_cast<std::uint8_t>(s + 1));
  std::uint32_t state = seed;
  auto pick = [&](const std::vector<std::uint8_t>& from) {
    state = state * 1664525u + 1013904223u;
    return from[(state >> 16) % from.size()];
  };
  std::vector<std::uint8_t> any;
  for (std::size_t s = 1; s <= in.set.size(); ++s) any.push_back(static_cast<std::uint8_t>(s));
  in.indices.assign(8 * P, 0);
  for (int k = 0; k < M; ++k)
    for (int l = 0; l < N; ++l)
      for (int p = 0; p < 8; ++p) {
        const char kind = cs.grid[k][l];
        const std::vector<std::uint8_t>& from = kind == 'F'   ? of_length[h]
                                                : kind == '1' ? of_length[1]
                                                : kind == 'e' ? of_length[p % 2 ? 1 : 2]
                                                              : any;
        in.indices[k + static_cast<std::size_t>(M) * l + p * P] = pick(from);
      }

  for (std::size_t j = 0; j < P; ++j) {
    in.noisy.push_back(0.1 + static_cast<double>((j * 7) % 23) * 0.0371);
    if (j % 11 == 5) in.noisy[j] = 1.06;
    if (j % 13 == 7) in.noisy[j] = -0.045;
  }
  // One-pixel shapes hand their single-precision sample on: tiny samples
  // there carry the jitter into the output.
  for (int k = 0; k < M; ++k)
    for (int l = 0; l < N; ++l)
      if (cs.grid[k][l] == '1')
        in.noisy[k + static_cast<std::size_t>(M) * l] = 1e-9 * (1 + (k + l) % 5);
  if (cs.map)
    for (std::size_t j = 0; j < P; ++j)
      in.map.push_back((0.04 + 0.013 * static_cast<double>(j % 5)) / cs.factor_scale);
  for (const hand_square& sq : cs.squares) {
    EXPECT_EQ(cs.grid[sq.k][sq.l], 'F') << cs.name;
    if (sq.kind == '<' || sq.kind == '>') {
      EXPECT_TRUE(tune_flat_edge(in, sq.k, sq.l, sq.kind == '>')) << cs.name;
      continue;
    }
    for (int p = 0; p < f; ++p)
      for (int q = 0; q < f; ++q)
        in.noisy[(sq.k - h + 1 + q) + static_cast<std::size_t>(M) * (sq.l - h + 1 + p)] =
            sq.kind == 'H' ? 100001.5 : 0.43 + 3e-7 * ((5 * q + 3 * p) % 7);
  }
  return in;
}

// clang-format off
const std::vector<const char*> mixed9 = {
    "FFrrrrrFF", "Fr1rerr1F", "rrFrrrFrr", "rerrFrrrr", "r1rrrrr1r",
    "rrrrerrrF", "rrFrrrFrr", "F1rrrre1F", "FFrrFrrFF"};
const std::vector<const char*> ones7 = {
    "1r1r1r1", "r1rFr1r", "1r1r1r1", "rFr1rer", "1r1r1r1", "r1rer1F", "1r1r1r1"};
const std::vector<const char*> all_max9(9, "FFFFFFFFF");
const std::vector<const char*> squares5 = {
    "rrrrrrrrrrr", "rrrrrrrrrrr", "rrFrrFrrFrr", "rrrrrrrrrrr", "rrrrrrrrrrr"};
const std::vector<const char*> limited7 = {
    "FrrFrrrF", "rrerrFrr", "r1rFrr1r", "rrrrerrr", "Frr1rrFr", "rFrrrerr", "FrrrFrr1"};
constexpr std::int32_t all = 1 << 20;
constexpr double e47 = 1e-47;  // the factor, rounded to single, is 0

const std::vector<filter_case>& cases() {
  static const std::vector<filter_case> table = {
      // name, h_max, grid, proportional, earlier, map, limit, sigma, factor scale, squares
      {"all lengths h_max: squares inside, clipped windows at the border",
       3, all_max9, true, false, false, all, 0.07, 1.0, {{4, 4, 'f'}}},
      {"mixed shapes, ordinary alignment, noise map",
       3, mixed9, false, false, true, all, 0.07, 1.0, {}},
      {"mixed shapes, proportional alignment",
       3, mixed9, true, false, false, all, 0.07, 1.0, {}},
      {"flat test at 1e-5, a square above the minimum's start",
       2, squares5, true, false, false, all, 0.0, 1.0, {{2, 2, '<'}, {2, 5, '>'}, {2, 8, 'H'}}},
      {"coverage limit 1, noise map",
       2, limited7, false, false, true, 1, 0.07, 1.0, {}},
      {"earlier list: the factor kept in double",
       3, mixed9, true, true, true, all, 0.07, e47, {}},
      {"current list: the factor rounded to single",
       3, mixed9, true, false, false, all, 0.07, e47, {}},
      {"earlier list, sigma 0: exact zeros not counted",
       2, ones7, false, true, false, all, 0.0, 1.0, {}},
      {"current list, sigma 0: every coefficient counted",
       2, ones7, false, false, false, all, 0.0, 1.0, {}},
  };
  return table;
}
// clang-format on

const std::vector<inputs>& built() {
  static const std::vector<inputs> all = [] {
    std::vector<inputs> v;
    unsigned seed = 11;
    for (const filter_case& cs : cases()) v.push_back(build(cs, seed += 6));
    for (inputs& in : v) in.link();  // the pointer tables of the final copies
    return v;
  }();
  return all;
}

// --- running the filter ---------------------------------------------------

// Pages whose first one cannot be read or written; null on failure.
std::size_t page_size() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}
void* guarded_pages(std::size_t bytes, std::size_t page) {
#if defined(_WIN32)
  void* base = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  DWORD before;
  return base != nullptr && VirtualProtect(base, page, PAGE_NOACCESS, &before) ? base : nullptr;
#else
  void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return base != MAP_FAILED && mprotect(base, page, PROT_NONE) == 0 ? base : nullptr;
#endif
}
void release_pages(void* base, std::size_t bytes) {
#if defined(_WIN32)
  (void)bytes;
  VirtualFree(base, 0, MEM_RELEASE);
#else
  munmap(base, bytes);
#endif
}

// threshold_factors at the start of a page whose predecessor cannot be read,
// so that a shape of no pixel asking for entry -1 faults instead of passing.
class guarded_factors {
 public:
  explicit guarded_factors(const std::vector<double>& factors)
      : page_(page_size()), bytes_(page_ * (2 + factors.size() * sizeof(double) / page_)) {
    base_ = guarded_pages(bytes_, page_);
    if (base_ == nullptr) std::abort();
    data_ = reinterpret_cast<double*>(static_cast<char*>(base_) + page_);
    std::memcpy(data_, factors.data(), factors.size() * sizeof(double));
  }
  ~guarded_factors() { release_pages(base_, bytes_); }
  guarded_factors(const guarded_factors&) = delete;
  guarded_factors& operator=(const guarded_factors&) = delete;
  const double* data() const { return data_; }

 private:
  std::size_t page_, bytes_;
  void* base_;
  double* data_;
};

template <class Size>
std::vector<double> run_filter(Size sz, const inputs& in) {
  const guarded_factors factors(in.factors);
  tilvar::hard_call call = in.call(in.limit, in.proportional);
  call.threshold_factors = factors.data();
  call.noise_sigma_map = in.map.empty() ? nullptr : in.map.data();
  std::vector<double> out(in.noisy.size());
  const bool ok = in.earlier ? tilvar::run_hard_filter<Size, true>(sz, call, out.data())
                             : tilvar::run_hard_filter<Size, false>(sz, call, out.data());
  EXPECT_TRUE(ok);
  return out;
}

// Empty when the bits agree, else the first pixel that differs.
std::string first_difference(const std::vector<double>& got, const std::vector<double>& want,
                             int rows) {
  for (std::size_t j = 0; j < want.size(); ++j)
    if (std::memcmp(&got[j], &want[j], sizeof(double)) != 0)
      return "pixel (" + std::to_string(j % rows) + ", " + std::to_string(j / rows) +
             "): " + std::to_string(got[j]) + " instead of " + std::to_string(want[j]);
  return got.size() == want.size() ? "" : "sizes differ";
}

// --- the tests ------------------------------------------------------------

TEST(HardReference, CasesTellEveryRuleFromItsAlternative) {
  const struct {
    alt rule;
    const char* what;
  } alternatives[] = {
      {alt::adaptive_product_single, "shape product v*w in single"},
      {alt::weight_sum_single, "weight_sum added in single"},
      {alt::square_product_double, "square products v*w, c*w in double"},
      {alt::tie_gives_columns, "a tie packs columns"},
      {alt::shape_factor_first, "shape factor from entry 0"},
      {alt::square_factor_first, "square factor from entry 0"},
      {alt::lengths_test_inverted, "full-square test inverted"},
      {alt::inside_top, "inside test one row tighter at the top"},
      {alt::inside_bottom, "inside test one row tighter at the bottom"},
      {alt::inside_left, "inside test one column tighter on the left"},
      {alt::inside_right, "inside test one column tighter on the right"},
      {alt::product_single, "transform products in single"},
      {alt::sum_rounded_once, "transform sums rounded once"},
      {alt::terms_reversed, "transform terms reversed"},
      {alt::flat_total_double, "flat total in double"},
      {alt::flat_minimum_double, "flat minimum in double"},
      {alt::flat_limit_single, "flat difference compared with 1e-5f"},
      {alt::flat_weight_double, "flat weight in double"},
      {alt::flat_start_max, "flat minimum starting at the largest float"},
      {alt::factor_rule_swapped, "factor rounding of the two lists swapped"},
      {alt::count_rule_swapped, "count walks of the two lists swapped"},
      {alt::count_exact_zeros, "earlier walk counting exact zeros"},
      {alt::jitter_doubled, "jitter step doubled"},
      {alt::jitter_from_first, "jitter ramp counted from the first element"},
  };
  std::vector<std::vector<double>> rules;
  for (const inputs& in : built()) rules.push_back(reference(in, alt::none).out);
  for (const auto& a : alternatives) {
    bool told = false;
    for (std::size_t c = 0; c < rules.size() && !told; ++c)
      told = !first_difference(reference(built()[c], a.rule).out, rules[c], 1).empty();
    EXPECT_TRUE(told) << "no case tells the rule from: " << a.what;
  }
}

TEST(HardReference, CasesReachEveryPath) {
  paths all;
  for (const inputs& in : built()) {
    const paths p = reference(in, alt::none).seen;
    all.skipped += p.skipped;
    all.flat += p.flat;
    all.transformed += p.transformed;
    all.border += p.border;
    all.adaptive += p.adaptive;
    all.empty += p.empty;
    all.ties += p.ties;
    all.one_pixel += p.one_pixel;
    all.border_sides |= p.border_sides;
  }
  EXPECT_GE(all.flat, 2);  // the near-constant square and the one just below 1e-5
  EXPECT_GT(all.transformed, 0);
  EXPECT_GT(all.adaptive, 0);
  EXPECT_GT(all.border, 0);
  EXPECT_EQ(all.border_sides, 15u)
      << "an all-h_max pixel just outside each side of the inside range";
  EXPECT_GT(all.empty, 0);
  EXPECT_GT(all.skipped, 0);
  EXPECT_GT(all.ties, 0);
  EXPECT_GT(all.one_pixel, 0);
}

TEST(HardReference, FilterGivesTheBitsOfThePlainEvaluation) {
  for (std::size_t c = 0; c < cases().size(); ++c) {
    const inputs& in = built()[c];
    const std::vector<double> want = reference(in, alt::none).out;
    EXPECT_EQ(first_difference(run_filter(tilvar::runtime_size(in.h_max), in), want, in.rows), "")
        << cases()[c].name;
    const std::vector<double> fixed = in.h_max == 2 ? run_filter(tilvar::fixed_size<2>{}, in)
                                                    : run_filter(tilvar::fixed_size<3>{}, in);
    EXPECT_EQ(first_difference(fixed, want, in.rows), "")
        << cases()[c].name << ", size as a constant";
  }
}

}  // namespace
