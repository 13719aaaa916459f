/*
 * Cuts an isql-style script into statements and runs them in order through one Transaction object
 * on the caller's attachment. The whole text is split before the first statement runs, so an
 * unclosed quote or comment is reported before the database is touched. Splitting is a single
 * forward scan that carries the current terminator, the text gathered so far and the line where
 * that text began. Statements are told apart by their first words, folded to upper case and joined
 * by single spaces.
 */
#include "qxFbScript.h"

#include <fstream>
#include <sstream>

namespace qx::fb {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// With maxWords 3, "set  term\n^" gives "SET TERM ^". Only a to z are folded, so UTF-8 bytes pass
// through unchanged.
std::string UpperWords(std::string_view s, int maxWords) {
    std::string out;
    size_t i = 0;
    int words = 0;
    while (i < s.size() && words < maxWords) {
        while (i < s.size() && IsSpace(s[i])) ++i;
        if (i >= s.size()) break;
        if (!out.empty()) out.push_back(' ');
        while (i < s.size() && !IsSpace(s[i])) {
            char c = s[i++];
            out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
        }
        ++words;
    }
    return out;
}

bool StartsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// isql settings that mean nothing to the engine.
bool IsIsqlSetting(const std::string& head) {
    static const char* const kSettings[] = {"SET SQL DIALECT", "SET NAMES", "SET AUTODDL", "SET ECHO", "SET BAIL",
                                            "SET LIST", "SET STATS", "SET PLAN", "SET COUNT", "SET HEADING",
                                            "SET WARNINGS", "SET BLOB", "SET TIME", "SET WIDTH"};
    // The added space keeps a longer word from matching: "SET TIME X" is a setting, "SET TIMER" is
    // not. The longest entry has three words, so head must hold at least three.
    for (const char* s : kSettings)
        if (head == s || StartsWith(head, std::string(s) + " ")) return true;
    return false;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

std::vector<ScriptStatement> SplitScript(std::string_view sql, const std::string& sourceName) {
    std::vector<ScriptStatement> out;
    std::string term = ";";
    std::string cur;
    int line = 1, startLine = 0;
    size_t i = 0, n = sql.size();
    auto fail = [&](const std::string& what, int at) {
        throw FbError("脚本有误：" + sourceName + ":" + std::to_string(at) + "\n" + what);
    };
    // Closes the gathered statement. The state is reset before the early returns, so an empty
    // statement or a consumed setting leaves nothing behind for the next one.
    auto finish = [&]() {
        std::string text = Trim(cur);
        int at = startLine;
        cur.clear();
        startLine = 0;
        if (text.empty()) return;
        std::string head = UpperWords(text, 3);
        // "SET TERM ^ ;" arrives here as "SET TERM ^", already cut at the old terminator. The new
        // one may have several characters but no blanks.
        if (StartsWith(head, "SET TERM ") || head == "SET TERM") {
            std::istringstream words(text);
            std::string set, termWord, value, extra;
            words >> set >> termWord >> value;
            if (value.empty() || (words >> extra)) fail("SET TERM 需要一个新的结束符", at);
            term = value;
            return;
        }
        if (IsIsqlSetting(head)) return;
        out.push_back({std::move(text), at});
    };
    while (i < n) {
        char c = sql[i];
        if (startLine == 0 && !IsSpace(c) && !(c == '-' && i + 1 < n && sql[i + 1] == '-') &&
            !(c == '/' && i + 1 < n && sql[i + 1] == '*'))
            startLine = line;
        if (c == '\n') {
            ++line;
            cur.push_back(c);
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            if (j == std::string_view::npos) j = n;
            // Comments ahead of a statement are dropped so that its first word leads the text;
            // those inside it are kept. The newline stays for the next pass, which counts it.
            if (startLine != 0) cur.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            if (j == std::string_view::npos) fail("注释没有结束", line);
            std::string_view body = sql.substr(i, j + 2 - i);
            for (char ch : body)
                if (ch == '\n') ++line;
            if (startLine != 0) cur.append(body);
            i = j + 2;
        } else if (c == '\'' || c == '"') {
            int at = line;
            size_t j = i + 1;
            for (;;) {
                if (j >= n) fail("引号没有结束", at);
                if (sql[j] == c) {
                    // A doubled quote is a literal one, so 'it''s; ok' is scanned as a single
                    // string.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            std::string_view body = sql.substr(i, j + 1 - i);
            for (char ch : body)
                if (ch == '\n') ++line;
            cur.append(body);
            i = j + 1;
        } else if (sql.compare(i, term.size(), term) == 0) {
            // Tested after quotes and comments, whose text is skipped whole, so a terminator
            // inside them is not seen.
            i += term.size();
            finish();
        } else {
            cur.push_back(c);
            ++i;
        }
    }
    finish();  // a last statement without terminator still runs
    return out;
}

// On a throw the transaction's destructor rolls back what is still open; work committed by earlier
// statements stays.
void ScriptRunner::RunText(std::string_view script, const std::string& sourceName) {
    std::vector<ScriptStatement> statements = SplitScript(script, sourceName);
    Transaction tr(att_);
    for (const ScriptStatement& s : statements) {
        std::string head = UpperWords(s.text, 2);
        auto where = [&] { return "脚本执行失败：" + sourceName + ":" + std::to_string(s.line); };
        if (head == "COMMIT" || head == "COMMIT WORK") {
            if (tr.Active()) tr.Commit();
            continue;
        }
        if (head == "ROLLBACK" || head == "ROLLBACK WORK") {
            tr.Rollback();
            continue;
        }
        if (StartsWith(head, "CONNECT") || head == "CREATE DATABASE" || head == "CREATE SCHEMA" ||
            head == "DROP DATABASE")
            throw FbError(where() + "\n脚本中不能连接、创建或删除数据库");
        std::string first = UpperWords(s.text, 1);
        bool dml = first == "INSERT" || first == "UPDATE" || first == "DELETE" || first == "MERGE" ||
                   first == "SELECT" || first == "EXECUTE" || first == "WITH";
        try {
            tr.ExecuteImmediate(s.text);
            // This commit also takes in the data changes before it: after INSERT then CREATE
            // TABLE, both are permanent. It sits inside the try so that a failing commit is
            // reported with the line too.
            if (!dml) tr.Commit();
        } catch (const FbError& e) {
            throw FbError(where() + "\n" + e.what(), e.SqlCode(), e.GdsCode());
        }
        ++count_;
    }
    if (tr.Active()) tr.Commit();
}

void ScriptRunner::RunFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw FbError("无法读取脚本文件：" + file.string());
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Left in place, the mark would stick to the first word and hide a leading SET or COMMIT from
    // the checks.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // UTF-8 mark
    RunText(text, file.filename().string());
}

}  // namespace qx::fb
