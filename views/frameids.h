// MyFrameIds: the identifiers of the main window's controls and commands.
// The views find the main window's controls by them below the windows they
// are given and send its commands (the page-closing ones), so they live here,
// below the main window: a view includes this header, never the main
// window's.  MyFrame derives from MyFrameIds, so every identifier is also
// MyFrame::ID_... .
//
// They ascend in this order and are compile-time constants, so that any unit
// may use them in its own static event table whatever the order of static
// initialisation; the main window reserves their range with the toolkit
// (wxRegisterId), so that wxNewId never hands one of them out.  Each
// control's window name is its identifier's name.  ID_CLOSEME,
// ID_CLOSEALLEXCEPTME and ID_CLOSEALL are consecutive: one range entry of an
// event table catches exactly them.
#pragma once

struct MyFrameIds {
  static constexpr long ID_FIRST = 21000;
  static constexpr long ID_MENUEXIT = ID_FIRST + 0;
  static constexpr long ID_MENUSAVEFILTER = ID_FIRST + 1;
  static constexpr long ID_MENUSAVEDATA = ID_FIRST + 2;
  static constexpr long ID_MENUOPTIONS = ID_FIRST + 3;
  static constexpr long ID_MENUABOUT = ID_FIRST + 4;
  static constexpr long ID_SLIDERTHUMB = ID_FIRST + 5;
  static constexpr long ID_SLIDERDELAY = ID_FIRST + 6;
  static constexpr long ID_CLOSEME = ID_FIRST + 7;
  static constexpr long ID_CLOSEALLEXCEPTME = ID_FIRST + 8;
  static constexpr long ID_CLOSEALL = ID_FIRST + 9;
  static constexpr long ID_FULLSCREEN = ID_FIRST + 10;
  static constexpr long ID_BITMAPBUTTONFILE = ID_FIRST + 11;
  static constexpr long ID_STATICTEXT1 = ID_FIRST + 12;
  static constexpr long ID_TEXTCTRLQFIND = ID_FIRST + 13;
  static constexpr long ID_BITMAPBUTTONASSIGN = ID_FIRST + 14;
  static constexpr long ID_BITMAPBUTTONUNASSIGN = ID_FIRST + 15;
  static constexpr long ID_TREECTRLCAT = ID_FIRST + 16;
  static constexpr long ID_NOTEBOOKCAT = ID_FIRST + 17;
  static constexpr long ID_PANELTREECAT = ID_FIRST + 18;
  static constexpr long ID_PANELPREVIEW = ID_FIRST + 19;
  static constexpr long ID_STATICTEXT6 = ID_FIRST + 20;
  static constexpr long ID_BITMAPBUTTONADDCAT = ID_FIRST + 21;
  static constexpr long ID_BITMAPBUTTONREMOVECAT = ID_FIRST + 22;
  static constexpr long ID_LISTCTRLCAT = ID_FIRST + 23;
  static constexpr long ID_STATICTEXT8 = ID_FIRST + 24;
  static constexpr long ID_TEXTCTRLCOMMENT = ID_FIRST + 25;
  static constexpr long ID_PANELDETAILS = ID_FIRST + 26;
  static constexpr long ID_HTMLWINEXIF = ID_FIRST + 27;
  static constexpr long ID_STATICTEXTWITH = ID_FIRST + 28;
  static constexpr long ID_CHECKBOXWITHSHARED = ID_FIRST + 29;
  static constexpr long ID_BITMAPBUTTONADDFILTER = ID_FIRST + 30;
  static constexpr long ID_BITMAPBUTTONREMOVEFILTER = ID_FIRST + 31;
  static constexpr long ID_LISTCTRLWITH = ID_FIRST + 32;
  static constexpr long ID_STATICTEXTWITHOUT = ID_FIRST + 33;
  static constexpr long ID_CHECKBOXWITHOUTSHARED = ID_FIRST + 34;
  static constexpr long ID_BITMAPBUTTONADDEXCLUDE = ID_FIRST + 35;
  static constexpr long ID_BITMAPBUTTONREMOVEEXCLUDE = ID_FIRST + 36;
  static constexpr long ID_LISTCTRLWITHOUT = ID_FIRST + 37;
  static constexpr long ID_PANELFILTER = ID_FIRST + 38;
  static constexpr long ID_NOTEBOOKINFO = ID_FIRST + 39;
  static constexpr long ID_SPLITTERWINDOW1 = ID_FIRST + 40;
  static constexpr long ID_SCROLLWINTHUMBS = ID_FIRST + 41;
  static constexpr long ID_NOTEBOOKTHUMBS = ID_FIRST + 42;
  static constexpr long ID_SPLITTERWINDOW2 = ID_FIRST + 43;
  static constexpr long ID_LAST = ID_SPLITTERWINDOW2;
};
