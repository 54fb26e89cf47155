#pragma once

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

// Asks the user for one .nsp file in Qt's own file dialog (the native one takes no
// filter of ours), starting in `folder`. None when the user cancels.
std::optional<QString> chooseNspFile(QWidget* parent, const QString& folder);

}  // namespace quorvel
