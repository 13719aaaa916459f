// Pieces of the plug-ins' query windows: a lookup condition appended to the
// condition row, and a count line under the result grid ("共计:%1个条目")
// kept up to date with the rows the grid shows. UI thread only.
#pragma once
#include <QLabel>
#include <QLayout>
#include <QString>

#include "fuQueryAction.h"
#include "kzKeyValueEdit.h"
#include "qxDBGridView.h"

namespace qx {

// A caption and a lookup editor of the kind, appended to the condition row.
inline TkzBaseInfoEdit* AddLookupCondition(TfmQueryAction& form, const char* caption, const char* name,
                                           TqxSelectType type, bool onlyLeaf = false) {
    auto* label = new QLabel(QString::fromUtf8(caption), form.cxGroupBox1);
    auto* e = new TkzBaseInfoEdit(form.cxGroupBox1);
    e->setObjectName(name);
    e->setFixedWidth(150);
    e->Properties().SelectType = type;
    e->Properties().OnlyLeaf = onlyLeaf;
    form.cxGroupBox1->layout()->addWidget(label);
    form.cxGroupBox1->layout()->addWidget(e);
    return e;
}

class TqxQueryFooter {
public:
    // format holds "%1" for the count.
    TqxQueryFooter(TfmQueryAction& form, const char* format) : form_(form), format_(QString::fromUtf8(format)) {
        label_ = new QLabel(form.Panel1);
        label_->setObjectName("lbFooter");
        label_->setContentsMargins(6, 2, 6, 2);
        form.Panel1->layout()->addWidget(label_);
        Update();
    }
    void Update() { label_->setText(format_.arg(form_.gdQuery->FilteredCount())); }
    QLabel* Label() const { return label_; }

private:
    TfmQueryAction& form_;
    QString format_;
    QLabel* label_;
};

}  // namespace qx
