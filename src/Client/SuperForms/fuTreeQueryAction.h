// TfmTreeQuery: the query window of reports grouped by a class tree. The tree
// on the left ("类别检索") chooses the level; the result shows the classes of
// that level in bold and the objects in them; a class row descends into its
// class (double click or Enter), Backspace climbs back and keeps the class just
// left selected. "名称检索" searches by a keyword instead; "统计方式" switches
// between tree and line mode. Paired with a TqxTreeQueryActionHandler, which
// loads the tree and queries again when its node changes. UI thread only.
#pragma once
#include "fuQueryAction.h"
#include "qxTreeQueryAction.h"

class QButtonGroup;
class QSplitter;
class QTabWidget;
class QTreeWidgetItem;

namespace qx {

namespace ui {
class DBTreeList;
}

// Top classes (PARENTID, or an account's PARENT_ID, 0, null or -1) hang under the
// root row "所有类别" (ID_ -1) when the tree has one; nothing is stored.
void HangTopClassesUnderRoot(data::DataTable& tree);

class TfmTreeQuery : public TfmQueryAction {
    Q_OBJECT
public:
    explicit TfmTreeQuery(TqxActionHandler* owner, QWidget* parent = nullptr);

    void SetActionObject(TqxActionHandler* handler) override;
    void InitForm() override;
    void ShrinkEditors() override;
    void BindParams() override;

    // Added virtual members, in order.
    virtual TqxTreeQueryActionHandler* GetTreeHandler() const;
    // The "ID_" of the current tree row; false (value -1) when the tree is empty.
    virtual bool GetFocusedTreeId(Variant& value);

    // Handlers bound by name.
    virtual void TypeTreeFocusedNodeChanged(const Variant& previous, const Variant& current);
    // Node images: 12 for the focused node and expanded ones, 11 for the others.
    virtual void TypeTreeGetNodeImageIndex();
    int NodeImageIndex(QTreeWidgetItem* node) const;
    virtual void edLineModePropertiesChange();
    virtual void pcTypeChange();
    void cvQueryCellDblClick(Qt::MouseButton button) override;
    void cvQueryKeyDown(QKeyEvent* key, bool& handled) override;

    // Into the class of the current result row when it is a class row; answers
    // whether it descended. A class row without "ObjectId" raises.
    bool DescendIntoClass();
    // Back to the parent node of the tree; the class left stays the current row.
    void ClimbBack();
    // The line mode chosen: 0 tree, 1 line.
    int LineMode() const;

    QWidget* Panel2;
    QSplitter* cxSplitter1;
    QTabWidget* pcType;
    QWidget *tsType, *tsItem;
    ui::DBTreeList* TypeTree;
    QWidget* edLineMode;
    QButtonGroup* LineModeGroup;
    QLineEdit* edQueryStr;
    QLabel *lblQueryStr, *lblHint1, *lblHint2, *Image1;
    data::DataTable cdsTree{"cdsTree"};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectTree(bool on);
    void ApplyTreeWidth();
    bool treeInited_ = false;
    bool treeWidthSet_ = false;
    int panel2Width_ = 200;
};

}  // namespace qx
