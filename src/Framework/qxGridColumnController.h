// The remembered column layout of a grid (caption, width, visibility, position,
// alignment per column) in the client configuration under "GridColumnConfig",
// one element per grid owner and grid, one per column. Element names are the
// captions made into XML names reversibly. UI thread only.
#pragma once
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTableView;

namespace qx {

class TqxColumnProperty {
public:
    int Column = -1;  // the model column it describes
    std::string Name;  // the caption when first seen: the key in the stored layout
    int Width = 60;
    bool Visible = true;
    std::string DisplayText;
    bool DefaultVisible = true;
    int Position = -1;
    int Alignment = 0;  // 0 left, 1 centre, 2 right
};

class TqxGridColumnController : public QObject {
    Q_OBJECT
public:
    // objectName: the owner (an action's caption); gridName may be empty. The
    // layout is loaded at once; a column whose header data has UserRole 1 is hidden
    // until the user shows it. Two visible columns of one caption in a grid never
    // configured: "<caption> 网格中有相同标题的列!". hookView: the controller
    // follows the widths and the order the user drags (OnChangeSize, OnPosChanged);
    // a window that passes them on itself gives false.
    TqxGridColumnController(QTableView* view, std::string objectName, std::string gridName = {}, bool hookView = true);

    void LoadProperties();
    // A column's width changed: a width the user dragged on a shown grid goes
    // into the column's property and is saved.
    void OnChangeSize(int column);
    // Columns moved: the order is read again and saved when it changed.
    void OnPosChanged();
    // Writes the layout into the configuration document and saves the whole of it
    // (the grid counts as configured from then on).
    void SaveConfig();
    // Widths the window gives its columns itself (not the user's): not saved, but
    // kept in the properties, so a later save of the user's layout keeps them.
    void Arrange(const std::function<void()>& AWork);
    bool IsNeverConfiged() const { return neverConfiged_; }
    std::vector<TqxColumnProperty>& ColumnProperties() { return props_; }
    TqxColumnProperty* GetProperty(const std::string& name);
    TqxColumnProperty* GetPropertyByCaption(const std::string& text);

    // Changes a column as the column dialog does (not saved until SaveConfig).
    void SetDisplayText(TqxColumnProperty& p, const std::string& text);
    void SetWidth(TqxColumnProperty& p, int width);
    // Linked columns follow: "折扣率(%)"/"折后单价", and "税率(%)"/"含税单价"/"税额".
    void SetVisible(const std::string& name, bool visible);
    void SetPosition(TqxColumnProperty& p, int position);
    void SetAlignment(TqxColumnProperty& p, int alignment);
    // The view's column order into the properties.
    void ReloadPropertyOrder();

    // A text as an XML element name and back: characters no name may hold
    // become _xHHHH_ (a leading digit too); "~~" of older files reads as a blank.
    static std::string EncodeName(const std::string& text);
    static std::string DecodeName(const std::string& name);
    static std::vector<std::string> LinkedColumns(const std::string& name);

private:
    // Runs a change of the controller's own: the view's signals it raises are not the user's.
    template <class F>
    void Applying(F f);
    void DoLoadProperties();
    int FindColumn(const std::string& caption) const;
    void ApplyVisible(TqxColumnProperty& p, bool visible);
    QPointer<QTableView> view_;
    std::string objectName_, gridName_;
    std::vector<TqxColumnProperty> props_;
    bool neverConfiged_ = true;
    int applying_ = 0;
};

}  // namespace qx
