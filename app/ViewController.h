#pragma once

#include "ChosenItem.h"
#include "CircularProgressView.h"
#include "CloseQuestion.h"
#include "CommandButtons.h"
#include "Control.h"
#include "DetailLine.h"
#include "DropTargetView.h"
#include "JobEndView.h"
#include "RunningJobViews.h"
#include "StatusLineView.h"
#include "WindowSentences.h"
#include "engine/JobDescription.h"
#include "engine/ReportingHost.h"
#include "engine/SplitFolder.h"
#include "platform/qt/QtMainQueue.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;

namespace quorvel {

// The seams through which the window reaches the desktop: the file dialog, the file
// manager and the desktop's notifications. The window's own are the real ones; tests
// put answers of their own in their place, so that nothing modal or outside runs.
struct DesktopSeams {
    // The file dialog, opened in `folder`.
    std::function<std::optional<QString>(QWidget* parent, const QString& folder)> chooseFile;
    std::function<void(const QUrl& folder)> showFolder;
    std::function<void(const QString& summary, const QString& body)> notify;
    // Where "Split a Copy To…" or "Join a Copy To…" writes, asked under `title`; an empty
    // answer is a cancel.
    std::function<QString(QWidget* parent, const QString& title)> chooseFolder;
    // The file dialog of a job that takes a file beside the folder of parts at
    // `splitFolder` (a comparison): files only, opened in `folder`.
    std::function<std::optional<QString>(QWidget* parent, const QString& folder,
                                         const QString& splitFolder)>
        chooseFileFor;
};

// The window's one controller: it holds the state, takes the dropped or opened file or
// split folder, starts the jobs on it (the splits of a file; the joins, or the resume, of
// a folder), shows what they report and returns to waiting when they end. What is chosen,
// the running job's views and the detail line are objects of their own, which the
// controller moves from state to state.
// The window owns the controls; the controller holds them weakly and passes over any
// that is gone.
class ViewController final : public ReportingHost,
                             public DropTargetDelegate,
                             public std::enable_shared_from_this<ViewController> {
public:
    ViewController(uint64_t splitSize, int64_t chunkSize, int64_t transferSize,
                   FileSystem& fileSystem, DesktopSeams seams);

    // What the jobs see of the controller.
    uint64_t splitSize() const override { return splitSize_; }
    int64_t chunkSize() const override { return chunkSize_; }
    int64_t transferSize() const override { return transferSize_; }
    Progress& partProgressValue() override { return *partProgressValue_; }
    Progress& nspProgressValue() override { return *nspProgressValue_; }
    MainQueue& mainQueue() override { return mainQueue_; }
    FileSystem& fileSystem() override { return fileSystem_; }

    std::chrono::system_clock::time_point startTime() const { return startTime_; }
    // The chosen file; empty while a folder or nothing is chosen.
    std::string filePath() const { return chosen_.filePath(); }
    // The chosen split folder, as it was read when it was chosen.
    const std::optional<SplitFolder>& chosenFolder() const { return chosen_.folder(); }
    const std::shared_ptr<Progress>& partProgressObject() const { return partProgressValue_; }
    const std::shared_ptr<Progress>& nspProgressObject() const { return nspProgressValue_; }
    bool isJobRunning() const { return jobRunning_; }
    DesktopSeams& seams() { return seams_; }

    QWidget* window() const { return window_.get(); }
    void setWindow(QWidget* window) { window_ = window; }
    StatusLineView* statusLabel() const { return statusLabel_.get(); }
    void setStatusLabel(StatusLineView* label)
    {
        statusLabel_ = label;
        chosen_.status = label;
    }
    StatusLineView* detailLabel() const { return detail_.label.get(); }
    void setDetailLabel(StatusLineView* label) { detail_.label = label; }
    QLabel* progressLabel() const { return views_.line.get(); }
    void setProgressLabel(QLabel* label) { views_.line = label; }
    QPushButton* splitACopyButton() const { return buttons_.first.get(); }
    void setSplitACopyButton(QPushButton* button) { buttons_.first = button; }
    QPushButton* splitInPlaceButton() const { return buttons_.second.get(); }
    void setSplitInPlaceButton(QPushButton* button) { buttons_.second = button; }
    QPushButton* cancelButton() const { return views_.cancel.get(); }
    void setCancelButton(QPushButton* button) { views_.cancel = button; }
    QPushButton* showInFolderButton() const { return detail_.showInFolder.get(); }
    void setShowInFolderButton(QPushButton* button) { detail_.showInFolder = button; }
    QAction* openAction() const { return openAction_.get(); }
    void setOpenAction(QAction* action) { openAction_ = action; }
    // The menu's entries for the jobs the engine adds, offered for a complete folder only.
    QAction* jobAction(JobKind kind) const { return buttons_.jobAction(kind); }
    void addJobAction(JobKind kind, QAction* action) { buttons_.addJobAction(kind, action); }
    QPushButton* splitACopyToButton() const { return buttons_.copyTo.get(); }
    void setSplitACopyToButton(QPushButton* button) { buttons_.copyTo = button; }
    QCheckBox* verifyCheckBox() const { return buttons_.verify.get(); }
    void setVerifyCheckBox(QCheckBox* box) { buttons_.verify = box; }
    DropTargetView* dragDropView() const { return dragDropView_.get(); }
    void setDragDropView(DropTargetView* view) { dragDropView_ = view; }
    CircularProgressView* nspProgress() const { return views_.wholeRing.get(); }
    void setNspProgress(CircularProgressView* view) { views_.wholeRing = view; }
    CircularProgressView* partProgress() const { return views_.partRing.get(); }
    void setPartProgress(CircularProgressView* view) { views_.partRing = view; }

    // Called once the window's controls are connected.
    void viewDidLoad();

    // The drop target's delegate.
    void fileDropped(DropTargetView* view, const QUrl& url) override;
    void filesDropped(DropTargetView*, const QList<QUrl>&) override { chosen_.forget(); }
    void chooseFileRequested(DropTargetView* view) override { openFileClicked(view); }
    bool admitsFolder(const QString& path) override
    {
        return chosen_.probe().splitFolderAt(path.toStdString()).has_value();
    }
    void dropRefused(DropTargetView*, DropRefusal refusal, const QString& path) override
    {
        chosen_.sayRefused(refusal, path);
    }

    // At start, with nothing named: the folder that a job in place left midway when the
    // window last ran, if it still holds that, is chosen again and said so.
    void offerStoppedFolder();

    // A path from outside a drag (the file dialog, the command line): a file or a folder
    // admitted exactly as a drop would be, else refused on the status line, in the same
    // sentence wherever the path came from.
    void openPath(const QString& path);

    // The commands.
    void openFileClicked(QObject* sender);
    void splitACopyButtonClicked(QObject* sender);
    void splitACopyToButtonClicked(QObject* sender);
    void splitInPlaceButtonClicked(QObject* sender);
    void cancelButtonClicked(QObject*) { cancelJob(); }
    void showInFolderButtonClicked(QObject* sender);
    // A menu entry of a job the engine adds: asks for the file it takes beside the chosen
    // folder, then runs it.
    void addedJobTriggered(JobKind kind);

    // Asks the running job to stop at its next safe point; nothing without a job.
    void cancelJob();
    // The application quits once the running job has ended: the window says so.
    void willQuitWhenDone();
    // What closing the window asks while the job runs, naming the job.
    CloseQuestion closeQuestion() const;

    // After the job's last status operation: what the window shows next.
    void jobEnded(const JobOutcome& outcome) override;

    // Refreshes the line under the rings and the window title from the progress objects;
    // a timer calls it at display rate while a job runs.
    void refreshProgressLine();
    // What the whole-file ring shows: the bytes written, and for a job that reads every
    // one back, those read back too, as halves of the whole.
    std::optional<double> wholeJobFraction() const { return views_.wholeJobFraction(); }
    // Restore File is offered again, or no longer, as the name it needs is free or taken.
    void recheckRestore()
    {
        if (!jobRunning_)
            chosen_.recheckRestore();
    }

    // Printed and shown as every host does; one that arrives once the read-back has begun
    // is behind it, and the status line goes on saying what runs.
    void showWritingPart(int64_t partNumber, int64_t numberOfParts) override;

protected:
    void displayStatus(const std::string& text) override;
    void didCompleteSplit() override;
    void didCompleteJoin(const std::string&) override { didCompleteSplit(); }

private:
    // `outputFolder` is where the parts go when it is not beside the file.
    void startJob(JobKind kind, const std::string& outputFolder = {},
                  const std::string& destination = {}, const std::string& givenFile = {});
    void startCopy(const std::string& folder);
    // The running or last job, as its end is shown.
    EndedJob endedJob() const
    {
        return {jobKind_, QString::fromStdString(jobPath_), jobRestores_, outputFolder_};
    }
    void setCommandsEnabled(bool enabled) { chosen_.setCommandsEnabled(enabled); }
    bool isFolderJob() const { return describe(jobKind_).takesFolder; }
    template <class Detail>
    void setDetail(const Detail& detail, bool showFolder)
    {
        detail_.show(detail, showFolder);
    }
    void focusNextStep();
    // The title names what is chosen, after the percentage while a job runs.
    void refreshTitle();
    void notifyIfInactive(const QString& summary, const QString& body);

    const std::chrono::system_clock::time_point startTime_;
    const uint64_t splitSize_;
    const int64_t chunkSize_;
    const int64_t transferSize_;
    FileSystem& fileSystem_;
    DesktopSeams seams_;
    std::shared_ptr<Progress> partProgressValue_;
    std::shared_ptr<Progress> nspProgressValue_;

    // The running or last job.
    bool jobRunning_ = false;
    std::string jobPath_;
    JobKind jobKind_ = JobKind::splitACopy;
    // The running join in place restores a file from an interrupted folder.
    bool jobRestores_ = false;
    // Where Show in Folder goes: the folder of the parts, or the one the joined file is in.
    QString outputFolder_;
    QString windowTitle_;

    Control<QWidget> window_;
    Control<StatusLineView> statusLabel_;
    Control<QAction> openAction_;
    CommandButtons buttons_;
    DetailLine detail_;
    Control<DropTargetView> dragDropView_;
    RunningJobViews views_;
    // What is chosen; it shows it through the buttons and the detail line above.
    ChosenItem chosen_;
    // What the window shows once the job has ended.
    JobEndView jobEnd_;
    QtMainQueue mainQueue_;
};

}  // namespace quorvel
