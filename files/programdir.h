// The program folder as the catalogue sees it.  Normally the folder of the
// running executable (GetProgramDir); tests point it at a folder of their own,
// because the executable's folder cannot be moved and a test must not write
// icons or settings beside its own binary.
#pragma once

#include <wx/string.h>

// The program folder without a trailing separator: the folder set by
// SetCatalogueProgramDir when one is set, else GetProgramDir().
wxString CatalogueProgramDir();

// Makes CatalogueProgramDir give `folder` from now on; an empty text goes back
// to the executable's folder.  For tests; the program never calls it.
void SetCatalogueProgramDir(const wxString &folder);
