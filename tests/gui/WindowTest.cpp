// The window as a user meets it: the real interface file, real widgets, real drops and
// clicks, real files, on Qt's offscreen platform.
#include "CircularProgressView.h"
#include "DropTargetView.h"
#include "LaunchWindow.h"
#include "QuitWhenIdle.h"
#include "engine/SplitConstants.h"
#include "platform/BackgroundQueue.h"
#include "platform/Error.h"
#include "support/Files.h"
#include "support/LoopVolume.h"
#include "support/StdoutCapture.h"
#include "support/TempDir.h"

#include <QDir>
#include <QMimeData>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

constexpr uint64_t S = kSplitSize;
constexpr int kJobTimeoutMs = 300000;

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
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint centre = view->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QDragMoveEvent move(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    const bool admitted = enter.isAccepted() && move.isAccepted();
    if (admitted) {
        QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
    }
    return admitted;
}

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    LoadedWindow loaded;
    // What the window remembers goes here, not into the user's settings.
    TempDir settingsDir;
    ViewController* controller() { return loaded.controller.get(); }

    void launch(const std::optional<QString>& file)
    {
        loaded = launchMainWindow(file);
        loaded.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(loaded.window.get()));
    }

    void verifyWaitingState(bool fileChosen)
    {
        QVERIFY(controller()->dragDropView()->isVisible());
        QVERIFY(controller()->nspProgress()->isHidden());
        QVERIFY(controller()->partProgress()->isHidden());
        QCOMPARE(controller()->splitACopyButton()->isEnabled(), fileChosen);
        QCOMPARE(controller()->splitACopyToButton()->isEnabled(), fileChosen);
        QCOMPARE(controller()->splitInPlaceButton()->isEnabled(), fileChosen);
    }
    void verifyWorkingState()
    {
        QVERIFY(controller()->dragDropView()->isHidden());
        QVERIFY(controller()->nspProgress()->isVisible());
        QVERIFY(controller()->partProgress()->isVisible());
        QVERIFY(!controller()->splitACopyButton()->isEnabled());
        QVERIFY(!controller()->splitACopyToButton()->isEnabled());
        QVERIFY(!controller()->splitInPlaceButton()->isEnabled());
    }
    // Drops the file, clicks the button and checks the working state before any message
    // of the job can have run, then waits for the job's end.
    void splitThroughTheWindow(QPushButton* button, const std::string& path)
    {
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(path)})));
        QTest::mouseClick(button, Qt::LeftButton);
        verifyWorkingState();
        QCOMPARE(controller()->statusLabel()->text(), text(path));
        QTRY_COMPARE_WITH_TIMEOUT(controller()->statusLabel()->text(), QString("NSP split completed!"),
                                  kJobTimeoutMs);
        verifyWaitingState(false);
        QCOMPARE(controller()->filePath(), std::string());
    }

private slots:
    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, text(settingsDir.path()));
    }
    void init() { launch(std::nullopt); }
    void cleanup()
    {
        BackgroundQueue::shared().waitUntilIdle();
        QCoreApplication::processEvents();
        loaded = {};
    }

    void startsWaitingForAFile()
    {
        verifyWaitingState(false);
        QCOMPARE(controller()->filePath(), std::string());
        QCOMPARE(controller()->partProgressValue().totalUnitCount(), int64_t(0xFFFF0000));
        QCOMPARE(controller()->nspProgressValue().totalUnitCount(), int64_t(1));
        QCOMPARE(controller()->splitSize(), uint64_t(0xFFFF0000));
        QCOMPARE(controller()->chunkSize(), int64_t(0x8000));
        QVERIFY(controller()->startTime() <= std::chrono::system_clock::now());
        QCOMPARE(controller()->dragDropView()->acceptedExtensions(), QStringList{"nsp"});
        QCOMPARE(controller()->nspProgress()->progress(), controller()->nspProgressObject());
        QCOMPARE(controller()->partProgress()->progress(), controller()->partProgressObject());
        QVERIFY(loaded.window->minimumSize().width() >= 400);
        QVERIFY(!loaded.window->windowTitle().isEmpty());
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
                                .withUserMessage("Part 01 could not be written: No space left on device.");
        const Case cases[] = {
            {[&] { controller()->showStatus(std::string(300, 'x')); }, QString(300, 'x'), std::string(300, 'x')},
            {[&] { controller()->showStatus("Output file open failed"); }, "Output file open failed",
             "Output file open failed"},
            {[&] { controller()->showError(error); }, text(error.localizedDescription()), error.description()},
            {[&] { controller()->showOutputFileFailure("/media/usb/Game_split.nsp", "07"); },
             "could not create output file at path: /media/usb/Game_split.nsp/07",
             "could not create output file at path: /media/usb/Game_split.nsp/07"},
            {[&] { controller()->showWritingPart(1, 1); }, "Writing part 1/1", "Writing part 1/1"},
            {[&] { controller()->showWritingPart(12, 140); }, "Writing part 12/140", "Writing part 12/140"},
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
        writeFile(dir / "Second.NSP", std::string(777, 'b'));
        for (const auto& [name, size] : {std::pair{"First.nsp", 12345}, std::pair{"Second.NSP", 777}}) {
            StdoutCapture out;
            QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / name)})));
            QCOMPARE(controller()->filePath(), dir / name);
            QCOMPARE(controller()->statusLabel()->text(), text(dir / name));
            QCOMPARE(controller()->nspProgressValue().totalUnitCount(), int64_t(size));
            QCOMPARE(out.lines().back(), dir / name);
            verifyWaitingState(true);
        }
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
        QVERIFY(::symlink((dir / "Game.nsp").c_str(), (dir / "Link.NSP").c_str()) == 0);
        QVERIFY(::symlink((dir / "Notes.txt").c_str(), (dir / "Notes.nsp").c_str()) == 0);
        QVERIFY(::mkdir((dir / "Folder.nsp").c_str(), 0755) == 0);
        QVERIFY(::mkfifo((dir / "Pipe.nsp").c_str(), 0644) == 0);
        const QString before = QDir::currentPath();
        const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
        QVERIFY(QDir::setCurrent(text(dir.path())));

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
            {"Folder.nsp", {}, "'Folder.nsp' is a folder, not an .nsp file."},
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
            QCOMPARE(controller()->nspProgressValue().totalUnitCount(), int64_t(c.chosen.empty() ? 1 : 4321));
            verifyWaitingState(!c.chosen.empty());
        }
    }

    void aFileWhoseSizeCannotBeReadIsStillChosen()
    {
        TempDir dir;
        StdoutCapture out;
        controller()->fileDropped(controller()->dragDropView(), QUrl::fromLocalFile(text(dir / "Gone.nsp")));
        const auto lines = out.lines();
        QCOMPARE(lines.size(), size_t(2));
        QVERIFY(lines[0].rfind("Error: ", 0) == 0);
        QCOMPARE(lines[1], dir / "Gone.nsp");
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
        QCOMPARE(controller()->filePath(), dir / "Real.nsp");
    }

    void dragsThatCannotBeSplitAreRefused()
    {
        TempDir dir;
        writeFile(dir / "A.nsp", "a");
        writeFile(dir / "B.nsp", "b");
        writeFile(dir / "Notes.txt", "t");
        QVERIFY(::mkdir((dir / "Folder.nsp").c_str(), 0755) == 0);
        QVERIFY(::mkfifo((dir / "Pipe.nsp").c_str(), 0644) == 0);
        const QList<QList<QUrl>> refused = {
            fileUrls({text(dir / "A.nsp"), text(dir / "B.nsp")}),
            fileUrls({text(dir / "Notes.txt")}),
            fileUrls({text(dir / "Folder.nsp")}),
            fileUrls({text(dir / "Pipe.nsp")}),
            {QUrl("https://example.invalid/Game.nsp")},
            {},
        };
        for (const auto& urls : refused) {
            QVERIFY2(!dragAndDrop(controller()->dragDropView(), urls), qPrintable(urls.isEmpty() ? "" : urls[0].toString()));
            QCOMPARE(controller()->filePath(), std::string());
            QVERIFY(!controller()->dragDropView()->isHovering());
            verifyWaitingState(false);
        }
    }

    void splitInPlaceFromDropToCompletion()
    {
        TempDir dir;
        if (freeBytesAt(dir.path()) < (1u << 30))
            QSKIP("needs 1 GiB free");
        makeSparseFile(dir / "Game.nsp", S + 1, {0, S - 1, S});
        makeSparseFile(dir / "reference", S + 1, {0, S - 1, S});
        StdoutCapture out;
        splitThroughTheWindow(controller()->splitInPlaceButton(), dir / "Game.nsp");
        QVERIFY(!exists(dir / "Game.nsp"));
        QVERIFY(sameContent({dir / "Game_split.nsp/00", dir / "Game_split.nsp/01"}, dir / "reference"));
    }

    void splitACopyFromDropToCompletion()
    {
        TempDir dir;
        const uint64_t needed = 2 * (S + 1) + (256 << 20);
        if (freeBytesAt(dir.path()) < needed)
            QSKIP(qPrintable(QString("needs %1 bytes free in %2").arg(needed).arg(text(dir.path()))));
        makeSparseFile(dir / "Game.nsp", S + 1, {0, S - 1, S});
        StdoutCapture out;
        splitThroughTheWindow(controller()->splitACopyButton(), dir / "Game.nsp");
        QVERIFY(sameContent({dir / "Game_split.nsp/00", dir / "Game_split.nsp/01"}, dir / "Game.nsp"));
    }

    void aCommandWithNoFileChosenStaysWorkingWithTheJobsMessage()
    {
        TempDir dir;
        writeFile(dir / "Game.nsp", "x");
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        controller()->filesDropped(controller()->dragDropView(), {});
        QTest::mouseClick(controller()->splitACopyButton(), Qt::LeftButton);
        verifyWorkingState();
        QTRY_COMPARE_WITH_TIMEOUT(controller()->statusLabel()->text(),
                                  QString("This NSP is under 4GiB and does not need to be split."), 10000);
        BackgroundQueue::shared().waitUntilIdle();
        QCoreApplication::processEvents();
        verifyWorkingState();
        const auto lines = out.lines();
        QVERIFY(std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                    return l.rfind("Error: ", 0) == 0;
                }) != lines.end());
    }

    void theRingFollowsItsProgressAndSurvivesAnyTotal()
    {
        CircularProgressView* ring = controller()->nspProgress();
        ring->show();
        QVERIFY(ring->isFollowing());
        Progress& progress = controller()->nspProgressValue();
        progress.setTotalUnitCount(1000);
        progress.setCompletedUnitCount(250);
        QTRY_COMPARE(ring->centreText(), QString("25 %"));
        for (int64_t total : {int64_t(0), int64_t(-4294901759)}) {
            progress.setTotalUnitCount(total);
            QTRY_VERIFY(!ring->shownFraction().has_value());
            ring->grab();
        }
        ring->hide();
        QVERIFY(!ring->isFollowing());
    }

    void closingTheWindowWaitsForTheJob()
    {
        TempDir dir;
        if (freeBytesAt(dir.path()) < S + (256u << 20))
            QSKIP("needs one part's worth of space free");
        const std::vector<uint64_t> markers = {0, S - 1, S, 2 * S + 4};
        makeSparseFile(dir / "Game.nsp", 2 * S + 5, markers);
        makeSparseFile(dir / "reference", 2 * S + 5, markers);
        int quits = 0;
        QuitWhenIdle policy(loaded.window.get(), BackgroundQueue::shared(), [&] { ++quits; });
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        QTest::mouseClick(controller()->splitInPlaceButton(), Qt::LeftButton);
        loaded.window->close();
        QCoreApplication::processEvents();
        QCOMPARE(quits, 0);
        QTRY_COMPARE_WITH_TIMEOUT(quits, 1, kJobTimeoutMs);
        QCOMPARE(out.lines().back(), std::string("NSP split completed!"));
        QVERIFY(sameContent({dir / "Game_split.nsp/00", dir / "Game_split.nsp/01", dir / "Game_split.nsp/02"},
                            dir / "reference"));
    }

    void theVerifyChoiceIsRememberedBetweenRuns()
    {
        QVERIFY(!controller()->verifyCheckBox()->isChecked());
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
        makeSparseFile(dir / "Game.nsp", S + 1, {0, S});
        int asked = 0;
        controller()->setFolderChooser([&](QWidget*) {
            ++asked;
            return QString();
        });
        StdoutCapture out;
        QVERIFY(dragAndDrop(controller()->dragDropView(), fileUrls({text(dir / "Game.nsp")})));
        QTest::mouseClick(controller()->splitACopyToButton(), Qt::LeftButton);
        QCOMPARE(asked, 1);
        verifyWaitingState(true);
        QVERIFY(controller()->splitACopyToButton()->isEnabled());
        QCOMPARE(controller()->filePath(), dir / "Game.nsp");
        QCOMPARE(listFolder(dir.path()), std::vector<std::string>{"Game.nsp"});
    }

    // Into a folder on an XFS volume, where the parts share the file's extents, so that the
    // read-back of every part is what takes the time.
    void splitACopyToAChosenFolderVerified()
    {
        LoopVolume volume("xfs", uint64_t(20) << 30, "-q -f -m reflink=1");
        if (!volume.problem().empty())
            QSKIP(qPrintable(text("needs a loop-mounted volume: " + volume.problem())));
        TempDir dir(volume.path());
        QVERIFY(::mkdir((dir / "card").c_str(), 0755) == 0);
        makeSparseFile(dir / "Game.nsp", S + 1, {0, S - 1, S});
        controller()->setFolderChooser([&](QWidget*) { return text(dir / "card"); });
        QTest::keyClick(controller()->verifyCheckBox(), Qt::Key_Space);
        StdoutCapture out;
        splitThroughTheWindow(controller()->splitACopyToButton(), dir / "Game.nsp");
        const std::string folder = dir / "card/Game_split.nsp";
        QVERIFY(sameContent({folder + "/00", folder + "/01"}, dir / "Game.nsp"));
        const auto lines = out.lines();
        for (const char* line : {"Part 1 verified", "Part 2 verified"})
            QVERIFY2(std::find(lines.begin(), lines.end(), line) != lines.end(), line);
        QCOMPARE(listFolder(dir.path()), (std::vector<std::string>{"Game.nsp", "card"}));
    }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
