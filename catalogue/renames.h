// The count of category renames.  MyKivora::RenameCategory is the one place
// that changes a category's name (MyCategory::m_name) after its record was
// made, and it moves this count; a view that remembers the names it showed
// (the category tree's table of what it set on its items) need not read a
// record's name again while the count stands where it was when it last did.
//
// One count for the process, whichever catalogue renamed: a rename in
// another catalogue only makes such a view compare its names once more.  It
// grows by one a rename and wraps after 2^32 of them (a remembered count
// found equal by wrapping would need exactly that many renames between two
// looks).
#pragma once

// The renames so far, by every catalogue of the process.  Never fails.
unsigned CategoryRenames();
