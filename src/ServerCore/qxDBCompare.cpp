/*
 * Upgrades an account-set database to the structure of a template database, or produces the script
 * for it. UpgradeDatabase sets up a TqxDBComparer, whose Execute runs checks, preparing scripts, a
 * structure pass, the bill type merge, the version stamp, a foreign key pass and the print data,
 * in that order. The template is read through a private copy, and the target is changed in place.
 * Most steps open and close their own attachment, so a step sees what the one before committed.
 * Messages collect in log_ and report_, and failures travel as exceptions.
 */
#include "qxDBCompare.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "dbcConnection_Firebird.h"
#include "dbcDBComparer.h"
#include "dbcIBDatabaseExtract.h"
#include "dbcIBSQLExec.h"
#include "dbcKinds.h"
#include "qxBillTypeMerge.h"
#include "qxDBCrypt.h"
#include "qxException.h"
#include "qxFbScript.h"
#include "qxFbStatement.h"
#include "qxFileVersion.h"
#include "qxServerClasses.h"
#include "qxServerUtils.h"
#include "qxText.h"

namespace fs = std::filesystem;

namespace qx {

using namespace qx::dbc;

namespace {

// A copy of a database in a new folder of this process's own under the temp
// folder (nothing another user planted there is followed); RemovePrivateCopy
// removes the folder with it.
std::string PrivateCopy(const std::string& from) {
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer. It
    // creates the folder with access for the owner alone.
    std::string folder = (fs::temp_directory_path() / "qxTemplate-XXXXXX").string();
    if (!::mkdtemp(folder.data())) throw Exception("不能建立临时文件夹：" + std::string(std::strerror(errno)));
    const fs::path copy = fs::path(folder) / "Template.qdb";
    try {
        fs::copy_file(from, copy);
    } catch (...) {
        // The error_code form reports a failed removal through ec, so the copy's own exception is
        // the one thrown on.
        std::error_code ec;
        fs::remove_all(folder, ec);
        throw;
    }
    return copy.string();
}

void RemovePrivateCopy(const std::string& copy) {
    // The path is empty before a first copy was made. Both callers rely on this test.
    if (copy.empty()) return;
    std::error_code ec;
    // The whole parent folder goes, so the path must be one that PrivateCopy answered.
    fs::remove_all(fs::path(copy).parent_path(), ec);
}
fb::ConnectionParams Params(const std::string& file) {
    fb::ConnectionParams p;
    p.database = file;
    p.user = "SYSDBA";
    p.password = fb::DefaultAdminPassword();
    p.charset = "UTF8";
    return p;
}

// One statement's first column on a file of its own attachment.
Variant QueryValue(const std::string& file, const std::string& sql) {
    // Answers Null when the statement yields no row; callers choose their own default through
    // AsInt64Def or AsStringDef. The inner block ends the statement before the transaction is
    // committed and the file detached.
    fb::Attachment att;
    att.Attach(Params(file));
    fb::Transaction tr(att);
    Variant v = Variant::Null();
    {
        fb::Statement st(tr, sql);
        st.Execute();
        if (st.Fetch()) v = st.Get(0);
    }
    if (tr.Active()) tr.Commit();
    att.Detach();
    return v;
}

// The statement is committed and the attachment closed on return, so the next step can attach and
// see the result.
void Run(const std::string& file, const std::string& sql) {
    fb::Attachment att;
    att.Attach(Params(file));
    fb::Transaction tr(att);
    tr.ExecuteImmediate(sql);
    if (tr.Active()) tr.Commit();
    att.Detach();
}

// Work on the template's copy and the target, each attached once.
void OnBoth(const std::string& source, const std::string& target,
            const std::function<void(fb::Attachment& source, fb::Attachment& target)>& work) {
    // No transaction is opened here: work must start and commit its own, as MergeBillTypes does.
    fb::Attachment s, t;
    s.Attach(Params(source));
    t.Attach(Params(target));
    work(s, t);
    t.Detach();
    s.Detach();
}

std::string TemplateFile(const std::string& name) { return ServerProgramFolder() + "Template/" + name; }

// Character length of every text column of the file's tables: "TABLE.COLUMN" -> length.
std::map<std::string, int> TextColumnLengths(const std::string& file) {
    std::map<std::string, int> r;
    fb::Attachment att;
    att.Attach(Params(file));
    fb::Transaction tr(att);
    {
        // System tables, views and computed columns are left out, because they hold no stored text
        // of the account set that a shorter column could affect.
        fb::Statement st(tr,
                         "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), "
                         "COALESCE(F.RDB$CHARACTER_LENGTH, 0) FROM RDB$RELATION_FIELDS RF "
                         "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                         "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                         "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL "
                         "AND F.RDB$COMPUTED_BLR IS NULL AND F.RDB$FIELD_TYPE IN (14, 37)");
        st.Execute();
        while (st.Fetch()) {
            const int length = static_cast<int>(st.Get(2).AsInt64Def(0));
            if (length > 0) r[st.Get(0).AsStringDef("") + "." + st.Get(1).AsStringDef("")] = length;
        }
    }
    if (tr.Active()) tr.Commit();
    att.Detach();
    return r;
}

// Quotes inside the name are doubled: A"B becomes "A""B".
std::string QuotedName(const std::string& name) {
    std::string r = "\"";
    for (char c : name) r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

// An object in the report: its kind and name, with its table where it belongs to one.
std::string Named(const TDbObj& o) {
    std::string kind;
    switch (DbObjectOfKind(o)) {
        case dboTable: kind = "表"; break;
        case dboView: kind = "视图"; break;
        case dboDomain: kind = "域"; break;
        case dboProcedure: {
            // Stored functions share the kind dboProcedure with procedures; IsFunction tells them
            // apart.
            const auto* p = dynamic_cast<const TPrcData*>(&o);
            kind = p && p->IsFunction ? "函数" : "存储过程";
            break;
        }
        case dboFunction: kind = "外部函数"; break;
        case dboTrigger: kind = "触发器"; break;
        case dboIndex: kind = "索引"; break;
        case dboGenerator: kind = "生成器"; break;
        case dboException: kind = "异常"; break;
        case dboPKey: kind = "主键"; break;
        case dboUnique: kind = "唯一约束"; break;
        case dboFKey: kind = "外键"; break;
        case dboCheck: kind = "检查约束"; break;
        case dboRole: kind = "角色"; break;
        case dboGrant: kind = "权限"; break;
        case dboField: kind = "字段"; break;
        default: kind = "对象"; break;
    }
    // Constraints, indices, triggers and fields carry their table's name in different members,
    // hence the casts. For other objects the table stays empty and is left out of the text.
    std::string table;
    if (const auto* c = dynamic_cast<const TCtrData*>(&o)) table = c->TblName;
    else if (const auto* x = dynamic_cast<const TIdxData*>(&o)) table = x->TableName;
    else if (const auto* t = dynamic_cast<const TTrgData*>(&o)) table = t->OwnName;
    else if (const auto* f = dynamic_cast<const TFldData*>(&o)) table = f->TableName;
    // A grant is named by its definition text, the same text by which ReportTargetOnly finds
    // revoked grants. An index IX_A on table BILL reads "表 BILL 的索引 IX_A".
    const std::string name = DbObjectOfKind(o) == dboGrant ? o.Def() : o.GetCaption();
    return (table.empty() ? std::string() : "表 " + table + " 的") + kind + " " + name;
}
}  // namespace

namespace {
// Atomic, so that setting the observer and reading it may happen on different threads.
std::atomic<TUpgradePointObserver> g_upgradePointObserver{nullptr};
}  // namespace

void SetUpgradePointObserver(TUpgradePointObserver observer) { g_upgradePointObserver = observer; }

void UpgradePointPassed() {
    // The pointer is loaded once into a local, so the one tested is the one called even if the
    // observer is changed in between.
    if (const TUpgradePointObserver observer = g_upgradePointObserver.load()) observer();
}

// Members are destroyed in reverse order: the executor and the comparer go first, then the
// structures and extractors, and last the connections they point to. Keep this order when adding
// members.
struct TqxDBComparer::Impl {
    TFbConnection sourceLib, targetLib;
    TDBCConnectionFirebird source, target;
    TIBDBExtract sourceExtract, targetExtract;
    TDBStructure master, targetStructure;
    TDBComparer cmp;
    TIBSQLExec exec;
};

// Execute runs ComparePass twice and each pass reports, so a line already present is dropped. A
// new line goes to the report, to the log text and to LogIt.
void TqxDBComparer::AddReport(const std::string& line) {
    if (std::find(report_.begin(), report_.end(), line) != report_.end()) return;
    report_.push_back(line);
    log_.push_back(line);
    LogIt(line);
}

// Tells what became of the target's objects that the template lacks. RefObj links an object to its
// template counterpart; without one, the object was either kept (Kept is not empty) or dropped. It
// runs after the script has been executed, so the report describes work that is done.
void TqxDBComparer::ReportTargetOnly() {
    TCustomObjs* t = d_->cmp.GetTObjs();
    if (!t) return;
    // Rows are counted after the script has run. That works because the count is asked for tables
    // that are still there: those matched with the template and those kept for their rows.
    auto rows = [&](const std::string& table) {
        return QueryValue(targetFile_, "SELECT COUNT(*) FROM " + QuotedName(table)).AsStringDef("?");
    };
    // Grants are not in this list, as they are recognised by their text further down.
    for (TObjList* list : {&t->Tables, &t->Views, &t->Triggers, &t->Procedures, &t->UDFs, &t->Generators,
                           &t->Exceptions, &t->Domains, &t->Indices, &t->Constraints, &t->Roles}) {
        for (const auto& e : *list) {
            const TDbObj& o = *e.obj;
            // A table on both sides is not reported itself; just its columns without a counterpart
            // are.
            if (auto* table = dynamic_cast<const TTblData*>(&o); table && o.RefObj) {
                // columns the template lacks go with their data
                for (const auto& c : table->Columns)
                    if (!c->RefObj && !c->GetObjCreated())
                        AddReport("删除了" + Named(*c) + "（模板账套没有它；表中有 " + rows(table->GetObjName()) +
                                  " 行数据）");
                continue;
            }
            if (o.RefObj) continue;
            if (!o.Kept.empty()) {
                // Without KeptFor the table stayed because of its own rows. Otherwise another kept
                // object is the reason, and the wording depends on the pair: a view that reads it,
                // a constraint, index or trigger that belongs to it, or something it uses.
                if (!o.KeptFor)
                    AddReport("保留了" + Named(o) + "：它有 " + rows(o.GetObjName()) + " 行数据，模板账套没有这个表。");
                else if (dynamic_cast<const TViwData*>(&o))
                    AddReport("保留了" + Named(o) + "：它只读取保留的" + Named(*o.KeptFor) + "。");
                else if ((dynamic_cast<const TTblData*>(o.KeptFor) || dynamic_cast<const TViwData*>(o.KeptFor)) &&
                         (dynamic_cast<const TCtrData*>(&o) || dynamic_cast<const TIdxData*>(&o) ||
                          dynamic_cast<const TTrgData*>(&o)))
                    AddReport("保留了" + Named(o) + "：它属于保留的" + Named(*o.KeptFor) + "。");
                else
                    AddReport("保留了" + Named(o) + "：保留的" + Named(*o.KeptFor) + " 用到它。");
            } else if (!o.GetObjCreated()) {
                AddReport("删除了" + Named(o) + "（模板账套没有它）");
            }
        }
    }
    // grants are revoked by their text
    for (const auto& s : d_->cmp.GetSQLExec()->Statements)
        if (s->ObjType == dboGrant && s->Operation == odbDrop)
            for (const auto& e : t->Grants)
                if (!e.obj->RefObj && e.obj->Def() == s->ObjName) AddReport("撤销了" + Named(*e.obj) + "（模板账套没有它）");
    // Revoked grants were found above through the drop statements of the script. Kept ones have no
    // statement, so they are found by their Kept mark and need KeptFor for the table's name.
    for (const auto& e : t->Grants)
        if (!e.obj->RefObj && !e.obj->Kept.empty() && e.obj->KeptFor)
            AddReport("保留了" + Named(*e.obj) + "：它属于保留的表 " + e.obj->KeptFor->GetObjName() + "。");
}

// Wires the parts together once; files are given later through the two setters. The handlers
// capture this, so the object must stay at its address as long as the parts can call them.
TqxDBComparer::TqxDBComparer() : d_(std::make_unique<Impl>()) {
    Impl& d = *d_;
    d.source.SetDatabase(&d.sourceLib);
    d.target.SetDatabase(&d.targetLib);
    d.sourceExtract.SetConnection(&d.source);
    d.targetExtract.SetConnection(&d.target);
    for (TIBDBExtract* e : {&d.sourceExtract, &d.targetExtract}) {
        e->Name = e == &d.sourceExtract ? "IBExtractSource" : "IBExtractTarget";
        e->ShowFullLog = false;
        // The extractor's class name is put before the text, so the log shows where a message came
        // from.
        e->SetOnErrorMessage([this](TObjectBase* sender, const std::string& text) {
            log_.push_back((sender ? sender->ClassName() : std::string()) + ":" + text);
        });
    }
    d.cmp.Name = "DBCMain";
    d.cmp.SetDBMaster(&d.master);
    d.cmp.SetDBTarget(&d.targetStructure);
    d.cmp.SetExtractorMaster(&d.sourceExtract);
    d.cmp.SetExtractorTarget(&d.targetExtract);
    d.cmp.DatabaseType = dbInterBase;
    IBOptions(d.cmp.ServerOptions).SetServerVersion(st_FireBird_2x);
    d.cmp.SetShowFullLog(false);
    // a table of the shop's own that holds rows is its data: it stays
    d.cmp.KeepTablesWithRows = true;
    for (TCustomDBStructure* s : {static_cast<TCustomDBStructure*>(&d.master), static_cast<TCustomDBStructure*>(&d.targetStructure)})
        IBOptions(s->Objs->ServerOptions).SetServerVersion(st_FireBird_2x);
    d.cmp.OnErrorMessage = [this](TObjectBase*, const std::string& text) { log_.push_back(text); };
    d.cmp.OnLogNextLine = [this](TObjectBase*, const std::string& text) { log_.push_back(text); };
    d.exec.Name = "IBSEExec";
    IBOptions(d.exec.ServerOptions).SetServerVersion(st_FireBird_2x);
    d.exec.BreakOnError = true;
    // Errors are collected a second time in execErrors_, from which ComparePass builds the text of
    // its exception.
    d.exec.OnErrorMessage = [this](TObjectBase*, const std::string& text) {
        log_.push_back(text);
        execErrors_.push_back(text);
    };
    d.exec.SetConnection(&d.target);
    // The observer is told before a statement runs; statements marked Skip are passed over.
    d.exec.OnBeforeStatementExecute = [](TCustomSQLExec* sender, int index) {
        if (!sender->GetStatement(index)->Skip) UpgradePointPassed();
    };
    // The comparer writes its script into this executor, and ComparePass fetches it back through
    // GetSQLExec to save and run it.
    d.cmp.SetSQLExec(&d.exec);
}

TqxDBComparer::~TqxDBComparer() {
    d_->source.SetConnected(false);
    d_->target.SetConnected(false);
    d_.reset();  // the engine lets go of the copy before it is removed
    RemovePrivateCopy(sourceCopy_);
}

void TqxDBComparer::SetSourceDBFile(const std::string& fileName) {
    // The same name again keeps the copy already made, so later changes to the template file are
    // not seen by this object.
    if (text::SameText(fileName, sourceFile_)) return;
    d_->source.SetConnected(false);
    sourceFile_ = fileName;
    RemovePrivateCopy(sourceCopy_);
    // Cleared before the new copy is made: if PrivateCopy throws, the destructor finds an empty
    // path and not one already removed.
    sourceCopy_.clear();
    // The comparison reads a copy: attaching writes a database's header.
    sourceCopy_ = PrivateCopy(fileName);
    d_->sourceLib.Params = Params(sourceCopy_);
}

// Both files must be set before this is called, and it must run before a comparison, since the
// extractors take the procedure texts from here. The target's texts are also kept in
// targetHidden_, which UpgradeDatabase hands to EncryptWith at the end.
void TqxDBComparer::ReadHiddenSources() {
    // Deciphering into the catalogue would compile every procedure again:
    // the extractors take the texts instead.
    d_->sourceExtract.HiddenSources = TqxDBCryptor::HiddenSources(sourceCopy_);
    targetHidden_ = TqxDBCryptor::HiddenSources(targetFile_);
    d_->targetExtract.HiddenSources = targetHidden_;
}

// Unlike the template, the target is used directly, without a copy, because the upgrade has to
// change it.
void TqxDBComparer::SetTargetDBFile(const std::string& fileName) {
    if (text::SameText(fileName, targetFile_)) return;
    d_->target.SetConnected(false);
    targetFile_ = fileName;
    d_->targetLib.Params = Params(fileName);
}

// Lines are separated by CR LF, with none after the last.
std::string TqxDBComparer::GetLogText() const {
    std::string r;
    for (const auto& l : log_) r += (r.empty() ? "" : "\r\n") + l;
    return r;
}

// Reads the private copy, so SetSourceDBFile must have been called. A missing ProfileVersion row
// gives an empty string.
std::string TqxDBComparer::GetSourceVersion() {
    return QueryValue(sourceCopy_, "select curvalue from sysconfig where Name_ = 'ProfileVersion'").AsStringDef("");
}

std::string TqxDBComparer::GetTargetVersion() {
    return QueryValue(targetFile_, "select curvalue from sysconfig where Name_ = 'ProfileVersion'").AsStringDef("");
}

// Runs one whole round for the object kinds in mask: extract both sides, compare, save the script
// if wanted, execute it on the target and report. The label goes into the error text, and saveAs
// names the script file in the server's program folder.
void TqxDBComparer::ComparePass(int mask, const char* label, const char* saveAs) {
    Impl& d = *d_;
    d.cmp.SetCompareObjects(static_cast<TCmpObjSetType>(mask));
    // Without a progress callback an empty event is set, since calling an empty progress_ would
    // throw.
    d.cmp.OnProgressUpdate = progress_ ? TProgressUpdateEvent([this](TObjectBase*, int v, int m) { progress_(v, m); })
                                       : TProgressUpdateEvent();
    d.cmp.ExtractAndCompareDatabases();
    if (d.cmp.GetMsgManager().GetErrCount() > 0) {
        // The extractors' errors tell which side failed. If both are empty the error came from the
        // comparison itself, and its text is shown in the target's place.
        std::string src = d.sourceExtract.GetMsgManager()->ErrSummary();
        std::string tgt = d.targetExtract.GetMsgManager()->ErrSummary();
        if (src.empty() && tgt.empty()) tgt = d.cmp.GetMsgManager().ErrSummary();
        throw Exception(std::string("比较") + label + "发生错误！错误信息： 模板账套：" + src + " 目标账套:" + tgt);
    }
    TCustomObjs* m = d.cmp.GetMObjs();
    // The foreign key pass is exempt from the test for an empty template; the other pass must have
    // found at least one table.
    if (mask != static_cast<int>(CmpBit(coForeignKey)) && (!m || m->Tables.Count() == 0))
        throw Exception("模板账套为空，不能升级！");
    // What the comparer does not compare is at least not lost silently.
    for (const auto& [key, text] : d.targetExtract.Unread) {
        // Differences in these objects are logged and do not stop the upgrade. This loop covers
        // those that the template lacks or holds with another text; the loop below covers those
        // that the target lacks.
        auto it = d.sourceExtract.Unread.find(key);
        if (it == d.sourceExtract.Unread.end() || it->second != text)
            LogIt("升级账套不比较" + key + "：它与模板账套不同，保持原样。");
    }
    for (const auto& [key, text] : d.sourceExtract.Unread)
        if (!d.targetExtract.Unread.count(key)) LogIt("升级账套不比较" + key + "：目标账套没有它，未创建。");
    TCustomSQLExec* exec = d.cmp.GetSQLExec();
    // The script is saved before it is executed, so the file is there to look at when execution
    // fails.
    if (SaveSQL) {
        TStrings lines;
        exec->GetScript(lines, true);
        std::ofstream out(ServerProgramFolder() + saveAs, std::ios::binary | std::ios::trunc);
        out << JoinLines(lines, "\r\n");
    }
    // Two passes share this list; clearing it keeps an earlier pass's errors out of this one's
    // message.
    execErrors_.clear();
    if (!exec->ExecuteScript()) {
        std::string why = exec->GetMsgManager().ErrSummary();
        for (const auto& e : execErrors_) why += (why.empty() ? "" : "\r\n") + e;
        throw Exception(std::string("升级账套失败！执行升级脚本时发生错误：") + why);
    }
    // The comparer's connection is closed first, because ReportTargetOnly and the steps after it
    // open attachments of their own.
    d.target.SetConnected(false);
    ReportTargetOnly();
}

// An error is thrown again with errorHead in front, so the user sees which script failed.
void TqxDBComparer::RunScriptFile(const std::string& file, const std::string& errorHead) {
    try {
        fb::Attachment att;
        att.Attach(Params(targetFile_));
        fb::ScriptRunner run(att);
        run.RunFile(file);
        att.Detach();
    } catch (const std::exception& e) {
        throw Exception(errorHead + e.what());
    }
}

// Stops the upgrade if a text column would become shorter than data it holds. For a column of 100
// characters that has 60 in the template, rows longer than 60 are counted; columns that grow, stay
// equal or are absent from the target are passed over. The offending columns are gathered into one
// message, so they can be corrected together.
void TqxDBComparer::CheckNarrowedColumns() {
    const auto target = TextColumnLengths(targetFile_);
    std::string why;
    for (const auto& [column, length] : TextColumnLengths(sourceCopy_)) {
        auto it = target.find(column);
        if (it == target.end() || it->second <= length) continue;
        // The keys have the form TABLE.COLUMN and are split at the first dot.
        const size_t dot = column.find('.');
        const std::string table = column.substr(0, dot), field = column.substr(dot + 1);
        const int64_t rows = QueryValue(targetFile_, "SELECT COUNT(*) FROM " + QuotedName(table) + " WHERE CHAR_LENGTH(" +
                                                         QuotedName(field) + ") > " + std::to_string(length))
                                 .AsInt64Def(0);
        if (rows > 0)
            why += (why.empty() ? "" : "\r\n") + std::string("表 ") + table + " 的字段 " + field + " 有 " +
                   std::to_string(rows) + " 行超过新的长度 " + std::to_string(length) + " 个字符";
    }
    if (!why.empty()) throw Exception("升级账套失败！" + why + "，请先修改这些数据再升级。");
}

void TqxDBComparer::DeleteDuplicateBillCode() {
    const int64_t dup = QueryValue(targetFile_,
                                   "select count(*) from (select code_, count(1) from bill group by code_ having "
                                   "count(1) > 1) as R(code_, billCount) ")
                            .AsInt64Def(0);
    // Without duplicate codes the procedure is neither created nor run, and its script file need
    // not exist.
    if (dup == 0) return;
    // A procedure left from an earlier run must go first, or creating it again from the script
    // would fail on the existing name.
    if (QueryValue(targetFile_, "select count(*) from rdb$procedures where rdb$procedure_name="
                                "'P_CLEAR_DUPLICATE_BILLCODE'")
            .AsInt64Def(0) > 0)
        Run(targetFile_, "drop procedure P_CLEAR_DUPLICATE_BILLCODE");
    const std::string script = TemplateFile("ClearDuplicateBillCode.sql");
    if (!fs::exists(script)) throw Exception("找不到删除重复单据编号的存储过程文件！");
    RunScriptFile(script, "创建删除重复单据编号的存储过程发生错误！错误信息：");
    Run(targetFile_, "execute procedure P_CLEAR_DUPLICATE_BILLCODE");
}

// The order of the steps matters: checks that just read come before the first change, the
// structure comes before the data that needs it, and the foreign keys come after the bill types
// are merged. A failing step throws, and what earlier steps committed stays in the target.
bool TqxDBComparer::Execute() {
    log_.clear();
    report_.clear();
    const std::string sourceVersion = GetSourceVersion();
    // Equal versions count as success with nothing done and an empty report.
    if (CompareVersions(sourceVersion, GetTargetVersion()) == 0) return true;
    if (QueryValue(sourceCopy_, "select count(*) from rdb$relations where coalesce(rdb$system_flag, 0) = 0")
            .AsInt64Def(0) == 0)
        throw Exception("模板账套为空，不能升级！");
    // The comparer reads procedure texts: both sides' deciphered.
    ReadHiddenSources();
    UpgradePointPassed();
    CheckNarrowedColumns();
    UpgradePointPassed();
    // The keys are checked while the target is still unchanged; the merge itself comes after the
    // structure pass.
    OnBoth(sourceCopy_, targetFile_, CheckBillTypeKeys);
    // This is the first step that may write to the target.
    DeleteDuplicateBillCode();
    // Extra rows whose bill is gone are removed, as they could not satisfy a foreign key to BILL.
    // The test comes first because the delete would fail on an account set without the table.
    if (QueryValue(targetFile_, "SELECT count(1) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'BILLEXTRA'")
            .AsInt64Def(0) > 0)
        Run(targetFile_, "delete from billextra where not exists (select 1 from bill where bill.id_ = "
                             "billextra.bill_id)");
    // Created when absent, so the table exists before the preparing script and the comparison run.
    // An existing table is left to the comparison. The T_ domains named here must already be in
    // the target.
    if (QueryValue(targetFile_, "select count(1) from RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RETAILPAYMENT'")
            .AsInt64Def(0) == 0)
        Run(targetFile_,
                "CREATE TABLE RETAILPAYMENT ( ID_            T_KEYID NOT NULL, CD_            T_CREATETIME,     "
                "MD_            T_CREATETIME,     BILL_ID        T_ID NOT NULL,    TOTALMONEY     T_MONEY,          "
                "ACTUALRECEIVE  T_MONEY,          RECEIVED       T_MONEY,          CHANGE         T_MONEY,          "
                "FRACTIONTYPE   INTEGER,          FRACTIONRANGE  INTEGER,          FRACTION       T_MONEY,          "
                "CASHRECEIVED   T_MONEY)");
    // The preparing script, like the one after the comparison, is optional: a missing file is
    // passed over.
    const std::string before = TemplateFile("beforeupgrade.sql");
    if (fs::exists(before)) RunScriptFile(before, "执行预升级脚本发生错误！错误信息：");
    ComparePass(static_cast<int>(kCmpServerPass1), "账套文件", "upgrade.sql");
    const std::string afterCompare = TemplateFile("afterupgrade.sql");
    if (fs::exists(afterCompare)) RunScriptFile(afterCompare, "执行升级后脚本发生错误！错误信息：");
    std::vector<std::string> broughtTypes;
    // The merge copies columns that both sides store, so it has to follow the pass that gives the
    // target the template's columns.
    OnBoth(sourceCopy_, targetFile_,
           [&](fb::Attachment& source, fb::Attachment& target) { broughtTypes = MergeBillTypes(source, target); });
    // what the administrator still does for them: the menu and the rights are the install's and the users'
    for (const std::string& type : broughtTypes)
        AddReport("模板账套新增了单据类型" + type + "：请在菜单中加入它，并在职员信息的“权限”中给使用它的职员授权。");
    UpgradePointPassed();
    // A version that cannot be stamped makes every client refuse the account set.
    try {
        fb::Attachment att;
        att.Attach(Params(targetFile_));
        fb::Transaction tr(att);
        {
            // The version written is the one read from the template at the start. The next run
            // compares this value and returns early when it is equal.
            fb::Statement st(tr, "EXECUTE PROCEDURE UPDATEPROFILE(:V)");
            st.Set("V", Variant(sourceVersion));
            st.Execute();
        }
        if (tr.Active()) tr.Commit();
        att.Detach();
    } catch (const std::exception& e) {
        throw Exception(std::string("升级账套失败！不能写入账套版本：") + e.what());
    }
    UpgradePointPassed();
    // The foreign keys get a pass of their own, once the tables and the merged rows they may refer
    // to are in place.
    ComparePass(static_cast<int>(CmpBit(coForeignKey)), "外键", "upgradeFk.sql");
    UpgradePointPassed();
    const std::string aliases = TemplateFile("aliases.sql");
    if (fs::exists(aliases)) {
        // The table is emptied first, so afterwards it holds what the script inserts. Without the
        // script file the existing captions stay.
        Run(targetFile_, "delete from report_aliases");
        RunScriptFile(aliases, "执行脚本aliases.sql发生错误！错误信息：");
    }
    UpgradePointPassed();
    // Copies the template's standard print styles; it needs PRINTSTYLES in its new structure and
    // therefore comes after the passes.
    TqxPrintStyleCompare(sourceCopy_, targetFile_).Execute();
    UpgradePointPassed();
    return true;
}

// Compares like the first pass of Execute but does not run the script. Foreign keys, bill types
// and the script files are not part of the answer. An error gives false, with its text as the last
// line of logText, and scriptText is then left as it was.
bool TqxDBComparer::GetScript(std::string& scriptText, std::string& logText) {
    log_.clear();
    try {
        ReadHiddenSources();
        d_->cmp.SetCompareObjects(kCmpServerPass1);
        d_->cmp.ExtractAndCompareDatabases();
        if (d_->cmp.GetMsgManager().GetErrCount() > 0) throw Exception(d_->cmp.GetMsgManager().ErrSummary());
        TStrings lines;
        d_->cmp.GetSQLExec()->GetScript(lines, true);
        scriptText = JoinLines(lines, "\r\n");
        logText = GetLogText();
        return true;
    } catch (const std::exception& e) {
        log_.push_back(e.what());
        logText = GetLogText();
        return false;
    }
}

bool TqxDBComparer::UpgradeDatabase(const std::string& sourceFile, const std::string& targetFile,
                                    const TUpgradeProgress& onProgress, std::string& errorText,
                                    std::vector<std::string>* report, bool encipherAfterFailure) {
    (void)errorText;
    TqxDBComparer c;
    c.SaveSQL = ServerObject().SaveSQL;
    c.SetSourceDBFile(sourceFile);
    c.SetTargetDBFile(targetFile);
    c.SetOnProgress(onProgress);
    // Both files stay open in the engine while the upgrade works on them: each step
    // attaches on its own, and the engine would otherwise read each database's
    // catalogue again and drop its cache at every step. These attachments only keep
    // the files open (a step that cannot attach says why itself); they are gone before
    // the caller removes the copy or puts the safety copy back.
    fb::Attachment keepSource, keepTarget;
    for (auto [keep, file] : {std::pair{&keepSource, c.sourceCopy_}, std::pair{&keepTarget, targetFile}}) {
        try {
            keep->Attach(Params(file));
        } catch (const std::exception&) {
        }
    }
    // Stays false until Execute has returned; an exception skips the report and the lines after
    // it.
    bool ok = false;
    try {
        ok = c.Execute();
    } catch (...) {
        // The upgrade's own error is the one to report.
        if (encipherAfterFailure) {
            // An error while enciphering is swallowed here, because letting it out would replace
            // the upgrade's error that is thrown below.
            try {
                TqxDBCryptor::EncryptWith(targetFile, c.targetHidden_);
            } catch (const std::exception&) {
            }
        }
        throw;
    }
    // The caller may pass null when it wants no report; after a failure the caller's list is not
    // touched.
    if (report) *report = c.Report();
    UpgradePointPassed();
    // The texts the upgrade wrote, and the others under the new version's key.
    if (ok || encipherAfterFailure) TqxDBCryptor::EncryptWith(targetFile, c.targetHidden_);
    return ok;
}

bool TqxDBComparer::GetUpgradeScript(const std::string& sourceFile, const std::string& targetFile,
                                     const TUpgradeProgress& onProgress, std::string& logText,
                                     std::string& scriptText) {
    TqxDBComparer c;
    c.SetSourceDBFile(sourceFile);
    c.SetTargetDBFile(targetFile);
    c.SetOnProgress(onProgress);
    return c.GetScript(scriptText, logText);
}

bool UpgradeDatabase(const std::string& sourceFile, const std::string& targetFile, const TUpgradeProgress& onProgress,
                     std::string& errorText, std::vector<std::string>* report) {
    return TqxDBComparer::UpgradeDatabase(sourceFile, targetFile, onProgress, errorText, report);
}

// Runs without progress or report. The last argument asks for the procedure texts to be enciphered
// even when the upgrade fails; the exception still reaches the caller.
bool UpgradeDatabaseForCmd(const std::string& sourceFile, const std::string& targetFile) {
    std::string error;
    return TqxDBComparer::UpgradeDatabase(sourceFile, targetFile, {}, error, nullptr, true);
}

bool GetUpgradeScript(const std::string& sourceFile, const std::string& targetFile, const TUpgradeProgress& onProgress,
                      std::string& logText, std::string& scriptText) {
    return TqxDBComparer::GetUpgradeScript(sourceFile, targetFile, onProgress, logText, scriptText);
}

void ReadTemplateVersionInfo(const std::string& templateFile, std::string& version, std::string& series) {
    // A copy is read because attaching would write into the template file itself. It is removed on
    // both ways out, after success and after an exception.
    const std::string copy = PrivateCopy(templateFile);
    try {
        ReadProfileVersionInfo(copy, version, series);
    } catch (...) {
        RemovePrivateCopy(copy);
        throw;
    }
    RemovePrivateCopy(copy);
}

// Carries the two standard print styles from the template to the target. Styles are matched by
// owner and name: a missing one is inserted, and an existing one is replaced just for three
// financial statements, so other layouts changed by users stay.
void TqxPrintStyleCompare::Execute() {
    fb::Attachment src, dst;
    src.Attach(Params(source_));
    dst.Attach(Params(target_));
    fb::Transaction str(src), dtr(dst);
    {
    fb::Statement rows(str,
                       "SELECT CD_, MD_, OWNER, NAME_, STYLE, OWNER_NAME, ISENDLESS, PRINTBLANKLINE, PAGESUM FROM "
                       "PRINTSTYLES WHERE NAME_ in ('标准样式','标准样式(财务)')");
    rows.Execute();
    while (rows.Fetch()) {
        // IS NOT DISTINCT FROM treats two NULL owners as equal; with a plain = such a style would
        // not be found and would be inserted again on each run.
        fb::Statement find(dtr, "SELECT ID_ FROM PRINTSTYLES WHERE OWNER IS NOT DISTINCT FROM :O AND NAME_ = :N");
        find.Set("O", rows.Get(2));
        find.Set("N", rows.Get(3));
        find.Execute();
        const bool found = find.Fetch();
        // The id is taken before Close, while the fetched row is still available.
        const Variant id = found ? find.Get(0) : Variant::Null();
        find.Close();
        const std::string ownerName = text::Trim(rows.Get(5).AsStringDef(""));
        if (!found) {
            // The new row gets its id from the target's own generator, as the template's id may be
            // in use there, and it is marked as the default style.
            fb::Statement ins(dtr,
                              "INSERT INTO PRINTSTYLES (ID_, CD_, MD_, OWNER, NAME_, ISDEFAULT, OWNER_NAME, ISENDLESS, "
                              "PRINTBLANKLINE, PAGESUM, STYLE) VALUES (GEN_ID(GEN_VELLIFORM_ID, 1), :CD, :MD, :O, :N, "
                              "1, :ONAME, :E, :B, :P, :S)");
            ins.Set("CD", rows.Get(0));
            ins.Set("MD", rows.Get(1));
            ins.Set("O", rows.Get(2));
            ins.Set("N", rows.Get(3));
            ins.Set("ONAME", rows.Get(5));
            ins.Set("E", rows.Get(6));
            ins.Set("B", rows.Get(7));
            ins.Set("P", rows.Get(8));
            ins.Set("S", rows.Get(4));
            ins.Execute();
        } else if (ownerName == "损益表" || ownerName == "资产负债表" || ownerName == "资产平衡表") {
            // Just the layout and the change time are written; the row keeps its id and its other
            // settings.
            fb::Statement upd(dtr, "UPDATE PRINTSTYLES SET MD_ = CURRENT_TIMESTAMP, STYLE = :S WHERE ID_ = :ID");
            upd.Set("S", rows.Get(4));
            upd.Set("ID", id);
            upd.Execute();
        }
    }
    }
    // The block above has ended the statements before their transactions are committed. The
    // target's changes are committed once, after the last style.
    if (str.Active()) str.Commit();
    if (dtr.Active()) dtr.Commit();
    src.Detach();
    dst.Detach();
}

}  // namespace qx
