// The field mapping of a bill import ("数据导入字段映射"): TqxImportMapping holds
// the rows (source column to destination field), the sheets offered, the
// goods-creation choices and the rules of OK; TfmImportMapping is the thin
// dialog over it. Refusals are tips with the silent abort; the dialog stays
// open. UI thread only.
#pragma once
#include <QDialog>

#include "qxDialog.h"

#include <string>
#include <vector>

#include "qxBillActionExport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QTableWidget;

namespace qx {

class TqxImportMapping {
public:
    struct Row {
        std::string SourceCaption, SourceField, DestCaption, DestField;
        bool Import = false;
        int ColIndex = 0;
        bool IsGoods = false;
    };

    void SetImportObject(TqxBillImport* AImporter) { importer_ = AImporter; }
    TqxBillImport* GetBillAction() const { return importer_; }
    TqxBillImportDataObject& GetImportDataObject() const { return importer_->DataObject(); }
    workbook::Workbook& GetWorkbook() const { return GetImportDataObject().Book(); }
    std::string GetFileName() const { return GetImportDataObject().FileName; }

    // Texts of the information group.
    std::string BillTypeName, BillCode;
    // Choices: the sheet list (names; sheet numbers from 1 beside them), the
    // chosen entry (-1: none), goods creation, the match type (-1: none) and the class.
    std::vector<std::string> Sheets;
    std::vector<int> SheetNumbers;
    int SelectedSheet = -1;
    bool CreateGoods = false, CreateGoodsEnabled = true;
    int MatchType = -1;
    int64_t GoodsClassId = -1;
    std::vector<Row> Rows;

    void InitForm();
    // Chooses the entry of the sheet list; external files read their titles again.
    void ChooseSheet(int AEntry);
    void FillFields();
    // Captions and field names of the destination drop-down.
    const TqxFieldPairs& FillDestFields() const { return GetImportDataObject().DetailFields(); }
    // Chooses a destination caption on a row ("" clears it).
    void SetDest(int ARow, const std::string& ACaption);
    void AutoMap();
    // The rules of OK; on success the importer has its items and choices.
    void Confirm();

    std::string ValueAsString(int ARow, int ACol) const;
    int ValueAsInteger(int ARow, int ACol) const;
    bool ValueAsBoolean(int ARow, int ACol) const;

private:
    TqxBillImport* importer_ = nullptr;
};

class TfmImportMapping : public TqxDialog {
    Q_OBJECT
public:
    explicit TfmImportMapping(TqxBillImport* AImporter, QWidget* parent = nullptr);
    TqxImportMapping& Model() { return model_; }
    // Shows the model's state in the controls.
    void Show();

private:
    void Read();
    TqxImportMapping model_;
    QLabel *file_, *billType_, *billCode_;
    QTableWidget* grid_;
    QListWidget* sheets_;
    QCheckBox* create_;
    QComboBox *match_, *goodsClass_;
    bool showing_ = false;
    std::vector<std::string> shownFields_;
};

}  // namespace qx
