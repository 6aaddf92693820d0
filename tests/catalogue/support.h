// Shared support for the catalogue's tests: the test main makes a stray
// toolkit assertion or error message a test failure (never a dialog), and
// initialises the toolkit headless (with GTK for the executables named
// *_gui_test, which CMake runs on an X server of their own).  Temporary
// folders and the file helpers come from tests/support.
#pragma once

#include <gtest/gtest.h>

#include "support/wxtest.h"

