#include "ViewController.h"

#include "engine/FileServices.h"
#include "engine/InputName.h"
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
    setFilePath(url.toLocalFile().toStdString());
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
}

void ViewController::chooseFileRequested(DropTargetView* view)
{
    openFileClicked(view);
}

void ViewController::openPath(const QString& path)
{
    if (jobRunning_)
        return;
    const std::optional<QUrl> file =
        dragDropView_ ? dragDropView_->admissibleFile({QUrl::fromLocalFile(path)}) : std::nullopt;
    if (file)
        fileDropped(dragDropView_, *file);
    else
        showStatus("Cannot split " + path.toStdString() +
                   ": only a regular .nsp file can be split.");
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
    startCopy({});
}

void ViewController::splitACopyToButtonClicked(QObject*)
{
    if (jobRunning_ || !seams_.chooseFolder)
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
    CopyDestination destination{std::move(folder), verifyCheckBox_ && verifyCheckBox_->isChecked()};
    startJob(
        [destination](const std::string& path, std::shared_ptr<JobHost> host) {
            runSplitACopyTo(path, std::move(host), destination);
        },
        PartOrder::firstToLast, outputFolder);
}

void ViewController::splitInPlaceButtonClicked(QObject*)
{
    startJob(&runSplitInPlace, PartOrder::lastToFirst);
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

void ViewController::startJob(Job job, PartOrder order, const std::string& outputFolder)
{
    if (jobRunning_)
        return;
    jobRunning_ = true;
    jobCompleted_ = false;
    jobPath_ = filePath();
    jobFileSize_ = chosenFileSize_;
    jobOrder_ = order;
    jobStart_ = std::chrono::steady_clock::now();
    lastStatus_.clear();
    outputFolder_ = !outputFolder.empty() ? text(outputFolder)
                    : jobPath_.empty()    ? QString()
                                          : text(outputFolderPath(jobPath_));
    nspProgressValue_->setTotalUnitCount(chosenFileSize_);
    // Reset before the job can read it: a cancel of the last job must not stop this one.
    cancellation().reset();

    std::shared_ptr<ViewController> self = shared_from_this();
    if (auto started = BackgroundQueue::shared().submit([self, job] {
            job(self->filePath(), self);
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
        returnToWaitingAfterFailure();
        notifyIfInactive(QObject::tr("The split did not complete"), status);
    }
}

// The window takes a new file at once; the chosen file stays chosen wherever it still is.
void ViewController::returnToWaitingAfterFailure()
{
    setProgressViewsHidden(true);
    if (dragDropView_)
        dragDropView_->setHidden(false);
    bool fileStayed = false;
    if (!jobPath_.empty()) {
        const Result<ItemAttributes> attributes = fileSystem_.attributesOfItem(jobPath_);
        fileStayed = attributes && attributes->kind == ItemKind::regularFile;
    }
    if (!fileStayed)
        setFilePath({});
    setCommandsEnabled(fileStayed);
    const bool lowSpace = lastStatus_ == messages::kNotEnoughFreeSpace ||
                          lastStatus_ == messages::kNotEnoughTemporarySpace;
    setDetail(lowSpace ? lowSpaceDetail() : QString(), false);
}

void ViewController::refreshProgressLine()
{
    const int64_t done = nspProgressValue_->completedUnitCount();
    const ProgressEstimate estimate = estimateProgress(
        done, nspProgressValue_->totalUnitCount(), std::chrono::steady_clock::now() - jobStart_);
    const PartPosition part = partInProgress(
        jobOrder_, static_cast<uint64_t>(std::max<int64_t>(jobFileSize_, 0)), splitSize_, done);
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
    setCommandsEnabled(false);
    setFilePath({});
}

QString ViewController::completionDetail() const
{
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
    const uint64_t needed = jobOrder_ == PartOrder::firstToLast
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
