// The preview window: the prepared report on Qt's print preview control, with
// page navigation, zoom, page setup, printing and the exports; F10 lists the
// commands with their access letters.
#pragma once
#include <QDialog>

#include <memory>

class QAction;
class QComboBox;
class QGraphicsItem;
class QGraphicsView;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;

namespace qx {

class TqxCommandMenu;
class TqxFormAction;
class TqxPrinter;
namespace report {
class Report;
}

class TfmPreview : public QDialog {
    Q_OBJECT
public:
    TfmPreview(TqxFormAction* AOwner, TqxPrinter* APrinter, QWidget* parent = nullptr);
    ~TfmPreview() override;
    // Shows the prepared report (prepares it when it is not).
    void ShowReport(report::Report* AReport);
    report::Report* GetReport() const { return report_; }
    QPrintPreviewWidget* Preview() const { return preview_; }
    QComboBox* Zoom() const { return zoom_; }
    TqxCommandMenu* CommandMenu() const { return commandMenu_; }
    int CurrentPage() const;
    QString StatusText() const;
    // Export targets for tests (otherwise the user chooses a file).
    void ExportTo(const QString& AKind, const QString& AFileName);
    // Page setup as the dialog would return it: copied to every page, prepared again.
    void ApplyPageLayout(const QPrinter& APrinter);

protected:
    void showEvent(QShowEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void UpdateStatus();
    // The zoom the combo "显示比例" names.
    void ApplyZoom();
    // Scrolls to the top left of the first page.
    void ShowPageTop();
    // The view of the pages (one column of them) and the page item of a page (1-based).
    QGraphicsView* PageView() const;
    QGraphicsItem* PageItem(int page) const;
    // Scrolls the current page's top (or bottom) to the view's edge.
    void ScrollToPageEdge(bool bottom);
    void SetDeviceLayout();
    void DoPrint();
    void DoExport(const QString& kind);
    void DoPageSetup();
    QAction* Add(const char* name, const char* caption);

    TqxFormAction* owner_;
    TqxPrinter* printer_;
    report::Report* report_ = nullptr;
    std::unique_ptr<QPrinter> device_;
    QPrintPreviewWidget* preview_;
    QComboBox* zoom_;
    QLabel* status_;
    QAction *actFirst_, *actPrior_, *actNext_, *actLast_, *actPrint_, *actClose_, *actPdf_, *actHtml_, *actRtf_,
        *actExcel_, *actPageSetup_, *actZoomIn_, *actZoomOut_, *actScrollDown_, *actScrollUp_, *actPageTop_,
        *actPageBottom_;
    class QMenu* exportMenu_;
    TqxCommandMenu* commandMenu_;
};

}  // namespace qx
