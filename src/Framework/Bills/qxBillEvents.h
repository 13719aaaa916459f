// Event types of the bill windows and bill helpers.
#pragma once
#include <QAbstractItemView>
#include <QModelIndex>

#include <functional>
#include <string>

namespace qx {

class TqxBillActionHandler;

using TqxBillNotifyEvent = std::function<void(const std::string& AModuleFileName, TqxBillActionHandler* ASender)>;
// handled: set to stop the grid's own reaction.
using TqxBillOnCellDblClick =
    std::function<void(QAbstractItemView* ASender, const QModelIndex& ACell, Qt::MouseButton AButton,
                       Qt::KeyboardModifiers AShift, bool& AHandled)>;
using TqxBillGridOnEditKeyDown = std::function<void(QAbstractItemView* ASender, const QModelIndex& AItem,
                                                    QWidget* AEdit, int& AKey, Qt::KeyboardModifiers AShift)>;

}  // namespace qx
