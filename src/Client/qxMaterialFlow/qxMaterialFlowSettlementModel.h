// The settlement grid of the logistics bill's window: a view over the
// settlement editor's rows (red-word rows only when asked), its money cells
// under their editing styles; typed amounts, remarks and "全部结算" go to the
// editor, which checks them. UI thread only.
#pragma once
#include <QAbstractTableModel>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qxVariant.h"

namespace qx {

class TqxMaterialFlowSettlementEditor;

class TqxSettlementModel : public QAbstractTableModel {
public:
    TqxSettlementModel(TqxMaterialFlowSettlementEditor& editor, QObject* parent)
        : QAbstractTableModel(parent), e_(editor) {}
    struct Col {
        const char *Field, *Caption;
    };
    const std::vector<Col>& Cols() const;
    int Column(const char* field) const;
    // The records shown: red-word rows only with showRedWord.
    void Rebuild(bool showRedWord);
    const std::vector<int>& Shown() const { return rows_; }
    int RecNo(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : -1; }
    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(rows_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(Cols().size()); }
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Variant Cell(int recNo, const char* field) const;
    bool Editable(int column, int recNo) const;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Editing style by field.
    std::map<std::string, std::string> Styles;
    // After every edit, taken or not (the window shows its figures again).
    std::function<void()> AfterEdit;

private:
    TqxMaterialFlowSettlementEditor& e_;
    std::vector<int> rows_;
};

}  // namespace qx
