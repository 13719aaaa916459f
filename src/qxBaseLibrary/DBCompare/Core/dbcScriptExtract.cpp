/*
 * Reads script text into the structure's model, either from the files in FileNames or from lines
 * the caller passes in. SetDBStructure has to come before a run, because it builds the parser on
 * the structure's Objs, and both forms of ExtractDatabase return false without one. A run empties
 * the model and the parser's messages first. The parser's message list then decides success:
 * DoErrorMessage files its own errors there beside those of parsing.
 */
#include "dbcScriptExtract.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qx::dbc {

std::string TextToSpaceStr(const TStrings& names) {
    std::string r;
    for (const auto& n : names) {
        if (!r.empty()) r += ' ';
        r += '"' + n + '"';
    }
    return r;
}

// The list form is taken only when the text opens with a quote and holds a blank, so a plain path
// with blanks stays one name. For example, "a.sql" "b.sql" with its quotes gives two names, and my
// dir/a.sql without quotes gives one.
void SpaceStrToText(const std::string& text, TStrings& names) {
    names.clear();
    if (!text.empty() && text[0] == '"' && text.find(' ') != std::string::npos) {
        size_t i = 0;
        while (i < text.size()) {
            size_t a = text.find('"', i);
            if (a == std::string::npos) break;
            size_t b = text.find('"', a + 1);
            if (b == std::string::npos) break;
            // An empty pair of quotes has b equal to a + 1 and adds no name.
            if (b > a + 1) names.push_back(text.substr(a + 1, b - a - 1));
            i = b + 1;
        }
        return;
    }
    if (text.empty()) return;
    std::string n = text;
    // One quoted name without a blank ends up here. The size test keeps a lone quote, which is
    // both front and back, from making size() - 2 wrap around.
    if (n.size() >= 2 && n.front() == '"' && n.back() == '"') n = n.substr(1, n.size() - 2);
    names.push_back(n);
}

TCustomScriptExtract::TCustomScriptExtract() = default;

TCustomScriptExtract::~TCustomScriptExtract() = default;

void TCustomScriptExtract::SetScriptFileName(const std::string& text) {
    ScriptFileName = text;
    SpaceStrToText(text, FileNames);
}

void TCustomScriptExtract::SetScriptFileNames(const TStrings& names) {
    FileNames = names;
    ScriptFileName = TextToSpaceStr(names);
}

std::unique_ptr<TCustomSQLParser> TCustomScriptExtract::CreateParser() {
    if (!DBStructure || !DBStructure->Objs) return nullptr;
    return std::make_unique<TCustomSQLParser>(DBStructure->Objs.get());
}

void TCustomScriptExtract::SetDBStructure(TCustomDBStructure* value) {
    // The old parser was built on the former structure's Objs, so it goes before the structure
    // changes. With a null value no parser is left.
    Parser.reset();
    TCustomExtract::SetDBStructure(value);
    if (!DBStructure) return;
    Parser = CreateParser();
    if (!Parser) return;
    Parser->OnErrorMessage = OnErrorMessage;
    Parser->OnLogNextLine = OnLogNextLine;
    Parser->OnDebugMessage = OnDebugMessage;
    Parser->OnProgressUpdate = OnProgressUpdate;
}

void TCustomScriptExtract::SetOnErrorMessage(TErrorMessageEvent e) {
    // The base takes the handler first, since e may be empty once it has been moved into the
    // parser.
    TCustomExtract::SetOnErrorMessage(e);
    if (Parser) Parser->OnErrorMessage = std::move(e);
}

TMsgManager* TCustomScriptExtract::GetMsgManager() { return Parser ? &Parser->MsgManager : nullptr; }

void TCustomScriptExtract::DoErrorMessage(const std::string& text) {
    TCustomExtract::DoErrorMessage(text);
    // Filing the text as an error makes GetIsErr true, which is how a file that exists but cannot
    // be read fails the run.
    if (Parser) Parser->MsgManager.AddMsg(text, mt_Err);
}

bool TCustomScriptExtract::ExtractDatabase() {
    TCustomExtract::ExtractDatabase();
    if (!DBStructure || !DBStructure->Objs || !Parser) {
        DoErrorMessage("DBStructure not assigned. (" + ClassName() + ") " + Name);
        return false;
    }
    bool result = true;
    TCustomObjs* objs = DBStructure->Objs.get();
    DBStructure->Clear();
    objs->ExtractFrom = efScript;
    Buffer.clear();
    Parser->MsgManager.Clear();
    objs->SetDatabaseType(DatabaseType);
    DoBeforeScriptsExtract();
    if (FileNames.empty()) {
        DoErrorMessage("ScriptFileName(s) is empty. (" + ClassName() + ") " + Name);
        return false;
    }
    for (const auto& name : FileNames) {
        bool loaded = false;
        Buffer.clear();
        // A handler replaces file access altogether, and name need not be a file then. It has to
        // set loaded, or the script counts as not loaded.
        if (OnLoadScript) {
            OnLoadScript(this, name, Buffer, loaded);
        } else {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(name, ec)) {
                DoErrorMessage("File not found: " + name);
                result = false;
                // The remaining files are still parsed, so one run reports their errors too, but
                // result never returns to true.
                continue;
            }
            std::ifstream in(name, std::ios::binary);
            if (in) {
                std::stringstream ss;
                ss << in.rdbuf();
                Buffer = SplitLines(ScriptFileText(ss.str()));
                loaded = true;
            } else {
                DoErrorMessage("Cannot read file: " + name);
            }
        }
        if (loaded) {
            Parser->ScriptFileName = name;
            Parser->ParseScript(Buffer, objs);
        } else {
            DoErrorMessage("Script not load: " + name);
        }
        // Messages are not cleared between files, so an error in one file also holds for those
        // after it.
        if (Parser->MsgManager.GetIsErr()) result = false;
    }
    // Linking waits for the last file, because an object may depend on one that a later file
    // creates.
    if (result) Parser->Link_Depend();
    return result;
}

// Works without FileNames, Buffer and OnLoadScript; ScriptFileName only tells the parser what the
// lines are called. A missing structure or parser gives false without a message here.
bool TCustomScriptExtract::ExtractDatabase(const TStrings& lines) {
    if (!DBStructure || !DBStructure->Objs || !Parser) return false;
    TCustomObjs* objs = DBStructure->Objs.get();
    DBStructure->Clear();
    objs->ExtractFrom = efScript;
    Parser->MsgManager.Clear();
    Parser->ScriptFileName = ScriptFileName;
    objs->SetDatabaseType(DatabaseType);
    DoBeforeScriptsExtract();
    Parser->ParseScript(lines, objs);
    if (Parser->MsgManager.GetIsErr()) return false;
    Parser->Link_Depend();
    return true;
}

}  // namespace qx::dbc
