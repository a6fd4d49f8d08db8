// SPDX-License-Identifier: GPL-3.0-or-later
// The helper of another test folder brings its includes of src/ along.
#include "../app/controllerfixture.h"
#include "actions/queue.h"
