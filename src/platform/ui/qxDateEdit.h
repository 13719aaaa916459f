// A date editor that refuses a typed date that does not exist ("2026-13-45")
// with "“…”不是正确的日期！" and keeps its date, where the plain editor drops the
// keystroke and lets a different date stand. Digits typed into a part replace
// it ("2020-01-01" typed over any date, or over the whole selected text, is
// that date), and "-", "/" or "." after a part filled up goes on to the next.
#pragma once
#include <QDateEdit>
#include <functional>

namespace qx::ui {

class DateEdit : public QDateEdit {
public:
    explicit DateEdit(QWidget* parent = nullptr);
    DateEdit(const QDate& date, QWidget* parent);
    // How a refusal is shown (the client's warning box; a message box by default).
    static void SetRefusalHandler(std::function<void(const QString&)> handler);
    static QString RefusalText(const QString& typed);

    QValidator::State validate(QString& input, int& pos) const override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void Refuse(const QString& typed);
    mutable bool pending_ = false;
    bool typing_ = false;
    QDate committed_;  // the date before the keys being typed
    Section section_ = NoSection;  // the part digits are being typed into
    bool advanced_ = false;        // the last digit filled its part and moved on
};

}  // namespace qx::ui
