#include "qxFbApi.h"

#include <ibase.h>

#include <cstdlib>
#include <mutex>

namespace qx::fb::detail {

using namespace Firebird;

IMaster* Master() {
    static IMaster* master = fb_get_master_interface();
    return master;
}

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

}  // namespace qx::fb::detail
