// Splits a multi-GB file through the real window, once a copy and once in place, while a
// timer on the main thread records the largest gap between its ticks: how long the
// window could not have answered the user. The jobs run on their worker; the GUI thread
// only shows what they post and reads the counters at display rate.
//
//   gui_gap FOLDER [BYTES]     (the file is made sparse in FOLDER and removed after)
#include "WindowLoader.h"
#include "engine/OutputLayout.h"
#include "platform/BackgroundThreads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace quorvel;

namespace {

constexpr int kTickMs = 5;
constexpr double kTargetMs = 50.0;

struct Run {
    double largestGapMs = 0;
    long ticks = 0;
    double seconds = 0;
    std::string status;
};

bool makeSparseFile(const std::string& path, uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // One byte of data at each end, so the parts are more than holes at both ends.
    const bool made = ::pwrite(fd, "Q", 1, 0) == 1 &&
                      ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                      ::pwrite(fd, "Z", 1, static_cast<off_t>(size - 1)) == 1;
    return ::close(fd) == 0 && made;
}

Run splitThroughTheWindow(const std::string& path, bool inPlace)
{
    LoadedWindow loaded = loadMainWindow();
    loaded.window->show();
    ViewController& controller = *loaded.controller;
    controller.openPath(QString::fromStdString(path));

    Run run;
    QElapsedTimer sinceLastTick;
    QElapsedTimer sinceStart;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double gapMs = static_cast<double>(sinceLastTick.nsecsElapsed()) / 1e6;
        sinceLastTick.restart();
        run.largestGapMs = std::max(run.largestGapMs, gapMs);
        ++run.ticks;
        if (!controller.isJobRunning())
            QCoreApplication::exit(0);
    });

    sinceStart.start();
    sinceLastTick.start();
    ticker.start();
    (inPlace ? controller.splitInPlaceButton() : controller.splitACopyButton())->click();
    QCoreApplication::exec();
    ticker.stop();
    run.seconds = static_cast<double>(sinceStart.nsecsElapsed()) / 1e9;
    run.status = controller.statusLabel()->text().toStdString();
    BackgroundThreads::shared().waitUntilIdle();
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_gap FOLDER [BYTES]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const std::string folder = argv[1];
    const uint64_t size = argc > 2 ? std::stoull(argv[2]) : 2 * 0xFFFF0000ull + (1ull << 30);
    const std::string path = folder + "/gui_gap.nsp";
    // The account goes to standard output as in the window; the figures go to standard error.
    bool allWithinTarget = true;
    for (const bool inPlace : {false, true}) {
        std::error_code ignored;
        std::filesystem::remove_all(outputFolderPath(path), ignored);
        if (!makeSparseFile(path, size)) {
            std::fprintf(stderr, "gui_gap: cannot make %s\n", path.c_str());
            return 1;
        }
        const Run run = splitThroughTheWindow(path, inPlace);
        std::fprintf(stderr,
                     "%-14s %llu bytes: %s in %.1f s; largest gap between %d ms ticks %.1f ms over "
                     "%ld ticks (target <= %.0f ms)\n",
                     inPlace ? "split in place" : "split a copy",
                     static_cast<unsigned long long>(size), run.status.c_str(), run.seconds,
                     kTickMs, run.largestGapMs, run.ticks, kTargetMs);
        allWithinTarget = allWithinTarget && run.largestGapMs <= kTargetMs;
        std::filesystem::remove_all(outputFolderPath(path), ignored);
        std::filesystem::remove(path, ignored);
    }
    return allWithinTarget ? 0 : 1;
}
