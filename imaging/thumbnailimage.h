// Loading a thumbnail file into an image.  Thumbnails are JPEG files written
// by the catalogue, so they are decoded with libjpeg directly: the toolkit's
// generic load first asks every image handler whether it can read the file
// (a seek and a read each) and formats the handler's options into texts,
// which cost several times the decoding of a small picture.  Anything the
// direct decoder does not take (a BMP or PNG, a JPEG of unusual components,
// a file libjpeg stops on) goes to the toolkit's handlers of those formats,
// so the result is the toolkit's for each of them.  Files of other formats are not given
// to the toolkit: no thumbnail is made in them, and some of its readers
// crash on broken files.
#pragma once

#include <wx/string.h>

class wxImage;

// Loads the picture at `path` (a native path; a regular file, opened
// without waiting, a link followed) into `image`, replacing what it held.
// A JPEG of grey, YCbCr, RGB, CMYK or YCCK components is decoded as RGB
// with libjpeg's default settings, the same pixels as the toolkit's JPEG
// handler gives from the same library (CMYK converted as it converts it);
// the image then has no mask, no alpha and no handler options, and its
// type is wxBITMAP_TYPE_JPEG.  A JPEG the decoder declines, a BMP or a PNG
// is loaded by the toolkit's handler of its format; any other file fails,
// and so does a picture whose header claims more than 2^22 pixels
// (2048 x 2048) or a progressive JPEG of more than 500 scans, which no
// thumbnail is.  Messages and assertions of the
// toolkit's handlers are suppressed.  False when the picture could not be
// loaded; `image` is then not usable.
// A JPEG that libjpeg decodes with a warning (cut short, corrupt data) is
// loaded as the library delivers it, grey or garbled where its data is
// missing; `damaged`, when given, is then set (and cleared for any other
// result), so that the caller can make the thumbnail again rather than show
// it.  The toolkit's handlers tell of no such damage.
bool LoadThumbnailImage(const wxString &path, wxImage &image, bool *damaged = nullptr);

// LoadThumbnailImage on the open file `fd` (the caller's, left open, read
// from its start), for a thumbnail opened through its folder's descriptor:
// both readers read that file, so a link put in its place meanwhile is not
// followed.  False also for a negative `fd`.
bool LoadThumbnailImageFile(int fd, wxImage &image, bool *damaged = nullptr);
