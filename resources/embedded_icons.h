// The icon sources compiled into the program: one SVG text per icon resource,
// generated at build time from resources/svg/*.svg by embed.cmake.  Only
// iconresources.cpp reads this table; everyone else asks it by name.
#pragma once

#include <stddef.h>

namespace kivora::resources {

struct EmbeddedIcon {
  const char *name; // the file's base name, in the case the file has ("ADD")
  const char *svg;  // the whole SVG document, zero-terminated
};

extern const EmbeddedIcon g_embeddedIcons[];
extern const size_t g_embeddedIconCount;

}  // namespace kivora::resources
