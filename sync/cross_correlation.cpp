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

// The smallest even size at or above n whose only prime factors are 2, 3, 5 and 7: FFTW is
// fast on those. An odd one is not, for a real transform: 3^6 * 7^2 took 4.5 times as long as
// 2^10 * 5 * 7 just above it.
std::size_t SmoothSize(std::size_t n) {
    for (n += n % 2;; n += 2) {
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

} // namespace

// Buffers for one run of the plans; the planning ones, for every run, would need a lock.
struct CrossCorrelation::Buffers {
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
    auto buffers = std::make_unique<Buffers>(m_size);
    MakeFftwPlannerThreadSafe();
    const int n = static_cast<int>(m_size);
    m_plans->forward =
        fftw_plan_dft_r2c_1d(n, buffers->real.get(), buffers->spectrum.get(), FFTW_ESTIMATE);
    m_plans->backward =
        fftw_plan_dft_c2r_1d(n, buffers->spectrum.get(), buffers->real.get(), FFTW_ESTIMATE);
    giveBack(std::move(buffers));
}

void CrossCorrelation::setSignal(std::span<const double> signal) {
    assert(signal.size() == m_signalSize);
    if (!m_signal) {
        m_signal = take();
    }
    double* real = m_signal->real.get();
    const std::size_t length = std::min(signal.size(), m_signalSize);
    std::copy_n(signal.begin(), length, real);
    std::fill(real + length, real + m_size, 0.0);
    fftw_execute_dft_r2c(m_plans->forward, real, m_signal->spectrum.get());
}

CrossCorrelation::~CrossCorrelation() {
    MakeFftwPlannerThreadSafe();
    fftw_destroy_plan(m_plans->forward);
    fftw_destroy_plan(m_plans->backward);
}

std::unique_ptr<CrossCorrelation::Buffers> CrossCorrelation::take() const {
    {
        const std::lock_guard lock(m_plans->spareLock);
        if (!m_plans->spare.empty()) {
            auto buffers = std::move(m_plans->spare.back());
            m_plans->spare.pop_back();
            return buffers;
        }
    }
    return std::make_unique<Buffers>(m_size);
}

void CrossCorrelation::giveBack(std::unique_ptr<Buffers> buffers) const {
    const std::lock_guard lock(m_plans->spareLock);
    try {
        m_plans->spare.push_back(std::move(buffers));
    } catch (const std::bad_alloc&) {
        // Then they are freed.
    }
}

CrossCorrelation::Run::Run(const CrossCorrelation& correlation)
    : m_correlation(correlation), m_buffers(correlation.take()), m_real(m_buffers->real.get()) {
    std::fill(m_real, m_real + correlation.m_size, 0.0);
}

CrossCorrelation::Run::~Run() {
    m_correlation.giveBack(std::move(m_buffers));
}

std::span<double> CrossCorrelation::Run::scratch() {
    // size / 2 + 1 complex values hold at least size doubles.
    return {reinterpret_cast<double*>(m_buffers->spectrum.get()), m_correlation.m_size};
}

void CrossCorrelation::Run::correlate() {
    fftw_complex* spectrum = m_buffers->spectrum.get();
    fftw_execute_dft_r2c(m_correlation.m_plans->forward, m_real, spectrum);
    // The product with the kernel's conjugate spectrum correlates; 1/size undoes FFTW's
    // unnormalised inverse.
    assert(m_correlation.m_signal);
    const fftw_complex* signal = m_correlation.m_signal->spectrum.get();
    const double scale = 1.0 / static_cast<double>(m_correlation.m_size);
    // Written out: std::complex's product checks for infinities and NaNs, which keeps the
    // loop from being vectorised.
    for (std::size_t k = 0; k < m_correlation.m_size / 2 + 1; ++k) {
        const double a = signal[k][0];
        const double b = signal[k][1];
        const double c = spectrum[k][0];
        const double d = spectrum[k][1];
        spectrum[k][0] = (a * c + b * d) * scale;
        spectrum[k][1] = (b * c - a * d) * scale;
    }
    fftw_execute_dft_c2r(m_correlation.m_plans->backward, spectrum, m_real);
}

} // namespace syncing
