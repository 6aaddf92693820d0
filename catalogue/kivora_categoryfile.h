// The category file (kivora.ini, and kivoradef.ini in the same format): the
// bounds that its reader (MyKivora::LoadCategories) and its writer
// (MyKivora::SaveCategories), both in kivora_categoryfile.cpp, share.
//
// File format: UTF-8 (the reader takes a line that is not UTF-8 as
// Windows-1252), every line ended by CR LF: "<categories>", one key with its
// filter prefix per line in the tree's pre-order (a key that ends in white
// space with a '/' after it, KeyAsFileLine), "</categories>".
//
// The file is the user's whole tree, so it is read in full or not at all: a
// file beyond kMaxCategoryFileBytes or kMaxCategoryFileKeys is not read (like
// one that cannot be read, it is left as it is on disk and never replaced),
// and the writer never writes one.  A single key beyond kMaxCategoryKeyBytes
// or kMaxCategoryKeyLevels is damage or a hand edit, never the program's
// writing: the reader ignores that line and reads the rest, and the writer
// leaves such a category out (with those below it, whose keys hold its own).
#pragma once

#include <cstddef>
#include <cstdint>

// The longest key line taken, in bytes of UTF-8.  The longest keys the
// program makes are folder locations, which hold the folder's whole path:
// at most PATH_MAX (4096) bytes, with the kind, the filter prefix and the
// translated names of the locations root and "CDs" in front of it.  A key
// is made with the whole key of each of its parents, so a long and deep key
// costs the square of its length.
constexpr size_t kMaxCategoryKeyBytes = 8192;

// A key line with this many '/' or more is not taken.  A path of PATH_MAX
// bytes has at most 2048 levels, a folder location's key three more (the
// locations root, "CDs" and a medium).  Each level of a new key is one
// nested call of the category lookup (the main thread's stack of 8 MiB gave
// out near 10,000 levels, and every start crashed on the file).
constexpr size_t kMaxCategoryKeyLevels = 2560;

// The most keys a file may hold in its list.  Each new category is one
// insertion into the tree's pre-order list, so the time of a load grows
// with the square of the categories: 200,000 took seven seconds, a million
// three minutes at every start.
constexpr size_t kMaxCategoryFileKeys = 200000;

// The largest file read, in bytes: far above kMaxCategoryFileKeys keys of
// the usual length (a folder location's line takes some 100 bytes), so a
// picture or a sparse file of gigabytes saved under the name is not read
// to its end.
constexpr uint64_t kMaxCategoryFileBytes = uint64_t{64} << 20;
