// The base-information module "qxBaseInfo.Library": the goods list action
// "商品信息" (class tree "GoodsClass", search by name, pinyin, code or barcode)
// and the goods editor with its dialog, saved through "UpdateData". Loaded at
// run time; registers its action and its editor once. UI thread only.
#pragma once
#include <QDialog>
#include <memory>

#include "qxBaseInfoAction.h"
#include "qxBaseInfoEditor.h"
#include "qxClientModuleManager.h"
#include "qxDataTable.h"
#include "qxRemoteDataAdapter.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qx {
namespace ui {
class DBGridView;
class DBTreeList;
}

constexpr int64_t kGoodsActionId = 10000 + bitGoods;

class TqxGoodsAction : public TqxBaseInfoAction {
public:
    static void RegisterSelf();
    void DoInitConfig(TqxBaseInfoConfig& config) override;
};

class TfmGoodsList : public TqxActionFormBase, public IqxBaseInfoForm {
    Q_OBJECT
public:
    explicit TfmGoodsList(TqxActionHandler* owner);
    ~TfmGoodsList() override;
    ui::DBGridView* GetBaseInfoGridView() override { return grid_; }
    void FocusFirstNode() override;
    int64_t GetNextRecordId() override;
    int64_t GetPrevRecordId() override;
    QTableView* GetExportGrid() override;
    // The search box's text through "QueryAnyBaseInfo".
    void Search(const std::string& text);
    void ClassClicked(int64_t classId);
    void FillTree();
    TqxGoodsAction& Action();
    ui::DBTreeList* Tree() const { return tree_; }
    QLineEdit* SearchBox() const { return search_; }

    data::DataTable Goods{"Goods"};
    data::DataTable Classes{"GoodsClass"};
    std::unique_ptr<data::RemoteDataAdapter> Adapter;

private:
    int64_t Neighbour(int step);
    ui::DBGridView* grid_;
    ui::DBTreeList* tree_;
    QLineEdit* search_;
};

class TqxGoodsEditor;

class TfmGoodsEdit : public QDialog, public IqxBaseInfoEditForm {
    Q_OBJECT
public:
    TfmGoodsEdit();
    data::DataTable* GetEditDataTable() override { return &table_; }
    data::RemoteDataAdapter* GetEditDataAdapter() override { return adapter_.get(); }
    void SetBaseInfoEditor(TqxBaseInfoEditor* editor) override { editor_ = editor; }
    bool CheckInput() override;
    // Fields from the table, and back.
    void ShowRecord();
    void StoreRecord();
    void SaveClicked();

    QLineEdit *Code, *Name, *Py, *BarCode, *Unit, *Special;
    QComboBox* Class;
    QLabel* Status;

private:
    data::DataTable table_{"Goods"};
    std::unique_ptr<data::RemoteDataAdapter> adapter_;
    TqxBaseInfoEditor* editor_ = nullptr;
};

class TqxGoodsEditor : public TqxBaseInfoEditor {
public:
    using TqxBaseInfoEditor::TqxBaseInfoEditor;
    int64_t GetBaseInfoActionId() override { return kGoodsActionId; }
    QDialog* GetEditFormClass() override { return new TfmGoodsEdit; }
    void DoNewRecord() override;
    void AfterLoadRecord() override;
    void DoSave() override;
    void InitUI() override;
};

class TqxBaseInfoModule : public TqxClientModuleController {
public:
    std::string ModuleName() const override { return "qxBaseInfo.Library"; }
    TqxModuleType GetModuleType() const override { return mtBaseInfo; }
    void RegisterModuleActions() override;
};

}  // namespace qx
