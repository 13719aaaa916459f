// Script runner: runs isql-style SQL scripts in one attachment. Statements end with
// the terminator (";" until "SET TERM x ;" changes it); "--" and "/* */" comments and
// quoted text never end a statement; "COMMIT;" commits and goes on; DDL is committed
// as it runs (as isql's autoddl). CONNECT / CREATE DATABASE are refused: the caller
// owns the database. A failure throws FbError naming the file and line. Not thread-safe.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qxFbAttachment.h"

namespace qx::fb {

struct ScriptStatement {
    std::string text;  // without the terminator
    int line = 0;      // 1-based line where the statement starts
};

// Splits a script into statements; "SET TERM" and isql-only settings ("SET SQL
// DIALECT", "SET NAMES", "SET AUTODDL", ...) are consumed here. Throws FbError on an
// unterminated comment or string.
std::vector<ScriptStatement> SplitScript(std::string_view script, const std::string& sourceName = "script");

class ScriptRunner {
public:
    explicit ScriptRunner(Attachment& att) : att_(att) {}
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Runs a UTF-8 script and commits its work.
    void RunText(std::string_view script, const std::string& sourceName);
    void RunFile(const std::filesystem::path& file);
    int StatementsRun() const { return count_; }

private:
    Attachment& att_;
    int count_ = 0;
};

}  // namespace qx::fb
