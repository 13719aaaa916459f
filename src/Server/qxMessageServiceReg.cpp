// The server core's message service joins the program's services.
#include "qxServerMessageBroker.h"
#include "qxServerServices.h"

QX_REGISTER_SERVICE(qx::soMessageService, "qxMessageService", [] { return qx::MessageServiceRegistration(); });
