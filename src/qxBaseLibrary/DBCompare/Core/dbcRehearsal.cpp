#include "dbcRehearsal.h"

#include <cctype>

#include "dbcDBComparer.h"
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

void TScriptRehearsal::Run(const std::string& sql) {
    auto q = Connection.CreateQuery();
    if (!q) throw Exception("The target's connection makes no queries.");
    q->SetParamCheck(false);
    q->SetSQL(sql);
    q->ExecSQL();
}

std::vector<std::vector<std::string>> TScriptRehearsal::Rows(const std::string& sql) {
    auto q = Connection.CreateQuery();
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
            RehearsalFirstLine(step.Text) + ") is refused in its rehearsal: " + RehearsalWord(message) +
            ". Nothing of the script is written.";
}

void TScriptRehearsal::CannotRehearse(const std::string& why) {
    Outcome = Unproven;
    Error = "Cannot be done: the script cannot be rehearsed, and it is not run unproven: " + RehearsalWord(why) + ".";
}

void RehearseRolledBack(TScriptRehearsal& r, const TRolledBackRehearsal& how) {
    TDBCCustomConnection& c = r.Connection;
    const TEngineDescriptor& engine = EngineDescriptor(r.Exec.DatabaseType);
    // what runs on the connection before the script is its own: the run would commit it too
    if (c.InTransaction()) c.Commit();
    c.StartTransaction();
    try {
        int ran = 0;
        bool committed = false;  // a COMMIT of the script was passed over
        bool ended = false;      // ... and a statement needed it
        for (const TRehearsalStep& s : r.Steps) {
            if (s.Statement->StatType == st_Commit) {
                committed = true;
                continue;
            }
            // a statement the engine refuses inside a transaction runs after it
            if (engine.OutsideTransaction && engine.OutsideTransaction(s.Text)) continue;
            if (!how.DataStatements && RehearsalWritesRows(s.Text)) continue;
            try {
                r.Run(s.Text);
                ++ran;
            } catch (const std::exception& e) {
                if (committed && how.SparedByCommit && how.SparedByCommit(r, s, e.what())) {
                    r.Log("The rehearsal ends at statement " + std::to_string(s.Number) +
                          ", which needs what the script commits before it: what follows runs in a transaction of "
                          "its own, which a failure rolls back.");
                    ended = true;
                    break;
                }
                r.Refuse(s, e.what());
                break;
            }
        }
        if (r.Outcome == TScriptRehearsal::Proven && how.Proof && !ended) {
            try {
                r.Run(how.Proof);
            } catch (const std::exception& e) {
                r.Outcome = TScriptRehearsal::Refused;
                r.Error = "Cannot be done: the script is refused in its rehearsal at the end of its transaction: " +
                          RehearsalWord(e.what()) + ". Nothing of the script is written.";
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

bool RehearseScript(TDBComparer& cmp) {
    auto* exec = dynamic_cast<TSQLExec*>(cmp.GetSQLExec());
    if (!exec) return true;
    const TEngineDescriptor& engine = EngineDescriptor(exec->DatabaseType);
    TDBCCustomConnection* c = exec->GetConnection();
    if (!engine.Rehearse || !c) return true;
    TScriptRehearsal r(*exec, *c);
    int number = 0;
    bool changes = false;
    for (const auto& up : exec->Statements) {
        const TStatement* st = up.get();
        if (st->Skip || st->StatType == stComment) continue;
        ++number;
        // the session's settings and connections: the run's own
        if (!ReachesServer(st->StatType) || st->StatType == stSet) continue;
        TRehearsalStep step{st, number, {}};
        if (st->StatType != st_Commit) {
            std::string refusal;
            step.Text = exec->ServerText(*st, refusal);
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
        bool was = false;
        try {
            was = c->GetConnected();
            if (!was) c->SetConnected(true);
            if (!c->GetConnected()) throw Exception("the target cannot be reached");
            cmp.DoLogNextLine("Rehearsing the script...");
            engine.Rehearse(r);
        } catch (const std::exception& e) {
            if (r.Outcome == TScriptRehearsal::Proven) r.CannotRehearse(e.what());
        }
        try {
            if (!was && c->GetConnected()) c->SetConnected(false);
        } catch (const std::exception&) {
        }
    }
    for (const auto& l : r.LogLines) cmp.DoLogNextLine(l);
    if (r.Outcome == TScriptRehearsal::Proven) {
        cmp.DoLogNextLine("The script is proven in its rehearsal.");
        return true;
    }
    cmp.MsgManager.AddMsg(r.Error, mt_Err);
    cmp.DoErrorMessage(r.Error);
    cmp.WithholdScript();
    return false;
}

}  // namespace qx::dbc
