// A comparer connection that answers every query from checked-in fixture
// files instead of a server, and logs each query with its parameters. Tests of
// catalogue extractors use it where no such server runs here.
//
// Fixture format (UTF-8 text, one or more answers per file):
//   # a comment line
//   query: select o.name from sys.objects o
//     where o.schema_id = :SID        (an indented line goes on with the query)
//   params: 1                      (values in the order the query names them)
//   columns: NAME<TAB>TYPE
//   row: Customer<TAB>U
//   row: \N<TAB>V                  (\N is NULL; \t \n \\ stand for tab, line feed, backslash)
//   end
// The query is matched with its blanks collapsed (any run of white space is one
// blank, ends trimmed); "params:" may be left out for a query without any.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbcDBEngine.h"

namespace qx::test {

struct TFixtureAnswer {
    std::vector<std::string> Columns;
    std::vector<std::vector<qx::Variant>> Rows;
};

class TRecordingConnection : public dbc::TDBCCustomConnection {
public:
    TRecordingConnection();
    std::string ClassName() const override { return "TRecordingConnection"; }

    // Adds the answers of a fixture file (or of fixture text); a malformed one throws.
    void LoadFixture(const std::filesystem::path& file);
    void LoadFixtureText(const std::string& text, const std::string& source = "fixture");

    bool GetConnected() const override { return connected_; }
    void SetConnected(bool value) override;
    std::unique_ptr<dbc::TDBCQuery> CreateQuery() override;

    // The query's key: blanks collapsed, then " | " and the parameter values.
    static std::string Key(const std::string& sql, const std::vector<std::string>& params);
    static std::string Collapse(const std::string& sql);

    // Answers a run of the query; throws "No fixture for: " + the SQL when none.
    const TFixtureAnswer& Answer(const std::string& sql, const std::vector<std::string>& params);

    // A query whose collapsed text contains the part fails with the message.
    void FailOn(const std::string& part, const std::string& message) { failOn_.emplace_back(part, message); }
    // A query whose collapsed text contains the part sets TerminateRunning.
    void StopOn(const std::string& part) { stopOn_.push_back(part); }

    // Every query run: collapsed SQL, " | " and its parameter values.
    std::vector<std::string> Log;
    int Connects = 0;

private:
    bool connected_ = false;
    std::map<std::string, TFixtureAnswer> answers_;
    std::vector<std::pair<std::string, std::string>> failOn_;
    std::vector<std::string> stopOn_;
};

}  // namespace qx::test
