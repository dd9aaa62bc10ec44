// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/sync_job.h"

#include <filesystem>
#include <stop_token>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "qt_print.h"

#include "files/file_name.h"
#include "files/loading.h"
#include "texts/sync_messages.h"

namespace {

// The film and the subtitle are separate fixtures, so nothing here relies on their matching each
// other; the tests that pair them accept a failure to align.
const QString kFilm = QStringLiteral(VARNOLI_TESTS_DIR "/media/data/burst.mkv");
const QString kSubtitle = QStringLiteral(VARNOLI_CORPUS_DIR "/fr-utf8-lf-film.srt");

// Reads the cue times of a subtitle that must be readable. EXPECT is used because ASSERT cannot
// return from a function that gives a value; on a failed read the std::get below throws, which
// GoogleTest reports as a failure of the test.
std::vector<timing::CueTime> CuesOf(const QString& path) {
    auto read = files::ReadTextFile(path);
    EXPECT_TRUE(std::holds_alternative<files::TextFile>(read));
    return timing::ReadCueTimes(std::get<files::TextFile>(read).document);
}

// What a user would read of an outcome: the map found, or the sentence.
QString Shown(const QString& reference, const jobs::SyncOutcome& outcome) {
    // The reference is needed only for a failure, whose sentence may name the file.
    if (const auto* found = std::get_if<jobs::SyncFound>(&outcome)) {
        return texts::AlignmentSummary(*found);
    }
    return texts::SyncFailureText(reference, std::get<jobs::SyncFailure>(outcome));
}

TEST(SyncTo, AStopAskedBeforeTheJobGivesCancelledForASubtitleAndForAFilm) {
    const auto cues = CuesOf(kSubtitle);
    // Without a stop the subtitle is a reference for itself.
    const auto unstopped = jobs::SyncTo(kSubtitle, cues, {}, {});
    // The control for what follows: the same subtitle and cues succeed here, so a failure below
    // comes from the stop.
    ASSERT_TRUE(std::holds_alternative<jobs::SyncFound>(unstopped))
        << Shown(kSubtitle, unstopped).toStdString();

    std::stop_source stop;
    stop.request_stop();
    // Both kinds of reference are tried, since reading a text file and decoding a film must each
    // heed a token that is already stopped.
    for (const QString& reference : {kSubtitle, kFilm}) {
        const auto outcome = jobs::SyncTo(reference, cues, stop.get_token(), {});
        const auto* failure = std::get_if<jobs::SyncFailure>(&outcome);
        // The pointer is null when the job succeeded in spite of the stop, hence the test before
        // it is used.
        EXPECT_TRUE(failure && jobs::IsCancelled(*failure))
            << Shown(reference, outcome).toStdString();
    }
}

// Copies one film under three names and expects the same outcome as from the original, which holds
// only if the job opens each copy by its exact bytes.
TEST(SyncTo, AFilmIsReadByItsNamesBytes) {
    const auto cues = CuesOf(kSubtitle);
    const auto plain = jobs::SyncTo(kFilm, cues, {}, {});
    // The fixture's sound is read: whatever it gives, it is no failure to open it.
    ASSERT_FALSE(std::holds_alternative<jobs::SyncFailure>(plain) &&
                 std::holds_alternative<media::MediaError>(std::get<jobs::SyncFailure>(plain)))
        << Shown(kFilm, plain).toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    // An í in UTF-8, then a lone 0xE9, which is not valid UTF-8 before a "c", then two bytes that
    // UTF-8 never uses. The literals are split because a hex escape takes in every hex digit after
    // it: "\xADc" would be read as one number.
    for (const char* name : {"pel\xC3\xAD"
                             "cula.mkv",
                             "pel\xE9"
                             "cula.mkv",
                             "\xFF\xFE.mkv"}) {
        const std::string bytes = folder + '/' + name;
        std::filesystem::copy_file(kFilm.toStdString(), bytes);
        // The bytes must survive the way into a QString and back; a plain UTF-8 conversion would
        // replace the invalid ones and name a file that does not exist.
        const QString film = files::NameFromBytes(QByteArray::fromStdString(bytes));
        const auto outcome = jobs::SyncTo(film, cues, {}, {});
        EXPECT_EQ(Shown(film, outcome), Shown(kFilm, plain)) << name;
        // QDir would remove it by another name.
        std::filesystem::remove(bytes);
    }
}

// The first (default) track of tracks.mkv speaks in another film's rhythm, the second where
// the cues of tracks.srt show.
TEST(SyncTo, EveryTrackIsScoredAndTheOneThatMatchesIsUsedAndNamed) {
    const QString film = QStringLiteral(VARNOLI_TESTS_DIR "/media/data/tracks.mkv");
    const auto cues = CuesOf(QStringLiteral(VARNOLI_TESTS_DIR "/media/data/tracks.srt"));
    ASSERT_GT(cues.size(), 30u);
    // 0 leaves the choice to the job, 2 asks for the matching track outright; both must end at
    // track 2, though the film's default is track 1.
    for (const int track : {0, 2}) {
        const auto outcome = jobs::SyncToTrack(film, cues, track, {}, {});
        const auto* found = std::get_if<jobs::SyncFound>(&outcome);
        ASSERT_TRUE(found) << Shown(film, outcome).toStdString();
        ASSERT_TRUE(found->track);
        EXPECT_EQ(found->track->number, 2);
        EXPECT_EQ(found->track->language, "eng");
        // The cues are where the voice is.
        EXPECT_NEAR(found->alignment.offsetMs, 0, 100);
        EXPECT_TRUE(Shown(film, outcome).startsWith("pista 2 (eng), desplazamiento "))
            << Shown(film, outcome).toStdString();
    }
    // Asked for by number, track 1 is judged alone: the job must not turn to track 2, which would
    // match.
    const auto first = jobs::SyncToTrack(film, cues, 1, {}, {});
    const auto* failure = std::get_if<jobs::SyncFailure>(&first);
    ASSERT_TRUE(failure);
    // Also checks the type of failure, as std::get throws if this were a media error.
    EXPECT_EQ(std::get<syncing::AlignFailure>(*failure), syncing::AlignFailure::NotConfident);
    // One past the last track. The sentence gives the number of tracks there are, not the number
    // asked for.
    const auto third = jobs::SyncToTrack(film, cues, 3, {}, {});
    EXPECT_EQ(Shown(film, third), "«tracks.mkv»: Solo tiene 2 pistas de sonido.");

    // A film of one track: no track to name.
    const auto one = jobs::SyncTo(kFilm, cues, {}, {});
    // These cues need not fit this film, so either outcome will do, but neither may speak of a
    // track.
    if (const auto* found = std::get_if<jobs::SyncFound>(&one)) {
        EXPECT_FALSE(found->track);
    }
    EXPECT_FALSE(Shown(kFilm, one).contains(QStringLiteral("pista")));
}

TEST(SyncTo, AFilmThatIsNotThereIsSaidToBeMissingByItsShownName) {
    const QString film = files::NameFromBytes("/nonexistent/pel\xE9"
                                              "cula.mkv");
    const auto outcome = jobs::SyncTo(film, {{1000, 2000}}, {}, {});
    // The sentence leaves out the folder and shows U+FFFD for the byte 0xE9, which cannot be
    // decoded.
    EXPECT_EQ(Shown(film, outcome), "«pel\uFFFDcula.mkv»: El archivo no existe.");
}

} // namespace
