// A folder's entries as one listing found them, handed to the work of the
// same moment that would list the folder again: the watcher lists a folder
// as it starts to watch it (catalogue/watch.h), and the folder's database
// read that follows in the same idle step asks which of its files are there
// and which temporary files a crashed run left in it.  Only a record of what
// was read: nothing here touches the disk.
#pragma once

#include <string>
#include <vector>

struct FolderListing {
  struct Entry {
    std::string name;   // as the file system has it
    unsigned char type; // the listing's dirent d_type; DT_UNKNOWN where the file system gives none
  };
  std::string folder;         // the folder listed: native, absolute
  std::vector<Entry> entries; // every entry but "." and "..", in the listing's order
};
