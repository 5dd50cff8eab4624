#include "platform/dsp/real_fft.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

namespace platform::dsp {
namespace {

// FFTW's planner is not thread-safe; execution with the new-array functions is. Plans are made
// under this lock, once per length, and live for the rest of the process.
std::mutex plannerLock;

std::map<std::size_t, fftwf_plan>& planCache() {
  static auto* cache = new std::map<std::size_t, fftwf_plan>();
  return *cache;
}

fftwf_plan planFor(std::size_t n) {
  std::lock_guard lock(plannerLock);
  auto& cache = planCache();
  if (auto found = cache.find(n); found != cache.end()) return found->second;
  // The plan serves every instance's arrays, so it is made on scratch buffers of the same
  // alignment as theirs (fftwf_malloc).
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan plan = nullptr;
  // Estimated, not measured: measuring times candidate plans on this machine, which takes 0.1 to
  // 0.2 s for a frame of 400 or 512 points and several times that on a busy machine, and all of it
  // lands on the first transcription of the session. What it buys is a transform about a tenth
  // faster, a few percent of a mel frame's cost.
  if (in && out) plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
  fftwf_free(in);
  fftwf_free(out);
  if (plan) cache.emplace(n, plan);
  return plan;
}

}  // namespace

std::unique_ptr<RealFft> RealFft::make(std::size_t n) {
  if (n < 1 || n > (1u << 30)) return nullptr;
  fftwf_plan plan = planFor(n);
  if (!plan) return nullptr;
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  if (!in || !out) {
    fftwf_free(in);
    fftwf_free(out);
    return nullptr;
  }
  std::fill(in, in + n, 0.0f);
  return std::unique_ptr<RealFft>(
      new RealFft(n, plan, in, reinterpret_cast<std::complex<float>*>(out)));
}

RealFft::RealFft(std::size_t n, void* plan, float* in, std::complex<float>* out)
    : n_(n), plan_(plan), in_(in), out_(out) {}

RealFft::~RealFft() {
  fftwf_free(in_);
  fftwf_free(out_);
}

void RealFft::execute() {
  // Out-of-place real-to-complex plans leave their input intact (FFTW's default for them).
  fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_), in_,
                        reinterpret_cast<fftwf_complex*>(out_));
}

void RealFft::forward(std::span<const float> frame) {
  if (frame.size() != n_) throw std::invalid_argument("RealFft::forward: frame size differs");
  std::copy(frame.begin(), frame.end(), in_);
  execute();
}

void RealFft::powerSpectrum(std::span<float> power) const {
  const std::size_t bins = binCount();
  if (power.size() < bins) throw std::invalid_argument("RealFft::powerSpectrum: output too short");
  for (std::size_t k = 0; k < bins; ++k) {
    // Written out: std::norm of a float complex goes through a square root.
    const float re = out_[k].real();
    const float im = out_[k].imag();
    power[k] = re * re + im * im;
  }
}

void RealFft::splitOutput(std::span<float> real, std::span<float> imag) const {
  const std::size_t bins = binCount();
  if (real.size() < bins || imag.size() < bins) {
    throw std::invalid_argument("RealFft::splitOutput: output too short");
  }
  for (std::size_t k = 0; k < bins; ++k) {
    real[k] = out_[k].real();
    imag[k] = out_[k].imag();
  }
}

}  // namespace platform::dsp
