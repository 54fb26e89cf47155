/*
 * Builds the main window, sizes it, and joins its controls to a shared ViewController. Desktop
 * services the caller left empty are filled in first, because the controller takes them over when
 * it is made. Signals reach the controller through weak pointers, so the window's connections do
 * not keep it alive. The controller gets its outlets and menu entries before viewDidLoad runs, and
 * the caller receives window and controller together.
 */
#include "WindowLoader.h"

#include "CircularProgressView.h"
#include "DesktopNotification.h"
#include "FileChooser.h"
#include "JobWords.h"
#include "WindowGeometry.h"
#include "WindowMinimum.h"
#include "engine/JobDescription.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace quorvel {
namespace {

// What a window manager's title bar and borders take, at most, beside the window itself.
const QSize kFrameAllowance(16, 48);

void fillInRealSeams(DesktopSeams& seams, QWidget* window)
{
    // A seam the caller has set is left as it is, so a test can replace one and keep the others.
    if (!seams.chooseFile)
        seams.chooseFile = &chooseNspFile;
    if (!seams.chooseFileFor)
        seams.chooseFileFor = &chooseFileFor;
    if (!seams.chooseFolder) {
        seams.chooseFolder = [](QWidget* parent, const QString& title) {
            return QFileDialog::getExistingDirectory(parent, title);
        };
    }
    if (!seams.showFolder)
        seams.showFolder = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
    // The click may come after the window is gone; the QPointer is null by then and the callback
    // does nothing.
    if (!seams.notify) {
        // A click on the notification brings the window to the front.
        seams.notify = [window = QPointer<QWidget>(window)](const QString& summary,
                                                            const QString& body) {
            sendDesktopNotification(summary, body, [window] {
                if (!window)
                    return;
                // Raising alone does not bring back a minimized window, so it is shown first.
                window->showNormal();
                window->raise();
                window->activateWindow();
            });
        };
    }
}

// Connects a control's signal to a controller action; the control holds the controller
// weakly, since it is owned by LoadedWindow and by any job that runs.
template <class Sender, class Signal>
void connectAction(Sender* sender, Signal signal, const std::weak_ptr<ViewController>& weak,
                   void (ViewController::*action)(QObject*))
{
    // The sender is also the connection's context, so the connection ends with it and the captured
    // pointer is not used after that. The locked pointer keeps the controller alive until the
    // action returns.
    QObject::connect(sender, signal, sender, [weak, sender, action] {
        if (auto strong = weak.lock())
            (strong.get()->*action)(sender);
    });
}

// The entries of the jobs the window adds, after Open and before the separator above
// `before`, in the order of the engine's catalogue.
void addJobEntries(QMenu& menu, QAction* before, QWidget& window,
                   const std::weak_ptr<ViewController>& weak)
{
    const QList<QAction*> actions = menu.actions();
    const auto at = std::find(actions.begin(), actions.end(), before);
    // With Open, a separator and Quit in the menu, and `before` being Quit, this picks the
    // separator. If `before` stands first or is not in the menu, there is nothing to step back to
    // and `before` itself is used.
    QAction* separator = at != actions.begin() && at != actions.end() ? *(at - 1) : before;
    for (const JobKind kind : jobKinds()) {
        // A kind without a menu entry gets no action here.
        const std::optional<jobWords::MenuEntry> entry = jobWords::menuEntry(kind);
        if (!entry)
            continue;
        auto* action = new QAction(entry->title, &window);
        action->setToolTip(entry->toolTip);
        // Inserting each entry before the same separator keeps them in the order of the loop.
        menu.insertAction(separator, action);
        if (auto strong = weak.lock())
            strong->addJobAction(kind, action);
        QObject::connect(action, &QAction::triggered, action, [weak, kind] {
            if (auto strong = weak.lock())
                strong->addedJobTriggered(kind);
        });
    }
}

// The designed size, or less where the screen is smaller (a small screen, or a large scale
// factor): the window opens whole, every control in sight, with room for its frame.
void fitFirstSize(QMainWindow& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // With no screen to measure, the designed size stays.
    if (!screen)
        return;
    // An available area of 800 x 600 leaves 784 x 552 for the window.
    const QSize room = screen->availableGeometry().size() - kFrameAllowance;
    // The minimum is lowered before the resize, since a window cannot be made smaller than its
    // minimum: with a room 784 wide, a minimum of 900 becomes 784.
    window.setMinimumSize(window.minimumSize().boundedTo(room));
    window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
}

}  // namespace

LoadedWindow loadMainWindow(ControllerSetup setup)
{
    LoadedWindow loaded;
    loaded.window = std::make_unique<QMainWindow>();
    Ui::MainWindow ui;
    ui.setupUi(loaded.window.get());
    // These three keep this order. keepMinimumForControls takes the window's current minimum width
    // as its floor, so the fitting to the screen must already be done; a saved geometry then
    // replaces the first size.
    fitFirstSize(*loaded.window);
    keepMinimumForControls(*loaded.window);
    keepGeometry(*loaded.window);

    fillInRealSeams(setup.seams, loaded.window.get());
    // `setup.fileSystem` is dereferenced here and must not be null. The seams are moved out, so
    // `setup.seams` is not to be used below.
    auto controller = std::make_shared<ViewController>(setup.splitSize, setup.chunkSize,
                                                       setup.transferSize, *setup.fileSystem,
                                                       std::move(setup.seams));
    controller->setWindow(loaded.window.get());
    controller->setStatusLabel(ui.statusLabel);
    controller->setDetailLabel(ui.detailLabel);
    controller->setProgressLabel(ui.progressLabel);
    controller->setSplitACopyButton(ui.splitACopyButton);
    controller->setSplitInPlaceButton(ui.splitInPlaceButton);
    controller->setCancelButton(ui.cancelButton);
    controller->setShowInFolderButton(ui.showInFolderButton);
    controller->setOpenAction(ui.actionOpen);
    controller->setSplitACopyToButton(ui.splitACopyToButton);
    controller->setVerifyCheckBox(ui.verifyCheckBox);
    controller->setDragDropView(ui.dragDropView);
    controller->setNspProgress(ui.nspProgress);
    controller->setPartProgress(ui.partProgress);

    // A LoadedWindow that is destroyed lets go of its controller before its window, so a late
    // signal may find nothing to lock and is then ignored.
    std::weak_ptr<ViewController> weak = controller;
    connectAction(ui.splitACopyButton, &QPushButton::clicked, weak,
                  &ViewController::splitACopyButtonClicked);
    connectAction(ui.splitACopyToButton, &QPushButton::clicked, weak,
                  &ViewController::splitACopyToButtonClicked);
    connectAction(ui.splitInPlaceButton, &QPushButton::clicked, weak,
                  &ViewController::splitInPlaceButtonClicked);
    connectAction(ui.cancelButton, &QPushButton::clicked, weak,
                  &ViewController::cancelButtonClicked);
    connectAction(ui.showInFolderButton, &QPushButton::clicked, weak,
                  &ViewController::showInFolderButtonClicked);
    connectAction(ui.actionOpen, &QAction::triggered, weak, &ViewController::openFileClicked);
    addJobEntries(*ui.menuFile, ui.actionQuit, *loaded.window, weak);
    // Returning `loaded` moves the unique_ptr but not the QMainWindow, so this pointer stays good.
    QMainWindow* window = loaded.window.get();
    QObject::connect(ui.actionQuit, &QAction::triggered, window, [window] { window->close(); });

    // Runs last, when the outlets, connections and job entries are in place.
    controller->viewDidLoad();
    loaded.controller = std::move(controller);
    return loaded;
}

}  // namespace quorvel
