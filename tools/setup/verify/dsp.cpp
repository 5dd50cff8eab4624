#include <cblas.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>

int main() {
  constexpr int n = 8;
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  for (int i = 0; i < n; ++i) in[i] = 1.0f;
  fftwf_execute(plan);
  const bool fftOk = std::fabs(out[0][0] - n) < 1e-4f;
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);

  const float x[3] = {1, 2, 3};
  const float y[3] = {4, 5, 6};
  const bool blasOk = std::fabs(cblas_sdot(3, x, 1, y, 1) - 32.0f) < 1e-4f;
  std::printf("FFTW and OpenBLAS: %s\n", fftOk && blasOk ? "ok" : "wrong results");
  return fftOk && blasOk ? 0 : 1;
}
