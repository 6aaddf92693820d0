// Views benchmark of the grid's picture scaling alone, without a window
// (build/bench/views_cellscale_bench [rounds]).
//
// One round scales the pictures of one full repaint of a 1200 x 900 grid
// the way the grid's cell painter does: as many thumbnail images of
// 240 x 180 as the screen holds cells (each image its own memory, as the
// catalogue loads them, about 130 KB each), every fourth one portrait
// (180 x 240), each scaled with ScalePartInto into the words of a scratch
// image at the cell's picture size.  The peer writes the same cells from
// words already scaled (what the grid's floor draws from), so the ratio is
// what scaling at every paint costs over drawing ready pixels.  Subject and
// peer alternate within each round.  Sizes 30, 100 and 240 (1,044, 100 and
// 16 cells), then 60 and 120 (252 and 63 cells), whose pictures are block
// means.
#include <wx/image.h>
#include <wx/init.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/views_gui_bench.h"
#include "imaging/scaledbitmap.h"

namespace {

using namespace kivora::bench;

constexpr int kThumbnailEdge = 240;

// Noise, so that no two cells share their pixels.
wxImage MakeThumbnail(int n, bool portrait)
{
  const int w = portrait ? kThumbnailEdge * 3 / 4 : kThumbnailEdge;
  const int h = portrait ? kThumbnailEdge : kThumbnailEdge * 3 / 4;
  wxImage image(w, h);
  unsigned char *data = image.GetData();
  uint32_t state = 2463534242u + static_cast<uint32_t>(n);
  for (int k = 0; k < 3 * w * h; ++k) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    data[k] = static_cast<unsigned char>(state);
  }
  return image;
}

struct Cell {
  wxImage image;
  int width, height;
  std::vector<uint32_t> ready; // the floor's words, scaled beforehand
};

void Run(int size, int cells, int rounds)
{
  std::vector<Cell> grid;
  grid.reserve(static_cast<size_t>(cells));
  for (int n = 0; n < cells; ++n) {
    Cell cell;
    cell.image = MakeThumbnail(n, n % 4 == 3);
    cell.width = cell.image.GetWidth() * size / kThumbnailEdge;
    cell.height = cell.image.GetHeight() * size / kThumbnailEdge;
    cell.ready.resize(static_cast<size_t>(cell.width) * static_cast<size_t>(cell.height));
    grid.push_back(std::move(cell));
  }
  // The scratch the painter writes into: as large as the largest picture.
  const int side = size + 8;
  std::vector<uint32_t> scratch(static_cast<size_t>(side) * static_cast<size_t>(side));
  PixelWords words;
  words.data = reinterpret_cast<unsigned char *>(scratch.data());
  words.width = side;
  words.height = side;
  words.stride = 4 * side;
  for (Cell &cell : grid) {
    const wxRect picture(2, 2, cell.width, cell.height);
    ScalePartInto(cell.image, wxRect(cell.image.GetSize()), cell.width, cell.height, words, picture.GetPosition(),
                  picture);
    for (int j = 0; j < cell.height; ++j)
      std::memcpy(&cell.ready[static_cast<size_t>(j) * static_cast<size_t>(cell.width)],
                  &scratch[static_cast<size_t>(j + 2) * static_cast<size_t>(side) + 2],
                  4 * static_cast<size_t>(cell.width));
  }
  // Images of all cells together, so that one round's reads come from
  // memory as a repaint's do (each image is read once a round).
  std::vector<double> ours, peer;
  uint32_t check = 0;
  for (int round = -2; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    for (size_t n = 0; n < grid.size(); ++n) {
      Cell &cell = grid[n];
      if (n + 1 < grid.size()) {
        const Cell &next = grid[n + 1];
        PrefetchScaledPart(next.image, wxRect(next.image.GetSize()), next.width, next.height);
      }
      const wxRect picture(2, 2, cell.width, cell.height);
      ScalePartInto(cell.image, wxRect(cell.image.GetSize()), cell.width, cell.height, words,
                    picture.GetPosition(), picture);
      check += scratch[static_cast<size_t>(2) * static_cast<size_t>(side) + 2];
    }
    const double subject = MillisecondsSince(start);
    start = Clock::now();
    for (Cell &cell : grid) {
      for (int j = 0; j < cell.height; ++j)
        std::memcpy(&scratch[static_cast<size_t>(j + 2) * static_cast<size_t>(side) + 2],
                    &cell.ready[static_cast<size_t>(j) * static_cast<size_t>(cell.width)],
                    4 * static_cast<size_t>(cell.width));
      check += scratch[static_cast<size_t>(2) * static_cast<size_t>(side) + 2];
    }
    const double floor = MillisecondsSince(start);
    if (round >= 0) {
      ours.push_back(subject);
      peer.push_back(floor);
    }
  }
  std::printf("| %d | %d | %s | %s | %s |\n", size, cells, FormatSpread(Summarize(ours)).c_str(),
              FormatSpread(Summarize(peer)).c_str(),
              FormatSpread(CompareSamples(ours, peer, Ratio::OursOverPeer)).c_str());
  if (check == 1)
    std::printf(" \n");
}

} // namespace

int main(int argc, char **argv)
{
  wxInitializer toolkit;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  std::printf("%s\n", Conditions().c_str());
  std::printf("Pictures of one full repaint scaled, %d rounds, median (min-max) in ms\n", rounds);
  std::printf("| thumb size | cells | scaled | ready words | scaled / ready |\n|---|---|---|---|---|\n");
  Run(30, 1044, rounds);
  Run(100, 100, rounds);
  Run(240, 16, rounds);
  // Whole factors of 240 x 180: block means (4 and 2).
  Run(60, 252, rounds);
  Run(120, 63, rounds);
  return 0;
}
