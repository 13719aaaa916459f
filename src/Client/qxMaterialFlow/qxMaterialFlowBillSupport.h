// What the logistics bill's files share: text and money helpers and the money
// cells' editing styles. Private to the logistics bill's sources.
#pragma once
#include <QString>

#include <string>

#include "qxBillEditor.h"
#include "qxCurrency.h"
#include "qxDataTable.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxMoneyFormat.h"
#include "qxText.h"
#include "qxVariant.h"

namespace qx::materialflowbill {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

inline Currency MoneyOf(const Variant& v) {
    if (v.IsEmptyOrNull()) return Currency();
    if (auto* c = v.Get<Currency>()) return *c;
    return Currency::FromDouble(v.AsDoubleDef(0));
}

inline bool RedWordRow(const data::DataTable& t, int recNo) {
    const int f = t.FindField("ISREDWORD");
    return f >= 0 && t.RowValues(recNo).at(static_cast<size_t>(f)).AsInt64Def(0) == 1;
}

inline std::string MoneyText(const Variant& v, const std::string& format) {
    return v.IsEmptyOrNull() ? std::string() : FormatCurr(format, MoneyOf(v));
}

// The spin style of the name; null when the client has none of it.
inline const ui::SpinEditStyle* SpinStyle(const std::string& name) {
    if (name.empty()) return nullptr;
    try {
        return &Framework().GetEditStyle(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// How a money cell shows under its editing style.
inline std::string StyledMoney(const Variant& v, const std::string& style) {
    const ui::SpinEditStyle* s = SpinStyle(style);
    const std::string format = s && !s->DisplayFormat.isEmpty() ? s->DisplayFormat.toStdString() : "#,##0.00";
    return MoneyText(v, format);
}

}  // namespace qx::materialflowbill
