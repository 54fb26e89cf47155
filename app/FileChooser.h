#pragma once

#include <QFileDialog>
#include <QSortFilterProxyModel>
#include <QString>
#include <QWidget>
#include <optional>

namespace quorvel {

// Narrows a file dialog's list to folders and the files the engine's one input-name rule
// takes (".nsp" in any case), so the dialog offers what a drop would admit.
class NspFileFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Qt's own file dialog, which also takes a split folder: chosen in the list, typed, or
// opened with nothing chosen inside it, it is the answer instead of a folder to enter.
class NspFileDialog : public QFileDialog {
public:
    NspFileDialog(QWidget* parent, const QString& folder);
    // The chosen file or split folder, once the dialog was accepted.
    const QString& chosen() const { return chosen_; }

protected:
    void accept() override;

private:
    QString chosen_;
};

// Asks the user for the one .nsp file that a job takes beside the folder of parts at
// `splitFolder`: files only, in a dialog titled for that folder, starting in `folder`.
std::optional<QString> chooseFileFor(QWidget* parent, const QString& folder,
                                     const QString& splitFolder);

// Asks the user for one .nsp file or split folder in Qt's own file dialog (the native one
// takes no filter of ours), starting in `folder`. None when the user cancels.
std::optional<QString> chooseNspFile(QWidget* parent, const QString& folder);

}  // namespace quorvel
