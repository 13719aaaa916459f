// The files attached to the open bill: the controller lists them in the bill
// form's attachment group (one row per file: name and size with a download
// link, a view link and, for the user who attached it, a delete link and a
// "公开" box), uploads a new file through the bill's attachment adapter, and
// fetches, shows, shares and deletes the listed ones. Viewed files go to a
// private folder of the user (0700, files 0600) that is emptied at exit; files
// the desktop would run are not viewed. The controller belongs to its bill
// handler, the rows to the controller. UI thread only.
#pragma once
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxDataTable.h"

class QCheckBox;
class QIcon;
class QLabel;
class QWidget;

namespace qx {

class TqxBillActionHandler;
class TqxAttachmentController;

// The number of a file's kind by its extension (also its icon's index).
int FileTypeToInt(const std::string& fileName);
// The size as the list shows it: below 1048576 bytes in K, else in M, one decimal.
std::string AttachmentSizeText(int64_t size);
// The icon of a kind (drawn here; 310 for an unknown number).
QIcon AttachmentIcon(int fileType);
// A name given by the server as a local file name: its last part without
// leading or trailing dots and blanks; empty when nothing is left.
std::string LocalAttachmentFileName(const std::string& name);
// Whether the desktop would run the file instead of showing it.
bool IsRunnableFileName(const std::string& name);
// The private folder of viewed files (one per running client inside the user's
// own 0700 folder), made on first use; removed with its files at exit.
std::string AttachmentTempFolder();
// Removes what the folder holds (done at exit).
void ClearAttachmentTempFolder();

class TqxAttachmentItem {
public:
    explicit TqxAttachmentItem(TqxAttachmentController& owner);
    virtual ~TqxAttachmentItem();
    TqxAttachmentItem(const TqxAttachmentItem&) = delete;
    TqxAttachmentItem& operator=(const TqxAttachmentItem&) = delete;

    // Builds the row in the group from the attachment row the table stands on.
    void BuildLayOut(QWidget* group, const data::DataTable& row);
    // The item's table from "GetBillAttachment" for its id.
    void LoadFileFromDataBase();
    // Writes the file's bytes to the path; an error is shown and answers false.
    bool DownloadFile(const std::string& path, bool isPrivate = false);

    // The row's commands.
    void FileLinkClick();
    void ViewLinkClick();
    void DeleteLinkClick();
    void PublicClick(bool checked);

    int64_t Id = 0;
    bool IsPublic = true;
    int64_t FileOwner = -1;
    int64_t FileSize = 0;
    int FileType = 310;
    std::string FileName;
    // "name(size) 下载".
    std::string FileCaption() const;
    QWidget* Row() const { return row_; }
    bool HasDeleteLink() const { return deleteLink_ != nullptr; }
    QCheckBox* PublicBox() const { return box_; }

protected:
    TqxAttachmentController& owner_;
    data::DataTable table_{"Attachment"};

private:
    QPointer<QWidget> row_;
    QLabel *fileLink_ = nullptr, *viewLink_ = nullptr, *deleteLink_ = nullptr;
    QCheckBox* box_ = nullptr;
};

// A file being attached: the constructor uploads it, then builds its row.
class TqxEmptyAttachmentItem : public TqxAttachmentItem {
public:
    TqxEmptyAttachmentItem(TqxAttachmentController& owner, const std::string& path, Bytes contents);
};

class TqxAttachmentController {
public:
    explicit TqxAttachmentController(TqxBillActionHandler* handler);
    ~TqxAttachmentController();

    // The rows of the handler's bill that the user may see, in the server's order.
    void RefreshFiles();
    bool HasAttachment();
    // Asks for a file and uploads it to the saved bill.
    void AttachFile();
    // A row for the attachment row the table stands on.
    void AddFile(const data::DataTable& row);
    void DeleteFile(int position);
    void ClearFiles();

    int Count() const { return static_cast<int>(items_.size()); }
    TqxAttachmentItem* Item(int i) const { return items_.at(static_cast<size_t>(i)).get(); }
    int IndexOf(const TqxAttachmentItem* item) const;
    TqxBillActionHandler* Handler() const { return handler_; }
    // Null when the form shows no attachments.
    QWidget* Group() const { return group_; }

private:
    TqxBillActionHandler* handler_;
    QPointer<QWidget> group_;
    std::vector<std::unique_ptr<TqxAttachmentItem>> items_;
};

}  // namespace qx
