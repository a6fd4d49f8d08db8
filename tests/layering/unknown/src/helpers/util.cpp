#include "helpers/util.h"
