// The start-up window: borderless, 450 x 257, white, centred; the status line
// follows each module as it loads.
#pragma once
#include <QLabel>
#include <QWidget>

namespace qx {

class TfmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfmSplash(QWidget* parent = nullptr);
    QLabel* Image1;
    QLabel* cxLabel1;
    QLabel* lbStatus;
    QLabel* lbVersionStr;
    // Sets the status line and paints it at once (no event loop runs yet).
    void SetStatus(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace qx
