// A generated catalogue on disk for the benchmarks that settle or show a
// large one: folders of small EXIF photos, each folder with its database
// (`_kivora_/_kivora_.ini`) and a fresh thumbnail of every photo.
//
// Folder f is <root>/fNNN, photo i in it IMG_NNNN.jpg.  Every photo is one of
// twelve 32 x 24 JPEGs with an EXIF block (ten cameras, twelve dates of
// 2010).  Its record gives it "Places/Country CC/Town TTT" and "Films/Roll
// RRRR" (by its folder: 200 towns in 20 countries, one roll per folder) and,
// with `subjects` above zero, "Subjects/Group GG/Subject SSSS", one of
// `subjects` subjects in groups of 100, taken in turn across the whole
// catalogue.  Every thumbnail is the same JPEG of `thumbnailSize` (a 4:3
// picture of that width), written after its photo and dated a minute later,
// so it is fresh.
#pragma once

#include <wx/string.h>

namespace kivora::bench {

struct GeneratedCatalogue {
  wxString root;             // the folder that receives fNNN
  int folders = 500;
  int photosPerFolder = 200;
  int subjects = 0;          // 0: two categories per photo, no "Subjects"
  int thumbnailWidth = 24;   // 24 x 18 by default

  wxString FolderPath(int f) const { return root + wxString::Format("/f%03d", f); }
  static wxString PhotoName(int i) { return wxString::Format("IMG_%04d.jpg", i); }
  // Whether the last folder is there (a tree kept from an earlier run).
  bool Exists() const;
  // Writes every folder, photo, thumbnail and database; false when a file
  // could not be written.  Needs the toolkit's JPEG handler (wxInitAllImageHandlers).
  bool Generate() const;
};

}  // namespace kivora::bench
