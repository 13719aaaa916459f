// Attachments and the payment split in the bill module's purchase window against
// one real qxServer on a copy of the demo account set: uploads that come back
// byte for byte, the owner rules of the server, viewing into the private folder,
// the payment editor and the fast edit, and what the database holds after the
// server stopped. One server and one client for the whole program, in order.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>

#include <fstream>

#include "ClientTestSupport.h"
#include "fuPaymentTypeEditor.h"
#include "qxActionController.h"
#include "qxAttachment.h"
#include "qxBillAction.h"
#include "qxClientClasses.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFileChooser.h"
#include "qxFormat.h"
#include "qxLibrary_Intf.h"
#include "qxLogin.h"
#include "qxPaymentBox.h"
#include "qxRemoteDataAdapter.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

// The account set the client is configured to log in to.
constexpr const char* kDemo = "演示账套";
// Saved purchase bills of the administrator: one with attachments, one to
// discard, one paid partly by a payment type stopped since.
constexpr int64_t kWithFiles = 12001, kToDiscard = 12002, kStoppedPaid = 12003;
// The SQL in Prepare and in the last test spells out some of these ids and the bill ids as plain
// numbers (12003, 12002, 12011), so a change here has to be made there too.
constexpr int64_t kPrivate = 12011, kPublic = 12012, kExe = 12013, kSh = 12014, kEscape = 12015, kDiscardFile = 12016;

// Works on the database file directly, without the server. All statements share one transaction,
// and a statement that throws leaves before the commit.
void Exec(const fs::path& db, const std::vector<std::string>& sql) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = db.string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    for (const auto& s : sql) fb::Statement(tr, s).Execute();
    tr.Commit();
}

// A purchase bill of type 41 with status 0, maker 0 and a total of 100. curMoney is the amount
// paid and has to match the BILLPAYMENT rows inserted for the bill, as 100 matches 75 + 25 on
// kStoppedPaid.
std::string Bill(int64_t id, int64_t curMoney) {
    return "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, "
           "SRCSHOP_ID, BILLMAKER_ID, PARTNER_ID, TOTALMONEY, CURMONEY, DISCRATE) VALUES (" +
           std::to_string(id) + ", 'CG-A-" + std::to_string(id) + "', CURRENT_TIMESTAMP, 41, 0, 1, 1, 2, 0, 10407, 100, " +
           std::to_string(curMoney) + ", 100)";
}

// The content is the six bytes of "secret", which is why FILESIZE is 6; the viewing test compares
// them. The name goes into a quoted SQL literal as it is, so it must not contain an apostrophe.
std::string File(int64_t id, int64_t bill, const std::string& name, int owner, int toAll) {
    return "INSERT INTO ATTACHMENT (ID_, BILLID, FILETYPE, FILENAME, FILEOWNER, TOALL, FILESIZE, FILE_) VALUES (" +
           std::to_string(id) + ", " + std::to_string(bill) + ", " + std::to_string(FileTypeToInt(name)) + ", '" + name +
           "', " + std::to_string(owner) + ", " + std::to_string(toAll) + ", 6, 'secret')";
}

void Prepare(test::ServerRoot& root) {
    const auto db = root.server / "Data/Demo.QDB";
    std::vector<std::string> sql = {
        Bill(kWithFiles, 0), Bill(kToDiscard, 0), Bill(kStoppedPaid, 100),
        File(kPrivate, kWithFiles, "私人.txt", 0, 0), File(kPublic, kWithFiles, "公开.doc", 0, 1),
        File(kExe, kWithFiles, "a.exe", 0, 1), File(kSh, kWithFiles, "b.sh", 0, 1),
        File(kEscape, kWithFiles, "../../x.txt", 0, 1), File(kDiscardFile, kToDiscard, "d.txt", 0, 1),
        "INSERT INTO PAYMENTTYPE (ID_, CD_, MD_, CODE_, PY_, NAME_, SHOP_ID, ACCOUNT_ID, STOPED, ISDEFAULT, POSINDEX) "
        "VALUES (4, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, '04', 'ZP', '支票', 2, 1002, 1, 0, 4)",
        "INSERT INTO BILLPAYMENT (ID_, BILL_ID, PAYMENTTYPE_ID, MONEY) VALUES (12021, 12003, 1, 75)",
        "INSERT INTO BILLPAYMENT (ID_, BILL_ID, PAYMENTTYPE_ID, MONEY) VALUES (12022, 12003, 4, 25)"};
    for (int64_t b : {kWithFiles, kToDiscard, kStoppedPaid})
        sql.push_back("INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, GOODS_ID, "
                      "BASEGOODSID, GOODSRATE, QTY, PRICE, DISCRATE, TOTALMONEY, INOUT) VALUES (" +
                      std::to_string(b + 100) + ", " + std::to_string(b) + ", 41, 1, 1, 10312, 10312, 1, 10, 10, 100, 100, 1)");
    Exec(db, sql);
}

// The server is the first member, so it is running before the client is set up and is destroyed
// after it. The constructor relies on this when it writes the server's ports into the client's
// configuration.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    test::TempDir files;
    bool loggedIn = false;
    // What the chooser answers and what it was asked.
    std::string nextPath;
    std::vector<TqxFileRequest> asked;
    std::vector<std::string> opened;
    // The order matters: configuration, initialisation, login, bill module, lookups. The login
    // result is kept in loggedIn because an ASSERT, which returns from its function, cannot be
    // used in a constructor; SetUp asserts it before each test.
    World() {
        c.WriteConfig("127.0.0.1", env.server.Port(), kDemo, env.server.AssistPort(), 0);
        c.Init();
        loggedIn = Login(0, "");
        if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
        // The lookup tables, as the client program loads them after login.
        if (loggedIn) Framework().GetLookupInterface().InitLookup();
        // Stands in for the file dialog: a test sets nextPath before the action and reads the
        // title and proposed name from asked afterwards.
        SetFileChooser([this](const TqxFileRequest& r) {
            asked.push_back(r);
            return nextPath;
        });
        // Records the path and reports success without starting a program, so the viewed file
        // stays in place for the test to examine.
        SetDocumentOpener([this](const std::string& p) {
            opened.push_back(p);
            return true;
        });
    }
    ~World() {
        // The test program ends without exit handlers: the viewed files go here.
        ClearAttachmentTempFolder();
        // The error code overload keeps a failure from throwing out of the destructor. The call
        // removes the folder just when it is empty, so a file left in it would keep it.
        std::error_code ec;
        fs::remove(AttachmentTempFolder(), ec);
        // Both functions hold a pointer to this object and must be taken out before it is gone.
        SetFileChooser(nullptr);
        SetDocumentOpener(nullptr);
        TfmPaymentTypeEditor::Presenter = nullptr;
    }
    // Changes the user for the whole client, while open windows keep what they show until they are
    // refreshed. A test that logs in as somebody else has to return to user 0 itself, because
    // SetUp does not log in again.
    static bool Login(int64_t user, const std::string& password) {
        auto& login = LoginObject();
        login.LoginInfo().UserId = user;
        login.LoginInfo().Password = password;
        std::string error;
        const bool ok = login.TryLogin(error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
};

World* w = nullptr;
// Carry bill ids from one test to later ones: the upload test sets the first, the payment editor
// test the second. The tests that read them depend on the declared order and cannot run alone.
int64_t g_uploadBill = 0, g_paidBill = 0;

// 2048 bytes are eight rounds of 0 to 255, so zeros and line ends are included and a text
// conversion anywhere on the way would show. The size also gives the "2.0K" expected in the
// caption.
Bytes AllByteValues() {
    Bytes b(2048);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i % 256);
    return b;
}

// A file that cannot be opened reads as empty, so a missing download fails the comparison of
// contents.
Bytes ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AttachPayment : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    // A changed bill left for a new one is not saved; other dialogs take their first button.
    static void DefaultAnswers() {
        // Answering No to the changed bill question keeps one test's leftovers from being saved
        // when the next test opens another bill. Other questions get their first button, which
        // agrees to deleting or discarding.
        w->c.answer = [](const TqxDialogRequest& r) {
            if (r.Text == "单据内容已经改变，是否保存？") return pdrNo;
            switch (r.Buttons.empty() ? pbtOk : r.Buttons.front()) {
                case pbtYes: return pdrYes;
                case pbtNo: return pdrNo;
                case pbtCancel: return pdrCancel;
                default: return pdrOk;
            }
        };
    }
    // The world lives through all the tests, so what the last one left in the dialogs, answers and
    // requests is cleared here. Bills, files and the open window stay as they were.
    void SetUp() override {
        ASSERT_TRUE(w->loggedIn);
        w->c.dialogs.clear();
        DefaultAnswers();
        w->asked.clear();
        w->opened.clear();
        TfmPaymentTypeEditor::Presenter = nullptr;
    }
    static TqxBillActionHandler* Open() {
        // The purchase window is started once and then shared, so a test may find the bill of the
        // one before and should open or create its own.
        if (!ActionRepository().IsRunning("采购单")) {
            EXPECT_TRUE(ActionController().ExecuteAction("采购单"));
        }
        return dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler("采购单"));
    }
    static std::string LastTip() { return w->c.dialogs.empty() ? std::string() : w->c.dialogs.back().Text; }
    // Gives null when the bill's list lacks the id. Items are looked up again after a Refresh
    // instead of being kept, since the list is then read anew.
    static TqxAttachmentItem* ItemOf(TqxBillActionHandler* h, int64_t id) {
        auto* c = h->GetAttachmentController();
        for (int i = 0; i < c->Count(); ++i)
            if (c->Item(i)->Id == id) return c->Item(i);
        return nullptr;
    }
    // Finds the control by its object name in the window. The name must match the form's, or the
    // result is null.
    static TqxPaymentBox* Box(TqxBillActionHandler* h) {
        return dynamic_cast<QWidget*>(h->GetFormIntf())->findChild<TqxPaymentBox*>("edBillPayment");
    }
    // The payment rows as "type:money" in table order.
    static std::string PaymentRows(TqxBillActionHandler* h) {
        // Two rows of 60 and 40 come out as "1:60,2:40": the type's id, then the amount without
        // trailing zeros. A null amount reads as 0. Rows are read by index, so the table's current
        // row does not move.
        data::DataTable* p = h->GetBillDataObject()->GetPaymentDataSet();
        std::string out;
        for (int i = 0; i < p->RecordCount(); ++i) {
            const auto& r = p->RowValues(i);
            if (!out.empty()) out += ',';
            out += r[static_cast<size_t>(p->FieldIndex("PAYMENTTYPE_ID"))].AsString();
            out += ':';
            out += FormatFloat("0.##", r[static_cast<size_t>(p->FieldIndex("MONEY"))].AsDoubleDef(0));
        }
        return out;
    }
    static void AddLine(TqxBillActionHandler* h) {
        // The line's values as stored, not as typed: no recalculation.
        IqxBillRecalc* recalc = h->QueryInterface<IqxBillRecalc>();
        // Suspended until after the Post below; resuming earlier would let the recalculation
        // change the values being stored.
        if (recalc) recalc->SetSuspended(true);
        auto* o = h->GetBillDataObject();
        // The operator is filled in just when the bill has none, because the save check refuses a
        // bill without one.
        if (o->BillValueIsNull("OPERATOR_ID")) o->SetBillValue("OPERATOR_ID", Variant(int64_t(10001)));
        h->AddDetail();
        // Takes names and values in turns, so each name must be followed by its value. 10 × 10
        // makes the 100 by hand, as the recalculation is off.
        h->GetBillDataObject()->SetDetailValueBatch(
            {Variant("GOODS_ID"), Variant(int64_t(10312)), Variant("BASEGOODSID"), Variant(int64_t(10312)),
             Variant("GOODSRATE"), Variant(1.0), Variant("QTY"), Variant(10.0), Variant("PRICE"), Variant(10.0),
             Variant("TOTALMONEY"), Variant(100.0)});
        h->GetDetailDataSet()->Post();
        if (recalc) recalc->SetSuspended(false);
    }
    // Returns nothing because ASSERT needs a void function. A failure in here ends the helper but
    // not the test that called it. Afterwards h->BillId is the id of the saved bill.
    static void NewSavedBill(TqxBillActionHandler* h) {
        ASSERT_TRUE(h->NewBill());
        h->GetBillDataObject()->SetBillValue("DESTSTOREHOUSE_ID", Variant(int64_t(1)));
        h->GetBillDataObject()->SetBillValue("PARTNER_ID", Variant(int64_t(10407)));
        AddLine(h);
        h->SaveBill();
    }
};

}  // namespace

// Holds the helpers that need no bill. The kind follows the extension of the last path part in any
// case, so "dir.exe/a" has none and falls to 310, as unknown extensions do.
TEST_F(AttachPayment, FileKindsSizesAndLocalNames) {
    for (auto [name, kind] : std::vector<std::pair<const char*, int>>{
             {"a.XLS", 309}, {"a.xlsx", 310}, {"noext", 310}, {"a.exe", 311}, {"A.COM", 311}, {"a.txt", 312},
             {"a.mp3", 313}, {"a.Png", 314}, {"a.doc", 315}, {"a.pdf", 316}, {"a.rar", 317}, {"a.mpeg", 318},
             {"a.htm", 319}, {"dir.exe/a", 310}})
        EXPECT_EQ(FileTypeToInt(name), kind) << name;
    EXPECT_EQ(AttachmentSizeText(2048), "2.0K");
    // One byte short of a megabyte: 1048575 / 1024 is 1023.999 and prints as 1024.0K. The unit is
    // chosen by the byte count, before rounding.
    EXPECT_EQ(AttachmentSizeText(1048575), "1024.0K");
    EXPECT_EQ(AttachmentSizeText(1048576), "1.0M");
    // Both kinds of slash separate folders, leading dots go, and so do trailing dots and blanks. A
    // name with nothing left comes back empty.
    for (auto [given, local] : std::vector<std::pair<const char*, const char*>>{
             {"../../x.txt", "x.txt"}, {"..\\..\\.bashrc", "bashrc"}, {"..", ""}, {"/etc/", ""}, {"a.exe. ", "a.exe"}, {"价格表.xls", "价格表.xls"}})
        EXPECT_EQ(LocalAttachmentFileName(given), local) << given;
    for (const char* runnable : {"a.exe", "b.sh", "c.desktop", "d.JAR", "e.py", "f.bat", "g.js"})
        EXPECT_TRUE(IsRunnableFileName(runnable)) << runnable;
    // The whole extension has to match: "shx" is not taken for "sh", and a name without an
    // extension is not runnable.
    for (const char* shown : {"a.txt", "b.pdf", "c", "d.shx"}) EXPECT_FALSE(IsRunnableFileName(shown)) << shown;
}

TEST_F(AttachPayment, UploadNeedsASavedBillAndComesBackByteForByte) {
    TqxBillActionHandler* h = Open();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(h->NewBill());
    // The refusal comes before the file dialog, which the empty asked list below confirms.
    EXPECT_THROW(h->AttachFile(), EAbort);
    EXPECT_EQ(LastTip(), "此单尚未保存，请先保存单据!");
    EXPECT_TRUE(w->asked.empty()) << "no file is asked for";
    // isHidden tells whether the group itself was hidden, whether or not its window is on screen,
    // which isVisible would mix in.
    EXPECT_TRUE(h->GetAttachmentController()->Group()->isHidden()) << "a bill without files hides the group";

    h->GetBillDataObject()->SetBillValue("DESTSTOREHOUSE_ID", Variant(int64_t(1)));
    AddLine(h);
    h->SaveBill();
    g_uploadBill = h->BillId;
    const fs::path source = w->files.path() / "价格表.bin";
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before it is uploaded.
        const Bytes b = AllByteValues();
        std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    w->nextPath = source.string();
    h->AttachFile();
    ASSERT_EQ(w->asked.size(), 1u);
    EXPECT_EQ(w->asked[0].Title, "上传附件");
    EXPECT_EQ(w->asked[0].kind, TqxFileRequest::Open);
    auto* c = h->GetAttachmentController();
    ASSERT_EQ(c->Count(), 1);
    TqxAttachmentItem* item = c->Item(0);
    EXPECT_EQ(item->FileCaption(), "价格表.bin(2.0K) 下载");
    EXPECT_FALSE(c->Group()->isHidden());
    EXPECT_TRUE(item->HasDeleteLink());
    ASSERT_NE(item->PublicBox(), nullptr);
    EXPECT_TRUE(item->PublicBox()->isChecked()) << "a new file is public";

    // Up to here the list was the client's own. After the refresh the size, type and owner are
    // what the server stored, and the item must be fetched again.
    h->Refresh();
    ASSERT_EQ(c->Count(), 1) << "listed again from the server";
    item = c->Item(0);
    EXPECT_EQ(item->FileType, 310);
    EXPECT_EQ(item->FileSize, 2048);
    EXPECT_EQ(item->FileOwner, 0);
    const fs::path target = w->files.path() / "下载.bin";
    w->nextPath = target.string();
    // The same path seam serves saving: nextPath is now the target, and the proposed name is the
    // one uploaded.
    item->FileLinkClick();
    EXPECT_EQ(w->asked.back().Title, "保存附件");
    EXPECT_EQ(w->asked.back().FileName, "价格表.bin");
    EXPECT_EQ(LastTip(), "成功下载附件！");
    EXPECT_EQ(ReadAll(target), AllByteValues());

    // A name the account set cannot hold is refused in words, nothing stored.
    for (const std::string& name : {std::string("笑脸😀.txt"), std::string("镕.txt")}) {
        const fs::path odd = w->files.path() / name;
        std::ofstream(odd) << "x";
        w->nextPath = odd.string();
        // Written as try and catch because the text matters: the message has to tell the user to
        // rename the file. ADD_FAILURE reports without throwing, so an accepted name is recorded
        // and the loop goes on.
        try {
            h->AttachFile();
            ADD_FAILURE() << "accepted " << name;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("请改名后再上传"), std::string::npos) << e.what();
        }
    }
    // Asks the server again, since an unchanged list in the window alone would not prove that
    // nothing was stored.
    h->Refresh();
    EXPECT_EQ(c->Count(), 1);
}

TEST_F(AttachPayment, LargeFilesAskAndTooLargeOnesAreRefusedBeforeReading) {
    TqxBillActionHandler* h = Open();
    h->OpenBill(g_uploadBill, false);
    auto* c = h->GetAttachmentController();
    const int before = c->Count();
    const fs::path exact = w->files.path() / "exact.dat", over = w->files.path() / "over.dat",
                   huge = w->files.path() / "huge.dat";
    std::ofstream(exact).close();
    // 5 × 1024 × 1024 bytes, the largest size taken without a question; the next file is one byte
    // more. Resizing gives the length without writing any content.
    fs::resize_file(exact, 5242880);
    std::ofstream(over).close();
    fs::resize_file(over, 5242881);
    std::ofstream(huge).close();
    fs::resize_file(huge, 1048576000);  // sparse: the channel's maximum package

    w->nextPath = exact.string();
    h->AttachFile();
    EXPECT_TRUE(w->c.dialogs.empty()) << LastTip();
    EXPECT_EQ(c->Count(), before + 1);

    // Stays in force for the huge file as well. Cancelling the 5M question returns quietly, so the
    // EAbort and the other text below show that the hard limit is a refusal and no question.
    w->c.answer = [](const TqxDialogRequest&) { return pdrCancel; };
    w->nextPath = over.string();
    h->AttachFile();
    EXPECT_EQ(LastTip(), "上传的文件大于5M，是否继续？");
    EXPECT_EQ(c->Count(), before + 1) << "cancelled: nothing uploaded";

    w->c.dialogs.clear();
    w->nextPath = huge.string();
    EXPECT_THROW(h->AttachFile(), EAbort);
    EXPECT_NE(LastTip().find("超过了服务器允许的最大数据包"), std::string::npos) << LastTip();
    h->Refresh();
    EXPECT_EQ(c->Count(), before + 1);
}

TEST_F(AttachPayment, OthersSeePublicFilesOnlyAndTheServerKeepsTheOwnerRules) {
    TqxBillActionHandler* h = Open();
    h->OpenBill(kWithFiles, false);
    ASSERT_NE(ItemOf(h, kPrivate), nullptr) << "the owner sees his private file";
    // The window stays open while the user changes; the refresh below lists the bill's files as
    // the second user may see them.
    ASSERT_TRUE(World::Login(10001, "123"));
    h->Refresh();
    EXPECT_EQ(ItemOf(h, kPrivate), nullptr);
    TqxAttachmentItem* pub = ItemOf(h, kPublic);
    ASSERT_NE(pub, nullptr);
    EXPECT_FALSE(pub->HasDeleteLink());
    EXPECT_EQ(pub->PublicBox(), nullptr);

    // Asked by id: refused, and nothing is written.
    TqxAttachmentItem probe(*h->GetAttachmentController());
    // The id is set by hand on an item that never came from the list, so the list's own filter
    // plays no part and the server has to refuse. The failure is reported as false with a tip, not
    // as an exception.
    probe.Id = kPrivate;
    const fs::path leaked = w->files.path() / "leaked.txt";
    EXPECT_FALSE(probe.DownloadFile(leaked.string()));
    EXPECT_NE(LastTip().find("发生错误："), std::string::npos);
    EXPECT_NE(LastTip().find("您无权查看此附件！"), std::string::npos) << LastTip();
    EXPECT_FALSE(fs::exists(leaked));
    auto& support = Framework().GetBillSupportInterface();
    // Called past the window, whose missing delete link and public box would hide whether the
    // server checks the owner too. The first argument picks the action: 1 deletes, 0 sets the
    // public flag.
    EXPECT_THROW(support.AttachmentControl(1, kPublic, 0), std::exception) << "only the owner deletes";
    EXPECT_THROW(support.AttachmentControl(0, kPrivate, 1), std::exception) << "only the owner publishes";

    // Uploads only insert, as the caller, with the received size and a base name.
    data::RemoteDataAdapter* a = h->GetBillDataObject()->GetAttachmentDataAdapter();
    data::DataTable t("Attachment");
    a->SetGetDataCall("GetBillAttachment");
    a->GetDataCall().SetParam("AttachmentId", Variant(kPublic));
    a->Fill(t);
    t.Open();
    ASSERT_EQ(t.RecordCount(), 1);
    t.Edit();
    t.SetValue("TOALL", Variant(int32_t(0)));
    t.Post();
    // Changing a stored row through the adapter is refused. The rejected change stays pending in
    // the table, so CancelUpdates has to drop it before the insert below can be sent alone.
    EXPECT_THROW(a->ApplyUpdates(t), std::exception);
    t.CancelUpdates();
    t.Append();
    // Three of these values are not kept as sent: the name is cut to x.txt, owner 0 becomes the
    // caller 10001, and size 999 becomes 3, the number of bytes received. The checks after the
    // refresh read them back.
    for (auto [f, v] : std::vector<std::pair<const char*, Variant>>{
             {"ID_", Variant(int64_t(12099))}, {"BILLID", Variant(kWithFiles)}, {"FILENAME", Variant("../../etc/x.txt")},
             {"FILEOWNER", Variant(int64_t(0))}, {"FILESIZE", Variant(int32_t(999))}, {"TOALL", Variant(int32_t(1))},
             {"FILETYPE", Variant(int32_t(312))}, {"FILE_", Variant(Bytes{1, 2, 3})}})
        t.SetValue(f, v);
    t.Post();
    a->ApplyUpdates(t);
    t.Append();
    t.SetValue("ID_", Variant(int64_t(12098)));
    t.SetValue("BILLID", Variant(int64_t(999999)));
    t.SetValue("FILENAME", Variant("y.txt"));
    t.Post();
    EXPECT_THROW(a->ApplyUpdates(t), std::exception) << "a bill not saved";
    t.CancelUpdates();
    h->Refresh();
    TqxAttachmentItem* mine = ItemOf(h, 12099);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->FileName, "x.txt");
    EXPECT_EQ(mine->FileOwner, 10001);
    EXPECT_EQ(mine->FileSize, 3);
    EXPECT_TRUE(mine->HasDeleteLink()) << "his own file";
    // Later tests expect the administrator, and SetUp checks only the first login.
    ASSERT_TRUE(World::Login(0, ""));
}

TEST_F(AttachPayment, TheBoxSharesAndDeletingAsksFirst) {
    TqxBillActionHandler* h = Open();
    h->OpenBill(kWithFiles, false);
    TqxAttachmentItem* priv = ItemOf(h, kPrivate);
    ASSERT_NE(priv, nullptr);
    // Publishing is tested from the other side: the second user, who could not see this file in
    // the test before, finds it after his refresh.
    priv->PublicClick(true);
    ASSERT_TRUE(World::Login(10001, "123"));
    h->Refresh();
    EXPECT_NE(ItemOf(h, kPrivate), nullptr) << "shared now";
    ASSERT_TRUE(World::Login(0, ""));
    h->Refresh();

    // Taken after the refresh as user 0, so both comparisons below start from the owner's full
    // list.
    const int before = h->GetAttachmentController()->Count();
    w->c.answer = [](const TqxDialogRequest&) { return pdrCancel; };
    ItemOf(h, kPrivate)->DeleteLinkClick();
    EXPECT_EQ(LastTip(), "确定要删除此附件吗？");
    EXPECT_EQ(h->GetAttachmentController()->Count(), before);
    DefaultAnswers();
    ItemOf(h, kPrivate)->DeleteLinkClick();
    // The item leaves the window's list at once; the refresh further down then confirms it with
    // the server. The file is gone for good, so tests that need kPrivate have to stand before this
    // one.
    EXPECT_EQ(h->GetAttachmentController()->Count(), before - 1);
    EXPECT_EQ(ItemOf(h, kPrivate), nullptr);
    h->Refresh();
    EXPECT_EQ(ItemOf(h, kPrivate), nullptr) << "deleted on the server";
}

TEST_F(AttachPayment, ViewRefusesRunnableFilesAndWritesPrivately) {
    TqxBillActionHandler* h = Open();
    h->OpenBill(kWithFiles, false);
    for (int64_t id : {kExe, kSh}) {
        w->c.dialogs.clear();
        ASSERT_NE(ItemOf(h, id), nullptr);
        EXPECT_THROW(ItemOf(h, id)->ViewLinkClick(), EAbort);
        EXPECT_EQ(LastTip(), "不能查看可执行文件，请下载到本地后执行!");
    }
    EXPECT_TRUE(w->opened.empty());

    TqxAttachmentItem* escape = ItemOf(h, kEscape);
    ASSERT_NE(escape, nullptr);
    // This file's stored name is "../../x.txt". It must land as x.txt directly in the temporary
    // folder instead of two levels above it.
    escape->ViewLinkClick();
    ASSERT_EQ(w->opened.size(), 1u);
    const fs::path viewed = w->opened[0];
    EXPECT_EQ(viewed, fs::path(AttachmentTempFolder()) / "x.txt");
    struct stat st {};
    ASSERT_EQ(::stat(viewed.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 for the file and 0700 for
    // the two folders above it, so other users of the machine can neither read nor list them.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(viewed.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(viewed.parent_path().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the user's folder";
    EXPECT_EQ(ReadAll(viewed), (Bytes{'s', 'e', 'c', 'r', 'e', 't'}));

    // With an empty path as the answer, this step is about the name the dialog proposes.
    w->nextPath.clear();
    escape->FileLinkClick();
    EXPECT_EQ(w->asked.back().FileName, "x.txt") << "the save dialog's name is cleaned too";
    ClearAttachmentTempFolder();
    EXPECT_FALSE(fs::exists(viewed));
}

TEST_F(AttachPayment, DiscardingABillWithFilesAsksFirst) {
    TqxBillActionHandler* h = Open();
    h->OpenBill(kToDiscard, false);
    // Cancel has to leave the bill at bsNormal. The second round takes the first button and
    // discards it, and the last test checks that its attachment row went too.
    w->c.answer = [](const TqxDialogRequest&) { return pdrCancel; };
    h->DiscardBill();
    EXPECT_EQ(LastTip(), "此单存在附件，作废此单将会删除附件，是否继续？");
    EXPECT_EQ(h->GetBillStatus(), bsNormal);
    DefaultAnswers();
    h->DiscardBill();
    EXPECT_EQ(h->GetBillStatus(), bsDiscarded);
}

TEST_F(AttachPayment, TheEditorOffersTypesInUseAndSplitsTheAmount) {
    TqxBillActionHandler* h = Open();
    NewSavedBill(h);
    g_paidBill = h->BillId;
    TqxPaymentBox* box = Box(h);
    ASSERT_NE(box, nullptr);
    std::vector<std::string> offered;
    // Runs in place of the editor's dialogue and works on its model. Returning true stands for OK
    // after OkClick, false for Cancel. It refers to the local list, so it must not outlive the
    // test; SetUp clears it before the next.
    TfmPaymentTypeEditor::Presenter = [&](TfmPaymentTypeEditor& e) {
        offered.clear();
        for (int i = 0; i < e.Model().Rows().RecordCount(); ++i)
            offered.push_back(e.Model().Rows().RowValues(i)[1].AsString());
        // The first argument is the payment type's id. 60 on type 1 and 40 on type 2 make the 100
        // that CURMONEY and the fast edit show afterwards.
        e.Model().SetTotal(1, 60);
        e.Model().SetTotal(2, 40);
        e.OkClick();
        return true;
    };
    box->DoButtonClick();
    EXPECT_EQ(offered, (std::vector<std::string>{"现金", "银行转账", "刷卡"})) << "not the stopped 支票";
    EXPECT_EQ(PaymentRows(h), "1:60,2:40");
    EXPECT_DOUBLE_EQ(h->GetBillDataSet()->Value("CURMONEY").AsDoubleDef(0), 100);
    EXPECT_DOUBLE_EQ(box->GetFastEdit()->value(), 100);
    // Sends what leaving the field sends, with the amount unchanged. Booking on this signal alone
    // would put the whole 100 on the default type and lose the split.
    emit box->GetFastEdit()->editingFinished();
    EXPECT_EQ(PaymentRows(h), "1:60,2:40") << "leaving the fast edit keeps the split";
    h->SaveBill();
    // Saved and read back, so the texts below are built from what the server returned.
    h->Refresh();
    EXPECT_EQ(box->Text(), "现金 ￥60.00;银行转账 ￥40.00");
    EXPECT_EQ(box->Hint(), "现金 ￥60.00\r银行转账 ￥40.00");

    // Cancel changes nothing; 0 drops a row.
    TfmPaymentTypeEditor::Presenter = [](TfmPaymentTypeEditor& e) {
        e.Model().SetTotal(1, 5);
        return false;
    };
    box->DoButtonClick();
    EXPECT_EQ(PaymentRows(h), "1:60,2:40");
    TfmPaymentTypeEditor::Presenter = [](TfmPaymentTypeEditor& e) {
        EXPECT_DOUBLE_EQ(e.Model().Total(2), 40) << "the bill's amounts are loaded";
        // Type 1 is left as loaded, so an amount of 0 on type 2 removes that row and CURMONEY
        // falls to 60.
        e.Model().SetTotal(2, 0);
        e.OkClick();
        return true;
    };
    box->DoButtonClick();
    EXPECT_EQ(PaymentRows(h), "1:60");
    EXPECT_DOUBLE_EQ(h->GetBillDataSet()->Value("CURMONEY").AsDoubleDef(0), 60);

    // Back to 60 + 40 for posting.
    TfmPaymentTypeEditor::Presenter = [](TfmPaymentTypeEditor& e) {
        e.Model().SetTotal(2, 40);
        e.OkClick();
        return true;
    };
    // Needed by the later tests: the bill is posted with this split, and the last test expects 60
    // from cash and 40 from the bank.
    box->DoButtonClick();
    h->SaveBill();
}

TEST_F(AttachPayment, AStoppedTypeAlreadyOnTheBillKeepsItsAmount) {
    TqxBillActionHandler* h = Open();
    h->OpenBill(kStoppedPaid, false);
    TqxPaymentBox* box = Box(h);
    EXPECT_EQ(box->Text(), "现金 ￥75.00;支票 ￥25.00");
    // Starts at -1, a value no stored amount has here, so a presenter that did not run cannot pass
    // for an empty type.
    double stopped = -1;
    TfmPaymentTypeEditor::Presenter = [&](TfmPaymentTypeEditor& e) {
        stopped = e.Model().Total(4);
        // Confirms without touching anything. Type 4 is not offered for new payments, yet its 25
        // must be written back; losing it would leave the rows at 75 against a paid sum of 100.
        e.OkClick();
        return true;
    };
    box->DoButtonClick();
    EXPECT_DOUBLE_EQ(stopped, 25);
    EXPECT_EQ(PaymentRows(h), "1:75,4:25");
    EXPECT_DOUBLE_EQ(h->GetBillDataSet()->Value("CURMONEY").AsDoubleDef(0), 100) << "the rows still make the sum";
}

TEST_F(AttachPayment, TheFastEditBooksAllOnTheDefaultType) {
    TqxBillActionHandler* h = Open();
    NewSavedBill(h);
    TqxPaymentBox* box = Box(h);
    TfmPaymentTypeEditor::Presenter = [](TfmPaymentTypeEditor& e) {
        e.Model().SetTotal(2, 30);
        e.Model().SetTotal(3, 20);
        e.OkClick();
        return true;
    };
    box->DoButtonClick();
    ASSERT_EQ(PaymentRows(h), "2:30,3:20");
    // Passing through the fast edit without a new amount keeps the split.
    box->GetFastEdit()->setValue(50);
    // 30 + 20 is already 50, so this is no new amount and the split stays. The 100 entered next
    // differs and replaces both rows by one on type 1, the default.
    emit box->GetFastEdit()->editingFinished();
    ASSERT_EQ(PaymentRows(h), "2:30,3:20");
    box->GetFastEdit()->setValue(100);
    emit box->GetFastEdit()->editingFinished();
    EXPECT_EQ(PaymentRows(h), "1:100");
    EXPECT_DOUBLE_EQ(h->GetBillDataSet()->Value("CURMONEY").AsDoubleDef(0), 100);
    EXPECT_EQ(box->Text(), "现金 ￥100.00");

    // Without a default type: a tip, 0, nothing booked.
    data::DataTable* list = box->ListSource;
    ASSERT_TRUE(list->Locate("ID_", Variant(int64_t(1))));
    // Edits the lookup table the box reads, on the client. The flag is put back at the end,
    // because the table is shared with the tests that follow.
    list->Edit();
    list->SetValue("ISDEFAULT", Variant(int32_t(0)));
    list->Post();
    box->GetFastEdit()->setValue(80);
    // Called directly and not through the signal, since Qt does not support exceptions that leave
    // a slot through a signal.
    EXPECT_THROW(box->DoFastEditValueChanged(), EAbort);
    EXPECT_EQ(LastTip(), "请先在基本信息中配置缺省支付方式!");
    EXPECT_DOUBLE_EQ(box->GetFastEdit()->value(), 0);
    EXPECT_EQ(PaymentRows(h), "1:100");
    ASSERT_TRUE(list->Locate("ID_", Variant(int64_t(1))));
    list->Edit();
    list->SetValue("ISDEFAULT", Variant(int32_t(1)));
    list->Post();
    // Forgets the two edits, so that the table has no pending changes left to send to the server.
    list->ClearDelta();
}

TEST_F(AttachPayment, PostedPaymentsBookTheirAccounts) {
    // Posted through the bill service as the posting dialogue does.
    auto& support = Framework().GetBillSupportInterface();
    // A null result means that nothing stands in the way of posting. The bill was saved with its
    // 60 and 40 split by the payment editor test.
    EXPECT_EQ(support.PreparePostBill(g_paidBill, false, "Purchase", true, false, false, true), nullptr);
    TqxBillPostInfo p;
    p.BillId = g_paidBill;
    p.UserId = 0;
    p.ShopId = 2;
    p.IsRedWord = false;
    p.BillTypeId = 41;
    p.BillDate = ClientNow();
    p.IgnorOverCredit = true;
    support.PostBill(p);
    // A stopped type's amount still counts: the bill posts.
    EXPECT_EQ(support.PreparePostBill(kStoppedPaid, false, "Purchase", true, false, false, true), nullptr);
    // The rest of the posting data is reused as it is, because both bills are purchases of type
    // 41.
    p.BillId = kStoppedPaid;
    support.PostBill(p);
}

TEST_F(AttachPayment, AfterTheServerStopsTheDatabaseAgrees) {
    // The server has to let go of the database before the file is opened here, and stopping it
    // makes this the last test that can run. Exit code 0 is part of the expectation.
    ASSERT_EQ(w->env.server.Stop(), 0);
    const auto db = w->env.root.server / "Data/Demo.QDB";
    fb::Attachment att;
    fb::ConnectionParams cp;
    cp.database = db.string();
    att.Attach(cp);
    fb::Transaction tr(att);
    tr.Start();
    // The same bill also holds the 5 MB file of the size test, so the size of 2048 singles out the
    // upload whose bytes are known.
    fb::Statement st(tr, "SELECT FILE_, FILESIZE, FILEOWNER, TOALL FROM ATTACHMENT WHERE BILLID = :B AND FILESIZE = 2048");
    st.Set("B", Variant(g_uploadBill));
    st.Execute();
    ASSERT_TRUE(st.Fetch());
    EXPECT_EQ(st.Get(0).AsBytes(), AllByteValues());
    EXPECT_EQ(st.GetInt64(2), 0);
    EXPECT_EQ(st.Get(3).AsInt64Def(-1), 1);
    st.Close();
    // A missing or null value reads as -1, so it cannot pass for the counts of 0 expected below.
    auto value = [&](const std::string& sql) { return fb::QueryValue(tr, sql).AsDoubleDef(-1); };
    const std::string paid = std::to_string(g_paidBill);
    EXPECT_DOUBLE_EQ(value("SELECT SUM(MONEY) FROM BILLPAYMENT WHERE BILL_ID = " + paid),
                     value("SELECT CURMONEY FROM BILL WHERE ID_ = " + paid));
    EXPECT_DOUBLE_EQ(value("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + paid), 1);
    EXPECT_DOUBLE_EQ(value("SELECT BILLSTATUS FROM BILL WHERE ID_ = 12003"), 1);
    EXPECT_DOUBLE_EQ(value("SELECT COUNT(*) FROM ATTACHMENT WHERE BILLID = 12002"), 0) << "went with the bill";
    EXPECT_DOUBLE_EQ(value("SELECT COUNT(*) FROM ATTACHMENT WHERE ID_ = 12011"), 0);
    // Cash paid 60 (the paid bill) + 75 (the bill with the stopped type); the bank 40 + 25.
    const std::string bills = "(" + paid + ", 12003)";
    // Money paid out is credited, so debit minus credit is negative: -(60 + 75) = -135.
    EXPECT_NEAR(value("SELECT SUM(DEBIT - CREDIT) FROM CREDENCE WHERE ACCOUNT_ID = 1001 AND BILL_ID IN " + bills), -135,
                1e-6);
    // Type 4 was inserted with account 1002, so its 25 joins the 40 of the bank transfer: -(40 +
    // 25) = -65. The stopped type is booked like one in use.
    EXPECT_NEAR(value("SELECT SUM(DEBIT - CREDIT) FROM CREDENCE WHERE ACCOUNT_ID = 1002 AND BILL_ID IN " + bills), -65,
                1e-6);
}
