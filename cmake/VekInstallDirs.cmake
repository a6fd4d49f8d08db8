# SPDX-License-Identifier: GPL-3.0-or-later
# Where an installation puts the program's files, relative to the prefix
# (cmake --install build --prefix P, or /usr in the Debian package):
#   P/bin/vek                       the program
#   P/share/vek/                    its data tree: config/, common/, finders/,
#                                   translations/, profils/, resources/
#   P/lib/vek/                      program modules (plugins) loaded at run time
#   P/share/applications/vek.desktop, P/share/icons/hicolor/*/apps/vek.*,
#   P/share/metainfo/<id>.metainfo.xml   desktop integration
# The program finds its data from its own folder (bin/../share/vek), so the
# tree can be moved as a whole.
set(VEK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vek)
set(VEK_INSTALL_PLUGINDIR lib/vek CACHE STRING "Folder of the program's modules, relative to the prefix")
# The same folder as seen from the program's: "../lib/vek".
file(RELATIVE_PATH VEK_PLUGINDIR_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${VEK_INSTALL_PLUGINDIR})
