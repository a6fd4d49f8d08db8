#include "accessibility/logging.h"

Q_LOGGING_CATEGORY(lcAccessibility, "vek.accessibility")
