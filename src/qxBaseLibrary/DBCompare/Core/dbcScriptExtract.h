// Script extractors: fill a structure's model from DDL script files instead of
// a live database, so a database can be compared with a script or two scripts
// with each other. Each engine's extractor gives the parser that reads its
// scripts. The scripts are parsed in order into one model; any error skips the
// linking.
#pragma once
#include <memory>
#include <string>

#include "dbcParser.h"

namespace qx::dbc {

class TCustomScriptExtract : public TCustomExtract {
public:
    TCustomScriptExtract();
    ~TCustomScriptExtract() override;
    std::string ClassName() const override { return "TCustomScriptExtract"; }

    void SetOnErrorMessage(TErrorMessageEvent e) override;
    void SetDBStructure(TCustomDBStructure* value) override;
    TMsgManager* GetMsgManager() override;
    void DoErrorMessage(const std::string& text) override;
    bool ExtractDatabase() override;
    // Extraction from the given lines as one script.
    bool ExtractDatabase(const TStrings& lines);
    virtual std::unique_ptr<TCustomSQLParser> CreateParser();
    virtual void DoBeforeScriptsExtract() {}

    void SetScriptFileName(const std::string& text);
    void SetScriptFileNames(const TStrings& names);
    const std::string& GetScriptFileName() const { return ScriptFileName; }
    const TStrings& GetScriptFileNames() const { return FileNames; }
    TCustomSQLParser* GetParser() const { return Parser.get(); }

    TLoadScriptEvent OnLoadScript;

protected:
    std::string ScriptFileName;
    TStrings FileNames;
    TStrings Buffer;
    std::unique_ptr<TCustomSQLParser> Parser;
};

// Names each in double quotes, joined with one blank.
std::string TextToSpaceStr(const TStrings& names);
// The reverse: quoted names, or one plain name.
void SpaceStrToText(const std::string& text, TStrings& names);

}  // namespace qx::dbc
