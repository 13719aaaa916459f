// The goods list "商品信息" and the goods card, configured on the shared list
// window and edit dialog: the class tree "GoodsClass", search by code, name,
// pinyin or barcode, a stock column of the storehouse chosen above the grid (or
// of all the shop's), and a card with the goods' class and the prices of the
// account set's price kinds, read and saved through the goods service
// ("GetGoodsInfoById", "SaveGoodsInfo"). UI thread only.
#pragma once
#include <QPointer>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "qxBaseInfoLists.h"

class QLineEdit;

namespace qx {

class TfmBaseInfoEdit;
class TqxDropDownTreeEdit;

constexpr int64_t kGoodsActionId = 10000 + bitGoods;

// The goods list window's own controls: cost and quantity formats, the stock
// column and the storehouse it counts ("cbStockStoreHouse").
void ConfigureGoodsList(TfmBaseInfoForm& form);

class TqxGoodsAction : public TqxListAction<bitGoods> {
public:
    static void RegisterSelf();
    // The list, then the stock of its goods.
    void DoLoadBaseInfoByClassId(int64_t classId) override;
    void DoQueryAny() override;
    // Reads the stock on hand of every goods: in StockStoreHouseId, or in all the
    // shop's storehouses when it is 0.
    void ReadStock();
    // A list row's stock in the row's own unit (base stock ÷ rate); null before
    // the stock was read.
    Variant StockOf(int recNo) const;
    int64_t StockStoreHouseId = 0;

private:
    std::map<int64_t, double> stock_;  // base goods id -> base units
    bool stockRead_ = false;
};

// The goods card: the goods row ("Goods") and its prices of this shop
// ("GoodsPrices", one row per price kind) as one family's goods service read
// answers them; saved together. The purchase price (RECENTPRICE) shows only to
// users who may see costs.
class TqxGoodsEditor : public TqxListEditorOf<bitGoods> {
public:
    using TqxListEditorOf<bitGoods>::TqxListEditorOf;
    QDialog* GetEditFormClass() override;
    void InitDBObjects() override;
    bool GetModified() override;
    void DoSetIsReadOnly(bool value) override;
    void DoLoadRecord(int64_t id) override;
    void DoNewRecord() override;
    void AfterLoadRecord() override;
    // The dialog's required fields (goods keep no name and code rule of the lists').
    bool DoCheckInput() override;
    void DoSave() override;
    void DoCancel() override;
    void DoCopyRecord() override;
    void DoPasteRecord() override;
    std::unique_ptr<TqxBaseInfoCopy> GetBaseInfoCopyClass() override;

    // A price typed for a price kind: the row of that kind takes it; empty
    // removes the row. Half-typed numbers are left for the rest.
    void SetPrice(int64_t priceKind, const std::string& text);
    // The price of a kind; null when the goods has none.
    Variant Price(int64_t priceKind) const;
    // The class, purchase price and price editors from the record.
    void ShowExtras();

    data::DataTable Prices{"GoodsPrices"};

private:
    TfmBaseInfoEdit* Form() const;
    std::vector<std::pair<int64_t, Variant>> copiedPrices_;
    // The card's own editors, kept when the card is made: the class, the
    // purchase price and one price editor per price kind.
    struct CardEditors {
        QPointer<TqxDropDownTreeEdit> Classes;
        QPointer<QLineEdit> RecentPrice;
        std::vector<std::pair<int64_t, QPointer<QLineEdit>>> Prices;
    } card_;
};

}  // namespace qx
