// The money cells of the logistics bill's grids: edited under their column's
// editing style. UI thread only.
#pragma once
#include <QStyledItemDelegate>

#include <string>

namespace qx {

// A money cell edits in a money editor of its column's style: decimals and limits;
// the amount goes to the model as its exact text.
class TqxMoneyStyleDelegate : public QStyledItemDelegate {
public:
    TqxMoneyStyleDelegate(std::string style, QObject* parent) : QStyledItemDelegate(parent), style_(std::move(style)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    std::string style_;
};

}  // namespace qx
