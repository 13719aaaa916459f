#include "qxBuildVersion.h"

QX_DEFINE_FILE_VERSION();
