/*
 * Lets the user map the columns of a spreadsheet to bill fields before an import. TqxImportMapping
 * holds the state and rules, and TfmImportMapping shows them. InitForm lists the usable sheets,
 * ChooseSheet builds one row for each source column, AutoMap or SetDest gives rows their targets,
 * and Confirm checks everything and hands the result to the importer and its data object. The
 * dialog moves state with Read (widgets to model) and Show (model to widgets); its handlers call
 * Read before changing the model, or unsaved ticks would be lost in the next Show.
 */
#include "fuImportMapping.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

#include "qxClientUtils.h"
#include "qxDataTable.h"
#include "qxFramework.h"
#include "qxSelectorInterfaces.h"
#include "qxText.h"

namespace qx {

namespace {

// Tells the user why and then leaves by exception, so the code after a call can rely on the
// condition. The dialog's OK handler recognises this silent abort and shows no second message.
[[noreturn]] void Refuse(const std::string& tip) {
    TqxClientUtils::ShowTip(tip);
    Abort();
}

bool Has(const std::vector<std::string>& list, const std::string& f) {
    for (auto& s : list)
        if (text::SameText(s, f)) return true;
    return false;
}

// The id fields a mapping may not target: AutoMap passes over them in internal files and Confirm
// refuses them.
bool IsIdField(const std::string& f) { return text::SameText(f, "Goods_Id") || text::SameText(f, "BaseGoodsId"); }

}  // namespace

// Sets up one of two modes. An internal file brings its bill type and code, is mapped at once by
// field name and cannot create goods. An external file starts with goods creation on and matching
// by name, and its columns stay unmapped until the user picks targets or asks for AutoMap.
void TqxImportMapping::InitForm() {
    TqxBillImportDataObject& d = GetImportDataObject();
    const bool internal = d.IsInternal();
    BillTypeName = internal ? d.GetImpBillTypeName() : "<外部文件>";
    BillCode = internal ? d.GetImpBillCode() : "<未知>";
    if (BillCode.empty()) BillCode = "<未知>";
    CreateGoodsEnabled = !internal;
    CreateGoods = false;
    MatchType = -1;
    // A class chosen earlier is kept; otherwise the first row of the class table is the default.
    // If the table cannot be read the id stays negative, which Confirm refuses when goods are to
    // be created.
    if (GoodsClassId < 0) try {
            if (data::DataTable* t = Framework().GetLookupInterface().GetGoodsClassTable(); t && t->Active() && !t->IsEmpty())
                GoodsClassId = t->RowValues(0).at(static_cast<size_t>(t->FieldIndex("Id_"))).AsInt64Def(-1);
        } catch (const std::exception&) {
        }
    Sheets.clear();
    SheetNumbers.clear();
    SelectedSheet = -1;
    workbook::Workbook& b = GetWorkbook();
    // Internal files offer sheets from index 2 on, and a sheet with fewer than two rows is left
    // out in both modes. Sheets and SheetNumbers run in parallel, and the numbers count from 1: an
    // internal file with four filled sheets lists two entries, numbered 3 and 4.
    for (int i = internal ? 2 : 0; i < b.SheetCount(); ++i)
        if (b.GetSheet(i).RowCount() > 1) {
            Sheets.push_back(b.GetSheet(i).Name());
            SheetNumbers.push_back(i + 1);
        }
    Rows.clear();
    // A single candidate is chosen for the user; with several, SelectedSheet stays -1 and Confirm
    // insists on a choice.
    if (Sheets.size() == 1) ChooseSheet(0);
    if (internal) {
        // An internal file's source fields do not depend on the chosen sheet, so the rows can be
        // filled and mapped even before one is selected.
        if (Rows.empty()) FillFields();
        AutoMap();
    } else {
        CreateGoods = true;
        MatchType = ibtName;
    }
}

void TqxImportMapping::ChooseSheet(int AEntry) {
    // The list reports row -1 when nothing is current; that and other entries out of range leave
    // the selection alone.
    if (AEntry < 0 || AEntry >= static_cast<int>(Sheets.size())) return;
    SelectedSheet = AEntry;
    TqxBillImportDataObject& d = GetImportDataObject();
    // Turns the 1-based sheet number back into an index: an entry with number 3 reads sheet index
    // 2. For an external file the columns belong to the sheet, so they are read again at each
    // choice.
    if (!d.IsInternal()) d.ReadSourceFields(SheetNumbers[static_cast<size_t>(AEntry)] - 1);
    FillFields();
}

void TqxImportMapping::FillFields() {
    TqxBillImportDataObject& d = GetImportDataObject();
    // Rebuilds the rows from scratch, which drops the targets chosen so far.
    Rows.clear();
    for (size_t i = 0; i < d.SourceFields.size(); ++i) {
        Row r;
        r.SourceField = d.SourceFields[i].first;
        r.SourceCaption = d.SourceFields[i].second;
        // SourceColumns runs parallel to SourceFields and must be at least as long.
        r.ColIndex = d.SourceColumns[i];
        // Judged by the source field for now; SetDest and AutoMap judge it again by the target
        // once there is one.
        r.IsGoods = TqxBillExchangeDataObject::IsGoodsBaseField(r.SourceField);
        Rows.push_back(std::move(r));
    }
}

// Clears the old target first, so an empty or unknown caption leaves the row unmapped and not
// imported. A caption that is found also ticks the row for import. A row number out of range
// throws from at().
void TqxImportMapping::SetDest(int ARow, const std::string& ACaption) {
    Row& r = Rows.at(static_cast<size_t>(ARow));
    r.DestCaption.clear();
    r.DestField.clear();
    r.Import = false;
    if (ACaption.empty()) return;
    for (auto& [field, caption] : FillDestFields())
        if (caption == ACaption) {
            r.DestCaption = caption;
            r.DestField = field;
            r.IsGoods = TqxBillExchangeDataObject::IsGoodsBaseField(field);
            r.Import = true;
            return;
        }
}

void TqxImportMapping::AutoMap() {
    // Files of this system pair field names (every column maps as written);
    // other files pair their titles with the captions.
    const bool internal = GetImportDataObject().IsInternal();
    // Starts every row afresh, so targets picked by hand are replaced too.
    for (Row& r : Rows) {
        r.Import = false;
        r.DestCaption.clear();
        r.DestField.clear();
        // Left unmapped because Confirm would refuse an id field as a target and block the whole
        // import.
        if (internal && IsIdField(r.SourceField)) continue;
        for (auto& [field, caption] : FillDestFields())
            if (text::SameText(internal ? field : caption, r.SourceField)) {
                r.DestCaption = caption;
                r.DestField = field;
                r.IsGoods = TqxBillExchangeDataObject::IsGoodsBaseField(field);
                r.Import = true;
                // The first matching target wins. Nothing here stops two source columns from
                // getting the same target.
                break;
            }
    }
}

// Runs the checks in turn and leaves by Refuse at the first that fails. The item list is built on
// the side and moved into the data object as the last step, so a refusal leaves the previous Items
// in place.
void TqxImportMapping::Confirm() {
    TqxBillImportDataObject& d = GetImportDataObject();
    const bool internal = d.IsInternal();
    if (SelectedSheet < 0) Refuse("请选择要导入的电子表格页面！");
    std::vector<std::string> fields;
    for (const Row& r : Rows)
        if (r.Import) fields.push_back(r.DestField);
    // MatchType may be -1 here, as it is set for internal files; the value is used just for
    // external files, after the test below.
    const TqxImportBaseInfoType match = static_cast<TqxImportBaseInfoType>(MatchType);
    if (!internal) {
        // The goods of every row are found by the match field: it must be mapped.
        if (MatchType < 0) Refuse("请选择基本信息匹配方式！");
        if (!Has(fields, MatchTypeField(match))) Refuse("要匹配的基本信息字段必须在目标字段中选中！");
        // A goods record to be created needs a name, a unit and a class, so both columns must be
        // mapped and a class chosen.
        if (CreateGoods) {
            if (!Has(fields, "Name") || !Has(fields, "UnitName"))
                Refuse("要建立基本信息，必须指定目标商品名称字段和单位字段！");
            if (GoodsClassId < 0) Refuse("请选择要导入的商品类别！");
        }
        const workbook::Sheet& s = GetWorkbook().GetSheet(SheetNumbers[static_cast<size_t>(SelectedSheet)] - 1);
        if (s.HasMergedCells())
            Refuse("您选择的电子表格页面包含有合并单元格，这种表格不能导入，请先去掉合并单元格！");
        // Looks for repeated keys in the column mapped to the match field.
        for (const Row& r : Rows) {
            if (!r.Import || !text::SameText(r.DestField, MatchTypeField(match))) continue;
            std::set<std::string> seen;
            for (int row : s.DataRows(1)) {
                // ColIndex counts from 1 and the sheet's columns from 0, hence the - 1: column 3
                // of the mapping is read at index 2. Empty cells are passed over, so several of
                // them are no duplicates.
                if (s.CellEmpty(row, r.ColIndex - 1)) continue;
                // Keys are compared trimmed and in upper case: " a01" and "A01" both become "A01",
                // the second insert fails and the import is refused.
                if (!seen.insert(text::UpperAscii(text::Trim(s.CellText(row, r.ColIndex - 1)))).second) {
                    // Indexed by MatchType, so the order must follow the enum's values and the
                    // entries of the dialog's match box.
                    static const char* const names[] = {"商品名称", "商品编码", "商品条码"};
                    Refuse(std::string("您已选择按<") + names[MatchType] +
                           ">匹配基本信息，但导入文件中该列有重复数据，不能导入!");
                }
            }
        }
    }
    TqxBillExchangeItemList items;
    for (const Row& r : Rows) {
        if (!r.Import) continue;
        // Reachable because the import tick is a box of its own: Read takes it over even for a row
        // that has no target.
        if (r.DestField.empty()) Refuse("选择了导入但没有指定目标字段，请检查!");
        if (IsIdField(r.DestField)) Refuse("目标字段不能指定为ID类型，请检查!");
        items.Add({r.SourceCaption, r.SourceField, r.DestCaption, r.DestField, true, r.ColIndex, r.IsGoods});
    }
    TqxBillImport& imp = *importer_;
    // The importer gets the 1-based number of the sheet in the workbook, not the position in the
    // list.
    imp.SheetNo = SheetNumbers[static_cast<size_t>(SelectedSheet)];
    // Importer and data object get the same flag, and it is off for internal files whatever the
    // model says. The importer's MatchType is likewise left as it was for them.
    imp.CreateGoods = d.CreateGoods = !internal && CreateGoods;
    if (!internal) imp.MatchType = match;
    d.GoodsClassId = GoodsClassId;
    if (items.Count() == 0) Refuse("没有指定要导入的字段，不能导入！");
    d.Items = std::move(items);
}

// Gives a mapping row by column number, 0 to 6. These are not the dialog grid's columns, which
// number five: the column index is 5 here and 3 in the grid. A row or column out of range gives an
// empty string.
std::string TqxImportMapping::ValueAsString(int ARow, int ACol) const {
    if (ARow < 0 || ARow >= static_cast<int>(Rows.size())) return {};
    const Row& r = Rows[static_cast<size_t>(ARow)];
    switch (ACol) {
        case 0: return r.SourceCaption;
        case 1: return r.SourceField;
        case 2: return r.DestCaption;
        case 3: return r.DestField;
        case 4: return r.Import ? "True" : "False";
        case 5: return std::to_string(r.ColIndex);
        case 6: return r.IsGoods ? "True" : "False";
        default: return {};
    }
}

int TqxImportMapping::ValueAsInteger(int ARow, int ACol) const {
    try {
        // Meant for column 5. Text that does not start with a number, such as "True" or the empty
        // string, makes stoi throw and yields 0.
        return std::stoi(ValueAsString(ARow, ACol));
    } catch (const std::exception&) {
        return 0;
    }
}

// Compares with the exact text ValueAsString writes for columns 4 and 6, so the two must stay in
// step.
bool TqxImportMapping::ValueAsBoolean(int ARow, int ACol) const { return ValueAsString(ARow, ACol) == "True"; }

// ---- dialog

TfmImportMapping::TfmImportMapping(TqxBillImport* AImporter, QWidget* parent) : TqxDialog(parent) {
    // The model needs its importer before InitForm, which reads the data object and the workbook
    // through it.
    model_.SetImportObject(AImporter);
    setWindowTitle(QString::fromUtf8("数据导入字段映射"));
    auto* main = new QVBoxLayout(this);
    auto* info = new QGroupBox(QString::fromUtf8("导入信息"), this);
    auto* il = new QHBoxLayout(info);
    file_ = new QLabel(info);
    billType_ = new QLabel(info);
    billCode_ = new QLabel(info);
    il->addWidget(new QLabel(QString::fromUtf8("文件名"), info));
    il->addWidget(file_, 1);
    il->addWidget(new QLabel(QString::fromUtf8("单据类别"), info));
    il->addWidget(billType_);
    il->addWidget(new QLabel(QString::fromUtf8("单据编号"), info));
    il->addWidget(billCode_);
    main->addWidget(info);
    auto* map = new QGroupBox(QString::fromUtf8("字段映射"), this);
    auto* ml = new QVBoxLayout(map);
    grid_ = new QTableWidget(0, 5, map);
    grid_->setObjectName("MappingGrid");
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("导入字段"), QString::fromUtf8("目标字段"),
                                      QString::fromUtf8("是否导入"), QString::fromUtf8("电子表格列号"),
                                      QString::fromUtf8("是否商品属性")});
    grid_->horizontalHeader()->setStretchLastSection(true);
    ml->addWidget(grid_);
    main->addWidget(map, 1);
    auto* opts = new QHBoxLayout;
    sheets_ = new QListWidget(this);
    sheets_->setObjectName("SheetList");
    sheets_->setMaximumHeight(110);
    create_ = new QCheckBox(QString::fromUtf8("建立基本信息"), this);
    match_ = new QComboBox(this);
    // The entry's position is stored as MatchType by Read, so the order here must agree with the
    // enum.
    match_->addItems({QString::fromUtf8("按商品名称"), QString::fromUtf8("按商品编码"), QString::fromUtf8("按商品条码")});
    goodsClass_ = new QComboBox(this);
    auto* sheetBox = new QVBoxLayout;
    sheetBox->addWidget(new QLabel(QString::fromUtf8("要导入的电子表格页面"), this));
    sheetBox->addWidget(sheets_);
    opts->addLayout(sheetBox);
    auto* right = new QVBoxLayout;
    right->addWidget(create_);
    right->addWidget(new QLabel(QString::fromUtf8("匹配方式"), this));
    right->addWidget(match_);
    right->addWidget(new QLabel(QString::fromUtf8("导入商品类别"), this));
    right->addWidget(goodsClass_);
    opts->addLayout(right);
    main->addLayout(opts);
    auto* buttons = new QHBoxLayout;
    auto* autoMap = new QPushButton(QString::fromUtf8("自动对应"), this);
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    buttons->addWidget(autoMap);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    main->addLayout(buttons);
    // Filled before Show, which selects the model's class by the id kept as item data. If the
    // table cannot be read the box stays empty and the dialog still opens.
    try {
        if (data::DataTable* t = Framework().GetLookupInterface().GetGoodsClassTable(); t && t->Active())
            for (int i = 0; i < t->RecordCount(); ++i) {
                const auto& row = t->RowValues(i);
                goodsClass_->addItem(QString::fromStdString(row.at(static_cast<size_t>(t->FieldIndex("Name_"))).AsStringDef("")),
                                     QVariant::fromValue<qlonglong>(row.at(static_cast<size_t>(t->FieldIndex("Id_"))).AsInt64Def(-1)));
            }
    } catch (const std::exception&) {
    }
    model_.InitForm();
    // Shown once before the sheet list is connected, so filling the list does not choose a sheet.
    Show();
    connect(sheets_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (showing_) return;
        // Saves the ticks and options first, since Show writes the model back over the widgets.
        Read();
        model_.ChooseSheet(row);
        Show();
    });
    connect(autoMap, &QPushButton::clicked, this, [this] {
        Read();
        model_.AutoMap();
        Show();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    SetSaveCommand(ok);
    connect(ok, &QPushButton::clicked, this, [this] {
        Read();
        // A refusal or error keeps the dialog open with the user's input; accept() is reached when
        // Confirm returns normally.
        try {
            model_.Confirm();
            accept();
        } catch (const std::exception& e) {
            if (!IsSilentAbort(e)) TqxClientUtils::ShowWarn(e.what());
        }
    });
}

void TfmImportMapping::Show() {
    // Setting the widgets below fires their change signals. The flag makes the handlers of the
    // sheet list and the target boxes return at once, otherwise they would call Show again from
    // within Show.
    showing_ = true;
    file_->setText(QString::fromStdString(model_.GetFileName()));
    billType_->setText(QString::fromStdString(model_.BillTypeName));
    billCode_->setText(QString::fromStdString(model_.BillCode));
    // Comparing counts is enough here, because the dialog runs InitForm, which builds the sheet
    // names, once.
    if (sheets_->count() != static_cast<int>(model_.Sheets.size())) {
        sheets_->clear();
        for (auto& s : model_.Sheets) sheets_->addItem(QString::fromStdString(s));
    }
    sheets_->setCurrentRow(model_.SelectedSheet);
    create_->setEnabled(model_.CreateGoodsEnabled);
    match_->setEnabled(model_.CreateGoodsEnabled);
    goodsClass_->setEnabled(model_.CreateGoodsEnabled);
    create_->setChecked(model_.CreateGoods);
    // A MatchType of -1 clears the selection, and Read gets the same -1 back from currentIndex.
    match_->setCurrentIndex(model_.MatchType);
    for (int i = 0; i < goodsClass_->count(); ++i)
        if (goodsClass_->itemData(i).toLongLong() == model_.GoodsClassId) goodsClass_->setCurrentIndex(i);
    // The rows' widgets are made when the source fields change and updated otherwise.
    std::vector<std::string> fields;
    for (auto& row : model_.Rows) fields.push_back(row.SourceField);
    // SetDest and AutoMap leave the source fields alone, so a target box is not destroyed while
    // its own signal is being handled. Sheets with the same columns reuse the widgets and have
    // just their contents refreshed.
    if (fields != shownFields_) {
        shownFields_ = fields;
        // Going through zero rows removes the old cells and target boxes before new ones are made.
        grid_->setRowCount(0);
        grid_->setRowCount(static_cast<int>(model_.Rows.size()));
        // The empty first entry stands for no target; choosing it makes SetDest clear the row.
        QStringList captions{QString()};
        for (auto& [f, c] : model_.FillDestFields()) captions << QString::fromStdString(c);
        for (int r = 0; r < grid_->rowCount(); ++r) {
            auto* dest = new QComboBox(grid_);
            dest->addItems(captions);
            dest->setMaxVisibleItems(16);
            // Each box keeps the row number it was made with. That holds because the grid's rows
            // are rebuilt as a whole.
            connect(dest, &QComboBox::currentTextChanged, this, [this, r](const QString& t) {
                if (showing_) return;
                Read();
                model_.SetDest(r, t.toStdString());
                Show();
            });
            grid_->setCellWidget(r, 1, dest);
            // Column 1 holds the target box. Of the others, just the import column can be ticked;
            // the rest, the goods mark included, are for display.
            for (int c : {0, 2, 3, 4}) {
                auto* item = new QTableWidgetItem;
                item->setFlags(c == 2 ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsEnabled);
                grid_->setItem(r, c, item);
            }
        }
    }
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const auto& row = model_.Rows[static_cast<size_t>(r)];
        grid_->item(r, 0)->setText(QString::fromStdString(row.SourceCaption));
        // Finds the entry by its text; an unmapped row has an empty caption and so lands on the
        // empty entry.
        qobject_cast<QComboBox*>(grid_->cellWidget(r, 1))->setCurrentText(QString::fromStdString(row.DestCaption));
        grid_->item(r, 2)->setCheckState(row.Import ? Qt::Checked : Qt::Unchecked);
        grid_->item(r, 3)->setText(QString::number(row.ColIndex));
        grid_->item(r, 4)->setCheckState(row.IsGoods ? Qt::Checked : Qt::Unchecked);
    }
    showing_ = false;
}

// Takes over the import ticks and the options. Targets are not read here, as each change of a
// target box goes straight to SetDest.
void TfmImportMapping::Read() {
    for (int r = 0; r < grid_->rowCount() && r < static_cast<int>(model_.Rows.size()); ++r)
        if (auto* i = grid_->item(r, 2)) model_.Rows[static_cast<size_t>(r)].Import = i->checkState() == Qt::Checked;
    model_.CreateGoods = create_->isChecked();
    model_.MatchType = match_->currentIndex();
    // With no class selected the model keeps its own id, for instance when the class list could
    // not be loaded.
    if (goodsClass_->currentIndex() >= 0) model_.GoodsClassId = goodsClass_->currentData().toLongLong();
}

}  // namespace qx
