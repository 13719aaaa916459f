// The keys of an open grid cell: ↑, ↓, Page Up and Page Down, which a number,
// date or list editor would take as steps of its value, are the grid's own
// there too: what is typed is taken and the focus moves a row (or a page), as
// with the cell closed. ← and → move the caret inside the cell's text and, at
// its edge (or with the whole text selected, as a cell opens), move to the cell
// beside it the same way; a list cell has no caret and moves at once. The mouse
// wheel over an open cell scrolls the grid and never steps the value. Editors
// that open as windows of their own (drop-down calendars and lists) keep their
// keys, and a date cell keeps ← and → for its parts. UI thread only.
#pragma once

class QAbstractItemView;
class QWidget;

namespace qx::ui {

// Watches the cell editors the view opens; the watcher belongs to the view.
// A second call for the same view does nothing.
void KeepGridKeysInCells(QAbstractItemView* view);

// The open cell editor of the view gives what it holds to its cell and closes.
void CommitCellEditor(QAbstractItemView* view, QWidget* editor);

}  // namespace qx::ui
