// SPDX-License-Identifier: GPL-3.0-or-later
// The compiled-in images; their data is generated at build time.
namespace vekimages {
int anchor = 0;
}
