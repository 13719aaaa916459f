/*
 * Shows a report in a modal-style window with a paged preview, a tool bar and a status line, and
 * lets the user print it, export it or change its page setup. ShowReport is the entry: it prepares
 * the report if needed, sizes the preview's page device from the first prepared page, sets which
 * commands are enabled and then asks for a repaint. Painting runs backwards from there, as the
 * preview widget requests it and the report draws itself on the device. A page setup change goes
 * the same way again: new values in the report, Prepare, device layout, repaint. The report and
 * the device are shared by these steps, so their order matters.
 */
#include "fuPreview.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "qxActions.h"
#include "qxClientUtils.h"
#include "qxCommandMenu.h"
#include "qxFormActions.h"
#include "qxPrinter.h"
#include "qxReport.h"

namespace qx {

namespace {
// The captions here are narrow literals holding UTF-8, so they are decoded explicitly and not by
// the local 8-bit encoding.
QString Q(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// Builds the window without a report; ShowReport supplies that afterwards. The actions are created
// before the command menu and the preview, and the signals are connected last, when each object
// they use exists.
TfmPreview::TfmPreview(TqxFormAction* AOwner, TqxPrinter* APrinter, QWidget* parent)
    : QDialog(parent), owner_(AOwner), printer_(APrinter) {
    setWindowTitle(Q("打印预览"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    device_ = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    // Full page puts the painter's origin at the corner of the paper and not inside the printer's
    // margins, which fits the zero margins SetDeviceLayout gives.
    device_->setFullPage(true);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(Q("Custom 1"), this);
    bar->setObjectName("bmPreview");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    l->addWidget(bar);
    auto add = [&](const char* name, const char* caption) {
        QAction* a = Add(name, caption);
        return a;
    };
    actPrint_ = add("actPrint", "打印");
    bar->addAction(actPrint_);
    // One menu serves both the tool bar button and the context menu. The dialog is its parent,
    // because QToolButton::setMenu does not take ownership.
    exportMenu_ = new QMenu(Q("导出"), this);
    actPdf_ = add("actExportPDF", "导出为PDF");
    actHtml_ = add("actExportHTML", "导出为HTML");
    actRtf_ = add("actExportRTF", "导出为RTF");
    actExcel_ = add("actExportExcel", "导出为Excel");
    for (QAction* a : {actPdf_, actHtml_, actRtf_, actExcel_}) exportMenu_->addAction(a);
    auto* exportButton = new QToolButton(bar);
    exportButton->setText(Q("导出"));
    exportButton->setMenu(exportMenu_);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(exportButton);
    actPageSetup_ = add("actPageSetup", "页面设置");
    bar->addAction(actPageSetup_);
    bar->addSeparator();
    actFirst_ = add("actFirst", "第一页");
    actPrior_ = add("actPrior", "上一页");
    actNext_ = add("actNext", "下一页");
    actLast_ = add("actLast", "最后一页");
    for (QAction* a : {actFirst_, actPrior_, actNext_, actLast_}) bar->addAction(a);
    // Wherever the focus is in the window: PageDown and PageUp scroll the pages by
    // the window's height (on into the next page), Home and End go to the top and
    // bottom of the page shown, Ctrl with them turns whole pages. The arrows move
    // the pages a line (the view's own keys: it has the focus).
    actScrollDown_ = Add("actScrollDown", "向下翻屏");
    actScrollUp_ = Add("actScrollUp", "向上翻屏");
    actPageTop_ = Add("actPageTop", "页首");
    actPageBottom_ = Add("actPageBottom", "页尾");
    actScrollDown_->setShortcut(QKeySequence(Qt::Key_PageDown));
    actScrollUp_->setShortcut(QKeySequence(Qt::Key_PageUp));
    actPageTop_->setShortcut(QKeySequence(Qt::Key_Home));
    actPageBottom_->setShortcut(QKeySequence(Qt::Key_End));
    actNext_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    actPrior_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    actFirst_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home));
    actLast_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
    for (QAction* a : {actFirst_, actPrior_, actNext_, actLast_, actScrollDown_, actScrollUp_, actPageTop_,
                       actPageBottom_})
        a->setShortcutContext(Qt::WindowShortcut);
    bar->addSeparator();
    actZoomIn_ = add("actZoomIn", "放大");
    actZoomOut_ = add("actZoomOut", "缩小");
    bar->addAction(actZoomIn_);
    bar->addAction(actZoomOut_);
    zoom_ = new QComboBox(bar);
    zoom_->setObjectName("显示比例");
    zoom_->setToolTip(Q("显示比例"));
    // The item data tells ApplyZoom what to do: a positive value is a percentage, while -1 and -2
    // stand for the two fitting modes below.
    for (int z : {50, 75, 100, 150, 200}) zoom_->addItem(QString("%1%").arg(z), z);
    zoom_->addItem(Q("页宽"), -1);
    zoom_->addItem(Q("整页"), -2);
    // Index 2 is the 100% entry. Setting it from code does not emit activated, so ShowReport has
    // to call ApplyZoom itself.
    zoom_->setCurrentIndex(2);
    bar->addWidget(zoom_);
    bar->addSeparator();
    actClose_ = add("actClose", "关闭");
    bar->addAction(actClose_);
    // F10: the tool bar's commands with their letters; the tips name the keys.
    commandMenu_ = new TqxCommandMenu(*this, bar);
    // Comes after the shortcuts are set and the bar is filled, since the tips are made from them.
    commandMenu_->RefreshHints();

    // The preview widget does not own a printer passed to it; device_ keeps it.
    preview_ = new QPrintPreviewWidget(device_.get(), this);
    preview_->setObjectName("qxPreview");
    preview_->setViewMode(QPrintPreviewWidget::SinglePageView);
    l->addWidget(preview_, 1);
    auto* sb = new QStatusBar(this);
    status_ = new QLabel(sb);
    status_->setObjectName("dxbsStatus");
    sb->addWidget(status_);
    l->addWidget(sb);
    resize(900, 700);

    // Runs on each rebuild of the preview, with the printer to draw on. Before a report is set
    // nothing is drawn.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) {
        if (report_) report_->Print(*p);
    });
    // Scrolling can move to another page without any of the page actions, so the label also
    // follows the widget's own signal.
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, [this] { UpdateStatus(); });
    connect(actFirst_, &QAction::triggered, this, [this] { preview_->setCurrentPage(1); UpdateStatus(); });
    connect(actLast_, &QAction::triggered, this, [this] { preview_->setCurrentPage(preview_->pageCount()); UpdateStatus(); });
    connect(actNext_, &QAction::triggered, this, [this] {
        if (CurrentPage() < preview_->pageCount()) preview_->setCurrentPage(CurrentPage() + 1);
        UpdateStatus();
    });
    connect(actPrior_, &QAction::triggered, this, [this] {
        if (CurrentPage() > 1) preview_->setCurrentPage(CurrentPage() - 1);
        UpdateStatus();
    });
    connect(actZoomIn_, &QAction::triggered, this, [this] { preview_->setZoomFactor(preview_->zoomFactor() + 0.1); });
    connect(actZoomOut_, &QAction::triggered, this, [this] {
        // The test is made before the step: 0.3 goes down to 0.2 and stops there, while 0.25 still
        // goes to 0.15. The combo box keeps its last choice when these two actions change the
        // scale.
        if (preview_->zoomFactor() > 0.2) preview_->setZoomFactor(preview_->zoomFactor() - 0.1);
    });
    connect(actScrollDown_, &QAction::triggered, this, [this] {
        if (QGraphicsView* v = PageView()) v->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    });
    connect(actScrollUp_, &QAction::triggered, this, [this] {
        if (QGraphicsView* v = PageView()) v->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    });
    connect(actPageTop_, &QAction::triggered, this, [this] { ScrollToPageEdge(false); });
    connect(actPageBottom_, &QAction::triggered, this, [this] { ScrollToPageEdge(true); });
    connect(zoom_, &QComboBox::activated, this, [this] { ApplyZoom(); });
    connect(actClose_, &QAction::triggered, this, &QDialog::reject);
    connect(actPrint_, &QAction::triggered, this, [this] { DoPrint(); });
    connect(actPdf_, &QAction::triggered, this, [this] { DoExport("pdf"); });
    connect(actHtml_, &QAction::triggered, this, [this] { DoExport("html"); });
    connect(actRtf_, &QAction::triggered, this, [this] { DoExport("rtf"); });
    connect(actExcel_, &QAction::triggered, this, [this] { DoExport("xlsx"); });
    connect(actPageSetup_, &QAction::triggered, this, [this] { DoPageSetup(); });
}

// Defined here, where QPrinter is a complete type, as deleting device_ requires.
TfmPreview::~TfmPreview() = default;

// Registers the action with the dialog as well as creating it. Without addAction the scrolling
// actions, which sit on no bar or menu, would never receive their shortcuts.
QAction* TfmPreview::Add(const char* name, const char* caption) {
    auto* a = new QAction(Q(caption), this);
    a->setObjectName(name);
    addAction(a);
    return a;
}

// Keeps the pointer and does not copy the report: later repaints, exports and page setup use it,
// so it must stay alive while the window works with it. A report that already has pages is shown
// as it stands, without a new Prepare. The device layout must be set before updatePreview, because
// the pages are painted on that device.
void TfmPreview::ShowReport(report::Report* AReport) {
    report_ = AReport;
    if (report_ && report_->PageCount() == 0) report_->Prepare();
    SetDeviceLayout();
    // With no owner there is nobody to ask for a permit, so printing and exporting are both
    // disabled.
    const bool print = owner_ && owner_->HasPermit(ptPrint);
    const bool exp = owner_ && owner_->HasPermit(ptExport);
    actPrint_->setEnabled(print);
    for (QAction* a : {actPdf_, actHtml_, actRtf_, actExcel_}) a->setEnabled(exp);
    preview_->updatePreview();
    ApplyZoom();
    preview_->setCurrentPage(1);
    ShowPageTop();
    UpdateStatus();
}

void TfmPreview::ApplyZoom() {
    // A percentage of the page's real size: the preview scales by the screen's
    // logical resolution against the page device's.
    const int z = zoom_->currentData().toInt();
    if (z == -1)
        preview_->fitToWidth();
    else if (z == -2)
        preview_->fitInView();
    else
        preview_->setZoomFactor(z / 100.0);
}

int TfmPreview::CurrentPage() const { return preview_->currentPage(); }

QString TfmPreview::StatusText() const { return status_->text(); }

// The total comes from the report and the current page from the preview widget. With three pages
// and the second in view the text is "共3页  第2页"; with no report or no pages it is just "共0页".
void TfmPreview::UpdateStatus() {
    const int n = report_ ? report_->PageCount() : 0;
    status_->setText(Q("共") + QString::number(n) + Q("页") +
                     (n ? Q("  第") + QString::number(CurrentPage()) + Q("页") : QString()));
}

// ShowReport may run before the window has its final size, when the scroll bars' ranges are not
// settled yet. The zero timer repeats the move to the top after the pending events; with this as
// its context it is dropped if the dialog is destroyed first.
void TfmPreview::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    UpdateStatus();
    // Once laid out, the report opens at the top of its first page.
    QTimer::singleShot(0, this, [this] { ShowPageTop(); });
}

// Focus goes to the view only when this window is active and none of its child widgets has the
// focus, so a user working in the zoom box is not interrupted.
void TfmPreview::ShowPageTop() {
    if (auto* view = PageView()) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
        // The keys move the pages from the start.
        if (isActiveWindow() && !isAncestorOf(QApplication::focusWidget())) view->setFocus();
    }
}

// QPrintPreviewWidget offers no access to its inner view, so it is looked up among the children.
// The callers check for null.
QGraphicsView* TfmPreview::PageView() const { return preview_->findChild<QGraphicsView*>(); }

// Takes a page number counted from 1 and returns null when it is out of range or there is no
// scene. The list is built anew on each call, since a rebuilt preview replaces its items.
QGraphicsItem* TfmPreview::PageItem(int page) const {
    QGraphicsView* view = PageView();
    if (!view || !view->scene() || page < 1) return nullptr;
    // The pages are the scene's top items, one below the other.
    std::vector<QGraphicsItem*> pages;
    for (QGraphicsItem* i : view->scene()->items())
        if (!i->parentItem()) pages.push_back(i);
    // The scene lists its items by stacking order, so they are sorted by height to get page order;
    // page 2 is then pages[1].
    std::sort(pages.begin(), pages.end(), [](QGraphicsItem* a, QGraphicsItem* b) { return a->pos().y() < b->pos().y(); });
    return page <= static_cast<int>(pages.size()) ? pages[static_cast<size_t>(page - 1)] : nullptr;
}

// Moves the vertical bar by the distance between the sheet's edge and the window's edge.
void TfmPreview::ScrollToPageEdge(bool bottom) {
    QGraphicsView* view = PageView();
    QGraphicsItem* page = PageItem(CurrentPage());
    if (!view || !page) return;
    // The item's bounds hold the room around the page (its shadow) on every side.
    const QRectF bounds = page->sceneBoundingRect();
    // The room is measured at the top left and taken off twice, for both sides. With the page at
    // (0, 0) and bounds from (-30, -30) sized 860 by 1180, the room is 30 and the sheet 800 by
    // 1120.
    const QPointF room = page->scenePos() - bounds.topLeft();
    const QRectF sheet(page->scenePos(), QSizeF(bounds.width() - 2 * room.x(), bounds.height() - 2 * room.y()));
    // Viewport coordinates already include the present scroll position, so the result below is a
    // change to the bar's value and not a new value.
    const QRectF shown = view->mapFromScene(sheet).boundingRect();
    QScrollBar* bar = view->verticalScrollBar();
    // A little of the grey around the page stays in sight.
    const int margin = 10;
    // For the bottom, a sheet ending at 900 in a viewport 600 high gives 900 - 600 + 10, so the
    // bar moves down by 310. For the top, a sheet starting at -250 moves it up by 260. The bar
    // itself limits the value to its range.
    bar->setValue(bar->value() + (bottom ? static_cast<int>(shown.bottom()) - view->viewport()->height() + margin
                                         : static_cast<int>(shown.top()) - margin));
}

// Shows the same actions as the export button, so those disabled by ShowReport are disabled here
// too.
void TfmPreview::contextMenuEvent(QContextMenuEvent* e) { exportMenu_->popup(e->globalPos()); }

// Brackets the printing with BeforePrint and AfterPrint. An EAbort from BeforePrint cancels
// quietly, and AfterPrint is then not called.
void TfmPreview::DoPrint() {
    if (!printer_ || !report_) return;
    try {
        printer_->BeforePrint();
    } catch (const EAbort&) {
        return;
    }
    // Once BeforePrint has succeeded, AfterPrint runs exactly once, on success or failure; a
    // failure is passed on to the caller afterwards.
    try {
        printer_->PrintPrepared();
    } catch (...) {
        printer_->AfterPrint();
        throw;
    }
    printer_->AfterPrint();
}

// Expects a report to be set. A kind other than the four listed writes nothing and raises no
// error.
void TfmPreview::ExportTo(const QString& AKind, const QString& AFileName) {
    const std::string path = AFileName.toStdString();
    if (AKind == "pdf") report_->ExportPdf(path);
    else if (AKind == "html") report_->ExportHtml(path);
    else if (AKind == "rtf") report_->ExportRtf(path);
    else if (AKind == "xlsx") report_->ExportXlsx(path);
}

// The kind is also the file extension, so it must be one of the strings ExportTo knows.
void TfmPreview::DoExport(const QString& kind) {
    const QString filter = kind == "pdf"    ? Q("PDF文件(*.pdf)")
                           : kind == "html" ? Q("HTML文件(*.html)")
                           : kind == "rtf"  ? Q("RTF文件(*.rtf)")
                                            : Q("Excel文件(*.xlsx)");
    QString name = QFileDialog::getSaveFileName(this, QString(), QString(), filter);
    if (name.isEmpty()) return;
    // "a" becomes "a.pdf" and "a.PDF" stays, but "a.txt" becomes "a.txt.pdf": a different
    // extension is kept, not replaced.
    if (!name.endsWith("." + kind, Qt::CaseInsensitive)) name += "." + kind;
    try {
        ExportTo(kind, name);
    } catch (const std::exception& e) {
        TqxClientUtils::ShowWarn(e.what());
    }
}

// Takes the layout chosen in the dialog into the report. The values are first tried on a separate
// page object, so a refused layout leaves the report untouched.
void TfmPreview::ApplyPageLayout(const QPrinter& APrinter) {
    const QPageLayout layout = APrinter.pageLayout();
    // QPageSize gives the size before rotation: A4 in landscape is still 210 by 297, and only the
    // Landscape flag tells the direction.
    const QSizeF size = layout.pageSize().size(QPageSize::Millimeter);
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    report::Page setup;
    setup.PaperWidth = size.width();
    setup.PaperHeight = size.height();
    setup.Landscape = layout.orientation() == QPageLayout::Landscape;
    setup.LeftMargin = m.left();
    setup.TopMargin = m.top();
    setup.RightMargin = m.right();
    setup.BottomMargin = m.bottom();
    // The pages stay as they were when the margins leave nothing to print on.
    if (!setup.HasPrintableArea()) {
        TqxClientUtils::ShowTip("页边距太大，没有可打印的区域！");
        return;
    }
    // One layout is written to every page of the template, even where the pages differed before.
    for (auto& p : report_->Pages) {
        p.PaperWidth = size.width();
        p.PaperHeight = size.height();
        p.PaperSize = layout.pageSize().id() == QPageSize::A4 ? 9 : 256;
        p.Landscape = layout.orientation() == QPageLayout::Landscape;
        p.LeftMargin = m.left();
        p.TopMargin = m.top();
        p.RightMargin = m.right();
        p.BottomMargin = m.bottom();
    }
    // Prepare must come first, because SetDeviceLayout reads the size from the prepared pages; the
    // repaint then needs both.
    report_->Prepare();
    SetDeviceLayout();
    preview_->updatePreview();
    UpdateStatus();
}

// Does nothing while there are no prepared pages, so the device keeps its previous layout.
void TfmPreview::SetDeviceLayout() {
    if (!report_ || report_->PageCount() == 0) return;
    const auto& pg = report_->PreparedPages().front();
    // The prepared width and height are used as they come and always marked portrait. Marking a
    // wide page landscape would turn it a second time. The margins are zero because the device
    // stands for the whole sheet.
    device_->setPageLayout(QPageLayout(QPageSize(QSizeF(pg.Width / report::kUnitsPerMm, pg.Height / report::kUnitsPerMm),
                                                 QPageSize::Millimeter),
                                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

// Offers the settings of the first template page as the starting values. The dialog works on a
// temporary printer, so cancelling changes neither the report nor the preview's device.
void TfmPreview::DoPageSetup() {
    if (!report_ || report_->Pages.empty()) return;
    QPrinter p;
    const auto& page = report_->Pages.front();
    p.setPageLayout(QPageLayout(QPageSize(QSizeF(page.PaperWidth, page.PaperHeight), QPageSize::Millimeter),
                                page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                QMarginsF(page.LeftMargin, page.TopMargin, page.RightMargin, page.BottomMargin),
                                QPageLayout::Millimeter));
    QPageSetupDialog d(&p, this);
    if (d.exec() != QDialog::Accepted) return;
    ApplyPageLayout(p);
}

}  // namespace qx
