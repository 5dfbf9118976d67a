// A plain, slow evaluation of the Wiener filter written from its rules, with
// no code shared with the filter: it packs each shape into vectors of lines
// and groups, runs every sum one term at a time, and keeps each rounding in
// plain sight. The whole-filter tests compare the filter's bits with it.
//
// Each `change` replaces one rule by a plausible alternative, so a test can
// first show that its inputs tell the rule from the alternative.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace shrink_reference {

enum class change {
  none,
  tie_gives_rows,          // columns_first only when d < 0
  float_sums,              // sums add the single-precision sample in single precision
  pilot_float_sums,        // the same for the pilot's sums alone
  pilot_own_mean,          // the pilot loses its own mean, not the noisy one
  sigma_squared_in_double, // sigma squared in double, then rounded
  weight_as_reciprocal,    // w = 1 / (1 + s / q)
  dc_weight_scaled,        // d = (a * I) / (s + a * I)
  energy_in_double,        // E summed in double, rounded at the end
  floor_other_constant,    // the other argument list's floor
  restore_plain_mean,      // the mean restored without its weight
  shape_weight_in_double,  // W = 1 / (I * T) in double, not rounded
  aggregate_single_product,// estimate += v * W formed in single precision
  square_first_exempt,     // the square's first coefficient keeps weight 1, outside E
  square_weight_single,    // w = 1 / (f * (total * f)) in single precision
  square_double_product,   // estimate += v * w formed in double precision
  skip_zero_coefficients,  // (current list) exact zeros skipped as in the earlier list
  visit_zero_coefficients, // (earlier list) exact zeros weighted as in the current list
  earlier_sigma_single,    // (earlier list) sigma rounded to single precision
  earlier_sum_single,      // (earlier list) q + s and s / I + a rounded before the quotient
  map_ignored,             // noise_sigma serves every shape despite a map
};

struct inputs {
  int rows = 0, cols = 0;
  std::vector<std::uint8_t> indices;               // M*N*8
  std::vector<double> set, noisy, pilot, map;      // map empty: none
  double sigma = 0.0;
  std::vector<std::vector<double>> dct;            // n x n, n = 1..f
  std::vector<std::vector<std::uint8_t>> masks;    // 8*h^2 cells of f*f bytes
  std::int32_t limit = 0;
  bool proportional = true;
};

// What the call leaves, and which paths its pixels took.
struct outcome {
  std::vector<double> out;
  std::vector<float> weight_sum;
  std::vector<std::uint16_t> coverage;
  int full_squares = 0, border_all_longest = 0, adaptive = 0, empty = 0, skipped = 0,
      floored = 0;
};

class evaluation {
 public:
  evaluation(const inputs& in, bool earlier, change alt) : in_(in), earlier_(earlier), alt_(alt) {}

  outcome run() {
    const int M = in_.rows, N = in_.cols;
    P_ = static_cast<std::size_t>(M) * N;
    lengths_.clear();
    h_ = 0;
    for (double v : in_.set) {
      lengths_.push_back(static_cast<int>(v + 0.5));
      if (lengths_.back() > h_) h_ = lengths_.back();
    }
    f_ = 2 * h_ - 1;
    noisy_.resize(P_);
    pilot_.resize(P_);
    for (std::size_t j = 0; j < P_; ++j) {
      const int c = static_cast<int>((P_ - 1 - j) % 256);
      noisy_[j] = in_.noisy[j] + static_cast<double>(c) * 1e-14;
      pilot_[j] = in_.pilot[j] + static_cast<double>(c + 128) * 1e-14;
    }
    res_ = outcome{};
    res_.out.assign(P_, 0.0);
    res_.weight_sum.assign(P_, 0.0f);
    res_.coverage.assign(P_, 0);
    for (int k = 0; k < M; ++k)
      for (int l = 0; l < N; ++l) {
        const std::size_t i = k + static_cast<std::size_t>(M) * l;
        if (in_.limit < static_cast<std::int32_t>(res_.coverage[i])) {
          ++res_.skipped;
          continue;
        }
        int h[8];
        bool all_longest = true;
        for (int p = 0; p < 8; ++p) {
          h[p] = lengths_[in_.indices[i + p * P_] - 1];
          all_longest = all_longest && h[p] == h_;
        }
        const bool inside = k >= h_ - 1 && k <= M - h_ && l >= h_ - 1 && l <= N - h_;
        const double sigma =
            (!earlier_ && !in_.map.empty() && alt_ != change::map_ignored) ? in_.map[i] : in_.sigma;
        if (all_longest && inside) {
          ++res_.full_squares;
          square(k, l, sigma);
        } else {
          if (all_longest) ++res_.border_all_longest;
          shape(k, l, i, h, sigma);
        }
      }
    for (std::size_t j = 0; j < P_; ++j)
      res_.out[j] = res_.out[j] / static_cast<double>(res_.weight_sum[j]);
    return res_;
  }

 private:
  // One output of a pass: sum over c < n of m(c) * x(c), the product in
  // double, the partial sum rounded to single precision after every term.
  template <class Matrix, class Value>
  static float rule_sum(int n, Matrix m, Value x) {
    float s = static_cast<float>(static_cast<double>(x(0)) * m(0));
    for (int c = 1; c < n; ++c) s = static_cast<float>(static_cast<double>(x(c)) * m(c) + static_cast<double>(s));
    return s;
  }

  double T(int n, int a, int b) const { return in_.dct[n - 1][a + static_cast<std::size_t>(n) * b]; }

  float add_sample(float sum, double x, bool pilot = false) const {
    if (alt_ == change::float_sums || (pilot && alt_ == change::pilot_float_sums))
      return sum + static_cast<float>(x);
    return static_cast<float>(static_cast<double>(sum) + x);
  }

  // The noise variance in the form each list keeps it.
  float variance_single(double sigma) const {
    if (alt_ == change::sigma_squared_in_double) return static_cast<float>(sigma * sigma);
    const float s = static_cast<float>(sigma);
    return s * s;
  }
  double variance_double(double sigma) const {
    if (alt_ == change::earlier_sigma_single) {
      const float s = static_cast<float>(sigma);
      return static_cast<double>(s * s);
    }
    return sigma * sigma;
  }

  float weight(float p, double sigma) const {
    const float q = p * p;
    if (!earlier_) {
      const float s = variance_single(sigma);
      if (q == 0.0f && s == 0.0f) return 1.0f;
      if (alt_ == change::weight_as_reciprocal) return 1.0f / (1.0f + s / q);
      return q / (q + s);
    }
    const double s = variance_double(sigma);
    if (q == 0.0f && s == 0.0) return 1.0f;
    if (alt_ == change::earlier_sum_single) return q / static_cast<float>(static_cast<double>(q) + s);
    return static_cast<float>(static_cast<double>(q) / (static_cast<double>(q) + s));
  }

  float dc_weight(float mp, double sigma, float I) const {
    const float a = mp * mp;
    if (!earlier_) {
      const float s = variance_single(sigma);
      const float noise = s / I;
      if (a == 0.0f && noise == 0.0f) return 1.0f;
      if (alt_ == change::dc_weight_scaled) return (a * I) / (s + a * I);
      return a / (noise + a);
    }
    const double noise = variance_double(sigma) / static_cast<double>(I);
    if (a == 0.0f && noise == 0.0) return 1.0f;
    if (alt_ == change::earlier_sum_single) return a / static_cast<float>(noise + static_cast<double>(a));
    return static_cast<float>(static_cast<double>(a) / (noise + static_cast<double>(a)));
  }

  float floor_of(float total) {
    if (total != 0.0f) return total;
    ++res_.floored;
    const bool small = earlier_ != (alt_ == change::floor_other_constant);
    return small ? 0.0001f : 0.001f;
  }

  float add_energy(float E, double& Ed, float w) const {
    Ed += static_cast<double>(w) * static_cast<double>(w);
    return E + w * w;
  }
  float energy(float E, double Ed) const {
    return alt_ == change::energy_in_double ? static_cast<float>(Ed) : E;
  }

  // The adaptive path of reference pixel (k, l).
  void shape(int k, int l, std::size_t i, const int h[8], double sigma) {
    const int M = in_.rows, N = in_.cols, f = f_;
    const int d = in_.indices[i] + in_.indices[i + 4 * P_] - in_.indices[i + 2 * P_] -
                  in_.indices[i + 6 * P_];
    const bool by_columns = alt_ == change::tie_gives_rows ? d < 0 : d <= 0;
    const std::uint8_t* sector[8];
    for (int s = 0; s < 8; ++s) {
      const int a = h[(s + 4) % 8], b = h[(s + 5) % 8];
      sector[s] = in_.masks[s * h_ * h_ + h_ * (b - 1) + (a - 1)].data();
    }
    const int r0 = k - h_ + 1 < 0 ? 0 : k - h_ + 1, r1 = k + h_ - 1 > M - 1 ? M - 1 : k + h_ - 1;
    const int c0 = l - h_ + 1 < 0 ? 0 : l - h_ + 1, c1 = l + h_ - 1 > N - 1 ? N - 1 : l + h_ - 1;

    // Lines of samples, each with the image elements its samples came from.
    std::vector<std::vector<float>> xs(f), ps(f);
    std::vector<std::vector<std::size_t>> where(f);
    float Sn = 0.0f, Sp = 0.0f;
    int m = 0;
    for (int c = c0; c <= c1; ++c)
      for (int r = r0; r <= r1; ++r) {
        const int w = (r - k + h_ - 1) + f * (c - l + h_ - 1);
        bool in_shape = false;
        for (int s = 0; s < 8; ++s) in_shape = in_shape || sector[s][w] != 0;
        if (!in_shape) continue;
        const int j = by_columns ? c - l + h_ - 1 : r - k + h_ - 1;
        const std::size_t e = r + static_cast<std::size_t>(M) * c;
        xs[j].push_back(static_cast<float>(noisy_[e]));
        ps[j].push_back(static_cast<float>(pilot_[e]));
        where[j].push_back(e);
        Sn = add_sample(Sn, noisy_[e]);
        Sp = add_sample(Sp, pilot_[e], true);
        ++m;
      }
    if (m == 0) {
      ++res_.empty;
      return;
    }
    ++res_.adaptive;
    const float I = static_cast<float>(m);
    const float mn = Sn / I, mp = Sp / I;
    for (int j = 0; j < f; ++j)
      for (std::size_t q = 0; q < xs[j].size(); ++q) {
        xs[j][q] = xs[j][q] - mn;
        ps[j][q] = ps[j][q] - (alt_ == change::pilot_own_mean ? mp : mn);
      }

    // Forward: lines, regrouping, groups.
    int D = 0;
    for (int j = 0; j < f; ++j) D = static_cast<int>(xs[j].size()) > D ? static_cast<int>(xs[j].size()) : D;
    auto line_forward = [&](const std::vector<float>& x) {
      const int n = static_cast<int>(x.size());
      std::vector<float> y(n);
      for (int q = 0; q < n; ++q) y[q] = rule_sum(n, [&](int c) { return T(n, q, c); }, [&](int c) { return x[c]; });
      return y;
    };
    std::vector<std::vector<float>> gy(D), gp(D);
    std::vector<std::vector<std::pair<int, int>>> members(D);  // (line, coefficient) of each entry
    for (int j = 0; j < f; ++j) {
      const int n = static_cast<int>(xs[j].size());
      if (n == 0) continue;
      const std::vector<float> y = line_forward(xs[j]), yp = line_forward(ps[j]);
      for (int q = 0; q < n; ++q) {
        const int t = in_.proportional ? q * D / n : q;
        gy[t].push_back(y[q]);
        gp[t].push_back(yp[q]);
        members[t].push_back({j, q});
      }
    }
    for (int t = 0; t < D; ++t) {
      gy[t] = line_forward(gy[t]);
      gp[t] = line_forward(gp[t]);
    }

    // Weights, in group order; the earlier list leaves exact zeros alone.
    float E = 0.0f;
    double Ed = 0.0;
    const bool skip_zeros = earlier_ ? alt_ != change::visit_zero_coefficients
                                     : alt_ == change::skip_zero_coefficients;
    for (int t = 0; t < D; ++t)
      for (std::size_t e = 0; e < gy[t].size(); ++e) {
        if (skip_zeros && gy[t][e] == 0.0f) continue;
        const float w = weight(gp[t][e], sigma);
        gy[t][e] = gy[t][e] * w;
        E = add_energy(E, Ed, w);
      }
    const float dw = dc_weight(mp, sigma, I);
    const float total = floor_of(dw * dw + energy(E, Ed));
    const float restore = alt_ == change::restore_plain_mean ? mn : mn * dw;

    // Inverse: groups, ungrouping, lines.
    auto line_inverse = [&](const std::vector<float>& y) {
      const int n = static_cast<int>(y.size());
      std::vector<float> x(n);
      for (int i2 = 0; i2 < n; ++i2) x[i2] = rule_sum(n, [&](int c) { return T(n, c, i2); }, [&](int c) { return y[c]; });
      return x;
    };
    std::vector<std::vector<float>> coeffs(f);
    for (int j = 0; j < f; ++j) coeffs[j].resize(xs[j].size());
    for (int t = 0; t < D; ++t) {
      const std::vector<float> z = line_inverse(gy[t]);
      for (std::size_t e = 0; e < z.size(); ++e) coeffs[members[t][e].first][members[t][e].second] = z[e];
    }

    float Wf = 1.0f / (I * total);
    if (std::isinf(Wf)) Wf = 1.0f / (I * floor_of(0.0f));  // too little energy to tell from none
    const double W = alt_ == change::shape_weight_in_double
                         ? 1.0 / (static_cast<double>(I) * static_cast<double>(total))
                         : static_cast<double>(Wf);
    for (int j = 0; j < f; ++j) {
      if (coeffs[j].empty()) continue;
      const std::vector<float> x = line_inverse(coeffs[j]);
      for (std::size_t q = 0; q < x.size(); ++q) {
        float v = restore + x[q];
        v = v >= 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
        const std::size_t e = where[j][q];
        res_.out[e] += alt_ == change::aggregate_single_product ? static_cast<double>(v * Wf)
                                                                : static_cast<double>(v) * W;
        res_.weight_sum[e] = static_cast<float>(static_cast<double>(res_.weight_sum[e]) + W);
        ++res_.coverage[e];
      }
    }
  }

  // The full-square path of reference pixel (k, l), its square inside the image.
  void square(int k, int l, double sigma) {
    const int M = in_.rows, f = f_, g = f * f;
    const std::size_t origin = (k - h_ + 1) + static_cast<std::size_t>(M) * (l - h_ + 1);
    std::vector<float> X(g), Q(g);
    float Sn = 0.0f, Sp = 0.0f;
    for (int p = 0; p < f; ++p)
      for (int q = 0; q < f; ++q) {
        const std::size_t e = origin + q + static_cast<std::size_t>(M) * p;
        X[q + f * p] = static_cast<float>(noisy_[e]);
        Q[q + f * p] = static_cast<float>(pilot_[e]);
        Sn = add_sample(Sn, noisy_[e]);
        Sp = add_sample(Sp, pilot_[e], true);
      }
    const float G = static_cast<float>(g);
    const float mn = Sn / G, mp = Sp / G;
    for (int n = 0; n < g; ++n) {
      X[n] = X[n] - mn;
      Q[n] = Q[n] - (alt_ == change::pilot_own_mean ? mp : mn);
    }
    // T X T' by columns then rows; T' Y T by rows then columns.
    auto forward = [&](const std::vector<float>& S) {
      std::vector<float> A(g), B(g);
      for (int p = 0; p < f; ++p)
        for (int j = 0; j < f; ++j) A[j + f * p] = rule_sum(f, [&](int c) { return T(f, j, c); }, [&](int c) { return S[c + f * p]; });
      for (int r = 0; r < f; ++r)
        for (int j = 0; j < f; ++j) B[r + f * j] = rule_sum(f, [&](int c) { return T(f, j, c); }, [&](int c) { return A[r + f * c]; });
      return B;
    };
    std::vector<float> Y = forward(X);
    const std::vector<float> PY = forward(Q);

    float E = 0.0f;
    double Ed = 0.0;
    for (int n = 0; n < g; ++n) {
      if (n == 0 && alt_ == change::square_first_exempt) continue;
      const float w = weight(PY[n], sigma);
      Y[n] = Y[n] * w;
      E = add_energy(E, Ed, w);
    }
    const float dw = dc_weight(mp, sigma, G);
    const float total = floor_of(dw * dw + energy(E, Ed));
    const float offset = alt_ == change::restore_plain_mean ? mn : mn * dw;

    std::vector<float> A(g), R(g);
    for (int r = 0; r < f; ++r)
      for (int j = 0; j < f; ++j) A[r + f * j] = rule_sum(f, [&](int c) { return T(f, c, j); }, [&](int c) { return Y[r + f * c]; });
    for (int p = 0; p < f; ++p)
      for (int j = 0; j < f; ++j) R[j + f * p] = rule_sum(f, [&](int c) { return T(f, c, j); }, [&](int c) { return A[c + f * p]; });

    const double fd = f;
    float w = alt_ == change::square_weight_single
                  ? 1.0f / (static_cast<float>(f) * (total * static_cast<float>(f)))
                  : static_cast<float>(1.0 / (fd * (static_cast<double>(total) * fd)));
    if (std::isinf(w)) w = static_cast<float>(1.0 / (fd * (static_cast<double>(floor_of(0.0f)) * fd)));
    for (int p = 0; p < f; ++p)
      for (int q = 0; q < f; ++q) {
        const float v = offset + R[q + f * p];
        const std::size_t e = origin + q + static_cast<std::size_t>(M) * p;
        if (v > 1.0f) {
          res_.out[e] += static_cast<double>(w);
        } else if (v > 0.0f) {
          res_.out[e] += alt_ == change::square_double_product
                             ? static_cast<double>(v) * static_cast<double>(w)
                             : static_cast<double>(v * w);
        }
        res_.weight_sum[e] = res_.weight_sum[e] + w;
        ++res_.coverage[e];
      }
  }

  const inputs& in_;
  bool earlier_;
  change alt_;
  std::size_t P_ = 0;
  int h_ = 0, f_ = 0;
  std::vector<int> lengths_;
  std::vector<double> noisy_, pilot_;
  outcome res_;
};

inline outcome evaluate(const inputs& in, bool earlier, change alt = change::none) {
  return evaluation(in, earlier, alt).run();
}

}  // namespace shrink_reference
