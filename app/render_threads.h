#pragma once
// How a render shares its cores: x264 encodes on every one, while drawing and the colour conversion
// take a quarter of them (at least one). Fewer drawing threads wait less on each other and on the
// encoder's; on the sample slideshow (12 photos of 12 MP, 39 s) one drawing thread against one per
// core took 9.65 s against 9.89 s on 2 cores and 5.3-5.4 s against 5.4-6.3 s on 4; on 8 cores one
// or two against four took 4.0-4.2 s against 4.3-4.7 s. The video is the same for any count.
namespace kestrava::app {

inline int drawing_threads_while_encoding(int cores) { return cores < 1 ? 1 : (cores + 3) / 4; }

}  // namespace kestrava::app
