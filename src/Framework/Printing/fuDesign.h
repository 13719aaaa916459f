// The report designer: sheets "设计" (the page with its bands, objects drawn
// as printed; select, move, resize, nudge, band heights; properties; the tree
// of datasets and aliases; the registered functions) and "预览".
#pragma once
#include <QDialog>

#include "qxDialog.h"
#include <QWidget>

#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPrintPreviewWidget;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;

namespace qx {

class TqxPrinter;
namespace report {
class Report;
struct Band;
struct Object;
}  // namespace report

// The page as the designer draws it (report units are pixels; zoom 1).
class TqxDesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TqxDesignCanvas(report::Report& AReport, QWidget* parent = nullptr);
    static constexpr int kGap = 18;  // caption strip above each band
    int SelBand = -1, SelObject = -1;
    report::Band* CurrentBand();
    report::Object* CurrentObject();
    // Canvas rectangles of a band's area and of an object.
    QRectF BandRect(int band) const;
    QRectF ObjectRect(int band, int object) const;
    void Select(int band, int object);
    void Relayout();
    QSize sizeHint() const override;

signals:
    void SelectionChanged();
    void Changed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    double Left() const;
    double BandTop(int band) const;
    int BandAt(double y) const;
    report::Report& report_;
    enum Drag { None, Move, Resize, BandHeight } drag_ = None;
    QPointF start_;
    QRectF startRect_;
    double startHeight_ = 0;
};

class TfmDesign : public TqxDialog {
    Q_OBJECT
public:
    TfmDesign(report::Report& AReport, TqxPrinter* APrinter, QWidget* parent = nullptr);
    // Shows the designer maximised and modal; answers whether the template was saved.
    static bool Execute(report::Report& AReport, TqxPrinter* APrinter);
    bool Saved() const { return saved_; }
    bool Modified() const { return modified_; }
    TqxDesignCanvas* Canvas() const { return canvas_; }
    QTabWidget* Pages() const { return pages_; }
    QTreeWidget* DataTree() const { return dataTree_; }
    // Inserting at a band (the current one when -1).
    void InsertText(const std::string& text = "文本", const std::string& dataSet = {}, const std::string& field = {});
    void InsertLine();
    void InsertPicture(const std::string& pngFile);
    void InsertBand(int kind);
    void DeleteSelected();
    void Save();
    void InsertFunction(const std::string& name);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void LoadProperties();
    void StoreProperties();
    void SetModified();
    void FillDataTree();

    report::Report& report_;
    TqxPrinter* printer_;
    bool saved_ = false, modified_ = false, loading_ = false;
    QTabWidget* pages_;
    TqxDesignCanvas* canvas_;
    QPrintPreviewWidget* preview_ = nullptr;
    QTreeWidget* dataTree_;
    QListWidget* functions_;
    QStackedWidget* props_;
    // object properties
    QDoubleSpinBox *oLeft_, *oTop_, *oWidth_, *oHeight_, *oSize_;
    QLineEdit *oText_, *oDataSet_, *oField_, *oFont_, *oFormat_;
    QCheckBox *oBold_, *oStretch_, *oFrameL_, *oFrameT_, *oFrameR_, *oFrameB_;
    QComboBox *oHAlign_, *oVAlign_;
    // band properties
    QComboBox* bKind_;
    QDoubleSpinBox* bHeight_;
    QLineEdit *bDataSet_, *bEvent_;
    // page properties
    QDoubleSpinBox *pWidth_, *pHeight_, *pLeft_, *pTop_, *pRight_, *pBottom_;
    QComboBox* pOrientation_;
};

}  // namespace qx
