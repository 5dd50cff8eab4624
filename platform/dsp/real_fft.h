#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

namespace platform::dsp {

// A forward discrete Fourier transform of real input of length n, without scaling: bin k of the
// output is Σ x[j]·e^(−2πi·jk/n) for k = 0 … n/2. The plan for each length is made once per
// process and shared; each RealFft owns its aligned work buffers, so several instances run at
// the same time on different threads while one instance serves one caller at a time.
class RealFft {
 public:
  // Null when n is below 1 or no plan can be made for it.
  static std::unique_ptr<RealFft> make(std::size_t n);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  std::size_t size() const { return n_; }
  std::size_t binCount() const { return n_ / 2 + 1; }

  // Write the frame here, then execute(); the bins appear in output(). The input is preserved.
  std::span<float> input() { return {in_, n_}; }
  std::span<const std::complex<float>> output() const { return {out_, binCount()}; }
  void execute();

  // Copies `frame` (size() samples) in and transforms it.
  void forward(std::span<const float> frame);
  // re² + im² of every bin of the last transform, into `power` (binCount() values).
  void powerSpectrum(std::span<float> power) const;
  // The real and imaginary parts of every bin of the last transform (binCount() values each).
  void splitOutput(std::span<float> real, std::span<float> imag) const;

 private:
  RealFft(std::size_t n, void* plan, float* in, std::complex<float>* out);

  std::size_t n_;
  void* plan_;  // shared, owned by the plan cache
  float* in_;
  std::complex<float>* out_;
};

}  // namespace platform::dsp
