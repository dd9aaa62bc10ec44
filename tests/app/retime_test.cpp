// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/retime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Rescales a subtitle file of 20,001 one-second cues under six pairs of frame rates, each with and
// without a given time for the first cue, and holds the written times against the exact fraction.
// Time writes milliseconds into the input and Ms reads them back from the output, so the
// comparison stays in whole numbers. All twelve runs share one input file and one output path, so
// each result has to be read before the next run.
std::string Time(std::int64_t ms) {
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld",
                  static_cast<long long>(ms / 3'600'000), static_cast<long long>(ms / 60'000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

// Reads fixed columns, so the hours must have exactly two digits: "01:02:03,004" gives 3,600,000 +
// 120,000 + 3,000 + 4 = 3,723,004.
std::int64_t Ms(const QByteArray& time) {
    return time.mid(0, 2).toLongLong() * 3'600'000 + time.mid(3, 2).toLongLong() * 60'000 +
           time.mid(6, 2).toLongLong() * 1000 + time.mid(9, 3).toLongLong();
}

// A rate as written, in thousandths of a frame a second: "23.976" is 23976.
std::int64_t Thousandths(const char* rate) {
    // Rounds because 23.976 has no exact double: a product just under 23976 would be cut to 23975.
    return std::llround(std::strtod(rate, nullptr) * 1000);
}

// Every form of --fps puts each time within half a millisecond of exact arithmetic, alone (t *
// FROM / TO) and from where --first-cue puts the first cue (T + (t - first) * FROM / TO).
TEST(Retime, AFrameRateChangeIsExactArithmeticRoundedToTheMillisecond) {
    const struct {
        const char* from;
        const char* to;
    } cases[] = {{"25", "23.976"}, {"23.976", "25"}, {"24", "23.976"},
                 {"23.976", "24"}, {"25", "24"},     {"30", "29.97"}};
    // Starts up to ten hours, each shown for a second; the first cue where a film's often is.
    constexpr std::int64_t kFirst = 65'200;
    std::vector<std::int64_t> starts{kFirst};
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int64_t> start(kFirst, 36'000'000);
    for (int i = 0; i < 20'000; ++i) {
        starts.push_back(start(random));
    }
    // No draw is below kFirst, so sorting what follows it puts the whole list in order and keeps
    // kFirst as the first cue, the base of the second formula.
    std::sort(starts.begin() + 1, starts.end());
    std::string text;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        text += std::to_string(i + 1) + "\r\n" + Time(starts[i]) + " --> " +
                Time(starts[i] + 1000) + "\r\nx\r\n\r\n";
    }
    const QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.srt"));
    const QString out = dir.filePath(QStringLiteral("out.srt"));
    {
        // The braces close the file, so that its text is written out before Retime reads it.
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    constexpr std::int64_t kGiven = 12'000;
    for (const auto& c : cases) {
        for (const bool firstCue : {false, true}) {
            app::RetimeJob job;
            job.frameRates = app::FrameRates(QString::fromLatin1(c.from) + u':' + c.to);
            ASSERT_TRUE(job.frameRates);
            if (firstCue) {
                // The same instant as kGiven, 12,000 ms; the two must change together.
                job.firstCue = app::FirstCueBoxes(QStringLiteral("00:00:12,000"));
            }
            job.addMarks = false;
            job.file = in;
            job.output = out;
            ASSERT_EQ(app::Retime(job).status, app::kWritten) << c.from << ":" << c.to;
            QFile file(out);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            std::vector<std::int64_t> times;
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (line.contains("-->")) {
                    // A time takes 12 characters and the arrow with its spaces 5, so the end time
                    // starts at column 17.
                    times.push_back(Ms(line.mid(0, 12)));
                    times.push_back(Ms(line.mid(17, 12)));
                }
            }
            // A lost or added cue would pair the times below with the wrong starts, or read past
            // the end of them.
            ASSERT_EQ(times.size(), 2 * starts.size());

            // |new - exact| <= 1/2, in whole numbers: |2 (new - base) TO - 2 (old - from) FROM|
            // <= TO.
            const std::int64_t from = Thousandths(c.from);
            const std::int64_t to = Thousandths(c.to);
            const std::int64_t oldBase = firstCue ? kFirst : 0;
            const std::int64_t newBase = firstCue ? kGiven : 0;
            int wrong = 0;
            for (std::size_t i = 0; i < times.size(); ++i) {
                // Starts and ends alternate in times: index 5 is the end of cue 2, counted from
                // zero.
                const std::int64_t old = starts[i / 2] + (i % 2 == 0 ? 0 : 1000);
                // For 25:23.976 without a first cue, 65,200 ms is exactly 67,984.65. Written as
                // 67,985 it gives an error of 16,720, within 23,976; cut to 67,984 it would give
                // -31,232 and fail.
                const std::int64_t error =
                    2 * (times[i] - newBase) * to - 2 * (old - oldBase) * from;
                // The count grows only for times out of bounds, and a run reports three of them at
                // most.
                if (std::llabs(error) > to && wrong++ < 3) {
                    ADD_FAILURE() << c.from << ":" << c.to
                                  << (firstCue ? " from the first cue" : "") << ": " << old
                                  << " ms became " << times[i] << " ms, "
                                  << static_cast<double>(error) / static_cast<double>(2 * to)
                                  << " ms from exact";
                }
            }
        }
    }
}

} // namespace
