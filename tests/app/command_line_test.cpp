// SPDX-License-Identifier: GPL-3.0-or-later
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "window_fixture.h"

#include "app/command_line.h"
#include "app/start.h"

namespace {

struct Ran {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The built program, with no display of any kind to reach.
Ran RunVarnoli(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VARNOLI_BINARY), arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(u' ').toStdString();
    Ran ran;
    if (process.exitStatus() == QProcess::NormalExit) {
        ran.status = process.exitCode();
    }
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

TEST(CommandLine, HelpAndVersionPrintWithNoWindow) {
    const Ran help = RunVarnoli({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Uso: ")) << help.out.toStdString();
    for (const char* option : {"--first-cue <TIEMPO>", "--no-marks", "--output <SALIDA>",
                               "--in-place", "[ARCHIVO...]", "64 uso incorrecto"}) {
        EXPECT_TRUE(help.out.contains(option)) << option;
    }
    EXPECT_EQ(help.err, "");

    const Ran version = RunVarnoli({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "varnoli " VARNOLI_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST(CommandLine, EachOutcomeHasItsStatusAndOneLineOnStandardError) {
    const QByteArray film = SmallFilm();
    const QByteArray calibrated = SmallFilmAtTwelveSeconds();
    const QByteArray broken = "1\r\nHola\r\n";
    const struct {
        const char* name;
        QStringList arguments; // {film}, {broken}, {out} and {dir} stand for paths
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
         "2\r\n00:01:03,562 --> 00:01:05,906\r\n- \xC2\xBFQu\xC3\xA9 pasa?\r\n\r\n"},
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
    };
    for (const auto& c : cases) {
        const QTemporaryDir dir;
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
        const QString out = inPlace ? filmPath : dir.filePath(QStringLiteral("Out.srt"));
        QStringList arguments;
        for (QString argument : c.arguments) {
            arguments << argument.replace(QStringLiteral("{film}"), filmPath)
                             .replace(QStringLiteral("{broken}"), brokenPath)
                             .replace(QStringLiteral("{out}"), out)
                             .replace(QStringLiteral("{dir}"), dir.path());
        }

        const Ran ran = RunVarnoli(arguments);
        EXPECT_EQ(ran.status, c.status) << c.name;
        EXPECT_EQ(QString::fromUtf8(ran.err), QString::fromUtf8(c.err)) << c.name;
        EXPECT_EQ(ran.out, "") << c.name;
        EXPECT_EQ(Bytes(out), c.written) << c.name;
        // Nothing else is touched.
        if (!inPlace) {
            EXPECT_EQ(Bytes(filmPath), film) << c.name;
        }
        EXPECT_EQ(Bytes(brokenPath), broken) << c.name;
    }
}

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
        const auto command = app::ParseCommandLine(c.arguments);
        EXPECT_EQ(std::holds_alternative<app::OpenFiles>(command), c.opensWindow)
            << c.arguments.join(u' ').toStdString();
    }
    const auto files = app::ParseCommandLine({"varnoli", "--", "-a.srt", "--help"});
    EXPECT_EQ(std::get<app::OpenFiles>(files).paths, (QStringList{"-a.srt", "--help"}));
}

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

class SameAsTheWindowTest : public WindowTest {
protected:
    void Type(const char* box, const QString& text) {
        Box(box)->setFocus();
        Box(box)->selectAll();
        QTest::keyClicks(Box(box), text);
    }
};

TEST_F(SameAsTheWindowTest, FirstCueWritesWhatTheWindowWrites) {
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
        ASSERT_NE(original, "(none)") << c.file;
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("window")));
        const QString inWindow = dir.filePath(QStringLiteral("window/%1").arg(c.file));
        const QString given = dir.filePath(QStringLiteral("%1").arg(c.file));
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
        if (!c.marks) {
            Control<QAction>("mnuAdd")->trigger();
        }
        QTest::keyClick(Box("txtTiempo3"), Qt::Key_Return);
        QTest::keyClick(Box("txtName0"), Qt::Key_Return);
        EXPECT_TRUE(messages.empty()) << c.file;
        const QByteArray fromWindow = Bytes(inWindow);
        EXPECT_NE(fromWindow, original) << c.file;

        const QString out = dir.filePath(QStringLiteral("out.srt"));
        QStringList arguments{QStringLiteral("--first-cue"), QString::fromLatin1(c.time),
                              QStringLiteral("--output"), out, given};
        if (!c.marks) {
            arguments << QStringLiteral("--no-marks");
        }
        const Ran ran = RunVarnoli(arguments);
        EXPECT_EQ(ran.status, 0) << c.file << ": " << ran.err.toStdString();
        EXPECT_TRUE(Bytes(out) == fromWindow) << c.file;
        EXPECT_EQ(Bytes(given), original) << c.file;
    }
}

// Runs the program with arguments of any bytes, which QProcess would give as UTF-8.
int RunVarnoliWithBytes(std::vector<QByteArray> arguments) {
    arguments.insert(arguments.begin(), QByteArray(VARNOLI_BINARY));
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, VARNOLI_BINARY, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandLine, WritesOnlyOverARegularFileAndUnderTheNameGivenByteForByte) {
    const QTemporaryDir dir;
    const QString film = dir.filePath(QStringLiteral("Film.srt"));
    QFile file(film);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SmallFilm());
    file.close();
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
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
    ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // Names that are no UTF-8, read and written under their own bytes.
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(rename(QFile::encodeName(film).constData(), folder + "/caf\xE9.srt"), 0);
    EXPECT_EQ(RunVarnoliWithBytes({"--first-cue", "00:00:12,000", "--output",
                                   folder + "/out\xE9.srt", folder + "/caf\xE9.srt"}),
              0);
    FILE* out = std::fopen(folder + "/out\xE9.srt", "rb");
    ASSERT_NE(out, nullptr);
    QByteArray bytes(4096, '\0');
    bytes.resize(static_cast<qsizetype>(std::fread(bytes.data(), 1, bytes.size(), out)));
    std::fclose(out);
    EXPECT_EQ(bytes, SmallFilmAtTwelveSeconds());
    // The two files and the FIFO.
    const std::filesystem::directory_iterator entries(folder.toStdString());
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 3);
}

} // namespace

namespace {

QByteArrayList TimingLines(const QByteArray& bytes) {
    QByteArrayList lines;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.contains("-->")) {
            lines << line.trimmed();
        }
    }
    return lines;
}

} // namespace

// A correctly timed subtitle of the same film is the reference: its cues are the speech.
TEST(CommandLine, SyncsToAReferenceSubtitleAndRefusesAnotherFilms) {
    const QTemporaryDir dir;
    const QString corpus = QStringLiteral(VARNOLI_CORPUS_DIR);
    const QString reference = corpus + QStringLiteral("/es-latin1-lf-film.srt");
    const QString late = dir.filePath(QStringLiteral("late.srt"));
    const QString out = dir.filePath(QStringLiteral("out.srt"));
    // The first cue moved from 1:05,200 to 0:20,000.
    ASSERT_EQ(RunVarnoli({"--first-cue", "00:00:20,000", "--no-marks", "--output", late, reference})
                  .status,
              0);

    const struct {
        QString reference;
        QString subtitle;
        QByteArray err;
    } cases[] = {
        {reference, late, "varnoli: desplazamiento +45,20 s, sin cortes\n"},
        // Its own reference: no time moves, though its starts lie anywhere within their frames.
        {corpus + QStringLiteral("/fr-utf8-lf-film.srt"),
         corpus + QStringLiteral("/fr-utf8-lf-film.srt"),
         "varnoli: desplazamiento +0,00 s, sin cortes\n"},
    };
    for (const auto& c : cases) {
        const Ran synced =
            RunVarnoli({"--sync-to", c.reference, "--no-marks", "--output", out, c.subtitle});
        EXPECT_EQ(synced.status, 0) << c.subtitle.toStdString();
        EXPECT_EQ(synced.err, c.err);
        EXPECT_EQ(TimingLines(Bytes(out)), TimingLines(Bytes(c.reference)));
    }

    const QByteArray lateBytes = Bytes(late);
    const Ran other = RunVarnoli(
        {"--sync-to", corpus + QStringLiteral("/fr-utf8-lf-film.srt"), "--in-place", late});
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err, "varnoli: Los subtítulos no coinciden con los de referencia: no se ha "
                         "cambiado nada.\n");
    EXPECT_EQ(Bytes(late), lateBytes);
}
