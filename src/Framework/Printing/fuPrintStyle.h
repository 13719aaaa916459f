// The print-style window (choose, add, copy, rename, delete, design, import,
// export and preview the styles of an action; system and local defaults) and
// the style-name window. Their data and rules are the printer's.
#pragma once
#include <QAbstractTableModel>
#include <QDialog>

#include <string>
#include <vector>

#include "qxDialog.h"

class QAction;
class QLineEdit;
class QTableView;

namespace qx {

class TqxPrinter;

class TfmStyleName : public TqxDialog {
    Q_OBJECT
public:
    explicit TfmStyleName(QWidget* parent = nullptr);
    void SetStyleName(const std::string& AName);
    std::string StyleName() const;

private:
    QLineEdit* edStyleName_;
};

// The style table as the grid shows it; the local-default column is the window's own.
class TqxStyleModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colName, colDefault, colEndless, colBlankLine, colLocal, colCount };
    explicit TqxStyleModel(TqxPrinter* APrinter, QObject* parent = nullptr);
    void Reload();
    int rowCount(const QModelIndex& = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return colCount; }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    std::vector<bool> Local;

private:
    TqxPrinter* printer_;
};

class TfmPrintStyle : public TqxDialog {
    Q_OBJECT
public:
    explicit TfmPrintStyle(QWidget* parent = nullptr);
    void SetPrinterObject(TqxPrinter* APrinter);
    // The first fault in the marks as the user reads it; empty when none.
    std::string ValidationError();
    bool CheckValid();
    bool GetDefaultNames(std::string& ASystemDefault, std::string& ALocalDefault);
    QTableView* Grid() const { return grid_; }
    TqxStyleModel* Model() const { return model_; }
    // Moves the style table to the grid's current row.
    void SyncCurrent();

private:
    void UpdateActions();
    void DoSelect();
    void DoDelete();
    void DoDesign();
    void DoPreview();
    void Refresh(int keepRow);

    TqxPrinter* printer_ = nullptr;
    TqxStyleModel* model_ = nullptr;
    QTableView* grid_;
    QAction *actSelect_, *actAdd_, *actDelete_, *actRename_, *actDesign_, *actImport_, *actAsDefault_, *actExport_,
        *actCancel_, *actCopyStyle_, *actPreview_;
};

}  // namespace qx
