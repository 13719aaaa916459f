// What the repair bill windows share: text helpers, the repair types, the goods
// columns every repair grid starts with, and small steps on a bill's tables.
// Private to the repair plug-in's bill sources.
#pragma once
#include <QString>

#include <string>
#include <vector>

#include "RepairBillForm.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxModules.h"

namespace qx::repairbill {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline QString U(const char* s) { return QString::fromUtf8(s); }

inline const std::vector<std::string> kRepairTypes = {"自修", "送修", "上门维修", "整机更换"};

using K = TqxRepairColumnKind;

inline std::vector<TqxRepairColumn> GoodsColumns() {
    return {{"GOODS_ID", "商品编码", "cvBillDetailGOODSCODE", K::GoodsCode},
            {"GOODS_ID", "商品名称", "cvBillDetailGOODSNAME", K::GoodsName},
            {"GOODS_ID", "单位", "cvBillDetailUNIT", K::GoodsUnit},
            {"GOODS_ID", "规格", "cvBillDetailSpecial", K::GoodsSpecial}};
}

inline std::vector<TqxRepairColumn> Join(std::vector<TqxRepairColumn> a, const std::vector<TqxRepairColumn>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline bool SequenceModuleLoaded() { return Framework().Modules().ModuleLoaded(mtSequence); }

inline void Post(data::DataTable& t) {
    if (t.InEdit()) t.Post();
}

inline void SetHeader(data::DataTable& t, const std::string& field, const Variant& v) {
    if (!t.Active() || t.IsEmpty() || t.FindField(field) < 0) return;
    const bool ro = t.ReadOnly();
    if (ro) return;
    if (!t.InEdit()) t.Edit();
    t.SetValue(field, v);
}

inline Currency Money(const Variant& v) { return v.IsEmptyOrNull() ? Currency() : v.AsCurrency(); }

inline std::string MoneyText(Currency c) { return FormatFloat("0.00", c.ToDouble()); }

}  // namespace qx::repairbill
