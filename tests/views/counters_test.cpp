// The watcher of the catalogue's polled counters: whether a counter moved
// since a view took its copy, and taking it; over plain values and over a
// real catalogue whose operations move its counters.  Headless.
#include <climits>
#include <functional>

#include "catalogue/kivora.h"
#include "catalogue/model_fixture.h"
#include "catalogue/support_invariants.h"
#include "views/viewsupport.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::ModelTest;

// A move is any inequality, not just growth: a copy of 7 against a counter of 5 counts as moved.
// The last row, INT_MAX against INT_MIN, holds this for a counter that has wrapped, where
// subtracting one from the other would overflow.
TEST(CounterWatch, MovedWhenTheCopyDiffersAndTakingCatchesUp)
{
  const struct {
    const char *what;
    int copy, counter;
    bool moved;
  } cases[] = {
      {"never taken, nothing happened yet", -1, -1, false},
      {"never taken, the first filter rebuild", -1, 0, true},
      {"equal", 5, 5, false},
      {"one step", 5, 6, true},
      {"many steps between two idle events", 5, 900, true},
      {"a copy lowered on purpose to look again", 4, 5, true},
      {"a copy above the counter", 7, 5, true},
      {"at the top of the range", INT_MAX, INT_MAX, false},
      {"across the sign", INT_MAX, INT_MIN, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CounterMoved(c.copy, c.counter), c.moved);
    // TakeCounter writes the counter into its first argument, so it gets a local variable and the
    // const row keeps its starting copy. It returns what CounterMoved said of the pair before the
    // write.
    int copy = c.copy;
    EXPECT_EQ(TakeCounter(copy, c.counter), c.moved);
    EXPECT_EQ(copy, c.counter) << "taken";
    EXPECT_FALSE(CounterMoved(copy, c.counter)) << "seen once taken";
    EXPECT_FALSE(TakeCounter(copy, c.counter)) << "a second look finds nothing new";
    EXPECT_EQ(copy, c.counter);
  }
}

using CounterWatchOverTheCatalogue = ModelTest;

TEST_F(CounterWatchOverTheCatalogue, EachOperationMovesTheCountersItStandsFor)
{
  // A fresh catalogue, so the three counters still hold their starting values and the copies below
  // begin level with them.
  MyKivora kivora;
  // The copies a view starts with (the counters' own starting values).
  int filterCopy = -1, dataCopy = 0, viewCopy = 0;
  EXPECT_FALSE(CounterMoved(filterCopy, kivora.m_filterVersion));
  EXPECT_FALSE(CounterMoved(dataCopy, kivora.m_dataVersion));
  EXPECT_FALSE(CounterMoved(viewCopy, kivora.m_viewVersion));

  // The second run of this step finds the category that the first one made, so the data counter
  // stays where it is.
  const auto addPlaces = [&] { kivora.FindOrAddCategory("*||Places", false, nullptr); };
  const auto rebuild = [&] { kivora.ApplyFilter(); };
  const struct {
    const char *what;
    bool filter, data, view; // which counters the step moves
    std::function<void()> step;
  } steps[] = {
      {"a new category", false, true, false, addPlaces},
      {"the same category again", false, false, false, addPlaces},
      {"a filter rebuild", true, false, true, rebuild},
      {"two rebuilds between two looks", true, false, true, [&] { rebuild(), rebuild(); }},
      {"nothing", false, false, false, [] {}},
  };
  // Catalogue and copies carry over from row to row, so the order of the rows matters: "the same
  // category again" expects no move because the row before it made the category and took the data
  // counter.
  for (const auto &s : steps) {
    SCOPED_TRACE(s.what);
    s.step();
    EXPECT_EQ(TakeCounter(filterCopy, kivora.m_filterVersion), s.filter);
    EXPECT_EQ(TakeCounter(dataCopy, kivora.m_dataVersion), s.data);
    EXPECT_EQ(TakeCounter(viewCopy, kivora.m_viewVersion), s.view);
    EXPECT_EQ(filterCopy, kivora.m_filterVersion);
    EXPECT_EQ(dataCopy, kivora.m_dataVersion);
    EXPECT_EQ(viewCopy, kivora.m_viewVersion);
    EXPECT_TRUE(CatalogueIsConsistent(kivora));
  }
}

} // namespace
