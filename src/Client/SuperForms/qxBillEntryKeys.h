// Where the keys go while a clerk keys a bill (a scanner's codes among them):
// the column and line goods are typed on next, Enter on a goods cell, Down on
// the last line, Tab round the header and into the lines, Ctrl+↑ to the header
// field typed into last and Ctrl+↓ back to the lines, and the line a save
// leaves the keys on. The bill window makes one and routes these keys to it.
// UI thread only.
#pragma once
#include <QPointer>

#include <string>
#include <vector>

class QEvent;
class QObject;
class QWidget;

namespace qx {

class TqxBillActionForm;

class TqxBillEntryKeys {
public:
    explicit TqxBillEntryKeys(TqxBillActionForm& AForm) : f_(AForm) {}

    // Goods lines are keyed here: a goods bill on the form's own detail model.
    bool Keyed();
    // Money lines are keyed here: an account, then its amount (a money bill, on
    // the form's model or a plug-in's).
    bool MoneyKeyed();
    // The grid columns of a money line's account and amount (-1: none).
    int AccountColumn();
    int AmountColumn();
    // The field a line must hold to count (the goods, a money line's account); empty: none.
    std::string KeyField();
    // The account of a line was chosen (typed and Enter, or picked): its amount
    // cell is next, open for typing.
    void AccountChosen(int ARow);
    // Enter on a money line's cell that is not open: on the account, the amount
    // when the line names one, else the account's list; on the amount of a line
    // that holds its account and amount, the next line's account (AmountEntered).
    // True when the key was used.
    bool MoneyCellEnter(int ARow, int AColumn);
    // Enter took a money line's amount: a line with its account and amount goes on
    // to the account of the next line without one (a new line where lines may be
    // added), so what is typed next names that line's account.
    void AmountEntered(int ARow);
    // Enter in the open editor of a money line's amount (AWatched, the focused
    // editor): the amount is taken at once, before any key typed after it, and
    // AmountEntered says where the keys go. False when the event is not that.
    bool AmountEditorEnter(QObject* AWatched, QEvent* AEvent);
    // The column goods are typed into: the goods code, else the barcode, else the name (the first shown).
    int EntryColumn();
    // A detail cell becomes current and, when it takes typing, opens.
    void FocusCell(int ARow, int AColumn);
    // The line goods are typed on next (the first without goods), its code cell open.
    void FocusEntryLine();
    // The code cell of the next line without goods (the line after AFromRow, else
    // the empty last line, else a new line), focused and open for typing.
    void FocusNextCodeCell(int AFromRow);
    // Enter on a goods cell with nothing to look up: from a line with goods to the
    // next line's code cell, on a line without goods to the line's next cell.
    void MoveOnFromGoodsCell(int ARow, int AColumn);
    // Enter in the open editor of a goods column: a text typed is looked up at
    // once (before any key after it) and the focus goes to the next line's code
    // cell; nothing typed moves on (MoveOnFromGoodsCell).
    void GoodsCellEnter(int AColumn, QWidget* AEditor, bool AModified, const std::string& AText);
    // Down on the grid's last line: a cell being typed in is taken, then a new line
    // follows unless the last one is still empty; true when the key was used.
    bool DownOnLastLine();
    // The header's editors, row by row (with those a window boxed apart, in their
    // places), then the grid: where Tab and Shift+Tab go round (a box of several
    // editors gives its parts).
    std::vector<QWidget*> TabRing();
    // Ctrl+↑: the header field typed into last, else the one a new bill starts on.
    void GotoHeader();
    // Ctrl+↓, and after a save made from the lines: back to entering goods (or
    // accounts), on the line without them, else a new one where lines may be
    // added, in the line's first column.
    void GotoDetail();
    // Keys reaching the window: a header field typed into is where Ctrl+↑ goes back to.
    void NoteKey(QObject* AWatched, QEvent* AEvent);

private:
    // Lines may be added to the bill by the user.
    bool CanAddLines();
    // The money line keyed next: the first without account, else a new one.
    void FocusMoneyEntryLine();
    // A grid of a plug-in's own columns: an empty one gets its first line, its
    // first cell open for typing.
    void FocusFirstLine();
    int ModelColumn(const char* AName);
    TqxBillActionForm& f_;
    QPointer<QWidget> lastHeaderField_;
};

}  // namespace qx
