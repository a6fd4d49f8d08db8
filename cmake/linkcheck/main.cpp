// SPDX-License-Identifier: GPL-3.0-or-later
// Links every object of one subsystem library against the libraries that
// subsystem may use and no others (src/CMakeLists.txt): nothing runs.
int main()
{
    return 0;
}
