#include "dbcRehearsal.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>

#include "dbcComp_Ctr.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Trg.h"
#include "dbcDBComparer.h"
#include "dbcDialectExec.h"
#include "dbcScriptExtract.h"
#include "dbcDBEngine.h"
#include "dbcEngine.h"
#include "dbcSQL_Exec.h"

namespace qx::dbc {

namespace {

// The first line of a text, cut short for a message.
std::string RehearsalFirstLine(const std::string& text) {
    size_t b = 0;
    while (b < text.size() && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    size_t e = text.find_first_of("\r\n", b);
    std::string r = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
    while (!r.empty() && static_cast<unsigned char>(r.back()) <= ' ') r.pop_back();
    if (r.size() > 160) r = r.substr(0, 160) + " ...";
    return r;
}

// An engine's message without the driver's marks before it ("[driver][server]") and its
// trailing blanks and line breaks.
std::string RehearsalWord(const std::string& message) {
    std::string r;
    // one line: a status of several lines (Firebird's) joined by blanks
    for (char c : message) {
        if (c == '\r') continue;
        r += c == '\n' ? ' ' : c;
    }
    while (!r.empty() && r.front() == '[' && r.find(']') != std::string::npos) r.erase(0, r.find(']') + 1);
    while (!r.empty() && static_cast<unsigned char>(r.back()) <= ' ') r.pop_back();
    while (!r.empty() && r.back() == '.') r.pop_back();
    return r.empty() ? message : r;
}

// Whether a statement writes rows rather than the structure (its first word).
bool RehearsalWritesRows(const std::string& text) {
    size_t b = 0;
    while (b < text.size() && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    std::string w;
    while (b < text.size() && std::isalpha(static_cast<unsigned char>(text[b])))
        w += static_cast<char>(std::toupper(static_cast<unsigned char>(text[b++])));
    return w == "INSERT" || w == "UPDATE" || w == "DELETE" || w == "MERGE";
}

}  // namespace

void TScriptRehearsal::RunOn(TDBCCustomConnection& connection, const std::string& sql) {
    auto q = connection.CreateQuery();
    if (!q) throw Exception("The target's connection makes no queries.");
    q->SetParamCheck(false);
    q->SetSQL(sql);
    q->ExecSQL();
}

std::vector<std::vector<std::string>> TScriptRehearsal::RowsOn(TDBCCustomConnection& connection,
                                                               const std::string& sql) {
    auto q = connection.CreateQuery();
    if (!q) throw Exception("The target's connection makes no queries.");
    q->SetParamCheck(false);
    q->SetSQL(sql);
    q->Open();
    std::vector<std::vector<std::string>> rows;
    for (; !q->GetEof(); q->Next()) {
        std::vector<std::string> row;
        if (const auto* f = q->GetFields())
            for (const auto& field : *f) row.push_back(field.AsString());
        rows.push_back(std::move(row));
    }
    q->Close();
    return rows;
}

void TScriptRehearsal::Refuse(const TRehearsalStep& step, const std::string& message) {
    Outcome = Refused;
    Error = "Cannot be done: statement " + std::to_string(step.Number) + " of the script (" +
            RehearsalFirstLine(step.Text) + ") is refused in its rehearsal: " + RehearsalWord(message) + ". " + Tail;
}

std::string RefusedRowsText(const TRefusedRows& rows) {
    std::string where = "table " + rows.Table;
    if (!rows.Column.empty()) where += ", column " + rows.Column;
    where += rows.Rows < 0 ? std::string(", rows not counted") : ", " + std::to_string(rows.Rows) + " rows";
    std::string which = rows.Value;
    if (!rows.At.empty()) which += (which.empty() ? "at " : " at ") + rows.At;
    else if (rows.Keyless) which += (which.empty() ? "" : "; ") + std::string("the table has no key");
    if (!which.empty()) where += " (" + which + ")";
    return where;
}

namespace {

// A value as a refusal shows it: NULL, a number as it stands, anything else quoted (its quotes
// doubled) and cut after 60 characters.
std::string ShownRowValue(const std::optional<std::string>& v, bool number) {
    if (!v) return "NULL";
    if (number && !v->empty()) return *v;
    std::string r = "'";
    size_t chars = 0;
    for (size_t i = 0; i < v->size(); ++i) {
        const unsigned char c = static_cast<unsigned char>((*v)[i]);
        if ((c & 0xC0) != 0x80 && ++chars > 60) break;
        r += (*v)[i];
        if (c == '\'') r += '\'';
    }
    return r + "'";
}

// "name = value, ..." of the columns from the one at `from` of a row.
std::string ShownRowValues(const std::vector<TShownColumn>& columns, const std::vector<std::optional<std::string>>& row,
                           size_t from, const char* between) {
    std::string r;
    for (size_t i = 0; i < columns.size() && from + i < row.size(); ++i)
        r += (r.empty() ? "" : between) + columns[i].Name + " = " + ShownRowValue(row[from + i], columns[i].Number);
    return r;
}

}  // namespace

TRefusedRows RefusedRowsOf(const std::string& table, const std::string& column, int64_t rows,
                           const std::vector<TShownColumn>& key, const std::vector<TShownColumn>& columns,
                           const TReadRows& read, bool oneValue) {
    TRefusedRows r{table, column, {}, rows, {}, key.empty()};
    if (read.empty()) return r;
    const auto values = [&](const std::vector<std::optional<std::string>>& row) {
        return std::vector<std::optional<std::string>>(row.begin() + static_cast<std::ptrdiff_t>(std::min(key.size(), row.size())), row.end());
    };
    const auto first = values(read.front());
    r.Value = ShownRowValues(columns, read.front(), key.size(), ", ");
    int named = 0;
    for (const auto& row : read) {
        if (named == 3) break;
        if (key.empty() || (!oneValue && values(row) != first)) continue;
        r.At += (r.At.empty() ? "" : "; ") + ShownRowValues(key, row, 0, ", ");
        ++named;
    }
    return r;
}

void TScriptRehearsal::RefuseOnRows(const TRehearsalStep& step, const TRefusedRows& rows, const std::string& message) {
    Outcome = Refused;
    const std::string where = RefusedRowsText(rows);
    Error = "Cannot be done: statement " + std::to_string(step.Number) + " of the script (" +
            RehearsalFirstLine(step.Text) + ") is refused in its rehearsal on the target's rows: " + where + ": " +
            RehearsalWord(message) + ". " + Tail;
}

void TScriptRehearsal::RefuseScript(const std::string& why) {
    Outcome = Refused;
    Error = "Cannot be done: " + RehearsalWord(why) + ". " + Tail;
}

void TScriptRehearsal::CannotRehearse(const std::string& why) {
    Outcome = Unproven;
    Error = "Cannot be done: the script cannot be rehearsed, and it is not run unproven: " + RehearsalWord(why) + ".";
}

std::string RehearsalEngineWord(const std::string& message) { return RehearsalWord(message); }

void TScriptRehearsal::Pass(const TRehearsalStep& step, const std::string& why) { Passed.emplace_back(step.Number, why); }

void RehearseRolledBack(TScriptRehearsal& r, const TRolledBackRehearsal& how) {
    TDBCCustomConnection& c = r.Connection;
    const TEngineDescriptor& engine = EngineDescriptor(r.Exec.DatabaseType);
    // what runs on the connection before the script is its own: the run would commit it too
    if (c.InTransaction()) c.Commit();
    c.StartTransaction();
    const auto run = [&](const TRehearsalStep& s) {
        if (how.RunStep) how.RunStep(r, s);
        else r.Run(s.Text);
    };
    try {
        int ran = 0;
        std::vector<size_t> done;  // the steps that ran, in order
        bool committed = false;  // a COMMIT of the script was passed over
        bool ended = false;      // ... and a statement needed it
        for (size_t i = 0; i < r.Steps.size(); ++i) {
            const TRehearsalStep& s = r.Steps[i];
            if (s.Statement->StatType == st_Commit) {
                committed = true;
                continue;
            }
            // a statement the engine refuses inside a transaction runs after it
            if (engine.OutsideTransaction && engine.OutsideTransaction(s.Text)) {
                r.Pass(s, "the engine runs it outside a transaction, after the script's");
                continue;
            }
            if (how.PassesDataStatements && RehearsalWritesRows(s.Text)) {
                r.Pass(s, how.PassesDataStatements);
                continue;
            }
            try {
                r.StoppedAt.reset();
                run(s);
                done.push_back(i);
                ++ran;
            } catch (const std::exception& e) {
                if (committed && how.SparedByCommit && how.SparedByCommit(r, s, e.what())) {
                    const std::string why = "statement " + std::to_string(s.Number) +
                                            " uses what the script commits before it, which no transaction may use "
                                            "before its commit: they run in a transaction of their own, which a "
                                            "failure rolls back";
                    for (size_t j = i; j < r.Steps.size(); ++j)
                        if (r.Steps[j].Statement->StatType != st_Commit) r.Pass(r.Steps[j], why);
                    ended = true;
                    break;
                }
                if (how.RowsRefused) {
                    // the rows, as the statements before it leave their definitions
                    const std::optional<TRefusedRows> found = r.StoppedAt;
                    try {
                        c.Rollback();
                        c.StartTransaction();
                        for (size_t k : done) run(r.Steps[k]);
                        r.StoppedAt = found;
                        if (auto rows = how.RowsRefused(r, s, e.what())) r.StoppedAt = std::move(rows);
                    } catch (const std::exception&) {
                        r.StoppedAt = found;
                    }
                }
                if (r.StoppedAt) r.RefuseOnRows(s, *r.StoppedAt, e.what());
                else r.Refuse(s, e.what());
                break;
            }
        }
        if (r.Outcome == TScriptRehearsal::Proven && how.AfterSteps && !ended) how.AfterSteps(r);
        if (r.Outcome == TScriptRehearsal::Proven && how.Proof && !ended) {
            try {
                r.Run(how.Proof);
            } catch (const std::exception& e) {
                r.RefuseScript("the script is refused in its rehearsal at the end of its transaction: " +
                               std::string(e.what()));
            }
        }
        r.Log("Rehearsed " + std::to_string(ran) + " statements in a transaction, rolled back.");
    } catch (...) {
        try {
            c.Rollback();
        } catch (...) {
        }
        throw;
    }
    c.Rollback();
}

namespace {

// The log's lines of the steps not rehearsed: one a reason, naming the statements.
void LogPassed(const TScriptRehearsal& r, const std::function<void(const std::string&)>& log) {
    std::vector<std::string> reasons;
    for (const auto& [n, why] : r.Passed)
        if (std::find(reasons.begin(), reasons.end(), why) == reasons.end()) reasons.push_back(why);
    for (const auto& why : reasons) {
        std::string which;
        int count = 0;
        for (const auto& [n, w] : r.Passed) {
            if (w != why) continue;
            const auto step = std::find_if(r.Steps.begin(), r.Steps.end(), [n](const TRehearsalStep& s) { return s.Number == n; });
            which += std::string(count++ ? ", " : "") + std::to_string(n) +
                     (step != r.Steps.end() ? " (" + RehearsalFirstLine(step->Text) + ")" : std::string());
        }
        log(std::string(count == 1 ? "Statement " : "Statements ") + which + (count == 1 ? " is" : " are") +
            " not rehearsed: " + why + ".");
    }
}

}  // namespace

bool RehearseStatements(TSQLExec& exec, const std::string& tail, const std::function<void(const std::string&)>& log,
                        std::string& error, double& seconds) {
    seconds = 0;
    const TEngineDescriptor& engine = EngineDescriptor(exec.DatabaseType);
    TDBCCustomConnection* c = exec.GetConnection();
    if (!engine.Rehearse || !c) return true;
    TScriptRehearsal r(exec, *c);
    r.Tail = tail;
    int number = 0;
    bool changes = false;
    for (const auto& up : exec.Statements) {
        const TStatement* st = up.get();
        if (st->Skip || st->StatType == stComment) continue;
        ++number;
        // the session's settings and connections: the run's own
        if (!ReachesServer(st->StatType) || st->StatType == stSet) continue;
        TRehearsalStep step{st, number, {}};
        if (st->StatType != st_Commit) {
            std::string refusal;
            step.Text = exec.ServerText(*st, refusal);
            if (!refusal.empty()) {
                step.Text = st->Text();
                r.Refuse(step, refusal);
                break;
            }
            changes = true;
        }
        r.Steps.push_back(std::move(step));
    }
    if (r.Outcome == TScriptRehearsal::Proven) {
        if (!changes) return true;
        const auto t0 = std::chrono::steady_clock::now();
        bool was = false;
        try {
            was = c->GetConnected();
            if (!was) c->SetConnected(true);
            if (!c->GetConnected()) throw Exception("the target cannot be reached");
            log("Rehearsing the script...");
            engine.Rehearse(r);
        } catch (const std::exception& e) {
            if (r.Outcome == TScriptRehearsal::Proven) r.CannotRehearse(e.what());
        }
        try {
            if (!was && c->GetConnected()) c->SetConnected(false);
        } catch (const std::exception&) {
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    for (const auto& l : r.LogLines) log(l);
    if (r.Outcome != TScriptRehearsal::Proven) {
        error = r.Error;
        return false;
    }
    LogPassed(r, log);
    exec.StructureBefore = std::move(r.Before);
    if (r.Passed.empty()) {
        log("The script is proven in its rehearsal.");
    } else {
        int statements = 0;
        for (const auto& s : r.Steps)
            if (s.Statement->StatType != st_Commit) ++statements;
        log("The script is not proven whole: " + std::to_string(r.Passed.size()) + " of its " +
            std::to_string(statements) + " statements are not rehearsed.");
    }
    return true;
}

bool RehearseScript(TDBComparer& cmp) {
    auto* exec = dynamic_cast<TSQLExec*>(cmp.GetSQLExec());
    if (!exec) return true;
    const TEngineDescriptor& engine = EngineDescriptor(exec->DatabaseType);
    if (!engine.Rehearse || !exec->GetConnection()) return true;
    if (engine.RehearsesOnTarget) {
        // a comparison alone takes no lock the target's users would wait for
        bool changes = false;
        for (const auto& st : exec->Statements)
            if (!st->Skip && ReachesServer(st->StatType) && st->StatType != stSet && st->StatType != st_Commit) changes = true;
        if (!changes) return true;
        exec->RehearseBeforeRun = true;
        cmp.DoLogNextLine("The script is rehearsed when it runs, before its first statement: on " + engine.Name +
                          " the rehearsal runs it on the target, whose users would wait for its locks.");
        return true;
    }
    std::string error;
    const bool ok = RehearseStatements(
        *exec, "Nothing of the script is written.", [&](const std::string& l) { cmp.DoLogNextLine(l); }, error,
        exec->RehearsalSeconds);
    if (ok) {
        // a run that fails anyway ends as the master or as the target was, while this comparer stands
        // and reads the target the script runs on (not a script of it)
        if (engine.ReportsAppliedDDL && !exec->StructureBefore.Script.empty() &&
            !dynamic_cast<TCustomScriptExtract*>(cmp.GetExtractorTarget()))
            exec->OnRunFailed = [&cmp, alive = cmp.AliveToken()](TSQLExec& e, const TStatement& failed,
                                                                 const std::string& why) {
                if (alive.expired()) return TRunRecovery::None;
                return RecoverFailedRun(cmp, e, failed, why);
            };
        return true;
    }
    cmp.MsgManager.AddMsg(error, mt_Err);
    cmp.DoErrorMessage(error);
    cmp.WithholdScript();
    return false;
}


// ---- The last line of defence of a run on an engine whose DDL cannot be undone ----
//
// A statement that fails after the rehearsal proved the script (a change to the target the
// rehearsal could not see) never leaves the target between two structures. It is compared with
// the master again; where that finds nothing to do the run ends well, otherwise what ran is put
// back by a script made from the structure the rehearsal read before the run, proven like any
// other.
namespace {

// The statements of an executor that change something on the server (not its session's settings).
int Changes(const TSQLExec& e) {
    int n = 0;
    for (const auto& st : e.Statements)
        if (!st->Skip && ReachesServer(st->StatType) && st->StatType != stSet && st->StatType != st_Commit) ++n;
    return n;
}

// A model kept to the objects of the names given (upper-cased): the tables, views, sequences and
// routines of those names and the indexes, keys, checks and triggers of those tables; nothing else.
void KeepOnly(TCustomObjs& m, const std::set<std::string>& names) {
    const auto keep = [&](const TDbObj& o) {
        if (const auto* x = dynamic_cast<const TIdxData*>(&o)) return names.count(UpperCase(x->TableName)) > 0;
        if (const auto* c = dynamic_cast<const TCtrData*>(&o)) return names.count(UpperCase(c->TblName)) > 0;
        if (const auto* t = dynamic_cast<const TTrgData*>(&o)) return names.count(UpperCase(t->OwnName)) > 0;
        return names.count(UpperCase(o.GetObjName())) > 0;
    };
    for (TObjList* list : {&m.Constraints, &m.Indices, &m.Triggers, &m.Views, &m.Procedures, &m.Generators, &m.Tables,
                           &m.Schemas, &m.Domains, &m.UDFs, &m.Exceptions, &m.Roles, &m.Grants, &m.Rules, &m.Defaults,
                           &m.Packages, &m.Publications, &m.Operators, &m.OperatorClasses, &m.Conversions, &m.Events}) {
        std::vector<TDbObj*> gone;
        for (const auto& e : *list)
            if (!keep(*e.obj)) gone.push_back(e.obj.get());
        for (TDbObj* o : gone) list->Extract(o);  // freed with its links
    }
}

// An executor of the target's like the run's, for a script of the recovery's own.
void LikeTheRun(TSQLExec& e, const TSQLExec& run, std::string& errors) {
    e.DatabaseType = run.DatabaseType;
    e.ConnectionOptions->Assign(*run.ConnectionOptions);
    e.ServerOptions.Assign(run.ServerOptions);
    e.SetConnection(run.GetConnection());
    e.BreakOnError = true;
    e.RehearsalSessions = run.RehearsalSessions;
    e.RehearseOnDurableCopies = run.RehearseOnDurableCopies;
    e.OnErrorMessage = [&errors](TObjectBase*, const std::string& t) { errors += (errors.empty() ? "" : " ") + t; };
}

// The comparer's events and executor, taken aside while it works for the recovery and put back.
class TComparerAside {
public:
    TComparerAside(TDBComparer& cmp, TSQLExec& into, std::string& errors)
        : cmp_(cmp), exec_(cmp.AssignedSQLExec()), log_(cmp.OnLogNextLine), error_(cmp.OnErrorMessage) {
        cmp.SetSQLExec(&into);
        cmp.OnLogNextLine = nullptr;
        cmp.OnErrorMessage = [&errors](TObjectBase*, const std::string& t) { errors += (errors.empty() ? "" : " ") + t; };
    }
    ~TComparerAside() {
        cmp_.SetSQLExec(exec_);
        cmp_.OnLogNextLine = log_;
        cmp_.OnErrorMessage = error_;
    }
    TComparerAside(const TComparerAside&) = delete;
    TComparerAside& operator=(const TComparerAside&) = delete;

private:
    TDBComparer& cmp_;
    TCustomSQLExec* exec_;
    TLogNextLineEvent log_;
    TErrorMessageEvent error_;
};

}  // namespace

TRunRecovery RecoverFailedRun(TDBComparer& cmp, TSQLExec& exec, const TStatement& failed, const std::string& why) {
    const std::string failure = "statement " + failed.GetCaption() + " failed: " + RehearsalEngineWord(why);
    // the target compared with the master again
    {
        TSQLExec again;
        std::string errors;
        LikeTheRun(again, exec, errors);
        bool same = false;
        {
            TComparerAside aside(cmp, again, errors);
            cmp.ExtractAndCompareDatabases();
            same = cmp.MsgManager.GetErrCount() == 0 && errors.empty() && Changes(again) == 0;
        }
        if (same) {
            exec.DoLogNextLine("< The target compared again is as the master: what the script was to make stands, and "
                               "the run ends well (" + failure + ") >");
            return TRunRecovery::AsMaster;
        }
        exec.DoLogNextLine("< The target compared again is not as the master: what ran is put back >");
    }
    // what ran put back by a script of its own, from the structure read before the run
    const TStructureBefore& before = exec.StructureBefore;
    TCustomExtract* live = cmp.GetExtractorTarget();
    if (before.Script.empty() || !live) {
        exec.DoLogNextLine("< The target cannot be put back: its structure before the run was not read >");
        return TRunRecovery::None;
    }
    TCustomDBStructure* liveStructure = live->GetDBStructure();
    TDBStructure was, now;
    std::string errors;
    TDialectScriptExtract read(exec.DatabaseType);
    read.SetScriptFileName("the target before the run");
    read.SetOnErrorMessage([&errors](TObjectBase*, const std::string& t) { errors += (errors.empty() ? "" : " ") + t; });
    read.OnLoadScript = [&](TObjectBase*, const std::string&, TStrings& lines, bool& loaded) {
        lines = SplitLines(before.Script);
        loaded = true;
    };
    TSQLExec putBack;
    LikeTheRun(putBack, exec, errors);
    TDBComparer back;
    back.SetDBMaster(&was);
    back.SetDBTarget(&now);
    back.SetExtractorMaster(&read);
    back.SetExtractorTarget(live);
    back.SetCompareObjects(cmp.GetCompareObjects());
    back.ServerOptions.Assign(cmp.ServerOptions);
    back.SetShowFullLog(false);
    back.SetSQLExec(&putBack);
    back.OnErrorMessage = [&errors](TObjectBase*, const std::string& t) { errors += (errors.empty() ? "" : " ") + t; };
    // only what the script touches: the rest of the target is not the structure read before
    back.OnAfterExtract = [&](TObjectBase*) {
        if (was.Objs) KeepOnly(*was.Objs, before.Names);
        if (now.Objs) KeepOnly(*now.Objs, before.Names);
    };
    try {
        back.ExtractAndCompareDatabases();
    } catch (const std::exception& e) {
        errors += (errors.empty() ? "" : " ") + std::string(e.what());
    }
    live->SetDBStructure(liveStructure);
    if (back.MsgManager.GetErrCount() > 0 || !errors.empty()) {
        exec.DoLogNextLine("< The target cannot be put back: " + (errors.empty() ? back.MsgManager.ErrSummary() : errors) +
                           " >");
        return TRunRecovery::None;
    }
    const int statements = Changes(putBack);
    putBack.OnRunFailed = nullptr;  // a put-back that fails is not put back in turn
    if (statements > 0 && !putBack.ExecuteScript()) {
        exec.DoLogNextLine("< The target cannot be put back: " + errors + " >");
        return TRunRecovery::None;
    }
    exec.DoLogNextLine("< What ran is put back (" + std::to_string(statements) +
                       " statements, proven in their rehearsal): the target is as it was before the run, and the run "
                       "fails (" + failure + ") >");
    return TRunRecovery::AsBefore;
}

}  // namespace qx::dbc
