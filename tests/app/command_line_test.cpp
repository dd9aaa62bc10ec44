// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "window_fixture.h"

#include "app/command_line.h"
#include "app/start.h"
#include "document/document.h"
#include "timing/cue_times.h"

namespace {

// Stays at -1 unless the program exits normally, so a run ended by a signal matches no status that
// a test expects.
struct Ran {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The rest of the environment is inherited. QT_QPA_PLATFORM goes along with the two display names
// because a value such as offscreen counts as a display for app::HasDisplay, and the rows that
// expect the window to be refused would then try to open it.
QProcessEnvironment NoDisplayEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

// The built program, with no display of any kind to reach, run in folder when one is given.
Ran RunVarnoli(const QStringList& arguments, const QString& folder = {}) {
    QProcess process;
    process.setProcessEnvironment(NoDisplayEnvironment());
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(VARNOLI_BINARY), arguments);
    // A run that takes over a minute fails the test here but does not stop it: the caller still
    // gets a Ran with whatever was printed so far.
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(u' ').toStdString();
    Ran ran;
    // QProcess gives a meaningful exit code only after a normal exit; after a crash the code must
    // not be taken for an outcome.
    if (process.exitStatus() == QProcess::NormalExit) {
        ran.status = process.exitCode();
    }
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

// A file that cannot be opened gives the text (none), which differs from an empty file. A test can
// thus check with one comparison either what was written or that nothing was.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// The help is checked by fragments, so its layout and other wording may change freely. The version
// line is checked whole, and both must leave standard error empty and exit with 0.
TEST(CommandLine, HelpAndVersionPrintWithNoWindow) {
    const Ran help = RunVarnoli({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Uso: ")) << help.out.toStdString();
    for (const char* option :
         {"--first-cue <TIEMPO>", "--no-marks", "--output <SALIDA>", "--in-place", "[ARCHIVO...]",
          "64 uso incorrecto", "130 interrumpido"}) {
        EXPECT_TRUE(help.out.contains(option)) << option;
    }
    // A doubtful match is saved; 2 is a sync that found nowhere for the cues, a clip too short
    // among its causes.
    for (const char* status : {"0 guardado (con --sync-to también una coincidencia dudosa",
                               "; 2 no se pudo calibrar", "demasiado cortos para estar seguro"}) {
        EXPECT_TRUE(help.out.contains(status)) << status;
    }
    EXPECT_FALSE(help.out.contains("coincidencia clara"));
    EXPECT_EQ(help.err, "");

    const Ran version = RunVarnoli({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    // The literals are joined at compile time, so VARNOLI_VERSION has to be defined as a string
    // literal, quotes included.
    EXPECT_EQ(version.out, "varnoli " VARNOLI_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// Runs the real program once a row and checks four things together: exit status, the exact text on
// standard error, the bytes of the output, and that the inputs are unchanged. A new message or
// status needs its row changed here word for word.
TEST(CommandLine, EachOutcomeHasItsStatusAndOneLineOnStandardError) {
    // The rows follow new = old × rate + offset, rounded to the millisecond. With 25:24 alone, a
    // start of 10.5 s goes to 10,937.5 ms, written as 10,938. With two points, 49.5 s between the
    // starts become 60 s, so the rate is about 1.2121 and a cue of 2.5 s lasts 3.030 s: 12,000 to
    // 15,030.
    const QByteArray film = SmallFilm();
    const QByteArray calibrated = SmallFilmAtTwelveSeconds();
    // A number followed by text where the timing line should be. It serves both as a subtitle that
    // cannot be calibrated and as a reference without any timing line; both end with status 2, but
    // with different messages.
    const QByteArray broken = "1\r\nHola\r\n";
    const struct {
        const char* name;
        QStringList arguments; // {film}, {broken}, {out} and {dir} stand for paths
        // In these rows 0 is saved, 1 is an input that cannot be read or a window without a
        // display, 2 is content that cannot be used, 3 is a target that cannot be written, and 64
        // is a wrong command line.
        int status;
        QByteArray err;
        QByteArray written; // what {out} holds afterwards, or "(none)"
    } cases[] = {
        {"written to another file",
         {"--first-cue", "00:00:12,000", "--output", "{out}", "{film}"},
         0,
         "",
         calibrated},
        {"written over the file",
         {"{out}", "--in-place", "--first-cue=00:00:12.000", "--no-marks"},
         0,
         "",
         QByteArray(calibrated).replace("\xC2\xA1Hola!", "Hola!")},
        {"two points: the first cue and the last",
         {"--first-cue", "00:00:12,000", "--last-cue", "00:01:12,000", "--no-marks", "--output",
          "{out}", "{film}"},
         0,
         "",
         "1\r\n00:00:12,000 --> 00:00:15,030\r\nHola!\r\n\r\n"
         "2\r\n00:01:12,000 --> 00:01:14,727\r\n- \xC2\xBFQu\xC3\xA9 pasa?\r\n\r\n"},
        {"a frame-rate change alone",
         {"--fps", "25:24", "--no-marks", "--output", "{out}", "{film}"},
         0,
         "",
         "1\r\n00:00:10,938 --> 00:00:13,542\r\nHola!\r\n\r\n"
         "2\r\n00:01:02,500 --> 00:01:04,844\r\n- \xC2\xBFQu\xC3\xA9 pasa?\r\n\r\n"},
        {"a frame-rate change from where the first cue goes",
         {"--fps", "25:24", "--first-cue", "00:00:12,000", "--no-marks", "--output", "{out}",
          "{film}"},
         0,
         "",
         "1\r\n00:00:12,000 --> 00:00:14,604\r\nHola!\r\n\r\n"
         // 1:00,000 goes to 12 s + 49.5 s × 25/24 = 63,562.5 ms, rounded up.
         "2\r\n00:01:03,563 --> 00:01:05,906\r\n- \xC2\xBFQu\xC3\xA9 pasa?\r\n\r\n"},
        {"two points that draw no line",
         {"--first-cue", "00:00:12,000", "--last-cue", "00:00:12,000", "--output", "{out}",
          "{film}"},
         2,
         "varnoli: El contenido del archivo no es compatible. El primer y el último subtítulo no "
         "dejan trazar una recta: sus tiempos de inicio deben ser distintos y seguir el mismo "
         "orden en el archivo y en la película.\n",
         "(none)"},
        {"a film that cannot be read",
         {"--sync-to", "{dir}/missing.mkv", "--output", "{out}", "{film}"},
         1,
         "varnoli: «missing.mkv»: El archivo no existe.\n",
         "(none)"},
        {"a film that is no regular file",
         {"--sync-to", "/dev/zero", "--output", "{out}", "{film}"},
         1,
         "varnoli: «zero»: No es un archivo normal.\n",
         "(none)"},
        {"a film that is no film",
         {"--sync-to", "{broken}", "--output", "{out}", "{film}"},
         2,
         "varnoli: Los subtítulos de referencia no tienen ninguna línea de tiempos que se pueda "
         "leer: no se ha cambiado nada.\n",
         "(none)"},
        {"file not read",
         {"--first-cue", "00:00:12,000", "--in-place", "{dir}/missing.srt"},
         1,
         "varnoli: El archivo no existe.\n",
         "(none)"},
        {"no first timing line",
         {"--first-cue", "00:00:12,000", "--output", "{out}", "{broken}"},
         2,
         "varnoli: El contenido del archivo no es compatible. La segunda línea no es una línea "
         "de tiempos: «Hola».\n",
         "(none)"},
        {"no folder to write in",
         {"--first-cue", "00:00:12,000", "--output", "{dir}/missing/out.srt", "{film}"},
         3,
         "varnoli: No se puede guardar, verifique el nombre o tipo de archivo. La carpeta no "
         "existe.\n",
         "(none)"},
        {"unknown option",
         {"--bogus", "{film}"},
         64,
         "varnoli: Opción desconocida «bogus».\n",
         "(none)"},
        {"Qt's own options are not taken",
         {"-platform", "offscreen", "{film}"},
         64,
         "varnoli: Opción desconocida «platform».\n",
         "(none)"},
        {"no file",
         {"--first-cue", "00:00:12,000", "--output", "{out}"},
         64,
         "varnoli: --first-cue calibra un solo ARCHIVO, y se dieron 0.\n",
         "(none)"},
        {"two files",
         {"--first-cue", "00:00:12,000", "--output", "{out}", "{film}", "{broken}"},
         64,
         "varnoli: --first-cue calibra un solo ARCHIVO, y se dieron 2.\n",
         "(none)"},
        {"both ways to write",
         {"--first-cue", "00:00:12,000", "--output", "{out}", "--in-place", "{film}"},
         64,
         "varnoli: --first-cue necesita --output SALIDA o --in-place, uno de los dos.\n",
         "(none)"},
        {"no way to write",
         {"--first-cue", "00:00:12,000", "{film}"},
         64,
         "varnoli: --first-cue necesita --output SALIDA o --in-place, uno de los dos.\n",
         "(none)"},
        {"no time",
         {"--output", "{out}", "{film}", "--first-cue"},
         64,
         "varnoli: Falta valor tras «--first-cue».\n",
         "(none)"},
        {"milliseconds of two digits",
         {"--first-cue", "00:00:12,00", "--output", "{out}", "{film}"},
         64,
         "varnoli: Tiempo no válido: «00:00:12,00». Se espera [-]HH:MM:SS,mmm; un signo menos, "
         "solo ante horas distintas de cero.\n",
         "(none)"},
        {"a minus before zero hours",
         {"--first-cue", "-00:00:12,000", "--output", "{out}", "{film}"},
         64,
         "varnoli: Tiempo no válido: «-00:00:12,000». Se espera [-]HH:MM:SS,mmm; un signo menos, "
         "solo ante horas distintas de cero.\n",
         "(none)"},
        {"a time given twice",
         {"--first-cue", "00:00:12,000", "--output", "{out}", "--first-cue=00:00:13,000", "{film}"},
         64,
         "varnoli: --first-cue se dio más de una vez.\n",
         "(none)"},
        {"an output given twice",
         {"--first-cue", "00:00:12,000", "--output", "{out}", "--output", "{dir}/b.srt", "{film}"},
         64,
         "varnoli: --output se dio más de una vez.\n",
         "(none)"},
        {"a value for an option that takes none",
         {"--first-cue", "00:00:12,000", "--in-place=yes", "{film}"},
         64,
         "varnoli: --in-place no lleva valor.\n",
         "(none)"},
        {"the window with no display",
         {"{film}"},
         1,
         "varnoli: La ventana necesita una sesión gráfica (DISPLAY o WAYLAND_DISPLAY); "
         "--first-cue calibra sin ella.\n",
         "(none)"},
        {"after -- only file names, so the window",
         {"--", "--first-cue", "00:00:12,000", "--output", "{out}", "{film}"},
         1,
         "varnoli: La ventana necesita una sesión gráfica (DISPLAY o WAYLAND_DISPLAY); "
         "--first-cue calibra sin ella.\n",
         "(none)"},
        {"a last cue without a first",
         {"--last-cue", "00:01:12,000", "--output", "{out}", "{film}"},
         64,
         "varnoli: --last-cue solo vale con --first-cue.\n",
         "(none)"},
        {"two points and a frame-rate change",
         {"--first-cue", "00:00:12,000", "--last-cue", "00:01:12,000", "--fps", "25:24", "--output",
          "{out}", "{film}"},
         64,
         "varnoli: --last-cue y --fps no se combinan: los dos puntos ya fijan la velocidad.\n",
         "(none)"},
        {"a sync with a time of its own",
         {"--sync-to", "{broken}", "--first-cue", "00:00:12,000", "--output", "{out}", "{film}"},
         64,
         "varnoli: --sync-to halla los tiempos por sí mismo: no se combina con --first-cue, "
         "--last-cue ni --fps.\n",
         "(none)"},
        {"frame rates that do not read",
         {"--fps", "25", "--output", "{out}", "{film}"},
         64,
         "varnoli: Imágenes por segundo no válidas: «25». Se espera DE:A, por ejemplo "
         "25:23.976.\n",
         "(none)"},
        {"a frame rate of zero",
         {"--fps", "25:0", "--output", "{out}", "{film}"},
         64,
         "varnoli: Imágenes por segundo no válidas: «25:0». Se espera DE:A, por ejemplo "
         "25:23.976.\n",
         "(none)"},
        {"marks without a time",
         {"--no-marks", "{film}"},
         64,
         "varnoli: --no-marks solo vale con --first-cue, --fps o --sync-to.\n",
         "(none)"},
        {"output without a time",
         {"--output", "{out}", "{film}"},
         64,
         "varnoli: --output solo vale con --first-cue, --fps o --sync-to.\n",
         "(none)"},
        {"in place without a time",
         {"--in-place", "{film}"},
         64,
         "varnoli: --in-place solo vale con --first-cue, --fps o --sync-to.\n",
         "(none)"},
        {"a sound track without a sync",
         {"--audio-stream", "2", "--first-cue", "00:00:12,000", "--output", "{out}", "{film}"},
         64,
         "varnoli: --audio-stream solo vale con --sync-to.\n",
         "(none)"},
        {"a sound track of number 0",
         {"--sync-to", "{broken}", "--audio-stream", "0", "--output", "{out}", "{film}"},
         64,
         "varnoli: Pista de sonido no válida: «0». Se espera su número, desde 1.\n",
         "(none)"},
        {"a sound track that is no number",
         {"--sync-to", "{broken}", "--audio-stream=eng", "--output", "{out}", "{film}"},
         64,
         "varnoli: Pista de sonido no válida: «eng». Se espera su número, desde 1.\n",
         "(none)"},
    };
    // Each row gets a folder of its own, removed at the end of its turn. Without that, an Out.srt
    // left by a row that saves would hide that a later row wrongly wrote, or failed to write, its
    // own.
    for (const auto& c : cases) {
        const QTemporaryDir dir;
        // The QFile is local to the lambda, so it is flushed and closed on return and the program
        // finds the whole file when it starts.
        const auto write = [&dir](const char* name, const QByteArray& bytes) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            return file.fileName();
        };
        const QString filmPath = write("Film.srt", film);
        const QString brokenPath = write("Broken.srt", broken);
        // Written over the file in place: {out} is the film itself.
        const bool inPlace = c.arguments.contains(QStringLiteral("--in-place")) && c.status == 0;
        // Only a row that saves in place has the film as its output. A row that is refused despite
        // --in-place keeps Out.srt here, which must then not exist, and goes through the check
        // below that the film is unchanged.
        const QString out = inPlace ? filmPath : dir.filePath(QStringLiteral("Out.srt"));
        QStringList arguments;
        // Taken by value because QString::replace changes the string it is called on, while the
        // table is const. An argument without a placeholder passes through as it is.
        for (QString argument : c.arguments) {
            arguments << argument.replace(QStringLiteral("{film}"), filmPath)
                             .replace(QStringLiteral("{broken}"), brokenPath)
                             .replace(QStringLiteral("{out}"), out)
                             .replace(QStringLiteral("{dir}"), dir.path());
        }

        const Ran ran = RunVarnoli(arguments);
        EXPECT_EQ(ran.status, c.status) << c.name;
        EXPECT_EQ(QString::fromUtf8(ran.err), QString::fromUtf8(c.err)) << c.name;
        // Standard output stays empty even when a save succeeds or a message is given, so these
        // runs add nothing to a pipe.
        EXPECT_EQ(ran.out, "") << c.name;
        EXPECT_EQ(Bytes(out), c.written) << c.name;
        // Nothing else is touched.
        if (!inPlace) {
            EXPECT_EQ(Bytes(filmPath), film) << c.name;
        }
        EXPECT_EQ(Bytes(brokenPath), broken) << c.name;
    }
}

// Checks the parsing alone, without starting the program. The window opens when nothing but file
// names is given: a lone - counts as a name, and so does whatever follows --, even --help. An
// option before -- still counts, so -x -- a.srt does not open it.
TEST(CommandLine, OnlyFileNamesOpenTheWindow) {
    const struct {
        QStringList arguments;
        bool opensWindow;
    } cases[] = {
        {{"varnoli"}, true},
        {{"varnoli", "a.srt", "b.srt"}, true},
        {{"varnoli", "-", "a.srt"}, true},
        {{"varnoli", "--", "-a.srt", "--help"}, true},
        {{"varnoli", "--", "--first-cue", "00:00:01,000", "--in-place", "a.srt"}, true},
        {{"varnoli", "--help"}, false},
        {{"varnoli", "a.srt", "-v"}, false},
        {{"varnoli", "--first-cue", "00:00:01,000", "--in-place", "a.srt"}, false},
        {{"varnoli", "--no-marks", "a.srt"}, false},
        {{"varnoli", "-x", "--", "a.srt"}, false},
    };
    for (const auto& c : cases) {
        // The result is a variant with one type for each thing the program can do; holding
        // OpenFiles is what sends it to the window. As in main's argv, the first argument is the
        // program's name.
        const auto command = app::ParseCommandLine(c.arguments);
        EXPECT_EQ(std::holds_alternative<app::OpenFiles>(command), c.opensWindow)
            << c.arguments.join(u' ').toStdString();
    }
    const auto files = app::ParseCommandLine({"varnoli", "--", "-a.srt", "--help"});
    // The paths leave out both the program's name and the -- itself, and keep the order given. If
    // the variant held something else, std::get would throw and the test would fail.
    EXPECT_EQ(std::get<app::OpenFiles>(files).paths, (QStringList{"-a.srt", "--help"}));
}

// Either display variable is enough by itself. Failing both, QT_QPA_PLATFORM must name a platform
// that needs no display: it may list several separated by semicolons, with options after a colon,
// and one such as offscreen anywhere in the list is enough. The variables are set to empty rather
// than removed, so an empty value has to count as none.
TEST(CommandLine, TheWindowNeedsADisplayOrAPlatformThatNeedsNone) {
    const struct {
        const char* display;
        const char* wayland;
        const char* platform;
        bool hasDisplay;
    } cases[] = {
        {"", "", "", false},
        {":0", "", "", true},
        {"", "wayland-0", "", true},
        {"", "", "xcb", false},
        {"", "", "wayland;xcb", false},
        {"", "", "wayland-egl", false},
        {"", "", "offscreen", true},
        {"", "", "offscreen:fontengine=freetype", true},
        {"", "", "wayland;offscreen", true},
    };
    // The loop changes the environment of the test process itself, not that of a child, so without
    // the lines after it later tests would run with the last row's values.
    const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
    for (const auto& c : cases) {
        qputenv("DISPLAY", c.display);
        qputenv("WAYLAND_DISPLAY", c.wayland);
        qputenv("QT_QPA_PLATFORM", c.platform);
        EXPECT_EQ(app::HasDisplay(), c.hasDisplay)
            << c.display << " | " << c.wayland << " | " << c.platform;
    }
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("QT_QPA_PLATFORM", saved);
}

// Adds typing to the window fixture, so that a test can enter times through key events as a user
// does, instead of setting the boxes' text directly.
class SameAsTheWindowTest : public WindowTest {
protected:
    // Selecting all first makes the keys replace what the box holds; without it the digits would
    // be added to the value already there.
    void Type(const char* box, const QString& text) {
        Box(box)->setFocus();
        Box(box)->selectAll();
        QTest::keyClicks(Box(box), text);
    }
};

// Calibrates the same corpus file twice, once through the window and once with --first-cue, and
// requires the same bytes from both. A change to how one of them reads a time, calibrates or
// writes has to reach the other too.
TEST_F(SameAsTheWindowTest, FirstCueWritesWhatTheWindowWrites) {
    // The two spellings of the time must mean the same. In the first row the minus belongs to the
    // hours box alone: -1, 59, 50, 250. The second row has a dot before the milliseconds and is
    // typed without leading zeros, so 4 in the last box is 004.
    const struct {
        const char* file;
        const char* time;
        QStringList typed; // into the four time boxes
        bool marks;
    } cases[] = {
        {"es-latin1-lf-film.srt", "-01:59:50,250", {"-1", "59", "50", "250"}, true},
        {"capability-tester-utf8-bom-crlf.srt", "01:02:03.004", {"1", "2", "3", "4"}, false},
    };
    const char* const boxes[] = {"txtTiempo0", "txtTiempo1", "txtTiempo2", "txtTiempo3"};
    for (const auto& c : cases) {
        const QString corpus = QStringLiteral(VARNOLI_CORPUS_DIR "/%1").arg(c.file);
        const QByteArray original = Bytes(corpus);
        // Bytes gives (none) for a file it cannot open, so a wrong corpus path stops the test here
        // rather than further on, as a difference that is hard to explain.
        ASSERT_NE(original, "(none)") << c.file;
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("window")));
        const QString inWindow = dir.filePath(QStringLiteral("window/%1").arg(c.file));
        const QString given = dir.filePath(QStringLiteral("%1").arg(c.file));
        // QFile::copy does not write over an existing file but fails, so both targets have to be
        // out of the way first.
        QFile::remove(inWindow);
        QFile::remove(given);
        ASSERT_TRUE(QFile::copy(corpus, inWindow) && QFile::copy(corpus, given));

        // Drop, type the time, Enter to calibrate, Enter in the name box to save over it.
        Open();
        DropFiles({inWindow});
        TickToEnd();
        for (int i = 0; i < 4; ++i) {
            Type(boxes[i], c.typed[i]);
        }
        // The row decides about the marks for both sides: here through the menu, below through
        // --no-marks. If only one of them followed it, the two results could not match.
        if (!c.marks) {
            Control<QAction>("mnuAdd")->trigger();
        }
        QTest::keyClick(Box("txtTiempo3"), Qt::Key_Return);
        QTest::keyClick(Box("txtName0"), Qt::Key_Return);
        EXPECT_TRUE(messages.empty()) << c.file;
        const QByteArray fromWindow = Bytes(inWindow);
        // Shows that the window really saved. Otherwise an untouched copy could pass for its
        // result, and the comparison below would prove nothing about the calibration.
        EXPECT_NE(fromWindow, original) << c.file;

        // Both rows write to the same name, so the second run also covers saving over a file that
        // already exists. The status check below matters for that reason: after a failed run the
        // first row's result would still be there.
        const QString out = dir.filePath(QStringLiteral("out.srt"));
        QStringList arguments{QStringLiteral("--first-cue"), QString::fromLatin1(c.time),
                              QStringLiteral("--output"), out, given};
        if (!c.marks) {
            arguments << QStringLiteral("--no-marks");
        }
        const Ran ran = RunVarnoli(arguments);
        EXPECT_EQ(ran.status, 0) << c.file << ": " << ran.err.toStdString();
        EXPECT_TRUE(Bytes(out) == fromWindow) << c.file;
        // With --output the file given is only read, so it must still equal the corpus file after
        // the run.
        EXPECT_EQ(Bytes(given), original) << c.file;
    }
}

// Runs the program with arguments of any bytes, which QProcess would give as UTF-8.
int RunVarnoliWithBytes(std::vector<QByteArray> arguments) {
    // The vector is a copy of the caller's, so the program's name can go in front as argv[0] and
    // the strings can be handed out as the non-const pointers that posix_spawn takes.
    arguments.insert(arguments.begin(), QByteArray(VARNOLI_BINARY));
    std::vector<char*> argv;
    // The pointers are taken only once the vector has its final size, and they point into its
    // strings, so arguments must stay alive and unchanged until the child has been started.
    // QByteArray keeps a zero byte after its data, which ends each argument.
    for (QByteArray& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns an error number rather than -1, so anything but 0 is a failure. The
    // child gets this process's own environment here, not the one without displays.
    if (posix_spawn(&child, VARNOLI_BINARY, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // As in Ran, -1 stands for a child that did not exit normally, so it cannot be taken for a
    // status of the program.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two rules about the target: something that is not a regular file is refused and left as it is,
// and a name is used as the bytes given, even where they are not valid UTF-8.
TEST(CommandLine, WritesOnlyOverARegularFileAndUnderTheNameGivenByteForByte) {
    const QTemporaryDir dir;
    const QString film = dir.filePath(QStringLiteral("Film.srt"));
    QFile file(film);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SmallFilm());
    file.close();
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // A FIFO with no reader: opening it for writing would block, so the program has to see what it
    // is before it opens it. If it did not, the run would hang until the time limit in RunVarnoli.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);

    // Standard output is a pipe here.
    for (const QString& target : {fifo, QStringLiteral("/dev/stdout")}) {
        const Ran ran = RunVarnoli({"--first-cue", "00:00:12,000", "--output", target, film});
        EXPECT_EQ(ran.status, 3) << target.toStdString();
        EXPECT_EQ(QString::fromUtf8(ran.err),
                  "varnoli: No se puede guardar, verifique el nombre o tipo de archivo. El destino "
                  "no es un archivo normal.\n");
        EXPECT_EQ(ran.out, "");
    }
    struct stat status {};
    // lstat looks at the entry itself. If the program had saved to a temporary file and renamed it
    // over the FIFO, a regular file would stand here now.
    ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // Names that are no UTF-8, read and written under their own bytes.
    const QByteArray folder = QFile::encodeName(dir.path());
    // E9 is é in Latin-1, but followed by a dot it is not valid UTF-8. The dot also ends the hex
    // escape in the literal, which would otherwise take in further hex digits. The film is moved,
    // not copied, so the folder still holds two entries before the run.
    ASSERT_EQ(rename(QFile::encodeName(film).constData(), folder + "/caf\xE9.srt"), 0);
    EXPECT_EQ(RunVarnoliWithBytes({"--first-cue", "00:00:12,000", "--output",
                                   folder + "/out\xE9.srt", folder + "/caf\xE9.srt"}),
              0);
    // Opened through the C library, which takes the name as bytes; QFile would take it through a
    // QString.
    FILE* out = std::fopen(folder + "/out\xE9.srt", "rb");
    ASSERT_NE(out, nullptr);
    // The buffer is cut down to what fread returned, so the comparison is over the file's real
    // length. A result longer than 4096 bytes would come out truncated and fail.
    QByteArray bytes(4096, '\0');
    bytes.resize(static_cast<qsizetype>(std::fread(bytes.data(), 1, bytes.size(), out)));
    std::fclose(out);
    EXPECT_EQ(bytes, SmallFilmAtTwelveSeconds());
    // The two files and the FIFO.
    const std::filesystem::directory_iterator entries(folder.toStdString());
    // The iterator leaves out the folder's own . and .. entries, so a temporary file left behind
    // by a save would make it four.
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 3);
}

} // namespace

namespace {

// Keeps just the lines with an arrow, so cue numbers, text and marks do not count in a comparison.
// Trimming takes off the \r, which lets files with CRLF and LF endings compare equal. The (none)
// of a missing file gives an empty list.
QByteArrayList TimingLines(const QByteArray& bytes) {
    QByteArrayList lines;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.contains("-->")) {
            lines << line.trimmed();
        }
    }
    return lines;
}

using Cues = std::vector<timing::CueTime>;

// hours:mm:ss.fraction with digits of fraction; hours of hourWidth digits, or left out where
// they are 0 when hourWidth is 0.
QByteArray Clock(double ms, int hourWidth, int digits) {
    // How many milliseconds the last digit stands for: 10 with two digits, otherwise 1.
    const long long unit = digits == 2 ? 10 : 1;
    // Rounded once, before the time is split, so that a carry reaches the seconds and minutes.
    // With two digits 59,996 ms is 6000 units, written 01:00.00 when the hours are left out;
    // rounding only the fraction would give 100 hundredths after second 59.
    const long long units = std::llround(ms / static_cast<double>(unit));
    const long long hours = units * unit / 3600000;
    const auto two = [](long long value) {
        return QByteArray::number(value).rightJustified(2, '0');
    };
    QByteArray clock;
    // With a width of 1, 3,725,678 ms and two digits give 01:02:05.68, as the hours take at least
    // two digits. With a width of 0 they appear only from one hour on.
    if (hourWidth > 0 || hours > 0) {
        clock += QByteArray::number(hours).rightJustified(std::max(hourWidth, 2), '0') + ':';
    }
    clock += two(units * unit / 60000 % 60) + ':' + two(units * unit / 1000 % 60) + '.';
    return clock + QByteArray::number(units % (1000 / unit)).rightJustified(digits, '0');
}

// One line a cue, after a header.
QByteArray Written(const Cues& cues, QByteArray header,
                   const std::function<QByteArray(const timing::CueTime&)>& cueText,
                   const QByteArray& footer = {}) {
    // The header is the function's own copy and grows into the whole file, with the cues in the
    // order given.
    for (const auto& cue : cues) {
        header += cueText(cue);
    }
    return header + footer;
}

// Frames at 25 a second, 40 ms each, so a time can move by up to 20 ms: 1,234 ms is 30.85 frames,
// written as 31, which reads back as 1,240 ms.
QByteArray Frame(double ms) {
    return QByteArray::number(std::llround(ms * 25 / 1000));
}

} // namespace

// A correctly timed subtitle of the same film is the reference, in any format read: its cues
// are the speech.
TEST(CommandLine, SyncsToAReferenceSubtitleOfEachFormatAndRefusesAnotherFilms) {
    // Moves a film's subtitle by a known amount, then syncs it back to the same cues written in
    // each format. The timing lines must come back exactly, although some of the formats round the
    // reference's times to 10 or 40 ms. The last part checks that another film's subtitle is
    // refused.
    const QTemporaryDir dir;
    const QString corpus = QStringLiteral(VARNOLI_CORPUS_DIR);
    const QString reference = corpus + QStringLiteral("/es-latin1-lf-film.srt");
    const QString late = dir.filePath(QStringLiteral("late.srt"));
    // The first cue moved from 1:05,200 to 0:20,000.
    ASSERT_EQ(RunVarnoli({"--first-cue", "00:00:20,000", "--no-marks", "--output", late, reference})
                  .status,
              0);
    const Cues cues = timing::ReadCueTimes(
        document::Document(Bytes(reference).toStdString(), document::Encoding::Windows1252));
    // The references below are built from these cues, so the test stops if the corpus file gave
    // too few of them. A file read wrongly would otherwise turn up as a string of failed syncs.
    ASSERT_GT(cues.size(), 1000U);
    const QByteArray ass = "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, "
                           "End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    const QByteArray ssa = "[Script Info]\r\nScriptType: v4.00\r\n\r\n[Events]\r\nFormat: "
                           "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
                           "Text\r\n";
    // Moving the first cue from 65.20 s to 20.00 s took 45.20 s off each time, so syncing has to
    // add the same back, whatever format the reference is in.
    const QByteArray found = "varnoli: desplazamiento +45,20 s, sin cortes; coincidencia clara\n";
    const struct {
        const char* name; // of the reference file
        QByteArray bytes;
        int status;
        QByteArray err;
    } cases[] = {
        {"es-latin1-lf-film.srt", Bytes(reference), 0, found},
        {"film.ass",
         Written(cues, ass,
                 [](const auto& cue) {
                     // The line has ten fields, as the Format line above lists them. The empty
                     // Name and Effect keep their commas; without them the text would land in
                     // another field. The braces hold a style override, not spoken text.
                     return "Dialogue: 0," + Clock(cue.start, 1, 2) + ',' + Clock(cue.end, 1, 2) +
                            ",Default,,0,0,0,,{\\i1}x\n";
                 }),
         0, found},
        {"film.ssa",
         Written(cues, ssa,
                 [](const auto& cue) {
                     // In this older form of the format the first field is Marked=0 instead of a
                     // layer number; the start and end stay in second and third place.
                     return "Dialogue: Marked=0," + Clock(cue.start, 1, 2) + ',' +
                            Clock(cue.end, 1, 2) + ",Default,,0000,0000,0000,,x\r\n";
                 }),
         0, found},
        {"film.vtt",
         Written(cues, "WEBVTT\n\n",
                 [](const auto& cue) {
                     // Hours are left out below one hour, as WebVTT allows, so the file mixes
                     // times such as 01:05.200 with longer ones. The setting after the end time
                     // must not be read as part of it.
                     return Clock(cue.start, 0, 3) + " --> " + Clock(cue.end, 0, 3) +
                            " line:90%\nx\n\n";
                 }),
         0, found},
        {"film.smi",
         Written(
             cues, "<SAMI>\r\n<BODY>\r\n",
             [](const auto& cue) {
                 // SAMI gives each block a start only, so a cue ends where the next block begins:
                 // a second one that holds just a non-breaking space. Read as a cue of its own, it
                 // would fill the silences between the cues.
                 return "<SYNC Start=" + QByteArray::number(std::llround(cue.start)) +
                        "><P Class=ESCC>x\r\n<SYNC Start=" +
                        QByteArray::number(std::llround(cue.end)) + "><P Class=ESCC>&nbsp;\r\n";
             },
             "</BODY>\r\n</SAMI>\r\n"),
         0, found},
        {"film.txt",
         Written(cues, "\xEF\xBB\xBF{1}{1}25\n",
                 [](const auto& cue) {
                     // The header's {1}{1}25 is no cue but the frame rate, which turns the frame
                     // numbers back into times. It comes after a byte order mark, so the mark must
                     // not keep it from being recognised.
                     return '{' + Frame(cue.start) + "}{" + Frame(cue.end) + "}x|y\n";
                 }),
         0, found},
        {"film.sub",
         Written(cues, "[INFORMATION]\n[END INFORMATION]\n[SUBTITLE]\n",
                 [](const auto& cue) {
                     // A SubViewer cue: start and end on one line with a comma between, then the
                     // text, then an empty line. It shares the .sub extension with the next row's
                     // MicroDVD file, so the extension alone cannot tell the format.
                     return Clock(cue.start, 2, 2) + ',' + Clock(cue.end, 2, 2) + "\nx[br]y\n\n";
                 }),
         0, found},
        {"no-rate.sub",
         Written(cues, {},
                 [](const auto& cue) {
                     // The same frame numbers without the line that gives the rate. They cannot be
                     // turned into times, and the program must say so and stop rather than assume
                     // a rate.
                     return '{' + Frame(cue.start) + "}{" + Frame(cue.end) + "}x\n";
                 }),
         1,
         "varnoli: «no-rate.sub»: Sus tiempos se cuentan en fotogramas (MicroDVD) y no dice "
         "cuántos fotogramas por segundo tiene la película: no se ha cambiado nada. Escriba esa "
         "velocidad en una primera línea como {1}{1}23.976.\n"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.bytes) == c.bytes.size());
        // Closed by hand because the QFile lives until the end of the turn, and the program has to
        // find all the bytes already in the file.
        file.close();
        const QString out = dir.filePath(QStringLiteral("out-") + QString::fromLatin1(c.name));
        const Ran synced = RunVarnoli({"--sync-to", path, "--no-marks", "--output", out, late});
        EXPECT_EQ(synced.status, c.status) << c.name;
        EXPECT_EQ(QString::fromUtf8(synced.err), QString::fromUtf8(c.err)) << c.name;
        // For the row that is refused there must be no output: Bytes then gives (none), which has
        // no timing line, and the list is empty as expected.
        EXPECT_EQ(TimingLines(Bytes(out)),
                  c.status == 0 ? TimingLines(Bytes(reference)) : QByteArrayList())
            << c.name;
    }

    // Its own reference: no time moves, though its starts lie anywhere within their frames.
    const QString french = corpus + QStringLiteral("/fr-utf8-lf-film.srt");
    const QString same = dir.filePath(QStringLiteral("same.srt"));
    // The subtitle is both target and reference, so the offset must come out as exactly zero, and
    // no timing line may change by even a millisecond.
    const Ran itself = RunVarnoli({"--sync-to", french, "--no-marks", "--output", same, french});
    EXPECT_EQ(itself.status, 0);
    EXPECT_EQ(itself.err, "varnoli: desplazamiento +0,00 s, sin cortes; coincidencia clara\n");
    EXPECT_EQ(TimingLines(Bytes(same)), TimingLines(Bytes(french)));

    const QByteArray lateBytes = Bytes(late);
    // Run in place, so that a save made by mistake would change the target itself; the bytes kept
    // before the run show that it did not.
    const Ran other = RunVarnoli(
        {"--sync-to", corpus + QStringLiteral("/fr-utf8-lf-film.srt"), "--in-place", late});
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err, "varnoli: Los subtítulos no coinciden con los de referencia: no se ha "
                         "cambiado nada.\n");
    EXPECT_EQ(Bytes(late), lateBytes);
}

namespace {

// Returns the path so that a file can be made and named in one line; it is closed on return. The
// check is an EXPECT because the ASSERT macros return without a value and so do not compile in a
// function that returns one.
QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

} // namespace

// The film (or subtitle) synced to is only read, whatever name the target reaches it by.
// tracks.mkv: its first (default) track speaks in another film's rhythm, its second where the
// cues of tracks.srt show.
TEST(CommandLine, SyncsToTheSoundTrackThatMatchesAndToTheOneAskedFor) {
    const QString film = QStringLiteral(VARNOLI_MEDIA_DATA_DIR "/tracks.mkv");
    const QString subtitles = QStringLiteral(VARNOLI_MEDIA_DATA_DIR "/tracks.srt");
    const QByteArray noMatch = "varnoli: Los subtítulos no coinciden con lo que se oye en la "
                               "película: no se ha cambiado nada.\n";
    // Only the beginning of the message is compared, so the measured offset and the verdict after
    // it are left open. The two failures are written out in full.
    const struct {
        const char* name;
        QStringList options;
        int status;
        QByteArray err; // its start
    } cases[] = {
        {"every track, the second matches", {}, 0, "varnoli: pista 2 (eng), desplazamiento "},
        {"the second asked for", {"--audio-stream", "2"}, 0, "varnoli: pista 2 (eng), "},
        {"the first asked for", {"--audio-stream", "1"}, 2, noMatch},
        {"a third that is not there",
         {"--audio-stream=3"},
         1,
         "varnoli: «tracks.mkv»: Solo tiene 2 pistas de sonido.\n"},
    };
    for (const auto& c : cases) {
        const QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.srt"));
        // The row's options go between the film and the output. With none, the program has to
        // choose the track itself and name it in the message.
        const Ran ran = RunVarnoli(QStringList{"--sync-to", film} + c.options +
                                   QStringList{"--output", out, subtitles});
        EXPECT_EQ(ran.status, c.status) << c.name;
        EXPECT_TRUE(ran.err.startsWith(c.err)) << c.name << ": " << ran.err.toStdString();
        // An output file must exist exactly when the status is 0: a refused match or a missing
        // track leaves none behind.
        EXPECT_EQ(Bytes(out) != "(none)", c.status == 0) << c.name;
    }
    // A film of one track names none.
    const QTemporaryDir dir;
    // The same subtitles against a film with a single track. Whether they match is not checked
    // here, only that the message mentions no track.
    const Ran one = RunVarnoli({"--sync-to", QStringLiteral(VARNOLI_MEDIA_DATA_DIR "/burst.mkv"),
                                "--output", dir.filePath(QStringLiteral("out.srt")), subtitles});
    EXPECT_FALSE(one.err.contains("pista")) << one.err.toStdString();
}

// The target and the film are given under different names for one file: absolute, relative, and
// through a symbolic link from either side. Comparing the paths as text would miss most of these
// rows; the program has to find out that they lead to the same file before it writes.
TEST(CommandLine, NeverWritesOverWhatItSyncsTo) {
    const QByteArray film = Bytes(QStringLiteral(VARNOLI_MEDIA_DATA_DIR "/burst.mkv"));
    ASSERT_NE(film, "(none)");
    const QByteArray subtitles = SmallFilm();
    const char* const kFilm = "varnoli: No se puede guardar, verifique el nombre o tipo de "
                              "archivo. El destino es la película: no se ha guardado nada.\n";
    // Relative paths count from {dir}/sub, where the program runs: ../film.mkv is {dir}/film.mkv,
    // and ../sub/../film.mkv leads to the same place.
    const struct {
        const char* name;
        QStringList arguments; // run in {dir}/sub
    } cases[] = {
        {"the film by name",
         {"--sync-to", "{dir}/film.mkv", "--output", "{dir}/film.mkv", "s.srt"}},
        {"a link to the film", {"--sync-to", "../film.mkv", "--output", "{dir}/link.mkv", "s.srt"}},
        {"the film through ./",
         {"--sync-to", "{dir}/film.mkv", "--output", "./../film.mkv", "s.srt"}},
        {"the film through ../",
         {"--sync-to", "../film.mkv", "--output", "../sub/../film.mkv", "s.srt"}},
        {"the film by the link",
         {"--sync-to", "{dir}/link.mkv", "--output", "../film.mkv", "s.srt"}},
        {"the film as the file in place",
         {"--sync-to", "../film.mkv", "--in-place", "../link.mkv"}},
    };
    for (const auto& c : cases) {
        const QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        // The link is relative, so it resolves from the folder that holds it and not from sub,
        // where the program runs.
        const QString filmPath = WriteFile(dir.filePath(QStringLiteral("film.mkv")), film);
        ASSERT_TRUE(
            QFile::link(QStringLiteral("film.mkv"), dir.filePath(QStringLiteral("link.mkv"))));
        const QString subtitlePath =
            WriteFile(dir.filePath(QStringLiteral("sub/s.srt")), subtitles);
        QStringList arguments;
        for (QString argument : c.arguments) {
            arguments << argument.replace(QStringLiteral("{dir}"), dir.path());
        }

        const Ran ran = RunVarnoli(arguments, dir.filePath(QStringLiteral("sub")));
        EXPECT_EQ(ran.status, 3) << c.name;
        EXPECT_EQ(QString::fromUtf8(ran.err), QString::fromUtf8(kFilm)) << c.name;
        // Compared inside EXPECT_TRUE, so a failure does not print the whole film.
        EXPECT_TRUE(Bytes(filmPath) == film) << c.name;
        EXPECT_EQ(Bytes(subtitlePath), subtitles) << c.name;
        // Hidden and system entries are listed as well, so a temporary file left by the refused
        // save would show. The link must still be there under its name.
        EXPECT_EQ(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList{"film.mkv", "link.mkv", "sub"}))
            << c.name;
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"s.srt"})
            << c.name;
    }

    // A reference subtitle as well.
    const QTemporaryDir dir;
    const QString reference = WriteFile(dir.filePath(QStringLiteral("ref.srt")), subtitles);
    const QString late = WriteFile(dir.filePath(QStringLiteral("late.srt")), subtitles);
    // Run in the reference's folder, so ./ref.srt and the absolute path name the same file. The
    // message speaks of reference subtitles here instead of a film.
    const Ran ran = RunVarnoli({"--sync-to", reference, "--output", "./ref.srt", late}, dir.path());
    EXPECT_EQ(ran.status, 3);
    EXPECT_EQ(QString::fromUtf8(ran.err),
              "varnoli: No se puede guardar, verifique el nombre o tipo de archivo. El destino "
              "son los subtítulos de referencia: no se ha guardado nada.\n");
    EXPECT_EQ(Bytes(reference), subtitles);
}

// Two saves over one file at once: each either builds on the other's result or refuses, and
// no result is silently lost.
TEST(CommandLine, TwoJobsInPlaceOnOneFileLoseNeitherResult) {
    const QByteArray original = Bytes(QStringLiteral(VARNOLI_CORPUS_DIR "/es-latin1-lf-film.srt"));
    ASSERT_NE(original, "(none)");
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("film.srt"));
    // Two different rates, 25/24 and 30/24, so the result shows which job ran, or that both did.
    const QStringList jobs[] = {{"--fps", "25:24", "--no-marks", "--in-place", path},
                                {"--fps", "30:24", "--no-marks", "--in-place", path}};
    // What each one alone makes, and the two in either order.
    const auto run = [&](std::initializer_list<int> order) {
        WriteFile(path, original);
        for (const int job : order) {
            EXPECT_EQ(RunVarnoli(jobs[job]).status, 0);
        }
        return Bytes(path);
    };
    const QByteArray alone[] = {run({0}), run({1})};
    // The orders are kept apart because each save rounds to the millisecond. A time of 1,001 ms
    // goes to 1,043 and then 1,304 one way, and to 1,251 and then 1,303 the other.
    const QByteArray both[] = {run({0, 1}), run({1, 0})};
    // If both jobs made the same file, the rounds below could not tell whose result was left.
    ASSERT_NE(alone[0], alone[1]);

    // How the two runs overlap is up to the scheduler, so one round proves little. Whatever the
    // overlap, each round must end in one of the allowed results.
    for (int round = 0; round < 20; ++round) {
        WriteFile(path, original);
        QProcess processes[2];
        // Both are started before either is waited for; waiting inside this loop would run them
        // one after the other.
        for (int i = 0; i < 2; ++i) {
            processes[i].setProcessEnvironment(NoDisplayEnvironment());
            processes[i].start(QStringLiteral(VARNOLI_BINARY), jobs[i]);
        }
        int status[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(processes[i].waitForFinished(60000));
            status[i] = processes[i].exitCode();
        }
        const QByteArray result = Bytes(path);
        // When both report success, the file must hold both changes. The result of one job alone
        // would mean that the later save threw the earlier one away.
        if (status[0] == 0 && status[1] == 0) {
            EXPECT_TRUE(result == both[0] || result == both[1]) << "round " << round;
        } else {
            // One refused, as changed since it read the file, and the other's result stands.
            const int won = status[0] == 0 ? 0 : 1;
            EXPECT_EQ(status[1 - won], 3) << "round " << round;
            EXPECT_EQ(status[won], 0) << "round " << round;
            EXPECT_TRUE(processes[1 - won].readAllStandardError().contains(
                "Otro programa ha cambiado el archivo"))
                << "round " << round;
            EXPECT_TRUE(result == alone[won]) << "round " << round;
        }
    }
    // No lock or temporary file may remain after all the rounds.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"film.srt"});
}

// Ctrl+C while the film's sound is read: nothing written, the progress line ended, and the
// status a shell gives a program stopped by SIGINT.
TEST(CommandLine, CtrlCDuringASyncWritesNothingAndEndsTheProgressLine) {
    const QTemporaryDir dir;
    const QString subtitles = WriteFile(dir.filePath(QStringLiteral("s.srt")), SmallFilm());
    const QString out = dir.filePath(QStringLiteral("out.srt"));
    // Ten hours of silence at 8 kHz, as a sparse file that takes no room on the disk.
    const QString film = dir.filePath(QStringLiteral("quiet.wav"));
    {
        // 36,000 s of 8,000 samples of two bytes: 576,000,000 bytes, which fits the 32-bit sizes
        // of a WAV header. The length matters: the program has to be still reading when the signal
        // arrives.
        constexpr quint32 kBytes = 10u * 3600 * 8000 * 2;
        QByteArray header("RIFF");
        // WAV numbers have their low byte first, so they are built by shifting, whatever the byte
        // order of the machine: 16000 is 3E80 in hex and goes out as 80 3E 00 00.
        const auto add32 = [&header](quint32 value) {
            for (int i = 0; i < 4; ++i) {
                header += static_cast<char>((value >> (8 * i)) & 0xFF);
            }
        };
        const auto add16 = [&header](quint16 value) {
            header += static_cast<char>(value & 0xFF);
            header += static_cast<char>(value >> 8);
        };
        // The size of all that follows this field: 4 bytes of WAVE, 24 of the format chunk, 8 of
        // the data chunk's header, then the samples.
        add32(36 + kBytes);
        header += "WAVEfmt ";
        // The format chunk, in its fixed order: its size, PCM, one channel, samples a second,
        // bytes a second, bytes a sample frame, and bits a sample. The middle ones depend on each
        // other: 8000 × 2 = 16000.
        add32(16);
        add16(1);
        add16(1);
        add32(8000);
        add32(16000);
        add16(2);
        add16(16);
        header += "data";
        add32(kBytes);
        QFile file(film);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(header), header.size());
        // Growing the file leaves zeros after the header, and zero samples are silence. The block
        // around this closes the file before the program is started.
        ASSERT_TRUE(file.resize(header.size() + kBytes));
    }

    // Standard error is a terminal, so that the progress line is shown.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    // The other side of the terminal can be opened only after it has been granted and unlocked, so
    // both come before the child is started.
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    // Copied into a string because ptsname returns a buffer that a later call may write over.
    const std::string side = ptsname(terminal);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The terminal's other side is opened in the child alone. This process never holds it, so once
    // the child has ended, reads here stop instead of waiting for more. O_NOCTTY keeps it from
    // becoming the child's controlling terminal.
    posix_spawn_file_actions_addopen(&actions, 2, side.c_str(), O_RDWR | O_NOCTTY, 0);
    std::vector<QByteArray> arguments = {VARNOLI_BINARY,          "--sync-to",
                                         QFile::encodeName(film), "--output",
                                         QFile::encodeName(out),  QFile::encodeName(subtitles)};
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<QByteArray> variables;
    const QProcessEnvironment environment = NoDisplayEnvironment();
    // The strings are all built before the loop below takes pointers to them, and they must
    // outlive the start of the child, which reads them through envp.
    for (const QString& name : environment.keys()) {
        variables.push_back((name + u'=' + environment.value(name)).toLocal8Bit());
    }
    std::vector<char*> envp;
    for (QByteArray& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, VARNOLI_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Reads what the program shows until it ends or time runs out.
    QByteArray shown;
    // Given a time, it returns as soon as the progress text has been seen, or when nothing arrives
    // for that long; the limit is for each wait, not for the whole. Given 0, it takes what is
    // already there without waiting.
    const auto readFor = [&](int milliseconds) {
        pollfd wait{terminal, POLLIN, 0};
        char buffer[4096];
        while (::poll(&wait, 1, milliseconds) > 0) {
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            // Once the child has closed its side, Linux reports an error rather than an end of
            // file, so both count as the end.
            if (got <= 0) {
                return;
            }
            shown.append(buffer, got);
            if (milliseconds > 0 && shown.contains("escuchando")) {
                return;
            }
        }
    };
    // The signal may go out only after the listening has begun. Sent earlier, it could reach the
    // program before it is ready to handle it, and the test would not cover an interrupted sync.
    readFor(30000);
    EXPECT_TRUE(shown.contains("escuchando")) << shown.toStdString();
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // After waitpid nothing more can be written, so this picks up the rest of the output, the end
    // of the progress line included.
    readFor(0);
    ::close(terminal);

    // The program has to handle the signal and exit by itself. Simply dying of SIGINT would fail
    // here, although a shell would show the same 130, 128 plus the signal's number 2.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_FALSE(QFile::exists(out));
    // The terminal may turn a newline into \r\n, so just the last character is compared.
    EXPECT_TRUE(shown.endsWith('\n')) << shown.toStdString();
    // Neither an output nor a hidden temporary file may be left, only the two inputs.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"quiet.wav", "s.srt"}));
}
