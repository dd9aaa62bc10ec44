// SPDX-License-Identifier: GPL-3.0-or-later
// Cross-correlation of one long signal with many kernels, through FFTW.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace syncing {

class CrossCorrelation {
    struct Buffers;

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
    std::size_t signalSize() const { return m_signalSize; }

    // One correlation: the kernel is written, then correlated; the lags can be read until the
    // run ends. Several threads may run at once; a run's buffers are kept for later runs.
    class Run {
    public:
        explicit Run(const CrossCorrelation& correlation);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        // maxKernel values, zero to begin with.
        std::span<double> kernel() { return {m_real, m_correlation.m_maxKernel}; }
        void correlate();
        // Once correlate() has run, signalSize + maxKernel values the caller may use until the
        // run ends (the spectrum's memory): a peak search's own copy of the lags there costs no
        // fresh memory, which the system's page faults made dearer than the copy.
        std::span<double> scratch();
        // sum over j of kernel[j] * signal[j + lag], for lag from -(maxKernel - 1) to
        // signalSize - 1.
        double operator[](std::ptrdiff_t lag) const {
            return m_real[static_cast<std::size_t>(
                lag < 0 ? lag + static_cast<std::ptrdiff_t>(m_correlation.m_size) : lag)];
        }

    private:
        const CrossCorrelation& m_correlation;
        std::unique_ptr<Buffers> m_buffers;
        double* m_real; // the kernel, then the lags (negative ones wrap to the end)
    };

private:
    // Buffers for a run: kept ones, or new.
    std::unique_ptr<Buffers> take() const;
    void giveBack(std::unique_ptr<Buffers> buffers) const;

    struct Plans;
    std::size_t m_signalSize;
    std::size_t m_maxKernel;
    std::size_t m_size; // of the transform
    std::unique_ptr<Plans> m_plans;
    // The signal's transform, kept in the buffers it was made in.
    std::unique_ptr<Buffers> m_signal;
};

} // namespace syncing
