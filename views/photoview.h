// MyPhotoView: the event handler of one photo page (a plain window named
// "panel" in the photo notebook).  The thumbnail grid creates it and pushes it
// onto the page window; the main window pops it and deletes it when it closes
// the page.  It must not outlive the catalogue.
//
// The page addresses its photo by index in MyKivora::m_shownPhotos, and keeps
// a copy of the photo's folder and file name beside every index it holds (the
// shown photo and the three cache slots), because the shown list may shift
// under it: the grid, another page or the catalogue's idle work remove, add
// and rename photos without rebuilding the list.  Every entry point that acts
// on indices first brings them in line with the list (SyncWithShownList), so
// the page never reads past the end of the list and never acts on a photo
// that merely took its photo's place.  Split by topic: photoview.cpp
// (construction), photoview_show.cpp (ShowPhoto, title, neighbours, focus),
// photoview_cache.cpp (the cache slots, idle preloading, the list's changes),
// photoview_paint.cpp (painting, captions, the countdown),
// photoview_zoom.cpp (zoom, scroll bars, size, wheel), photoview_input.cpp
// (keys, mouse, the context menu, closing) and photoview_commands.cpp (the
// commands, transforms, delete and the slide show).
#pragma once

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/photoimage.h"

class MyKivora;
struct TransformMenuIds;
class wxWindow;
class wxDC;
class wxEraseEvent;
class wxFocusEvent;
class wxIdleEvent;
class wxKeyEvent;
class wxMenu;
class wxMouseEvent;
class wxPaintEvent;
class wxScrollWinEvent;
class wxSizeEvent;

class MyPhotoView : public wxEvtHandler {
 public:
  // Keeps both pointers (not owned), starts with no photo (the end position),
  // empty cache slots and a stopped slide-show timer owned by this handler
  // with ID_TIMER; makes the 1-by-1 back buffer, gives `window` the grey
  // background (211,211,211) and the page's accelerator table, and copies the
  // catalogue's filter version.  Loads nothing; touches no notebook.
  MyPhotoView(MyKivora *kivora, wxWindow *window);
  // Releases the buffer, stops and releases the timer, frees the three cached
  // images.  Touches neither the catalogue nor the page window, and does not
  // pop itself: whoever deletes it has popped it first.
  ~MyPhotoView() override;
  MyPhotoView(const MyPhotoView &) = delete;
  MyPhotoView &operator=(const MyPhotoView &) = delete;

  // Makes shown photo `n` the page's photo, or the end position for -1 (an
  // empty grey page titled "<end>").  The same index as now does nothing, not
  // even a title change.  Otherwise the photo comes from the cache slot that
  // holds it (nothing is decoded; a slot loaded before the catalogue learnt
  // that the photo's file changed does not count) or goes into the shown
  // slot, which is reused in place; the tab gets the photo's file name
  // ("<end>" translated on the end position) and MyKivora::m_currentPhoto
  // becomes `n`.
  // The photo's file is decoded at once only on a page the user is looking
  // at: in front in its notebook, and painted or idle there since it was
  // opened.  A page behind others (each of the pages "&Open\tEnter" adds
  // is in front only until the next one is added; a slide show left
  // running behind another tab) only records the photo, unfitted, and
  // decodes it when it comes in front: its first paint, its first idle
  // event in front, or a command that needs the picture (ReadShown).  A
  // running slide-show timer is restarted after a decode, so the next tick
  // comes a full period after a slow load.  Neither fits nor repaints:
  // callers reset the zoom and refresh as they need.
  // Callers pass -1 or an index of the shown list as it is now; the page
  // first follows any change of the list (SyncWithShownList), and an `n`
  // outside the list (which no caller should pass) is taken as -1 rather
  // than read past the list's end.  A missing or undecodable file is no
  // failure of the call: its slot records the photo with an empty image, so
  // the file is not tried again while the slot holds it, and the page shows
  // no picture under the photo's name.  Nothing is reported to the user.
  void ShowPhoto(int n);

  // The position of the page window among the pages of its parent notebook
  // (by identity, first to last); -1 when its parent is no notebook or does
  // not hold it.
  int GetPageIndex() const;

  // The neighbours of the shown photo in the shown list: the next one after
  // m_index (from the end position the first photo; after the last photo the
  // end position, -1), and the previous one (from the end position the last
  // photo; before the first photo the end position).  While the slide-show
  // timer runs with m_slideSelectedOnly set, only photos of
  // MyKivora::m_selectedPhotos count: the first selected one after m_index,
  // the last selected one before it, -1 when there is none; from the end
  // position the previous one is then the last selected photo too (the plain
  // rule would give the last photo, which need not be selected).  Always -1
  // or a valid index of the list as it is now, also when m_index has not yet
  // followed a change of the list (entry points sync first).
  int GetNextIndex() const;
  int GetPrevIndex() const;

  // Brings the page in line with the catalogue's shown list, and is called
  // first by every entry point that acts on indices (ShowPhoto, the idle and
  // focus handlers, and the page's commands).  In this order:
  // - MyKivora::m_filterVersion moved (the list was rebuilt, or the category
  //   styles changed): the page goes to the end position ("<end>", current
  //   photo -1) with all three slots emptied, and is refreshed.  The user
  //   asked for a new list, so the page starts over from its ends (next is
  //   its first photo, previous its last) rather than looking for its photo
  //   in it.
  // - Otherwise, when MyKivora::m_viewVersion or the list's length moved (a
  //   photo removed, renamed or added without a rebuild): every slot finds
  //   its photo again by its folder and file name (binary search in the
  //   list's order) and takes the photo's new index; a slot whose photo has
  //   left the list is emptied.  A page whose own photo left goes to the end
  //   position ("<end>", refreshed) and keeps MyKivora::m_currentPhoto as the
  //   catalogue left it (the catalogue already moved it or made it -1),
  //   unless its slide show runs: that goes on with the photo after the one
  //   that left (SlideOnPast).  A page whose photo only moved keeps showing
  //   it, title unchanged.  A photo renamed on disk counts as gone: the page
  //   cannot tell a renamed record from a new one.
  // True when the page changed (it moved to the end position or emptied a
  // slot); a mere renumbering is false.  A page's own change of the list
  // (its delete command) is followed through this too, never by adjusting
  // indices by hand.
  bool SyncWithShownList();

  // One step per idle event: SyncWithShownList (a rebuilt list sends the
  // page to "<end>" and asks for another idle event), else the pictures
  // whose files changed (DropChangedPictures: the shown one decoded again
  // and fitted).  Then, only on the page in front: the shown photo decoded
  // when it is not yet (ReadShown), else one preloading step: the next
  // neighbour into slot (m_slot + 1) mod 3, else the previous one into
  // (m_slot + 2) mod 3, at most one file per event.  Asks for further idle
  // events only while something is still to be read; a page behind others
  // reads nothing.
  void OnIdle(wxIdleEvent &event);
  // Makes the page's photo the catalogue's current photo (-1 on the end
  // position).  The event is not skipped.
  void OnSetFocus(wxFocusEvent &event);

  // Painting, zoom and scrolling (photoview_paint.cpp, photoview_zoom.cpp).
  //
  // A W by H picture (its own size, PictureSize) is shown at W / z by H / z
  // screen pixels for the divisor z = m_zoom, with margins of m_marginX and
  // m_marginY picture pixels on each side; the page window's own scroll bars
  // span (W + 2 margin) / z and their positions are screen pixels.  Picture
  // pixel (px, py) is at client ((px + m_marginX) / z - sx, (py + m_marginY)
  // / z - sy).
  //
  // Sets the divisor (zoom <= 0 fits: the smallest divisor above the
  // picture's ratio to the page; at most one step beyond that when zooming
  // out, at least 1 when zooming in) keeping the picture point under the
  // client point (x, y) in place (x or y < 0: the client centre), and sets
  // both scroll bars.  When the whole picture fits with room in both
  // directions it is centred and the request counts as a fit (scrolled to
  // 0, 0); otherwise the margins stay what they were.  0 when something
  // changed or no picture is loaded (nothing changes then); -1 when
  // divisor and margins stayed or the page has no client area (a page never
  // fitted stays unfitted until it has one).  Callers refresh on 0.
  int SetZoom(int zoom, int x, int y);
  // Paints the update area through the back buffer: the grey ground, and on
  // a page with a loaded picture (fitted first when it never was) the
  // visible part of the picture alone scaled to the screen, its frame and
  // its four captions ("PhotoView/UpLeft" ... read at every paint); while
  // the slide show runs, the countdown in the top right corner.  Nothing but
  // the grey ground on the end position or without a picture.
  void OnPaint(wxPaintEvent &event);
  // Shows the slide-show countdown (m_slideRemaining as "4.0s") in its box
  // at the top right corner.  On GTK 3 nothing can draw on a window outside
  // its paint, so this refreshes the box's rectangle and the paint draws
  // the countdown into the back buffer while the timer runs; the countdown
  // is on the screen once the paint has run.
  void DrawOverlay();
  // The countdown's text for `remaining` milliseconds: whole seconds and
  // tenths, "4.0s" (translated: "4,0s" in German).
  static wxString CountdownText(int remaining);
  // Keeps the buffer at the client size and, with a picture, the scroll
  // bars' thumbs and ranges in step; refreshes.  Not skipped.
  void OnSize(wxSizeEvent &event);
  // Does nothing: the paint covers every pixel of the update area.
  void OnEraseBackground(wxEraseEvent &event);
  // The eight scroll-window events: lines of 16 pixels, pages of 4/5 of
  // the client width or height, the others to the event's position; then a
  // refresh.  Skipped.
  void OnScroll(wxScrollWinEvent &event);
  // The arrow-key accelerators (ID_KEYUP ... ID_KEYRIGHT): a scroll by one
  // line through OnScroll.
  void OnMenuArrow(wxCommandEvent &event);
  // Forward zooms in, backward (or no rotation) zooms out, around the mouse;
  // on the end position nothing, and the event is skipped.
  void OnMouseWheel(wxMouseEvent &event);

  // Keys, mouse, context menu, commands and the slide show
  // (photoview_input.cpp, photoview_commands.cpp).
  //
  // Esc without Ctrl and Alt (Shift may be held) closes the page; the
  // keypad's "+", "-" and "*" without Ctrl and Alt zoom as the table's
  // keys do.  These are not skipped.  Any other key is skipped, so that the
  // toolkit makes its character event (OnChar): the accelerator table
  // matches "+" and "*" only where the layout types them without Shift.
  void OnKeyDown(wxKeyEvent &event);
  // The characters "+", "-" and "*" typed without Ctrl and Alt, by
  // whatever keys the layout types them with (Shift+= and Shift+8 on a US
  // keyboard, Shift++ on a German one), give the zoom steps of the table's
  // keys; any other character does nothing.  Not skipped.
  void OnChar(wxKeyEvent &event);
  // A left double click asks to close the page; the release of its second
  // click closes it.  Neither is skipped.
  void OnLeftDClick(wxMouseEvent &event);
  void OnLeftUp(wxMouseEvent &event);
  // Pops up the context menu (MakeContextMenu) at the mouse position.
  void OnRightUp(wxMouseEvent &event);
  // The context menu as the page shows it now, titled with the shown
  // photo's file name ("<none>" on the end position), with its items
  // enabled and the slide show's ticked as the page's state says: a paging
  // item only when its command would move the page (none on an empty list),
  // the slide show while a photo is shown or the show runs, the zoom with a
  // decoded picture, transforms and delete with a photo.  The caller owns
  // it.  Apart from the popup, tests look at it.
  wxMenu *MakeContextMenu();
  // The commands ID_TRANSFORMS ... ID_END: zoom steps, slide show, delete
  // (after a question), the seven transforms, paging.  Commands that need a
  // photo do nothing on the end position.
  void OnMenu(wxCommandEvent &event);
  // Stores the mode and, with a photo shown, starts the one-second timer
  // with the catalogue's slide delay to count down, and shows the
  // countdown.  On the end position it only stores the mode.
  void StartSlideShow(bool selectedOnly);
  // One tick: counts down by a second; at 0 shows the next photo (fitted),
  // with a fresh count, or on "<end>" stops the slide show.
  void OnTimer(wxTimerEvent &event);

  // The close request: asks the page's top-level window to close the
  // current page by posting MyFrame::ID_CLOSEME to it.  Posted, not sent:
  // the main window deletes this handler and its window, which must not
  // happen while one of the handler's own functions (or a popup menu of
  // the page) is still on the stack; the main window closes the page as
  // soon as the event loop runs again.
  void RequestClose();
  // The main window's close commands coming from the context menu (they
  // pass this handler on their way up): posted to the main window, never
  // handled while the popup is open.
  void OnCloseCommand(wxCommandEvent &event);

  // The part of the zoom rule that needs no window, for SetZoom and its
  // tests: the state before, and what a request makes of it.
  struct ZoomState {
    int zoom = -1;     // divisor; -1 not fitted
    int marginX = 0;   // picture pixels
    int marginY = 0;
    int scrollX = 0;   // scroll positions, screen pixels
    int scrollY = 0;
    int rangeX = 0;    // scroll ranges, screen pixels
    int rangeY = 0;
  };
  // SetZoom's rule for a `picture` in a `client` area from `before`
  // (zoom, margins and scroll positions): writes the new state, with the
  // scroll positions kept within 0 and range - client (as the scroll bars
  // keep them) into `after` and returns 0, or returns -1 with `after` a
  // copy of `before` when nothing changed or the client area is empty.
  static int ComputeZoom(const wxSize &picture, const wxSize &client, const ZoomState &before, int zoom, int x,
                         int y, ZoomState *after);
  // The caption font's size for a picture shown `shownHeight` pixels high:
  // 10 points from 140 pixels up, else shownHeight / 14; 0 (no captions)
  // below 14 pixels, where the toolkit has no font.
  static int CaptionPointSize(int shownHeight);
  // The corners of the captions, in drawing order.
  enum CaptionCorner { UPPER_LEFT, UPPER_RIGHT, LOWER_LEFT, LOWER_RIGHT };
  // Where the caption of `corner` is drawn for a picture framed at `frame`
  // (fx, fy, dw, dh) with a text of `extent` (tw, th), and at which angle
  // (0, or 90 for a picture higher than wide, whose captions run upward
  // along its left and right sides).
  static wxPoint CaptionAnchor(CaptionCorner corner, const wxRect &frame, const wxSize &extent, int *angle);

  // Identifiers, ascending in this order; allocated once at start-up.
  static const long ID_TIMER;
  static const long ID_TRANSFORMS;
  static const long ID_ROTATELEFT;
  static const long ID_ROTATERIGHT;
  static const long ID_ROTATE180;
  static const long ID_FLIPH;
  static const long ID_FLIPV;
  static const long ID_TRANSPOSE;
  static const long ID_TRANSVERSE;
  // The seven transform identifiers above, for the shared Transforms
  // submenu and its commands (views/photofiles.h).
  static TransformMenuIds TransformIds();
  static const long ID_DELETE;
  static const long ID_SLIDESHOW;
  static const long ID_ZOOMIN;
  static const long ID_ZOOMOUT;
  static const long ID_ZOOMRESET;
  static const long ID_NEXT;
  static const long ID_PREV;
  static const long ID_PAGEDOWN;
  static const long ID_PAGEUP;
  static const long ID_HOME;
  static const long ID_END;
  static const long ID_KEYUP;
  static const long ID_KEYDOWN;
  static const long ID_KEYLEFT;
  static const long ID_KEYRIGHT;

  bool m_slideSelectedOnly = false; // slide show visits selected photos only
  bool m_closePending = false;      // close at the next left-button release
  int m_zoom = -1;                  // divisor >= 1; -1: not fitted yet
  int m_slideRemaining = -1;        // ms until the next slide
  int m_filterVersion = -1;         // MyKivora::m_filterVersion last seen
  int m_index = -1;                 // shown-list index; -1: end position
  int m_slot = 0;                   // cache slot of the shown photo, 0..2
  int m_slotIndex[3] = {-1, -1, -1}; // shown-list index per slot, -1 empty
  wxImage m_images[3];              // decoded pictures of the slots; owned
  wxImage *m_image;                 // always &m_images[m_slot]
  int m_marginX = 0;                // picture pixels
  int m_marginY = 0;
  MyKivora *m_kivora;               // not owned
  wxWindow *m_window;               // the page window "panel"; not owned
  wxTimer m_timer;                  // slide-show timer; owned
  wxBitmap m_buffer;                // back buffer of the client size

  // How many pages may hold decoded pictures and a back buffer of their
  // size at once: the page in front and the pages shown most recently
  // before it.  A page that is shown (painted, or reading a picture) becomes
  // the most recent; when that makes one page too many, the least recent
  // drops its pictures and buffer (DropPictures) and reads its photo again
  // when it comes back in front, at the zoom it had.  Eight pages let the
  // user switch among a handful of open photos (shots of one scene compared
  // tab by tab) without waiting for a decoding.  Each page holds at most
  // three pictures at the reduction its fitted size allows (an 8-megapixel
  // photo on a 1200 by 900 page at 1/2: 6 MB each) and a 4 MB buffer, so all
  // pages together hold about 180 MB however many are open; without a bound
  // each of 10,000 pages opened at once kept its own for good.
  static constexpr int kPagesWithPictures = 8;
  // The pages that hold at least one decoded picture now, in the whole
  // program (every notebook's pages together); for tests and benches.
  static int PagesHoldingPictures();
  // Whether any of the page's three slots holds a decoded picture.
  bool HoldsPictures() const;
  // Whether the page holds a decoded picture or a back buffer of its client
  // size: what kPagesWithPictures bounds.
  bool HoldsMemory() const;
  // Whether the page is the selected page of its notebook (a page outside
  // any notebook counts as in front).
  bool InFront() const;
  // Decodes the shown photo when the page has recorded it without reading
  // its file (ShowPhoto behind other pages, or DropPictures): at the fit's
  // reduction, or, after DropPictures, at the reduction the zoom it kept
  // needs, with the scroll bars set again for the page's present size.
  // Marks the page as looked at (ShowPhoto then decodes at once while it
  // stays in front).  True when a file was read.  Commands that need the
  // picture call it first; so do the paint and, in front, SetZoom and the
  // idle handler.
  bool ReadShown();

  // The shown picture's own size in pixels (the decoded image may be a
  // reduction of it); 0 by 0 without a picture.  Zoom, margins and scroll
  // positions are in these pixels.
  wxSize PictureSize() const;
  // The reduction the shown slot's image holds its picture at: 1, 2, 4 or 8.
  int PictureReduction() const;

 private:
  // The file of a photo as the page remembers it: enough to find the photo
  // again in the shown list after the list shifted (CompareItemsByName:
  // only the record of exactly this folder and name compares equal).  The
  // page never keeps a record pointer across a change of the list, since
  // the record may be deleted and its address reused by another photo.
  struct PhotoKey {
    wxString folder;
    wxString name;
  };

  // Processes the menu command `command` as the page's own, as if the
  // accelerator table had given it.
  void SendCommand(long command);
  // Empties slot `k`: its image released, its index -1.
  void EmptySlot(int k);
  // Empties slot `k` and, for n >= 0, records shown photo n in it (index and
  // key) without reading its file: ReadShown or LoadSlot reads it.
  void AssignSlot(int k, int n);
  // Empties slot `k` and, for n >= 0, makes it hold shown photo n: decodes
  // the photo's file (folder and name joined as a native path) when it
  // exists, and records n and its key also when the file was missing or
  // could not be decoded.  For n < 0 the slot stays empty.  True when a
  // file was read (whether or not it decoded).
  // A JPEG is decoded at the strongest of libjpeg's reductions (1/2, 1/4,
  // 1/8) that the page's fitted divisor at its present client size allows
  // (LoadPhotoImage): every pixel a fitted paint draws is still there, and
  // a large picture decodes several times faster.  A zoom or a larger page
  // that needs more detail decodes the shown photo again (RefineShown).
  // `divisor` > 0 asks for a reduction not above it instead of the fit's.
  bool LoadSlot(int k, int n, int divisor = -1);
  // When the shown slot holds its picture at a reduction stronger than the
  // divisor m_zoom now shows it at, decodes it again at the reduction that
  // divisor allows (at most three times from 1/8 to full size).  The slot
  // keeps its photo; a file gone since leaves it without a picture.  True
  // when it decoded.
  bool RefineShown();
  // The client size the page has, or will have once the notebook has laid
  // it out (a page just added is tiny until then): the decoding's guess of
  // the fitted size.
  wxSize ExpectedClientSize() const;

  // Paging to shown photo t (-1 the end position): ShowPhoto, fit, refresh;
  // nothing when t is shown already.
  void PageTo(int t);
  // The transform `code` (JpegTransformCode) of the shown photo's file in
  // place, then the photo decoded again and fitted; a file left unchanged
  // (missing, read-only, not a JPEG the transform takes) shows an "Error"
  // box naming it (TransformPhotoFiles, views/photofiles.h, shared with the
  // grid).
  void TransformShown(int code);
  // The question, then the deletion of the shown photo's file and record
  // (DeletePhotoFiles, views/photofiles.h, shared with the grid): a file
  // that cannot be removed keeps its record and the page its photo, and an
  // "Error" box names it.  A running slide show pauses while the question
  // is open.
  void DeleteShown();
  // The running slide show's photo `gone` left the shown list (deleted or
  // renamed by the grid, another page or another program; the page has
  // gone to its end position): the show goes on at once, with a fresh
  // count, with the photo that would come next after where `gone` stood
  // (the next selected one in a show of the selection), fitted; with none
  // left it ends there, on "<end>", as a tick that reaches the end ends it.
  // Without this the countdown ran on over "<end>" and the show started
  // over from the first photo.
  void SlideOnPast(const PhotoKey &gone);
  // After the delete question: the slide show that ran before it (`sliding`)
  // goes on with the count it had, unless the page is at its end position.
  void ResumeSlideShow(bool sliding);
  // Draws the countdown box and text with `dc` (the back buffer's).
  void DrawCountdown(wxDC &dc);
  // The countdown box's rectangle in client coordinates.
  wxRect CountdownRect();

  // Whether slot `k` holds a picture decoded before the catalogue learnt
  // that its photo's file changed (MyKivoraItem::m_pictureStamp moved: a
  // transform from the grid or another page, a file replaced on disk).  The
  // slot's index must be valid in the shown list (SyncWithShownList first).
  bool PictureChanged(int k) const;
  // Drops every cached picture whose photo's file changed: a neighbour's
  // slot is emptied for the preloader, and the shown photo is decoded again
  // at once, fitted and repainted (its new picture may have other sides).
  // True when it did anything.
  bool DropChangedPictures();

  // Releases every decoded picture of the page and its back buffer (the
  // budget of kPagesWithPictures went to pages shown since): the
  // neighbours' slots are emptied, the shown slot keeps its photo unread
  // (ReadShown reads it at the divisor the page shows it at now), the buffer
  // shrinks to 1 by 1 (the next paint makes it again).  Zoom, margins and
  // scroll positions stay.
  void DropPictures();
  // Makes the page the most recently shown of those that hold pictures and
  // has the least recent beyond kPagesWithPictures drop theirs (never this
  // page).  Called after every decoding and every paint.
  void NoteShown();
  // The scroll bars' thumbs and ranges for the client size and the zoom now,
  // the positions kept (the scroll bars clamp them).
  void SetScrollRanges();
  // The pages holding pictures, the most recently shown first (GUI thread
  // only; a page leaves the list when it is deleted).
  static std::vector<MyPhotoView *> &PagesWithPictures();

  // The index of `key` in the shown list, -1 when the list does not hold it.
  int FindShown(const PhotoKey &key) const;
  // Titles the page's tab for m_index: the photo's file name, or "<end>".
  void SetTitle();

  PhotoKey m_slotKey[3];       // the photo of each slot with m_slotIndex >= 0
  PhotoImageInfo m_slotInfo[3]; // own size and reduction of each slot's image
  uint64_t m_slotStamp[3] = {}; // the photo's picture stamp when its slot was loaded
  bool m_slotUnread[3] = {};   // the slot holds its photo but has not read its file
  int m_readDivisor = -1;      // the zoom kept by DropPictures for ReadShown; -1 the fit
  bool m_seen = false;         // painted or idle in front since it was opened
  int m_viewVersion;           // MyKivora::m_viewVersion last seen
  bool m_closeRequested = false; // the close is posted; the page is going
  size_t m_shownCount;         // length of MyKivora::m_shownPhotos last seen

  // The captions of the last paint of the whole page, corner by corner
  // (CaptionCorner), which the screen shows; m_captionsPainted is false
  // when it drew none (no picture, too small a picture).  A paint of a part
  // of the page changes neither, nor the two counters below.
  std::array<wxString, 4> m_paintedCaptions;
  bool m_captionsPainted = false;
  int m_captionsDataVersion = -1; // MyKivora::m_dataVersion at the last look at them
  unsigned m_captionsRenames = 0;  // CategoryRenames() then (catalogue/renames.h)
  // The four caption templates of the photo pages, from the configuration.
  static std::array<wxString, 4> ReadCaptionTemplates();
  // The shown photo's captions as `templates` give them now (m_index >= 0).
  std::array<wxString, 4> ExpandCaptions(const std::array<wxString, 4> &templates) const;
  // Whether the captions painted last are no longer those of the shown
  // photo: a category given to it, taken from it or renamed since, which no
  // paint follows by itself.  Looks only when the catalogue's data version
  // or its count of renames moved; takes both.
  bool CaptionsChanged();

  wxDECLARE_EVENT_TABLE();
};
