#include "ViewController.h"

#include "engine/FileServices.h"
#include "engine/InputName.h"
#include "engine/JoinACopy.h"
#include "engine/JoinInPlace.h"
#include "engine/Messages.h"
#include "engine/OutputLayout.h"
#include "engine/SplitACopy.h"
#include "engine/SplitInPlace.h"
#include "engine/UserMessages.h"
#include "platform/BackgroundQueue.h"

#include <QAction>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <cmath>
#include <filesystem>

namespace quorvel {
namespace {

// Where the window keeps what it remembers between runs.
QSettings settings()
{
    return QSettings("Quorvel", "Quorvel");
}

constexpr const char* kVerifyKey = "verifyAfterWriting";

// The line under the rings and the title change a few times a second: as often as the
// terminal's line, and often enough to read.
constexpr int kProgressLineIntervalMs = 250;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

QString bytesText(uint64_t bytes)
{
    return QLocale().formattedDataSize(static_cast<qint64>(bytes), 2,
                                       QLocale::DataSizeTraditionalFormat);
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

// The two commands keep Alt+C and Alt+P whatever they are titled: a title's own mnemonic
// would follow its letters.
const QKeySequence kFirstCommandKey(Qt::ALT | Qt::Key_C);
const QKeySequence kSecondCommandKey(Qt::ALT | Qt::Key_P);

void setCommand(QPushButton* button, const QString& title, const QString& tip,
                const QKeySequence& key)
{
    if (!button)
        return;
    button->setText(title);
    button->setShortcut(key);
    button->setToolTip(tip);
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
        // Enter opens the dialog from the start, before anything was clicked.
        dragDropView_->setFocus();
    }
    if (partProgress_)
        partProgress_->setProgress(partProgressValue_);
    if (nspProgress_)
        nspProgress_->setProgress(nspProgressValue_);
    if (window_) {
        windowTitle_ = window_->windowTitle();
        progressTimer_ = new QTimer(window_);
        progressTimer_->setInterval(kProgressLineIntervalMs);
        std::weak_ptr<ViewController> weak = shared_from_this();
        QObject::connect(progressTimer_, &QTimer::timeout, window_, [weak] {
            if (auto strong = weak.lock())
                strong->refreshProgressLine();
        });
    }
    if (cancelButton_)
        cancelButton_->setHidden(true);
    if (splitACopyButton_) {
        copyTitle_ = splitACopyButton_->text();
        copyTip_ = splitACopyButton_->toolTip();
    }
    if (splitInPlaceButton_) {
        inPlaceTitle_ = splitInPlaceButton_->text();
        inPlaceTip_ = splitInPlaceButton_->toolTip();
    }
    setCommands(Commands::splits);
    setDetail({}, false);
    if (verifyCheckBox_) {
        verifyCheckBox_->setChecked(settings().value(kVerifyKey, false).toBool());
        QObject::connect(verifyCheckBox_, &QCheckBox::toggled, verifyCheckBox_,
                         [](bool checked) { settings().setValue(kVerifyKey, checked); });
    }
    setCommandsEnabled(false);
    setProgressViewsHidden(true);
}

// Whatever the user chooses, by drop or by dialog, arrives here.
void ViewController::fileDropped(DropTargetView*, const QUrl& url)
{
    const std::string chosen = url.toLocalFile().toStdString();
    if (const Result<ItemAttributes> attributes = fileSystem_.attributesOfItem(chosen);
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
    if (statusLabel_)
        statusLabel_->setText(text(path));
    setDetail({}, false);
    setCommandsEnabled(true);
    chosenFileSize_ = static_cast<int64_t>(sizeOfFile(*this, path));
    nspProgressValue_->setTotalUnitCount(chosenFileSize_);
    printLine(path);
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

void ViewController::openPath(const QString& path)
{
    if (jobRunning_)
        return;
    const std::optional<QUrl> item =
        dragDropView_ ? dragDropView_->admissibleItem({QUrl::fromLocalFile(path)}) : std::nullopt;
    if (item)
        fileDropped(dragDropView_, *item);
    else
        showStatus(messages::notOpened(path.toStdString(), folderRefusal(path.toStdString())));
}

void ViewController::openFileClicked(QObject*)
{
    if (jobRunning_ || !seams_.chooseFile)
        return;
    if (const std::optional<QString> chosen = seams_.chooseFile(window_))
        openPath(*chosen);
}

void ViewController::splitACopyButtonClicked(QObject*)
{
    if (!folder_)
        startCopy({});
    else if (folder_->state == SplitFolderState::complete)
        startJob(verifying() ? &runVerifiedJoinACopy : &runJoinACopy, JobKind::joinACopy);
    else
        startJob(&runResumeSplit, JobKind::resumeSplit);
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

void ViewController::startCopy(std::string folder)
{
    const std::string outputFolder =
        folder.empty()
            ? std::string()
            : folder + "/" +
                  std::filesystem::path(outputFolderPath(filePath())).filename().string();
    CopyDestination destination{std::move(folder), verifying()};
    startJob(
        [destination](const std::string& path, std::shared_ptr<JobHost> host) {
            runSplitACopyTo(path, std::move(host), destination);
        },
        JobKind::splitACopy, outputFolder);
}

// Also for an interrupted folder: a join in place restores the file from any state.
void ViewController::splitInPlaceButtonClicked(QObject*)
{
    if (folder_)
        startJob(verifying() ? &runVerifiedJoinInPlace : &runJoinInPlace, JobKind::joinInPlace);
    else
        startJob(&runSplitInPlace, JobKind::splitInPlace);
}

void ViewController::cancelButtonClicked(QObject*)
{
    cancelJob();
}

void ViewController::showInFolderButtonClicked(QObject*)
{
    if (!outputFolder_.isEmpty() && seams_.showFolder)
        seams_.showFolder(QUrl::fromLocalFile(outputFolder_));
}

void ViewController::cancelJob()
{
    if (!jobRunning_)
        return;
    cancellation().cancel();
    if (cancelButton_) {
        cancelButton_->setEnabled(false);
        cancelButton_->setText(QObject::tr("Cancelling…"));
    }
}

void ViewController::startJob(Job job, JobKind kind, const std::string& outputFolder)
{
    if (jobRunning_)
        return;
    jobRunning_ = true;
    jobCompleted_ = false;
    jobKind_ = kind;
    jobPath_ = folder_ ? folder_->path : filePath();
    jobFileSize_ = chosenFileSize_;
    jobStart_ = std::chrono::steady_clock::now();
    lastStatus_.clear();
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
    // Reset before the job can read it: a cancel of the last job must not stop this one.
    cancellation().reset();

    std::shared_ptr<ViewController> self = shared_from_this();
    if (auto started = BackgroundQueue::shared().submit([self, job, path = jobPath_] {
            job(path, self);
            self->mainQueue().post([self] { self->jobDidEnd(); });
        });
        !started) {
        showError(messages::jobNotStarted(started.error()));
        return;
    }
    if (dragDropView_)
        dragDropView_->setHidden(true);
    setDetail({}, false);
    setProgressViewsHidden(false);
    setCommandsEnabled(false);
    if (openAction_)
        openAction_->setEnabled(false);
    if (cancelButton_) {
        cancelButton_->setText(QObject::tr("Cancel"));
        cancelButton_->setEnabled(true);
        cancelButton_->setHidden(false);
    }
    refreshProgressLine();
    if (progressTimer_)
        progressTimer_->start();
}

void ViewController::jobDidEnd()
{
    jobRunning_ = false;
    if (progressTimer_)
        progressTimer_->stop();
    if (window_)
        window_->setWindowTitle(windowTitle_);
    if (cancelButton_)
        cancelButton_->setHidden(true);
    if (openAction_)
        openAction_->setEnabled(true);
    const QString status = statusLabel_ ? statusLabel_->text() : text(lastStatus_);
    if (jobCompleted_) {
        const QString detail = completionDetail();
        setDetail(detail, true);
        notifyIfInactive(status, detail);
    } else {
        const bool join = jobKind_ == JobKind::joinACopy || jobKind_ == JobKind::joinInPlace;
        returnToWaitingAfterFailure();
        notifyIfInactive(join ? QObject::tr("The join did not complete")
                              : QObject::tr("The split did not complete"),
                         status);
    }
}

// The window takes a new file at once; the chosen file stays chosen wherever it still is,
// and a folder that holds it now, left by a job in place or a folder's own job, is shown
// as if it had been dropped. So is the folder a split refused to replace because it holds
// an interrupted split: finishing or undoing that is what comes next.
void ViewController::returnToWaitingAfterFailure()
{
    setProgressViewsHidden(true);
    if (dragDropView_)
        dragDropView_->setHidden(false);
    bool fileStayed = false;
    if (!isFolderJob() && !jobPath_.empty()) {
        const Result<ItemAttributes> attributes = fileSystem_.attributesOfItem(jobPath_);
        fileStayed = attributes && attributes->kind == ItemKind::regularFile;
    }
    std::optional<SplitFolder> left;
    if (!outputFolder_.isEmpty()) {
        if (Result<SplitFolder> folder = readSplitFolder(fileSystem_, outputFolder_.toStdString(),
                                                         splitSize_);
            folder && folder->isSplitFolder())
            left = std::move(*folder);
    }
    // A copy leaves no folder that holds its file: its parts go once it stops.
    const bool holdsTheFile = jobKind_ != JobKind::splitACopy && !fileStayed;
    if (left && (holdsTheFile || left->state == SplitFolderState::interrupted)) {
        chooseFolder(std::move(*left), lastStatus_);
    } else if (fileStayed) {
        setCommandsEnabled(true);
    } else {
        setFilePath({});
        forgetFolder();
        setCommandsEnabled(false);
    }
    const bool lowSpace = lastStatus_ == messages::kNotEnoughFreeSpace ||
                          lastStatus_ == messages::kNotEnoughTemporarySpace;
    setDetail(lowSpace ? lowSpaceDetail() : QString(), false);
}

void ViewController::refreshProgressLine()
{
    const int64_t done = nspProgressValue_->completedUnitCount();
    const ProgressEstimate estimate = estimateProgress(
        done, nspProgressValue_->totalUnitCount(), std::chrono::steady_clock::now() - jobStart_);
    const PartPosition part = partOfJob(done);
    QString line = QObject::tr("Part %1 of %2").arg(part.number).arg(part.count);
    if (estimate.bytesPerSecond)
        line += QStringLiteral(" · %1 MB/s").arg(*estimate.bytesPerSecond / 1e6, 0, 'f', 1);
    if (estimate.secondsLeft)
        line += QObject::tr(" · %1 left").arg(durationText(*estimate.secondsLeft));
    if (progressLabel_)
        progressLabel_->setText(line);

    if (window_) {
        const std::optional<double> fraction = nspProgressValue_->fractionCompleted();
        window_->setWindowTitle(fraction ? QStringLiteral("%1 % — %2")
                                               .arg(static_cast<int>(std::floor(*fraction * 100.0)))
                                               .arg(windowTitle_)
                                         : windowTitle_);
    }
}

void ViewController::displayStatus(const std::string& message)
{
    lastStatus_ = message;
    if (statusLabel_)
        statusLabel_->setText(text(message));
}

void ViewController::didCompleteSplit()
{
    jobCompleted_ = true;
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

QString ViewController::completionDetail() const
{
    if (!joinedFile_.empty())
        return text(messages::joinedInto(joinedFile_));
    const std::string folder = outputFolder_.toStdString();
    int64_t parts = 0;
    while (fileSystem_.attributesOfItem(partPath(folder, parts)))
        ++parts;
    return QObject::tr("%1 parts in %2").arg(parts).arg(outputFolder_);
}

// The refusal's own sentence stays on the status line; the figures behind it go here.
QString ViewController::lowSpaceDetail()
{
    // A copy needs the file's size twice, in place one part's worth.
    const uint64_t needed = jobKind_ == JobKind::splitACopy
                                ? 2 * static_cast<uint64_t>(jobFileSize_)
                                : splitSize_;
    QString detail = QObject::tr("Needs %1 free beside the file").arg(bytesText(needed));
    if (const Result<uint64_t> free = freeDiskSpace(*this, jobPath_))
        detail += QObject::tr("; %1 free there").arg(bytesText(*free));
    return detail + QStringLiteral(".");
}

void ViewController::notifyIfInactive(const QString& summary, const QString& body)
{
    if (window_ && !window_->isActiveWindow() && seams_.notify)
        seams_.notify(summary, body);
}

void ViewController::setDetail(const QString& detail, bool showFolder)
{
    if (detailLabel_) {
        detailLabel_->setText(detail);
        detailLabel_->setHidden(detail.isEmpty());
    }
    if (showInFolderButton_)
        showInFolderButton_->setHidden(!showFolder);
}

void ViewController::chooseFolder(SplitFolder folder, const std::string& jobMessage)
{
    setFilePath({});
    const std::string description = folder.description();
    if (jobMessage.empty()) {
        showStatus(messages::folderHolds(folder.path, description));
    } else {
        // The job's own message stays; where it left the file follows it.
        const std::string where = messages::fileIsInFolder(folder.path, description);
        printLine(where);
        if (statusLabel_)
            statusLabel_->setText(text(jobMessage + " " + where));
    }
    chosenFileSize_ = static_cast<int64_t>(folder.fileLength);
    nspProgressValue_->setTotalUnitCount(chosenFileSize_);
    setCommands(folder.state == SplitFolderState::complete ? Commands::joins
                                                           : Commands::resumeOrRestore);
    folder_ = std::move(folder);
    setDetail({}, false);
    setCommandsEnabled(true);
}

void ViewController::forgetFolder()
{
    folder_.reset();
    setCommands(Commands::splits);
}

void ViewController::setCommands(Commands commands)
{
    switch (commands) {
    case Commands::splits:
        setCommand(splitACopyButton_, copyTitle_, copyTip_, kFirstCommandKey);
        setCommand(splitInPlaceButton_, inPlaceTitle_, inPlaceTip_, kSecondCommandKey);
        break;
    case Commands::joins:
        setCommand(splitACopyButton_, QObject::tr("Join a &Copy"),
                   QObject::tr("Write the file beside the folder and keep the parts. Needs the "
                               "file's size free."),
                   kFirstCommandKey);
        setCommand(splitInPlaceButton_, QObject::tr("Join in &Place"),
                   QObject::tr("Turn the parts back into the file itself. Needs one part's "
                               "worth free."),
                   kSecondCommandKey);
        break;
    case Commands::resumeOrRestore:
        setCommand(splitACopyButton_, QObject::tr("Resume Split"),
                   QObject::tr("Finish the split that stopped, from the parts in the folder "
                               "(Alt+C)."),
                   kFirstCommandKey);
        setCommand(splitInPlaceButton_, QObject::tr("Restore File"),
                   QObject::tr("Join the parts back into the file in place, undoing the split "
                               "(Alt+P)."),
                   kSecondCommandKey);
        break;
    }
    // What only a file's copy does is not offered for a folder; a join reads back what it
    // wrote as a copy does, a resume has no copy to read back.
    const bool file = commands == Commands::splits;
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
    return jobKind_ == JobKind::joinACopy || jobKind_ == JobKind::joinInPlace ||
           jobKind_ == JobKind::resumeSplit;
}

// The part a job is at, numbered as the split numbers the file's parts. The joins go
// through the file from its start, a join in place from what "00" holds already; a resume
// cuts "00" from its end, as a split in place does.
PartPosition ViewController::partOfJob(int64_t bytesDone) const
{
    const auto fileSize = static_cast<uint64_t>(std::max<int64_t>(jobFileSize_, 0));
    const int64_t total = nspProgressValue_->totalUnitCount();
    switch (jobKind_) {
    case JobKind::splitACopy:
    case JobKind::joinACopy:
        return partInProgress(PartOrder::firstToLast, fileSize, splitSize_, bytesDone);
    case JobKind::splitInPlace:
        return partInProgress(PartOrder::lastToFirst, fileSize, splitSize_, bytesDone);
    case JobKind::joinInPlace:
        return partInProgress(PartOrder::firstToLast, fileSize, splitSize_,
                              bytesDone + std::max<int64_t>(jobFileSize_ - total, 0));
    case JobKind::resumeSplit: {
        const uint64_t lengthOf00 = static_cast<uint64_t>(std::max<int64_t>(total, 0)) + splitSize_;
        return {partInProgress(PartOrder::lastToFirst, lengthOf00, splitSize_, bytesDone).number,
                partInProgress(PartOrder::firstToLast, fileSize, splitSize_, 0).count};
    }
    }
    return {};
}

void ViewController::setCommandsEnabled(bool enabled)
{
    if (splitACopyButton_)
        splitACopyButton_->setEnabled(enabled);
    if (splitInPlaceButton_)
        splitInPlaceButton_->setEnabled(enabled);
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
