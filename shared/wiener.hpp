// Empirical Wiener weights steered by a pilot estimate, and the weight with
// which a Wiener-filtered shape or square enters the accumulators.
//
// The noise variance s is single precision in the current argument list and
// double in the earlier one. Where a single-precision value meets a double s,
// the sum and the quotient are formed in double and rounded to single
// precision when stored; every other operation stays single precision.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "shared/numerics.hpp"

namespace tilvar {

// The noise variance of a shape: sigma rounded to single precision and
// squared in single precision; the earlier argument list squares the double.
template <bool Earlier>
using noise_variance_t = std::conditional_t<Earlier, double, float>;

template <bool Earlier>
noise_variance_t<Earlier> noise_variance(double sigma) {
  if constexpr (Earlier) {
    return sigma * sigma;
  } else {
    const float s = static_cast<float>(sigma);
    return s * s;
  }
}

// The single-precision numbers nearest 0.001 and, in the earlier argument
// list, 0.0001: a weight energy of exactly 0 becomes this, so the weight
// 1/(count * energy) stays finite.
constexpr float weight_energy_floor = 0.001f;
constexpr float weight_energy_floor_earlier = 0.0001f;

template <bool Earlier>
constexpr float energy_floor() {
  return Earlier ? weight_energy_floor_earlier : weight_energy_floor;
}

// Only an energy that compares equal to 0 is floored; a tiny one or NaN stays.
inline float floor_weight_energy(float energy, float floor) {
  return is_zero(energy) ? floor : energy;
}

// q / (q + s) for a pilot coefficient whose square is q. With no noise and a
// pilot coefficient that squares to 0 the quotient is 0/0: the weight is then
// 1, so that without noise a coefficient is kept as it is.
inline float wiener_weight(float q, float s) {
  if (is_zero(q) && is_zero(s)) return 1.0f;
  return q / (q + s);
}
inline float wiener_weight(float q, double s) {
  if (is_zero(q) && s == 0.0) return 1.0f;
  const double qd = static_cast<double>(q);
  return static_cast<float>(qd / (qd + s));
}

// Weight of the restored mean of `count` samples whose pilot mean squares to
// a: a / (s / count + a), in that order. 0/0 (no noise left in the mean, a
// pilot mean that squares to 0) is 1, as for the coefficients.
inline float dc_wiener_weight(float a, float s, float count) {
  const float noise = s / count;
  if (is_zero(a) && is_zero(noise)) return 1.0f;
  return a / (noise + a);
}
inline float dc_wiener_weight(float a, double s, float count) {
  const double noise = s / static_cast<double>(count);
  if (is_zero(a) && noise == 0.0) return 1.0f;
  const double ad = static_cast<double>(a);
  return static_cast<float>(ad / (noise + ad));
}

// Multiplies a noisy coefficient by the Wiener weight of the pilot
// coefficient at the same position (its square formed in single precision);
// returns the weight.
template <class S>
float apply_wiener_weight(float& noisy, float pilot, S s) {
  const float w = wiener_weight(pilot * pilot, s);
  noisy = noisy * w;
  return w;
}

// A shape's pixel count as a single-precision counter that grows by 1.0 per
// pixel: exact up to 2^24, where adding 1.0 no longer changes it.
inline float single_count(std::int64_t m) {
  constexpr std::int64_t saturated = std::int64_t{1} << 24;
  return static_cast<float>(m < saturated ? m : saturated);
}

// The aggregation weight of an adaptive shape: 1 / (count * energy), product
// and quotient in single precision. An energy so small that the weight would
// be infinite (below about 3e-39 / count, as where a noiseless black patch
// meets a black pilot) counts as no energy at all and is floored like an
// energy of exactly 0: an infinite weight would turn the shape's pixels into
// NaN. Every finite weight stays as computed; a NaN stays NaN.
inline float shape_wiener_weight(float count, float energy, float floor) {
  const float w = 1.0f / (count * energy);
  return std::isinf(w) ? 1.0f / (count * floor) : w;
}

// The aggregation weight of a full square of side f: 1 / (f * (energy * f))
// in double, rounded to single precision; an energy that would make it
// infinite is floored, as for a shape.
inline float square_wiener_weight(double f, float energy, float floor) {
  const float w = static_cast<float>(1.0 / (f * (static_cast<double>(energy) * f)));
  return std::isinf(w) ? static_cast<float>(1.0 / (f * (static_cast<double>(floor) * f))) : w;
}

}  // namespace tilvar
