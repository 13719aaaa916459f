// A panel that can stand on a shadow: with Shadowed on, its first paint puts a
// plain panel behind it on the same parent, at its left and top and 10 pixels
// wider and higher, so its right and bottom edges show a dark band. The
// backing panel follows the panel's place, size and visibility and goes with
// it. ShadowDepth is kept for the callers; the band stays 10 pixels wide.
// UI thread only.
#pragma once
#include <QFrame>
#include <QPointer>

namespace qx {

class TkzShadowPanel : public QFrame {
    Q_OBJECT
public:
    explicit TkzShadowPanel(QWidget* parent = nullptr);
    ~TkzShadowPanel() override;

    bool Shadowed() const { return shadowed_; }
    void SetShadowed(bool on);
    int ShadowDepth() const { return depth_; }
    void SetShadowDepth(int depth);
    // The backing panel; null until a shadowed paint made it.
    QWidget* ShadowPanel() const { return back_; }
    // Makes the backing panel when there is none and places it (not for a panel without parent).
    void CreateDrawPanel();

protected:
    void paintEvent(QPaintEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void PlaceShadow();
    bool shadowed_ = false;
    int depth_ = 6;
    QPointer<QFrame> back_;
};

}  // namespace qx
