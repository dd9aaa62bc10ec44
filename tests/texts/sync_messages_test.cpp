// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/sync_messages.h"

#include <gtest/gtest.h>

#include "qt_print.h"

namespace texts {
namespace {

// Pins the Spanish sentences that report how subtitles were aligned, or why they were not.
// AlignmentSummary builds its sentence from the fields of an Alignment, so each case fills one and
// compares the whole text; AlignFailureMessage is checked for keeping a clip that is too short
// apart from an uncertain match. The constant is the exact rate that the summary shows as 23,976.
constexpr double kNtsc = 24000.0 / 1001.0;

TEST(AlignmentSummary, SaysWhatWasFoundAndHowSureItIs) {
    const struct {
        double offsetMs;
        double rate;
        // When present, the pair is shown instead of the bare rate; a rate of 1 without a pair is
        // left out of the sentence.
        std::optional<std::pair<double, double>> frameRates;
        int cuts;
        // The limit itself counts as clear; 0.1 below it is already doubtful.
        double confidence;
        // Zero adds nothing, 1 takes the singular wording and 3 the plural.
        int following;
        const char* summary;
    } cases[] = {
        {7300, 25 / kNtsc, std::pair(25.0, kNtsc), 1, syncing::kClearConfidence, 0,
         "desplazamiento +7,30 s, 25 → 23,976 fps, 1 corte; coincidencia clara"},
        {-1560, 1, std::nullopt, 0, syncing::kClearConfidence - 0.1, 0,
         "desplazamiento -1,56 s, sin cortes; coincidencia dudosa"},
        {0, 1.0123, std::nullopt, 2, 70, 1,
         "desplazamiento +0,00 s, velocidad ×1,0123, 2 cortes; coincidencia clara; 1 tramo que "
         "no coincide sigue a sus vecinos"},
        {2500, 1, std::nullopt, 0, 12, 3,
         "desplazamiento +2,50 s, sin cortes; coincidencia dudosa; 3 tramos que no coinciden "
         "siguen a sus vecinos"},
    };
    for (const auto& c : cases) {
        syncing::Alignment alignment;
        alignment.offsetMs = c.offsetMs;
        alignment.rate = c.rate;
        alignment.frameRates = c.frameRates;
        alignment.cuts = c.cuts;
        alignment.confidence = c.confidence;
        alignment.following = c.following;
        EXPECT_EQ(AlignmentSummary(alignment), QString::fromUtf8(c.summary));
    }
}

TEST(AlignFailureMessage, AClipTooShortIsNotSaidToMatchNothing) {
    for (const bool toSubtitle : {false, true}) {
        const QString tooShort = AlignFailureMessage(syncing::AlignFailure::TooShort, toSubtitle);
        EXPECT_TRUE(tooShort.contains(QStringLiteral("demasiado cortos"))) << tooShort.toStdString();
        EXPECT_NE(tooShort, AlignFailureMessage(syncing::AlignFailure::NotConfident, toSubtitle));
    }
    EXPECT_EQ(AlignFailureMessage(syncing::AlignFailure::TooShort, false),
              QStringLiteral("Los subtítulos o la película son demasiado cortos para estar "
                             "seguro de dónde van: no se ha cambiado nada."));
}

} // namespace
} // namespace texts
