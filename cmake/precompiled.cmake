# Precompiled headers: the toolkit's headers (and, for the tests, GoogleTest's)
# are parsed once per build instead of once per source file, which on a
# build without a compiler cache (a fresh clone, CI) saves a good part of
# the compile time of the views, the application and every test.
#
# On by default, except with a compiler cache as the launcher (ccache): ccache
# hands every source that uses a precompiled header to the compiler uncached
# unless its sloppiness is set for them, and the cache already saves more
# than they would.  -DKIVORA_PCH=ON or OFF overrides either way.  A fresh
# build of everything with them takes about four fifths of the time.
#
# Each set of headers is compiled once by a host target of its own (an object
# library of one empty source that nothing links); the targets that use the
# set reuse the host's header (REUSE_FROM), so they must be compiled with its
# definitions: the toolkit's, and GoogleTest's for the test set.  The sets
# hold outside headers only, never one of ours, so a source of ours still
# has to include what it uses for a build without them (every build with
# ccache) to compile.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(kivora_pch_default OFF)
else()
  set(kivora_pch_default ON)
endif()
option(KIVORA_PCH "Precompile the toolkit's and GoogleTest's headers (default: on unless ccache launches the compiler)"
       ${kivora_pch_default})

set(kivora_pch_host_source ${PROJECT_BINARY_DIR}/kivora_pch_host.cpp)
file(CONFIGURE OUTPUT ${kivora_pch_host_source}
     CONTENT "// The host of a set of precompiled headers: compiled, never linked.\n")

# The standard headers nearly every source includes.
set(kivora_pch_std <algorithm> <functional> <map> <memory> <set> <string> <vector>)

# The toolkit's headers the windows of the views, the export and the
# application include most (wx/wx.h brings the common controls, dialogs,
# events, images, strings and logs).
set(kivora_pch_toolkit <wx/wx.h> <wx/filename.h> <wx/treectrl.h> <wx/listctrl.h> <wx/notebook.h>
    <wx/dir.h> <wx/config.h> <wx/ffile.h> <wx/evtloop.h> <wx/splitter.h> <wx/html/htmlwin.h>)

# kivora_pch_host(NAME HEADERS... LINK libraries...): defines the host NAME,
# compiled with what the libraries carry.
function(kivora_pch_host name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS;LINK")
  if(NOT KIVORA_PCH)
    return()
  endif()
  add_library(${name} OBJECT ${kivora_pch_host_source})
  target_link_libraries(${name} PRIVATE ${arg_LINK})
  target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
endfunction()

# kivora_pch_use(TARGET HOST): TARGET's C++ sources include HOST's headers
# first, precompiled.
function(kivora_pch_use target host)
  if(KIVORA_PCH)
    target_precompile_headers(${target} REUSE_FROM ${host})
  endif()
endfunction()

if(NOT KIVORA_HEADLESS)
  kivora_pch_host(kivora_pch_windows HEADERS ${kivora_pch_std} ${kivora_pch_toolkit} LINK kivora_toolkit_html)
endif()
