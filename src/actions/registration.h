// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Registers every action type that menu and box files may name, in the fixed
// order of start-up.
void registerActionTypes();
