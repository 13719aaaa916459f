/*
 * Edits a report template in place. The canvas draws the main page's bands and objects and changes
 * them by mouse, keys and dropped fields; the window adds menus, property panels, a data tree and
 * a preview. Both work on the same Report, and SelBand with SelObject decides what the panels and
 * commands act on. SelectionChanged makes the window reload its panel, and Changed marks the
 * template as modified. Panel edits return through StoreProperties, which loading_ blocks while a
 * panel is being filled. Save validates the template and sets the flags that closeEvent and
 * Execute answer from.
 */
#include "fuDesign.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPageSetupDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

#include "qxClientUtils.h"
#include "qxDataTable.h"
#include "qxPrinter.h"
#include "qxReport.h"

namespace qx {

using report::Band;
using report::BandKind;
using report::Object;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }
// The private drag format shared by the field tree and the canvas: data set and field, parted by a
// line feed.
const char* kFieldMime = "application/x-qx-report-field";
constexpr double kPad = 20;

// One decimal is also what the property spin boxes hold, so a dragged value passes through the
// panel unchanged: 12.34 becomes 12.3.
double Round1(double v) { return std::round(v * 10) / 10; }

class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Builds the drag payload from the first dragged item. The parent's text is the data set and
    // the item's own text the field; a data set node has no parent and gives null, so no drag
    // starts.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        if (items.isEmpty() || !items.front()->parent()) return nullptr;
        auto* m = new QMimeData;
        m->setData(kFieldMime, (items.front()->parent()->text(0) + "\n" + items.front()->text(0)).toUtf8());
        return m;
    }
    QStringList mimeTypes() const override { return {kFieldMime}; }
};

}  // namespace

// ---- canvas ----

TqxDesignCanvas::TqxDesignCanvas(report::Report& AReport, QWidget* parent) : QWidget(parent), report_(AReport) {
    // The arrow keys reach keyPressEvent only while the canvas has the focus, which this policy
    // lets it take by click or Tab.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Moves without a pressed button are needed for the resize cursor over a band's lower edge.
    setMouseTracking(true);
    setObjectName("DesignCanvas");
    Relayout();
}

double TqxDesignCanvas::Left() const { return kPad; }

// Gives the top of the band's white body, below its caption strip of kGap. With heights 30 and 50,
// band 1 starts at 10 + kGap + 30 + kGap. Passing the number of bands is allowed and gives a
// position below the last one, which sizeHint uses.
double TqxDesignCanvas::BandTop(int band) const {
    double y = 10;
    const auto& bands = report_.MainPage().Bands;
    for (int i = 0; i < band && i < static_cast<int>(bands.size()); ++i) y += kGap + bands[i].Height;
    return y + kGap;
}

QRectF TqxDesignCanvas::BandRect(int band) const {
    const auto& p = report_.MainPage();
    return QRectF(Left(), BandTop(band), p.PrintableWidth(), p.Bands[band].Height);
}

// Objects store their position relative to their band, so moving or resizing a band above needs no
// change to them. One report unit is drawn as one widget unit. Both indexes must be valid.
QRectF TqxDesignCanvas::ObjectRect(int band, int object) const {
    const auto& o = report_.MainPage().Bands[band].Objects[object];
    const double top = BandTop(band);
    return QRectF(Left() + o.Left, top + o.Top, o.Width, o.Height);
}

QSize TqxDesignCanvas::sizeHint() const {
    const auto& p = report_.MainPage();
    const double h = BandTop(static_cast<int>(p.Bands.size())) + 40;
    return QSize(static_cast<int>(p.PrintableWidth() + 2 * kPad), static_cast<int>(h));
}

// The scroll area does not resize the canvas, so the raised minimum is what makes it grow. Call
// this after a change to the bands or the page width.
void TqxDesignCanvas::Relayout() {
    setMinimumSize(sizeHint());
    update();
}

// Null when no band is selected. The pointer goes into the band vector, so inserting or deleting a
// band invalidates it.
report::Band* TqxDesignCanvas::CurrentBand() {
    auto& bands = report_.MainPage().Bands;
    return SelBand >= 0 && SelBand < static_cast<int>(bands.size()) ? &bands[SelBand] : nullptr;
}

// SelObject -1 means the band itself is selected; with SelBand also -1, the page is.
report::Object* TqxDesignCanvas::CurrentObject() {
    auto* b = CurrentBand();
    return b && SelObject >= 0 && SelObject < static_cast<int>(b->Objects.size()) ? &b->Objects[SelObject] : nullptr;
}

// The indexes are stored before the signal goes out, because the window's handler reads the
// selection back through CurrentObject and CurrentBand.
void TqxDesignCanvas::Select(int band, int object) {
    SelBand = band;
    SelObject = object;
    update();
    emit SelectionChanged();
}

// A band answers for its caption strip, its body and 3 units below its edge, so that a press just
// under the edge still belongs to it. Those units overlap the next caption, and the upper band
// wins as the first match. Outside all bands the answer is -1.
int TqxDesignCanvas::BandAt(double y) const {
    const auto& bands = report_.MainPage().Bands;
    for (int i = 0; i < static_cast<int>(bands.size()); ++i)
        if (y >= BandTop(i) - kGap && y < BandTop(i) + bands[i].Height + 3) return i;
    return -1;
}

// Paints from back to front: caption, white body, then the objects in stored order, so a later
// object covers an earlier one. mousePressEvent searches in the reverse order to match.
void TqxDesignCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE8, 0xE8, 0xE8));
    const auto& page = report_.MainPage();
    const double w = page.PrintableWidth();
    for (int i = 0; i < static_cast<int>(page.Bands.size()); ++i) {
        const auto& b = page.Bands[i];
        const double top = BandTop(i);
        QRectF caption(Left(), top - kGap, w, kGap);
        // The caption is highlighted when the band itself is selected, not when one of its objects
        // is.
        p.fillRect(caption, i == SelBand && SelObject < 0 ? QColor(0x9C, 0xC3, 0xE6) : QColor(0xC8, 0xD2, 0xDC));
        p.setPen(Qt::black);
        QFont f(Q(report::MapFontFamily("宋体")));
        f.setPixelSize(12);
        p.setFont(f);
        QString label = Q(report::BandKindCaption(b.Kind)) + ": " + Q(b.Name);
        if (!b.DataSet.empty()) label += "  [" + Q(b.DataSet) + "]";
        p.drawText(caption.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
        p.fillRect(QRectF(Left(), top, w, b.Height), Qt::white);
        p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1, Qt::DashLine));
        p.drawLine(QPointF(Left(), top + b.Height), QPointF(Left() + w, top + b.Height));
        for (int k = 0; k < static_cast<int>(b.Objects.size()); ++k) {
            const auto& o = b.Objects[k];
            const QRectF r = ObjectRect(i, k);
            p.setPen(QPen(Qt::black, o.FrameWidth));
            if (o.Kind == report::okLine) {
                p.drawLine(r.topLeft(), r.bottomRight());
            } else if (o.Kind == report::okPicture) {
                QImage img;
                // PictureData holds the bytes of an image file, decoded at each paint. Data that
                // is empty or cannot be decoded shows a placeholder caption instead.
                if (!o.PictureData.empty() && img.loadFromData(QByteArray::fromStdString(o.PictureData)))
                    p.drawImage(QRectF(r.topLeft(), QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio)), img);
                else
                    p.drawText(r, Qt::AlignCenter, Q("图片"));
            } else {
                QFont of(Q(report::MapFontFamily(o.Font.Name)));
                // Points become pixels at 96 per inch: 9 points give 12. The lower bound of 1 is
                // there because Qt does not accept a pixel size of zero or less.
                of.setPixelSize(std::max(1, static_cast<int>(std::lround(o.Font.Size * 96.0 / 72.0))));
                of.setBold(o.Font.Bold);
                p.setFont(of);
                // A bound field takes precedence over the text and is shown as its name in
                // brackets, as the design view has no data row.
                const QString text = !o.DataField.empty() ? "[" + Q(o.DataField) + "]" : Q(o.Text);
                int align = o.HAlign == report::HAlign::Center  ? Qt::AlignHCenter
                            : o.HAlign == report::HAlign::Right ? Qt::AlignRight
                                                                : Qt::AlignLeft;
                align |= o.VAlign == report::VAlign::Center   ? Qt::AlignVCenter
                         : o.VAlign == report::VAlign::Bottom ? Qt::AlignBottom
                                                              : Qt::AlignTop;
                p.drawText(r.adjusted(2, 1, -2, -1), align | Qt::TextWordWrap, text);
                if (o.Frame & report::frLeft) p.drawLine(r.topLeft(), r.bottomLeft());
                if (o.Frame & report::frTop) p.drawLine(r.topLeft(), r.topRight());
                if (o.Frame & report::frRight) p.drawLine(r.topRight(), r.bottomRight());
                if (o.Frame & report::frBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
                // An object without a frame gets a dotted outline, so that an empty one can still
                // be seen and picked in the designer.
                if (!o.Frame) {
                    p.setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 1, Qt::DotLine));
                    p.drawRect(r);
                }
            }
            if (i == SelBand && k == SelObject) {
                p.setPen(QPen(QColor(0x00, 0x60, 0xD0), 1, Qt::DashLine));
                p.drawRect(r.adjusted(-1, -1, 1, 1));
                // A square of 6 units centred on the lower right corner marks the resize handle;
                // the press test accepts 10 units around the same corner.
                p.fillRect(QRectF(r.right() - 3, r.bottom() - 3, 6, 6), QColor(0x00, 0x60, 0xD0));
            }
        }
    }
}

// Decides what a drag will change and remembers the starting values. Within a band the objects are
// tried first and its lower edge after them, so an object lying on the edge can still be grabbed.
void TqxDesignCanvas::mousePressEvent(QMouseEvent* e) {
    setFocus();
    const QPointF pos = e->position();
    auto& bands = report_.MainPage().Bands;
    drag_ = None;
    start_ = pos;
    for (int i = 0; i < static_cast<int>(bands.size()); ++i) {
        // From the last object to the first, so the one drawn on top is found first.
        for (int k = static_cast<int>(bands[i].Objects.size()) - 1; k >= 0; --k) {
            const QRectF r = ObjectRect(i, k);
            // Tested before the body, because the handle overlaps it and would otherwise start a
            // move.
            if (QRectF(r.right() - 5, r.bottom() - 5, 10, 10).contains(pos)) {
                Select(i, k);
                drag_ = Resize;
                // The position is kept relative to the band, as the object stores it, not in
                // canvas coordinates.
                startRect_ = QRectF(bands[i].Objects[k].Left, bands[i].Objects[k].Top, r.width(), r.height());
                return;
            }
            if (r.adjusted(-2, -2, 2, 2).contains(pos)) {
                Select(i, k);
                drag_ = Move;
                startRect_ = QRectF(bands[i].Objects[k].Left, bands[i].Objects[k].Top, r.width(), r.height());
                return;
            }
        }
        const double edge = BandTop(i) + bands[i].Height;
        if (std::fabs(pos.y() - edge) <= 3 && pos.x() >= Left()) {
            Select(i, -1);
            drag_ = BandHeight;
            startHeight_ = bands[i].Height;
            return;
        }
    }
    // Nothing was hit: the band under the pointer is selected, or the page when BandAt gives -1.
    // drag_ stays None, so moving on changes nothing.
    Select(BandAt(pos.y()), -1);
}

void TqxDesignCanvas::mouseMoveEvent(QMouseEvent* e) {
    // Measured from the press point and applied to the starting values, not to the last move, so
    // rounding does not add up. An object at Left 10 dragged by 12.34 ends at 22.3.
    const QPointF d = e->position() - start_;
    if (drag_ == None) {
        bool edge = false;
        const auto& bands = report_.MainPage().Bands;
        for (int i = 0; i < static_cast<int>(bands.size()); ++i)
            if (std::fabs(e->position().y() - (BandTop(i) + bands[i].Height)) <= 3) edge = true;
        setCursor(edge ? Qt::SizeVerCursor : Qt::ArrowCursor);
        return;
    }
    if (drag_ == BandHeight) {
        if (auto* b = CurrentBand()) b->Height = std::max(0.0, Round1(startHeight_ + d.y()));
        // The bands below shift with this height, so the canvas size has to follow.
        Relayout();
    } else if (auto* o = CurrentObject()) {
        if (drag_ == Move) {
            o->Left = Round1(startRect_.left() + d.x());
            // Top stops at 0, so an object cannot leave its band upwards. Left has no such limit.
            o->Top = std::max(0.0, Round1(startRect_.top() + d.y()));
        } else {
            // A size of at least 2 keeps the object from collapsing or turning inside out when the
            // corner is dragged past its origin.
            o->Width = std::max(2.0, Round1(startRect_.width() + d.x()));
            o->Height = std::max(2.0, Round1(startRect_.height() + d.y()));
        }
        update();
    }
    // Marks the template as modified during the drag; the property panel is refreshed once, when
    // the button is released.
    emit Changed();
}

void TqxDesignCanvas::mouseReleaseEvent(QMouseEvent*) {
    if (drag_ != None) emit SelectionChanged();
    drag_ = None;
}

// Arrow keys move the selected object by one unit, and with Shift they change its size. Without an
// object, or for other keys, the event goes to the base class so that others can use it.
void TqxDesignCanvas::keyPressEvent(QKeyEvent* e) {
    auto* o = CurrentObject();
    if (!o) return QWidget::keyPressEvent(e);
    const bool resize = e->modifiers() & Qt::ShiftModifier;
    double dx = 0, dy = 0;
    switch (e->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: return QWidget::keyPressEvent(e);
    }
    if (resize) {
        o->Width = std::max(2.0, o->Width + dx);
        o->Height = std::max(2.0, o->Height + dy);
    } else {
        o->Left += dx;
        o->Top = std::max(0.0, o->Top + dy);
    }
    update();
    emit Changed();
    // The selection is the same, but the signal makes the window reload the changed numbers into
    // its panel.
    emit SelectionChanged();
}

void TqxDesignCanvas::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasFormat(kFieldMime)) e->acceptProposedAction();
}

// Turns a field dragged from the data tree into a text object bound to that field. The payload
// must split into exactly two parts and the drop must hit a band, otherwise nothing happens.
void TqxDesignCanvas::dropEvent(QDropEvent* e) {
    const QStringList parts = QString::fromUtf8(e->mimeData()->data(kFieldMime)).split('\n');
    const int band = BandAt(e->position().y());
    if (parts.size() != 2 || band < 0) return;
    auto& b = report_.MainPage().Bands[band];
    Object o;
    o.Name = report_.NewName("Memo");
    // The drop point is converted to the band's own coordinates. A drop on the caption strip or
    // left of the page gives a negative value, which becomes 0.
    o.Left = Round1(std::max(0.0, e->position().x() - Left()));
    o.Top = Round1(std::max(0.0, e->position().y() - BandTop(band)));
    o.Width = 120;
    o.Height = 25.9;
    o.VAlign = report::VAlign::Center;
    o.DataSet = parts[0].toStdString();
    o.DataField = parts[1].toStdString();
    b.Objects.push_back(o);
    e->acceptProposedAction();
    Select(band, static_cast<int>(b.Objects.size()) - 1);
    emit Changed();
}

// ---- window ----

TfmDesign::TfmDesign(report::Report& AReport, TqxPrinter* APrinter, QWidget* parent)
    : TqxDialog(parent), report_(AReport), printer_(APrinter) {
    setWindowTitle(Q("报表设计"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* menu = new QMenuBar(this);
    l->setMenuBar(menu);
    // Adds a menu command under a fixed object name, by which it can be found independently of its
    // caption.
    auto act = [&](QMenu* m, const char* name, const char* caption, auto fn) {
        QAction* a = m->addAction(Q(caption));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    QMenu* file = menu->addMenu(Q("文件"));
    act(file, "actSave", "保存", [this] { Save(); })->setShortcut(QKeySequence::Save);
    act(file, "actPageSetup", "页面设置…", [this] {
        auto& pg = report_.MainPage();
        // This printer only carries the page layout into the dialog and back; nothing is printed
        // on it.
        QPrinter p;
        p.setPageLayout(QPageLayout(QPageSize(QSizeF(pg.PaperWidth, pg.PaperHeight), QPageSize::Millimeter),
                                    pg.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                    QMarginsF(pg.LeftMargin, pg.TopMargin, pg.RightMargin, pg.BottomMargin),
                                    QPageLayout::Millimeter));
        QPageSetupDialog d(&p, this);
        if (d.exec() != QDialog::Accepted) return;
        const QSizeF s = p.pageLayout().pageSize().size(QPageSize::Millimeter);
        const QMarginsF m = p.pageLayout().margins(QPageLayout::Millimeter);
        pg.PaperWidth = s.width();
        pg.PaperHeight = s.height();
        pg.Landscape = p.pageLayout().orientation() == QPageLayout::Landscape;
        pg.LeftMargin = m.left();
        pg.TopMargin = m.top();
        pg.RightMargin = m.right();
        pg.BottomMargin = m.bottom();
        SetModified();
        LoadProperties();
        canvas_->Relayout();
    });
    file->addSeparator();
    act(file, "actExit", "退出", [this] { close(); });
    QMenu* edit = menu->addMenu(Q("编辑"));
    act(edit, "actDelete", "删除", [this] { DeleteSelected(); })->setShortcut(QKeySequence::Delete);
    QMenu* insert = menu->addMenu(Q("插入"));
    act(insert, "actInsertText", "文本", [this] { InsertText(); });
    act(insert, "actInsertLine", "线条", [this] { InsertLine(); });
    act(insert, "actInsertPicture", "图片…", [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), QString(), Q("图片(*.png *.jpg *.bmp)"));
        if (!f.isEmpty()) InsertPicture(f.toStdString());
    });
    QMenu* bands = insert->addMenu(Q("数据带"));
    // Relies on the BandKind values running from 0 to PageFooter without gaps. The number is
    // handed to InsertBand and cast back there.
    for (int k = 0; k <= static_cast<int>(BandKind::PageFooter); ++k) {
        QAction* a = bands->addAction(Q(report::BandKindCaption(static_cast<BandKind>(k))));
        a->setObjectName(QString("actInsertBand%1").arg(k));
        connect(a, &QAction::triggered, this, [this, k] { InsertBand(k); });
    }

    // F10: the menus' commands with their letters (保存 keeps Ctrl+S and the window stays).
    AddCommands(MenuCommands(*menu));

    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl");
    l->addWidget(pages_, 1);
    auto* split = new QSplitter(pages_);
    // left: data tree and functions
    auto* left = new QWidget(split);
    auto* ll = new QVBoxLayout(left);
    ll->addWidget(new QLabel(Q("数据集（拖到数据带上）"), left));
    dataTree_ = new FieldTree(left);
    dataTree_->setObjectName("DataTree");
    dataTree_->setHeaderHidden(true);
    dataTree_->setDragEnabled(true);
    ll->addWidget(dataTree_, 2);
    ll->addWidget(new QLabel(Q("函数（双击插入）"), left));
    functions_ = new QListWidget(left);
    functions_->setObjectName("FunctionList");
    for (const auto& f : report::RegisteredFunctions()) {
        auto* it = new QListWidgetItem(Q(f.Name), functions_);
        it->setToolTip(Q(f.Declaration + "\n" + f.Description));
    }
    // These names are added beside the registered functions and have no tooltip.
    for (const char* f : {"SUM", "IIF", "FormatFloat", "FormatDateTime"}) new QListWidgetItem(Q(f), functions_);
    connect(functions_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* it) { InsertFunction(it->text().toStdString()); });
    ll->addWidget(functions_, 1);
    // centre: the page
    canvas_ = new TqxDesignCanvas(report_, split);
    auto* scroll = new QScrollArea(split);
    scroll->setWidget(canvas_);
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignHCenter);
    // right: properties
    props_ = new QStackedWidget(split);
    props_->setObjectName("Properties");
    // A value outside the range is shown clamped to it. The lower bound is negative because an
    // object's Left may be; StoreProperties applies the stricter limits of the other fields.
    auto spin = [](QWidget* parent, double max) {
        auto* s = new QDoubleSpinBox(parent);
        s->setRange(-2000, max);
        s->setDecimals(1);
        return s;
    };
    // The order in which the three panels are added matters: LoadProperties selects object, band
    // and page by the indexes 0, 1 and 2.
    auto* objPage = new QWidget(props_);
    auto* of = new QFormLayout(objPage);
    oLeft_ = spin(objPage, 5000);
    oTop_ = spin(objPage, 5000);
    oWidth_ = spin(objPage, 5000);
    oHeight_ = spin(objPage, 5000);
    oText_ = new QLineEdit(objPage);
    oDataSet_ = new QLineEdit(objPage);
    oField_ = new QLineEdit(objPage);
    oFont_ = new QLineEdit(objPage);
    oSize_ = spin(objPage, 200);
    oBold_ = new QCheckBox(Q("粗体"), objPage);
    oHAlign_ = new QComboBox(objPage);
    // The entries must keep the order of the HAlign values, as index and value are cast into each
    // other; the same holds for VAlign below.
    oHAlign_->addItems({Q("左"), Q("中"), Q("右")});
    oVAlign_ = new QComboBox(objPage);
    oVAlign_->addItems({Q("上"), Q("中"), Q("下")});
    auto* frames = new QWidget(objPage);
    auto* fl = new QHBoxLayout(frames);
    fl->setContentsMargins(0, 0, 0, 0);
    oFrameL_ = new QCheckBox(Q("左"), frames);
    oFrameT_ = new QCheckBox(Q("上"), frames);
    oFrameR_ = new QCheckBox(Q("右"), frames);
    oFrameB_ = new QCheckBox(Q("下"), frames);
    for (auto* c : {oFrameL_, oFrameT_, oFrameR_, oFrameB_}) fl->addWidget(c);
    oFormat_ = new QLineEdit(objPage);
    oStretch_ = new QCheckBox(Q("自动伸展"), objPage);
    of->addRow(Q("左"), oLeft_);
    of->addRow(Q("上"), oTop_);
    of->addRow(Q("宽"), oWidth_);
    of->addRow(Q("高"), oHeight_);
    of->addRow(Q("文本"), oText_);
    of->addRow(Q("数据集"), oDataSet_);
    of->addRow(Q("字段"), oField_);
    of->addRow(Q("字体"), oFont_);
    of->addRow(Q("字号"), oSize_);
    of->addRow(QString(), oBold_);
    of->addRow(Q("水平对齐"), oHAlign_);
    of->addRow(Q("垂直对齐"), oVAlign_);
    of->addRow(Q("边框"), frames);
    of->addRow(Q("格式"), oFormat_);
    of->addRow(QString(), oStretch_);
    props_->addWidget(objPage);
    auto* bandPage = new QWidget(props_);
    auto* bf = new QFormLayout(bandPage);
    // The index in this list is the BandKind value itself, so the entries must not be sorted or
    // left out.
    bKind_ = new QComboBox(bandPage);
    for (int k = 0; k <= static_cast<int>(BandKind::PageFooter); ++k)
        bKind_->addItem(Q(report::BandKindCaption(static_cast<BandKind>(k))));
    bHeight_ = spin(bandPage, 5000);
    bDataSet_ = new QLineEdit(bandPage);
    bEvent_ = new QLineEdit(bandPage);
    bf->addRow(Q("类型"), bKind_);
    bf->addRow(Q("高度"), bHeight_);
    bf->addRow(Q("数据集"), bDataSet_);
    bf->addRow(Q("打印后事件"), bEvent_);
    props_->addWidget(bandPage);
    auto* pagePage = new QWidget(props_);
    auto* pf = new QFormLayout(pagePage);
    pWidth_ = spin(pagePage, 5000);
    pHeight_ = spin(pagePage, 5000);
    pOrientation_ = new QComboBox(pagePage);
    pOrientation_->addItems({Q("纵向"), Q("横向")});
    pLeft_ = spin(pagePage, 500);
    pTop_ = spin(pagePage, 500);
    pRight_ = spin(pagePage, 500);
    pBottom_ = spin(pagePage, 500);
    pf->addRow(Q("纸宽(毫米)"), pWidth_);
    pf->addRow(Q("纸高(毫米)"), pHeight_);
    pf->addRow(Q("方向"), pOrientation_);
    pf->addRow(Q("左边距"), pLeft_);
    pf->addRow(Q("上边距"), pTop_);
    pf->addRow(Q("右边距"), pRight_);
    pf->addRow(Q("下边距"), pBottom_);
    props_->addWidget(pagePage);
    // The canvas was created as a child of the splitter but has since moved into the scroll area.
    // Pane 1 is therefore the scroll area, and it takes the extra width.
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800, 260});
    pages_->addTab(split, Q("设计"));
    preview_ = new QPrintPreviewWidget(pages_);
    preview_->setObjectName("frxPreview1");
    pages_->addTab(preview_, Q("预览"));
    // The preview widget asks for its pages through this signal. A failure is shown here, since an
    // exception must not run through Qt's signal call.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) {
        try {
            report_.Print(*p);
        } catch (const std::exception& e) {
            TqxClientUtils::ShowWarn(e.what());
        }
    });
    connect(pages_, &QTabWidget::currentChanged, this, [this](int i) {
        // Tab 1 is the preview. The report is prepared again each time it is opened, so edits made
        // in the design tab are included; when that fails, the preview is not updated.
        if (i != 1) return;
        try {
            report_.Prepare();
        } catch (const std::exception& e) {
            TqxClientUtils::ShowWarn(e.what());
            return;
        }
        preview_->updatePreview();
    });
    auto* sb = new QStatusBar(this);
    sb->setObjectName("StatusBar");
    l->addWidget(sb);

    // valueChanged also fires when code sets a value, as do toggled and currentIndexChanged below,
    // which is why StoreProperties has to check loading_.
    for (auto* s : {oLeft_, oTop_, oWidth_, oHeight_, oSize_, bHeight_, pWidth_, pHeight_, pLeft_, pTop_, pRight_, pBottom_})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { StoreProperties(); });
    // textEdited reports typing only, so filling these boxes with setText does not come back as an
    // edit.
    for (auto* e : {oText_, oDataSet_, oField_, oFont_, oFormat_, bDataSet_, bEvent_})
        connect(e, &QLineEdit::textEdited, this, [this] { StoreProperties(); });
    for (auto* c : {oBold_, oStretch_, oFrameL_, oFrameT_, oFrameR_, oFrameB_})
        connect(c, &QCheckBox::toggled, this, [this] { StoreProperties(); });
    for (auto* c : {oHAlign_, oVAlign_, bKind_, pOrientation_})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { StoreProperties(); });
    connect(canvas_, &TqxDesignCanvas::SelectionChanged, this, [this] { LoadProperties(); });
    connect(canvas_, &TqxDesignCanvas::Changed, this, [this] { SetModified(); });
    // The tree and the page panel are filled after the connections exist; loading_ keeps that
    // first filling from marking the template as modified.
    FillDataTree();
    LoadProperties();
    resize(1200, 800);
}

// Runs the designer as a modal window and answers whether the template was saved in it. AReport is
// edited directly, so its contents may have changed even when the answer is false.
bool TfmDesign::Execute(report::Report& AReport, TqxPrinter* APrinter) {
    TfmDesign w(AReport, APrinter);
    w.setWindowState(Qt::WindowMaximized);
    w.exec();
    return w.Saved();
}

void TfmDesign::FillDataTree() {
    dataTree_->clear();
    for (auto* ds : report_.DataSets()) {
        auto* top = new QTreeWidgetItem(dataTree_, {Q(ds->UserName)});
        // Enabled only, so a data set node can be neither selected nor dragged; its fields can.
        top->setFlags(Qt::ItemIsEnabled);
        // Aliases replace the table's own field names when there are any, and the name shown is
        // the one a drop stores as DataField. A data set with neither aliases nor a table stays an
        // empty node.
        if (!ds->Aliases.empty()) {
            for (const auto& [f, a] : ds->Aliases) new QTreeWidgetItem(top, {Q(a)});
        } else if (ds->Table) {
            for (const auto& f : ds->Table->Fields()) new QTreeWidgetItem(top, {Q(f.name)});
        }
    }
    dataTree_->expandAll();
}

// Two flags are kept: modified_ drives the question in closeEvent, while the report's own flag
// goes with the report.
void TfmDesign::SetModified() {
    modified_ = true;
    report_.Modified = true;
}

// Fills the panel for the selection: an object if there is one, else the band, else the page.
void TfmDesign::LoadProperties() {
    // Setting the first box fires its signal at once. Without this flag StoreProperties would then
    // write the boxes not yet filled, still holding the previous selection's values, into the new
    // one.
    loading_ = true;
    if (auto* o = canvas_->CurrentObject()) {
        props_->setCurrentIndex(0);
        oLeft_->setValue(o->Left);
        oTop_->setValue(o->Top);
        oWidth_->setValue(o->Width);
        oHeight_->setValue(o->Height);
        oText_->setText(Q(o->Text));
        oDataSet_->setText(Q(o->DataSet));
        oField_->setText(Q(o->DataField));
        oFont_->setText(Q(o->Font.Name));
        oSize_->setValue(o->Font.Size);
        oBold_->setChecked(o->Font.Bold);
        oHAlign_->setCurrentIndex(static_cast<int>(o->HAlign));
        oVAlign_->setCurrentIndex(static_cast<int>(o->VAlign));
        oFrameL_->setChecked(o->Frame & report::frLeft);
        oFrameT_->setChecked(o->Frame & report::frTop);
        oFrameR_->setChecked(o->Frame & report::frRight);
        oFrameB_->setChecked(o->Frame & report::frBottom);
        oFormat_->setText(Q(o->Format));
        oStretch_->setChecked(o->Stretch);
    } else if (auto* b = canvas_->CurrentBand()) {
        props_->setCurrentIndex(1);
        bKind_->setCurrentIndex(static_cast<int>(b->Kind));
        bHeight_->setValue(b->Height);
        bDataSet_->setText(Q(b->DataSet));
        // Looked up with find, because the index operator would add an empty event to the band
        // just by showing it.
        auto it = b->Events.find("OnAfterPrint");
        bEvent_->setText(it == b->Events.end() ? QString() : Q(it->second));
    } else {
        props_->setCurrentIndex(2);
        const auto& p = report_.MainPage();
        pWidth_->setValue(p.PaperWidth);
        pHeight_->setValue(p.PaperHeight);
        pOrientation_->setCurrentIndex(p.Landscape ? 1 : 0);
        pLeft_->setValue(p.LeftMargin);
        pTop_->setValue(p.TopMargin);
        pRight_->setValue(p.RightMargin);
        pBottom_->setValue(p.BottomMargin);
    }
    loading_ = false;
}

// Writes the whole visible panel back, whichever box was changed. The choice of object, band or
// page must follow the same order as in LoadProperties, or values would go to the wrong target.
void TfmDesign::StoreProperties() {
    if (loading_) return;
    if (auto* o = canvas_->CurrentObject()) {
        o->Left = oLeft_->value();
        o->Top = oTop_->value();
        o->Width = oWidth_->value();
        o->Height = oHeight_->value();
        o->Text = oText_->text().toStdString();
        o->DataSet = oDataSet_->text().toStdString();
        o->DataField = oField_->text().toStdString();
        o->Font.Name = oFont_->text().toStdString();
        // The spin box admits zero and negative numbers, so the limit is applied here; the box
        // itself keeps showing what was typed.
        o->Font.Size = std::max(1.0, oSize_->value());
        o->Font.Bold = oBold_->isChecked();
        o->HAlign = static_cast<report::HAlign>(oHAlign_->currentIndex());
        o->VAlign = static_cast<report::VAlign>(oVAlign_->currentIndex());
        o->Frame = (oFrameL_->isChecked() ? report::frLeft : 0) | (oFrameT_->isChecked() ? report::frTop : 0) |
                   (oFrameR_->isChecked() ? report::frRight : 0) | (oFrameB_->isChecked() ? report::frBottom : 0);
        o->Format = oFormat_->text().toStdString();
        o->Stretch = oStretch_->isChecked();
    } else if (auto* b = canvas_->CurrentBand()) {
        b->Kind = static_cast<BandKind>(bKind_->currentIndex());
        b->Height = std::max(0.0, bHeight_->value());
        b->DataSet = bDataSet_->text().toStdString();
        // An emptied box removes the event, so no entry with an empty handler name is left behind.
        if (bEvent_->text().isEmpty()) b->Events.erase("OnAfterPrint");
        else b->Events["OnAfterPrint"] = bEvent_->text().toStdString();
    } else {
        auto& p = report_.MainPage();
        p.PaperWidth = std::max(20.0, pWidth_->value());
        p.PaperHeight = std::max(20.0, pHeight_->value());
        p.PaperSize = 256;
        p.Landscape = pOrientation_->currentIndex() == 1;
        p.LeftMargin = pLeft_->value();
        p.TopMargin = pTop_->value();
        p.RightMargin = pRight_->value();
        p.BottomMargin = pBottom_->value();
    }
    SetModified();
    canvas_->Relayout();
}

// Adds a text object to the selected band. With a data set given, the fixed text is left empty and
// the field supplies the content.
void TfmDesign::InsertText(const std::string& text, const std::string& dataSet, const std::string& field) {
    auto* b = canvas_->CurrentBand();
    if (!b) {
        TqxClientUtils::ShowTip("请先选择一个数据带！");
        return;
    }
    Object o;
    o.Name = report_.NewName("Memo");
    o.Width = 120;
    o.Height = 25.9;
    o.Text = dataSet.empty() ? text : std::string();
    o.DataSet = dataSet;
    o.DataField = field;
    o.VAlign = report::VAlign::Center;
    b->Objects.push_back(o);
    // The new object is the last in the band. Selecting it also loads its values into the panel
    // through SelectionChanged.
    canvas_->Select(canvas_->SelBand, static_cast<int>(b->Objects.size()) - 1);
    SetModified();
}

void TfmDesign::InsertLine() {
    auto* b = canvas_->CurrentBand();
    if (!b) {
        TqxClientUtils::ShowTip("请先选择一个数据带！");
        return;
    }
    Object o;
    o.Kind = report::okLine;
    o.Name = report_.NewName("Line");
    o.Width = report_.MainPage().PrintableWidth();
    // Lines are drawn from the upper left to the lower right corner, so a height of 0 gives a
    // horizontal line, here across the printable width.
    o.Height = 0;
    b->Objects.push_back(o);
    canvas_->Select(canvas_->SelBand, static_cast<int>(b->Objects.size()) - 1);
    SetModified();
}

// Decodes the file to check it and to learn its size, but stores the original bytes, which the
// canvas decodes again when painting. An unreadable or invalid file leaves the report unchanged.
void TfmDesign::InsertPicture(const std::string& pngFile) {
    auto* b = canvas_->CurrentBand();
    if (!b) {
        TqxClientUtils::ShowTip("请先选择一个数据带！");
        return;
    }
    QFile f(Q(pngFile));
    if (!f.open(QIODevice::ReadOnly)) {
        TqxClientUtils::ShowTip("无法打开文件：" + pngFile);
        return;
    }
    const QByteArray data = f.readAll();
    QImage img;
    if (!img.loadFromData(data)) {
        TqxClientUtils::ShowTip("不是有效的图片文件：" + pngFile);
        return;
    }
    Object o;
    o.Kind = report::okPicture;
    o.Name = report_.NewName("Picture");
    // Width and height are capped separately, by 200 and by the band's height, or 100 for a band
    // of height 0. A 400 by 400 image in a band of 50 gets a box of 200 by 50 and is drawn in it
    // as 50 by 50, since painting keeps the proportions.
    o.Width = std::min(200, img.width());
    o.Height = std::min(b->Height > 0 ? b->Height : 100.0, static_cast<double>(img.height()));
    o.PictureData.assign(data.constData(), data.size());
    b->Objects.push_back(o);
    canvas_->Select(canvas_->SelBand, static_cast<int>(b->Objects.size()) - 1);
    SetModified();
}

void TfmDesign::InsertBand(int kind) {
    auto& bands = report_.MainPage().Bands;
    Band b;
    b.Kind = static_cast<BandKind>(kind);
    b.Name = report_.NewName(report::BandKindName(b.Kind));
    b.Height = 25.9;
    // Kept in the order bands print.
    auto at = bands.begin();
    while (at != bands.end() && static_cast<int>(at->Kind) <= kind) ++at;
    // Taken before the insert, which invalidates the iterator. The new band follows those of its
    // own kind: inserting kind 2 into 0, 2, 2, 5 gives index 3.
    const int index = static_cast<int>(at - bands.begin());
    bands.insert(at, b);
    canvas_->Relayout();
    canvas_->Select(index, -1);
    SetModified();
}

// Deletes the selected object, or the whole band with its objects when no object is selected. With
// just the page selected it returns without marking a change.
void TfmDesign::DeleteSelected() {
    auto& bands = report_.MainPage().Bands;
    if (canvas_->CurrentObject()) {
        auto& objs = bands[canvas_->SelBand].Objects;
        objs.erase(objs.begin() + canvas_->SelObject);
        // After the erase the old index would name the following object or none, so the selection
        // falls back to the band.
        canvas_->Select(canvas_->SelBand, -1);
    } else if (canvas_->CurrentBand()) {
        bands.erase(bands.begin() + canvas_->SelBand);
        canvas_->Select(-1, -1);
    } else {
        return;
    }
    canvas_->Relayout();
    SetModified();
}

// Appends a call such as "[SUM()]" to the selected text object, or creates a new text object when
// no such object is selected, for which InsertText needs a band.
void TfmDesign::InsertFunction(const std::string& name) {
    auto* o = canvas_->CurrentObject();
    if (!o || o->Kind != report::okText) {
        InsertText("[" + name + "()]");
        return;
    }
    o->Text += "[" + name + "()]";
    // A bound field would be shown in place of the text and hide the inserted call.
    o->DataField.clear();
    // The selection does not change here, so no signal would refresh the panel.
    LoadProperties();
    canvas_->update();
    SetModified();
}

void TfmDesign::Save() {
    // Checked before it is kept: a template the report cannot read again is not saved.
    try {
        // A separate report does the trial reading, so a failure leaves the one being edited
        // untouched. It also leaves modified_ set, by which closeEvent sees that saving failed.
        report::Report check;
        check.LoadFromString(report_.SaveToString());
    } catch (const std::exception& e) {
        TqxClientUtils::ShowWarn(e.what());
        return;
    }
    // Stays set for the life of the window, so later edits that are discarded do not take back an
    // earlier save. The template is not written to storage here; this flag is what Execute's
    // caller learns.
    saved_ = true;
    modified_ = false;
    report_.Modified = false;
    if (auto* sb = findChild<QStatusBar*>("StatusBar")) sb->showMessage(Q("报表模板已保存"), 5000);
}

void TfmDesign::reject() {
    // Escape closes as the window's close button does: unsaved changes are asked about.
    if (isVisible()) close();
    else QDialog::reject();
}

// Asks about unsaved changes and then ends the dialog through done, which sets the result. Any
// answer other than yes or no keeps the window open.
void TfmDesign::closeEvent(QCloseEvent* e) {
    if (!modified_) {
        e->accept();
        done(saved_ ? QDialog::Accepted : QDialog::Rejected);
        return;
    }
    switch (TqxClientUtils::Choice("报表模板已更改，是否保存?")) {
    case pdrYes:
        Save();
        // Save has already shown why it failed; the window stays open so that the changes are not
        // lost.
        if (modified_) {
            e->ignore();
            return;
        }
        break;
    case pdrNo:
        // Cleared so that a further close event would pass without asking again. The edits
        // themselves are not undone in the report.
        modified_ = false;
        break;
    default:
        e->ignore();
        return;
    }
    e->accept();
    done(saved_ ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace qx
