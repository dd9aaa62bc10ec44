// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/cross_correlation.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <new>

#include <fftw3.h>

#include "sync/fftw_planner.h"

namespace syncing {

namespace {

// The smallest size at or above n whose only prime factors are 2, 3, 5 and 7: FFTW is fast
// on those.
std::size_t SmoothSize(std::size_t n) {
    for (;; ++n) {
        std::size_t rest = n;
        for (const std::size_t factor : {2, 3, 5, 7}) {
            while (rest % factor == 0) {
                rest /= factor;
            }
        }
        if (rest == 1) {
            return n;
        }
    }
}

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};

// Buffers for one run of the plans; the planning ones, for every run, would need a lock.
struct Buffers {
    std::unique_ptr<double[], FftwFree> real;
    std::unique_ptr<fftw_complex[], FftwFree> spectrum;

    explicit Buffers(std::size_t size)
        : real(static_cast<double*>(fftw_malloc(sizeof(double) * size))),
          spectrum(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (size / 2 + 1)))) {
        if (!real || !spectrum) {
            throw std::bad_alloc();
        }
    }
};

} // namespace

struct CrossCorrelation::Plans {
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    // Buffers that earlier runs left for later ones: fresh memory costs the system more than
    // the transform itself.
    std::mutex spareLock;
    std::vector<std::unique_ptr<Buffers>> spare;
};

CrossCorrelation::CrossCorrelation(std::span<const double> signal, std::size_t maxKernel)
    : CrossCorrelation(signal.size(), maxKernel) {
    setSignal(signal);
}

CrossCorrelation::CrossCorrelation(std::size_t signalSize, std::size_t maxKernel)
    : m_signalSize(signalSize), m_maxKernel(std::max<std::size_t>(maxKernel, 1)),
      m_size(SmoothSize(m_signalSize + m_maxKernel)), m_plans(std::make_unique<Plans>()) {
    Buffers buffers(m_size);
    const std::lock_guard lock(FftwPlannerMutex());
    const int n = static_cast<int>(m_size);
    m_plans->forward =
        fftw_plan_dft_r2c_1d(n, buffers.real.get(), buffers.spectrum.get(), FFTW_ESTIMATE);
    m_plans->backward =
        fftw_plan_dft_c2r_1d(n, buffers.spectrum.get(), buffers.real.get(), FFTW_ESTIMATE);
}

void CrossCorrelation::setSignal(std::span<const double> signal) {
    assert(signal.size() == m_signalSize);
    Buffers buffers(m_size);
    double* real = buffers.real.get();
    std::copy_n(signal.begin(), std::min(signal.size(), m_signalSize), real);
    std::fill(real + std::min(signal.size(), m_signalSize), real + m_size, 0.0);
    fftw_execute_dft_r2c(m_plans->forward, real, buffers.spectrum.get());
    m_signalSpectrum.resize(m_size / 2 + 1);
    for (std::size_t k = 0; k < m_signalSpectrum.size(); ++k) {
        m_signalSpectrum[k] = {buffers.spectrum[k][0], buffers.spectrum[k][1]};
    }
}

CrossCorrelation::~CrossCorrelation() {
    const std::lock_guard lock(FftwPlannerMutex());
    fftw_destroy_plan(m_plans->forward);
    fftw_destroy_plan(m_plans->backward);
}

std::vector<double> CrossCorrelation::operator()(std::span<const double> kernel) const {
    assert(kernel.size() <= m_maxKernel);
    std::unique_ptr<Buffers> buffers;
    {
        const std::lock_guard lock(m_plans->spareLock);
        if (!m_plans->spare.empty()) {
            buffers = std::move(m_plans->spare.back());
            m_plans->spare.pop_back();
        }
    }
    if (!buffers) {
        buffers = std::make_unique<Buffers>(m_size);
    }
    double* real = buffers->real.get();
    fftw_complex* spectrum = buffers->spectrum.get();
    const std::size_t length = std::min(kernel.size(), m_maxKernel);
    std::copy_n(kernel.begin(), length, real);
    std::fill(real + length, real + m_size, 0.0);
    fftw_execute_dft_r2c(m_plans->forward, real, spectrum);
    // The product with the kernel's conjugate spectrum correlates; 1/size undoes FFTW's
    // unnormalised inverse.
    const double scale = 1.0 / static_cast<double>(m_size);
    for (std::size_t k = 0; k < m_signalSpectrum.size(); ++k) {
        const std::complex<double> product =
            m_signalSpectrum[k] * std::conj(std::complex<double>(spectrum[k][0], spectrum[k][1])) *
            scale;
        spectrum[k][0] = product.real();
        spectrum[k][1] = product.imag();
    }
    fftw_execute_dft_c2r(m_plans->backward, spectrum, real);
    // Circular lags: negative ones wrap to the end of the transform.
    std::vector<double> lags(m_maxKernel - 1 + m_signalSize);
    for (std::size_t i = 0; i + 1 < m_maxKernel; ++i) {
        lags[i] = real[m_size - (m_maxKernel - 1) + i];
    }
    std::copy_n(real, m_signalSize, lags.begin() + static_cast<std::ptrdiff_t>(m_maxKernel - 1));
    const std::lock_guard lock(m_plans->spareLock);
    m_plans->spare.push_back(std::move(buffers));
    return lags;
}

} // namespace syncing
