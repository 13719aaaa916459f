#include "qxFbApi.h"

#include <ibase.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <string>

#include <langinfo.h>
#include <strings.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qx::fb::detail {

using namespace Firebird;

namespace {

// The embedded engine keeps its lock files in /tmp/firebird. When that folder exists
// but this user may not write there, a private lock folder keeps the engine usable.
void PrepareEngine() {
    if (std::getenv("FIREBIRD_LOCK")) return;
    const char* shared = "/tmp/firebird";
    if (::access(shared, F_OK) != 0 || ::access(shared, W_OK | X_OK) == 0) return;
    std::string own = std::string(shared) + "-" + std::to_string(::getuid());
    ::mkdir(own.c_str(), 0700);
    ::setenv("FIREBIRD_LOCK", own.c_str(), 0);
}

// The engine converts file names between UTF-8 and the character set of the process's
// LC_CTYPE locale, and names it cannot convert fail ("Cannot transliterate character").
// Every path in this system is UTF-8, so a process still in the "C" locale (or any
// other non-UTF-8 one) gets a UTF-8 LC_CTYPE; other categories stay as they are.
void UseUtf8FileNames() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0)) return;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"})
        if (std::setlocale(LC_CTYPE, name)) return;
}

}  // namespace

namespace {
std::atomic<bool> loaded{false};
}

IMaster* Master() {
    static IMaster* master = [] {
        PrepareEngine();
        UseUtf8FileNames();
        IMaster* m = fb_get_master_interface();
        loaded = true;
        return m;
    }();
    return master;
}

bool EngineLoaded() { return loaded; }

IUtil* Util() { return Master()->getUtilInterface(); }

IProvider* Provider() {
    static IProvider* provider = Master()->getDispatcher();
    return provider;
}

Status::Status() : status_(Master()->getStatus()), wrapper_(status_) {}
Status::~Status() { status_->dispose(); }

bool Status::Failed() const { return (status_->getState() & IStatus::STATE_ERRORS) != 0; }

std::string StatusText(IStatus* st) {
    char buf[4096];
    Util()->formatStatus(buf, sizeof buf, st);
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

void Status::Check(const std::string& context) {
    if (Failed()) Throw(context);
}

void Status::Throw(const std::string& context) {
    const intptr_t* errors = status_->getErrors();
    intptr_t gds = (errors && errors[0] == isc_arg_gds) ? errors[1] : 0;
    int sqlCode = errors ? static_cast<int>(isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(errors))) : 0;
    std::string text = StatusText(status_);
    wrapper_.clearException();
    throw FbError(context.empty() ? text : context + "\n" + text, sqlCode, gds);
}

Xpb::Xpb(unsigned kind) {
    Status st;
    b_ = Util()->getXpbBuilder(st.get(), kind, nullptr, 0);
    st.Check();
}
Xpb::~Xpb() { b_->dispose(); }
Xpb& Xpb::Tag(unsigned char tag) {
    Status st;
    b_->insertTag(st.get(), tag);
    st.Check();
    return *this;
}
Xpb& Xpb::Str(unsigned char tag, const std::string& v) {
    Status st;
    b_->insertString(st.get(), tag, v.c_str());
    st.Check();
    return *this;
}
Xpb& Xpb::Int(unsigned char tag, int v) {
    Status st;
    b_->insertInt(st.get(), tag, v);
    st.Check();
    return *this;
}
unsigned Xpb::Length() {
    Status st;
    return b_->getBufferLength(st.get());
}
const unsigned char* Xpb::Buffer() {
    Status st;
    return b_->getBuffer(st.get());
}

}  // namespace qx::fb::detail

namespace qx::fb {

std::string FbError::UserMessage() const {
    std::string m = what();
    if (gdsCode_ != isc_except) return m;
    // "...exception N\n-NAME\n-text\n-At procedure ..."
    size_t at = m.find("exception ");
    if (at == std::string::npos) return m;
    size_t nameLine = m.find("\n-", at);
    if (nameLine == std::string::npos) return m;
    size_t textLine = m.find("\n-", nameLine + 2);
    if (textLine == std::string::npos) return m;
    size_t end = m.find("\n-At ", textLine + 2);
    return m.substr(textLine + 2, end == std::string::npos ? std::string::npos : end - textLine - 2);
}

}  // namespace qx::fb
