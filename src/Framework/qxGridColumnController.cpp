/*
 * Mirrors the columns of a QTableView in the list props_ and carries that list to and from the
 * client configuration document. The constructor loads first, either applying a stored layout to
 * the view or reading the view as it stands, and only then connects the header's signals. From
 * there the flow goes both ways: the signal handlers read the header into props_ and save, while
 * the setters write a property and the view together and leave saving to SaveConfig. Changes the
 * controller makes itself run inside Applying, whose counter tells the handlers to ignore the
 * signals they raise.
 */
#include "qxGridColumnController.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cstdio>

#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxException.h"

namespace qx {

namespace {

// Both names are decoded before they are compared, so an element written with "~~" for a blank is
// found under a name that writes the blank as _x0020_. The first match wins. A new element is
// appended under the name as given, so callers pass it encoded.
pugi::xml_node Child(pugi::xml_node parent, const std::string& name, bool create) {
    for (pugi::xml_node n : parent.children())
        if (n.type() == pugi::node_element && TqxGridColumnController::DecodeName(n.name()) ==
                                                  TqxGridColumnController::DecodeName(name))
            return n;
    return create ? parent.append_child(name.c_str()) : pugi::xml_node();
}

// The default stands in only when the child element is absent; one that is present but empty gives
// an empty text.
std::string Text(pugi::xml_node n, const char* child, const std::string& def) {
    pugi::xml_node c = n.child(child);
    return c ? c.text().as_string() : def;
}

QString Caption(const QTableView* v, int column) {
    return v->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// Everything from 0x80 up passes unescaped, so Chinese captions stay readable in the document. A
// digit, "-" or "." may follow but not begin a name.
bool NameStart(char32_t c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }
bool NameChar(char32_t c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

}  // namespace

// Works on whole code points, not bytes. "折扣率(%)" becomes "折扣率_x0028__x0025__x0029_", "1a" becomes
// "_x0031_a", and "_x" becomes "_x005F_x". An empty text gives "_", because an element must have a
// name.
std::string TqxGridColumnController::EncodeName(const std::string& text) {
    const std::u32string s = QString::fromStdString(text).toStdU32String();
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        // "_x" is escaped too, so that decoding gives back what was there.
        const bool escape = !(i == 0 ? NameStart(c) : NameChar(c)) || (c == '_' && i + 1 < s.size() && s[i + 1] == 'x');
        if (escape) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += QString::fromStdU32String(std::u32string(1, c)).toStdString();
        }
    }
    return out.empty() ? "_" : out;
}

// Reads bytes and copies whatever is no escape unchanged, which keeps multi-byte UTF-8 characters
// whole.
std::string TqxGridColumnController::DecodeName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        if (name.compare(i, 2, "~~") == 0) {
            out += ' ';
            i += 2;
            continue;
        }
        if (name.compare(i, 2, "_x") == 0 && i + 6 < name.size() + 1) {
            const size_t end = name.find('_', i + 2);
            // One to six hex digits must stand between "_x" and the next "_"; otherwise the
            // underscore is taken literally. For "_x0028_" at 0, end is 6, the digits are "0028",
            // the result is "(" and reading goes on at 7.
            if (end != std::string::npos && end > i + 2 && end - i - 2 <= 6) {
                const std::string hex = name.substr(i + 2, end - i - 2);
                if (hex.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos) {
                    const char32_t c = static_cast<char32_t>(std::stoul(hex, nullptr, 16));
                    out += QString::fromStdU32String(std::u32string(1, c)).toStdString();
                    i = end + 1;
                    continue;
                }
            }
        }
        // A lone "_" is what EncodeName writes for an empty text.
        if (name == "_" && i == 0) return {};
        out += name[i++];
    }
    return out;
}

// The answer includes the asked column itself, so callers need not add it. A name in neither group
// comes back alone.
std::vector<std::string> TqxGridColumnController::LinkedColumns(const std::string& name) {
    const QString n = QString::fromStdString(name);
    auto is = [&](const char* s) { return n.compare(QString::fromUtf8(s), Qt::CaseInsensitive) == 0; };
    if (is("折扣率(%)") || is("折后单价")) return {"折扣率(%)", "折后单价"};
    if (is("税率(%)") || is("含税单价") || is("税额")) return {"税率(%)", "含税单价", "税额"};
    return {name};
}

TqxGridColumnController::TqxGridColumnController(QTableView* view, std::string objectName, std::string gridName,
                                                 bool hookView)
    : QObject(view), view_(view), objectName_(std::move(objectName)), gridName_(std::move(gridName)) {
    // Loading comes before the signals are connected. An exception from it, such as the one for
    // equal captions, leaves the constructor.
    LoadProperties();
    if (!hookView) return;
    // A layout that cannot be saved is told, and the grid goes on.
    auto guarded = [](auto f) {
        // An exception must not travel through Qt's signal delivery, so it ends here as a tip.
        try {
            f();
        } catch (const std::exception& e) {
            TqxClientUtils::ShowTip(e.what());
        }
    };
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this, guarded](int column, int, int) { guarded([&] { OnChangeSize(column); }); });
    connect(view->horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this, guarded] { guarded([&] { OnPosChanged(); }); });
}

// A counter and not a flag, because calls nest: LoadProperties holds it at 1 while SetWidth raises
// it to 2 and back to 1, and the signals stay ignored until the outermost call ends. The count is
// restored on an exception too, or the user's later changes would go unnoticed.
template <class F>
void TqxGridColumnController::Applying(F f) {
    ++applying_;
    try {
        f();
    } catch (...) {
        --applying_;
        throw;
    }
    --applying_;
}

void TqxGridColumnController::OnChangeSize(int column) {
    if (applying_ || !view_ || !view_->isVisible()) return;
    QHeaderView* h = view_->horizontalHeader();
    // Hiding a column sizes it to 0; a stretched last column follows the window.
    if (h->isSectionHidden(column) || h->sectionSize(column) <= 0) return;
    if (h->stretchLastSection()) {
        // Finds the last shown section by walking back from the visual end, since trailing hidden
        // sections do not stretch.
        int last = h->count() - 1;
        while (last >= 0 && h->isSectionHidden(h->logicalIndex(last))) --last;
        if (last >= 0 && h->logicalIndex(last) == column) return;
    }
    for (auto& p : props_)
        if (p.Column == column && p.Width != h->sectionSize(column)) {
            // A drag raises many signals, and each one with a new width saves the whole
            // configuration.
            p.Width = h->sectionSize(column);
            SaveConfig();
        }
}

void TqxGridColumnController::Arrange(const std::function<void()>& AWork) {
    if (!view_) return;
    Applying(AWork);
    QHeaderView* h = view_->horizontalHeader();
    // Hidden columns are skipped because the header reports 0 for them, which would overwrite the
    // width they get when shown again.
    for (auto& p : props_)
        if (p.Column >= 0 && p.Column < h->count() && !h->isSectionHidden(p.Column)) p.Width = h->sectionSize(p.Column);
}

void TqxGridColumnController::OnPosChanged() {
    if (applying_ || !view_) return;
    bool moved = false;
    for (const auto& p : props_) moved = moved || p.Position != view_->horizontalHeader()->visualIndex(p.Column);
    if (!moved) return;
    ReloadPropertyOrder();
    SaveConfig();
}

// Compares with the captions the model shows now, ignoring case; the first match counts, and -1
// means none.
int TqxGridColumnController::FindColumn(const std::string& caption) const {
    const QString c = QString::fromStdString(caption);
    for (int i = 0; i < view_->model()->columnCount(); ++i)
        if (Caption(view_, i).compare(c, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TqxGridColumnController::LoadProperties() {
    Applying([this] { DoLoadProperties(); });
}

// A stored layout is used only when each of its elements matches a column and their number equals
// the model's column count. With 5 stored elements and 6 columns it is put aside and the view is
// read instead; the stored elements stay until the next SaveConfig.
void TqxGridColumnController::DoLoadProperties() {
    props_.clear();
    QAbstractItemModel* m = view_->model();
    pugi::xml_node root = ClientConfig().Document().document_element();
    pugi::xml_node grid = root ? Child(root, "GridColumnConfig", false) : pugi::xml_node();
    if (grid) grid = Child(grid, EncodeName(objectName_), false);
    if (grid && !gridName_.empty()) grid = Child(grid, EncodeName(gridName_), false);
    neverConfiged_ = !grid;
    if (grid) {
        int elements = 0;
        for (pugi::xml_node c : grid.children())
            if (c.type() == pugi::node_element) {
                ++elements;
                if (FindColumn(DecodeName(c.name())) < 0) neverConfiged_ = true;
            }
        if (elements != m->columnCount()) neverConfiged_ = true;
    }
    if (!neverConfiged_) {
        int counter = 0;
        for (pugi::xml_node c : grid.children()) {
            if (c.type() != pugi::node_element) continue;
            TqxColumnProperty p;
            p.Name = DecodeName(c.name());
            p.Column = FindColumn(p.Name);
            p.Width = std::stoi(Text(c, "Width", "60"));
            p.DisplayText = Text(c, "DisplayText", p.Name);
            p.Visible = Text(c, "Visible", "True") != "False";
            p.Alignment = std::stoi(Text(c, "Alignment", "0"));
            const int pos = std::stoi(Text(c, "Position", "-1"));
            // Columns without a stored place are numbered among themselves in document order:
            // three such elements get 0, 1 and 2.
            p.Position = pos == -1 ? counter++ : pos;
            props_.push_back(p);
        }
        for (auto& p : props_) {
            SetWidth(p, p.Width);
            SetDisplayText(p, p.DisplayText);
            ApplyVisible(p, p.Visible);
            SetAlignment(p, p.Alignment);
        }
        // Each column to its stored place, the first place first; the places are all
        // read before a column moves (a move shifts the columns after it).
        std::vector<TqxColumnProperty*> order;
        // The pointers hold only while props_ does not grow or shrink. The stable sort leaves
        // columns with equal places in document order.
        for (auto& p : props_) order.push_back(&p);
        std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->Position < b->Position; });
        QHeaderView* h = view_->horizontalHeader();
        // Places left of pos are already final, and the next column comes from pos or further
        // right. With A B C on screen and C, A, B wanted, C moves from 2 to 0, after which A and B
        // already stand right.
        for (int pos = 0; pos < static_cast<int>(order.size()); ++pos)
            h->moveSection(h->visualIndex(order[static_cast<size_t>(pos)]->Column), pos);
        // Stored places may have gaps; the properties take the real ones, so OnPosChanged does not
        // see a move that never happened.
        ReloadPropertyOrder();
        return;
    }
    QHeaderView* h = view_->horizontalHeader();
    for (int visual = 0; visual < m->columnCount(); ++visual) {
        const int col = h->logicalIndex(visual);
        const std::string caption = Caption(view_, col).toStdString();
        // Hidden columns are checked as well, since the caption becomes the key of the stored
        // element. The throw comes before this pass has hidden any column.
        if (GetPropertyByCaption(caption)) throw Exception(caption + " 网格中有相同标题的列!");
        TqxColumnProperty p;
        p.Column = col;
        p.Name = p.DisplayText = caption;
        // A hidden column has no width of its own: shown later, it takes the usual one.
        p.Width = h->isSectionHidden(col) ? h->defaultSectionSize() : h->sectionSize(col);
        p.DefaultVisible = m->headerData(col, Qt::Horizontal, Qt::UserRole).toInt() != 1;
        p.Position = visual;
        // A grid never configured keeps the alignment its cells have (numbers to the right).
        const int align = m->headerData(col, Qt::Horizontal, ui::GridCellAlignmentRole).toInt();
        // Only the horizontal part counts: 130, right plus vertical centre, gives 2, and a model
        // without the role gives 0.
        p.Alignment = (align & Qt::AlignRight) ? 2 : (align & Qt::AlignHCenter) ? 1 : 0;
        props_.push_back(p);
    }
    for (auto& p : props_) ApplyVisible(p, p.DefaultVisible);
}

void TqxGridColumnController::SaveConfig() {
    neverConfiged_ = false;
    auto& cfg = ClientConfig();
    pugi::xml_document& doc = cfg.Document();
    pugi::xml_node root = doc.document_element();
    if (!root) root = doc.append_child("qxClient");
    pugi::xml_node node = Child(Child(root, "GridColumnConfig", true), EncodeName(objectName_), true);
    if (!gridName_.empty()) node = Child(node, EncodeName(gridName_), true);
    while (node.first_child()) node.remove_child(node.first_child());
    for (auto& p : props_) {
        // The key is Name and not DisplayText, so a renamed column keeps its element name.
        pugi::xml_node c = node.append_child(EncodeName(p.Name).c_str());
        c.append_child("Width").text() = p.Width;
        c.append_child("DisplayText").text() = p.DisplayText.c_str();
        c.append_child("Visible").text() = p.Visible ? "True" : "False";
        c.append_child("Position").text() = p.Position;
        c.append_child("Alignment").text() = p.Alignment;
    }
    // The whole document goes: settings changed in memory are kept, not reloaded away.
    cfg.SaveXMLConfig();
}

// The pointer leads into props_ and is invalid after the next load.
TqxColumnProperty* TqxGridColumnController::GetProperty(const std::string& name) {
    for (auto& p : props_)
        if (p.Name == name) return &p;
    return nullptr;
}

TqxColumnProperty* TqxGridColumnController::GetPropertyByCaption(const std::string& text) {
    for (auto& p : props_)
        if (p.DisplayText == text) return &p;
    return nullptr;
}

void TqxGridColumnController::SetDisplayText(TqxColumnProperty& p, const std::string& text) {
    p.DisplayText = text;
    view_->model()->setHeaderData(p.Column, Qt::Horizontal, QString::fromStdString(text));
}

void TqxGridColumnController::SetWidth(TqxColumnProperty& p, int width) {
    p.Width = width;
    Applying([&] { view_->horizontalHeader()->resizeSection(p.Column, width); });
}

void TqxGridColumnController::ApplyVisible(TqxColumnProperty& p, bool visible) {
    p.Visible = visible;
    // A data grid shows its columns from its own flags again at each refresh.
    if (auto* g = qobject_cast<ui::DBGridView*>(view_.data()); g && p.Column >= 0 && p.Column < g->Model().columnCount())
        g->Model().Columns()[static_cast<size_t>(p.Column)].Visible = visible;
    // Hiding resizes the section to 0, a signal that must not count as the user's.
    Applying([&] { view_->setColumnHidden(p.Column, !visible); });
}

// Matches on Name, so linked columns still follow after a rename.
void TqxGridColumnController::SetVisible(const std::string& name, bool visible) {
    for (const auto& linked : LinkedColumns(name))
        for (auto& p : props_)
            if (QString::fromStdString(p.Name).compare(QString::fromStdString(linked), Qt::CaseInsensitive) == 0)
                ApplyVisible(p, visible);
}

void TqxGridColumnController::SetPosition(TqxColumnProperty& p, int position) {
    QHeaderView* h = view_->horizontalHeader();
    Applying([&] { h->moveSection(h->visualIndex(p.Column), position); });
    // One move shifts others: in A B C, moving A to 2 gives B C A, so every place is read again.
    ReloadPropertyOrder();
}

void TqxGridColumnController::SetAlignment(TqxColumnProperty& p, int alignment) {
    p.Alignment = alignment;
    const Qt::Alignment a = alignment == 1 ? Qt::AlignHCenter : alignment == 2 ? Qt::AlignRight : Qt::AlignLeft;
    view_->model()->setHeaderData(p.Column, Qt::Horizontal, QVariant::fromValue(int(a | Qt::AlignVCenter)),
                                  Qt::TextAlignmentRole);
}

void TqxGridColumnController::ReloadPropertyOrder() {
    for (auto& p : props_) p.Position = view_->horizontalHeader()->visualIndex(p.Column);
}

}  // namespace qx
