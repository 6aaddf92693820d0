#include "app/toolkitfit.h"

#include <gtk/gtk.h>

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/window.h>

wxSize ToolkitMinimumSize(wxWindow *window)
{
  GtkWidget *widget = window ? window->GetHandle() : nullptr;
  if (!widget)
    return wxDefaultSize;
  // wxWidgets keeps the window's current size as GTK's size request, which
  // GTK reports as the minimum; a request of 0 by 0 lets the widget's own
  // minimum show.  The request is put back at once.
  int requestWidth = -1, requestHeight = -1;
  gtk_widget_get_size_request(widget, &requestWidth, &requestHeight);
  gtk_widget_set_size_request(widget, 0, 0);
  int minWidth = 0, naturalWidth = 0, minHeight = 0, naturalHeight = 0;
  gtk_widget_get_preferred_width(widget, &minWidth, &naturalWidth);
  gtk_widget_get_preferred_height_for_width(widget, minWidth, &minHeight, &naturalHeight);
  gtk_widget_set_size_request(widget, requestWidth, requestHeight);
  return wxSize(minWidth, minHeight);
}

void AllowShrinkingToToolkitMinimum(wxWindow *window)
{
  const wxSize least = ToolkitMinimumSize(window);
  if (least != wxDefaultSize)
    window->SetMinSize(least);
}

int LeastColumnHeight(wxSizer *sizer)
{
  if (!sizer)
    return 0;
  int height = 0;
  for (wxSizerItem *item : sizer->GetChildren())
    if (item->IsShown()) {
      item->CalcMin(); // the minimum as the item's window or sizer has it now
      height += item->GetMinSizeWithBorder().GetHeight();
    }
  return height;
}

void EllipsizeCheckBoxLabel(wxCheckBox *box)
{
  GtkWidget *widget = box ? box->GetHandle() : nullptr;
  if (!widget || !GTK_IS_BIN(widget))
    return;
  GtkWidget *label = gtk_bin_get_child(GTK_BIN(widget));
  if (!label || !GTK_IS_LABEL(label))
    return;
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  AllowShrinkingToToolkitMinimum(box);
}

bool ToolkitAllocated(wxWindow *window)
{
  GtkWidget *widget = window ? window->GetHandle() : nullptr;
  if (!widget)
    return false;
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  return allocation.width > 1 || allocation.height > 1;
}
