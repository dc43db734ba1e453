// A small film for the tests of chunked work (generate --partial with
// merge, render segments): real picture frames and synthetic scenes, its
// cuts on, just before and just after the seams of 2, 3, 7 and 16 chunks.
#ifndef VELMORA_TESTS_TOOLS_CHUNK_FILM_H
#define VELMORA_TESTS_TOOLS_CHUNK_FILM_H

#include <string>
#include <utility>
#include <vector>

#include "render/picture_source.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/synthetic_video.h"
#include "tools/velmora/commands/test_film.h"

namespace velmora_test {

constexpr int kChunkFilmWidth = 128, kChunkFilmHeight = 64;

// The film's 224 frames, scene by scene (first frames):
//     0  the street (ToS-s01), 14 frames
//    14  flat grey, on the seam of 16 chunks
//    27  the neon (ToS-s07), a frame before the seam at 28, to 32, the
//        first frame of a chunk of 7
//    33  letterboxed grey (for --crop auto), just after that seam
//    64  flat light on the seam at 64, then a flash of one frame at 65
//        that cannot cut (a scene has two frames at least)
//    66  the street again
//   111  two black frames (nothing lit for --crop auto), across the seam
//        at 112
//   113  a ramp longer than a chunk of 3, 7 or 16: ever more rows light
inline std::vector<CodePicture> chunk_film() {
  const std::vector<CodePicture> street = scaled_frames(picture_path("ToS-s01.h265"), kChunkFilmWidth, kChunkFilmHeight),
                                 neon = scaled_frames(picture_path("ToS-s07.h265"), kChunkFilmWidth, kChunkFilmHeight);
  std::vector<CodePicture> film;
  auto flat = [](uint16_t luma) {
    CodePicture p(kChunkFilmWidth, kChunkFilmHeight);
    p.fill(0, 0, kChunkFilmWidth, kChunkFilmHeight, luma);
    return p;
  };
  for (int f = 0; f < 14; ++f) film.push_back(street[f % street.size()]);
  for (int f = 14; f < 27; ++f) film.push_back(flat(500));
  for (int f = 27; f < 33; ++f) film.push_back(neon[f % neon.size()]);
  for (int f = 33; f < 64; ++f) {
    CodePicture p(kChunkFilmWidth, kChunkFilmHeight);
    p.fill(0, 8, kChunkFilmWidth, kChunkFilmHeight - 8, static_cast<uint16_t>(600 + f % 3));
    film.push_back(p);
  }
  film.push_back(flat(800));
  film.push_back(flat(300));
  for (int f = 66; f < 111; ++f) film.push_back(street[f % street.size()]);
  film.push_back(flat(64));
  film.push_back(flat(64));
  for (int f = 113; f < 224; ++f) {
    CodePicture p(kChunkFilmWidth, kChunkFilmHeight);
    const int light_rows = 2 * ((f - 113) * kChunkFilmHeight / 2 / 111);
    p.fill(0, 0, kChunkFilmWidth, kChunkFilmHeight, 300);
    if (light_rows > 0) p.fill(0, 0, kChunkFilmWidth, light_rows, 700);
    film.push_back(p);
  }
  return film;
}

// The film written once per test program (encoding takes a second), as
// `name`: .hevc Annex B, .ivf AV1, .mkv HEVC in Matroska.
inline const std::string& chunk_film_path(const std::string& name) {
  static ScratchDir* dir = new ScratchDir;
  static std::vector<std::pair<std::string, std::string>>* made = new std::vector<std::pair<std::string, std::string>>;
  for (const auto& m : *made)
    if (m.first == name) return m.second;
  const std::string path = (dir->path() / name).string();
  const bool av1 = name.size() > 4 && name.compare(name.size() - 4, 4, ".ivf") == 0;
  write_synthetic_video(path, av1 ? SyntheticCodec::av1 : SyntheticCodec::hevc, chunk_film());
  made->emplace_back(name, path);
  return made->back().second;
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_TOOLS_CHUNK_FILM_H
