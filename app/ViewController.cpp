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
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QShortcut>
#include <QWindow>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace quorvel {
namespace {

// Where the window keeps what it remembers between runs.
QSettings settings()
{
    return QSettings("Quorvel", "Quorvel");
}

constexpr const char* kVerifyKey = "verifyAfterWriting";
constexpr const char* kLastFolderKey = "lastFolder";
constexpr const char* kStoppedFolderKey = "stoppedFolder";

// The line under the rings and the title change a few times a second: as often as the
// terminal's line, and often enough to read.
constexpr int kProgressLineIntervalMs = 250;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

QString durationText(int64_t seconds)
{
    if (seconds >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The two commands keep Alt+C and Alt+P whatever they are titled. A title that has no such
// letter underlines one of its own, which works too.
const QKeySequence kFirstCommandKey(Qt::ALT | Qt::Key_C);
const QKeySequence kSecondCommandKey(Qt::ALT | Qt::Key_P);
// Esc is Cancel's own key, so that a screen reader names it with the button; a title sets
// the mnemonic of its own, so the key is given again after each.
const QKeySequence kCancelKey(Qt::Key_Escape);

void setCancelTitle(QPushButton* button, const QString& title)
{
    button->setText(title);
    button->setShortcut(kCancelKey);
}

void setCommand(QPushButton* button, const QString& title, const QString& tip, QShortcut* key)
{
    if (!button)
        return;
    button->setText(title);
    button->setToolTip(tip);
    // A title's own Alt+C is the button's: the window's would make the key ambiguous.
    if (key)
        key->setEnabled(QKeySequence::mnemonic(title) != key->key());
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
    if (dragDropView_) {
        dragDropView_->setDelegate(std::weak_ptr<DropTargetDelegate>(shared_from_this()));
        dragDropView_->setAcceptedExtensions({QString::fromLatin1(
            kInputExtension.data(), static_cast<int>(kInputExtension.size()))});
    }
    if (partProgress_) {
        partProgress_->setProgress(partProgressValue_);
        partCaption_ = partProgress_->caption();
    }
    if (nspProgress_) {
        nspProgress_->setProgress(nspProgressValue_);
        // The title's percentage is the ring's, as it changes.
        std::weak_ptr<ViewController> weak = shared_from_this();
        QObject::connect(nspProgress_, &CircularProgressView::percentChanged, nspProgress_, [weak] {
            if (auto strong = weak.lock())
                strong->refreshTitle();
        });
    }
    if (window_) {
        windowTitle_ = window_->windowTitle();
        progressTimer_ = new QTimer(window_);
        progressTimer_->setInterval(kProgressLineIntervalMs);
        std::weak_ptr<ViewController> weak = shared_from_this();
        QObject::connect(progressTimer_, &QTimer::timeout, window_, [weak] {
            if (auto strong = weak.lock())
                strong->refreshProgressLine();
        });
        // Back from the file manager, a name moved out of Restore File's way frees it.
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, window_, [weak] {
            if (auto strong = weak.lock())
                strong->recheckRestore();
        });
    }
    if (window_) {
        std::weak_ptr<ViewController> weak = shared_from_this();
        const auto bind = [&](const QKeySequence& key, auto action) {
            auto* shortcut = new QShortcut(key, window_);
            QObject::connect(shortcut, &QShortcut::activated, window_, [weak, action] {
                if (auto strong = weak.lock())
                    action(*strong);
            });
            return shortcut;
        };
        firstCommandKey_ = bind(kFirstCommandKey, [](ViewController& controller) {
            controller.clickCommand(controller.splitACopyButton_);
        });
        secondCommandKey_ = bind(kSecondCommandKey, [](ViewController& controller) {
            controller.clickCommand(controller.splitInPlaceButton_);
        });
    }
    if (cancelButton_) {
        cancelButton_->setHidden(true);
        setCancelTitle(cancelButton_, cancelButton_->text());
    }
    if (splitACopyButton_) {
        copyTitle_ = splitACopyButton_->text();
        copyTip_ = splitACopyButton_->toolTip();
    }
    if (splitInPlaceButton_) {
        inPlaceTitle_ = splitInPlaceButton_->text();
        inPlaceTip_ = splitInPlaceButton_->toolTip();
    }
    setCommands(Commands::splits);
    setDetail(QString(), false);
    if (statusLabel_)
        waitingText_ = statusLabel_->text();
    if (verifyCheckBox_) {
        verifyCheckBox_->setChecked(settings().value(kVerifyKey, false).toBool());
        QObject::connect(verifyCheckBox_, &QCheckBox::toggled, verifyCheckBox_,
                         [](bool checked) { settings().setValue(kVerifyKey, checked); });
    }
    setCommandsEnabled(false);
    setProgressViewsHidden(true);
    // Enter opens the dialog from the start, before anything was clicked.
    focusNextStep();
}

// Whatever the user chooses, by drop or by dialog, arrives here.
void ViewController::fileDropped(DropTargetView*, const QUrl& url)
{
    const std::string chosen = url.toLocalFile().toStdString();
    if (const Result<FileInfo> attributes = fileSystem_.infoAt(chosen);
        attributes && attributes->kind == ItemKind::directory) {
        if (Result<SplitFolder> folder = readSplitFolder(fileSystem_, chosen, splitSize_);
            folder && folder->isSplitFolder()) {
            chooseFolder(std::move(*folder));
            return;
        }
    }
    forgetFolder();
    setFilePath(chosen);
    const std::string path = filePath();
    setDetail(QString(), false);
    setCommandsEnabled(true);
    chosenFileSize_ = static_cast<int64_t>(sizeOfFile(*this, path));
    // The status line holds the path; it is laid out as the file, its size beside it.
    showChosenItem(path, path, sentences::sizeText(static_cast<uint64_t>(chosenFileSize_)));
    nspProgressValue_->setTotalUnitCount(chosenFileSize_);
    rememberFolderOf(path);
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
    if (filePath().empty() && !folder_ && statusLabel_)
        statusLabel_->setText(waitingText_);
    setDetail(reason, false);
}

bool ViewController::admitsFolder(const QString& path)
{
    const Result<SplitFolder> folder = readSplitFolder(fileSystem_, path.toStdString(), splitSize_);
    return folder && folder->isSplitFolder();
}

std::string ViewController::folderRefusal(const std::string& path)
{
    if (joinedFilePath(path).empty())
        return {};
    const Result<SplitFolder> folder = readSplitFolder(fileSystem_, path, splitSize_);
    if (!folder)
        return folder.error().localizedDescription();
    return folder->isSplitFolder() ? std::string() : folder->description();
}

void ViewController::offerStoppedFolder()
{
    const QString stopped = settings().value(kStoppedFolderKey).toString();
    if (stopped.isEmpty() || jobRunning_)
        return;
    Result<SplitFolder> folder = readSplitFolder(fileSystem_, stopped.toStdString(), splitSize_);
    if (!folder || folder->state != SplitFolderState::interrupted) {
        // Finished or undone elsewhere, or gone: nothing is left to offer.
        settings().remove(kStoppedFolderKey);
        return;
    }
    if (statusLabel_)
        statusLabel_->setText(sentences::wasStopped(*folder));
    chooseFolder(std::move(*folder), true);
    setDetail(sentences::whatWasLeft(*folder_, restoreBlockedBy_), false);
    focusNextStep();
}

void ViewController::openPath(const QString& path)
{
    if (jobRunning_ || !dragDropView_)
        return;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (const std::optional<QUrl> item = dragDropView_->admissibleItem({url}))
        fileDropped(dragDropView_, *item);
    else
        showStatus(notTaken(path.toStdString()));
}

// The drop target admits one regular file with an accepted extension or one split folder,
// so a regular file it refused has the wrong extension, and a folder is no split folder.
// Links are followed, as the drop target follows them.
std::string ViewController::notTaken(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return messages::notOpened(path, messages::NotTaken::unreadable, systemReason(errno));
    if (S_ISDIR(st.st_mode)) {
        if (const std::string notSplit = folderRefusal(path); !notSplit.empty())
            return messages::notOpened(path, messages::NotTaken::notASplitFolder, notSplit);
        return messages::notOpened(path, messages::NotTaken::plainFolder);
    }
    if (!S_ISREG(st.st_mode))
        return messages::notOpened(path, messages::NotTaken::notRegular);
    return messages::notOpened(path, messages::NotTaken::notNsp);
}

void ViewController::openFileClicked(QObject*)
{
    if (jobRunning_ || !seams_.chooseFile)
        return;
    if (const std::optional<QString> chosen = seams_.chooseFile(window_, lastFolder()))
        openPath(*chosen);
}

QString ViewController::lastFolder() const
{
    const QString folder = settings().value(kLastFolderKey).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void ViewController::rememberFolderOf(const std::string& path)
{
    settings().setValue(kLastFolderKey, text(parentFolder(path)));
}

void ViewController::clickCommand(QPushButton* button)
{
    if (button && button->isVisible() && button->isEnabled())
        button->animateClick();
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

void ViewController::splitACopyToButtonClicked(QObject*)
{
    if (jobRunning_ || folder_ || !seams_.chooseFolder)
        return;
    const QString chosen = seams_.chooseFolder(window_);
    if (chosen.isEmpty())
        return;
    // The engine takes a folder with its links resolved; one that is gone keeps its name,
    // so that the job says so.
    const QString resolved = QFileInfo(chosen).canonicalFilePath();
    startCopy((resolved.isEmpty() ? chosen : resolved).toStdString());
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

QAction* ViewController::jobAction(JobKind kind) const
{
    for (const auto& [actionKind, action] : jobActions_) {
        if (actionKind == kind)
            return action;
    }
    return nullptr;
}

void ViewController::addJobAction(JobKind kind, QAction* action)
{
    jobActions_.emplace_back(kind, action);
    action->setEnabled(commands_ == Commands::joins);
}

void ViewController::addedJobTriggered(JobKind kind)
{
    if (jobRunning_ || !folder_ || folder_->state != SplitFolderState::complete ||
        !seams_.chooseFileFor)
        return;
    if (const std::optional<QString> chosen = seams_.chooseFileFor(
            window_, text(parentFolder(folder_->path)), text(folder_->path)))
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
    if (!QFileInfo(outputFolder_).isDir()) {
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
    if (cancelButton_) {
        // Kept on a shown line while the job stops, not on a disabled button.
        if (cancelButton_->hasFocus() && statusLabel_)
            statusLabel_->setFocus();
        cancelButton_->setEnabled(false);
        setCancelTitle(cancelButton_, QObject::tr("Cancelling…"));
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
    jobFileSize_ = chosenFileSize_;
    jobStart_ = std::chrono::steady_clock::now();
    joinedFile_.clear();
    outputFolder_ = !outputFolder.empty() ? text(outputFolder)
                    : isFolderJob()       ? text(jobPath_)
                    : jobPath_.empty()    ? QString()
                                          : text(outputFolderPath(jobPath_));
    // A resume counts what it cuts off "00", which is never copied itself, as a split in
    // place does; every other job starts from the whole file until it says otherwise.
    const bool resume = kind == JobKind::resumeSplit && folder_ && !folder_->parts.empty();
    nspProgressValue_->setTotalUnitCount(
        resume ? static_cast<int64_t>(folder_->parts.front().length - splitSize_)
               : chosenFileSize_);
    verifyPhaseStart_.reset();

    const JobRequest request{kind, jobPath_, destination, verifying(), givenFile};
    jobReadsBack_ = readsEverythingBack(request);
    if (auto started = quorvel::startJob(request, shared_from_this()); !started) {
        showError(messages::jobNotStarted(started.error()));
        return;
    }
    // Cancel takes the focus first, so that it does not pass through the controls that
    // are hidden or disabled next.
    if (cancelButton_) {
        setCancelTitle(cancelButton_, QObject::tr("Cancel"));
        cancelButton_->setEnabled(true);
        cancelButton_->setHidden(false);
    }
    focusNextStep();
    if (dragDropView_)
        dragDropView_->setHidden(true);
    setDetail(QString(), false);
    setProgressViewsHidden(false);
    setCommandsEnabled(false);
    if (openAction_)
        openAction_->setEnabled(false);
    for (const auto& [actionKind, action] : jobActions_) {
        if (action)
            action->setEnabled(false);
    }
    if (nspProgress_ && jobReadsBack_) {
        std::weak_ptr<ViewController> weak = shared_from_this();
        nspProgress_->setFractionSource([weak]() -> std::optional<double> {
            auto strong = weak.lock();
            return strong ? strong->wholeJobFraction() : std::nullopt;
        });
    }
    // What runs is told for the jobs of a folder; the two splits tell it themselves.
    if (const QString running = jobWords::running(kind, text(jobPath_), text(givenFile));
        statusLabel_ && !running.isEmpty())
        statusLabel_->setText(running);
    // Nothing to change while a job runs; a split in place reads nothing back.
    if (verifyCheckBox_) {
        verifyCheckBox_->setEnabled(false);
        if (kind == JobKind::splitInPlace || kind == JobKind::resumeSplit)
            verifyCheckBox_->setHidden(true);
    }
    refreshProgressLine();
    if (progressTimer_)
        progressTimer_->start();
}

void ViewController::jobEnded(const JobOutcome& outcome)
{
    jobRunning_ = false;
    if (progressTimer_)
        progressTimer_->stop();
    if (nspProgress_)
        nspProgress_->setFractionSource({});
    if (partProgress_)
        partProgress_->setCaption(partCaption_);
    jobVerified_ = outcome.request.verify && outcome.end == JobEnd::completed;
    if (cancelButton_)
        cancelButton_->setHidden(true);
    if (openAction_)
        openAction_->setEnabled(true);
    if (verifyCheckBox_)
        verifyCheckBox_->setEnabled(true);
    setCommands(commands_);
    // A job the window adds told what ran until now; its last word is shown at its end.
    if (statusLabel_ && isFolderJob())
        statusLabel_->setText(text(outcome.message));
    const QString status = statusLabel_ ? statusLabel_->text() : text(outcome.message);
    if (describe(jobKind_).writesNothing) {
        // Nothing was changed: the folder stays chosen, whatever the comparison found.
        setProgressViewsHidden(true);
        if (dragDropView_)
            dragDropView_->setHidden(false);
        setDetail(QString(), false);
        setCommandsEnabled(true);
        notifyIfInactive(status, text(outcome.request.givenFile));
    } else if (outcome.end == JobEnd::completed) {
        // What was left midway is finished or undone.
        if (const QString stopped = settings().value(kStoppedFolderKey).toString();
            stopped == text(jobPath_) || stopped == outputFolder_)
            settings().remove(kStoppedFolderKey);
        const PathSentence detail = completionDetail();
        setDetail(detail, true);
        notifyIfInactive(status, detail.whole());
    } else {
        returnToWaitingAfterFailure(outcome);
        notifyIfInactive(sentences::didNotComplete(jobWords::noun(jobKind_)), status);
    }
    refreshTitle();
    focusNextStep();
}

// The window takes a new file at once; the chosen file stays chosen wherever it still is,
// and a folder that holds it now, left by a job in place or a folder's own job, is shown
// as if it had been dropped. So is the folder a split refused to replace because it holds
// an interrupted split: finishing or undoing that is what comes next.
void ViewController::returnToWaitingAfterFailure(const JobOutcome& outcome)
{
    setProgressViewsHidden(true);
    if (dragDropView_)
        dragDropView_->setHidden(false);
    const bool fileStayed = !isFolderJob() && outcome.fileIsThere;
    const bool notReplaced = outcome.failure == FailureKind::stoppedJobInTheWay;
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
            if (outcome.end == JobEnd::cancelled && statusLabel_) {
                statusLabel_->setText(jobKind_ == JobKind::joinInPlace
                                          ? QString(messages::kJoinCancelled)
                                          : sentences::splitCancelled());
            }
            if (notReplaced && statusLabel_) {
                const PathSentence said = sentences::folderNotReplaced(text(left->path));
                statusLabel_->setText(said.sentence, said.path);
            }
            // Offered again at the next start, should the window be closed now.
            if (left->state == SplitFolderState::interrupted)
                settings().setValue(kStoppedFolderKey, text(left->path));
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
    // The room a chosen folder lacks is said in the window's words, with what to do.
    if (outcome.space && statusLabel_) {
        const PathSentence said = sentences::notEnoughRoomIn(*outcome.space);
        statusLabel_->setText(said.sentence, said.path);
        setDetail(QString(), false);
        return;
    }
    setDetail(outcome.failure == FailureKind::lowSpace ? lowSpaceDetail() : QString(), false);
}

std::optional<double> ViewController::wholeJobFraction() const
{
    if (!jobReadsBack_)
        return nspProgressValue_->fractionCompleted();
    const int64_t total = nspProgressValue_->totalUnitCount();
    if (total <= 0)
        return std::nullopt;
    const int64_t done = std::min(nspProgressValue_->completedUnitCount(), total) +
                         std::min(bytesVerified(), total);
    return static_cast<double>(done) / (2.0 * static_cast<double>(total));
}

void ViewController::refreshProgressLine()
{
    const auto now = std::chrono::steady_clock::now();
    const int64_t total = nspProgressValue_->totalUnitCount();
    const int64_t written = nspProgressValue_->completedUnitCount();
    const int64_t verified = jobReadsBack_ ? bytesVerified() : 0;
    const int64_t verifying = jobReadsBack_ ? verifyingPart() : 0;
    QString line;
    ProgressEstimate estimate;
    if (verifying > 0) {
        // Every byte is written: what is left is read back, at the read-back's own speed.
        if (!verifyPhaseStart_) {
            verifyPhaseStart_ = now;
            verifiedAtPhaseStart_ = verified;
            if (statusLabel_)
                statusLabel_->setText(sentences::verifying());
            if (partProgress_)
                partProgress_->setCaption(QObject::tr("Part read back"));
        }
        estimate = estimateProgress(verified - verifiedAtPhaseStart_, total - verifiedAtPhaseStart_,
                                    now - *verifyPhaseStart_);
        line = QObject::tr("Verifying part %1 (%2 of %3)")
                   .arg(text(partName(verifying - 1)))
                   .arg(verifying)
                   .arg(currentPartCount());
    } else {
        // A copy that reads back as it goes has the read-back still to do beside it.
        estimate = estimateProgress(written + verified, jobReadsBack_ ? 2 * total : total,
                                    now - jobStart_);
        if (jobReadsBack_ && estimate.bytesPerSecond)
            estimate.bytesPerSecond =
                estimateProgress(written, total, now - jobStart_).bytesPerSecond;
        // The part as the job tells it; until it has begun one, the line says it is starting.
        // It is named as its file is, as a failure names it, with its place among the parts.
        const int64_t part = currentPartNumber();
        line = currentPartCount() > 0 ? QObject::tr("Part %1 (%2 of %3)")
                                            .arg(text(partName(part - 1)))
                                            .arg(part)
                                            .arg(currentPartCount())
                                      : QObject::tr("Starting");
    }
    if (estimate.bytesPerSecond)
        line += QStringLiteral(" · %1 MB/s").arg(*estimate.bytesPerSecond / 1e6, 0, 'f', 1);
    if (estimate.secondsLeft)
        line += QObject::tr(" · %1 left").arg(durationText(*estimate.secondsLeft));
    if (progressLabel_)
        progressLabel_->setText(line);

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
        if (const std::optional<int> percent = nspProgress_ ? nspProgress_->shownPercent()
                                                            : std::nullopt) {
            title = verifyPhaseStart_ ? QObject::tr("Verifying %1 % — %2").arg(*percent).arg(title)
                                      : QStringLiteral("%1 % — %2").arg(*percent).arg(title);
        }
    }
    window_->setWindowTitle(title);
}

void ViewController::showWritingPart(int64_t partNumber, int64_t numberOfParts)
{
    ReportingHost::showWritingPart(partNumber, numberOfParts);
    if (jobRunning_ && verifyPhaseStart_ && statusLabel_)
        statusLabel_->setText(sentences::verifying());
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
    if (statusLabel_ && !(jobRunning_ && isFolderJob()))
        statusLabel_->setText(text(message));
}

void ViewController::showChosenItem(const std::string& statusText, const std::string& path,
                                    const QString& facts)
{
    if (statusLabel_)
        statusLabel_->setItemText(text(statusText), text(path), facts);
}

void ViewController::didCompleteSplit()
{
    setProgressViewsHidden(true);
    if (dragDropView_)
        dragDropView_->setHidden(false);
    setFilePath({});
    forgetFolder();
    setCommandsEnabled(false);
}

void ViewController::didCompleteJoin(const std::string& filePath)
{
    didCompleteSplit();
    joinedFile_ = filePath;
    outputFolder_ = text(parentFolder(filePath));
}

PathSentence ViewController::completionDetail() const
{
    if (!joinedFile_.empty() && jobRestores_)
        return sentences::fileIsBack(text(joinedFile_));
    if (!joinedFile_.empty())
        return sentences::joinedInto(text(joinedFile_), jobVerified_);
    const std::string folder = outputFolder_.toStdString();
    int64_t parts = 0;
    while (fileSystem_.infoAt(partPath(folder, parts)))
        ++parts;
    return sentences::partsIn(parts, outputFolder_, jobVerified_);
}

// The refusal's own sentence stays on the status line; the figures behind it go here.
QString ViewController::lowSpaceDetail()
{
    // A copy needs the file's size twice, in place one part's worth.
    const uint64_t needed = jobKind_ == JobKind::splitACopy
                                ? 2 * static_cast<uint64_t>(jobFileSize_)
                                : splitSize_;
    QString detail = QObject::tr("Needs %1 free beside the file").arg(sentences::sizeText(needed));
    if (const Result<uint64_t> free = freeDiskSpace(*this, jobPath_))
        detail += QObject::tr("; %1 free there").arg(sentences::sizeText(*free));
    return detail + QStringLiteral(".");
}

void ViewController::notifyIfInactive(const QString& summary, const QString& body)
{
    if (window_ && !window_->isActiveWindow() && seams_.notify)
        seams_.notify(summary, body);
}

void ViewController::setDetail(const QString& detail, bool showFolder)
{
    setDetail(PathSentence{detail, {}}, showFolder);
}

void ViewController::setDetail(const PathSentence& detail, bool showFolder)
{
    if (detailLabel_) {
        detailLabel_->setText(detail.sentence, detail.path);
        detailLabel_->setHidden(detail.sentence.isEmpty() && detail.path.isEmpty());
    }
    if (showInFolderButton_)
        showInFolderButton_->setHidden(!showFolder);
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
    if (jobRunning_ && usable(cancelButton_))
        next = cancelButton_;
    else if (!jobRunning_ && usable(splitACopyButton_))
        next = splitACopyButton_;
    else if (!jobRunning_ && usable(dragDropView_))
        next = dragDropView_;
    else if (usable(statusLabel_))
        next = statusLabel_;
    for (QPushButton* button :
         {splitACopyButton_.data(), splitACopyToButton_.data(), splitInPlaceButton_.data(),
          showInFolderButton_.data(), cancelButton_.data()}) {
        if (button)
            button->setDefault(button == next);
    }
    if (next)
        next->setFocus(Qt::OtherFocusReason);
}

QString ViewController::nameInTheWayOfRestore(const SplitFolder& folder)
{
    if (folder.state == SplitFolderState::complete)
        return {};
    const std::string joined = joinedFilePath(folder.path);
    return !joined.empty() && fileSystem_.infoAt(joined) ? text(joined) : QString();
}

void ViewController::recheckRestore()
{
    if (jobRunning_ || !folder_ || commands_ != Commands::resumeOrRestore)
        return;
    const QString inTheWay = nameInTheWayOfRestore(*folder_);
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
        showChosenItem(holds, folder.path, text(description));
    }
    rememberFolderOf(folder.path);
    chosenFileSize_ = static_cast<int64_t>(folder.fileLength);
    nspProgressValue_->setTotalUnitCount(chosenFileSize_);
    setCommands(folder.state == SplitFolderState::complete ? Commands::joins
                                                           : Commands::resumeOrRestore);
    folder_ = std::move(folder);
    folderLeftByJob_ = leftByJob;
    restoreBlockedBy_ = nameInTheWayOfRestore(*folder_);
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
    commands_ = commands;
    switch (commands) {
    case Commands::splits:
        setCommand(splitACopyButton_, copyTitle_, copyTip_, firstCommandKey_);
        setCommand(splitInPlaceButton_, inPlaceTitle_, inPlaceTip_, secondCommandKey_);
        break;
    case Commands::joins:
        setCommand(splitACopyButton_, QObject::tr("Join a &Copy"),
                   QObject::tr("Write the file beside the folder and keep the parts. Needs the "
                               "file's size free."),
                   firstCommandKey_);
        setCommand(splitInPlaceButton_, QObject::tr("Join in &Place"),
                   QObject::tr("Turn the parts back into the file itself. Needs one part's "
                               "worth free."),
                   secondCommandKey_);
        break;
    case Commands::resumeOrRestore:
        setCommand(splitACopyButton_, QObject::tr("&Resume Split"),
                   QObject::tr("Finish the split that stopped, from the parts in the folder "
                               "(Alt+R or Alt+C)."),
                   firstCommandKey_);
        setCommand(splitInPlaceButton_, QObject::tr("R&estore File"),
                   QObject::tr("Join the parts back into the file in place, undoing the split "
                               "(Alt+E or Alt+P)."),
                   secondCommandKey_);
        break;
    }
    // What only a file's copy does is not offered for a folder; a join reads back what it
    // wrote as a copy does, a resume has no copy to read back.
    const bool file = commands == Commands::splits;
    for (const auto& [actionKind, action] : jobActions_) {
        if (action)
            action->setEnabled(commands == Commands::joins);
    }
    if (splitACopyToButton_)
        splitACopyToButton_->setHidden(!file);
    if (verifyCheckBox_)
        verifyCheckBox_->setHidden(commands == Commands::resumeOrRestore);
}

bool ViewController::verifying() const
{
    return verifyCheckBox_ && !verifyCheckBox_->isHidden() && verifyCheckBox_->isChecked();
}

bool ViewController::isFolderJob() const
{
    return describe(jobKind_).takesFolder;
}

void ViewController::setCommandsEnabled(bool enabled)
{
    if (splitACopyButton_)
        splitACopyButton_->setEnabled(enabled);
    if (splitInPlaceButton_) {
        splitInPlaceButton_->setEnabled(
            enabled && !(commands_ == Commands::resumeOrRestore && !restoreBlockedBy_.isEmpty()));
    }
    if (splitACopyToButton_)
        splitACopyToButton_->setEnabled(enabled);
}

// The whole-file view first, then the part's, as the window reads them; the line under
// them goes with them.
void ViewController::setProgressViewsHidden(bool hidden)
{
    if (nspProgress_)
        nspProgress_->setHidden(hidden);
    if (partProgress_)
        partProgress_->setHidden(hidden);
    if (progressLabel_)
        progressLabel_->setHidden(hidden);
}

}  // namespace quorvel
