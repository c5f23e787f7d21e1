/*
 * Checks the path from encoded bytes to interleaved float samples, using tones made with ffmpeg
 * and WAV files built byte by byte. An AudioOrigin names a file or a block of memory; decode_all()
 * turns it into one vector, AudioDecoder reads it in chunks and seeks, and load_clip() decides
 * between samples held in memory and streaming. Good input is judged by pitch, level, length and
 * agreement with an unbroken decode. Bad input has to end or throw an AudioError that names its
 * origin, within bounds on output and memory. The tests that call ffmpeg need it on the command
 * path.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <sys/resource.h>

#include "engine/audio/audio_decoder.h"
#include "engine/audio/clip_data.h"
#include "tests/audio/audio_fixtures.h"

namespace kestrava::audio {
namespace {

using test::make_tone_file;

// One encoding to try. `rate` and `channels` serve twice: the tone file is made with them, and the
// decoder must report them back in SourceInfo, next to the codec name expected in `codec`.
struct FormatCase {
  const char* name;
  const char* codec_args;
  int rate;
  int channels;
  const char* codec;
};

// lavfi's sine has amplitude 1/8: an RMS of 0.0884 on every channel.
constexpr double kToneRms = 0.125 / 1.41421356;

class DecodeFormat : public ::testing::TestWithParam<FormatCase> {};

// The output is 48 kHz stereo for every case, so the source's rate and channel count may show in
// `info` but not in the samples.
TEST_P(DecodeFormat, DecodesToTheMixerFormatWithTheRightPitchLevelAndLength) {
  const FormatCase& c = GetParam();
  const auto path = make_tone_file(c.name, c.codec_args, 440, 2.0, c.rate, c.channels);
  SourceInfo info;
  const OutputFormat out{48000, 2};
  const std::vector<float> s = decode_all(AudioOrigin::file(path.string()), out, &info);

  EXPECT_EQ(info.frequency, c.rate);
  EXPECT_EQ(info.channels, c.channels);
  EXPECT_EQ(info.codec, c.codec);
  EXPECT_NEAR(info.length_seconds, 2.0, 0.1);
  const auto frames = static_cast<long>(s.size() / 2);
  EXPECT_NEAR(frames, 96000, 2400) << "about 2 s at 48 kHz, give or take encoder padding";
  // The second from 0.5 s to 1.5 s, clear of the padding and fades an encoder may add at either
  // end; the indices are doubled because the channels are interleaved.
  const std::vector<float> middle(s.begin() + 2 * 24000, s.begin() + 2 * 72000);
  EXPECT_NEAR(test::zero_crossing_frequency(middle, 2, 48000), 440, 1);
  // ffmpeg spreads the mono tone over two channels at -3 dB.
  EXPECT_NEAR(test::rms(s, 2, 24000, 48000), c.channels == 2 ? kToneRms / 1.41421356 : kToneRms, 0.006);
  // Both output channels carry the tone (a mono file plays on both at full level).
  double diff = 0;
  for (std::size_t i = 24000; i < 72000; ++i) diff += std::abs(s[2 * i] - s[2 * i + 1]);
  EXPECT_LT(diff / 48000, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeFormat,
    ::testing::Values(FormatCase{"tone.mp3", "-c:a libmp3lame -b:a 128k", 44100, 2, "mp3"},
                      FormatCase{"tone_mono.mp3", "-c:a libmp3lame -b:a 64k", 22050, 1, "mp3"},
                      FormatCase{"tone.m4a", "-c:a aac -b:a 128k", 44100, 2, "aac"},
                      FormatCase{"tone.aac", "-c:a aac -b:a 96k -f adts", 32000, 2, "aac"},
                      FormatCase{"tone.ogg", "-c:a libvorbis -q:a 4", 44100, 2, "vorbis"},
                      FormatCase{"tone.opus", "-c:a libopus -b:a 96k", 48000, 2, "opus"},
                      FormatCase{"tone.wav", "-c:a pcm_s16le", 44100, 2, "pcm_s16le"},
                      FormatCase{"tone_mono.wav", "-c:a pcm_s16le", 16000, 1, "pcm_s16le"},
                      FormatCase{"tone.flac", "-c:a flac", 96000, 2, "flac"}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "tone_mono.mp3"
      // becomes "tone_mono_mp3". Keeping the extension keeps the names distinct, which they must
      // be.
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == '.') ch = '_';
      return n;
    });

TEST(Decoder, MonoOutputAndOtherRates) {
  const auto path = make_tone_file("tone.wav", "-c:a pcm_s16le");
  const std::vector<float> s = decode_all(AudioOrigin::file(path.string()), OutputFormat{22050, 1});
  // Two seconds at 22050 Hz; with a single channel the vector's size is already the frame count.
  EXPECT_NEAR(static_cast<double>(s.size()), 44100, 50);
  EXPECT_NEAR(test::zero_crossing_frequency(s, 1, 22050), 440, 2);
}

TEST(Decoder, BytesInMemoryDecodeLikeTheFile) {
  const auto path = make_tone_file("tone.ogg", "-c:a libvorbis -q:a 4");
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(test::read_bytes(path));
  const auto from_file = decode_all(AudioOrigin::file(path.string()), {});
  const auto from_bytes = decode_all(AudioOrigin::memory(bytes, "theme.pkg:song.ogg"), {});
  // Exact equality of floats is meant: where the bytes come from must not change a single sample.
  EXPECT_EQ(from_file, from_bytes);
}

// One input that must be refused, with a piece of the message that has to explain why.
struct BadCase {
  const char* what;
  std::vector<std::uint8_t> bytes;  // written to a file; empty means "no file at all" unless `create`
  bool create;
  const char* reason;
};

TEST(Decoder, BadFilesFailWithTheFileAndTheReason) {
  std::vector<std::uint8_t> noise(4096);
  // A fixed formula instead of a random generator, so each run tests the same bytes.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  const std::string text = "this is a shopping list, not a song\n";
  const BadCase cases[] = {
      {"missing.mp3", {}, false, "no such file"},
      {"empty.mp3", {}, true, "the file is empty"},
      {"noise.mp3", noise, true, "not a readable audio file"},
      {"list.txt", {text.begin(), text.end()}, true, "not a readable audio file"},
  };
  for (const BadCase& c : cases) {
    const auto path = test::fixture_dir() / c.what;
    if (c.create) test::write_bytes(path, c.bytes);
    try {
      AudioDecoder d(AudioOrigin::file(path.string()), {});
      // Reached only when the constructor did not throw, which is the failure looked for here.
      ADD_FAILURE() << c.what << " opened";
    } catch (const AudioError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find(path.string()), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
    }
  }
  try {
    AudioDecoder d(AudioOrigin::file(test::fixture_dir().string()), {});
    ADD_FAILURE() << "a folder opened";
  } catch (const AudioError& e) {
    EXPECT_NE(std::string(e.what()).find("folder"), std::string::npos);
  }
  try {
    // Bytes in memory have no path, so the label given with them is what the message must name.
    AudioDecoder d(AudioOrigin::memory(std::make_shared<std::vector<std::uint8_t>>(), "pkg:empty.ogg"), {});
    ADD_FAILURE() << "empty bytes opened";
  } catch (const AudioError& e) {
    EXPECT_NE(std::string(e.what()).find("pkg:empty.ogg"), std::string::npos);
  }
}

// A 16-bit mono WAV at `rate` holding `samples` samples of one level, made in memory.
std::shared_ptr<std::vector<std::uint8_t>> level_wav(std::uint32_t rate, std::uint32_t samples, std::int16_t level) {
  // Builds the 44-byte header and then the samples. It can claim any rate, which lets the tests
  // below try rates that an encoder might refuse.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  auto& b = *bytes;
  b.reserve(44 + 2 * std::size_t{samples});
  auto text = [&](const char* t) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i])); };
  // Writes the low byte first, as RIFF wants, whatever the byte order of the machine.
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
  auto u16 = [&](std::uint32_t v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
  const std::uint32_t data = samples * 2;
  // The RIFF size counts what follows its own field: 36 more header bytes plus the data. The comma
  // operator runs the calls from left to right, so the bytes land in the order written.
  text("RIFF"), u32(36 + data), text("WAVE");
  // In order: a format block of 16 bytes, PCM, one channel, the rate, bytes per second, bytes per
  // frame and bits per sample. Doubling the rate still fits 32 bits for the highest one used
  // below, 2147483647.
  text("fmt "), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  text("data"), u32(data);
  for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>(level));
  return bytes;
}

TEST(Decoder, ExtremeSampleRatesDecodeInBoundedChunks) {
  struct Case {
    std::uint32_t rate;
    std::uint32_t samples;
  };
  // From 1 Hz (each input sample is a second of output) to the highest rates in use; the resampler
  // needs a few dozen input samples before it gives any output, so each file holds more.
  const Case cases[] = {{1, 40}, {2, 64}, {100, 1234}, {8000, 40000}, {48000, 96000}, {384000, 800000},
                        {kMaxInputRate, 1'600'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // A level of 16384 is half of the 16-bit full scale of 32768, which is why 0.5 is expected
    // further down.
    AudioDecoder d(AudioOrigin::memory(level_wav(c.rate, c.samples, 16384), "level.wav"), {48000, 2});
    EXPECT_EQ(d.info().frequency, static_cast<int>(c.rate));
    std::vector<float> chunk(2 * 4096);
    std::int64_t total = 0;
    float middle = 0;
    // Output frames for the file's duration: 40 samples at 1 Hz give 1920000, and 800000 samples
    // at 384000 Hz give 100000.
    const std::int64_t expected = std::llround(48000.0 * c.samples / c.rate);
    while (const std::size_t got = d.read(chunk.data(), 4096)) {
      // Picks the chunk that holds the middle frame, where the resampler's start and end have no
      // effect. With full chunks and 1920000 expected frames, frame 960000 lies in the chunk
      // starting at 958464, at offset 1536.
      if (total <= expected / 2 && expected / 2 < total + static_cast<std::int64_t>(got))
        middle = chunk[2 * static_cast<std::size_t>(expected / 2 - total)];
      total += static_cast<std::int64_t>(got);
      // Checked inside the loop so that a decoder that never ends fails here and does not hang the
      // test.
      ASSERT_LE(total, expected + 1600);
    }
    EXPECT_NEAR(static_cast<double>(total), static_cast<double>(expected), 1600.0) << "within a frame at 30 fps";
    EXPECT_NEAR(middle, 0.5f, 0.02f) << "the level comes through";
    // Bounds what the decoder held back at once, since one input sample at 1 Hz becomes 48000
    // output frames.
    EXPECT_LE(d.peak_pending_frames(), kDecodeChunkFrames);
  }
}

// A header may declare a chunk of gigabytes in a file of a few bytes (here a WAV's INFO tag, as a
// fuzzer found): opening it must not allocate what it declares. It cost 1.9 GB before.
TEST(Decoder, ChunksDeclaredHugeCostNoMemory) {
  for (std::uint32_t declared : {0x726f6c6fu, 0x7fffffffu, 0x10000000u}) {
    SCOPED_TRACE(declared);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    auto& b = *bytes;
    auto text = [&](const char* t) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i])); };
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
    auto u16 = [&](std::uint32_t v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
    text("RIFF"), u32(0x686), text("WAVE");
    text("fmt "), u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    // The sizes do not match the bytes: the tag claims `declared` bytes but four follow, and the
    // RIFF header claims 0x686 = 1670 bytes where the whole file has 188. The samples after it
    // have no data chunk header.
    text("LIST"), u32(0xffff001au), text("INFO"), text("ISFT"), u32(declared), text("Lavf");
    for (int i = 0; i < 64; ++i) u16(static_cast<std::uint16_t>(i * 1000));
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    // Both outcomes are accepted, decoding to an end or an AudioError naming the origin; what
    // counts is the memory used on the way.
    try {
      AudioDecoder d(AudioOrigin::memory(bytes, "pkg:tagged.wav"), {48000, 2});
      std::vector<float> chunk(2 * 1024);
      while (d.read(chunk.data(), 1024) > 0) {
      }
    } catch (const AudioError& e) {
      EXPECT_NE(std::string(e.what()).find("pkg:tagged.wav"), std::string::npos) << e.what();
    }
    ::getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the highest use of the process so far, in kilobytes on Linux, so the difference
    // is how far this round raised that peak. The limit is 256 MiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes more at the peak";
  }
}

TEST(Decoder, SeeksFarPastTheEndEndTheAudio) {
  // The last read below wants 4096 frames at 48 kHz. 76800 samples last long enough for that at
  // rates up to 900000 Hz, so raising kMaxInputRate past it needs a longer file.
  AudioDecoder d(AudioOrigin::memory(level_wav(kMaxInputRate, 76800, 16384), "level.wav"), {48000, 2});
  std::vector<float> chunk(2 * 4096);
  // Frame numbers this large overflow 64 bits if they are simply multiplied by a sample rate.
  for (std::int64_t frame : {std::int64_t{1} << 40, INT64_MAX / 2, INT64_MAX}) {
    SCOPED_TRACE(frame);
    d.seek(frame);
    EXPECT_EQ(d.read(chunk.data(), 4096), 0u);
  }
  // Reaching the end must not be final: seeking back has to make the same decoder readable again.
  d.seek(0);
  EXPECT_EQ(d.read(chunk.data(), 4096), 4096u) << "and the start is still there";
}

TEST(Decoder, RatesAboveTheHighestAreRefusedBeforeTheyCostMemory) {
  // Starts one above the limit; the limit itself is decoded in
  // ExtremeSampleRatesDecodeInBoundedChunks, so the two tests together fix the boundary.
  for (std::uint32_t rate : {kMaxInputRate + 1, 10'000'000u, 2'147'483'647u}) {
    SCOPED_TRACE(rate);
    try {
      AudioDecoder d(AudioOrigin::memory(level_wav(rate, 4096, 16384), "pkg:fast.wav"), {48000, 2});
      std::vector<float> chunk(2 * 4096);
      // The refusal may come from the constructor or from the first read; both lie inside the try
      // block.
      d.read(chunk.data(), 4096);
      ADD_FAILURE() << "decoded";
    } catch (const AudioError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find("pkg:fast.wav"), std::string::npos) << msg;
      EXPECT_NE(msg.find("sample rate of " + std::to_string(rate) + " Hz is above " +
                         std::to_string(kMaxInputRate) + " Hz"),
                std::string::npos)
          << msg;
    }
  }
}

TEST(Decoder, AVideoWithoutSoundHasNoAudioStream) {
  const auto path = test::fixture_dir() / "silent_video.mp4";
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=red:s=32x32:d=0.2 -c:v mpeg4 '" +
                          path.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  try {
    load_clip(AudioOrigin::file(path.string()), {});
    ADD_FAILURE() << "a video without sound loaded as a clip";
  } catch (const AudioError& e) {
    EXPECT_NE(std::string(e.what()).find("holds no audio stream"), std::string::npos) << e.what();
  }
}

TEST(Decoder, ATruncatedFileDecodesWhatIsThere) {
  const auto path = make_tone_file("tone.mp3", "-c:a libmp3lame -b:a 128k");
  auto bytes = test::read_bytes(path);
  // At a constant bit rate half the bytes are half the time: 1 s of the 2 s tone, or 48000 frames.
  bytes.resize(bytes.size() / 2);
  const auto cut = test::fixture_dir() / "cut.mp3";
  test::write_bytes(cut, bytes);
  const auto s = decode_all(AudioOrigin::file(cut.string()), {});
  EXPECT_NEAR(static_cast<double>(s.size() / 2), 48000, 3000);
}

TEST(Decoder, DamagedBytesInsideAreSkipped) {
  const auto path = make_tone_file("tone.mp3", "-c:a libmp3lame -b:a 128k");
  auto bytes = test::read_bytes(path);
  // At 128 kbit/s, 2000 bytes are about 0.125 s or 6000 frames. Losing just those leaves about
  // 90000 of 96000, above the 80000 asked for, while stopping at the damage would leave about a
  // third.
  for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 2000; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const auto damaged = test::fixture_dir() / "damaged.mp3";
  test::write_bytes(damaged, bytes);
  const auto s = decode_all(AudioOrigin::file(damaged.string()), {});
  EXPECT_GT(s.size() / 2, 80000u) << "the audio after the damage still plays";
}

TEST(Decoder, DamagedFilesOfEveryFormatEndOrFailCleanly) {
  const std::pair<const char*, const char*> files[] = {
      {"tone.mp3", "-c:a libmp3lame -b:a 128k"}, {"tone.m4a", "-c:a aac -b:a 128k"},
      {"tone.ogg", "-c:a libvorbis -q:a 4"},     {"tone.opus", "-c:a libopus -b:a 96k"},
      {"tone.wav", "-c:a pcm_s16le"},            {"tone.flac", "-c:a flac"},
  };
  std::uint32_t seed = 12345;
  // A linear congruential generator: unsigned arithmetic wraps at 32 bits, and the fixed seed
  // makes each run damage the same places.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (auto [name, args] : files) {
    const int rate = std::string(name) == "tone.flac" ? 96000 : std::string(name) == "tone.opus" ? 48000 : 44100;
    const auto original = test::read_bytes(make_tone_file(name, args, 440, 2.0, rate, 2));
    for (int round = 0; round < 8; ++round) {
      auto bytes = original;
      // Damage spread over the file, the header included in some rounds.
      const std::size_t first = round % 2 ? 0 : bytes.size() / 4;
      // The new value is taken from the top byte because the low bits of such a generator repeat
      // after short periods.
      for (int i = 0; i < 40; ++i) bytes[first + next() % (bytes.size() - first)] = static_cast<std::uint8_t>(next() >> 24);
      auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
      try {
        const auto s = decode_all(AudioOrigin::memory(shared, name), {});
        // Three times the undamaged length of 96000 frames, leaving room for damaged timing but
        // not for endless output.
        EXPECT_LT(s.size() / 2, 96000u * 3) << name << " round " << round << ": no runaway output";
      } catch (const AudioError& e) {
        EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
      }
    }
  }
}

TEST(Decoder, SeekLandsOnTheSample) {
  const auto path = make_tone_file("tone.wav", "-c:a pcm_s16le");
  const auto all = decode_all(AudioOrigin::file(path.string()), {});
  AudioDecoder d(AudioOrigin::file(path.string()), {});
  // The order jumps back as well as forward and includes the very start, so a decoder that can
  // only skip ahead fails.
  for (std::int64_t target : {48000, 12345, 0, 90000}) {
    d.seek(target);
    std::vector<float> part(2 * 256);
    ASSERT_EQ(d.read(part.data(), 256), 256u);
    for (int i = 0; i < 256; ++i)
      ASSERT_NEAR(part[2 * i], all[static_cast<std::size_t>(2 * (target + i))], 2e-3) << "target " << target << " i " << i;
    // The position counts output frames and moves on with each read, starting from the seek
    // target.
    EXPECT_EQ(d.position(), target + 256);
  }
  d.seek(10'000'000);
  std::vector<float> part(2 * 16);
  EXPECT_EQ(d.read(part.data(), 16), 0u) << "past the end reads nothing";
}

// Lossy codecs build their output from neighbouring packets, so a decoder started cold at the
// target gives different first samples. Matching the unbroken decode requires beginning earlier
// and dropping the lead-in, and the resampler has to land on the same phase too.
TEST(Decoder, SeekInCompressedFilesGivesTheSamplesOfAnUnbrokenDecode) {
  const std::pair<const char*, const char*> files[] = {
      {"tone.flac", "-c:a flac"},          {"tone.mp3", "-c:a libmp3lame -b:a 128k"},
      {"tone.m4a", "-c:a aac -b:a 128k"},  {"tone.ogg", "-c:a libvorbis -q:a 4"},
      {"tone.opus", "-c:a libopus -b:a 96k"}, {"tone.aac", "-c:a aac -b:a 96k -f adts"},
  };
  for (auto [name, args] : files) {
    const int rate = std::string(name) == "tone.flac" ? 96000 : std::string(name) == "tone.aac" ? 32000
                     : std::string(name) == "tone.opus" ? 48000 : 44100;
    const auto path = make_tone_file(name, args, 440, 2.0, rate, 2);
    const auto all = decode_all(AudioOrigin::file(path.string()), {});
    AudioDecoder d(AudioOrigin::file(path.string()), {});
    for (std::int64_t target : {60000, 30001, 5000, 80000}) {
      d.seek(target);
      std::vector<float> part(2 * 480);
      ASSERT_EQ(d.read(part.data(), 480), 480u) << name;
      double err = 0;
      for (int i = 0; i < 480; ++i)
        err = std::max(err, double(std::abs(part[2 * i] - all[static_cast<std::size_t>(2 * (target + i))])));
      // The largest error over 480 frames (10 ms) right after the seek, where a cold start would
      // show.
      EXPECT_LT(err, 1e-4) << name << " at " << target;
    }
  }
}

TEST(Clip, ShortClipsAreResidentLongOnesStream) {
  const auto path = make_tone_file("tone.ogg", "-c:a libvorbis -q:a 4");
  const auto resident = load_clip(AudioOrigin::file(path.string()), {});
  EXPECT_TRUE(resident->resident);
  EXPECT_NEAR(resident->length_seconds(), 2.0, 0.05);
  EXPECT_EQ(resident->info.frequency, 44100);
  EXPECT_EQ(resident->info.channels, 2);
  // A limit of 1 s puts the same 2 s file over it, so it is streamed: no samples are kept, yet the
  // length is still known.
  const auto streamed = load_clip(AudioOrigin::file(path.string()), {}, ClipLoadOptions{1.0});
  EXPECT_FALSE(streamed->resident);
  EXPECT_TRUE(streamed->samples.empty());
  EXPECT_NEAR(streamed->length_seconds(), 2.0, 0.05);
}

TEST(Clip, AFileThatLiesAboutItsLengthStillStreams) {
  // A VBR MP3 without a length header: its loud start makes the length estimated from the first
  // frames' bit rate 16 s, though the file goes on for 60.
  const auto path = test::fixture_dir() / "liar.mp3";
  // Noise for 2 s and silence after it make the variable bit rate start high and then drop;
  // -write_xing 0 leaves out the header that would give the true length.
  const std::string cmd =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"anoisesrc=d=60:c=white:r=44100:a=0.5\" "
      "-af \"volume=enable='gt(t,2)':volume=0\" -c:a libmp3lame -q:a 0 -write_xing 0 '" + path.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const ClipLoadOptions limit{20};  // above the lie, so it is taken for a short clip at first
  // Guards the premise: if the estimate were above the limit, the clip would stream at once and
  // the test would prove nothing.
  ASSERT_LT(AudioDecoder(AudioOrigin::file(path.string()), {}).info().length_seconds, limit.resident_limit_seconds)
      << "the fixture lies";
  const auto clip = load_clip(AudioOrigin::file(path.string()), {}, limit);
  EXPECT_FALSE(clip->resident) << "never more than the limit plus 10 s decoded in memory";
  EXPECT_TRUE(clip->samples.empty());
  // 30 s is the limit of 20 plus the 10 s of margin: the length must cover at least what was
  // decoded before the switch to streaming.
  EXPECT_GE(clip->length_seconds(), 30.0 - 0.1);
}

}  // namespace
}  // namespace kestrava::audio
