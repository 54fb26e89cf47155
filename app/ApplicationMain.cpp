#include "ApplicationMain.h"

#include "AppDelegate.h"
#include "QuitWhenIdle.h"
#include "WindowLoader.h"
#include "platform/BackgroundQueue.h"

#include <QApplication>
#include <QIcon>
#include <csignal>

namespace quorvel {

int applicationMain(int argc, char** argv)
{
    // A file-size limit must come back as EFBIG and be reported, not kill the process; a
    // reader of the account that went away costs the account, never the parts.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    QApplication application(argc, argv);
    QApplication::setApplicationName("Quorvel");
    QApplication::setApplicationVersion(QUORVEL_VERSION);
    QGuiApplication::setDesktopFileName("quorvel");
    QApplication::setWindowIcon(QIcon(":/icons/quorvel.svg"));

    AppDelegate delegate;
    LoadedWindow loaded = loadMainWindow();

    std::weak_ptr<ViewController> controller = loaded.controller;
    QuitWhenIdle quitPolicy(loaded.window.get(), BackgroundQueue::shared(), [] { QCoreApplication::quit(); },
                            &askBeforeClosing, [controller] {
                                if (auto strong = controller.lock())
                                    strong->cancelJob();
                            });

    loaded.window->show();
    delegate.applicationDidFinishLaunching();
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}

}  // namespace quorvel
