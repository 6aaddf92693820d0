// The category tree's tests: a real catalogue over a program folder of its
// own, the panel of the main window with the controls the tree handler looks
// up (the category tree control the main window makes, inside a notebook)
// and the handler pushed onto the panel as the main window pushes it, both
// built by support/treepanel.h, and the tree/list invariant that every test
// checks after each command and idle pass.
#pragma once

#include "support/gui.h"
#include "support/treepanel.h"

#include <set>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <memory>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "catalogue/styles.h"
#include "files/programdir.h"
#include "views/frameids.h"
#include "views/treecat.h"
#include "views/treecat_ctrl.h"
#include "catalogue/support_invariants.h"

namespace kivora::test {

// The tree control's items against the catalogue's category list:
// - every item below the hidden root carries a record, and the record knows
//   that item; no record is on two items; every record that names an item is
//   in the catalogue and its item is in the tree;
// - an item's parent item is the item of the record's parent (the hidden root
//   for a top category);
// - the pre-order of the items is a subsequence of m_categories, and, when
//   `synced` (after an idle pass with an empty find text), equal to it, with
//   every item's label, text colour, background colour, boldness and image
//   those of its record's counts, style and icon;
// - on the category tree's own control, every item that is shown (its
//   ancestors expanded) has its label written, not pending: what the control
//   draws is what GetItemText gives.
inline ::testing::AssertionResult TreeMatchesList(const wxTreeCtrl &tree, const MyKivora &kivora,
                                                  bool synced = true)
{
  std::vector<MyCategory *> order;
  std::set<const MyCategory *> seen;
  wxString problems;
  const wxTreeItemId root = tree.GetRootItem();
  if (!root.IsOk())
    return kivora.m_categories.empty() ? ::testing::AssertionSuccess()
                                       : ::testing::AssertionFailure() << "the tree has no root";
  if (tree.GetItemData(root))
    problems << "the hidden root carries a record\n";

  const auto *own = dynamic_cast<const MyTreeCtrlCat *>(&tree);
  // `shown`: every item down to `parent` expanded (the hidden root counts).
  std::function<void(const wxTreeItemId &, bool)> walk = [&](const wxTreeItemId &parent, bool shown) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree.GetFirstChild(parent, cookie); item.IsOk();
         item = tree.GetNextChild(parent, cookie)) {
      auto *record = static_cast<MyCategory *>(tree.GetItemData(item));
      if (!record) {
        problems << "item '" << tree.GetItemText(item) << "' has no record\n";
      } else {
        if (record->GetId() != item)
          problems << "record " << record->GetPath() << " does not know its item\n";
        if (!seen.insert(record).second)
          problems << "record " << record->GetPath() << " is on two items\n";
        const wxTreeItemId expectedParent = record->m_parent ? record->m_parent->GetId() : root;
        if (expectedParent != parent)
          problems << "item of " << record->GetPath() << " is not below its parent's item\n";
        order.push_back(record);
        if (synced) {
          const CategoryStyle &style = kivora.m_styles[TreeCatStyle(record->m_flags)];
          if (tree.GetItemText(item) != TreeCatLabel(*record))
            problems << "item '" << tree.GetItemText(item) << "' should read '" << TreeCatLabel(*record)
                     << "'\n";
          if (tree.GetItemTextColour(item) != style.m_foreground ||
              tree.GetItemBackgroundColour(item) != style.m_background || tree.IsBold(item) != style.m_bold)
            problems << "item '" << tree.GetItemText(item) << "' is not in its style\n";
          if (tree.GetItemImage(item) != record->m_icon)
            problems << "item '" << tree.GetItemText(item) << "' has image " << tree.GetItemImage(item)
                     << ", its icon is " << record->m_icon << "\n";
        }
      }
      if (own && shown && own->wxTreeCtrl::GetItemText(item) != tree.GetItemText(item))
        problems << "shown item '" << tree.GetItemText(item) << "' still draws '"
                 << own->wxTreeCtrl::GetItemText(item) << "'\n";
      walk(item, shown && tree.IsExpanded(item));
    }
  };
  walk(root, true);

  for (const MyCategory *category : kivora.m_categories)
    if (category->GetId().IsOk() && !seen.count(category))
      problems << "record " << category->GetPath() << " names an item the tree does not show\n";
  if (synced) {
    if (order != kivora.m_categories)
      problems << "the items' pre-order (" << order.size() << ") differs from the category list ("
               << kivora.m_categories.size() << ")\n";
  } else {
    size_t at = 0;
    for (const MyCategory *category : order) {
      while (at < kivora.m_categories.size() && kivora.m_categories[at] != category)
        ++at;
      if (at == kivora.m_categories.size()) {
        problems << "the items' pre-order is not the list's order at " << category->GetPath() << "\n";
        break;
      }
      ++at;
    }
  }
  if (problems.empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << problems.utf8_string();
}

class TreeCatTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ResetConfig();
    SetCatalogueProgramDir(m_programDir.Path());
    m_kivora = std::make_unique<MyKivora>();
    // Six styles that differ in every part, so each rule shows.
    for (int i = 0; i < STYLE_COUNT; ++i) {
      m_kivora->m_styles[i].m_foreground = wxColour(10 + i, 20 + i, 30 + i);
      m_kivora->m_styles[i].m_background = wxColour(200 + i, 210 + i, 220 + i);
      m_kivora->m_styles[i].m_bold = i % 2 == 0;
    }
    m_frame = new wxFrame(nullptr, wxID_ANY, "tree", wxDefaultPosition, wxSize(400, 600));
    const TreePanel built = BuildTreePanel(m_frame, m_kivora.get());
    m_panel = built.panel;
    m_qfind = built.find;
    m_assign = built.assign;
    m_unassign = built.unassign;
    m_tree = built.tree;
    m_treeCat = built.treeCat;
  }

  void TearDown() override
  {
    if (m_treeCat) {
      m_panel->PopEventHandler(false);
      delete m_treeCat;
      m_treeCat = nullptr;
    }
    m_frame->Destroy();
    wxWeakRef<wxWindow> ref(m_frame);
    EXPECT_TRUE(PumpUntil([&] { return !ref; }));
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    m_kivora.reset();
    SetCatalogueProgramDir(wxString());
  }

  // One idle event of the panel, through the pushed handler.
  void Idle()
  {
    wxIdleEvent idle;
    idle.SetEventObject(m_panel);
    m_panel->GetEventHandler()->ProcessEvent(idle);
  }

  // The category of `key`, made when missing.
  MyCategory *Add(const wxString &key)
  {
    const int index = m_kivora->FindOrAddCategory(key, false, nullptr);
    return index < 0 ? nullptr : m_kivora->m_sortedCategories[static_cast<size_t>(index)];
  }

  MyCategory *Find(const wxString &key)
  {
    MyCategory probe(key, nullptr);
    const int index = m_kivora->m_sortedCategories.Index(&probe);
    return index < 0 ? nullptr : m_kivora->m_sortedCategories[static_cast<size_t>(index)];
  }

  // A photo of the catalogue (owned by it).
  MyKivoraItem *AddPhoto(const wxString &name)
  {
    auto *photo = new MyKivoraItem("/tmp/treecat", name);
    m_kivora->m_photos.Add(photo);
    return photo;
  }

  // The labels of the children of `item`, in child order.
  std::vector<wxString> ChildLabels(const wxTreeItemId &item)
  {
    std::vector<wxString> labels;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(item, cookie); child.IsOk();
         child = m_tree->GetNextChild(item, cookie))
      labels.push_back(m_tree->GetItemText(child));
    return labels;
  }

  // Selects exactly the items of `categories`.
  void Select(std::initializer_list<MyCategory *> categories)
  {
    m_tree->UnselectAll();
    for (MyCategory *category : categories)
      m_tree->SelectItem(category->GetId(), true);
  }

  bool Consistent(bool synced = true)
  {
    const auto tree = TreeMatchesList(*m_tree, *m_kivora, synced);
    EXPECT_TRUE(tree);
    const auto catalogue = CatalogueIsConsistent(*m_kivora);
    EXPECT_TRUE(catalogue);
    return tree && catalogue;
  }

  TempDir m_programDir;
  std::unique_ptr<MyKivora> m_kivora;
  wxFrame *m_frame = nullptr;
  wxPanel *m_panel = nullptr;
  wxTextCtrl *m_qfind = nullptr;
  wxBitmapButton *m_assign = nullptr;
  wxBitmapButton *m_unassign = nullptr;
  MyTreeCtrlCat *m_tree = nullptr;
  MyTreeCat *m_treeCat = nullptr;
};

} // namespace kivora::test
