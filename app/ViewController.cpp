#include "ViewController.h"

#include "JobWords.h"
#include "VisibleText.h"
#include "WindowSentences.h"
#include "engine/FileServices.h"
#include "engine/InputName.h"
#include "engine/JobDescription.h"
#include "engine/JobRunner.h"
#include "engine/Messages.h"
#include "engine/OutputLayout.h"
#include "engine/UserMessages.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWindow>
#include <filesystem>

namespace quorvel {
namespace {

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The name as a title shows it: visible, and kept apart from the title's own words.
QString nameOf(const std::string& path)
{
    return isolated(visibleText(QFileInfo(QString::fromStdString(path)).fileName()));
}

// The jobs that read back every byte they wrote, so that their read-back is half the work.
bool readsEverythingBack(const JobRequest& request)
{
    return request.verify &&
           (request.kind == JobKind::splitACopy || request.kind == JobKind::joinACopy);
}

}  // namespace

ViewController::ViewController(uint64_t splitSize, int64_t chunkSize, int64_t transferSize,
                               FileSystem& fileSystem, DesktopSeams seams)
    : startTime_(std::chrono::system_clock::now()), splitSize_(splitSize), chunkSize_(chunkSize),
      transferSize_(transferSize), fileSystem_(fileSystem), seams_(std::move(seams)),
      partProgressValue_(Progress::withTotalUnitCount(static_cast<int64_t>(splitSize))),
      nspProgressValue_(Progress::withTotalUnitCount(1)), views_(*this),
      chosen_(*this, fileSystem, splitSize, buttons_, detail_),
      jobEnd_(statusLabel_, chosen_, detail_)
{
}

void ViewController::viewDidLoad()
{
    std::weak_ptr<ViewController> weak = shared_from_this();
    if (dragDropView_) {
        dragDropView_.get()->setDelegate(std::weak_ptr<DropTargetDelegate>(shared_from_this()));
        dragDropView_.get()->setFileSystem(fileSystem_);
        dragDropView_.get()->setAcceptedExtensions({QString::fromLatin1(
            kInputExtension.data(), static_cast<int>(kInputExtension.size()))});
    }
    // The title's percentage is the ring's, as it changes.
    views_.load(
        window_.get(), nspProgressValue_, partProgressValue_,
        [weak] {
            if (auto strong = weak.lock())
                strong->refreshProgressLine();
        },
        [weak] {
            if (auto strong = weak.lock())
                strong->refreshTitle();
        });
    if (QWidget* window = window_.get()) {
        windowTitle_ = window->windowTitle();
        // Back from the file manager, a name moved out of Restore File's way frees it.
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, window, [weak] {
            if (auto strong = weak.lock())
                strong->recheckRestore();
        });
    }
    buttons_.load(window_.get());
    buttons_.show(Commands::splits);
    detail_.show(QString(), false);
    chosen_.load();
    chosen_.setCommandsEnabled(false);
    views_.setHidden(true);
    // Enter opens the dialog from the start, before anything was clicked.
    focusNextStep();
}

// Whatever the user chooses, by drop or by dialog, arrives here.
void ViewController::fileDropped(DropTargetView*, const QUrl& url)
{
    chosen_.take(url.toLocalFile().toStdString());
    refreshTitle();
    focusNextStep();
}

void ViewController::offerStoppedFolder()
{
    if (jobRunning_ || !chosen_.offerStoppedFolder())
        return;
    refreshTitle();
    focusNextStep();
}

void ViewController::openPath(const QString& path)
{
    if (jobRunning_ || !dragDropView_)
        return;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (const std::optional<QUrl> item = dragDropView_.get()->admissibleItem({url}))
        fileDropped(dragDropView_.get(), *item);
    else
        showStatus(chosen_.probe().notTaken(path.toStdString()));
}

void ViewController::openFileClicked(QObject*)
{
    if (jobRunning_ || !seams_.chooseFile)
        return;
    if (const std::optional<QString> chosen = seams_.chooseFile(window_.get(),
                                                                chosen_.lastFolder()))
        openPath(*chosen);
}

void ViewController::splitACopyButtonClicked(QObject*)
{
    if (!chosen_.folder())
        startCopy({});
    else if (chosen_.folder()->state == SplitFolderState::complete)
        startJob(JobKind::joinACopy);
    else
        startJob(JobKind::resumeSplit);
}

// For a complete folder the same button joins a copy into the folder chosen.
void ViewController::splitACopyToButtonClicked(QObject*)
{
    const bool joins = chosen_.folder() && buttons_.commands() == Commands::joins;
    if (jobRunning_ || (chosen_.folder() && !joins) || !seams_.chooseFolder)
        return;
    const QString chosen = seams_.chooseFolder(
        window_.get(), joins ? QObject::tr("Join a Copy To") : QObject::tr("Split a Copy To"));
    if (chosen.isEmpty())
        return;
    // The engine takes a folder with its links resolved; one that is gone keeps its name,
    // so that the job says so.
    const std::string destination = chosen_.probe().resolvedOrAsGiven(chosen.toStdString());
    if (joins)
        startJob(JobKind::joinACopy, {}, destination);
    else
        startCopy(destination);
}

void ViewController::startCopy(const std::string& folder)
{
    const std::string outputFolder =
        folder.empty()
            ? std::string()
            : folder + "/" +
                  std::filesystem::path(outputFolderPath(chosen_.filePath())).filename().string();
    startJob(JobKind::splitACopy, outputFolder, folder);
}

// Also for an interrupted folder: a join in place restores the file from any state.
void ViewController::splitInPlaceButtonClicked(QObject*)
{
    if (chosen_.folder())
        startJob(JobKind::joinInPlace);
    else
        startJob(JobKind::splitInPlace);
}

void ViewController::addedJobTriggered(JobKind kind)
{
    const std::optional<SplitFolder>& folder = chosen_.folder();
    if (jobRunning_ || !folder || folder->state != SplitFolderState::complete ||
        !seams_.chooseFileFor)
        return;
    if (const std::optional<QString> chosen = seams_.chooseFileFor(
            window_.get(), text(parentFolder(folder->path)), text(folder->path)))
        startJob(kind, {}, {}, chosen->toStdString());
}

void ViewController::showInFolderButtonClicked(QObject*)
{
    if (outputFolder_.isEmpty() || !seams_.showFolder)
        return;
    // The file manager would say nothing, or open somewhere else.
    if (!chosen_.probe().isFolder(outputFolder_.toStdString())) {
        setDetail(sentences::folderIsGone(outputFolder_), false);
        focusNextStep();
        return;
    }
    seams_.showFolder(QUrl::fromLocalFile(outputFolder_));
}

void ViewController::cancelJob()
{
    if (!jobRunning_)
        return;
    cancellation().cancel();
    views_.cancelling(statusLabel_.get());
}

void ViewController::willQuitWhenDone()
{
    if (!jobRunning_)
        return;
    setDetail(sentences::quitWhenDone(jobWords::noun(jobKind_)), false);
}

CloseQuestion ViewController::closeQuestion() const
{
    return closeQuestionFor(jobKind_, nameOf(jobPath_));
}

void ViewController::startJob(JobKind kind, const std::string& outputFolder,
                              const std::string& destination, const std::string& givenFile)
{
    if (jobRunning_)
        return;
    jobRunning_ = true;
    jobKind_ = kind;
    const std::optional<SplitFolder>& folder = chosen_.folder();
    jobPath_ = chosen_.path();
    jobRestores_ = kind == JobKind::joinInPlace && folder &&
                   folder->state == SplitFolderState::interrupted;
    outputFolder_ = !outputFolder.empty() ? text(outputFolder)
                    : isFolderJob()       ? text(jobPath_)
                    : jobPath_.empty()    ? QString()
                                          : text(outputFolderPath(jobPath_));

    const JobRequest request{kind, jobPath_, destination, buttons_.verifying(), givenFile};
    views_.begin(readsEverythingBack(request));
    if (auto started = quorvel::startJob(request, shared_from_this()); !started) {
        showError(messages::jobNotStarted(started.error()));
        return;
    }
    // Cancel takes the focus first, so that it does not pass through the controls that
    // are hidden or disabled next.
    views_.offerCancel();
    focusNextStep();
    dragDropView_.setHidden(true);
    setDetail(QString(), false);
    setCommandsEnabled(false);
    openAction_.setEnabled(false);
    buttons_.setJobActionsEnabled(false);
    std::weak_ptr<ViewController> weak = shared_from_this();
    views_.follow([weak]() -> std::optional<double> {
        auto strong = weak.lock();
        return strong ? strong->wholeJobFraction() : std::nullopt;
    });
    // What runs is told for the jobs of a folder; the two splits tell it themselves.
    if (const QString running = jobWords::running(kind, text(jobPath_), text(givenFile));
        !running.isEmpty())
        statusLabel_.setText(running);
    // Nothing to change while a job runs; a split in place reads nothing back.
    buttons_.verify.setEnabled(false);
    if (kind == JobKind::splitInPlace || kind == JobKind::resumeSplit)
        buttons_.verify.setHidden(true);
    refreshProgressLine();
}

void ViewController::jobEnded(const JobOutcome& outcome)
{
    jobRunning_ = false;
    views_.end();
    openAction_.setEnabled(true);
    buttons_.verify.setEnabled(true);
    buttons_.show(buttons_.commands());
    // A job the window adds told what ran until now; its last word is shown at its end.
    if (isFolderJob())
        statusLabel_.setText(text(outcome.message));
    const QString status = statusLabel_ ? statusLabel_.get()->text() : text(outcome.message);
    if (describe(jobKind_).writesNothing) {
        // Nothing was changed: the folder stays chosen, whatever the comparison found.
        views_.setHidden(true);
        dragDropView_.setHidden(false);
        setDetail(QString(), false);
        setCommandsEnabled(true);
        notifyIfInactive(status, text(outcome.request.givenFile));
    } else if (outcome.end == JobEnd::completed) {
        const JobEndView::Made made = jobEnd_.showCompleted(endedJob(), outcome);
        outputFolder_ = made.outputFolder;
        notifyIfInactive(status, made.detail.whole());
    } else {
        views_.setHidden(true);
        dragDropView_.setHidden(false);
        jobEnd_.returnToWaitingAfterFailure(endedJob(), outcome);
        notifyIfInactive(sentences::didNotComplete(jobWords::noun(jobKind_)), status);
    }
    refreshTitle();
    focusNextStep();
}

void ViewController::refreshProgressLine()
{
    if (views_.refreshLine())
        statusLabel_.setText(sentences::verifying());
    refreshTitle();
}

void ViewController::refreshTitle()
{
    if (!window_)
        return;
    const std::string chosen = jobRunning_ ? jobPath_ : chosen_.path();
    const QString title = chosen.empty()
                              ? windowTitle_
                              : QStringLiteral("%1 — %2").arg(nameOf(chosen), windowTitle_);
    window_.get()->setWindowTitle(jobRunning_ ? views_.withPercent(title) : title);
}

void ViewController::showWritingPart(int64_t partNumber, int64_t numberOfParts)
{
    ReportingHost::showWritingPart(partNumber, numberOfParts);
    if (jobRunning_ && views_.isVerifying())
        statusLabel_.setText(sentences::verifying());
}

void ViewController::displayStatus(const std::string& message)
{
    // A job tells a new part before it posts of it: the line under the rings follows at
    // once, not only at the timer's next tick; so does a read-back that began meanwhile.
    // First, so that a phase first seen at the job's last message never covers it.
    if (jobRunning_)
        refreshProgressLine();
    // While a job the window adds runs, the status line tells what runs, and its own
    // account of parts goes to the terminal only.
    if (!(jobRunning_ && isFolderJob()))
        statusLabel_.setText(text(message));
}

// The engine's word that the job completed, also when it is given outside a job: nothing
// is chosen any more, and the window waits for the next file.
void ViewController::didCompleteSplit()
{
    views_.setHidden(true);
    dragDropView_.setHidden(false);
    chosen_.forget();
    setCommandsEnabled(false);
}

void ViewController::notifyIfInactive(const QString& summary, const QString& body)
{
    if (window_ && !window_.get()->isActiveWindow() && seams_.notify)
        seams_.notify(summary, body);
}

// Focus goes to what the user most likely does next, which is also the one default
// action: the running job's Cancel, the first command of what is chosen, or else the drop
// area, where Enter opens the file dialog.
void ViewController::focusNextStep()
{
    QWidget* next = nullptr;
    const auto usable = [](QWidget* widget) {
        return widget && !widget->isHidden() && widget->isEnabled();
    };
    if (jobRunning_ && usable(views_.cancel.get()))
        next = views_.cancel.get();
    else if (!jobRunning_ && usable(buttons_.first.get()))
        next = buttons_.first.get();
    else if (!jobRunning_ && usable(dragDropView_.get()))
        next = dragDropView_.get();
    else if (usable(statusLabel_.get()))
        next = statusLabel_.get();
    for (const Control<QPushButton>* button : {&buttons_.first, &buttons_.copyTo, &buttons_.second,
                                               &detail_.showInFolder, &views_.cancel}) {
        button->ifThere([next](QPushButton& shown) { shown.setDefault(&shown == next); });
    }
    if (next)
        next->setFocus(Qt::OtherFocusReason);
}

}  // namespace quorvel
