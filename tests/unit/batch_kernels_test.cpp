// The batched kernels of every vector form this processor runs, against the
// accumulation rule evaluated one term at a time: every class, every batch
// size, lengths mixed within a class, and each job with a matrix of its own.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/line_batches.hpp"
#include "unit/vector_forms.hpp"

#if TILVAR_BATCHES
namespace {

using tilvar::batch_stride;
using tilvar::line_job;
using tilvar::max_length;

// Output e of a product of length n, the matrix's column stride `stride`:
// terms in increasing order, each product in double, the partial sum widened
// and added in double, rounded to single after every term. volatile keeps
// the compiler from vectorising or reordering it.
float rule_output(const double* matrix, int stride, int n, int e, const double* x) {
  volatile float s = static_cast<float>(x[0] * matrix[e]);
  for (int c = 1; c < n; ++c)
    s = static_cast<float>(x[c] * matrix[e + stride * c] + static_cast<double>(s));
  return s;
}

// The plausible fault: the partial sum kept in double, rounded once.
float unrounded_output(const double* matrix, int stride, int n, int e, const double* x) {
  double s = x[0] * matrix[e];
  for (int c = 1; c < n; ++c) s = x[c] * matrix[e + stride * c] + s;
  return static_cast<float>(s);
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A matrix as the bank holds it: n columns of batch_stride(n) doubles, the
// rows beyond n zero. Elements of full precision, so that every product
// rounds.
std::vector<double> bank_matrix(int n, std::mt19937& gen) {
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  const int s = batch_stride(n);
  std::vector<double> m(static_cast<std::size_t>(s) * n, 0.0);
  for (int c = 0; c < n; ++c)
    for (int e = 0; e < n; ++e) m[e + static_cast<std::size_t>(s) * c] = val(gen);
  return m;
}

// Floats written past a job's whole vectors would land here.
constexpr int guard = 8;
constexpr float guard_value = -12345.0f;

// The jobs of one call, with what they point at. Job k's terms at
// in + step*k; its outputs in a buffer of batch_stride(n) floats (those from
// n on are the kernels' scratch) and a guard.
struct job_list {
  std::ptrdiff_t step;
  std::vector<std::vector<double>> matrices;
  std::vector<int> matrix_of;  // job k uses matrices[matrix_of[k]]
  std::vector<int> lengths;
  std::vector<double> in;
  std::vector<std::vector<float>> outs;
  std::vector<line_job> jobs;

  job_list(const std::vector<int>& n, const std::vector<std::vector<double>>& mats,
           const std::vector<int>& which, std::mt19937& gen)
      : step(max_length + 6), matrices(mats), matrix_of(which), lengths(n) {
    std::uniform_real_distribution<double> val(-2.0, 2.0);
    in.resize(static_cast<std::size_t>(step) * n.size());
    for (double& x : in) x = val(gen);
    for (std::size_t k = 0; k < n.size(); ++k) {
      outs.emplace_back(static_cast<std::size_t>(batch_stride(n[k]) + guard), guard_value);
      jobs.push_back(line_job{matrices[which[k]].data(), outs[k].data(), n[k]});
    }
  }

  // Checks every output against the rule and the guards; counts the outputs
  // whose rule differs from the fault.
  void expect_rule(const char* what, long* telling) const {
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      const int n = lengths[k];
      const double* m = matrices[matrix_of[k]].data();
      const double* x = in.data() + step * static_cast<std::ptrdiff_t>(k);
      for (int e = 0; e < n; ++e) {
        const float expected = rule_output(m, batch_stride(n), n, e, x);
        *telling += !same_bits(expected, unrounded_output(m, batch_stride(n), n, e, x));
        ASSERT_TRUE(same_bits(outs[k][e], expected))
            << what << ": job " << k << " of " << jobs.size() << ", length " << n << ", output "
            << e << ": " << outs[k][e] << " where the rule gives " << expected;
      }
      for (int e = batch_stride(n); e < batch_stride(n) + guard; ++e)
        ASSERT_EQ(outs[k][e], guard_value) << what << ": job " << k << " wrote past its vectors";
    }
  }
};

// Two jobs of length 9 whose matrices differ only in row 8, the output that
// lies beyond a whole number of vectors in every form.
TEST(BatchKernels, JobsOfOneLengthKeepTheirOwnMatrices) {
  std::mt19937 gen(9);
  const std::vector<double> first = bank_matrix(9, gen);
  std::vector<double> second = first;
  for (int c = 0; c < 9; ++c) second[8 + batch_stride(9) * c] *= -16.0;
  for (const tilvar::vector_form form : available_forms()) {
    job_list list({9, 9}, {first, second}, {0, 1}, gen);
    const double* x1 = list.in.data() + list.step;
    ASSERT_FALSE(same_bits(rule_output(first.data(), batch_stride(9), 9, 8, x1),
                           rule_output(second.data(), batch_stride(9), 9, 8, x1)))
        << "the two matrices must give job 1 different outputs";
    tilvar::run_line_jobs(tilvar::batch_kernels_of(form), list.in.data(), list.step,
                          list.jobs.data(), 2);
    long telling = 0;
    list.expect_rule(form_name(form), &telling);
  }
}

// Every kernel of every form, called directly: each class, each batch size
// 1..most, the jobs' lengths cycling through the class from a different
// start for each size, once with one matrix per length (as the filters pass
// them) and once with a matrix of its own for every job. Then whole lists of
// jobs of any length through run_line_jobs.
TEST(BatchKernels, EveryKernelFollowsTheAccumulationRule) {
  std::mt19937 gen(37);
  long outputs = 0, telling = 0;
  for (const tilvar::vector_form form : available_forms()) {
    const tilvar::batch_kernels& kernels = tilvar::batch_kernels_of(form);
    ASSERT_EQ(kernels.form, form);
    for (int n = 1; n <= max_length; ++n) {
      if (kernels.class_of[n] != n) continue;  // the class's first length names it
      std::vector<int> members;
      for (int m = n; m <= max_length && kernels.class_of[m] == n; ++m) members.push_back(m);
      const tilvar::batch_row& row = kernels.rows[n];
      ASSERT_GE(row.most, 1);
      for (int size = 1; size <= row.most; ++size) {
        std::vector<int> lengths;
        for (int k = 0; k < size; ++k) lengths.push_back(members[(k + size) % members.size()]);
        std::vector<std::vector<double>> own, per_length(max_length + 1);
        std::vector<int> own_index, length_index;
        for (int k = 0; k < size; ++k) {
          own.push_back(bank_matrix(lengths[k], gen));
          own_index.push_back(k);
          length_index.push_back(lengths[k]);
        }
        for (int m : members) per_length[m] = bank_matrix(m, gen);
        for (const bool shared : {true, false}) {
          job_list list(lengths, shared ? per_length : own, shared ? length_index : own_index, gen);
          ASSERT_NE(row.run[size], nullptr);
          row.run[size](list.jobs.data(), list.in.data(), list.step);
          const std::string what = std::string(form_name(form)) + ", class of length " +
                                   std::to_string(n) + ", " + std::to_string(size) + " jobs" +
                                   (shared ? ", one matrix per length" : ", a matrix per job");
          list.expect_rule(what.c_str(), &telling);
          for (int m : lengths) outputs += m;
        }
      }
    }

    // Lists as the passes make them: lengths at random, so that classes
    // follow each other in runs of every size, and matrices drawn from a
    // few per length.
    std::uniform_int_distribution<int> length(1, max_length), pick(0, 2);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<std::vector<double>> mats;
      for (int m = 1; m <= max_length; ++m)
        for (int v = 0; v < 3; ++v) mats.push_back(bank_matrix(m, gen));
      std::vector<int> lengths, which;
      const int count = 2 * max_length;
      int run_length = length(gen);
      for (int k = 0; k < count; ++k) {
        if (k % 7 == 0) run_length = length(gen);
        const int m = trial % 2 == 0 ? run_length : length(gen);
        lengths.push_back(m);
        which.push_back(3 * (m - 1) + pick(gen));
      }
      job_list list(lengths, mats, which, gen);
      tilvar::run_line_jobs(kernels, list.in.data(), list.step, list.jobs.data(), count);
      list.expect_rule((std::string(form_name(form)) + ", a list").c_str(), &telling);
      for (int m : lengths) outputs += m;
    }
  }
  // The data tell the rule from a partial sum kept in double for most
  // outputs (every output of length 1 and a few others agree).
  EXPECT_GT(telling, outputs / 2);
}

}  // namespace
#endif  // TILVAR_BATCHES
