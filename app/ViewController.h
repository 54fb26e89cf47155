#pragma once

#include "CircularProgressView.h"
#include "DropTargetView.h"
#include "engine/ReportingHost.h"
#include "platform/qt/QtMainQueue.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quorvel {


// The window's one controller: it holds the state, takes the dropped file, starts the
// two jobs and shows what they report. The window owns the controls; the controller
// holds them weakly and passes over any that is gone.
class ViewController final : public ReportingHost,
                             public DropTargetDelegate,
                             public std::enable_shared_from_this<ViewController> {
public:
    ViewController();

    // What the jobs see of the controller.
    uint64_t splitSize() const override { return splitSize_; }
    int64_t chunkSize() const override { return chunkSize_; }
    Progress& partProgressValue() override { return *partProgressValue_; }
    Progress& nspProgressValue() override { return *nspProgressValue_; }
    MainQueue& mainQueue() override { return mainQueue_; }

    std::chrono::system_clock::time_point startTime() const { return startTime_; }
    std::string filePath() const;
    const std::shared_ptr<Progress>& partProgressObject() const { return partProgressValue_; }
    const std::shared_ptr<Progress>& nspProgressObject() const { return nspProgressValue_; }

    QLabel* statusLabel() const { return statusLabel_; }
    void setStatusLabel(QLabel* label) { statusLabel_ = label; }
    QPushButton* splitACopyButton() const { return splitACopyButton_; }
    void setSplitACopyButton(QPushButton* button) { splitACopyButton_ = button; }
    QPushButton* splitInPlaceButton() const { return splitInPlaceButton_; }
    void setSplitInPlaceButton(QPushButton* button) { splitInPlaceButton_ = button; }
    QPushButton* splitACopyToButton() const { return splitACopyToButton_; }
    void setSplitACopyToButton(QPushButton* button) { splitACopyToButton_ = button; }
    QCheckBox* verifyCheckBox() const { return verifyCheckBox_; }
    void setVerifyCheckBox(QCheckBox* box) { verifyCheckBox_ = box; }

    // Asks where "Split a Copy To…" writes; an empty answer is a cancel. A folder dialog
    // unless a test says otherwise.
    using FolderChooser = std::function<QString(QWidget* parent)>;
    void setFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }
    DropTargetView* dragDropView() const { return dragDropView_; }
    void setDragDropView(DropTargetView* view) { dragDropView_ = view; }
    CircularProgressView* nspProgress() const { return nspProgress_; }
    void setNspProgress(CircularProgressView* view) { nspProgress_ = view; }
    CircularProgressView* partProgress() const { return partProgress_; }
    void setPartProgress(CircularProgressView* view) { partProgress_ = view; }

    // Called once the window's controls are connected.
    void viewDidLoad();

    // The drop target's delegate.
    void fileDropped(DropTargetView* view, const QUrl& url) override;
    void filesDropped(DropTargetView* view, const QList<QUrl>& urls) override;

    // The three commands.
    void splitACopyButtonClicked(QObject* sender);
    void splitACopyToButtonClicked(QObject* sender);
    void splitInPlaceButtonClicked(QObject* sender);

protected:
    void displayStatus(const std::string& text) override;
    void didCompleteSplit() override;

private:
    using Job = std::function<void(const std::string& path, std::shared_ptr<JobHost> host)>;
    void startJob(Job job);
    void startCopy(std::string folder);
    void setFilePath(std::string path);
    void setCommandsEnabled(bool enabled);
    void setProgressViewsHidden(bool hidden);

    const std::chrono::system_clock::time_point startTime_;
    const uint64_t splitSize_;
    const int64_t chunkSize_;
    mutable std::mutex filePathMutex_;
    std::string filePath_;
    std::shared_ptr<Progress> partProgressValue_;
    std::shared_ptr<Progress> nspProgressValue_;
    QPointer<QLabel> statusLabel_;
    QPointer<QPushButton> splitACopyButton_;
    QPointer<QPushButton> splitInPlaceButton_;
    QPointer<QPushButton> splitACopyToButton_;
    QPointer<QCheckBox> verifyCheckBox_;
    FolderChooser chooseFolder_;
    QPointer<DropTargetView> dragDropView_;
    QPointer<CircularProgressView> nspProgress_;
    QPointer<CircularProgressView> partProgress_;
    QtMainQueue mainQueue_;
};

}  // namespace quorvel
