#pragma once

#include "ui/evictingimagecache.h"
#include "ui/imagesizecache.h"

namespace quorlin::ui {

// What the window remembers of the pictures it decoded: the most recent thumbnails and video
// posters, and every picture's layout size, so that a bubble scrolling back in is drawn at once at
// its final size. Made once by the program and shared by the image provider's decoding threads and
// the views' Media helper. Safe to use from any thread.
struct PictureCaches {
    EvictingImageCache decodedImages;
    EvictingImageCache videoPosters;
    ImageSizeCache sizes;
};

} // namespace quorlin::ui
