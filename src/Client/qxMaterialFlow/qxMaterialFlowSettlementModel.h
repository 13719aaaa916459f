// The settlement grid of the logistics bill's window: the rows of the bills its
// money is assigned to, over the window's settlement table; typed amounts go
// through the window's checks. UI thread only.
#pragma once
#include <QAbstractTableModel>

#include <map>
#include <string>
#include <vector>

#include "qxVariant.h"

namespace qx {

class TfmMaterialFlowBill;

class TqxSettlementModel : public QAbstractTableModel {
public:
    TqxSettlementModel(TfmMaterialFlowBill& f, QObject* parent) : QAbstractTableModel(parent), f_(f) {}
    struct Col {
        const char *Field, *Caption;
    };
    const std::vector<Col>& Cols() const;
    int Column(const char* field) const;
    // The records shown: red-word rows only with showRedWord.
    void Rebuild(bool showRedWord);
    int RecNo(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : -1; }
    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(rows_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(Cols().size()); }
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Variant Raw(int recNo, const char* field) const;
    // The open amount follows the typed money while the bill is open (as a save stores it).
    Variant Cell(int recNo, const char* field) const;
    bool Editable(int column, int recNo) const;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Editing style by field.
    std::map<std::string, std::string> Styles;

private:
    TfmMaterialFlowBill& f_;
    std::vector<int> rows_;
};

}  // namespace qx
