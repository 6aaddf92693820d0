// What the thumbnail grid's paint and its check of changed cells both read
// of a photo and of the settings: one rule each, so that the check compares
// exactly what the paint draws (views/thumbview_cell.cpp,
// views/thumbview_paint.cpp, views/thumbview_repaint.cpp).
#pragma once

#include <wx/confbase.h>

#include <algorithm>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "imaging/photoframe.h"
#include "settings/settings.h"

// The caption template `key` of the process-wide settings, or its default
// when there are none.
inline wxString ThumbCaptionTemplate(const settings::StringKey &key)
{
  const wxConfigBase *config = wxConfigBase::Get(false);
  return config ? settings::Read(*config, key) : settings::DefaultOf(key);
}

// Whether `photo` itself carries `category` (looked up by identity; an empty
// slot, null, is carried by nobody).
inline bool ThumbPhotoCarries(const MyKivoraItem *photo, const MyCategory *category)
{
  return category && std::find(photo->m_categories.begin(), photo->m_categories.end(), category) !=
                         photo->m_categories.end();
}

// The frame state of shown photo `index`, `photo`: PHOTOFRAME_CURRENT for the
// catalogue's current photo, else PHOTOFRAME_SELECTED when the shared
// selection holds it, else PHOTOFRAME_PLAIN.
inline int ThumbFrameState(const MyKivora &kivora, long long index, const MyKivoraItem *photo)
{
  if (index == kivora.m_currentPhoto)
    return PHOTOFRAME_CURRENT;
  return kivora.m_selectedPhotos.IndexOfPointer(const_cast<MyKivoraItem *>(photo)) >= 0 ? PHOTOFRAME_SELECTED
                                                                                       : PHOTOFRAME_PLAIN;
}

// Whether cells `cellHeight` pixels high show the two captions: only cells
// taller than 70 pixels (thumbnail size 65 and up) do.
inline bool ThumbCellsShowCaptions(int cellHeight) { return cellHeight > 70; }
