// The D88 files the benchmarks run on: a standard disk, and the worst inputs
// for the track walk, whose sector headers never end a walk, so that every
// walk reads as many headers as it is allowed to.
#pragma once

#include <cstddef>
#include <span>

#include "tests/fixture/d88_builder.h"

namespace bench {

// One image, tracks 0 to 79 with sectors R 1 to 16 stored in order; track 0
// R 4 begins with the signature.
fixture::Bytes standardDisk(std::span<const std::uint8_t> signature = {}, int disk = 0);

// Sector headers of the long runs stand this many bytes apart: packed, each
// with no data, or spread out by the data between them.
inline constexpr std::size_t kPacked = 16;

// About `size` bytes: one image whose tracks `tracks` all start at one long
// run of sector headers `spacing` bytes apart (the first says 65,535 sectors,
// the rest 1), with the standard sectors of those tracks stored behind it.
fixture::Bytes longRunImage(std::size_t size, std::span<const int> tracks,
                            std::size_t spacing = kPacked);

// About `size` bytes: 64 images that overlap, each only its header and one
// sector header whose data reaches over the later images, so that the walks
// of the tracks `tracks` of every image lead into the same long run.
fixture::Bytes overlappingImages(std::size_t size, std::span<const int> tracks,
                                 std::size_t spacing = kPacked);

// About `size` bytes: 64 images like the overlapping ones, but each leading
// into a run of its own, all 64 runs interleaved in the same bytes: run k's
// headers stand at 16 x k in every 1 KiB. No walk meets another's headers,
// so each reads across the whole file.
fixture::Bytes interleavedRuns(std::size_t size, std::span<const int> tracks);

// About `size` bytes: one image whose 164 tracks each start a run of their
// own, all interleaved in the same bytes: track t's headers stand at 16 x t
// in every 64 KiB. Listing the image walks 164 runs across the whole file.
fixture::Bytes spreadTracks(std::size_t size);

// About `size` bytes: 64 images, each track of each leading into a run of
// its own, the runs interleaved 16 bytes apart in every 2 KiB. The first
// image's signature sector, found at the end of its run, makes it quenrip's
// program disk and the second image its campaign disk; each track the cuts
// read holds its sectors at the end of its run, so that every track of every
// cut is a walk across the whole file.
fixture::Bytes interleavedCuts(std::size_t size);

// The tracks each program reads: marlrip's cuts; quenrip's signature and cuts.
inline constexpr int kMarlripTracks[] = {45, 46, 47, 48};
inline constexpr int kQuenripTracks[] = {0, 5, 48, 49, 50, 51, 56, 57};

}  // namespace bench
