#include "ApplicationMain.h"

#include "AppDelegate.h"
#include "CommandLine.h"
#include "LaunchWindow.h"
#include "QuitWhenIdle.h"
#include "platform/BackgroundThreads.h"

#include <QApplication>
#include <QFile>
#include <csignal>
#include <cstdio>

namespace quorvel {
namespace {

// Answers a request that opens no window; returns the exit status.
int answerWithoutWindow(const CommandLine& commandLine)
{
    switch (commandLine.request) {
    case LaunchRequest::help: std::fputs(commandLineUsage().c_str(), stdout); return 0;
    case LaunchRequest::version: std::printf("quorvel %s\n", QUORVEL_VERSION); return 0;
    case LaunchRequest::usageError:
        std::fprintf(stderr, "quorvel: %s\nTry 'quorvel --help'.\n", commandLine.problem.c_str());
        return 2;
    case LaunchRequest::openWindow: break;
    }
    return 0;
}

}  // namespace

int applicationMain(int argc, char** argv)
{
    // A file-size limit must come back as EFBIG and be reported, not kill the process; a
    // reader of the account that went away costs the account, never the parts.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    // --help and --version are answered before QApplication exists, so that they need no
    // display. Qt's own options are still among the words here, so a usage error counts
    // only once QApplication has taken those out of argv.
    const CommandLine early = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (early.request == LaunchRequest::help || early.request == LaunchRequest::version)
        return answerWithoutWindow(early);

    QApplication application(argc, argv);
    QApplication::setApplicationName("Quorvel");
    QApplication::setApplicationVersion(QUORVEL_VERSION);
    QGuiApplication::setDesktopFileName("quorvel");

    const CommandLine commandLine = parseCommandLine(
        std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.request != LaunchRequest::openWindow)
        return answerWithoutWindow(commandLine);
    std::optional<QString> file;
    if (commandLine.file)
        file = QFile::decodeName(commandLine.file->c_str());

    AppDelegate delegate;
    LoadedWindow loaded = launchMainWindow(file);

    std::weak_ptr<ViewController> controller = loaded.controller;
    QuitWhenIdle quitPolicy(
        loaded.window.get(), BackgroundThreads::shared(), [] { QCoreApplication::quit(); },
        [controller](QWidget* window) {
            auto strong = controller.lock();
            return strong ? askBeforeClosing(window, strong->closeQuestion())
                          : CloseAnswer::keepWorking;
        },
        [controller] {
            if (auto strong = controller.lock())
                strong->cancelJob();
        },
        [controller] {
            if (auto strong = controller.lock())
                strong->willQuitWhenDone();
        });

    loaded.window->show();
    delegate.applicationDidFinishLaunching();
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}

}  // namespace quorvel
