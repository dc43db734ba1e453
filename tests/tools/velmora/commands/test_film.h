// A small test film of many scenes for scene cuts and sync: real frames of
// the picture fixtures (Tears of Steel, (CC) Blender Foundation |
// mango.blender.org, CC BY 3.0) scaled down, mixed with synthetic shots
// made here: a fade out to black, a hard cut after it, a flash inside a
// shot, a fade in from black, a two-frame shot and a slow pan.
#ifndef VELMORA_TESTS_TOOLS_TEST_FILM_H
#define VELMORA_TESTS_TOOLS_TEST_FILM_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "render/picture_source.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/synthetic_video.h"

namespace velmora_test {

constexpr int kFilmWidth = 96, kFilmHeight = 40;

// The frames of a real stream, every n-th pixel kept, at `width` x `height`.
inline std::vector<CodePicture> scaled_frames(const std::string& path, int width = kFilmWidth,
                                              int height = kFilmHeight) {
  velmora_cli::PictureSource source(path, 1);
  velmora_cli::Picture p;
  std::vector<CodePicture> frames;
  while (source.next(&p)) {
    CodePicture c(width, height);
    const int sx = p.width / width, sy = p.height / height;
    for (int r = 0; r < height; ++r)
      for (int x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(r * sy) * static_cast<size_t>(p.width) + static_cast<size_t>(x * sx);
        c.y[r * width + x] = p.luma[at];
        if (r % 2 == 0 && x % 2 == 0) {
          c.cb[(r / 2) * (width / 2) + x / 2] = p.cb[at];
          c.cr[(r / 2) * (width / 2) + x / 2] = p.cr[at];
        }
      }
    frames.push_back(c);
  }
  return frames;
}

// A synthetic shot's frame: a ramp of luma from `low` to `high` across the
// picture with a coloured block that moves `t` pixels, every code scaled
// toward black by `level` (1: as made, 0: black) in the PQ signal.
inline CodePicture shot_frame(int low, int high, uint16_t blue, uint16_t red, int t, double level = 1.0) {
  CodePicture c(kFilmWidth, kFilmHeight);
  auto scaled = [level](int code, int black) { return static_cast<uint16_t>(black + std::lround((code - black) * level)); };
  for (int r = 0; r < kFilmHeight; ++r)
    for (int x = 0; x < kFilmWidth; ++x) c.y[r * kFilmWidth + x] = scaled(low + (high - low) * x / (kFilmWidth - 1), 64);
  const int x0 = (8 + 2 * t) % (kFilmWidth - 24) / 2 * 2;
  for (int r = 8; r < 24; ++r)
    for (int x = x0; x < x0 + 20; ++x) c.y[r * kFilmWidth + x] = scaled(high - 60, 64);
  for (int r = 4; r < 12; ++r)
    for (int x = x0 / 2; x < x0 / 2 + 10; ++x) {
      c.cb[r * (kFilmWidth / 2) + x] = scaled(blue, 512);
      c.cr[r * (kFilmWidth / 2) + x] = scaled(red, 512);
    }
  return c;
}

struct TestFilm {
  std::vector<CodePicture> frames;
  std::vector<size_t> scene_starts;  // the true cuts
};

inline TestFilm make_test_film() {
  TestFilm film;
  auto scene = [&film] { film.scene_starts.push_back(film.frames.size()); };
  auto add = [&film](const std::vector<CodePicture>& frames) { film.frames.insert(film.frames.end(), frames.begin(), frames.end()); };
  scene();  // the street, 6 frames
  add(scaled_frames(picture_path("ToS-s01.h265")));
  scene();  // the neon, 9 frames
  add(scaled_frames(picture_path("ToS-s07.h265")));
  scene();  // a shot of 6 frames fading out over 8 to black
  for (int t = 0; t < 14; ++t) film.frames.push_back(shot_frame(200, 700, 600, 420, t, t < 6 ? 1.0 : (13 - t) / 8.0));
  scene();  // a hard cut after the fade; a flash of two frames inside the shot
  for (int t = 0; t < 10; ++t) {
    CodePicture f = shot_frame(300, 620, 450, 560, t);
    if (t == 4 || t == 5)
      for (uint16_t& y : f.y) y = static_cast<uint16_t>(std::min(940, y + 220));
    film.frames.push_back(f);
  }
  scene();  // a fade in from black over 6 frames, then 4 more
  for (int t = 0; t < 10; ++t) film.frames.push_back(shot_frame(150, 560, 520, 500, t, t < 6 ? t / 6.0 : 1.0));
  scene();  // a dark shot of two frames
  for (int t = 0; t < 2; ++t) film.frames.push_back(shot_frame(80, 260, 530, 490, t));
  scene();  // a slow pan, 8 frames
  for (int t = 0; t < 8; ++t) film.frames.push_back(shot_frame(400 + 4 * t, 860, 470, 540, t));
  return film;
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_TOOLS_TEST_FILM_H
