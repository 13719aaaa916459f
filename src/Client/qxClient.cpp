// qxClient: the client program.
#include "qxApplication.h"
#include "qxClientAppInit.h"

// Creates the application object first, because RunClient goes on to build widgets.
int main(int argc, char** argv) {
    qx::TqxApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);
    return qx::RunClient(argc > 0 ? argv[0] : "qxClient");
}
