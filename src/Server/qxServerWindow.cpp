/*
 * Copies the server object's post callback under its lock and calls it after releasing.
 */
#include "qxServerWindow.h"

#include "qxServerClasses.h"

namespace qx {

void PostServerMessage(int message) {
    std::function<void(int)> post;
    {
        std::lock_guard l(ServerObject());
        post = ServerObject().PostToMainForm;
    }
    if (post) post(message);
}

}  // namespace qx
