// Widgets of the platform layer offscreen: the date editor that refuses a date
// that does not exist, the data-bound class tree, the Chinese locale every
// window of the system loads, and the grid keys in an open cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QWheelEvent>

#include <memory>

#include "qxCellEditorKeys.h"
#include "qxChineseLocale.h"
#include "qxDBTreeList.h"
#include "qxDataTable.h"
#include "qxDateEdit.h"

using namespace qx;

namespace {

// Widgets need a QApplication, so each test calls this first; the one instance is made at the
// first call and serves the whole process. QApplication keeps references to argc and argv, which
// therefore must be static too.
QApplication& App() {
    static int argc = 1;
    static char name[] = "uiTests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Sends one key press per character straight to the widget. Digits and '/' get their own key codes
// and anything else is sent as the minus key, so the texts may hold only digits, '/' and '-'.
void Type(QWidget* w, const QString& keys) {
    for (QChar ch : keys) {
        const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue() : ch == QLatin1Char('/') ? Qt::Key_Slash : Qt::Key_Minus;
        QKeyEvent k(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &k);
    }
    QCoreApplication::processEvents();
}

}  // namespace

TEST(DateEdit, ADateThatDoesNotExistIsRefusedAndTheDateStays) {
    App();
    std::vector<QString> refused;
    // The handler belongs to the class, not to one editor, and holds a reference to the local
    // list; it is taken off at the end of the test, before the list goes.
    ui::DateEdit::SetRefusalHandler([&](const QString& t) { refused.push_back(t); });
    // Each case types over one section of 2026-12-14. Month 13 is refused with the whole date
    // named in the message and the month goes back to 12; "02" gives 2026-02-14, as the 14th
    // exists there.
    struct Case {
        QDateTimeEdit::Section section;
        const char* keys;
        const char* refusal;  // empty: accepted
        QDate after;
    } cases[] = {
        {QDateTimeEdit::MonthSection, "13", "“2026-13-14”不是正确的日期！", QDate(2026, 12, 14)},
        {QDateTimeEdit::DaySection, "31", "", QDate(2026, 12, 31)},
        {QDateTimeEdit::MonthSection, "02", "", QDate(2026, 2, 14)},
    };
    for (const Case& c : cases) {
        refused.clear();
        ui::DateEdit e;
        e.setDisplayFormat("yyyy-MM-dd");
        e.setDate(QDate(2026, 12, 14));
        e.show();
        e.setFocus();
        e.setSelectedSection(c.section);
        Type(&e, QString::fromLatin1(c.keys));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&e, &enter);
        if (*c.refusal) {
            // Typing and Enter together give one message, not one each.
            ASSERT_EQ(refused.size(), 1u) << c.keys;
            EXPECT_EQ(refused[0], QString::fromUtf8(c.refusal));
        } else {
            EXPECT_TRUE(refused.empty()) << c.keys;
        }
        EXPECT_EQ(e.date(), c.after) << c.keys;
    }
    // 30 February: the day typed into a February date.
    refused.clear();
    ui::DateEdit feb;
    feb.setDisplayFormat("yyyy-MM-dd");
    feb.setDate(QDate(2026, 2, 14));
    feb.show();
    feb.setFocus();
    feb.setSelectedSection(QDateTimeEdit::DaySection);
    // No Enter follows: the second digit alone brings the refusal. 30 is a possible day, but not
    // in February.
    Type(&feb, "30");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], QString::fromUtf8("“2026-02-30”不是正确的日期！"));
    EXPECT_EQ(feb.date(), QDate(2026, 2, 14));
    ui::DateEdit::SetRefusalHandler(nullptr);
}

// A date typed over the shown one is the date typed, wherever the cursor was.
TEST(DateEdit, ATypedDateReplacesTheShownOne) {
    App();
    enum Start { YearCursor, AllSelected, DayCursor };
    // Covers a full date with dashes, with slashes, without separators (20200101 splits into 2020,
    // 01 and 01) and with one-digit parts. With the cursor in the day, a lone "9" changes the day
    // and leaves year and month.
    struct Case {
        Start start;
        const char* keys;
        QDate after;
    } cases[] = {
        {YearCursor, "2020-01-01", QDate(2020, 1, 1)},  {AllSelected, "2020-01-01", QDate(2020, 1, 1)},
        {AllSelected, "20200101", QDate(2020, 1, 1)},   {YearCursor, "2019/7/5", QDate(2019, 7, 5)},
        {YearCursor, "2019-7-25", QDate(2019, 7, 25)}, {DayCursor, "9", QDate(2026, 12, 9)},
    };
    for (const Case& c : cases) {
        ui::DateEdit e;
        e.setDisplayFormat("yyyy-MM-dd");
        // While 2020 is typed the year passes through 2, 20 and 202, all below this minimum; these
        // must not stop the entry.
        e.setMinimumDate(QDate(1899, 12, 30));
        e.setDate(QDate(2026, 12, 14));
        e.show();
        e.setFocus();
        if (c.start == AllSelected) e.selectAll();
        else e.setCurrentSection(c.start == YearCursor ? QDateTimeEdit::YearSection : QDateTimeEdit::DaySection);
        Type(&e, QString::fromLatin1(c.keys));
        // A one-digit last part, like the 5 of "2019/7/5", could still grow to two digits; Enter
        // ends the entry.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&e, &enter);
        EXPECT_EQ(e.date(), c.after) << c.keys << " " << e.text().toStdString();
    }
}

TEST(ChineseLocale, DatesAndQtsOwnTextsAreChinese) {
    App();
    EXPECT_TRUE(ui::LoadChineseTranslations()) << "qt6-translations-l10n is installed";
    EXPECT_TRUE(ui::LoadChineseTranslations()) << "a second call changes nothing";
    // A default-constructed QLocale is the process-wide default, so the load changed that and not
    // just the widgets' texts.
    EXPECT_EQ(QLocale().monthName(12), QString::fromUtf8("十二月"));
    QCalendarWidget calendar;
    EXPECT_EQ(calendar.locale().dayName(1, QLocale::ShortFormat), QString::fromUtf8("周一"));
    QLineEdit edit;
    // The caller owns the menu that createStandardContextMenu returns. Its entries are Qt's own
    // texts, so they show whether Qt's translation was installed.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    // Looks for the word for "Paste" within the joined texts, since an entry may also carry a
    // mnemonic and a shortcut.
    EXPECT_TRUE(texts.join(",").contains(QString::fromUtf8("粘贴"))) << texts.join(",").toStdString();
}

// Class rows whose parents point at each other are still shown (as top nodes),
// never dropped from the tree.
TEST(DBTreeList, RowsInAParentLoopStayInTheTree) {
    App();
    data::DataTable t("cdsTree");
    t.AddField("ID_", data::DataType::Int64);
    t.AddField("PARENTID", data::DataType::Int64);
    t.AddField("NAME_", data::DataType::String, 20);
    t.Open();
    // Row 1 names a parent that does not exist, 2 and 3 name each other, 4 names itself, and 5
    // hangs below a member of the loop.
    for (auto [id, parent] : std::vector<std::pair<int64_t, int64_t>>{{1, 0}, {2, 3}, {3, 2}, {4, 4}, {5, 2}})
        t.AppendRecord({Variant(id), Variant(parent), Variant(std::string("c") + std::to_string(id))});
    ui::DBTreeList tree;
    tree.SetTable(&t);
    tree.RefreshNodes();
    for (int64_t id = 1; id <= 5; ++id) EXPECT_NE(tree.NodeOfKey(Variant(id)), nullptr) << id;
    // Breaking the loop must not loosen the rows below it: 5 stays under 2 whichever of 2 and 3
    // becomes the top node.
    EXPECT_EQ(tree.NodeOfKey(Variant(int64_t(5)))->parent(), tree.NodeOfKey(Variant(int64_t(2))));
    EXPECT_EQ(tree.topLevelItemCount(), 3);  // 1, 4 and one of the loop 2-3
}

// An open number or date cell takes ↑, ↓ and the page keys as the grid does:
// what is typed is kept and the row moves; the wheel steps no value.
TEST(GridCellKeys, ArrowsPageKeysAndTheWheelMoveTheRowAndChangeNoValue) {
    App();
    // Forty rows in a view 200 pixels high leave the page keys room to move from row 5 down and
    // from row 30 up. Each number cell holds its own row number, so a changed cell shows at once.
    QStandardItemModel m(40, 2);
    for (int r = 0; r < 40; ++r) {
        m.setData(m.index(r, 0), double(r));
        m.setData(m.index(r, 1), QDate(2026, 1, 1));
    }
    QTableView v;
    v.setModel(&m);
    v.setEditTriggers(QAbstractItemView::AllEditTriggers);
    v.resize(300, 200);
    ui::KeepGridKeysInCells(&v);
    v.show();
    // Opens the cell and answers its editor, which indexWidget finds for an open cell. Doubles and
    // dates both get editors derived from QAbstractSpinBox; with another kind of editor, or none,
    // the result is null, hence the asserts at the callers.
    auto open = [&](int row, int column) {
        v.setCurrentIndex(m.index(row, column));
        v.edit(m.index(row, column));
        QCoreApplication::processEvents();
        return qobject_cast<QAbstractSpinBox*>(v.indexWidget(m.index(row, column)));
    };
    auto key = [](QWidget* to, int k, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(to, &press);
        QCoreApplication::processEvents();
    };
    struct Case {
        int key, from;
        int step;  // -1 up, 1 down
    } cases[] = {{Qt::Key_Down, 5, 1}, {Qt::Key_Up, 5, -1}, {Qt::Key_PageDown, 5, 1}, {Qt::Key_PageUp, 30, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QAbstractSpinBox* box = open(c.from, 0);
        ASSERT_NE(box, nullptr);
        // With everything selected, the typed 1 and 2 replace the old number instead of being
        // added to it.
        box->selectAll();
        key(box, Qt::Key_1, "1");
        key(box, Qt::Key_2, "2");
        key(box, c.key);
        // A spin box left to itself would step the typed 12: to 11 or 13 with the arrows, to 2 or
        // 22 with the page keys.
        EXPECT_EQ(m.data(m.index(c.from, 0)).toDouble(), 12.0) << "what was typed, not a step of it";
        // Compares two truths: the row grew exactly when the key points down. Staying at the row
        // would also satisfy this for the upward keys, so the next check excludes it. How far a
        // page goes is left open, as it depends on the view's height.
        EXPECT_EQ(v.currentIndex().row() > c.from, c.step > 0) << v.currentIndex().row();
        EXPECT_NE(v.currentIndex().row(), c.from);
        EXPECT_EQ(m.data(m.index(v.currentIndex().row(), 0)).toDouble(), double(v.currentIndex().row()))
            << "the row moved to is untouched";
    }
    // A date cell: the day stays, the row moves.
    QAbstractSpinBox* date = open(10, 1);
    ASSERT_NE(date, nullptr);
    key(date, Qt::Key_Down);
    EXPECT_EQ(m.data(m.index(10, 1)).toDate(), QDate(2026, 1, 1));
    EXPECT_EQ(v.currentIndex().row(), 11);
    // The wheel over an open number cell steps nothing.
    QAbstractSpinBox* box = open(3, 0);
    ASSERT_NE(box, nullptr);
    const QPointF at(box->width() / 2.0, box->height() / 2.0);
    // An angle delta of 120 is one notch of a common wheel, which would step an unguarded box from
    // 3.00 to 4.00.
    QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    EXPECT_EQ(box->text(), "3.00");
    // Leaving the cell writes the editor's value to the model, so a step hidden from the text
    // would show there.
    key(box, Qt::Key_Down);
    EXPECT_EQ(m.data(m.index(3, 0)).toDouble(), 3.0);
    // A second watcher is not added.
    ui::KeepGridKeysInCells(&v);
    // The watcher is a direct child of the view, found by its object name; two calls on the same
    // view must leave one.
    EXPECT_EQ(v.findChildren<QObject*>("qxGridKeysInCells", Qt::FindDirectChildrenOnly).size(), 1);
}
