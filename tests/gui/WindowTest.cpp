// The window as a user meets it: the real interface file, real widgets, real drops and
// clicks, real files, on Qt's offscreen platform.
#include "CircularProgressView.h"
#include "CloseQuestion.h"
#include "DropTargetView.h"
#include "FileChooser.h"
#include "LaunchWindow.h"
#include "QuitWhenIdle.h"
#include "StatusLineView.h"
#include "VisibleText.h"
#include "WindowLoader.h"
#include "engine/Messages.h"
#include "engine/OutputLayout.h"
#include "engine/SplitConstants.h"
#include "platform/BackgroundThreads.h"
#include "platform/Error.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/JobGate.h"
#include "support/LoopVolume.h"
#include "support/SplitFolderFiles.h"
#include "support/StdoutCapture.h"
#include "support/TempDir.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Tests at the real part size use a file of S + 1 bytes, the shortest that needs a second part:
// part 00 is full and part 01 holds a single byte.
constexpr uint64_t S = kSplitSize;
// Five minutes, as an upper limit only: the QTRY macros poll and return as soon as their condition
// holds, so a long limit costs time only when a job hangs.
constexpr int kJobTimeoutMs = 300000;
// Small parts, for every test where the size does not matter.
constexpr uint64_t kSmallPart = 64 * 1024;
// A full small part is 64 chunks of this size, and the whole small file 193: three parts of 64 and
// one last chunk of 5 bytes. So the beforeCopy hook gets many places at which to pause, fail or
// hold a job.
constexpr int64_t kSmallChunk = 1024;
// 196613 bytes, which makes four parts: 00, 01 and 02 of 65536 bytes and 03 of only 5. The "4
// parts", "of 4 parts" and joinParts(..., 4) in the tests below follow from this figure, and the
// short last part makes an error at the tail show.
constexpr uint64_t kSmallFile = 3 * kSmallPart + 5;

QList<QUrl> fileUrls(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.push_back(QUrl::fromLocalFile(path));
    return urls;
}

// Sends a drag that enters, moves over and drops onto the view; answers whether the
// view admitted it.
bool dragAndDrop(DropTargetView* view, const QList<QUrl>& urls)
{
    // The events below carry only a pointer to this object. It can live on the stack because
    // sendEvent delivers at once and returns after the view has handled the event; posted events
    // would outlive it.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint centre = view->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QDragMoveEvent move(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    // Both answers count, since a view may take the enter and still refuse the move. The drop is
    // sent only after two acceptances, so a refused drag leaves the view without a drop event, as
    // on a desktop.
    const bool admitted = enter.isAccepted() && move.isAccepted();
    if (admitted) {
        QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
    }
    return admitted;
}

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The offscreen platform has no window manager to give a window's size limits to, and says
// so each time the window's minimum follows its buttons: a notice of the platform, not of
// the window, kept out of the account the tests read.
QtMessageHandler testHandler = nullptr;
void withoutSizeHintNotice(QtMsgType type, const QMessageLogContext& context,
                           const QString& message)
{
    if (message != "This plugin does not support propagateSizeHints()")
        testHandler(type, context, message);
}

// The folder a split of `bytes` into small parts leaves; with `partsInZero` above one, a
// split in place that stopped with "00" still holding that many parts.
void writeSplitFolder(const std::string& folder, const std::string& bytes, int64_t partsInZero = 1)
{
    // A failing QVERIFY returns from this helper only, not from the test that called it. The test
    // is still marked as failed, but its next lines run, so later failures in the same test may
    // merely follow from this one.
    QVERIFY(::mkdir(folder.c_str(), 0755) == 0);
    // The bytes that "00" holds. With the default it is one part, 65536 bytes; with partsInZero at
    // 2 it is 131072 bytes, the content of parts 00 and 01 together.
    const uint64_t zero = static_cast<uint64_t>(partsInZero) * kSmallPart;
    writeFile(partPath(folder, 0), bytes.substr(0, zero));
    // Numbering goes on after the parts that "00" still holds, which leaves a gap in the names.
    // For kSmallFile and partsInZero 2 the folder gets 00 with 131072 bytes, 02 with 65536 and 03
    // with 5, and no 01. That gap together with the long "00" is what a stopped split looks like.
    int64_t index = partsInZero;
    for (uint64_t offset = zero; offset < bytes.size(); offset += kSmallPart)
        writeFile(partPath(folder, index++), bytes.substr(offset, kSmallPart));
}

// Moves every byte in chunks, so a hook before each chunk sees the whole job, whatever
// the file system under the test folder can share.
class ChunkOnlyFileSystem : public FaultyFileSystem {
public:
    // Reports that ranges cannot be shared, as an outcome and not as an error, so a job goes on by
    // copying bytes. On a file system that shares extents a part could otherwise appear in one
    // step, and the hooks that slow, hold or fail a chunk would have nothing to act on.
    Result<CloneOutcome> cloneRange(File&, uint64_t, File&, uint64_t, uint64_t) override
    {
        return CloneOutcome::unsupported;
    }
};

// What the tests put in place of the desktop: answers for the dialogs, and a record
// of the folders shown and the notifications sent.
struct FakeDesktop {
    std::optional<QString> nextChoice;
    // What the folder dialog answers: empty for a cancel; and the title it was asked under.
    QString nextFolder;
    QString folderTitle;
    int dialogs = 0;
    // Where the last file dialog opened, and the folder of parts it was asked for, if any.
    QString dialogFolder;
    QString dialogFor;
    QList<QUrl> shownFolders;
    QList<QPair<QString, QString>> notifications;

    DesktopSeams seams()
    {
        return {[this](QWidget*, const QString& folder) {
                    ++dialogs;
                    dialogFolder = folder;
                    return nextChoice;
                },
                [this](const QUrl& folder) { shownFolders.push_back(folder); },
                [this](const QString& summary, const QString& body) {
                    notifications.push_back({summary, body});
                },
                [this](QWidget*, const QString& title) {
                    ++dialogs;
                    folderTitle = title;
                    return nextFolder;
                },
                [this](QWidget*, const QString& folder, const QString& splitFolder) {
                    ++dialogs;
                    dialogFolder = folder;
                    dialogFor = splitFolder;
                    return nextChoice;
                }};
    }
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    FakeDesktop desktop;
    // The file system of the windows a test makes for its own jobs; one that moves every
    // byte in chunks, unless a test needs another.
    std::unique_ptr<FaultyFileSystem> fileSystem;
    // The window under test with its controller. Assigning {} to it is how a test ends a run of
    // the program; the launch helpers do so before they make the next window.
    LoadedWindow loaded;
    // What the window remembers goes here, not into the user's settings.
    TempDir settingsDir;
    // A borrowed pointer, valid until the window is replaced. Tests call this again after each
    // launch and do not keep the result across one.
    ViewController* controller() { return loaded.controller.get(); }

    void launch(const std::optional<QString>& file)
    {
        loaded = {};
        ControllerSetup setup;
        setup.seams = desktop.seams();
        loaded = launchMainWindow(file, std::move(setup));
        loaded.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(loaded.window.get()));
    }
    void showWindow(ControllerSetup setup)
    {
        loaded = {};
        setup.seams = desktop.seams();
        loaded = launchMainWindow(std::nullopt, std::move(setup));
        loaded.window->show();
        loaded.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(loaded.window.get()));
    }
    // The window with small parts over the fault-injecting file system.
    void showSmallWindow()
    {
        showWindow({kSmallPart, kSmallChunk, fileSystem.get(), {}, kSmallChunk});
    }
    // The same, opened as `quorvel PATH` opens it.
    void launchSmall(const std::optional<QString>& path)
    {
        loaded = {};
        loaded = launchMainWindow(path, {kSmallPart, kSmallChunk, fileSystem.get(), desktop.seams(),
                                         kSmallChunk});
        loaded.window->show();
        loaded.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(loaded.window.get()));
    }
    // The window's commands and what is shown with them, for a file or for a folder.
    void verifyCommandsFor(const QString& copyTitle, const QString& inPlaceTitle)
    {
        QCOMPARE(controller()->splitACopyButton()->text(), copyTitle);
        QCOMPARE(controller()->splitInPlaceButton()->text(), inPlaceTitle);
        const bool file = copyTitle == "Split a &Copy";
        QCOMPARE(controller()->splitACopyToButton()->isVisible(), copyTitle != "&Resume Split");
        if (copyTitle != "&Resume Split")
            QCOMPARE(controller()->splitACopyToButton()->text(),
                     QString(file ? "Split a Copy &To…" : "Join a Copy &To…"));
        QCOMPARE(controller()->verifyCheckBox()->isVisible(), copyTitle != "&Resume Split");
        // Each title underlines a letter that works; Alt+C and Alt+P work whatever the titles.
        for (QPushButton* button :
             {controller()->splitACopyButton(), controller()->splitInPlaceButton()}) {
            QVERIFY(!button->shortcut().isEmpty());
            QCOMPARE(button->shortcut(), QKeySequence::mnemonic(button->text()));
        }
    }
    void verifyFileCommands() { verifyCommandsFor("Split a &Copy", "Split in &Place"); }
    // The folder the window shows, read again, holds `bytes`.
    void verifyShownFolderHolds(const std::string& folder, const std::string& bytes)
    {
        QVERIFY(controller()->chosenFolder().has_value());
        QCOMPARE(controller()->chosenFolder()->path, folder);
        QCOMPARE(controller()->filePath(), std::string());
        QCOMPARE(bytesOf(modelOf(folder, kSmallPart)), bytes);
        verifyWaitingState(true);
    }
    // A split of a file of five parts, cancelled after `done` of them: one sentence in the
    // window's words, with the path once and the buttons named, and the folder shown.
    void verifySplitCancelled(const std::string& folder, const std::string& bytes, int done)
    {
        QCOMPARE(controller()->statusLabel()->text(), QString("Split cancelled."));
        QCOMPARE(controller()->detailLabel()->text(),
                 text("Stopped after " + std::to_string(done) +
                      " of 5 parts. Resume Split finishes it; Restore File puts the file back. "
                      "The file is in " +
                      folder));
        verifyShownFolderHolds(folder, bytes);
    }
    // The job waits before its `nth` copy of a chunk until the test opens the gate, so that
    // the test acts on it while it runs; the gate opens at the latest when the test lets go
    // of it, also when it stops early. `alsoBeforeEachCopy` runs before every copy.
    std::shared_ptr<JobGate> holdAtCopy(int nth = 1, std::function<void()> alsoBeforeEachCopy = {})
    {
        auto gate = std::make_shared<JobGate>();
        auto copies = std::make_shared<std::atomic<int>>(0);
        fileSystem->beforeCopy = [gate, copies, nth, alsoBeforeEachCopy](const File&, uint64_t) {
            if (++*copies == nth)
                gate->hold();
            if (alsoBeforeEachCopy)
                alsoBeforeEachCopy();
        };
        return {gate.get(), [gate](JobGate*) { gate->open(); }};
    }
    // The job waits before it creates the file `name` until the test opens the gate, at
    // the latest when the test lets go of it.
    std::shared_ptr<JobGate> holdAtCreate(const std::string& name)
    {
        auto gate = std::make_shared<JobGate>();
        fileSystem->beforeCreate = [gate, name](const File&, const std::string& created) {
            if (created == name)
                gate->hold();
        };
        return {gate.get(), [gate](JobGate*) { gate->open(); }};
    }
    // The job waits at the chunk that it reads from `offset` of the part named `name`
    // until it is cancelled, so that a cancel lands there however loaded the machine is.
    void holdUntilCancelled(const std::string& name, uint64_t offset, std::atomic<bool>& held)
    {
        ViewController* watched = controller();
        fileSystem->beforeCopy = [watched, name, offset, &held](const File& in, uint64_t at) {
            if (at != offset || !in.path().ends_with(name))
                return;
            held = true;
            for (int waited = 0; waited < 30000 && !watched->cancellation().isCancelled(); ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    // Every control shown lies whole inside the window, none over another, and the two
    // lines of text show all that they hold or scroll to it.
    void verifyEverythingInSight()
    {
        QCoreApplication::processEvents();
        QWidget* central = loaded.window->centralWidget();
        QList<QWidget*> shown;
        for (QWidget* widget :
             central->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (widget->isVisible())
                shown << widget;
        }
        QVERIFY(shown.contains(controller()->statusLabel()));
        QVERIFY(shown.contains(controller()->splitACopyButton()));
        for (QWidget* widget : shown) {
            const QRect area = widget->geometry();
            QVERIFY2(central->rect().contains(area) && !area.isEmpty(),
                     qPrintable(widget->objectName()));
            for (QWidget* other : shown) {
                QVERIFY2(other == widget || !area.intersects(other->geometry()),
                         qPrintable(widget->objectName() + " over " + other->objectName()));
            }
        }
        // A button shows its whole title.
        for (QPushButton* button : central->findChildren<QPushButton*>()) {
            if (button->isVisible())
                QVERIFY2(button->width() >= button->sizeHint().width(),
                         qPrintable(button->text() + " " + QString::number(button->width())));
        }
        for (StatusLineView* line : {controller()->statusLabel(), controller()->detailLabel()}) {
            if (!line->isVisible())
                continue;
            QVERIFY2(line->showsEverything() || line->verticalScrollBar()->maximum() > 0,
                     qPrintable(line->text()));
            // A message shows its sentence whole; the path it names is the last line, whole
            // or elided in its middle.
            if (line->showsItem())
                continue;
            QStringList lines = line->shownLines();
            if (!line->path().isEmpty()) {
                const QString path = lines.takeLast();
                QVERIFY2(path == visibleText(line->path()) || path.contains(QChar(0x2026)),
                         qPrintable(path));
            }
            QCOMPARE(lines.join(""), line->sentence());
        }
    }
    void resizeWindow(const QSize& size)
    {
        loaded.window->resize(size);
        QTRY_COMPARE(loaded.window->size(), size);
        QCoreApplication::processEvents();
    }
    void waitForTheJobToEnd()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!controller()->isJobRunning(), kJobTimeoutMs);
        BackgroundThreads::shared().waitUntilIdle();
    }

    void verifyWaitingState(bool fileChosen)
    {
        QVERIFY(controller()->dragDropView()->isVisible());
        QVERIFY(controller()->nspProgress()->isHidden());
        QVERIFY(controller()->partProgress()->isHidden());
        QCOMPARE(controller()->splitACopyButton()->isEnabled(), fileChosen);
        QCOMPARE(controller()->splitACopyToButton()->isEnabled(), fileChosen);
        QCOMPARE(controller()->splitInPlaceButton()->isEnabled(), fileChosen);
        QVERIFY(controller()->progressLabel()->isHidden());
        QVERIFY(controller()->cancelButton()->isHidden());
        QVERIFY(controller()->openAction()->isEnabled());
    }
    void verifyWorkingState()
    {
        QVERIFY(controller()->dragDropView()->isHidden());
        QVERIFY(controller()->nspProgress()->isVisible());
        QVERIFY(controller()->partProgress()->isVisible());
        QVERIFY(!controller()->splitACopyButton()->isEnabled());
        QVERIFY(!controller()->splitACopyToButton()->isEnabled());
        QVERIFY(!controller()->splitInPlaceButton()->isEnabled());
        QVERIFY(controller()->progressLabel()->isVisible());
        QVERIFY(controller()->cancelButton()->isVisible());
        QVERIFY(controller()->cancelButton()->isEnabled());
        QVERIFY(!controller()->openAction()->isEnabled());
        QVERIFY(controller()->detailLabel()->isHidden());
        QVERIFY(controller()->showInFolderButton()->isHidden());
    }
    // A small file in `dir`, and the window ready to split a copy of it and verify it.
    void readyAVerifiedSplitIn(const TempDir& dir)
    {
        fileSystem = std::make_unique<ChunkOnlyFileSystem>();
        showSmallWindow();
        writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
        controller()->verifyCheckBox()->setChecked(true);
    }
    // Splits a copy of a small file in `dir` into the folder "card" there, as the folder
    // dialog answers, and waits for the job to end.
    void splitACopyToTheCardIn(const TempDir& dir)
    {
        QVERIFY(::mkdir((dir / "card").c_str(), 0755) == 0);
        writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        desktop.nextFolder = text(dir / "card");
        QTest::mouseClick(controller()->splitACopyToButton(), Qt::LeftButton);
        waitForTheJobToEnd();
    }
    // Drops the file, clicks the button and checks the working state before any message
    // of the job can have run, then waits for the job's end. A job quick enough to begin its
    // read-back before the window has looked, which the window then tells at once, is held
    // at `start` until it has.
    void splitThroughTheWindow(QPushButton* button, const std::string& path,
                               JobGate* start = nullptr)
    {
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(path)})));
        QTest::mouseClick(button, Qt::LeftButton);
        verifyWorkingState();
        QCOMPARE(controller()->statusLabel()->text(), text(path));
        if (start)
            start->open();
        QTRY_COMPARE_WITH_TIMEOUT(controller()->statusLabel()->text(),
                                  QString("NSP split completed!"), kJobTimeoutMs);
        verifyWaitingState(false);
        QCOMPARE(controller()->filePath(), std::string());
    }

private slots:
    void initTestCase()
    {
        testHandler = qInstallMessageHandler(withoutSizeHintNotice);
        StdoutCapture::knowFailuresBy(&QTest::currentTestFailed);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, text(settingsDir.path()));
    }
    void init()
    {
        // Each test starts from a window that remembers nothing.
        QSettings("Quorvel", "Quorvel").clear();
        desktop = {};
        fileSystem = std::make_unique<ChunkOnlyFileSystem>();
        showWindow({});
    }
    void cleanup()
    {
        BackgroundThreads::shared().waitUntilIdle();
        QCoreApplication::processEvents();
        loaded = {};
        fileSystem.reset();
    }

    void startsWaitingForAFile()
    {
        verifyWaitingState(false);
        QCOMPARE(controller()->filePath(), std::string());
        // 0xFFFF0000 is 4294901760 bytes, which is 4 GiB less 64 KiB, just under the largest file
        // that FAT32 can hold. It is 131070 chunks of 0x8000 bytes, so a full part ends on a chunk
        // boundary.
        QCOMPARE(controller()->partProgressValue().totalUnitCount(), int64_t(0xFFFF0000));
        // With no file the total is 1 and not 0. Zero is kept for a chosen file whose size could
        // not be read, as aFileWhoseSizeCannotBeReadIsStillChosen checks.
        QCOMPARE(controller()->nspProgressValue().totalUnitCount(), int64_t(1));
        QCOMPARE(controller()->splitSize(), uint64_t(0xFFFF0000));
        QCOMPARE(controller()->chunkSize(), int64_t(0x8000));
        QCOMPARE(controller()->transferSize(), int64_t(0x580000));
        QVERIFY(controller()->startTime() <= std::chrono::system_clock::now());
        QCOMPARE(controller()->dragDropView()->acceptedExtensions(), QStringList{"nsp"});
        // Each ring must show the very progress object that the controller updates, not one with
        // equal numbers.
        QCOMPARE(controller()->nspProgress()->progress(), controller()->nspProgressObject());
        QCOMPARE(controller()->partProgress()->progress(), controller()->partProgressObject());
        QVERIFY(loaded.window->minimumSize().width() >= 400);
        QCOMPARE(loaded.window->windowTitle(), QString("Quorvel"));
        QVERIFY(controller()->detailLabel()->isHidden());
        QVERIFY(controller()->showInFolderButton()->isHidden());
        QVERIFY(!controller()->cancellation().isCancelled());
        // Drawn, not only named: an icon whose SVG cannot be read is not null, its pixmap is.
        QVERIFY(!loaded.window->windowIcon().pixmap(QSize(64, 64)).isNull());
    }

    void statusOperationsPrintAndShow()
    {
        struct Case {
            std::function<void()> operation;
            QString shown;
            std::string printed;
        };
        const Error error = Error::fromErrno("write", "/media/usb/Game_split.nsp/01", ENOSPC)
                                .withUserMessage(
                                    "Part 01 could not be written: No space left on device.");
        const Case cases[] = {
            {[&] { controller()->showStatus(std::string(300, 'x')); }, QString(300, 'x'),
             std::string(300, 'x')},
            {[&] { controller()->showStatus("Output file open failed"); },
             "Output file open failed", "Output file open failed"},
            {[&] { controller()->showError(error); }, text(error.localizedDescription()),
             error.description()},
            {[&] { controller()->showOutputFileFailure("/media/usb/Game_split.nsp", "07"); },
             "could not create output file at path: /media/usb/Game_split.nsp/07",
             "could not create output file at path: /media/usb/Game_split.nsp/07"},
            // Quoted only where a byte would break the line.
            {[&] { controller()->showOutputFileFailure("/media/usb/new\nline_split.nsp", "07"); },
             "could not create output file at path: '/media/usb/new'$'\\n''line_split.nsp/07'",
             "could not create output file at path: '/media/usb/new'$'\\n''line_split.nsp/07'"},
            {[&] { controller()->showWritingPart(1, 1); }, "Writing part 1/1", "Writing part 1/1"},
            {[&] { controller()->showWritingPart(12, 140); }, "Writing part 12/140",
             "Writing part 12/140"},
        };
        for (const Case& c : cases) {
            StdoutCapture out;
            c.operation();
            QCOMPARE(out.lines(), std::vector<std::string>{c.printed});
            QCOMPARE(controller()->statusLabel()->text(), c.shown);
        }
        QVERIFY(error.description() != error.localizedDescription());
        QVERIFY(error.description().find("ENOSPC") != std::string::npos);

        controller()->splitACopyButton()->setEnabled(true);
        controller()->dragDropView()->hide();
        controller()->nspProgress()->show();
        controller()->partProgress()->show();
        StdoutCapture out;
        controller()->showSplitCompleted();
        QCOMPARE(out.lines(), std::vector<std::string>{"NSP split completed!"});
        QCOMPARE(controller()->statusLabel()->text(), QString("NSP split completed!"));
        verifyWaitingState(false);
    }

    void aDropChoosesTheFile()
    {
        TempDir dir;
        writeFile(dir / "First.nsp", std::string(12345, 'a'));
        // The capital extension is part of the test: acceptedExtensions() lists only "nsp", and
        // the match must ignore case.
        writeFile(dir / "Second.NSP", std::string(777, 'b'));
        for (const auto& [name, size] :
             {std::pair{"First.nsp", 12345}, std::pair{"Second.NSP", 777}}) {
            StdoutCapture out;
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / name)})));
            QCOMPARE(controller()->filePath(), dir / name);
            QCOMPARE(controller()->statusLabel()->text(), text(dir / name));
            QCOMPARE(controller()->nspProgressValue().totalUnitCount(), int64_t(size));
            // The chosen path is the last line printed. Only the last is compared, which leaves
            // room for other lines before it.
            QCOMPARE(out.lines().back(), dir / name);
            verifyWaitingState(true);
        }
        // An empty drop, handed to the controller directly because the view refuses one. It clears
        // the path but leaves the status line and the enabled commands as they were;
        // aCommandWithNoFileChosenEndsWaitingWithTheJobsMessage starts a job from just this state.
        controller()->filesDropped(controller()->dragDropView(), {});
        QCOMPARE(controller()->filePath(), std::string());
        QCOMPARE(controller()->statusLabel()->text(), text(dir / "Second.NSP"));
        verifyWaitingState(true);
    }

    void aFileOnTheCommandLineIsChosenAsADropWouldChooseIt()
    {
        TempDir dir;
        writeFile(dir / "Game.nsp", std::string(4321, 'g'));
        writeFile(dir / "Notes.txt", "t");
        // The two links differ in what they lead to. Link.NSP leads to an .nsp file and is taken;
        // Notes.nsp has the right name but leads to a .txt file and is refused, so the name of the
        // target decides.
        QVERIFY(::symlink((dir / "Game.nsp").c_str(), (dir / "Link.NSP").c_str()) == 0);
        QVERIFY(::symlink((dir / "Notes.txt").c_str(), (dir / "Notes.nsp").c_str()) == 0);
        QVERIFY(::mkdir((dir / "Folder.nsp").c_str(), 0755) == 0);
        // A named pipe has a fitting name and exists, yet is no regular file. Opening one for
        // reading can block until a writer comes, so the check has to be made without waiting on
        // it.
        QVERIFY(::mkfifo((dir / "Pipe.nsp").c_str(), 0644) == 0);
        const QString before = QDir::currentPath();
        // Declared after the temporary folder and so run before that folder's destructor: the
        // process has left the folder by the time it is cleaned up, also when a check returns
        // early.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
        QVERIFY(QDir::setCurrent(text(dir.path())));

        // What is given, what gets chosen and what the status line then says. A refusal names the
        // path as it was typed, while a choice shows the absolute path of the real file, for a
        // relative name and for a link alike.
        struct Case {
            QString given;
            std::string chosen;  // empty when refused
            QString status;
        };
        const Case cases[] = {
            {text(dir / "Game.nsp"), dir / "Game.nsp", text(dir / "Game.nsp")},
            {"Game.nsp", dir / "Game.nsp", text(dir / "Game.nsp")},
            {"Link.NSP", dir / "Game.nsp", text(dir / "Game.nsp")},
            {"Missing.nsp", {}, "'Missing.nsp' could not be opened: No such file or directory."},
            {"", {}, "'' could not be opened: No such file or directory."},
            {"Folder.nsp", {}, "'Folder.nsp' is a folder, not an .nsp file or a split folder."},
            {"Pipe.nsp", {}, "'Pipe.nsp' is not a regular file."},
            {"Notes.txt", {}, "'Notes.txt' is not an .nsp file."},
            {"Notes.nsp", {}, "'Notes.nsp' is not an .nsp file."},
        };
        for (const Case& c : cases) {
            StdoutCapture out;
            launch(c.given);
            QCOMPARE(controller()->filePath(), c.chosen);
            QCOMPARE(controller()->statusLabel()->text(), c.status);
            QCOMPARE(out.lines().back(), c.status.toStdString());
            // A refusal leaves the total of an empty window, 1; a choice sets it to the file's
            // size, 4321. So a refused path does not leave its size behind in the ring.
            QCOMPARE(controller()->nspProgressValue().totalUnitCount(),
                     int64_t(c.chosen.empty() ? 1 : 4321));
            verifyWaitingState(!c.chosen.empty());
        }
    }

    void aFileWhoseSizeCannotBeReadIsStillChosen()
    {
        TempDir dir;
        StdoutCapture out;
        // Calls the controller directly, because the view would refuse a file that does not exist.
        // This is the case of a file that vanishes between the drop and the reading of its size.
        controller()->fileDropped(controller()->dragDropView(),
                                  QUrl::fromLocalFile(text(dir / "Gone.nsp")));
        const auto lines = out.lines();
        // Two lines in this order: the error about the size, then the chosen path. The failure is
        // reported and does not prevent the choice.
        QCOMPARE(lines.size(), size_t(2));
        QVERIFY(lines[0].rfind("Error: ", 0) == 0);
        QCOMPARE(lines[1], dir / "Gone.nsp");
        // The total is 0 when the size is unknown; theRingFollowsItsProgressAndSurvivesAnyTotal
        // covers how a ring draws that.
        QCOMPARE(controller()->nspProgressValue().totalUnitCount(), int64_t(0));
        verifyWaitingState(true);
    }

    void aLinkIsHandedOverAsTheRealFile()
    {
        TempDir dir;
        writeFile(dir / "Real.nsp", "1234");
        QVERIFY(::symlink((dir / "Real.nsp").c_str(), (dir / "Link.nsp").c_str()) == 0);
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Link.nsp")})));
        // The real path is needed because a split in place moves the file and puts its parts
        // beside it; with the link's path the move would take the link.
        QCOMPARE(controller()->filePath(), dir / "Real.nsp");
    }

    // The window asks the file-system seam what a path stands for, as the jobs ask it: a
    // fault there is what the window goes by, dropped or opened.
    void theWindowsPathChecksGoThroughTheFileSystemSeam()
    {
        TempDir dir;
        writeFile(dir / "Game.nsp", "g");
        showSmallWindow();
        fileSystem->failCall("resolvedPath", 0, EIO);
        QVERIFY(!dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        desktop.nextChoice = text(dir / "Game.nsp");
        controller()->openAction()->trigger();
        QCOMPARE(controller()->statusLabel()->text(),
                 text("'" + dir / "Game.nsp" + "' could not be opened: Input/output error."));
        QCOMPARE(controller()->filePath(), std::string());
        verifyWaitingState(false);
    }

    void dragsThatCannotBeSplitAreRefused()
    {
        TempDir dir;
        writeFile(dir / "A.nsp", "a");
        writeFile(dir / "B.nsp", "b");
        writeFile(dir / "Notes.txt", "t");
        QVERIFY(::mkdir((dir / "Folder.nsp").c_str(), 0755) == 0);
        QVERIFY(::mkdir((dir / "Empty_split.nsp").c_str(), 0755) == 0);
        QVERIFY(::mkfifo((dir / "Pipe.nsp").c_str(), 0644) == 0);
        const QString only = "Only .nsp files and split folders can be dropped";
        // Each drag with the reason shown for it. A folder without the ending of a split folder
        // gets the general sentence; one that has the ending but no part '00' is told what it
        // lacks, so that the user can see which folder is meant.
        const QList<QPair<QList<QUrl>, QString>> refused = {
            {fileUrls({text(dir / "A.nsp"), text(dir / "B.nsp")}), "One file at a time"},
            {fileUrls({text(dir / "Notes.txt")}), only},
            {fileUrls({text(dir / "Folder.nsp")}), only},
            {fileUrls({text(dir / "Empty_split.nsp")}),
             "Empty_split.nsp is not a split folder: it holds no part '00'"},
            {fileUrls({text(dir / "Pipe.nsp")}), only},
            {fileUrls({text(dir / "Gone.nsp")}), only},
            {{QUrl("https://example.invalid/Game.nsp")}, only},
            {{}, only},
        };
        for (const auto& [urls, reason] : refused) {
            // Empties the line before each drag. Several rows share one reason, and a text left
            // from the row before would otherwise pass for a new one.
            controller()->detailLabel()->setText({});
            QVERIFY2(!dragAndDrop(controller()->dragDropView(), urls), qPrintable(reason));
            QCOMPARE(controller()->filePath(), std::string());
            // A refused drag must not leave the drop area highlighted: no drop event follows that
            // could reset it.
            QVERIFY(!controller()->dragDropView()->isHovering());
            verifyWaitingState(false);
            // Why, on the detail line, until something is chosen.
            QCOMPARE(controller()->detailLabel()->text(), reason);
            QVERIFY(controller()->detailLabel()->isVisible());
        }
        // The reason belongs to the refused drag only, and the next admitted choice takes it away.
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "A.nsp")})));
        QVERIFY(controller()->detailLabel()->isHidden());
    }

    void splitInPlaceFromDropToCompletionAtTheRealPartSize()
    {
        TempDir dir(diskScratch());
        // A split in place needs far less than a second copy of the file, so one free GiB is asked
        // for here and not twice the file's size as in the next test.
        if (freeBytesAt(dir.path()) < (1u << 30))
            QSKIP("needs 1 GiB free");
        // The positions are the first byte, the last byte of part 00 and the only byte of part 01,
        // where a cut one byte off would show. Most of the file is a hole, so it takes little room
        // on the disk.
        makeSparseFile(dir / "Game.nsp", S + 1, {0, S - 1, S});
        // A second file made by the same call, since a split in place consumes Game.nsp and leaves
        // nothing to compare the parts with.
        makeSparseFile(dir / "reference", S + 1, {0, S - 1, S});
        StdoutCapture out;
        splitThroughTheWindow(controller()->splitInPlaceButton(), dir / "Game.nsp");
        QVERIFY(!exists(dir / "Game.nsp"));
        QVERIFY(
            sameContent({dir / "Game_split.nsp/00", dir / "Game_split.nsp/01"}, dir / "reference"));
    }

    void splitACopyFromDropToCompletionAtTheRealPartSize()
    {
        TempDir dir(diskScratch());
        // Room for the file and its copy at full size, plus 256 MiB. The copied parts may fill the
        // holes of the sparse file, so its small use of the disk is not counted on.
        const uint64_t needed = 2 * (S + 1) + (256 << 20);
        if (freeBytesAt(dir.path()) < needed)
            QSKIP(
                qPrintable(QString("needs %1 bytes free in %2").arg(needed).arg(text(dir.path()))));
        makeSparseFile(dir / "Game.nsp", S + 1, {0, 0x7FFF0000, S - 1, S});
        StdoutCapture out;
        splitThroughTheWindow(controller()->splitACopyButton(), dir / "Game.nsp");
        QCOMPARE(fileSize(dir / "Game_split.nsp/00"), S);
        QCOMPARE(fileSize(dir / "Game_split.nsp/01"), uint64_t(1));
        QVERIFY(
            sameContent({dir / "Game_split.nsp/00", dir / "Game_split.nsp/01"}, dir / "Game.nsp"));
        // The count stays at the whole file after the job: S bytes of part 00 and one of part 01.
        QCOMPARE(controller()->nspProgressValue().completedUnitCount(), int64_t(S + 1));
    }

    void aCommandWithNoFileChosenEndsWaitingWithTheJobsMessage()
    {
        TempDir dir;
        writeFile(dir / "Game.nsp", "x");
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        // Takes the path away and leaves the commands enabled, which makes the click below
        // possible with nothing chosen.
        controller()->filesDropped(controller()->dragDropView(), {});
        QTest::mouseClick(controller()->splitACopyButton(), Qt::LeftButton);
        verifyWorkingState();
        waitForTheJobToEnd();
        // The job runs with an empty path and ends with its message for a file too small to split.
        // The window does not intercept the click; it shows what the job reports.
        QCOMPARE(controller()->statusLabel()->text(), QString(messages::kUnderSplitSize));
        // Unlike a refusal with a file chosen, this ends with the commands disabled, since there
        // is nothing to try again with.
        verifyWaitingState(false);
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        verifyWaitingState(true);
        const auto lines = out.lines();
        QVERIFY(std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                    return l.rfind("Error: ", 0) == 0;
                }) != lines.end());
    }

    void theRingFollowsItsProgressAndSurvivesAnyTotal()
    {
        CircularProgressView* ring = controller()->nspProgress();
        // The ring follows its progress only while it is visible, so that a hidden one does no
        // work; hide() at the end checks the other half.
        ring->show();
        QVERIFY(ring->isFollowing());
        Progress& progress = controller()->nspProgressValue();
        progress.setTotalUnitCount(1000);
        progress.setCompletedUnitCount(250);
        // 250 of 1000 is a quarter. The text is awaited, since the ring takes up a change a moment
        // later and not within the setter.
        QTRY_COMPARE(ring->centreText(), QString("25 %"));
        // Totals of which no percentage can be made. Zero would divide by zero, and -4294901759 is
        // 1 minus the real part size, which is negative. For both the ring has to show no
        // fraction.
        for (int64_t total : {int64_t(0), int64_t(-4294901759)}) {
            progress.setTotalUnitCount(total);
            QTRY_VERIFY(!ring->shownFraction().has_value());
            // Makes the ring paint itself now, with such a total in place, so that the drawing
            // code runs and not only the calculation.
            ring->grab();
        }
        ring->hide();
        QVERIFY(!ring->isFollowing());
    }

    void closingTheWindowWaitsForTheJob()
    {
        showSmallWindow();
        const auto gate = holdAtCopy();
        TempDir dir;
        const std::string original = patternBytes(kSmallFile);
        writeFile(dir / "Game.nsp", original);
        int quits = 0;
        int cancels = 0;
        QuitWhenIdle policy(
            loaded.window.get(), BackgroundThreads::shared(), [&] { ++quits; },
            [](QWidget*) { return CloseAnswer::quitWhenDone; }, [&] { ++cancels; });
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        QTest::mouseClick(controller()->splitInPlaceButton(), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(gate->isHeld(), "the split never copied", kJobTimeoutMs);
        loaded.window->close();
        QCoreApplication::processEvents();
        QCOMPARE(quits, 0);
        QVERIFY(loaded.window->isVisible());
        gate->open();
        QTRY_COMPARE_WITH_TIMEOUT(quits, 1, kJobTimeoutMs);
        QVERIFY(loaded.window->isVisible());
        QCOMPARE(cancels, 0);
        QCOMPARE(out.lines().back(), std::string("NSP split completed!"));
        QCOMPARE(bytesOf(modelOf(dir / "Game_split.nsp", kSmallPart)), original);
    }

    void aRefusalThenAnotherFileSplitInTheSameRun()
    {
        showSmallWindow();
        TempDir dir;
        writeFile(dir / "Small.nsp", patternBytes(kSmallPart - 1));
        writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
        const std::string original = readFile(dir / "Game.nsp");
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Small.nsp")})));
        // Refused by each command in turn: the file stays chosen and both stay usable.
        for (QPushButton* button :
             {controller()->splitACopyButton(), controller()->splitInPlaceButton()}) {
            QTest::mouseClick(button, Qt::LeftButton);
            verifyWorkingState();
            waitForTheJobToEnd();
            QCOMPARE(controller()->statusLabel()->text(), QString(messages::kUnderSplitSize));
            QCOMPARE(controller()->filePath(), dir / "Small.nsp");
            verifyWaitingState(true);
        }
        splitThroughTheWindow(controller()->splitInPlaceButton(), dir / "Game.nsp");
        QCOMPARE(joinParts(dir / "Game_split.nsp", 4), original);
        QCOMPARE(controller()->detailLabel()->text(), "4 parts in " + text(dir / "Game_split.nsp"));
        QVERIFY(controller()->detailLabel()->isVisible());
        QVERIFY(controller()->showInFolderButton()->isVisible());
        QTest::mouseClick(controller()->showInFolderButton(), Qt::LeftButton);
        QCOMPARE(desktop.shownFolders,
                 QList<QUrl>{QUrl::fromLocalFile(text(dir / "Game_split.nsp"))});
        // Gone since: said, and nothing opened.
        std::filesystem::remove_all(dir / "Game_split.nsp");
        QTest::mouseClick(controller()->showInFolderButton(), Qt::LeftButton);
        QCOMPARE(desktop.shownFolders.size(), 1);
        QCOMPARE(controller()->detailLabel()->text(),
                 "This folder is no longer there: it was moved or removed. " +
                     text(dir / "Game_split.nsp"));

        // A drag refused now is said under the waiting line, not under the job's end, and
        // what the job made is no longer offered beside it.
        QVERIFY(!dragAndDrop(controller()->dragDropView(),
                             fileUrls({text(dir / "Small.nsp"), text(dir.path())})));
        QCOMPARE(controller()->statusLabel()->text(),
                 QString("Each part will fit on a FAT32 volume."));
        QCOMPARE(controller()->detailLabel()->text(), QString("One file at a time"));
        QVERIFY(controller()->showInFolderButton()->isHidden());

        // A new choice clears what the last job made.
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Small.nsp")})));
        QVERIFY(controller()->detailLabel()->isHidden());
        QVERIFY(controller()->showInFolderButton()->isHidden());
    }

    void aFailureReturnsToWaitingWithTheFileWhereverItIs()
    {
        struct Case {
            const char* name;
            QPushButton* (ViewController::*button)() const;
            const char* failingCall;
            bool fileStays;
        };
        const Case cases[] = {
            {"a copy whose part cannot be written", &ViewController::splitACopyButton, "copyRange",
             true},
            {"a split in place refused its move", &ViewController::splitInPlaceButton,
             "renameNoReplaceAt", true},
            {"a split in place that failed after the move", &ViewController::splitInPlaceButton,
             "truncate", false},
        };
        for (const Case& c : cases) {
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            fileSystem->failCall(c.failingCall, 1, EIO);
            showSmallWindow();
            TempDir dir;
            writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
            StdoutCapture out;
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
            QTest::mouseClick((controller()->*c.button)(), Qt::LeftButton);
            waitForTheJobToEnd();
            const QString status = controller()->statusLabel()->text();
            QVERIFY2(status.contains("Input/output error") || status.contains("I/O"),
                     qPrintable(status));
            QCOMPARE(exists(dir / "Game.nsp"), c.fileStays);
            QCOMPARE(controller()->filePath(), c.fileStays ? dir / "Game.nsp" : std::string());
            // Moved, the file is in its folder, which the window now shows as if dropped.
            verifyWaitingState(true);
            QCOMPARE(controller()->chosenFolder().has_value(), !c.fileStays);
            QCOMPARE(controller()->detailLabel()->isHidden(), c.fileStays);
            // The job's own sentence as the job said it, and no line of the window's in the
            // account.
            for (const std::string& line : out.lines())
                QVERIFY2(line.rfind("The file is in ", 0) != 0, line.c_str());
            if (!c.fileStays) {
                // The status line keeps the job's own sentence; the detail line says in the
                // window's words, once, where the file is, what the folder holds and which
                // buttons go on, and names no command of the command line.
                QVERIFY2(status.contains("The file now lies in '" + text(dir / "Game_split.nsp") +
                                         "'"),
                         qPrintable(status));
                QCOMPARE(controller()->detailLabel()->text(),
                         text("Stopped before the first of 4 parts. Resume Split finishes it; "
                              "Restore File puts the file back. The file is in " +
                              dir / "Game_split.nsp"));
                QCOMPARE(controller()->splitACopyButton()->text(), QString("&Resume Split"));
                QCOMPARE(loaded.window->windowTitle(), QString("Game_split.nsp — Quorvel"));
            }
            // And the window takes the next file at once.
            QVERIFY(dragAndDrop(controller()->dragDropView(),
                                fileUrls({text(dir / "Game_split.nsp/00")})) == false);
            writeFile(dir / "Other.nsp", "o");
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Other.nsp")})));
            verifyWaitingState(true);
        }
    }

    // The line under the rings names the part as a failure names it: the part held, then
    // failing, is "Part 01" in both.
    void theProgressLineNamesThePartAsAFailureDoes()
    {
        fileSystem = std::make_unique<ChunkOnlyFileSystem>();
        showSmallWindow();
        // The second copy of part 01, once the line has something to tell of it.
        const auto gate = holdAtCopy(static_cast<int>(kSmallPart / kSmallChunk) + 2);
        TempDir dir;
        writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        QTest::mouseClick(controller()->splitACopyButton(), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(gate->isHeld(), "the split never got into part 01",
                                  kJobTimeoutMs);
        const QRegularExpression line(R"(^Part 01 \(2 of 4\)( · .*)?$)");
        QTRY_VERIFY2(line.match(controller()->progressLabel()->text()).hasMatch(),
                     qPrintable(controller()->progressLabel()->text()));
        fileSystem->failCall("copyRange", 0, ENOSPC);
        gate->open();
        waitForTheJobToEnd();
        const QString status = controller()->statusLabel()->text();
        QVERIFY2(status.startsWith("Part 01 could not be written"), qPrintable(status));
        const auto lines = out.lines();
        QVERIFY(std::find(lines.begin(), lines.end(), "Writing part 2/4") != lines.end());
    }

    // A new file of the name of one that a split in place left midway: each split refuses to
    // replace that folder, which may be the only copy of the old file, and the window shows
    // it as if it had been dropped, so that Resume Split or Restore File comes next.
    void aSplitRefusedByAnInterruptedFolderShowsThatFolder()
    {
        for (auto button :
             {&ViewController::splitACopyButton, &ViewController::splitInPlaceButton}) {
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            showSmallWindow();
            TempDir dir;
            const std::string old = patternBytes(kSmallFile, 9);
            writeSplitFolder(dir / "Game_split.nsp", old, 2);
            writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
            StdoutCapture out;
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
            QTest::mouseClick((controller()->*button)(), Qt::LeftButton);
            waitForTheJobToEnd();
            QCOMPARE(controller()->statusLabel()->text(),
                     "A new split does not replace this folder of parts: it holds a split that "
                     "stopped midway, which may be the only copy of its file. " +
                         text(dir / "Game_split.nsp"));
            // The file stands where Restore File would put the parts back: not offered, and
            // the line says what to move.
            QCOMPARE(controller()->detailLabel()->text(),
                     text("Stopped after 2 of 4 parts. Resume Split finishes it. Restore File can "
                          "put the file back once Game.nsp, beside the folder, is moved away or "
                          "renamed. The file is in " +
                          dir / "Game_split.nsp"));
            QVERIFY(controller()->chosenFolder().has_value());
            QCOMPARE(controller()->chosenFolder()->path, dir / "Game_split.nsp");
            QCOMPARE(bytesOf(modelOf(dir / "Game_split.nsp", kSmallPart)), old);
            QCOMPARE(controller()->splitACopyButton()->text(), QString("&Resume Split"));
            QVERIFY(controller()->splitACopyButton()->isEnabled());
            QVERIFY(!controller()->splitInPlaceButton()->isEnabled());
            QCOMPARE(readFile(dir / "Game.nsp"), patternBytes(kSmallFile));
            // Moved away, the name is free: back in the window, Restore File is offered.
            std::filesystem::rename(dir / "Game.nsp", dir / "Elsewhere.nsp");
            controller()->recheckRestore();
            QVERIFY(controller()->splitInPlaceButton()->isEnabled());
            QCOMPARE(controller()->detailLabel()->text(),
                     text("Stopped after 2 of 4 parts. Resume Split finishes it; Restore File "
                          "puts the file back. The file is in " +
                          dir / "Game_split.nsp"));
            // Dropped while the name is taken again: said at once, and not offered.
            std::filesystem::rename(dir / "Elsewhere.nsp", dir / "Game.nsp");
            QVERIFY(dragAndDrop(controller()->dragDropView(),
                                fileUrls({text(dir / "Game_split.nsp")})));
            QVERIFY(!controller()->splitInPlaceButton()->isEnabled());
            QCOMPARE(controller()->detailLabel()->text(),
                     QString("Restore File can put the file back once Game.nsp, beside the "
                             "folder, is moved away or renamed."));
        }
    }

    void lowSpaceRefusalsGiveTheFiguresOnTheDetailLine()
    {
        struct Case {
            QPushButton* (ViewController::*button)() const;
            uint64_t freeBytes;
            const char* status;
            uint64_t needed;
        };
        const Case cases[] = {
            {&ViewController::splitACopyButton, 2 * kSmallFile - 1, messages::kNotEnoughFreeSpace,
             2 * kSmallFile},
            {&ViewController::splitInPlaceButton, kSmallPart - 1,
             messages::kNotEnoughTemporarySpace, kSmallPart},
        };
        for (const Case& c : cases) {
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            fileSystem->freeBytesFigure = c.freeBytes;
            showSmallWindow();
            TempDir dir;
            writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
            StdoutCapture out;
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
            QTest::mouseClick((controller()->*c.button)(), Qt::LeftButton);
            waitForTheJobToEnd();
            QCOMPARE(controller()->statusLabel()->text(), QString(c.status));
            const QLocale locale;
            const QString expected =
                QString("Needs %1 free beside the file; %2 free there.")
                    .arg(locale.formattedDataSize(c.needed, 2, QLocale::DataSizeSIFormat),
                         locale.formattedDataSize(c.freeBytes, 2, QLocale::DataSizeSIFormat));
            QCOMPARE(controller()->detailLabel()->text(), expected);
            QVERIFY(controller()->detailLabel()->isVisible());
            QVERIFY(controller()->showInFolderButton()->isHidden());
            QCOMPARE(controller()->filePath(), dir / "Game.nsp");
            verifyWaitingState(true);
        }
    }

    // A chosen folder without room for the parts: the figures in the window's units, the
    // folder plain, and what to do.
    void aChosenFolderWithoutRoomSaysWhatToDo()
    {
        fileSystem = std::make_unique<ChunkOnlyFileSystem>();
        fileSystem->freeBytesFigure = 1000;
        showSmallWindow();
        TempDir dir;
        StdoutCapture out;
        splitACopyToTheCardIn(dir);
        const QLocale locale;
        StatusLineView* status = controller()->statusLabel();
        QCOMPARE(status->sentence(),
                 QString("The parts need %1 in the chosen folder (twice the file's size, as the "
                         "file lies on the same volume), and %2 are free there. Make room "
                         "there, or choose another folder with Split a Copy To…. The chosen "
                         "folder:")
                     .arg(locale.formattedDataSize(2 * kSmallFile, 2, QLocale::DataSizeSIFormat),
                          locale.formattedDataSize(1000, 2, QLocale::DataSizeSIFormat)));
        QCOMPARE(status->path(), text(dir / "card"));
        QVERIFY(controller()->detailLabel()->isHidden());
        QCOMPARE(controller()->filePath(), dir / "Game.nsp");
        verifyWaitingState(true);
        // The account keeps the engine's own sentence.
        const auto lines = out.lines();
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("Not enough free space in ");
        }));
    }

    // A split a copy that fails removes the parts it wrote; where it cannot, the window says
    // what was left, and where.
    void aFailedSplitSaysWhatItLeft()
    {
        for (const bool removalFails : {false, true}) {
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            fileSystem->failCall("copyRange", 3, EIO);
            if (removalFails)
                fileSystem->failCall("removeIn", 1, EIO);
            showSmallWindow();
            TempDir dir;
            StdoutCapture out;
            splitACopyToTheCardIn(dir);
            QVERIFY2(controller()->statusLabel()->text().contains("Input/output error"),
                     qPrintable(controller()->statusLabel()->text()));
            StatusLineView* detail = controller()->detailLabel();
            const std::string unfinished = dir / "card/Game_split.nsp.partial";
            if (removalFails) {
                QVERIFY(!detail->isHidden());
                QVERIFY2(detail->sentence().startsWith("The unfinished parts this split wrote "
                                                       "could not be removed."),
                         qPrintable(detail->sentence()));
                QCOMPARE(detail->path(), text(unfinished));
                QVERIFY(::access(unfinished.c_str(), F_OK) == 0);
            } else {
                QVERIFY(detail->isHidden() || detail->path().isEmpty());
                QVERIFY(listFolder(dir / "card").empty());
            }
            QCOMPARE(controller()->filePath(), dir / "Game.nsp");
        }
    }

    // The engine does not stop on the token yet: a file system that fails every chunk
    // once the token is cancelled stands in for the job's stop, so that this shows the
    // window's side: Cancel and Esc reach the token, and the window then shows what the
    // job left.
    void cancelInEachModeShowsWhatTheJobLeft()
    {
        struct Case {
            QPushButton* (ViewController::*button)() const;
            bool byEscape;
            bool fileStays;
        };
        const Case cases[] = {
            {&ViewController::splitACopyButton, false, true},
            {&ViewController::splitInPlaceButton, true, false},
        };
        for (const Case& c : cases) {
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            showSmallWindow();
            FaultyFileSystem* fs = fileSystem.get();
            ViewController* watched = controller();
            const auto gate = holdAtCopy(1, [fs, watched] {
                if (watched->cancellation().isCancelled())
                    fs->failCall("copyRange", 0, ECANCELED);
            });
            TempDir dir;
            writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
            StdoutCapture out;
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
            QTest::mouseClick((controller()->*c.button)(), Qt::LeftButton);
            verifyWorkingState();
            QTRY_VERIFY2_WITH_TIMEOUT(gate->isHeld(), "the split never copied", kJobTimeoutMs);
            if (c.byEscape)
                QTest::keyClick(loaded.window.get(), Qt::Key_Escape);
            else
                QTest::mouseClick(controller()->cancelButton(), Qt::LeftButton);
            // A shortcut clicks the button as the eye would see it: a moment later.
            QTRY_VERIFY(controller()->cancellation().isCancelled());
            QVERIFY(!controller()->cancelButton()->isEnabled());
            gate->open();
            waitForTheJobToEnd();
            QCOMPARE(exists(dir / "Game.nsp"), c.fileStays);
            QCOMPARE(controller()->filePath(), c.fileStays ? dir / "Game.nsp" : std::string());
            verifyWaitingState(true);
            QCOMPARE(controller()->chosenFolder().has_value(), !c.fileStays);
            QVERIFY(controller()->statusLabel()->text() != QString(messages::kSplitCompleted));

            // The next job starts with a fresh token.
            writeFile(dir / "Small.nsp", "s");
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Small.nsp")})));
            QTest::mouseClick(controller()->splitACopyButton(), Qt::LeftButton);
            QVERIFY(!controller()->cancellation().isCancelled());
            waitForTheJobToEnd();
        }
    }

    void closingDuringAJobAsksAndDoesWhatIsAnswered()
    {
        struct Case {
            CloseAnswer answer;
            bool cancelled;
            int quitsAfterTheJob;
            const char* status;
        };
        const Case cases[] = {
            {CloseAnswer::keepWorking, false, 0, messages::kSplitCompleted},
            {CloseAnswer::cancelAndQuit, true, 1, messages::kCopyCancelled},
            {CloseAnswer::quitWhenDone, false, 1, messages::kSplitCompleted},
        };
        for (const Case& c : cases) {
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            showSmallWindow();
            const auto gate = holdAtCopy();
            int asks = 0;
            int quits = 0;
            std::weak_ptr<ViewController> weak = loaded.controller;
            QuitWhenIdle policy(
                loaded.window.get(), BackgroundThreads::shared(), [&] { ++quits; },
                [&](QWidget* window) {
                    ++asks;
                    [&] { QCOMPARE(window, loaded.window.get()); }();
                    return c.answer;
                },
                [weak] { weak.lock()->cancelJob(); }, [weak] { weak.lock()->willQuitWhenDone(); });
            TempDir dir;
            writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
            StdoutCapture out;
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
            QTest::mouseClick(controller()->splitACopyButton(), Qt::LeftButton);
            QTRY_VERIFY2_WITH_TIMEOUT(gate->isHeld(), "the split never copied", kJobTimeoutMs);
            QTest::keyClick(loaded.window.get(), Qt::Key_Q, Qt::ControlModifier);
            QCOMPARE(asks, 1);
            QCOMPARE(quits, 0);
            QVERIFY(loaded.window->isVisible());
            QCOMPARE(controller()->cancellation().isCancelled(), c.cancelled);
            // A quit that waits says so while the job runs.
            const bool waits = c.answer == CloseAnswer::quitWhenDone;
            QCOMPARE(controller()->detailLabel()->isVisible(), waits);
            if (waits) {
                QCOMPARE(controller()->detailLabel()->text(),
                         QString("Quorvel will quit when the split is done"));
            }
            if (c.answer != CloseAnswer::keepWorking) {
                // Already quitting: a second close asks nothing more.
                loaded.window->close();
                QCOMPARE(asks, 1);
            }
            gate->open();
            waitForTheJobToEnd();
            QTRY_COMPARE(quits, c.quitsAfterTheJob);
            QVERIFY(loaded.window->isVisible());
            QCOMPARE(controller()->statusLabel()->text(), QString(c.status));

            // Idle, the window closes and quits without a question.
            if (c.answer == CloseAnswer::keepWorking) {
                loaded.window->close();
                QCOMPARE(asks, 1);
                QCOMPARE(quits, 1);
                QVERIFY(!loaded.window->isVisible());
            }
        }
    }

    void openChoosesAFileAsADropWould()
    {
        TempDir dir;
        writeFile(dir / "Game.NSP", std::string(4321, 'g'));
        writeFile(dir / "Notes.txt", "n");
        StdoutCapture out;
        desktop.nextChoice = text(dir / "Game.NSP");
        // The fake dialog answers inside the key press, so the count and the chosen file can be
        // checked right away, without waiting.
        QTest::keyClick(loaded.window.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(desktop.dialogs, 1);
        QCOMPARE(controller()->filePath(), dir / "Game.NSP");
        QCOMPARE(controller()->statusLabel()->text(), text(dir / "Game.NSP"));
        QCOMPARE(controller()->nspProgressValue().totalUnitCount(), int64_t(4321));
        QCOMPARE(out.lines().back(), dir / "Game.NSP");
        verifyWaitingState(true);

        // Cancelled: nothing changes. Inadmissible: refused on the status line, the
        // chosen file stays.
        desktop.nextChoice = std::nullopt;
        controller()->openAction()->trigger();
        // A cancelled dialog is told apart from an empty path: std::nullopt changes nothing, while
        // an empty path on the command line is refused with a sentence.
        QCOMPARE(controller()->filePath(), dir / "Game.NSP");
        // The same sentences as for a path given on the command line.
        const std::pair<std::string, std::string> refusals[] = {
            {dir / "Notes.txt", "' is not an .nsp file."},
            {dir / "Gone.nsp", "' could not be opened: No such file or directory."},
            {dir.path(), "' is a folder, not an .nsp file or a split folder."},
        };
        // Each refusal follows on the valid choice, so the rows also prove that a refused choice
        // replaces only the sentence and neither the file nor the enabled commands.
        for (const auto& [refused, why] : refusals) {
            desktop.nextChoice = text(refused);
            controller()->openAction()->trigger();
            QCOMPARE(controller()->filePath(), dir / "Game.NSP");
            QCOMPARE(controller()->statusLabel()->text(), text("'" + refused + why));
            verifyWaitingState(true);
        }
        // One dialog for the choice, one for the cancel and three for the refusals.
        QCOMPARE(desktop.dialogs, 5);
    }

    // The dialog opens where the last file or folder was chosen, by drop or by dialog, also
    // in the next run; in the home folder at first and once that folder is gone.
    void openStartsInTheLastFolderUsed()
    {
        TempDir dir;
        QVERIFY(::mkdir((dir / "a").c_str(), 0755) == 0);
        QVERIFY(::mkdir((dir / "b").c_str(), 0755) == 0);
        writeFile(dir / "a/Game.nsp", "g");
        writeSplitFolder(dir / "b/Game_split.nsp", patternBytes(kSmallFile));
        StdoutCapture out;
        // Returns the folder in which this dialog opened, which was decided before its answer was
        // known. A choice therefore shows in the next call: choosing a/Game.nsp still reports the
        // home folder, and only the call after it reports "a".
        const auto open = [&](const std::optional<QString>& choice) {
            desktop.nextChoice = choice;
            QTest::keyClick(loaded.window.get(), Qt::Key_O, Qt::ControlModifier);
            return desktop.dialogFolder;
        };
        QCOMPARE(open(std::nullopt), QDir::homePath());
        QCOMPARE(open(text(dir / "a/Game.nsp")), QDir::homePath());
        QCOMPARE(open(std::nullopt), text(dir / "a"));
        // Replaces the window, as a new run would. The folder must come back from the settings,
        // since nothing else is carried over.
        showSmallWindow();
        QCOMPARE(open(std::nullopt), text(dir / "a"));
        QVERIFY(
            dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "b/Game_split.nsp")})));
        // For a split folder the folder that contains it is remembered, not the split folder
        // itself, in which there is nothing to choose.
        QCOMPARE(open(std::nullopt), text(dir / "b"));
        QVERIFY(::unlink((dir / "a/Game.nsp").c_str()) == 0);
        QVERIFY(::rmdir((dir / "a").c_str()) == 0);
        QVERIFY(
            dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "b/Game_split.nsp")})));
        QCOMPARE(open(std::nullopt), text(dir / "b"));
        // Now the remembered folder itself is gone. The dialog must check for that when it opens
        // and fall back to the home folder.
        std::filesystem::remove_all(dir / "b");
        QCOMPARE(open(std::nullopt), QDir::homePath());
    }

    void aSplitFolderIsTakenInEachStateByDropOpenAndCommandLine()
    {
        TempDir dir;
        const std::string bytes = patternBytes(kSmallFile);
        writeSplitFolder(dir / "Done_split.nsp", bytes);
        // Part 00 with the content of two parts and no part 01: the state of a split in place that
        // stopped. The capital ending checks that case is ignored for folders too.
        writeSplitFolder(dir / "Stopped_split.NSP", bytes, 2);
        writeSplitFolder(dir / "Broken_split.nsp", bytes);
        // Leaves 00, 01 and 03. The gap cannot come from a stopped split, since 00 has the length
        // of one part only, so the folder is broken and must not be offered for joining.
        QVERIFY(::unlink((dir / "Broken_split.nsp/02").c_str()) == 0);
        QVERIFY(::mkdir((dir / "Empty_split.nsp").c_str(), 0755) == 0);
        writeFile(dir / "Game.nsp", "g");
        struct Case {
            const char* name;
            // What the status line says of it; for a refusal, why it is not a split folder.
            std::string holds;
            bool admitted;
            QString copyTitle;
            QString inPlaceTitle;
        };
        const Case cases[] = {
            {"Done_split.nsp", "4 parts, complete", true, "Join a &Copy", "Join in &Place"},
            {"Stopped_split.NSP", "a split in place stopped after 2 of 4 parts", true,
             "&Resume Split", "R&estore File"},
            {"Broken_split.nsp",
             "not a split folder: part 02 is missing, but part 03 follows it",
             false,
             {},
             {}},
            {"Empty_split.nsp", "not a split folder: it holds no part '00'", false, {}, {}},
        };
        // The three ways lead to the same state for a good folder, but a bad one is refused
        // differently: a drag is turned away with its reason on the detail line, while the other
        // two put a sentence on the status line.
        enum class Way { drop, open, commandLine };
        for (const Case& c : cases) {
            const std::string path = dir / c.name;
            for (const Way way : {Way::drop, Way::open, Way::commandLine}) {
                const QString row = QString("%1 by way %2").arg(c.name).arg(int(way));
                StdoutCapture out;
                if (way == Way::commandLine) {
                    launchSmall(text(path));
                } else {
                    showSmallWindow();
                    if (way == Way::drop) {
                        QCOMPARE(dragAndDrop(controller()->dragDropView(), fileUrls({text(path)})),
                                 c.admitted);
                    } else {
                        desktop.nextChoice = text(path);
                        QTest::keyClick(loaded.window.get(), Qt::Key_O, Qt::ControlModifier);
                    }
                }
                if (!c.admitted) {
                    // One sentence whether it was opened or named on the command line.
                    const QString refusal = way == Way::drop
                                                ? "Each part will fit on a FAT32 volume."
                                                : text("'" + path + "' is " + c.holds + ".");
                    QCOMPARE(controller()->statusLabel()->text(), refusal);
                    // A refused folder must leave the window as if nothing had been tried: nothing
                    // chosen, and the titles of a file's commands.
                    QVERIFY2(!controller()->chosenFolder(), qPrintable(row));
                    verifyWaitingState(false);
                    verifyFileCommands();
                    continue;
                }
                QCOMPARE(controller()->statusLabel()->text(), text("'" + path + "': " + c.holds));
                QCOMPARE(out.lines().back(), "'" + path + "': " + c.holds);
                // The size of the whole file, 196613 bytes, also for the stopped folder: it is the
                // sum of the parts present, whichever of them still lie inside "00".
                QCOMPARE(controller()->nspProgressValue().totalUnitCount(), int64_t(kSmallFile));
                verifyShownFolderHolds(path, bytes);
                verifyCommandsFor(c.copyTitle, c.inPlaceTitle);
                // A file dropped next is a file again, with a file's commands.
                QVERIFY(
                    dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
                QVERIFY2(!controller()->chosenFolder(), qPrintable(row));
                QCOMPARE(controller()->filePath(), dir / "Game.nsp");
                verifyFileCommands();
            }
        }
        // Nothing was touched.
        QCOMPARE(bytesOf(modelOf(dir / "Done_split.nsp", kSmallPart)), bytes);
        QCOMPARE(bytesOf(modelOf(dir / "Stopped_split.NSP", kSmallPart)), bytes);
        QCOMPARE(listFolder(dir / "Broken_split.nsp"),
                 (std::vector<std::string>{"00", "01", "03"}));
    }

    void eachCommandOfAFolderRunsItsJob()
    {
        struct Case {
            const char* name;
            int64_t partsInZero;
            QPushButton* (ViewController::*button)() const;
            bool byKey;
            const char* status;
            bool fileMade;
            // How many parts the folder holds afterwards; none when it is gone.
            int64_t partsLeft;
            bool verify = false;
        };
        const Case cases[] = {
            {"join a copy", 1, &ViewController::splitACopyButton, true, messages::kJoinCompleted,
             true, 4},
            {"join in place", 1, &ViewController::splitInPlaceButton, false,
             messages::kJoinCompleted, true, 0},
            {"resume", 2, &ViewController::splitACopyButton, true, messages::kSplitCompleted, false,
             4},
            {"restore", 2, &ViewController::splitInPlaceButton, true, messages::kJoinCompleted,
             true, 0},
            {"join a copy, verified", 1, &ViewController::splitACopyButton, false,
             messages::kJoinCompleted, true, 4, true},
            {"join in place, verified", 1, &ViewController::splitInPlaceButton, true,
             messages::kJoinCompleted, true, 0, true},
        };
        for (const Case& c : cases) {
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            showSmallWindow();
            const auto gate = holdAtCopy();
            TempDir dir;
            const std::string bytes = patternBytes(kSmallFile);
            const std::string folder = dir / "Game_split.nsp";
            writeSplitFolder(folder, bytes, c.partsInZero);
            StdoutCapture out;
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(folder)})));
            controller()->verifyCheckBox()->setChecked(c.verify);
            QPushButton* button = (controller()->*c.button)();
            if (!c.byKey)
                QTest::mouseClick(button, Qt::LeftButton);
            else if (button == controller()->splitACopyButton())
                QTest::keyClick(loaded.window.get(), Qt::Key_C, Qt::AltModifier);
            else
                QTest::keyClick(loaded.window.get(), Qt::Key_P, Qt::AltModifier);
            QTRY_VERIFY2(controller()->isJobRunning(), c.name);
            verifyWorkingState();
            QTRY_VERIFY2_WITH_TIMEOUT(gate->isHeld(), "the job never copied", kJobTimeoutMs);
            // The status line tells what runs, never a stale sentence nor the engine's own
            // numbering of the parts, which goes to the account.
            const bool resume = std::string(c.name) == "resume";
            const QString running = resume ? "Resuming the split of " + text(folder)
                                           : "Joining " + text(folder);
            QCOMPARE(controller()->statusLabel()->text(), running);
            // Verify goes with the joins of a complete folder only.
            QCOMPARE(controller()->verifyCheckBox()->isVisible(), c.partsInZero == 1);
            QVERIFY(!controller()->verifyCheckBox()->isEnabled());
            // The part as the job tells it, once it has begun one.
            const QRegularExpression line(R"(^Part 0[0-3] \([1-4] of 4\)( · .*)?$)");
            QTRY_VERIFY2(line.match(controller()->progressLabel()->text()).hasMatch(),
                         qPrintable(controller()->progressLabel()->text()));
            // Still so once the job's own posts so far have arrived.
            QCoreApplication::processEvents();
            QCOMPARE(controller()->statusLabel()->text(), running);
            gate->open();
            waitForTheJobToEnd();

            QCOMPARE(controller()->statusLabel()->text(), QString(c.status));
            verifyWaitingState(false);
            verifyFileCommands();
            QVERIFY(!controller()->chosenFolder());
            QCOMPARE(exists(dir / "Game.nsp"), c.fileMade);
            if (c.fileMade)
                QCOMPARE(readFile(dir / "Game.nsp"), bytes);
            QCOMPARE(exists(folder), c.partsLeft > 0);
            if (c.partsLeft > 0)
                QCOMPARE(joinParts(folder, c.partsLeft), bytes);
            const QString joined = c.verify ? "Joined, read back and verified, into "
                                            : "Joined into ";
            const QString detail = std::string(c.name) == "restore"
                                       ? text("The file is back: " + dir / "Game.nsp")
                                   : c.fileMade ? joined + text(dir / "Game.nsp")
                                                : text("4 parts in " + folder);
            QCOMPARE(controller()->detailLabel()->text(), detail);
            const auto lines = out.lines();
            QCOMPARE(std::find(lines.begin(), lines.end(), "Part 01 verified") != lines.end(),
                     c.verify);
            QTest::mouseClick(controller()->showInFolderButton(), Qt::LeftButton);
            QCOMPARE(desktop.shownFolders.back(),
                     QUrl::fromLocalFile(text(c.fileMade ? dir.path() : folder)));
        }
    }

    // The account comes out in the order the job tells it, however late this thread runs
    // the job's posts: here it runs none until the join in place is inside its second append.
    void theAccountKeepsTheJobsOrder()
    {
        fileSystem = std::make_unique<ChunkOnlyFileSystem>();
        showSmallWindow();
        const auto gate = std::make_shared<JobGate>();
        fileSystem->beforeCopy = [gate](const File& in, uint64_t at) {
            if (at == 0 && in.path().ends_with("/02"))
                gate->hold();
        };
        const auto letGo = qScopeGuard([gate] { gate->open(); });
        TempDir dir;
        const std::string folder = dir / "Game_split.nsp";
        writeSplitFolder(folder, patternBytes(kSmallFile));
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(folder)})));
        QTest::mouseClick(controller()->splitInPlaceButton(), Qt::LeftButton);
        // No event is processed while the test waits, so every post of the job stays queued.
        for (int waited = 0; waited < kJobTimeoutMs && !gate->isHeld(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QVERIFY2(gate->isHeld(), "the join never began to append part 02");
        const auto before = out.lines();
        QVERIFY2(std::find(before.begin(), before.end(), "Part 01 appended to '00' and removed") ==
                     before.end(),
                 "the account was printed ahead of the job's posts");
        gate->open();
        waitForTheJobToEnd();
        QCOMPARE(controller()->statusLabel()->text(), QString(messages::kJoinCompleted));
        const auto lines = out.lines();
        auto at = lines.begin();
        for (const char* told : {"Appending part 01 (1/3)", "Part 01 appended to '00' and removed",
                                 "Appending part 02 (2/3)", "Part 02 appended to '00' and removed",
                                 "Appending part 03 (3/3)", "Part 03 appended to '00' and removed",
                                 messages::kJoinCompleted}) {
            at = std::find(at, lines.end(), told);
            QVERIFY2(at != lines.end(), told);
        }
    }

    // Compare with File… is offered for a complete folder only; it asks for the file,
    // changes nothing, and the status line says what the job found.
    void compareWithFileSaysWhetherThePartsHoldIt()
    {
        struct Case {
            const char* name;
            // What the folder holds instead of the file's parts, from the file's bytes.
            std::function<std::string(const std::string& bytes)> parts;
            std::string status;
        };
        const Case cases[] = {
            {"the same bytes", [](const std::string& b) { return b; }, "The parts match the file."},
            {"one byte changed in a middle part",
             [](const std::string& b) {
                 std::string changed = b;
                 changed[kSmallPart + 7] = static_cast<char>(changed[kSmallPart + 7] ^ 1);
                 return changed;
             },
             "Part 01 differs from the file at offset 7 of the part (byte " +
                 std::to_string(kSmallPart + 7) + " of the file)."},
            {"the last part missing",
             [](const std::string& b) { return b.substr(0, 3 * kSmallPart); },
             "Part 03 is missing from 'FOLDER', so the parts do not match the file."},
            {"the last part short", [](const std::string& b) { return b.substr(0, b.size() - 1); },
             "Part 03 is 4 bytes long, and the file's 5, so the parts do not match the file."},
        };
        for (const Case& c : cases) {
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            showSmallWindow();
            TempDir dir;
            const std::string bytes = patternBytes(kSmallFile);
            const std::string folder = dir / "Game_split.nsp";
            writeFile(dir / "Game.nsp", bytes);
            QAction* compare = controller()->jobAction(JobKind::compare);
            QVERIFY(compare);
            // The entry the job describes, under Open in the File menu.
            const auto* menu = controller()->window()->findChild<QMenu*>("menuFile");
            QVERIFY(menu);
            QCOMPARE(menu->actions().size(), 4);
            QCOMPARE(menu->actions().at(1), compare);
            QVERIFY(menu->actions().at(2)->isSeparator());
            QCOMPARE(compare->text(), QStringLiteral("Co&mpare with File…"));
            QVERIFY(!compare->isEnabled());
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
            QVERIFY2(!controller()->jobAction(JobKind::compare)->isEnabled(), "not for a file");
            writeSplitFolder(folder, c.parts(bytes));
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(folder)})));
            QVERIFY2(controller()->jobAction(JobKind::compare)->isEnabled(), c.name);

            desktop.nextChoice = text(dir / "Game.nsp");
            StdoutCapture out;
            controller()->jobAction(JobKind::compare)->trigger();
            QCOMPARE(desktop.dialogFolder, text(dir.path()));
            // Its own dialog, asked for the folder it compares.
            QCOMPARE(desktop.dialogFor, text(folder));
            QVERIFY(controller()->isJobRunning());
            QVERIFY(!controller()->jobAction(JobKind::compare)->isEnabled());
            // Quit When Done names the job that runs.
            controller()->willQuitWhenDone();
            QCOMPARE(controller()->detailLabel()->text(),
                     QString("Quorvel will quit when the comparison is done"));
            waitForTheJobToEnd();

            std::string status = c.status;
            if (const auto at = status.find("FOLDER"); at != std::string::npos)
                status.replace(at, 6, folder);
            QCOMPARE(controller()->statusLabel()->text(), text(status));
            QVERIFY2(controller()->detailLabel()->isHidden(), c.name);
            // The folder stays chosen as it was, and so does everything beside it.
            QVERIFY(controller()->chosenFolder());
            QCOMPARE(controller()->chosenFolder()->path, folder);
            verifyWaitingState(true);
            QVERIFY(controller()->jobAction(JobKind::compare)->isEnabled());
            QCOMPARE(listFolder(dir.path()),
                     (std::vector<std::string>{"Game.nsp", "Game_split.nsp"}));
            QCOMPARE(readFile(dir / "Game.nsp"), bytes);
            QCOMPARE(bytesOf(modelOf(folder, kSmallPart)), c.parts(bytes));
            const auto lines = out.lines();
            QVERIFY(std::find(lines.begin(), lines.end(), status) != lines.end());
        }
    }

    // A stopped folder offers no comparison: what it holds is not yet the file's parts.
    void compareIsNotOfferedForAStoppedFolder()
    {
        fileSystem = std::make_unique<ChunkOnlyFileSystem>();
        showSmallWindow();
        TempDir dir;
        writeSplitFolder(dir / "Game_split.nsp", patternBytes(kSmallFile), 2);
        QVERIFY(
            dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game_split.nsp")})));
        QVERIFY(controller()->chosenFolder());
        QVERIFY(!controller()->jobAction(JobKind::compare)->isEnabled());
        // Calls the handler past the disabled action. The handler must check the folder's state
        // itself, so that no dialog opens and no job starts.
        controller()->addedJobTriggered(JobKind::compare);
        QCOMPARE(desktop.dialogs, 0);
        QVERIFY(!controller()->isJobRunning());
    }

    // What a cancelled or failed job of a folder leaves is a folder again, shown as if
    // dropped: the status line says how the job ended, the detail line once where the file
    // is, what the folder holds and which buttons go on, in the window's words.
    void aFolderJobThatStopsShowsTheFolderItLeft()
    {
        struct Case {
            const char* name;
            int64_t partsInZero;
            QPushButton* (ViewController::*button)() const;
            // Cancelled when it reads this part, or failed at this call.
            const char* cancelAt;
            uint64_t cancelOffset;
            const char* failingCall;
            QString statusStart;
            QString left;
            QString copyTitle;
        };
        const QString stopped = "Stopped after 2 of 4 parts. Resume Split finishes it; Restore "
                                "File puts the file back. The file is in";
        const Case cases[] = {
            {"join in place cancelled after one part", 1, &ViewController::splitInPlaceButton, "02",
             0, nullptr, messages::kJoinCancelled, stopped, "&Resume Split"},
            {"resume cancelled", 2, &ViewController::splitACopyButton, "00", kSmallPart, nullptr,
             "Split cancelled.", stopped, "&Resume Split"},
            {"join a copy that cannot write", 1, &ViewController::splitACopyButton, nullptr, 0,
             "copyRange", "Part 00 could not be written into",
             "Its parts are complete: Join a Copy writes the file beside them; Join in Place "
             "turns them back into it. The file is in",
             "Join a &Copy"},
        };
        for (const Case& c : cases) {
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            if (c.failingCall)
                fileSystem->failCall(c.failingCall, 1, EIO);
            showSmallWindow();
            std::atomic<bool> held = false;
            if (c.cancelAt)
                holdUntilCancelled(c.cancelAt, c.cancelOffset, held);
            TempDir dir;
            const std::string bytes = patternBytes(kSmallFile);
            const std::string folder = dir / "Game_split.nsp";
            writeSplitFolder(folder, bytes, c.partsInZero);
            StdoutCapture out;
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(folder)})));
            QTest::mouseClick((controller()->*c.button)(), Qt::LeftButton);
            if (c.cancelAt) {
                QTRY_VERIFY_WITH_TIMEOUT(held, kJobTimeoutMs);
                QTest::keyClick(loaded.window.get(), Qt::Key_Escape);
                QTRY_VERIFY(controller()->cancellation().isCancelled());
            }
            waitForTheJobToEnd();
            const QString status = controller()->statusLabel()->text();
            if (c.cancelAt)
                QCOMPARE(status, c.statusStart);
            else
                QVERIFY2(status.startsWith(c.statusStart), qPrintable(status));
            QCOMPARE(controller()->detailLabel()->text(), c.left + " " + text(folder));
            QVERIFY(controller()->detailLabel()->isVisible());
            for (const char* command : {"quorvel-split", "quorvel-join"})
                QVERIFY(!controller()->detailLabel()->text().contains(command));
            QVERIFY(!exists(dir / "Game.nsp"));
            verifyShownFolderHolds(folder, bytes);
            verifyCommandsFor(c.copyTitle,
                              c.copyTitle == "&Resume Split" ? "R&estore File" : "Join in &Place");
        }
    }

    // In one run: refused, a file chosen by keyboard and split in place, a second split in
    // place cancelled and its file restored from the folder the window shows, and the first
    // file joined back.
    void oneRunFromARefusalToEveryFileBack()
    {
        showSmallWindow();
        TempDir dir;
        const std::string first = patternBytes(kSmallFile, 1);
        // One small part more than the first file: 262149 bytes in five parts, 00 to 03 full and
        // 04 with 5 bytes. verifySplitCancelled relies on the five.
        const std::string second = patternBytes(kSmallFile + kSmallPart, 2);
        writeFile(dir / "First.nsp", first);
        writeFile(dir / "Second.nsp", second);
        writeFile(dir / "Notes.txt", "n");
        StdoutCapture out;
        DropTargetView* target = controller()->dragDropView();

        QVERIFY(!dragAndDrop(target, fileUrls({text(dir / "Notes.txt")})));
        verifyWaitingState(false);

        desktop.nextChoice = text(dir / "First.nsp");
        // Return on the focused drop area opens the file dialog, which the fake desktop answers
        // with the first file.
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(controller()->filePath(), dir / "First.nsp");
        QTest::keyClick(loaded.window.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(controller()->statusLabel()->text(),
                                  QString(messages::kSplitCompleted), kJobTimeoutMs);
        waitForTheJobToEnd();
        QVERIFY(!exists(dir / "First.nsp"));
        QCOMPARE(joinParts(dir / "First_split.nsp", 4), first);

        // Cancelled as it writes part 02, once parts 04 and 03 are cut off.
        std::atomic<bool> held = false;
        // A split in place cuts the parts off from the end of "00". Byte 131072 is where part 02
        // begins, so the hook stops the job when 04 and 03 are done: two of five.
        holdUntilCancelled("00", 2 * kSmallPart, held);
        desktop.nextChoice = text(dir / "Second.nsp");
        QTest::keyClick(loaded.window.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(controller()->filePath(), dir / "Second.nsp");
        QTest::keyClick(loaded.window.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(held, kJobTimeoutMs);
        QTest::keyClick(loaded.window.get(), Qt::Key_Escape);
        waitForTheJobToEnd();
        QVERIFY(!exists(dir / "Second.nsp"));
        const std::string folder = dir / "Second_split.nsp";
        // "00" now holds three parts and the folder also has 03 and 04. The helper reads them
        // together and compares them with the second file.
        verifySplitCancelled(folder, second, 2);
        verifyCommandsFor("&Resume Split", "R&estore File");
        QCOMPARE(loaded.window->windowTitle(), QString("Second_split.nsp — Quorvel"));

        // Esc cancels the second job of the window too: Resume Split, stopped at part 01.
        held = false;
        // The resumed job finishes part 02 and is held at byte 65536, before part 01. Together
        // with 03 and 04 that makes three parts done, so the count goes on from the first run and
        // does not begin again.
        holdUntilCancelled("00", kSmallPart, held);
        QTest::keyClick(loaded.window.get(), Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(controller()->isJobRunning());
        QCOMPARE(controller()->cancelButton()->text(), QString("Cancel"));
        QTRY_VERIFY_WITH_TIMEOUT(held, kJobTimeoutMs);
        QTest::keyClick(loaded.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(controller()->cancellation().isCancelled());
        waitForTheJobToEnd();
        verifySplitCancelled(folder, second, 3);

        // Takes the hook away so that it cannot hold the jobs that follow. The last job has ended
        // by now, so nothing is calling the hook while it is replaced.
        fileSystem->beforeCopy = nullptr;
        // The same key as for the split: on a stopped folder the in-place button restores the
        // file.
        QTest::keyClick(loaded.window.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(controller()->statusLabel()->text(),
                                  QString(messages::kJoinCompleted), kJobTimeoutMs);
        waitForTheJobToEnd();
        QCOMPARE(controller()->detailLabel()->text(),
                 "The file is back: " + text(dir / "Second.nsp"));
        QCOMPARE(readFile(dir / "Second.nsp"), second);
        QVERIFY(!exists(dir / "Second_split.nsp"));

        QVERIFY(dragAndDrop(target, fileUrls({text(dir / "First_split.nsp")})));
        verifyCommandsFor("Join a &Copy", "Join in &Place");
        QTest::keyClick(loaded.window.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(controller()->statusLabel()->text(),
                                  QString(messages::kJoinCompleted), kJobTimeoutMs);
        waitForTheJobToEnd();
        QCOMPARE(readFile(dir / "First.nsp"), first);
        // At the end the folder holds just what it held at the start: no part folders and no
        // temporary files remain.
        QCOMPARE(listFolder(dir.path()),
                 (std::vector<std::string>{"First.nsp", "Notes.txt", "Second.nsp"}));
        verifyWaitingState(false);
    }

    void theRealDialogOffersNspFilesInAnyCase()
    {
        TempDir dir;
        for (const char* name : {"A.nsp", "B.NSP", "C.Nsp", "Notes.txt", "nsp", "D.nsp.txt"})
            writeFile(dir / name, "x");
        QVERIFY(::mkdir((dir / "Folder").c_str(), 0755) == 0);
        QStringList offered;
        bool listed = false;
        // chooseNspFile does not return until its dialog is closed. The timer fires inside the
        // dialog's own event loop and works the dialog from there.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto* files = qobject_cast<QFileSystemModel*>(dialog->proxyModel()->sourceModel());
            QAbstractItemModel* shown = dialog->proxyModel();
            // Looked up anew on each call: the model fills in the background, and an index taken
            // before its rows changed might no longer fit.
            const auto folder = [&] {
                return dialog->proxyModel()->mapFromSource(files->index(text(dir.path())));
            };
            // Four rows are expected: three files and the folder. The model reads the disk in a
            // thread of its own, so the rows arrive over time.
            listed = QTest::qWaitFor(
                [&] { return folder().isValid() && shown->rowCount(folder()) >= 4; }, 10000);
            // Any file the filter would let through has arrived by now as well.
            QTest::qWait(200);
            for (int row = 0; row < shown->rowCount(folder()); ++row)
                offered << shown->index(row, 0, folder()).data().toString();
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            // Closes the dialog when the field cannot be found; it would otherwise stay open and
            // the test would never go on.
            if (!name)
                return dialog->reject();
            name->setText("B.NSP");
            QTest::keyClick(name, Qt::Key_Return);
        });
        const std::optional<QString> chosen = chooseNspFile(loaded.window.get(), text(dir.path()));
        // Checked here and not in the timer's function, where a failing QVERIFY would return from
        // that function only and leave the dialog open.
        QVERIFY(listed);
        offered.sort();
        // Sorted first, so the dialog's own order does not matter. "nsp" has no extension and
        // "D.nsp.txt" has another one, so neither is offered; the folder is, because one must be
        // able to enter it.
        QCOMPARE(offered, (QStringList{"A.nsp", "B.NSP", "C.Nsp", "Folder"}));
        QCOMPARE(chosen, std::optional<QString>(text(dir / "B.NSP")));
    }

    // A split folder is chosen by naming it, or by opening it with nothing chosen inside;
    // any other folder is entered, as in any file dialog.
    void theRealDialogTakesASplitFolder()
    {
        TempDir dir;
        writeSplitFolder(dir / "Game_split.nsp", patternBytes(kSmallFile));
        QVERIFY(::mkdir((dir / "Other").c_str(), 0755) == 0);
        for (const bool fromInside : {false, true}) {
            QString entered;
            // Runs inside the dialog's event loop, as in the test above. What it finds is kept in
            // `entered` and compared after the dialog has closed.
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
                if (!name)
                    return dialog ? dialog->reject() : void();
                // First an ordinary folder is named and Return enters it, which `entered` records.
                // Then the dialog is moved into the split folder and the name cleared, so that
                // Return with nothing named has to take the folder being shown.
                if (fromInside) {
                    name->setText("Other");
                    QTest::keyClick(name, Qt::Key_Return);
                    entered = dialog->directory().absolutePath();
                    dialog->setDirectory(text(dir / "Game_split.nsp"));
                    name->clear();
                } else {
                    name->setText("Game_split.nsp");
                }
                QTest::keyClick(name, Qt::Key_Return);
                // If Return did not close the dialog it is closed here, and the comparison below
                // reports the missing choice; the test does not hang.
                if (dialog->isVisible())
                    dialog->reject();
            });
            const std::optional<QString> chosen = chooseNspFile(loaded.window.get(),
                                                                text(dir.path()));
            if (fromInside)
                QCOMPARE(entered, text(dir / "Other"));
            QCOMPARE(chosen, std::optional<QString>(text(dir / "Game_split.nsp")));
        }
    }

    void theKeyboardReachesEveryCommand()
    {
        showSmallWindow();
        TempDir dir;
        writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
        StdoutCapture out;
        DropTargetView* target = controller()->dragDropView();
        QCOMPARE(target->focusPolicy(), Qt::StrongFocus);
        // The drop area has the focus from the start, so a user without a mouse can press Enter at
        // once to choose a file.
        QVERIFY(target->hasFocus());
        desktop.nextChoice = text(dir / "Game.nsp");
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            // Counted for each key, so a key that opens no dialog, or two, is found. Return and
            // Enter are different keys to Qt and need a check each.
            const int before = desktop.dialogs;
            QTest::keyClick(target, key);
            QCOMPARE(desktop.dialogs, before + 1);
        }
        QCOMPARE(controller()->filePath(), dir / "Game.nsp");

        // Alt+C and Alt+P run the commands; the focused command runs on Enter.
        struct Case {
            std::function<void()> press;
            bool inPlace;
        };
        const Case cases[] = {
            {[&] { QTest::keyClick(loaded.window.get(), Qt::Key_C, Qt::AltModifier); }, false},
            {[&] { QTest::keyClick(loaded.window.get(), Qt::Key_P, Qt::AltModifier); }, true},
            {[&] {
                 controller()->splitACopyButton()->setFocus();
                 QTest::keyClick(controller()->splitACopyButton(), Qt::Key_Return);
             },
             false},
            {[&] {
                 controller()->splitInPlaceButton()->setFocus();
                 QTest::keyClick(controller()->splitInPlaceButton(), Qt::Key_Enter);
             },
             true},
        };
        for (const Case& c : cases) {
            QVERIFY(exists(dir / "Game.nsp"));
            const std::string original = readFile(dir / "Game.nsp");
            // The drop also puts the path on the status line. The message of the row before is
            // thereby gone, and the wait for the completed message below cannot end on an old one.
            QVERIFY(dragAndDrop(target, fileUrls({text(dir / "Game.nsp")})));
            c.press();
            QTRY_COMPARE_WITH_TIMEOUT(controller()->statusLabel()->text(),
                                      QString(messages::kSplitCompleted), kJobTimeoutMs);
            waitForTheJobToEnd();
            // The folder of the row before is still there and complete. A new split may replace
            // such a folder, unlike an interrupted one.
            QCOMPARE(joinParts(dir / "Game_split.nsp", 4), original);
            // Told apart by what each leaves: a split in place took the file, which is
            // put back for the next row.
            QCOMPARE(exists(dir / "Game.nsp"), !c.inPlace);
            if (c.inPlace)
                writeFile(dir / "Game.nsp", original);
        }
    }

    void progressIsReadableUnderTheRingsInTheTitleAndByAccessibility()
    {
        for (QPushButton* (ViewController::*button)() const :
             {&ViewController::splitACopyButton, &ViewController::splitInPlaceButton}) {
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            showSmallWindow();
            // Held a third of the way, once the rings have something to show.
            const auto gate = holdAtCopy(static_cast<int>(kSmallFile / kSmallChunk / 3));
            TempDir dir;
            writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
            StdoutCapture out;
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
            QTest::mouseClick((controller()->*button)(), Qt::LeftButton);
            QTRY_VERIFY2_WITH_TIMEOUT(gate->isHeld(), "the split never got a third of the way",
                                      kJobTimeoutMs);
            // The part comes from the job, as soon as it begins one.
            QTRY_VERIFY(controller()->progressLabel()->text().startsWith("Part "));
            // Verify reads back a copy's parts only: a split in place has none to read.
            const bool inPlace = button == &ViewController::splitInPlaceButton;
            QCOMPARE(controller()->verifyCheckBox()->isVisible(), !inPlace);
            const QRegularExpression line(
                R"(^Part 0[0-3] \([1-4] of 4\) · \d+\.\d MB/s · 0:\d\d left$)");
            QTRY_VERIFY_WITH_TIMEOUT(line.match(controller()->progressLabel()->text()).hasMatch(),
                                     10000);
            const QRegularExpression title(R"(^\d{1,2} % — Game\.nsp — Quorvel$)");
            QVERIFY2(title.match(loaded.window->windowTitle()).hasMatch(),
                     qPrintable(loaded.window->windowTitle()));

            CircularProgressView* ring = controller()->nspProgress();
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(ring);
            QVERIFY(accessible);
            QCOMPARE(accessible->role(), QAccessible::ProgressBar);
            QCOMPARE(accessible->text(QAccessible::Name), QString("Whole file"));
            QCOMPARE(QAccessible::queryAccessibleInterface(controller()->partProgress())
                         ->text(QAccessible::Name),
                     QString("Current part"));
            // Its value is the percentage it shows, out of 100; setting it changes nothing.
            QAccessibleValueInterface* value = accessible->valueInterface();
            QVERIFY(value);
            QCOMPARE(value->minimumValue().toInt(), 0);
            QCOMPARE(value->maximumValue().toInt(), 100);
            QTRY_VERIFY_WITH_TIMEOUT(ring->shownPercent().value_or(0) > 0, 10000);
            value->setCurrentValue(0);
            QVERIFY(value->currentValue().toInt() > 0);
            QCOMPARE(accessible->text(QAccessible::Value), ring->centreText());
            QCOMPARE(accessible->text(QAccessible::Description), ring->centreText());
            // The title's percentage is the ring's.
            QVERIFY2(loaded.window->windowTitle().startsWith(
                         QString::number(*ring->shownPercent()) + " % "),
                     qPrintable(loaded.window->windowTitle()));

            // The line under the rings reads as it shows.
            QLabel* progressLine = controller()->progressLabel();
            QAccessibleInterface* lineAccessible = QAccessible::queryAccessibleInterface(
                progressLine);
            QVERIFY(lineAccessible);
            QCOMPARE(lineAccessible->text(QAccessible::Name), progressLine->text());
            QVERIFY2(lineAccessible->text(QAccessible::Name).contains(" MB/s"),
                     qPrintable(lineAccessible->text(QAccessible::Name)));

            gate->open();
            waitForTheJobToEnd();
            QCOMPARE(loaded.window->windowTitle(), QString("Quorvel"));
            QCOMPARE(controller()->statusLabel()->text(), QString(messages::kSplitCompleted));
        }
    }

    void theDesktopIsToldOnlyWhenTheWindowIsNotActive()
    {
        struct Case {
            bool otherWindowActive;
            uint64_t size;
            QString summary;
        };
        // The window in front, the window behind another, and a job that is refused while the
        // window is behind. An empty summary stands for no notification.
        const Case cases[] = {
            {false, kSmallFile, {}},
            {true, kSmallFile, messages::kSplitCompleted},
            {true, kSmallPart - 1, "The split did not complete"},
        };
        for (const Case& c : cases) {
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            desktop.notifications.clear();
            showSmallWindow();
            TempDir dir;
            writeFile(dir / "Game.nsp", patternBytes(c.size));
            StdoutCapture out;
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
            // Lives for one row and vanishes at its end, so the next row starts with no other
            // window in front.
            QWidget other;
            if (c.otherWindowActive) {
                other.show();
                other.activateWindow();
                // The test window has to have lost activation before the job ends. Without this
                // wait the notification would depend on how quickly the window system reacts.
                QVERIFY(QTest::qWaitForWindowActive(&other));
            }
            QTest::mouseClick(controller()->splitACopyButton(), Qt::LeftButton);
            waitForTheJobToEnd();
            if (c.summary.isEmpty()) {
                QVERIFY(desktop.notifications.isEmpty());
                continue;
            }
            QCOMPARE(desktop.notifications.size(), 1);
            QCOMPARE(desktop.notifications[0].first, c.summary);
            // A success tells the number of parts and where they are, as the detail line does; a
            // failure gives the job's own message.
            const QString body = c.size == kSmallFile ? "4 parts in " + text(dir / "Game_split.nsp")
                                                      : QString(messages::kUnderSplitSize);
            QCOMPARE(desktop.notifications[0].second, body);
        }
    }

    // A name of 200 bytes eight folders down is read whole at the window's smallest size
    // and at its first: on the status line, over the size and the folder elided in its
    // middle, the whole path in the tooltip and in the title the name. After a cancel, the
    // sentences are in sight, or a scroll away.
    void aLongNameDeepDownIsReadAtAnySize()
    {
        showSmallWindow();
        TempDir dir;
        std::string folder = dir.path();
        for (int level = 1; level <= 8; ++level) {
            folder += "/level-" + std::to_string(level) + "-of-the-folders";
            QVERIFY(::mkdir(folder.c_str(), 0755) == 0);
        }
        // Words first, then a run with nowhere to wrap.
        const std::string name = "A Game With A Very Long Name " + std::string(167, 'x') + ".nsp";
        QCOMPARE(name.size(), size_t(200));
        const std::string path = folder + "/" + name;
        writeFile(path, patternBytes(kSmallFile));
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(path)})));
        QCOMPARE(loaded.window->windowTitle(), text(name) + " — Quorvel");
        StatusLineView* status = controller()->statusLabel();
        for (const QSize& size : {loaded.window->minimumSize(), QSize(540, 460)}) {
            resizeWindow(size);
            QCOMPARE(status->text(), text(path));
            QVERIFY(status->showsItem());
            QVERIFY2(status->showsEverything(), qPrintable(QString::number(size.width())));
            const QStringList lines = status->shownLines();
            QCOMPARE(lines.mid(0, lines.size() - 1).join(""), text(name));
            QVERIFY2(lines.back().startsWith(
                         QLocale().formattedDataSize(kSmallFile, 2, QLocale::DataSizeSIFormat)),
                     qPrintable(lines.back()));
            QVERIFY2(lines.back().contains("…") && lines.back().endsWith("folders"),
                     qPrintable(lines.back()));
            QCOMPARE(status->toolTip(), text(path));
            verifyEverythingInSight();
        }

        std::atomic<bool> held = false;
        holdUntilCancelled("00", 2 * kSmallPart, held);
        QTest::keyClick(loaded.window.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(held, kJobTimeoutMs);
        QTest::keyClick(loaded.window.get(), Qt::Key_Escape);
        waitForTheJobToEnd();
        const std::string left = folder + "/" + name.substr(0, name.size() - 4) + "_split.nsp";
        // What to do next comes first, in sight at every size; the path last, elided.
        QCOMPARE(controller()->detailLabel()->text(),
                 text("Stopped after 1 of 4 parts. Resume Split finishes it; Restore File puts "
                      "the file back. The file is in " +
                      left));
        for (const QSize& size : {QSize(540, 460), loaded.window->minimumSize()}) {
            resizeWindow(size);
            verifyEverythingInSight();
        }
    }

    // At the window's smallest, every button shown holds its whole title, also with four
    // shown and one of them the default, whose frame is wider.
    void theSmallestWindowHoldsEveryButtonsTitle()
    {
        fileSystem = std::make_unique<ChunkOnlyFileSystem>();
        showSmallWindow();
        TempDir dir;
        writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
        writeFile(dir / "Other.nsp", patternBytes(kSmallFile));
        const auto shownButtons = [&] {
            int shown = 0;
            for (QPushButton* button : loaded.window->centralWidget()->findChildren<QPushButton*>())
                shown += button->isVisible() ? 1 : 0;
            return shown;
        };
        int mostShown = 0;
        const auto inSightAtTheSmallest = [&] {
            QCoreApplication::processEvents();
            resizeWindow(loaded.window->minimumSize());
            mostShown = std::max(mostShown, shownButtons());
            verifyEverythingInSight();
            return !QTest::currentTestFailed();
        };
        QVERIFY2(inSightAtTheSmallest(), "waiting");
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        QVERIFY2(inSightAtTheSmallest(), "a file chosen");
        {
            StdoutCapture out;
            QTest::mouseClick(controller()->splitACopyButton(), Qt::LeftButton);
            waitForTheJobToEnd();
        }
        QVERIFY2(inSightAtTheSmallest(), "a split completed");
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Other.nsp")})));
        QVERIFY2(inSightAtTheSmallest(), "another file chosen");
        QCOMPARE(mostShown, 4);
    }

    // On the screen it opens on, whatever its size and scale, the first window lies within
    // the screen's free area, every control in sight.
    void theFirstWindowFitsTheScreen()
    {
        const QScreen* screen = loaded.window->screen();
        // Set only by theFirstWindowFitsASmallScreenAtScale2, which runs this test in a second
        // process. It proves that the small screen and the scale were really in force; in an
        // ordinary run any screen will do.
        if (const QByteArray expected = qgetenv("QUORVEL_TEST_SCREEN"); !expected.isEmpty()) {
            const QString shown = QString("%1x%2@%3")
                                      .arg(screen->geometry().width())
                                      .arg(screen->geometry().height())
                                      .arg(screen->devicePixelRatio());
            QCOMPARE(shown, QString::fromLatin1(expected));
        }
        // The frame is included, since a title bar outside the free area could not be grasped.
        QVERIFY2(screen->availableGeometry().contains(loaded.window->frameGeometry()),
                 qPrintable(
                     QString("%1x%2").arg(loaded.window->width()).arg(loaded.window->height())));
        verifyEverythingInSight();
        QVERIFY(controller()->verifyCheckBox()->isVisible());
        QVERIFY(controller()->splitInPlaceButton()->isVisible());
    }

    // 1280 × 800 at scale 2 is a screen of 640 × 400 to the window: smaller than the
    // window's own size. Qt takes the scale and the screen only at its start, so a second
    // run of this test program checks it.
    void theFirstWindowFitsASmallScreenAtScale2()
    {
        TempDir dir;
        writeFile(dir / "screen.json",
                  R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280,)"
                  R"( "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96}]})");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", text("offscreen:configfile=" + dir / "screen.json"));
        environment.insert("QT_SCALE_FACTOR", "2");
        // The screen as the window sees it, in units divided by the scale: 1280 / 2 by 800 / 2, at
        // a ratio of 2.
        environment.insert("QUORVEL_TEST_SCREEN", "640x400@2");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the function makes the second run execute that test alone, with the usual set-up
        // and clean-up around it. This test does not start itself again.
        child.start(QCoreApplication::applicationFilePath(), {"theFirstWindowFitsTheScreen"});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output));
        // The exit code alone is not enough: a test that was skipped also ends with 0. The line in
        // the output shows that it ran and passed.
        QVERIFY2(output.contains("PASS   : WindowTest::theFirstWindowFitsTheScreen()"),
                 qPrintable(output));
    }

    // To a screen reader the drop area is a button that opens the dialog; to the eye its
    // edge stands out at 3:1 from its fill in a light palette and a dark one, and its
    // heading wraps into even lines at any size.
    void theDropAreaIsAButtonThatReadsInAnyPalette()
    {
        DropTargetView* target = controller()->dragDropView();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(target);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QVERIFY(accessible->text(QAccessible::Description).contains("press Enter"));
        QVERIFY(accessible->actionInterface());
        const QString press = QAccessibleActionInterface::pressAction();
        QVERIFY(accessible->actionInterface()->actionNames().contains(press));
        accessible->actionInterface()->doAction(press);
        QCOMPARE(desktop.dialogs, 1);

        const auto luminance = [](const QColor& colour) {
            const auto linear = [](double c) {
                return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
                   0.0722 * linear(colour.blueF());
        };
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
        dark.setColor(QPalette::Mid, QColor(0x6a, 0x6a, 0x6a));
        for (const QPalette& palette : {QApplication::palette(), dark}) {
            target->setPalette(palette);
            target->clearFocus();
            const double border = luminance(target->borderColor());
            const double fill = luminance(target->fillColor());
            const double ratio = (std::max(border, fill) + 0.05) / (std::min(border, fill) + 0.05);
            QVERIFY2(ratio >= 3.0, qPrintable(QString::number(ratio)));
            // So does a ring's empty track, against the window behind it.
            CircularProgressView* ring = controller()->nspProgress();
            ring->setPalette(palette);
            const double track = luminance(ring->trackColor());
            const double back = luminance(palette.color(QPalette::Window));
            const double trackRatio = (std::max(track, back) + 0.05) /
                                      (std::min(track, back) + 0.05);
            QVERIFY2(trackRatio >= 3.0, qPrintable(QString::number(trackRatio)));
        }

        for (const QSize& size : {QSize(540, 460), loaded.window->minimumSize(), QSize(900, 700)}) {
            resizeWindow(size);
            const QStringList lines = target->headingLines();
            QCOMPARE(lines.join(" "), QString("Drop an .nsp file or a split folder here"));
            if (lines.size() > 1)
                QVERIFY2(lines.back().contains(' '), qPrintable(lines.join(" | ")));
        }
    }

    void theVerifyChoiceIsRememberedBetweenRuns()
    {
        QVERIFY(!controller()->verifyCheckBox()->isChecked());
        // Space toggles the box, so the first round turns it on and the second off again. Both
        // values have to survive a new window, which also shows that "off" is written and not just
        // left out.
        for (const bool checked : {true, false}) {
            QTest::keyClick(controller()->verifyCheckBox(), Qt::Key_Space);
            QCOMPARE(controller()->verifyCheckBox()->isChecked(), checked);
            loaded = {};
            launch(std::nullopt);
            QCOMPARE(controller()->verifyCheckBox()->isChecked(), checked);
        }
    }

    void aFolderDialogThatIsCancelledStartsNothing()
    {
        TempDir dir;
        // Large enough to be split at the real part size, so that if a job did start it would
        // leave a folder and be noticed.
        makeSparseFile(dir / "Game.nsp", S + 1, {0, S});
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        QTest::mouseClick(controller()->splitACopyToButton(), Qt::LeftButton);
        // The dialog was shown and answered with the empty folder name that init leaves, which
        // stands for a cancel.
        QCOMPARE(desktop.dialogs, 1);
        verifyWaitingState(true);
        QVERIFY(controller()->splitACopyToButton()->isEnabled());
        QCOMPARE(controller()->filePath(), dir / "Game.nsp");
        QCOMPARE(listFolder(dir.path()), std::vector<std::string>{"Game.nsp"});
    }

    // For a complete folder, Join a Copy To… asks for a folder under its own title and
    // writes the file there, the parts kept; an empty answer starts nothing and changes
    // nothing. Then the window offers a file's commands again.
    void joinACopyToAChosenFolder()
    {
        fileSystem = std::make_unique<ChunkOnlyFileSystem>();
        showSmallWindow();
        TempDir dir;
        const std::string bytes = patternBytes(kSmallFile);
        const std::string folder = dir / "Game_split.nsp";
        writeSplitFolder(folder, bytes);
        QVERIFY(::mkdir((dir / "computer").c_str(), 0755) == 0);
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(folder)})));
        QPushButton* joinTo = controller()->splitACopyToButton();
        QCOMPARE(joinTo->shortcut(), QKeySequence(Qt::ALT | Qt::Key_T));
        StdoutCapture out;
        for (const QString& answer : {QString(), text(dir / "computer")}) {
            desktop.nextFolder = answer;
            desktop.folderTitle.clear();
            QTest::mouseClick(joinTo, Qt::LeftButton);
            QCOMPARE(desktop.folderTitle, QString("Join a Copy To"));
            if (answer.isEmpty()) {
                verifyWaitingState(true);
                QCOMPARE(controller()->chosenFolder()->path, folder);
                QVERIFY(listFolder(dir / "computer").empty());
                continue;
            }
            verifyWorkingState();
            waitForTheJobToEnd();
        }
        QCOMPARE(desktop.dialogs, 2);
        QCOMPARE(controller()->statusLabel()->text(), QString(messages::kJoinCompleted));
        QCOMPARE(controller()->detailLabel()->path(), text(dir / "computer/Game.nsp"));
        QVERIFY(readFile(dir / "computer/Game.nsp") == bytes);
        QVERIFY(joinParts(folder, 4) == bytes);
        QCOMPARE(listFolder(dir.path()), (std::vector<std::string>{"Game_split.nsp", "computer"}));
        verifyWaitingState(false);
        verifyFileCommands();
    }

    // Closed after a stop, the window opens on the folder it left, says so and offers
    // what goes on from there; once that is done, it opens empty. Its size is kept.
    void theNextStartOffersTheFolderLeftMidway()
    {
        TempDir dir;
        const std::string bytes = patternBytes(kSmallFile);
        writeFile(dir / "Game.nsp", bytes);
        const std::string folder = dir / "Game_split.nsp";
        {
            StdoutCapture out;
            std::atomic<bool> held = false;
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            showSmallWindow();
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
            holdUntilCancelled("00", 2 * kSmallPart, held);
            QTest::mouseClick(controller()->splitInPlaceButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(held, kJobTimeoutMs);
            resizeWindow(QSize(600, 520));
            controller()->cancelJob();
            waitForTheJobToEnd();
            fileSystem->beforeCopy = nullptr;
        }
        for (const bool finished : {false, true}) {
            StdoutCapture out;
            launchSmall(std::nullopt);
            QCOMPARE(loaded.window->size(), QSize(600, 520));
            if (finished) {
                QCOMPARE(controller()->statusLabel()->text(),
                         QString("Each part will fit on a FAT32 volume."));
                QVERIFY(!controller()->chosenFolder());
                break;
            }
            QCOMPARE(controller()->statusLabel()->text(),
                     QString("Game_split.nsp was stopped after 1 of 4 parts"));
            QCOMPARE(controller()->detailLabel()->text(),
                     text("Stopped after 1 of 4 parts. Resume Split finishes it; Restore File "
                          "puts the file back. The file is in " +
                          folder));
            verifyShownFolderHolds(folder, bytes);
            QCOMPARE(QApplication::focusWidget(), controller()->splitACopyButton());
            QTest::keyClick(loaded.window.get(), Qt::Key_C, Qt::AltModifier);
            QTRY_COMPARE_WITH_TIMEOUT(controller()->statusLabel()->text(),
                                      QString(messages::kSplitCompleted), kJobTimeoutMs);
            waitForTheJobToEnd();
            QCOMPARE(joinParts(folder, 4), bytes);
        }
    }

    // A screen reader hears a ring, as the title follows it, when its figure changes: at
    // most once a percent, never at the ring's redraw rate.
    void theRingsTellAScreenReaderAtASensibleRate()
    {
        fileSystem = std::make_unique<ChunkOnlyFileSystem>();
        showSmallWindow();
        // Held a third and two thirds of the way, each time until the ring has told a new
        // figure, so that it tells at least two whatever the machine's speed.
        JobGate thirds[2];
        auto copies = std::make_shared<std::atomic<int>>(0);
        const int third = static_cast<int>(kSmallFile / kSmallChunk / 3);
        fileSystem->beforeCopy = [&thirds, copies, third](const File&, uint64_t) {
            const int copy = ++*copies;
            if (copy == third || copy == 2 * third)
                thirds[copy / third - 1].hold();
        };
        const struct LetGo {
            JobGate* gates;
            ~LetGo() { gates[0].open(), gates[1].open(); }
        } letGo{thirds};
        TempDir dir;
        writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
        StdoutCapture out;
        QSignalSpy changes(controller()->nspProgress(), &CircularProgressView::percentChanged);
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        QTest::mouseClick(controller()->splitACopyButton(), Qt::LeftButton);
        for (int held = 1; held <= 2; ++held) {
            JobGate& gate = thirds[held - 1];
            QTRY_VERIFY2_WITH_TIMEOUT(gate.isHeld(), "the split never got to the next third",
                                      kJobTimeoutMs);
            QTRY_VERIFY2_WITH_TIMEOUT(
                controller()->nspProgress()->shownPercent().value_or(0) >= 30 * held,
                "the ring never told the figure the split is held at", kJobTimeoutMs);
            gate.open();
        }
        waitForTheJobToEnd();
        QVERIFY2(changes.size() > 1 && changes.size() <= 101,
                 qPrintable(QString::number(changes.size())));
    }

    // Names are shown as they are: no shell quoting, a line feed drawn as its picture,
    // never dropped, a right-to-left name kept apart from the title's own words.
    void namesAreShownPlainWithEveryCharacter()
    {
        struct Case {
            std::string name;
            QString shownName;
        };
        const Case cases[] = {
            {"Mario's Game", "Mario's Game"},
            {"line1\nline2", QString("line1") + QChar(0x240A) + "line2"},
            {"\u0644\u0639\u0628\u0629",
             QChar(0x2068) + QString("\u0644\u0639\u0628\u0629.nsp") + QChar(0x2069)},
        };
        for (const Case& c : cases) {
            fileSystem = std::make_unique<ChunkOnlyFileSystem>();
            showSmallWindow();
            TempDir dir;
            const std::string file = dir / (c.name + ".nsp");
            const std::string folder = dir / (c.name + "_split.nsp");
            const std::string bytes = patternBytes(kSmallFile);
            writeFile(file, bytes);
            StdoutCapture out;
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(file)})));
            StatusLineView* status = controller()->statusLabel();
            const QString shownFile = c.shownName.endsWith(QChar(0x2069)) ? c.shownName
                                                                          : c.shownName + ".nsp";
            QCOMPARE(loaded.window->windowTitle(), shownFile + " — Quorvel");
            QCOMPARE(status->shownLines().front(), visibleText(text(c.name + ".nsp")));
            QCOMPARE(status->toolTip(), text(file));

            QTest::mouseClick(controller()->splitInPlaceButton(), Qt::LeftButton);
            waitForTheJobToEnd();
            QCOMPARE(joinParts(folder, 4), bytes);
            QCOMPARE(controller()->detailLabel()->text(), "4 parts in " + text(folder));
            QCOMPARE(controller()->detailLabel()->shownLines().back(), visibleText(text(folder)));

            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(folder)})));
            QTest::mouseClick(controller()->splitInPlaceButton(), Qt::LeftButton);
            waitForTheJobToEnd();
            QCOMPARE(readFile(file), bytes);
            StatusLineView* detail = controller()->detailLabel();
            QCOMPARE(detail->text(), "Joined into " + text(file));
            QCOMPARE(detail->shownLines().back(), visibleText(text(file)));
            QVERIFY2(!detail->shownLines().join("").contains("'\\''") &&
                         !detail->shownLines().join("").contains("$'"),
                     qPrintable(detail->shownLines().join("|")));
            verifyEverythingInSight();
        }
    }

    // Focus is always on a shown control, on what is most likely next, which is the one
    // default button; Tab reaches the status line, whose path Ctrl+C copies.
    void focusFollowsTheNextStep()
    {
        TempDir dir;
        writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
        writeFile(dir / "Small.nsp", "x");
        const auto verifyFocusOn = [&](QWidget* expected) {
            QTRY_COMPARE(QApplication::focusWidget(), expected);
            QVERIFY(expected->isVisible() && expected->isEnabled());
            QList<QPushButton*> defaults;
            for (QPushButton* button : loaded.window->findChildren<QPushButton*>()) {
                if (button->isDefault())
                    defaults << button;
            }
            QCOMPARE(defaults.size(), qobject_cast<QPushButton*>(expected) ? 1 : 0);
            if (!defaults.isEmpty())
                QCOMPARE(defaults.front(), expected);
        };
        fileSystem = std::make_unique<ChunkOnlyFileSystem>();
        showWindow({S, kChunkSize, fileSystem.get(), {}, kChunkSize});
        StdoutCapture out;
        verifyFocusOn(controller()->dragDropView());
        // Opened with Ctrl+O: the command is next, and Enter no longer opens the dialog.
        desktop.nextChoice = text(dir / "Small.nsp");
        QTest::keyClick(loaded.window.get(), Qt::Key_O, Qt::ControlModifier);
        verifyFocusOn(controller()->splitACopyButton());
        // Refused: still on a shown command, which Enter runs.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        waitForTheJobToEnd();
        QCOMPARE(controller()->statusLabel()->text(), QString(messages::kUnderSplitSize));
        verifyFocusOn(controller()->splitACopyButton());

        // The status line is reached by Tab, and copies what it says.
        bool reached = false;
        for (int step = 0; step < 12 && !reached; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached = QApplication::focusWidget() == controller()->statusLabel();
        }
        QVERIFY(reached);
        QTest::keySequence(controller()->statusLabel(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString(messages::kUnderSplitSize));
        QCOMPARE(QAccessible::queryAccessibleInterface(controller()->statusLabel())->role(),
                 QAccessible::StaticText);

        // While a job runs, Cancel, which tells a screen reader its key; after the cancel,
        // the file's first command again.
        fileSystem = std::make_unique<ChunkOnlyFileSystem>();
        showSmallWindow();
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        verifyFocusOn(controller()->splitACopyButton());
        std::atomic<bool> held = false;
        holdUntilCancelled("Game.nsp", kSmallPart, held);
        QTest::keyClick(loaded.window.get(), Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(held, kJobTimeoutMs);
        verifyFocusOn(controller()->cancelButton());
        QAccessibleInterface* cancel = QAccessible::queryAccessibleInterface(
            controller()->cancelButton());
        QVERIFY(cancel && cancel->actionInterface());
        QCOMPARE(cancel->actionInterface()->keyBindingsForAction(
                     QAccessibleActionInterface::pressAction()),
                 QStringList{QKeySequence(Qt::Key_Escape).toString()});
        QTest::keyClick(loaded.window.get(), Qt::Key_Escape);
        waitForTheJobToEnd();
        QCOMPARE(controller()->statusLabel()->text(), QString(messages::kCopyCancelled));
        verifyFocusOn(controller()->splitACopyButton());
    }

    // The close question names the job that runs and what each answer does to it.
    void theCloseQuestionNamesTheJob()
    {
        struct Case {
            JobKind kind;
            QString text;
            QString cancelDoes;
        };
        const Case cases[] = {
            {JobKind::splitACopy, "Game.nsp is being split.", "removes the parts written"},
            {JobKind::splitInPlace, "Game.nsp is being split.", "Resume Split or Restore File"},
            {JobKind::resumeSplit, "The split of Game.nsp is resuming.", "at a safe point"},
            {JobKind::joinACopy, "Game.nsp is being joined.", "removes the file written"},
            {JobKind::joinInPlace, "Game.nsp is being joined.", "at a safe point"},
            {JobKind::compare, "Game.nsp is being compared with a file.", "changes nothing"},
        };
        for (const Case& c : cases) {
            const CloseQuestion question = closeQuestionFor(c.kind, "Game.nsp");
            QCOMPARE(question.text, c.text);
            QVERIFY2(question.informative.contains(c.cancelDoes), qPrintable(question.informative));
            QVERIFY(question.informative.contains("Quit When Done lets it finish"));
            QVERIFY(!question.informative.contains("whatever"));
        }
        // The window asks it of the job it runs.
        fileSystem = std::make_unique<ChunkOnlyFileSystem>();
        showSmallWindow();
        TempDir dir;
        writeFile(dir / "Game.nsp", patternBytes(kSmallFile));
        StdoutCapture out;
        std::atomic<bool> held = false;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        holdUntilCancelled("Game.nsp", kSmallPart, held);
        QTest::mouseClick(controller()->splitACopyButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(held, kJobTimeoutMs);
        QCOMPARE(controller()->closeQuestion().text, QString("Game.nsp is being split."));
        controller()->cancelJob();
        waitForTheJobToEnd();
    }

    // Compare's dialog is its own: titled for the folder, files only; a folder named in
    // it is entered, never the answer.
    void theRealCompareDialogTakesFilesOnly()
    {
        TempDir dir;
        writeSplitFolder(dir / "Game_split.nsp", patternBytes(kSmallFile));
        writeFile(dir / "Game.nsp", "x");
        QString title;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        QString entered;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (!name)
                return dialog ? dialog->reject() : void();
            title = dialog->windowTitle();
            mode = dialog->fileMode();
            name->setText("Game_split.nsp");
            QTest::keyClick(name, Qt::Key_Return);
            entered = dialog->directory().absolutePath();
            dialog->setDirectory(text(dir.path()));
            name->setText("Game.nsp");
            QTest::keyClick(name, Qt::Key_Return);
            if (dialog->isVisible())
                dialog->reject();
        });
        const std::optional<QString> chosen = chooseFileFor(loaded.window.get(), text(dir.path()),
                                                            text(dir / "Game_split.nsp"));
        QCOMPARE(title, QString("Compare Game_split.nsp with a File"));
        QCOMPARE(mode, QFileDialog::ExistingFile);
        QCOMPARE(entered, text(dir / "Game_split.nsp"));
        QCOMPARE(chosen, std::optional<QString>(text(dir / "Game.nsp")));
    }

    // A read-back so quick that the window first sees its phase in the job's last message:
    // the end is still what the status line says.
    void aVerifyFirstSeenAtTheEndLeavesTheEndSaid()
    {
        TempDir dir;
        readyAVerifiedSplitIn(dir);
        // Held at the last chunk, so that the window has told every part being written.
        const auto gate = holdAtCopy(static_cast<int>(kSmallFile / kSmallChunk) + 1);
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        QTest::mouseClick(controller()->splitACopyButton(), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(gate->isHeld(), "the split never reached its last chunk",
                                  kJobTimeoutMs);
        QTRY_VERIFY(controller()->progressLabel()->text().startsWith("Part 03 (4 of 4)"));
        // The rest of the job, its read-back included, runs while the window does nothing.
        gate->open();
        BackgroundThreads::shared().waitUntilIdle();
        waitForTheJobToEnd();
        QCOMPARE(controller()->statusLabel()->text(), QString(messages::kSplitCompleted));
        QCOMPARE(controller()->detailLabel()->text(),
                 "4 parts, each read back and verified, in " + text(dir / "Game_split.nsp"));
    }

    // Once every byte is written, the read-back is told as what it is: on the line under
    // the rings, in the title, on the status line and in the time left; the rings count it,
    // and the end says that the parts were verified.
    void verifyIsAPhaseOfItsOwn()
    {
        TempDir dir;
        readyAVerifiedSplitIn(dir);
        // Held inside the read-back of the last part, once the job has said it is there.
        std::atomic<bool> held = false;
        std::atomic<bool> release = false;
        ViewController* window = controller();
        fileSystem->afterRead = [&, window](const File& file, uint64_t, std::span<char>) {
            if (!file.path().ends_with("/03") || window->verifyingPart() != 4)
                return;
            held = true;
            for (int waited = 0; waited < 30000 && !release; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        QTest::mouseClick(controller()->splitACopyButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(held, kJobTimeoutMs);
        const QRegularExpression line(R"(^Verifying part 03 \(4 of 4\)( · .*)?$)");
        QTRY_VERIFY2_WITH_TIMEOUT(line.match(controller()->progressLabel()->text()).hasMatch(),
                                  qPrintable(controller()->progressLabel()->text()), kJobTimeoutMs);
        QCOMPARE(controller()->statusLabel()->text(),
                 QString("Verifying: what was written is read back from the disk or card and "
                         "compared, byte for byte."));
        QCOMPARE(controller()->partProgress()->caption(), QString("Part read back"));
        // Written whole, read back in part: the whole ring counts both halves, once its own
        // timer, not the line's, has looked again.
        const auto bothHalvesCounted = [&] {
            const std::optional<int> percent = controller()->nspProgress()->shownPercent();
            return percent && *percent >= 50 && *percent < 100;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(bothHalvesCounted(),
                                  "the whole ring never showed a figure of the read-back's half",
                                  kJobTimeoutMs);
        QTRY_COMPARE(loaded.window->windowTitle(),
                     QString("Verifying %1 % — Game.nsp — Quorvel")
                         .arg(*controller()->nspProgress()->shownPercent()));
        release = true;
        waitForTheJobToEnd();
        QCOMPARE(controller()->statusLabel()->text(), QString(messages::kSplitCompleted));
        QCOMPARE(controller()->detailLabel()->text(),
                 "4 parts, each read back and verified, in " + text(dir / "Game_split.nsp"));
        QCOMPARE(controller()->partProgress()->caption(), QString("Current part"));
        QVERIFY(sameContent({dir / "Game_split.nsp/00", dir / "Game_split.nsp/01",
                             dir / "Game_split.nsp/02", dir / "Game_split.nsp/03"},
                            dir / "Game.nsp"));
    }

    // Into a folder on an XFS volume, where the parts share the file's extents, so that the
    // read-back of every part is what takes the time. The copy takes no time at all: the job
    // is held before its first part until the window was seen at the job's start.
    void splitACopyToAChosenFolderVerified()
    {
        LoopVolume volume("xfs", uint64_t(20) << 30, "-q -f -m reflink=1");
        if (!volume.problem().empty())
            QSKIP(qPrintable(text("needs a loop-mounted volume: " + volume.problem())));
        TempDir dir(volume.path());
        QVERIFY(::mkdir((dir / "card").c_str(), 0755) == 0);
        makeSparseFile(dir / "Game.nsp", S + 1, {0, S - 1, S});
        fileSystem = std::make_unique<FaultyFileSystem>();
        showWindow({S, kChunkSize, fileSystem.get(), {}, kTransferSize});
        const auto gate = holdAtCreate("00");
        desktop.nextFolder = text(dir / "card");
        QTest::keyClick(controller()->verifyCheckBox(), Qt::Key_Space);
        StdoutCapture out;
        splitThroughTheWindow(controller()->splitACopyToButton(), dir / "Game.nsp", gate.get());
        const std::string folder = dir / "card/Game_split.nsp";
        QVERIFY(sameContent({folder + "/00", folder + "/01"}, dir / "Game.nsp"));
        const auto lines = out.lines();
        for (const char* line : {"Part 1 verified", "Part 2 verified"})
            QVERIFY2(std::find(lines.begin(), lines.end(), line) != lines.end(), line);
        QCOMPARE(listFolder(dir.path()), (std::vector<std::string>{"Game.nsp", "card"}));
    }
};

// Makes a main function with a QApplication that runs the test class. Because the class is
// declared in a .cpp file, the code that moc generates for its Q_OBJECT has to be included below,
// after the class.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
