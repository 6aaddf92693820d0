// What the thumbnail grid's paint and its check of changed cells both read
// of a photo and of the settings: one rule each, so that the check compares
// exactly what the paint draws (views/thumbview_cell.cpp,
// views/thumbview_paint.cpp, views/thumbview_repaint.cpp).
#pragma once

#include <wx/confbase.h>

#include <algorithm>

#include "catalogue/records.h"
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
