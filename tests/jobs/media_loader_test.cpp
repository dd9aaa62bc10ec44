// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/media_loader.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "qt_print.h"

#include "texts/sync_messages.h"

namespace {

// One module that LoadModule must refuse, with the kind of error it must give and words that its
// detail must contain.
struct Refused {
    const char* name;
    std::string path;
    media::MediaErrorKind kind;
    std::string said; // in what the loader said, below the sentence
};

TEST(LoadModule, RefusesAModuleOfAnotherVersionOrOneThatDoesNotLoadAndSaysWhy) {
    // A file that exists and can be read but is no shared object, so the failure comes from the
    // loader's look at its contents and not from a missing path.
    const std::string text = VARNOLI_TESTS_DIR "/jobs/CMakeLists.txt";
    // For the two version cases and the text file, the detail need only name the path. The missing
    // entry and the missing file are held to the dynamic loader's own English words, so these two
    // depend on the C library's wording.
    const Refused cases[] = {
        {"another version", STAND_IN_OTHER_VERSION, media::MediaErrorKind::OtherVersion,
         STAND_IN_OTHER_VERSION},
        {"from before versions", STAND_IN_NO_VERSION, media::MediaErrorKind::OtherVersion,
         STAND_IN_NO_VERSION},
        {"no entry", STAND_IN_NO_ENTRY, media::MediaErrorKind::NoModule,
         "undefined symbol: varnoli_media_read_speech"},
        {"missing", "/nonexistent/varnoli-media.so", media::MediaErrorKind::NoModule,
         "/nonexistent/varnoli-media.so: cannot open shared object file: No such file or "
         "directory"},
        {"no module at all", text, media::MediaErrorKind::NoModule, text},
    };
    for (const Refused& c : cases) {
        const auto loaded = jobs::LoadModule(c.path);
        // ASSERT, since std::get below would throw if the module had loaded after all.
        ASSERT_TRUE(std::holds_alternative<media::MediaError>(loaded)) << c.name;
        const auto& error = std::get<media::MediaError>(loaded);
        EXPECT_EQ(error.kind, c.kind) << c.name;
        // A search, not an equality, because the loader may put more words around these.
        EXPECT_NE(error.detail.find(c.said), std::string::npos) << c.name << ": " << error.detail;
        // The sentence, then what the loader said as a paragraph of its own.
        const QString shown = texts::MediaFailure(QStringLiteral("/films/película.mkv"), error);
        // The sentence follows from the kind alone: a missing file, a missing entry and a text
        // file all read the same to the user, and only the paragraph below tells them apart.
        const QString sentence =
            c.kind == media::MediaErrorKind::OtherVersion
                ? QStringLiteral("El módulo de lectura de películas es de otra versión del "
                                 "programa.")
                : QStringLiteral("Falta la parte de Varnoli que lee el sonido "
                                 "(varnoli-media.so); vuelva a instalar el programa.");
        // Compares the whole text, so the film must appear by its file name without its folder,
        // and the detail must come through unchanged after the blank line.
        EXPECT_EQ(shown, QStringLiteral("«película.mkv»: ") + sentence + QStringLiteral("\n\n") +
                             QString::fromStdString(error.detail))
            << c.name;
    }
}

TEST(LoadModule, TakesTheProgramsOwnModule) {
    const auto loaded = jobs::LoadModule(MEDIA_MODULE);
    ASSERT_TRUE(std::holds_alternative<media::ReadSpeechFunction>(loaded))
        << std::get<media::MediaError>(loaded).detail;
    // Its function reads, and says why it cannot.
    const auto read = std::get<media::ReadSpeechFunction>(loaded)("/nonexistent.mkv", 0, {}, {});
    ASSERT_TRUE(std::holds_alternative<media::MediaError>(read));
    // CannotOpen can only come from running the module's code, so this shows that the pointer
    // taken from it can be called and that its result crosses back intact.
    EXPECT_EQ(std::get<media::MediaError>(read).kind, media::MediaErrorKind::CannotOpen);
}

// Throws from the progress callback, which the module calls while it reads, and expects each
// exception to come back as a MediaError value instead of passing through the module's entry.
TEST(LoadModule, TheModulesFunctionLetsNoExceptionOut) {
    const auto loaded = jobs::LoadModule(MEDIA_MODULE);
    ASSERT_TRUE(std::holds_alternative<media::ReadSpeechFunction>(loaded));
    const auto readSpeech = std::get<media::ReadSpeechFunction>(loaded);
    const struct {
        const char* name;
        // Run inside the progress callback; it throws and does not return.
        std::function<void()> fail;
        media::MediaErrorKind kind;
        const char* detail; // null where FFmpeg's words for it may come instead
    } cases[] = {
        {"a standard exception", [] { throw std::runtime_error("no thread"); },
         media::MediaErrorKind::Unreadable, "no thread"},
        {"out of memory", [] { throw std::bad_alloc(); }, media::MediaErrorKind::OutOfMemory,
         nullptr},
        {"anything", [] { throw 7; }, media::MediaErrorKind::Unreadable, ""},
    };
    for (const auto& c : cases) {
        // Thrown where the module's caller runs it: a worker's exception would end the
        // program inside the module whatever its entry caught.
        const auto caller = std::this_thread::get_id();
        const auto read = readSpeech(VARNOLI_TESTS_DIR "/media/data/burst.mkv", 0, {}, [&](double) {
            if (std::this_thread::get_id() == caller) {
                // If progress were never told on the calling thread, nothing would be thrown, the
                // film would be read and the ASSERT below would fail. The test thus cannot pass
                // without the throw.
                c.fail();
            }
        });
        ASSERT_TRUE(std::holds_alternative<media::MediaError>(read)) << c.name;
        EXPECT_EQ(std::get<media::MediaError>(read).kind, c.kind) << c.name;
        // The null must be kept from the comparison, which would read it as a C string.
        if (c.detail) {
            EXPECT_EQ(std::get<media::MediaError>(read).detail, c.detail) << c.name;
        }
    }
}

} // namespace
