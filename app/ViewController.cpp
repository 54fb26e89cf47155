#include "ViewController.h"

#include "JobEndWords.h"
#include "JobWords.h"
#include "VisibleText.h"
#include "WindowSentences.h"
#include "WindowSettings.h"
#include "engine/FileServices.h"
#include "engine/InputName.h"
#include "engine/JobDescription.h"
#include "engine/JobRunner.h"
#include "engine/Messages.h"
#include "engine/OutputLayout.h"
#include "engine/UserMessages.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWindow>
#include <filesystem>

namespace quorvel {
namespace {

// The line under the rings and the title change a few times a second: as often as the
// terminal's line, and often enough to read.
constexpr int kProgressLineIntervalMs = 250;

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
      transferSize_(transferSize), fileSystem_(fileSystem), probe_(fileSystem, splitSize),
      seams_(std::move(seams)),
      partProgressValue_(Progress::withTotalUnitCount(static_cast<int64_t>(splitSize))),
      nspProgressValue_(Progress::withTotalUnitCount(1))
{
}

std::string ViewController::filePath() const
{
    std::lock_guard lock(filePathMutex_);
    return filePath_;
}

void ViewController::setFilePath(std::string path)
{
    std::lock_guard lock(filePathMutex_);
    filePath_ = std::move(path);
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
    if (partProgress_) {
        partProgress_.get()->setProgress(partProgressValue_);
        partCaption_ = partProgress_.get()->caption();
    }
    if (CircularProgressView* ring = nspProgress_.get()) {
        ring->setProgress(nspProgressValue_);
        // The title's percentage is the ring's, as it changes.
        QObject::connect(ring, &CircularProgressView::percentChanged, ring, [weak] {
            if (auto strong = weak.lock())
                strong->refreshTitle();
        });
    }
    if (QWidget* window = window_.get()) {
        windowTitle_ = window->windowTitle();
        progressTimer_ = new QTimer(window);
        progressTimer_.get()->setInterval(kProgressLineIntervalMs);
        QObject::connect(progressTimer_.get(), &QTimer::timeout, window, [weak] {
            if (auto strong = weak.lock())
                strong->refreshProgressLine();
        });
        // Back from the file manager, a name moved out of Restore File's way frees it.
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, window, [weak] {
            if (auto strong = weak.lock())
                strong->recheckRestore();
        });
    }
    if (QPushButton* cancel = cancelButton_.get()) {
        cancel->setHidden(true);
        CommandKeys::setCancelTitle(*cancel, cancel->text());
    }
    buttons_.load(window_.get());
    setCommands(Commands::splits);
    setDetail(QString(), false);
    if (statusLabel_)
        waitingText_ = statusLabel_.get()->text();
    setCommandsEnabled(false);
    setProgressViewsHidden(true);
    // Enter opens the dialog from the start, before anything was clicked.
    focusNextStep();
}

// Whatever the user chooses, by drop or by dialog, arrives here.
void ViewController::fileDropped(DropTargetView*, const QUrl& url)
{
    const std::string chosen = url.toLocalFile().toStdString();
    if (std::optional<SplitFolder> folder = probe_.splitFolderAt(chosen)) {
        chooseFolder(std::move(*folder));
        return;
    }
    forgetFolder();
    setFilePath(chosen);
    const std::string path = filePath();
    setDetail(QString(), false);
    setCommandsEnabled(true);
    const uint64_t size = sizeOfFile(*this, path);
    // The status line holds the path; it is laid out as the file, its size beside it.
    statusLabel_.ifThere([&](StatusLineView& line) {
        line.setItemText(text(path), text(path), sentences::sizeText(size));
    });
    // Until a job measures the file again and sets its own total.
    nspProgressValue_->setTotalUnitCount(static_cast<int64_t>(size));
    windowSettings::rememberFolderOf(path);
    refreshTitle();
    printLine(path);
    focusNextStep();
}

void ViewController::filesDropped(DropTargetView*, const QList<QUrl>&)
{
    setFilePath({});
    forgetFolder();
}

void ViewController::chooseFileRequested(DropTargetView* view)
{
    openFileClicked(view);
}

void ViewController::dropRefused(DropTargetView*, DropRefusal refusal, const QString& path)
{
    QString reason = refusal == DropRefusal::severalItems
                         ? sentences::oneAtATime()
                         : sentences::onlyNspFilesAndSplitFolders();
    if (refusal == DropRefusal::folderNotTaken) {
        if (const std::string why = folderRefusal(path.toStdString()); !why.empty())
            reason = sentences::notASplitFolder(QFileInfo(path).fileName(), text(why));
    }
    // Said on the detail line, under what is chosen; with nothing chosen, under the
    // window's waiting line rather than under the last job's end, whose Show in Folder goes.
    if (filePath().empty() && !folder_)
        statusLabel_.setText(waitingText_);
    setDetail(reason, false);
}

bool ViewController::admitsFolder(const QString& path)
{
    return probe_.splitFolderAt(path.toStdString()).has_value();
}

std::string ViewController::folderRefusal(const std::string& path)
{
    return probe_.folderRefusal(path);
}

void ViewController::offerStoppedFolder()
{
    const QString stopped = windowSettings::stoppedFolder();
    if (stopped.isEmpty() || jobRunning_)
        return;
    Result<SplitFolder> folder = probe_.folderAt(stopped.toStdString());
    if (!folder || folder->state != SplitFolderState::interrupted) {
        // Finished or undone elsewhere, or gone: nothing is left to offer.
        windowSettings::forgetStoppedFolder();
        return;
    }
    statusLabel_.setText(sentences::wasStopped(*folder));
    chooseFolder(std::move(*folder), true);
    setDetail(sentences::whatWasLeft(*folder_, restoreBlockedBy_), false);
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
        showStatus(probe_.notTaken(path.toStdString()));
}

void ViewController::openFileClicked(QObject*)
{
    if (jobRunning_ || !seams_.chooseFile)
        return;
    if (const std::optional<QString> chosen = seams_.chooseFile(window_.get(), lastFolder()))
        openPath(*chosen);
}

QString ViewController::lastFolder() const
{
    const QString folder = windowSettings::lastFolder();
    return !folder.isEmpty() && probe_.isFolder(folder.toStdString()) ? folder : QDir::homePath();
}

void ViewController::splitACopyButtonClicked(QObject*)
{
    if (!folder_)
        startCopy({});
    else if (folder_->state == SplitFolderState::complete)
        startJob(JobKind::joinACopy);
    else
        startJob(JobKind::resumeSplit);
}

// For a complete folder the same button joins a copy into the folder chosen.
void ViewController::splitACopyToButtonClicked(QObject*)
{
    const bool joins = folder_ && buttons_.commands() == Commands::joins;
    if (jobRunning_ || (folder_ && !joins) || !seams_.chooseFolder)
        return;
    const QString chosen = seams_.chooseFolder(
        window_.get(), joins ? QObject::tr("Join a Copy To") : QObject::tr("Split a Copy To"));
    if (chosen.isEmpty())
        return;
    // The engine takes a folder with its links resolved; one that is gone keeps its name,
    // so that the job says so.
    const std::string destination = probe_.resolvedOrAsGiven(chosen.toStdString());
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
                  std::filesystem::path(outputFolderPath(filePath())).filename().string();
    startJob(JobKind::splitACopy, outputFolder, folder);
}

// Also for an interrupted folder: a join in place restores the file from any state.
void ViewController::splitInPlaceButtonClicked(QObject*)
{
    if (folder_)
        startJob(JobKind::joinInPlace);
    else
        startJob(JobKind::splitInPlace);
}

void ViewController::addedJobTriggered(JobKind kind)
{
    if (jobRunning_ || !folder_ || folder_->state != SplitFolderState::complete ||
        !seams_.chooseFileFor)
        return;
    if (const std::optional<QString> chosen = seams_.chooseFileFor(
            window_.get(), text(parentFolder(folder_->path)), text(folder_->path)))
        startJob(kind, {}, {}, chosen->toStdString());
}

void ViewController::cancelButtonClicked(QObject*)
{
    cancelJob();
}

void ViewController::showInFolderButtonClicked(QObject*)
{
    if (outputFolder_.isEmpty() || !seams_.showFolder)
        return;
    // The file manager would say nothing, or open somewhere else.
    if (!probe_.isFolder(outputFolder_.toStdString())) {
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
    if (QPushButton* cancel = cancelButton_.get()) {
        // Kept on a shown line while the job stops, not on a disabled button.
        if (cancel->hasFocus() && statusLabel_)
            statusLabel_.get()->setFocus();
        cancel->setEnabled(false);
        CommandKeys::setCancelTitle(*cancel, QObject::tr("Cancelling…"));
    }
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
    jobPath_ = folder_ ? folder_->path : filePath();
    jobRestores_ = kind == JobKind::joinInPlace && folder_ &&
                   folder_->state == SplitFolderState::interrupted;
    joinedFile_.clear();
    outputFolder_ = !outputFolder.empty() ? text(outputFolder)
                    : isFolderJob()       ? text(jobPath_)
                    : jobPath_.empty()    ? QString()
                                          : text(outputFolderPath(jobPath_));

    const JobRequest request{kind, jobPath_, destination, buttons_.verifying(), givenFile};
    progressLine_.begin(std::chrono::steady_clock::now(), readsEverythingBack(request));
    if (auto started = quorvel::startJob(request, shared_from_this()); !started) {
        showError(messages::jobNotStarted(started.error()));
        return;
    }
    // Cancel takes the focus first, so that it does not pass through the controls that
    // are hidden or disabled next.
    if (QPushButton* cancel = cancelButton_.get()) {
        CommandKeys::setCancelTitle(*cancel, QObject::tr("Cancel"));
        cancel->setEnabled(true);
        cancel->setHidden(false);
    }
    focusNextStep();
    dragDropView_.setHidden(true);
    setDetail(QString(), false);
    setProgressViewsHidden(false);
    setCommandsEnabled(false);
    openAction_.setEnabled(false);
    buttons_.setJobActionsEnabled(false);
    if (nspProgress_ && progressLine_.readsEverythingBack()) {
        std::weak_ptr<ViewController> weak = shared_from_this();
        nspProgress_.get()->setFractionSource([weak]() -> std::optional<double> {
            auto strong = weak.lock();
            return strong ? strong->wholeJobFraction() : std::nullopt;
        });
    }
    // What runs is told for the jobs of a folder; the two splits tell it themselves.
    if (const QString running = jobWords::running(kind, text(jobPath_), text(givenFile));
        !running.isEmpty())
        statusLabel_.setText(running);
    // Nothing to change while a job runs; a split in place reads nothing back.
    buttons_.verify.setEnabled(false);
    if (kind == JobKind::splitInPlace || kind == JobKind::resumeSplit)
        buttons_.verify.setHidden(true);
    refreshProgressLine();
    progressTimer_.ifThere([](QTimer& timer) { timer.start(); });
}

void ViewController::jobEnded(const JobOutcome& outcome)
{
    jobRunning_ = false;
    progressTimer_.ifThere([](QTimer& timer) { timer.stop(); });
    nspProgress_.ifThere([](CircularProgressView& ring) { ring.setFractionSource({}); });
    partProgress_.ifThere([this](CircularProgressView& ring) { ring.setCaption(partCaption_); });
    jobVerified_ = outcome.request.verify && outcome.end == JobEnd::completed;
    cancelButton_.setHidden(true);
    openAction_.setEnabled(true);
    buttons_.verify.setEnabled(true);
    setCommands(buttons_.commands());
    // A job the window adds told what ran until now; its last word is shown at its end.
    if (isFolderJob())
        statusLabel_.setText(text(outcome.message));
    const QString status = statusLabel_ ? statusLabel_.get()->text() : text(outcome.message);
    if (describe(jobKind_).writesNothing) {
        // Nothing was changed: the folder stays chosen, whatever the comparison found.
        setProgressViewsHidden(true);
        dragDropView_.setHidden(false);
        setDetail(QString(), false);
        setCommandsEnabled(true);
        notifyIfInactive(status, text(outcome.request.givenFile));
    } else if (outcome.end == JobEnd::completed) {
        showCompleted(outcome, status);
    } else {
        returnToWaitingAfterFailure(outcome);
        notifyIfInactive(sentences::didNotComplete(jobWords::noun(jobKind_)), status);
    }
    refreshTitle();
    focusNextStep();
}

// The window already waits, as the engine's word of the completion left it; what the job
// made is said under it, where Show in Folder goes.
void ViewController::showCompleted(const JobOutcome& outcome, const QString& status)
{
    if (describe(jobKind_).completedAs == CompletedAs::join) {
        joinedFile_ = outcome.filePath;
        outputFolder_ = text(parentFolder(outcome.filePath));
    }
    // What was left midway is finished or undone.
    if (const QString stopped = windowSettings::stoppedFolder();
        stopped == text(jobPath_) || stopped == outputFolder_)
        windowSettings::forgetStoppedFolder();
    const int64_t parts = joinedFile_.empty() && outcome.folderLeft
                              ? outcome.folderLeft->partCount()
                              : 0;
    const PathSentence detail = jobEndWords::made(text(joinedFile_), jobRestores_, parts,
                                                  outputFolder_, jobVerified_);
    setDetail(detail, true);
    notifyIfInactive(status, detail.whole());
}

// The window takes a new file at once; the chosen file stays chosen wherever it still is,
// and a folder that holds it now, left by a job in place or a folder's own job, is shown
// as if it had been dropped. So is the folder a split refused to replace because it holds
// an interrupted split: finishing or undoing that is what comes next.
void ViewController::returnToWaitingAfterFailure(const JobOutcome& outcome)
{
    setProgressViewsHidden(true);
    dragDropView_.setHidden(false);
    const bool fileStayed = !isFolderJob() && outcome.fileIsThere;
    const bool notReplaced = outcome.end == JobEnd::stoppedJobInTheWay;
    if (fileStayed && !notReplaced) {
        setCommandsEnabled(true);
    } else {
        setFilePath({});
        // A copy leaves no folder that holds the file: its parts go once it stops.
        std::optional<SplitFolder> left;
        if (jobKind_ != JobKind::splitACopy || notReplaced)
            left = outcome.folderLeft;
        if (left) {
            // The job's own sentence stays on the status line, unless it was the user's
            // cancel, or a refusal that names commands of the command line: the window
            // says that in its own words, and then below where the file is and which
            // buttons go on from there.
            if (outcome.end == JobEnd::cancelled)
                statusLabel_.setText(jobEndWords::cancelled(jobKind_));
            if (notReplaced) {
                const PathSentence said = sentences::folderNotReplaced(text(left->path));
                statusLabel_.setText(said.sentence, said.path);
            }
            // Offered again at the next start, should the window be closed now.
            if (left->state == SplitFolderState::interrupted)
                windowSettings::rememberStoppedFolder(text(left->path));
            chooseFolder(std::move(*left), true);
            setDetail(sentences::whatWasLeft(*folder_, restoreBlockedBy_), false);
            return;
        }
        forgetFolder();
        setCommandsEnabled(false);
    }
    // What a failed split wrote and could not remove is the user's to remove.
    if (!outcome.leftBehind.empty()) {
        setDetail(sentences::partsLeftBehind(text(outcome.leftBehind)), false);
        return;
    }
    // The room a chosen folder lacks is said in the window's words, with what to do; the
    // room beside the file under the refusal's own sentence, which stays.
    if (outcome.space && outcome.space->where == SpaceAt::chosenFolder) {
        if (statusLabel_) {
            const PathSentence said = sentences::notEnoughRoomIn(*outcome.space);
            statusLabel_.setText(said.sentence, said.path);
        }
        setDetail(QString(), false);
        return;
    }
    setDetail(outcome.space ? jobEndWords::lowSpace(*outcome.space) : QString(), false);
}

JobFigures ViewController::figures() const
{
    const bool readsBack = progressLine_.readsEverythingBack();
    return {nspProgressValue_->totalUnitCount(),
            nspProgressValue_->completedUnitCount(),
            readsBack ? bytesVerified() : 0,
            readsBack ? verifyingPart() : 0,
            currentPartNumber(),
            currentPartCount()};
}

std::optional<double> ViewController::wholeJobFraction() const
{
    if (!progressLine_.readsEverythingBack())
        return nspProgressValue_->fractionCompleted();
    return progressLine_.wholeJobFraction(figures());
}

void ViewController::refreshProgressLine()
{
    const bool wasVerifying = progressLine_.isVerifying();
    const QString line = progressLine_.line(figures(), std::chrono::steady_clock::now());
    if (!wasVerifying && progressLine_.isVerifying()) {
        statusLabel_.setText(sentences::verifying());
        partProgress_.ifThere(
            [](CircularProgressView& ring) { ring.setCaption(QObject::tr("Part read back")); });
    }
    progressLabel_.setText(line);
    refreshTitle();
}

void ViewController::refreshTitle()
{
    if (!window_)
        return;
    const std::string chosen = jobRunning_ ? jobPath_ : folder_ ? folder_->path : filePath();
    QString title = chosen.empty() ? windowTitle_
                                   : QStringLiteral("%1 — %2").arg(nameOf(chosen), windowTitle_);
    if (jobRunning_) {
        // The percentage the ring shows, so the two never differ.
        if (const std::optional<int> percent = nspProgress_ ? nspProgress_.get()->shownPercent()
                                                            : std::nullopt) {
            title = progressLine_.isVerifying()
                        ? QObject::tr("Verifying %1 % — %2").arg(*percent).arg(title)
                        : QStringLiteral("%1 % — %2").arg(*percent).arg(title);
        }
    }
    window_.get()->setWindowTitle(title);
}

void ViewController::showWritingPart(int64_t partNumber, int64_t numberOfParts)
{
    ReportingHost::showWritingPart(partNumber, numberOfParts);
    if (jobRunning_ && progressLine_.isVerifying())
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
    setProgressViewsHidden(true);
    dragDropView_.setHidden(false);
    setFilePath({});
    forgetFolder();
    setCommandsEnabled(false);
}

void ViewController::didCompleteJoin(const std::string&)
{
    didCompleteSplit();
}

void ViewController::notifyIfInactive(const QString& summary, const QString& body)
{
    if (window_ && !window_.get()->isActiveWindow() && seams_.notify)
        seams_.notify(summary, body);
}

void ViewController::setDetail(const QString& detail, bool showFolder)
{
    setDetail(PathSentence{detail, {}}, showFolder);
}

void ViewController::setDetail(const PathSentence& detail, bool showFolder)
{
    detailLabel_.setText(detail.sentence, detail.path);
    detailLabel_.setHidden(detail.sentence.isEmpty() && detail.path.isEmpty());
    showInFolderButton_.setHidden(!showFolder);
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
    if (jobRunning_ && usable(cancelButton_.get()))
        next = cancelButton_.get();
    else if (!jobRunning_ && usable(buttons_.first.get()))
        next = buttons_.first.get();
    else if (!jobRunning_ && usable(dragDropView_.get()))
        next = dragDropView_.get();
    else if (usable(statusLabel_.get()))
        next = statusLabel_.get();
    for (const Control<QPushButton>* button : {&buttons_.first, &buttons_.copyTo, &buttons_.second,
                                               &showInFolderButton_, &cancelButton_}) {
        button->ifThere([next](QPushButton& shown) { shown.setDefault(&shown == next); });
    }
    if (next)
        next->setFocus(Qt::OtherFocusReason);
}

void ViewController::recheckRestore()
{
    if (jobRunning_ || !folder_ || buttons_.commands() != Commands::resumeOrRestore)
        return;
    const QString inTheWay = text(probe_.nameInTheWayOfRestore(*folder_));
    if (inTheWay == restoreBlockedBy_)
        return;
    restoreBlockedBy_ = inTheWay;
    setCommandsEnabled(true);
    // The detail line follows: what the job left, or what stands in Restore File's way.
    if (folderLeftByJob_)
        setDetail(sentences::whatWasLeft(*folder_, restoreBlockedBy_), false);
    else
        setDetail(inTheWay.isEmpty() ? PathSentence{} : sentences::restoreBlocked(inTheWay), false);
}

void ViewController::chooseFolder(SplitFolder folder, bool leftByJob)
{
    setFilePath({});
    const std::string description = folder.description();
    if (!leftByJob) {
        const std::string holds = messages::folderHolds(folder.path, description);
        printLine(holds);
        statusLabel_.ifThere([&](StatusLineView& line) {
            line.setItemText(text(holds), text(folder.path), text(description));
        });
    }
    windowSettings::rememberFolderOf(folder.path);
    nspProgressValue_->setTotalUnitCount(static_cast<int64_t>(folder.fileLength));
    setCommands(folder.state == SplitFolderState::complete ? Commands::joins
                                                           : Commands::resumeOrRestore);
    folder_ = std::move(folder);
    folderLeftByJob_ = leftByJob;
    restoreBlockedBy_ = text(probe_.nameInTheWayOfRestore(*folder_));
    // What stands in the way of Restore File is said at once, not when it is pressed.
    setDetail(restoreBlockedBy_.isEmpty() || leftByJob
                  ? PathSentence{}
                  : sentences::restoreBlocked(restoreBlockedBy_),
              false);
    setCommandsEnabled(true);
    refreshTitle();
    if (!leftByJob)
        focusNextStep();
}

void ViewController::forgetFolder()
{
    folder_.reset();
    restoreBlockedBy_.clear();
    setCommands(Commands::splits);
}

void ViewController::setCommands(Commands commands)
{
    buttons_.show(commands);
}

bool ViewController::isFolderJob() const
{
    return describe(jobKind_).takesFolder;
}

void ViewController::setCommandsEnabled(bool enabled)
{
    buttons_.setEnabled(enabled, !restoreBlockedBy_.isEmpty());
}

// The whole-file view first, then the part's, as the window reads them; the line under
// them goes with them.
void ViewController::setProgressViewsHidden(bool hidden)
{
    nspProgress_.setHidden(hidden);
    partProgress_.setHidden(hidden);
    progressLabel_.setHidden(hidden);
}

}  // namespace quorvel
