#include "ViewController.h"

#include "engine/FileServices.h"
#include "engine/InputName.h"
#include "engine/SplitACopy.h"
#include "engine/SplitConstants.h"
#include "engine/SplitInPlace.h"
#include "engine/UserMessages.h"
#include "platform/BackgroundQueue.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace quorvel {
namespace {

// Where the window keeps what it remembers between runs.
QSettings settings()
{
    return QSettings("Quorvel", "Quorvel");
}

constexpr const char* kVerifyKey = "verifyAfterWriting";

}  // namespace

ViewController::ViewController()
    : startTime_(std::chrono::system_clock::now()), splitSize_(kSplitSize), chunkSize_(kChunkSize),
      partProgressValue_(Progress::withTotalUnitCount(static_cast<int64_t>(kSplitSize))),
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
        dragDropView_->setAcceptedExtensions({QString::fromLatin1(kInputExtension.data(),
                                                                static_cast<int>(kInputExtension.size()))});
    }
    if (partProgress_)
        partProgress_->setProgress(partProgressValue_);
    if (nspProgress_)
        nspProgress_->setProgress(nspProgressValue_);
    if (verifyCheckBox_) {
        verifyCheckBox_->setChecked(settings().value(kVerifyKey, false).toBool());
        QObject::connect(verifyCheckBox_, &QCheckBox::toggled, verifyCheckBox_,
                         [](bool checked) { settings().setValue(kVerifyKey, checked); });
    }
    if (!chooseFolder_) {
        chooseFolder_ = [](QWidget* parent) {
            return QFileDialog::getExistingDirectory(parent, "Split a Copy To");
        };
    }
    setCommandsEnabled(false);
    setProgressViewsHidden(true);
}

void ViewController::fileDropped(DropTargetView*, const QUrl& url)
{
    setFilePath(url.toLocalFile().toStdString());
    const std::string path = filePath();
    if (statusLabel_)
        statusLabel_->setText(QString::fromStdString(path));
    setCommandsEnabled(true);
    const uint64_t size = sizeOfFile(*this, path);
    nspProgressValue_->setTotalUnitCount(static_cast<int64_t>(size));
    printLine(path);
}

void ViewController::filesDropped(DropTargetView*, const QList<QUrl>&)
{
    setFilePath({});
}

void ViewController::splitACopyButtonClicked(QObject*)
{
    startCopy({});
}

void ViewController::splitACopyToButtonClicked(QObject*)
{
    QWidget* parent = splitACopyToButton_ ? splitACopyToButton_->window() : nullptr;
    const QString chosen = chooseFolder_(parent);
    if (chosen.isEmpty())
        return;
    // The engine takes a folder with its links resolved; one that is gone keeps its name,
    // so that the job says so.
    const QString resolved = QFileInfo(chosen).canonicalFilePath();
    startCopy((resolved.isEmpty() ? chosen : resolved).toStdString());
}

void ViewController::startCopy(std::string folder)
{
    CopyDestination destination{std::move(folder), verifyCheckBox_ && verifyCheckBox_->isChecked()};
    startJob([destination](const std::string& path, std::shared_ptr<JobHost> host) {
        runSplitACopyTo(path, std::move(host), destination);
    });
}

void ViewController::splitInPlaceButtonClicked(QObject*)
{
    startJob(&runSplitInPlace);
}

void ViewController::startJob(Job job)
{
    std::shared_ptr<ViewController> self = shared_from_this();
    if (auto started = BackgroundQueue::shared().submit([self, job] { job(self->filePath(), self); });
        !started) {
        showError(messages::jobNotStarted(started.error()));
        return;
    }
    if (dragDropView_)
        dragDropView_->setHidden(true);
    setProgressViewsHidden(false);
    setCommandsEnabled(false);
}

void ViewController::displayStatus(const std::string& text)
{
    if (statusLabel_)
        statusLabel_->setText(QString::fromStdString(text));
}

void ViewController::didCompleteSplit()
{
    setProgressViewsHidden(true);
    if (dragDropView_)
        dragDropView_->setHidden(false);
    setCommandsEnabled(false);
    setFilePath({});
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

// The whole-file view first, then the part's, as the window reads them.
void ViewController::setProgressViewsHidden(bool hidden)
{
    if (nspProgress_)
        nspProgress_->setHidden(hidden);
    if (partProgress_)
        partProgress_->setHidden(hidden);
}

}  // namespace quorvel
