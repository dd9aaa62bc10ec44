// SPDX-License-Identifier: GPL-3.0-or-later
// Cross-correlation of one long signal with many kernels, through FFTW.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace syncing {

class CrossCorrelation {
public:
    // Kernels of up to maxKernel values can be correlated with signal.
    CrossCorrelation(std::span<const double> signal, std::size_t maxKernel);
    // The same in two steps: the plans, which take a while, for a signal of signalSize values;
    // then the signal, before any run.
    CrossCorrelation(std::size_t signalSize, std::size_t maxKernel);
    void setSignal(std::span<const double> signal);
    ~CrossCorrelation();
    CrossCorrelation(const CrossCorrelation&) = delete;
    CrossCorrelation& operator=(const CrossCorrelation&) = delete;

    std::size_t maxKernel() const { return m_maxKernel; }

    // sum over j of kernel[j] * signal[j + lag], for every lag from -(maxKernel - 1) to
    // signal.size() - 1: element lag + maxKernel - 1. Several threads may run it at once.
    std::vector<double> operator()(std::span<const double> kernel) const;

private:
    struct Plans;
    std::size_t m_signalSize;
    std::size_t m_maxKernel;
    std::size_t m_size; // of the transform
    std::unique_ptr<Plans> m_plans;
    std::vector<std::complex<double>> m_signalSpectrum;
};

} // namespace syncing
