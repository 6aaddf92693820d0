// The information pane's rules without a window, over a real catalogue: the
// rows of the category list for a selection and for one photo, the rows of
// the filter lists, the button enabling, the category and filter buttons'
// changes, and the comment's storing and filing.
// Headless.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "catalogue/kivora.h"
#include "catalogue/model_fixture.h"
#include "catalogue/records.h"
#include "catalogue/styles.h"
#include "catalogue/support_invariants.h"
#include "views/photoinfo_rules.h"
#include "views/treecat.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::ModelTest;

// A catalogue with the categories Places (Paris), People (Anna), a location
// and an automatic category, and photos given categories quietly, all shown.
class InfoRulesTest : public ModelTest {
 protected:
  // The order of the keys is part of the fixture. Places is added before People, and the tests
  // that expect tree order list Places first, although sorting by name would put People ahead.
  // Adding or moving a key here can change the expected rows further down.
  void SetUp() override
  {
    for (const char *key : {"||Places", "||Places/Paris", "||People", "||People/Anna",
                            "dir||Locations/photos", "auto||Camera/Maker"})
      Category(key);
  }

  // Registers a category under the exact key it was asked for, so that Cat() can find it later.
  // The index is used at once and only the pointer is kept, so later additions to the sorted list
  // do not matter to the tests.
  MyCategory *Category(const std::string &key)
  {
    const int index = m_kivora.FindOrAddCategory(wxString::FromUTF8(key), false, nullptr);
    EXPECT_GE(index, 0) << key;
    MyCategory *category = m_kivora.m_sortedCategories[index];
    m_byKey[key] = category;
    return category;
  }

  // at() throws for a key that never went through Category(), so a mistyped key stops the test
  // instead of quietly yielding a null category. The special categories are not in this map; tests
  // get those from GetSpecialCategory.
  MyCategory *Cat(const std::string &key) { return m_byKey.at(key); }

  // Builds a photo and enters it into the catalogue with its categories already assigned, in the
  // order of the keys. The quiet assignment matters: several tests expect m_dataModified to be
  // still false, and the photo not to be under Modified, after this call. Tests that work on the
  // shown list call ApplyFilter afterwards.
  MyKivoraItem *Photo(const std::string &name, const std::vector<std::string> &keys)
  {
    auto *photo = new MyKivoraItem("/photos", wxString::FromUTF8(name));
    for (const std::string &key : keys)
      m_kivora.AssignCategory(Cat(key), photo, true);
    m_kivora.m_photos.Add(photo);
    m_byName[name] = photo;
    return photo;
  }

  // Shows every photo and selects those named.
  void Select(const std::vector<std::string> &names)
  {
    // This must come before the selecting. Select() does not clear m_selectedPhotos itself, so a
    // loop of cases, where "nothing selected" follows a selection of three photos, relies on
    // ApplyFilter leaving an empty selection.
    m_kivora.ApplyFilter();
    for (const std::string &name : names)
      m_kivora.m_selectedPhotos.Add(m_byName.at(name));
  }

  // Reduces rows to UTF-8 strings, so that a whole list can be compared in one expectation, order
  // included, and a failure prints readable text.
  static std::vector<std::string> Labels(const std::vector<InfoRow> &rows)
  {
    std::vector<std::string> labels;
    for (const InfoRow &row : rows)
      labels.push_back(std::string(row.label.utf8_str()));
    return labels;
  }

  // Membership is found by looking for the flag among the photo's categories, not by comparing
  // with GetSpecialCategory. That call can itself put a special category into the tree and so
  // disturb what is being tested.
  bool InComments(const MyKivoraItem *photo) const { return Holds(photo, CAT_COMMENTS); }
  bool InModified(const MyKivoraItem *photo) const { return Holds(photo, CAT_MODIFIED); }
  // Only reads the catalogue's list, for the same reason: asking for the category through
  // GetSpecialCategory could create the very thing whose absence is checked.
  bool CommentsInTree() const
  {
    for (const MyCategory *category : m_kivora.m_categories)
      if (category->m_flags & CAT_COMMENTS)
        return true;
    return false;
  }

  MyKivora m_kivora;
  // Both maps hold plain pointers to objects entered in m_kivora and delete nothing. They are
  // declared after it and therefore destroyed first.
  std::map<std::string, MyCategory *> m_byKey;
  std::map<std::string, MyKivoraItem *> m_byName;

 private:
  static bool Holds(const MyKivoraItem *photo, uint32_t flag)
  {
    for (const MyCategory *category : photo->m_categories)
      if (category->m_flags & flag)
        return true;
    return false;
  }
};

TEST_F(InfoRulesTest, SelectionRowsCountTheSelectedPhotosInTreeOrder)
{
  Photo("p1", {"||Places/Paris"});
  Photo("p2", {"||Places/Paris"});
  Photo("p3", {"||Places"});
  Photo("p4", {"||People/Anna", "||Places/Paris"});
  Photo("p5", {});
  Photo("p6", {"dir||Locations/photos", "auto||Camera/Maker"});
  // The number in brackets counts only selected photos that hold the category directly. In the
  // first case p1 and p2 have Paris and p3 has Places, so Places shows 1 and not 3. In the fourth,
  // p4 was given Anna before Paris, yet Paris is listed first because the tree decides.
  const struct {
    const char *what;
    std::vector<std::string> selected;
    std::vector<std::string> rows;
  } cases[] = {
      {"two with Paris, one with Places only", {"p1", "p2", "p3"}, {"Places[1]", "Places/Paris[2]"}},
      {"nothing selected", {}, {}},
      {"a top category has no slash", {"p3"}, {"Places[1]"}},
      {"rows follow the tree, not the photo's order", {"p4", "p1"},
       {"Places/Paris[2]", "People/Anna[1]"}},
      {"a photo without categories adds nothing", {"p5"}, {}},
      {"system categories are listed too", {"p6", "p3"},
       {"Places[1]", "Locations/photos[1]", "Camera/Maker[1]"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Select(c.selected);
    // The scratch counts left by an earlier refill must not leak in.
    for (MyCategory *category : m_kivora.m_categories)
      category->m_selectionCount = 99;
    // With 99 left in every scratch count, a missing reset would show at once: Paris held by two
    // selected photos would read 101, and categories no selected photo has would turn up as rows.
    const std::vector<InfoRow> rows = SelectionCategoryRows(m_kivora);
    EXPECT_EQ(Labels(rows), c.rows);
    for (const InfoRow &row : rows)
      EXPECT_NE(row.category, nullptr);
    EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
  }
}

TEST_F(InfoRulesTest, PhotoRowsAreThePhotosOwnCategoriesWithoutCounts)
{
  MyKivoraItem *photo = Photo("p1", {"||People/Anna", "||Places", "||Places/Paris"});
  // The expected order is the order of assignment, with Anna ahead of Places. In tree order, as
  // the selection rows have it, Places would come first.
  EXPECT_EQ(Labels(PhotoCategoryRows(*photo)),
            (std::vector<std::string>{"People/Anna", "Places", "Places/Paris"}));
  MyKivoraItem *bare = Photo("p2", {});
  EXPECT_TRUE(PhotoCategoryRows(*bare).empty());
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
}

TEST(InfoFilterRows, TheLabelShowsTheDirectCountAndTheCountBelow)
{
  // A part that is zero is left out, and the plus sign belongs to the count below: 0 and 30 give
  // "[+30]", 12 and 0 give "[12]". The brackets stay even when both are zero.
  const struct {
    const char *key;
    int count, subCount;
    const char *label;
  } cases[] = {
      {"||Places", 12, 30, "Places [12+30]"},
      {"||Places", 0, 30, "Places [+30]"},
      {"||Places", 12, 0, "Places [12]"},
      {"||Places", 0, 0, "Places []"},
      {"||Places/Paris", 1, 0, "Places/Paris [1]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // The label needs nothing but the category, so it is built without a catalogue and its two
    // counts are set by hand.
    MyCategory category(c.key, nullptr);
    category.m_count = c.count;
    category.m_subCount = c.subCount;
    EXPECT_EQ(FilterRowLabel(category), wxString::FromUTF8(c.label));
  }
}

TEST_F(InfoRulesTest, FilterListsHoldTheirFlagsCategoriesInTreeOrder)
{
  Photo("p1", {"||Places/Paris"});
  // The flags are set directly to test the listing alone. Places goes on both lists, and Paris on
  // neither, to show that a listed parent does not bring its children along.
  Cat("||People/Anna")->m_flags |= CAT_FILTER;
  Cat("||Places")->m_flags |= CAT_FILTER | CAT_EXCLUDE;
  Cat("||People")->m_flags |= CAT_EXCLUDE;
  // The only photo is in Paris, so Places has no direct count and one below, hence "[+1]". Anna
  // has neither and shows empty brackets.
  EXPECT_EQ(Labels(FilterListRows(m_kivora, CAT_FILTER)),
            (std::vector<std::string>{"Places [+1]", "People/Anna []"}));
  EXPECT_EQ(Labels(FilterListRows(m_kivora, CAT_EXCLUDE)),
            (std::vector<std::string>{"Places [+1]", "People []"}));
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
}

// The category list's refreshes after the data counter moved are paced by
// what the last one cost: cheap ones follow at once, dear ones (a large
// selection while the automatic filing runs) wait twenty times their cost.
TEST(InfoRefreshPace, ADearRefreshWaitsTwentyTimesItsCost)
{
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  // A fixed time point stands in for the clock, so the results are exact and do not depend on how
  // fast the test runs.
  const std::chrono::steady_clock::time_point start{milliseconds(1000)};
  // The rows pin the threshold from both sides: 1999 microseconds still means no wait, while 2
  // milliseconds already means 2 x 20 = 40. Below the threshold the factor is not applied at all,
  // or 300 microseconds would give a wait of 6 milliseconds.
  const struct {
    std::chrono::steady_clock::duration spent;
    std::chrono::steady_clock::duration wait;
  } rows[] = {
      {microseconds(0), microseconds(0)},
      {microseconds(300), microseconds(0)},
      {microseconds(1999), microseconds(0)},
      {milliseconds(2), milliseconds(40)},
      {milliseconds(10), milliseconds(200)},
      {milliseconds(60), milliseconds(1200)},
  };
  for (const auto &row : rows) {
    // Traced in microseconds because whole milliseconds would cut 300 microseconds down to 0 and
    // make that row look like the first.
    SCOPED_TRACE(std::chrono::duration_cast<microseconds>(row.spent).count());
    EXPECT_EQ(NextInfoRefresh(start, row.spent), start + row.wait);
  }
}

TEST(InfoButtons, EnablingFollowsTheCountsAndTheSelectedRows)
{
  struct Case {
    const char *what;
    InfoButtonInput input;
    InfoButtonStates states;
  };
  // The arguments follow the order of the assignments below. Four of them are neighbouring or
  // trailing bools, so a swapped pair in the table would compile without complaint.
  auto input = [](bool showsSelection, bool hasPhoto, size_t photos, size_t categories, bool catRow,
                  bool showRow, bool excludeRow) {
    InfoButtonInput in;
    in.showsSelection = showsSelection;
    in.hasPhoto = hasPhoto;
    in.selectedPhotos = photos;
    in.selectedCategories = categories;
    in.categoryRowSelected = catRow;
    in.showRowSelected = showRow;
    in.excludeRowSelected = excludeRow;
    return in;
  };
  // The order is add, then remove, for the photos' categories, the show list and the exclude list
  // in turn.
  auto states = [](bool addCat, bool removeCat, bool addShow, bool removeShow, bool addExclude,
                   bool removeExclude) {
    InfoButtonStates s;
    s.addCategories = addCat;
    s.removeCategories = removeCat;
    s.addToShow = addShow;
    s.removeFromShow = removeShow;
    s.addToExclude = addExclude;
    s.removeFromExclude = removeExclude;
    return s;
  };
  // Adding to a filter list needs only a category selected in the tree, and removing from one
  // needs only a row in that same list. The two category buttons also need a target photo, and the
  // mode decides which input counts: with an empty selection in selection mode hasPhoto is
  // ignored, and in photo mode without a photo the five selected ones do not help.
  const Case cases[] = {
      {"nothing at all", input(false, false, 0, 0, false, false, false),
       states(false, false, false, false, false, false)},
      {"tree categories, no photo", input(false, false, 0, 2, false, false, false),
       states(false, false, true, false, true, false)},
      {"tree categories and the pane's photo", input(false, true, 0, 1, false, false, false),
       states(true, false, true, false, true, false)},
      {"selection mode with an empty selection", input(true, true, 0, 1, true, false, false),
       states(false, false, true, false, true, false)},
      {"selection mode with photos and a row", input(true, false, 3, 0, true, false, false),
       states(false, true, false, false, false, false)},
      {"photo mode, a row, no photo", input(false, false, 5, 0, true, false, false),
       states(false, false, false, false, false, false)},
      {"a row in each filter list", input(false, false, 0, 0, false, true, true),
       states(false, false, false, true, false, true)},
      {"a row in the show list only", input(true, false, 1, 0, false, true, false),
       states(false, false, false, true, false, false)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A failure prints only that the comparison was false, so the trace above is what identifies
    // the case.
    EXPECT_TRUE(ComputeInfoButtonStates(c.input) == c.states);
  }
}

TEST_F(InfoRulesTest, ThePanesPhotoIsAnIndexIntoTheShownList)
{
  Photo("p1", {});
  Photo("p2", {});
  m_kivora.ApplyFilter();
  EXPECT_EQ(InfoPhoto(m_kivora, 0), m_byName["p1"]);
  EXPECT_EQ(InfoPhoto(m_kivora, 1), m_byName["p2"]);
  // Two photos are shown, so 2 is the first index past the end. Every index outside the list must
  // give null, negative ones included.
  for (int outside : {-1, -2, 2, 1000})
    EXPECT_EQ(InfoPhoto(m_kivora, outside), nullptr) << outside;
  // The selection holds p2 while the index points at p1, so the next two checks can tell which
  // source each mode uses. An index outside the list must yield an empty vector, not one holding a
  // null pointer.
  m_kivora.m_selectedPhotos.Add(m_byName["p2"]);
  EXPECT_EQ(InfoTargetPhotos(m_kivora, true, 0), (std::vector<MyKivoraItem *>{m_byName["p2"]}));
  EXPECT_EQ(InfoTargetPhotos(m_kivora, false, 0), (std::vector<MyKivoraItem *>{m_byName["p1"]}));
  EXPECT_TRUE(InfoTargetPhotos(m_kivora, false, -1).empty());
  EXPECT_TRUE(InfoTargetPhotos(m_kivora, false, 7).empty());
}

TEST_F(InfoRulesTest, OnlySystemCategoriesChangeNothing)
{
  MyKivoraItem *photo = Photo("p1", {"||Places"});
  m_kivora.ApplyFilter();
  const int dataVersion = m_kivora.m_dataVersion;
  const std::vector<MyCategory *> system = {Cat("dir||Locations/photos"), Cat("auto||Camera/Maker"),
                                            m_kivora.GetSpecialCategory(SPECIAL_NEW)};
  // The baseline is taken after GetSpecialCategory because that call may raise the version itself.
  // Compared with the earlier value, the check could fail although the buttons changed nothing.
  const int afterSpecial = m_kivora.m_dataVersion; // New entered the tree
  EXPECT_FALSE(AssignToPhotos(m_kivora, system, {photo}).changed);
  EXPECT_FALSE(UnassignFromPhotos(m_kivora, system, {photo}).changed);
  EXPECT_EQ(m_kivora.m_dataVersion, afterSpecial);
  EXPECT_GE(afterSpecial, dataVersion);
  EXPECT_FALSE(m_kivora.m_dataModified);
  EXPECT_EQ(photo->m_categories, (std::vector<MyCategory *>{Cat("||Places")}));
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
}

TEST_F(InfoRulesTest, CategoryButtonsGiveAndTakeAndFileUnderModified)
{
  MyKivoraItem *p1 = Photo("p1", {"||Places"});
  MyKivoraItem *p2 = Photo("p2", {});
  m_kivora.ApplyFilter();

  // Three of the four pairs are new, since p1 already has Places. Paris therefore goes from 0 to 2
  // and Places from 1 to 2, and a pair that exists already must neither be counted twice nor hide
  // the change.
  InfoChange change = AssignToPhotos(m_kivora, {Cat("||Places/Paris"), Cat("||Places")}, {p1, p2});
  EXPECT_TRUE(change.changed);
  EXPECT_FALSE(change.filterTouched);
  EXPECT_EQ(Cat("||Places/Paris")->m_count, 2);
  EXPECT_EQ(Cat("||Places")->m_count, 2);
  EXPECT_TRUE(InModified(p1));
  EXPECT_TRUE(InModified(p2));
  EXPECT_TRUE(m_kivora.m_dataModified);
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora));

  // Given again: nothing new.
  EXPECT_FALSE(AssignToPhotos(m_kivora, {Cat("||Places")}, {p1, p2}).changed);

  // Nothing was on a filter list during the assignment above, which left filterTouched false. With
  // Paris excluded, taking it from p2 has to report the filter as touched.
  Cat("||Places/Paris")->m_flags |= CAT_EXCLUDE;
  change = UnassignFromPhotos(m_kivora, {Cat("||Places/Paris")}, {p2});
  EXPECT_TRUE(change.changed);
  EXPECT_TRUE(change.filterTouched);
  EXPECT_EQ(Cat("||Places/Paris")->m_count, 1);
  // p2 lost Paris in the call before, so taking it again is no change. Neither is giving a
  // category to an empty list of photos.
  EXPECT_FALSE(UnassignFromPhotos(m_kivora, {Cat("||Places/Paris")}, {p2}).changed);
  EXPECT_FALSE(AssignToPhotos(m_kivora, {Cat("||People")}, {}).changed);
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
}

// A photo passes the filter by its categories and their ancestors, and every
// change of the buttons files it under "Modified": a change touches the
// filter when the changed category, an ancestor of it or "Modified" is on a
// list, so that the grid does not keep showing a photo the filter now keeps
// out (or miss one it lets in).
TEST_F(InfoRulesTest, AChangeTouchesTheFilterThroughAnAncestorOrModified)
{
  // A listed child does not count: a photo given Paris does not thereby gain Louvre, so a filter
  // on Louvre judges it as before. A listed parent does count, because Paris brings the photo
  // under Places.
  const struct {
    const char *what;
    const char *listed; // key of the category on a list, or "modified"
    uint32_t flag;
    bool give;          // give Places/Paris, else take it
    bool touched;
  } rows[] = {
      {"the category itself shown", "||Places/Paris", CAT_FILTER, false, true},
      {"its parent shown, taken", "||Places", CAT_FILTER, false, true},
      {"its parent excluded, given", "||Places", CAT_EXCLUDE, true, true},
      {"Modified excluded, given", "modified", CAT_EXCLUDE, true, true},
      {"Modified shown, taken", "modified", CAT_FILTER, false, true},
      {"a child listed", "||Places/Paris/Louvre", CAT_FILTER, true, false},
      {"another branch listed", "||People", CAT_FILTER, true, false},
  };
  // SetUp does not create this category, and Cat() would throw for the row that lists it.
  Category("||Places/Paris/Louvre");
  int n = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets a fresh photo, r0, r1 and so on, in the state opposite to the change: without
    // Paris when it is to be given, with Paris when it is to be taken. Otherwise nothing would
    // change.
    MyKivoraItem *photo = Photo(wxString::Format("r%d", n++).ToStdString(), row.give ? std::vector<std::string>{}
                                                                                    : std::vector<std::string>{"||Places/Paris"});
    MyCategory *listed = std::string(row.listed) == "modified" ? m_kivora.GetSpecialCategory(SPECIAL_MODIFIED)
                                                                : Cat(row.listed);
    // ASSERT rather than EXPECT, because the pointer is dereferenced on the next line.
    ASSERT_NE(listed, nullptr);
    listed->m_flags |= row.flag;
    m_kivora.ApplyFilter();
    const InfoChange change = row.give ? AssignToPhotos(m_kivora, {Cat("||Places/Paris")}, {photo})
                                       : UnassignFromPhotos(m_kivora, {Cat("||Places/Paris")}, {photo});
    EXPECT_TRUE(change.changed);
    EXPECT_EQ(change.filterTouched, row.touched);
    // The rows share one catalogue, so the flag must go again. Left on, it would make later rows
    // touch the filter for the wrong reason, and the two rows expecting false would fail.
    listed->m_flags &= ~row.flag;
    EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
  }
}

TEST_F(InfoRulesTest, FilterFlagsChangeOnlyTheCategoriesGiven)
{
  MyCategory *places = Cat("||Places"), *paris = Cat("||Places/Paris");
  paris->m_flags |= CAT_EXCLUDE;
  // Unlike assigning to photos, filtering accepts system categories, so the location is flagged
  // together with Paris.
  EXPECT_TRUE(AddFilterFlag({paris, Cat("dir||Locations/photos")}, CAT_FILTER));
  EXPECT_EQ(paris->m_flags & (CAT_FILTER | CAT_EXCLUDE), CAT_FILTER | CAT_EXCLUDE)
      << "a category can stand in both lists";
  EXPECT_EQ(places->m_flags & (CAT_FILTER | CAT_EXCLUDE), 0u) << "the parent keeps its flags";
  EXPECT_TRUE(Cat("dir||Locations/photos")->m_flags & CAT_FILTER) << "of any kind";
  EXPECT_FALSE(AddFilterFlag({paris}, CAT_FILTER)) << "already there";
  // Paris carries both flags at this point, so this also fixes the precedence: the filter style
  // wins over the exclude style.
  EXPECT_EQ(TreeCatStyle(paris->m_flags), STYLE_FILTER) << "its rows are styled as shown";

  // One real change among the categories given is enough for true: Paris loses the flag, while
  // Places never had it. The filter flag on Paris must survive.
  EXPECT_TRUE(RemoveFilterFlag({paris, places}, CAT_EXCLUDE));
  EXPECT_EQ(paris->m_flags & (CAT_FILTER | CAT_EXCLUDE), CAT_FILTER);
  EXPECT_FALSE(RemoveFilterFlag({places}, CAT_EXCLUDE));
  EXPECT_FALSE(AddFilterFlag({}, CAT_EXCLUDE));
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
}

TEST_F(InfoRulesTest, TheCommentIsStoredAndFiledUnderComments)
{
  MyKivoraItem *photo = Photo("p1", {"||Places"});
  m_kivora.ApplyFilter();
  // The steps run in order on one photo, each starting from the comment the previous one stored,
  // so they cannot be reordered or run alone. Storing the same text again reports no change but
  // leaves the earlier filing in place.
  const struct {
    const char *what;
    const char *text;
    bool changed, comments, modifiedFlag;
  } steps[] = {
      {"the pane loads the empty comment", "", false, false, false},
      {"the first character typed", "A", true, true, true},
      {"more typed", "At the Seine", true, true, true},
      {"a comment of several lines keeps its breaks", "At the Seine\nin May\n", true, true, true},
      {"the pane loads the same text again", "At the Seine\nin May\n", false, true, true},
      {"the last character deleted", "", true, false, true},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(StoreComment(m_kivora, photo, wxString::FromUTF8(s.text)), s.changed);
    EXPECT_EQ(photo->m_comment, wxString::FromUTF8(s.text));
    EXPECT_EQ(InComments(photo), s.comments);
    EXPECT_EQ(m_kivora.m_dataModified, s.modifiedFlag);
    // Modified is not undone by emptying the comment: the last step takes the photo out of
    // Comments, yet it stays under Modified and the catalogue stays marked as changed.
    EXPECT_EQ(InModified(photo), s.modifiedFlag);
    EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
  }
  // Without a photo there is nothing to store, and the call reports no change.
  EXPECT_FALSE(StoreComment(m_kivora, nullptr, "x"));
}

TEST_F(InfoRulesTest, AnEmptyCommentNeverPutsCommentsIntoTheTree)
{
  MyKivoraItem *photo = Photo("p1", {});
  m_kivora.ApplyFilter();
  // Merely loading a photo without a comment must leave the catalogue as it was. Comments enters
  // the tree with the first real text, as the second half of the test shows.
  EXPECT_FALSE(StoreComment(m_kivora, photo, wxString()));
  EXPECT_FALSE(CommentsInTree());
  EXPECT_FALSE(m_kivora.m_dataModified);
  EXPECT_TRUE(StoreComment(m_kivora, photo, "x"));
  EXPECT_TRUE(CommentsInTree());
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
}

} // namespace
