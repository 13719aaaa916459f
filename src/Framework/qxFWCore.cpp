// The library's version mark.
#include "qxBuildVersion.h"

QX_DEFINE_FILE_VERSION();
