/*
 * Draws the shadow as a second, larger frame behind the panel. The first shadowed paint makes that
 * frame, and the move, resize, show and hide handlers pass through PlaceShadow, which does nothing
 * until it exists. The frame is a sibling, not a child, so it must be placed, hidden and deleted
 * by hand.
 */
#include "kzShadowPanel.h"

namespace qx {

namespace {
constexpr int kShadowWidth = 10;
}

TkzShadowPanel::TkzShadowPanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
}

// The QPointer is null when the parent has already deleted the frame, so nothing is deleted twice.
TkzShadowPanel::~TkzShadowPanel() { delete back_.data(); }

void TkzShadowPanel::SetShadowed(bool on) {
    if (on == shadowed_) return;
    shadowed_ = on;
    PlaceShadow();
    update();
}

void TkzShadowPanel::SetShadowDepth(int depth) {
    if (depth == depth_) return;
    depth_ = depth;
    update();
}

void TkzShadowPanel::CreateDrawPanel() {
    // A window of its own has nothing to stand on.
    if (!parentWidget()) return;
    if (!back_) {
        back_ = new QFrame(parentWidget());
        back_->setObjectName(objectName().isEmpty() ? QStringLiteral("ShadowPanel") : objectName() + "Shadow");
        back_->setAutoFillBackground(true);
        QPalette p = back_->palette();
        p.setColor(QPalette::Window, palette().color(QPalette::Shadow));
        back_->setPalette(p);
    }
    PlaceShadow();
}

void TkzShadowPanel::PlaceShadow() {
    if (!back_) return;
    // A 100 by 50 panel gets a 110 by 60 frame at the same corner.
    back_->setGeometry(x(), y(), width() + kShadowWidth, height() + kShadowWidth);
    back_->setVisible(shadowed_ && isVisible());
    back_->stackUnder(this);
}

void TkzShadowPanel::paintEvent(QPaintEvent* e) {
    if (shadowed_ && !back_) CreateDrawPanel();
    QFrame::paintEvent(e);
}

void TkzShadowPanel::moveEvent(QMoveEvent* e) {
    QFrame::moveEvent(e);
    PlaceShadow();
}

void TkzShadowPanel::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    PlaceShadow();
}

void TkzShadowPanel::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    PlaceShadow();
}

void TkzShadowPanel::hideEvent(QHideEvent* e) {
    QFrame::hideEvent(e);
    PlaceShadow();
}

}  // namespace qx
