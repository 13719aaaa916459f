// The bill functions of the bill module: every bill of the shipped menus opens
// on the shared bill form (TqxBillActionForm), its handler configured by the
// bill type (direction of the lines, payments, reference bills, freight,
// stock display). Registration and configuration only. UI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qxActions.h"
#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxBillValidator.h"
#include "qxConsts.h"

namespace qx {

// One bill function: action id (the bill type id), the menu's action name, the
// bill type code, its action type, goods bill or not and the direction of its
// lines (1 in, -1 out, 0 chosen per line or none).
struct TqxBillFunction {
    int64_t Id;
    const char* Name;
    const char* Code;
    TqxActionType Type;
    bool Goods;
    int InOut;
};
const std::vector<TqxBillFunction>& BillFunctions();
// The function of a bill type code (letter case ignored); null when none.
const TqxBillFunction* BillFunctionOf(const std::string& ACode);

// The bill window of a function, as its type's traits make it: payments, partner
// information, freight, stock, serial numbers, the storehouses, the bill it is filled
// from, and the money bills' accounts.
void ConfigureBillWindow(TqxBillConfiguration& c, const TqxBillFunction& f, const billtypes::TqxBillTypeTraits& t);

// The data object of the module's bills: lines get their ids and direction.
class TqxBillModuleDataObject : public TqxBillDataObject {
public:
    TqxBillModuleDataObject(TqxBillActionHandler* h, int inOut) : TqxBillDataObject(h), inOut_(inOut) {}
    void DoDetailBeforePost(data::DataTable& ATable) override;
    // A new line knows its direction at once (goods going out ask for batches).
    void DoDetailAfterInsert(data::DataTable& ATable) override;

private:
    int inOut_;
};

// Money bills: a receipt or payment names its partner, a transfer the account
// paying out; every line an account and an amount above 0 (empty lines are dropped).
class TqxMoneyBillValidator : public TqxBillValidator {
public:
    using TqxBillValidator::TqxBillValidator;
    bool CheckBill() override;
};

// The handler of every bill function of the module.
class TqxBillModuleAction : public TqxBillActionHandler {
public:
    const TqxBillFunction* Function();
    void InitClasses() override;
    void InitConfig() override;
    // The styles go to the form's detail grid at once.
    void InitControlsEditingStyle() override;
    // The lines' total into the header's TOTALMONEY; an order's lines carry no
    // stock figure (their QTY2 counts what later bills take over).
    void BeforeSave() override;
    // A bill not yet posted shows its storehouses' stock as it is now.
    void OpenBill(int64_t ABillId, bool ACheckToSave) override;

private:
    // The stock figures of every line read again; not counted as a change.
    void RefreshShownStock();
};

// The action classes of the module, one per bill function.
std::vector<const TqxActionClass*> BillFunctionActionClasses();

}  // namespace qx
